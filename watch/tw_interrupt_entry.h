// The interrupt's entry code in a stack frame: the code the compiler puts at the interrupt vector,
// past the reset code (from word 4 on the 14-bit core, byte 8 on the PIC18) and before the
// program's first function, which saves the registers, finds the handler whose interrupt came and
// restores the registers when the handler returns through it. It belongs to no function of the
// debug file, but a halt in it is inside the interrupt: the frame is the handler's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jx::watch {

// Whether ADDRESS, which no function holds, lies in the entry code of a program whose first
// function starts at FIRST_FUNCTION and that has interrupt handlers (HANDLERS of them).
inline bool InInterruptEntryCode(uint32_t address, uint32_t first_function, size_t handlers) {
  constexpr uint32_t kPastResetCode = 4;
  return handlers > 0 && address >= kPastResetCode && address < first_function;
}

// The frame of entry code shared by several handlers (which of them it serves now the code does
// not tell: the interrupt's flag is cleared by the time it restores).
inline std::string SharedEntryCodeFrame(const std::vector<std::string>& handlers) {
  std::string text = "Interrupt entry code of ";
  for (size_t i = 0; i < handlers.size(); ++i) text += (i ? ", " : "") + handlers[i];
  return text;
}

}  // namespace jx::watch
