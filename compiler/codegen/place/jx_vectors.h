// The reset vector and the interrupt dispatcher: a GOTO to main at the reset address and, when
// the program has named or default interrupt handlers, code at the interrupt address that
// saves the context, polls the enabled interrupts in priority order, jumps to their handlers,
// and the common exit that restores the context.
//
// The context is saved and restored with MOVFF only and the bank register is restored after
// every other save byte has been read, so the save area works in any RAM bank.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/codegen/emit/jx_emit.h"

namespace jx::codegen {

struct InterruptHandlerView {
  uint16_t enable_bit = 0;   // bit address (register x 8 + bit)
  uint16_t flag_bit = 0;
  uint16_t entry_label = 0;
  bool high_priority = false;
};

struct DispatcherRequest {
  uint32_t interrupt_address = 4;   // word address of the interrupt code
  uint16_t save_area = 0;           // S
  uint8_t scratch_size = 2;         // 2 or 5
  uint16_t scratch_address = 0;     // S0
  bool large_rom = false;           // above 32768 program words: PCLATU is saved too
  bool erratum12 = false;           // an empty word after the entry
  // Named handlers in polling order (`GetInterruptPriorityOrder`).
  std::vector<InterruptHandlerView> handlers;
  uint16_t default_handler_label = 0;  // #INT_DEFAULT, 0 none
};

struct DispatcherResult {
  uint8_t status = 169;         // 124 with two high-priority handlers
  uint32_t exit_address = 0;    // `IntExitAddress` (word address)
  uint16_t exit_label = 0;      // a label at the common exit in the list
  uint16_t exit_offset = 0;     // words from the start of the list to the exit
};

// The reset code, appended to E: GOTO main's entry label (a code reference to MAIN_FUNCTION).
void EmitResetVector(MachineEmitter& e, uint16_t main_entry_label, uint16_t main_function);

// The dispatcher, appended to E (which the caller empties for a vector of its own).
DispatcherResult EmitInterruptDispatcher(MachineEmitter& e, const DispatcherRequest& request);

// Save-area byte offsets.
struct SaveAreaLayout {
  static constexpr uint16_t kW = 0, kStatus = 1, kFsr0l = 2, kFsr0h = 3, kFsr1l = 4,
                            kFsr1h = 5, kFsr2l = 6, kFsr2h = 7, kBsr = 8, kIntcon = 9,
                            kScratch = 10;
  static uint16_t ProdL(uint8_t scratch_size) { return static_cast<uint16_t>(10 + scratch_size); }
  static uint16_t ProdH(uint8_t scratch_size) { return static_cast<uint16_t>(11 + scratch_size); }
  static uint16_t Pclath(uint8_t scratch_size) { return static_cast<uint16_t>(12 + scratch_size); }
  static uint16_t Pclatu(uint8_t scratch_size) { return static_cast<uint16_t>(13 + scratch_size); }
};

}  // namespace jx::codegen
