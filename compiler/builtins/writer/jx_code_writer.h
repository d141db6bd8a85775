// Writes the code of a generated routine or of a built-in's inline sequence instruction by
// instruction: instructions named by the 16-bit core's ids and turned into the ids of the core
// the library generates for, labels that stand on the next record, the core's own STATUS,
// pointer and indirect registers. The delay, serial, I2C and printf generators write their
// sequences once through it and so serve both the 16-bit and the 14-bit builds.
#pragma once

#include <cstdint>
#include <functional>

#include "compiler/builtins/services/jx_library_core.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::builtins {

class CodeWriter {
 public:
  CodeWriter(jx::ir::EXPR_RECORD& code, const LibraryCore& core, jx::ir::LabelCounter& labels)
      : code_(code), core_(core), labels_(labels) {}
  CodeWriter(const CodeWriter&) = delete;
  CodeWriter& operator=(const CodeWriter&) = delete;
  ~CodeWriter() { Flush(); }

  // ---- Operands
  static jx::ir::OPERAND Reg(uint16_t address) { return jx::ir::NewOpAddr8(address); }
  // Pseudo register 0x1001 + N (the scratch area's byte N).
  static jx::ir::OPERAND Pseudo(uint16_t n) { return jx::ir::NewOpAddr8(jx::ir::kPseudo1 + n); }
  // Byte K of variable (or parameter) ID.
  static jx::ir::OPERAND Var(uint16_t id, uint16_t k = 0) {
    return jx::ir::NewOpVarOffset(id, k, jx::ir::kTypeByte);
  }
  // Byte K of the scratch run that starts at index T.
  static jx::ir::OPERAND Temp(uint8_t t, uint16_t k = 0) {
    jx::ir::OPERAND o = jx::ir::NewOpDyn8(t);
    o.Offset = k;
    return o;
  }
  jx::ir::OPERAND Status() const { return Reg(core_.reg.status); }
  jx::ir::OPERAND Pointer() const { return Reg(core_.reg.fsr); }   // FSR0L / FSR
  jx::ir::OPERAND Indirect() const { return Reg(core_.reg.indf); } // INDF0 / INDF
  jx::ir::OPERAND Intcon() const { return Reg(core_.reg.intcon); }
  uint32_t CarryBit() const { return core_.reg.carry_bit; }
  uint32_t ZeroBit() const { return core_.reg.zero_bit; }

  // ---- Instructions (ids of the 16-bit core, jx_pic18_ids.h)
  void I(uint8_t id, const jx::ir::OPERAND& f);
  void Bit(uint8_t id, const jx::ir::OPERAND& f, uint8_t bit);
  // A bit instruction on BIT_ADDRESS (register * 8 + bit).
  void BitAt(uint8_t id, uint32_t bit_address);
  void Literal(uint8_t id, uint8_t k);
  // An instruction without an operand (NOP, CLRWDT).
  void Plain(uint8_t id);
  void Nops(uint32_t n);
  void Clrwdt();
  // GOTO a label.
  void Goto(uint16_t label);
  // A two-cycle jump to a label: BRA on the 16-bit core, GOTO on the 14-bit core.
  void Branch(uint16_t label);
  void Call(uint16_t label);
  void Move(const jx::ir::OPERAND& dest, const jx::ir::OPERAND& src);
  // STATUS bits.
  void ClearCarry();
  void SkipIfCarry();     // BTFSS C
  void SkipIfNoCarry();   // BTFSC C
  void SkipIfZero();      // BTFSS Z
  void SkipIfNotZero();   // BTFSC Z

  // ---- Labels
  uint16_t NewLabel() { return labels_.NewLabel(); }
  // Defines LABEL at the next record appended (or on a record of its own at Flush).
  void Place(uint16_t label);
  // A record that only carries the pending label (an empty word, no code), if one is pending.
  void Flush();
  // Runs APPEND, which adds records through other emitters; the first of them takes the
  // pending label.
  void Outside(const std::function<void()>& append);

  // The core's id of the 16-bit core's instruction ID; raises IrError 36 for one the core
  // lacks.
  uint8_t Id(uint8_t id) const;
  jx::ir::EXPR_RECORD& Code() { return code_; }
  const LibraryCore& Core() const { return core_; }
  bool Pic18() const { return core_.pic18; }

 private:
  void Attach();

  jx::ir::EXPR_RECORD& code_;
  const LibraryCore& core_;
  jx::ir::LabelCounter& labels_;
  uint16_t pending_ = 0;
};

}  // namespace jx::builtins
