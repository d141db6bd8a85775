// Writes the code list of one float routine instruction by instruction, in the 16-bit core's
// instruction ids mapped to the core's own, with labels defined at the next record and the
// routine's own scratch bytes.
#pragma once

#include <cstdint>

#include "compiler/builtins/float/jx_float_core.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::builtins {

class FloatBody {
 public:
  FloatBody(jx::ir::EXPR_RECORD& code, const FloatCore& core, jx::ir::LabelCounter& labels,
            const jx::ir::TypeFacts& types)
      : code_(code), core_(core), labels_(labels), types_(types) {}

  // Byte K of parameter P; scratch byte T; pseudo register 0x1001 + N; a register.
  static jx::ir::OPERAND Param(uint16_t p, uint16_t k);
  static jx::ir::OPERAND Temp(uint8_t t);
  static jx::ir::OPERAND Result(uint16_t n);
  static jx::ir::OPERAND Reg(uint16_t address);
  jx::ir::OPERAND Status() const { return Reg(core_.status); }

  // One instruction on a file register, a bit of one, or a literal.
  void I(uint8_t id, const jx::ir::OPERAND& f);
  void Bit(uint8_t id, const jx::ir::OPERAND& f, uint8_t bit);
  void Literal(uint8_t id, uint8_t k);
  void Goto(uint16_t label);
  void Move(const jx::ir::OPERAND& dest, const jx::ir::OPERAND& src);
  // Loads the pointer register with the address of byte K of parameter P.
  void PointAt(uint16_t p, uint16_t k);
  // Steps the pointer register one byte down.
  void PointerDown();

  // STATUS bit tests.
  void IfCarryGoto(uint16_t label);
  void IfNoCarryGoto(uint16_t label);
  void IfZeroGoto(uint16_t label);
  void IfNotZeroGoto(uint16_t label);
  void IfBitSetGoto(const jx::ir::OPERAND& f, uint8_t bit, uint16_t label);
  void IfBitClearGoto(const jx::ir::OPERAND& f, uint8_t bit, uint16_t label);
  void ClearCarry();

  // Defines LABEL at the next record (or, at the end, on a record that only carries it).
  void Place(uint16_t label);
  // Ends the routine: NOP, with any pending label.
  void End();
  uint16_t NewLabel() { return labels_.NewLabel(); }
  uint8_t Scratch();

  const FloatCore& Core() const { return core_; }

 private:
  void Attach();
  void Anchor();

  jx::ir::EXPR_RECORD& code_;
  FloatCore core_;
  jx::ir::LabelCounter& labels_;
  const jx::ir::TypeFacts& types_;
  uint16_t pending_ = 0;
};

}  // namespace jx::builtins
