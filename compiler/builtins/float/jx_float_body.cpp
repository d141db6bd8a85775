/*
 * Appends one routine's instructions to a code list, mapping each instruction id through the core
 * before it is emitted. Operand builders feed the emitters, and the conditional jumps are made of
 * a bit test and a goto. A label placed between instructions waits in pending_ until the next
 * emitter attaches it to the record just appended.
 */
#include "compiler/builtins/float/jx_float_body.h"

#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;

OPERAND FloatBody::Param(uint16_t p, uint16_t k) { return NewOpVarOffset(p, k, kTypeByte); }

OPERAND FloatBody::Temp(uint8_t t) { return NewOpDyn8(t); }

OPERAND FloatBody::Result(uint16_t n) { return NewOpAddr8(kPseudo1 + n); }

OPERAND FloatBody::Reg(uint16_t address) { return NewOpAddr8(address); }

void FloatBody::I(uint8_t id, const OPERAND& f) {
  EmitInstrOp(code_, core_.Id(id), f);
  Attach();
}

void FloatBody::Bit(uint8_t id, const OPERAND& f, uint8_t bit) {
  EmitBitInstr(code_, core_.Id(id), f, bit);
  Attach();
}

void FloatBody::Literal(uint8_t id, uint8_t k) {
  EmitInstr(code_, core_.Id(id), kOpConst, k, 0);
  Attach();
}

void FloatBody::Goto(uint16_t label) {
  EmitInstrOp(code_, core_.Id(op::JUMP_LABEL), NewOpLabel(label));
  Attach();
}

void FloatBody::Move(const OPERAND& dest, const OPERAND& src) {
  EmitMove(code_, dest, src);
  Attach();
}

void FloatBody::PointAt(uint16_t p, uint16_t k) {
  Move(NewOpAddrTyped(core_.pointer_low, core_.pointer_type), NewOpVarAddress(p, k));
}

void FloatBody::PointerDown() {
  // Accessing the post-decrement register moves the pointer as a side effect, and MOVF to the file
  // rewrites the same byte. Both forms change STATUS,Z, so test an earlier result before stepping.
  if (core_.post_decrement != 0) I(op::MOVF_F, Reg(core_.post_decrement));
  else I(op::DECF_F, Reg(core_.pointer_low));
}

void FloatBody::IfCarryGoto(uint16_t label) { IfBitSetGoto(Status(), core_.carry_bit, label); }

void FloatBody::IfNoCarryGoto(uint16_t label) {
  IfBitClearGoto(Status(), core_.carry_bit, label);
}

void FloatBody::IfZeroGoto(uint16_t label) { IfBitSetGoto(Status(), core_.zero_bit, label); }

void FloatBody::IfNotZeroGoto(uint16_t label) {
  IfBitClearGoto(Status(), core_.zero_bit, label);
}

void FloatBody::IfBitSetGoto(const OPERAND& f, uint8_t bit, uint16_t label) {
  // BTFSC skips one instruction when the bit is clear, so the goto must come directly after it.
  Bit(op::BTFSC, f, bit);
  Goto(label);
}

void FloatBody::IfBitClearGoto(const OPERAND& f, uint8_t bit, uint16_t label) {
  Bit(op::BTFSS, f, bit);
  Goto(label);
}

void FloatBody::ClearCarry() { Bit(op::BCF, Status(), core_.carry_bit); }

void FloatBody::Place(uint16_t label) {
  // Only one label can wait, so an earlier one still pending gets an EMPTY_WORD record of its own
  // instead of being overwritten.
  if (pending_ != 0) Anchor();
  pending_ = label;
}

void FloatBody::End() {
  Literal(op::NOP, 0);
  if (pending_ != 0) Anchor();
}

uint8_t FloatBody::Scratch() {
  jx::ir::Status status;
  return AllocTemp(code_, types_, kTypeByte, status);
}

void FloatBody::Attach() {
  if (pending_ == 0) return;
  code_.Last().Label = pending_;
  pending_ = 0;
}

void FloatBody::Anchor() {
  const uint16_t label = pending_;
  pending_ = 0;
  EmitInstr(code_, core_.Id(op::EMPTY_WORD), kOpNone, 0, 0);
  code_.Last().Label = label;
}

}  // namespace jx::builtins
