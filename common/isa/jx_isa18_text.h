// The text of one decoded PIC18 step, shared by the image disassembler, the ROM window and
// the debugger library's code dump. They write the same text except where the options say.
#pragma once

#include <cstdint>
#include <string>

#include "common/isa/jx_isa18.h"

namespace jx::isa {

struct Pic18TextOptions {
  // A 0xFFFF word with nothing pending reads "NOP(FFFF)" (else "???").
  bool lone_ffff_as_nop = true;
  // GOTO and CALL show the whole code address (else only its low 16 bits, in four digits).
  bool full_code_address = true;
};

// Upper-case hexadecimal, at least DIGITS digits (more when the value needs them).
std::string HexText(uint32_t value, int digits);

// Empty for a pending first word and for 0x0001 and 0x0002; "???" for words that are no
// instruction.
std::string FormatPic18(const Pic18Decoded& decoded, const Pic18TextOptions& options = {});

}  // namespace jx::isa
