// Small forms every built-in handler uses: argument checks, bit operands and the value records.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/builtins/services/jx_builtin_library.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::builtins {

inline bool IsConstant(const OPERAND& op) { return op.Kind == ir::kOpConst; }

// Raises Ecerror CODE (empty detail) unless OP is a constant.
void RequireConstant(const OPERAND& op, uint8_t code);

// A pin argument: a constant bit address of a pin the part has (bit 15, the level-only mark,
// kept). Raises 21 for a non-constant and 95 "Not a valid pin: <pin>" for a pin of a port the
// part lacks.
uint16_t ConstantPin(BuiltinLibrary& lib, const OPERAND& op);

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
