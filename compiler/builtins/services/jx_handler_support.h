// Small forms every built-in handler uses: argument checks, bit operands and the value records.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "compiler/builtins/services/jx_builtin_library.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::builtins {

inline bool IsConstant(const OPERAND& op) { return op.Kind == ir::kOpConst; }

// A constant argument in decimal as the program wrote it, for the detail of an error: a negative
// constant of a signed type with its sign (-1, not the 32-bit pattern 4294967295).
std::string ConstantText(const OPERAND& op);

// Raises Ecerror CODE (empty detail) unless OP is a constant.
void RequireConstant(const OPERAND& op, uint8_t code);

// A pin argument: a constant bit address of a pin the part has (bit 15, the level-only mark,
// kept). Raises 21 for a non-constant and 95 "Not a valid pin: <pin>" for a pin of a port the
// part lacks.
uint16_t ConstantPin(BuiltinLibrary& lib, const OPERAND& op);

// A pin option of a #USE directive (XMIT, RCV, SCL, SDA): its name and the bit address it
// holds, which is the directive's default when the text did not give it (0: no default).
struct UsePin {
  const char* option;
  uint32_t pin;
};
// The directive's pins must be pins the part has: a pin the text gave was checked as it was
// read, so a missing one is a default the part lacks (A0 and A1 on a 12-bit part whose
// register 5 is OSCCAL). Raises Ecerror 87 naming the part, the missing pins and the options
// that give them.
void RequirePinsOfThePart(BuiltinLibrary& lib, std::initializer_list<UsePin> pins);

// Byte N of OP typed Byte: a constant's byte (unsigned), else the operand N bytes further.
OPERAND ByteOfOperand(const OPERAND& op, uint8_t n);

// An instruction without an operand (the table reads and writes).
void EmitBare(EXPR_RECORD& code, uint8_t instr);

// A jump to LABEL in the core's GOTO form.
void Goto(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t label);

// An Addr operand naming the bit at BIT_ADDRESS (register * 8 + bit).
OPERAND BitOperand(uint32_t bit_address);

// A bit instruction (BCF, BSF, BTFSC, BTFSS, BTG) on the bit at BIT_ADDRESS.
void EmitBit(EXPR_RECORD& code, uint8_t instr, uint32_t bit_address);
// A byte instruction on register ADDRESS, or a literal instruction with LITERAL.
void EmitReg(EXPR_RECORD& code, uint8_t instr, uint16_t address);
void EmitLiteral(EXPR_RECORD& code, uint8_t instr, uint32_t literal);

// The value record of a built-in without a value: a plain W record typed Byte.
inline void EmitValueRecord(EXPR_RECORD& code) { ir::PushWResult(code, ir::kTypeByte); }

// A condition on the bit at BIT_ADDRESS: a BIT TEST record with two fresh labels (false
// outcome in Src1, true outcome in Src2).
void EmitBitCondition(BuiltinLibrary& lib, EXPR_RECORD& code, const OPERAND& bit);

// "0x1F"-style text for details.
std::string HexText(uint32_t value);

}  // namespace jx::builtins
