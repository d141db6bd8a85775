// The debugger's 14-bit instruction text: the IDE decoder's mnemonics and blanks with plain
// hexadecimal operands, no labels and no page bits, so it needs nothing but the word. The
// ROM window and the debugger library's code dump both print with it.
#pragma once

#include <cstdint>
#include <string>

namespace jx::jxwdbgsup {

// Operand kinds of FormatOperand14: 0-7 a register with that bit number.
enum Operand14Kind : int {
  kOperandLiteral = 9,
  kOperandCodeAddress = 10,
  kOperandRegister = 11,  // a register without a bit number
};

// hex2(value), then "." and the bit number when KIND is 0-7.
std::string FormatRegister14(uint16_t value, int kind);
// A code address in three digits, a literal in two, a register (bits 6-0) in two.
std::string FormatOperand14(uint16_t value, int kind);

// Empty for words of 0x4000 and above, "???" for words that are no instruction.
std::string DisassembleWord14(uint16_t word);

}  // namespace jx::jxwdbgsup
