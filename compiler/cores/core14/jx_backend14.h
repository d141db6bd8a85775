// The 14-bit and 12-bit back end: what these cores do their own way within the shared back end.
// They have no MOVFF, ADDWFC, SUBWFB, NEGF, BTG or stepping pointer forms: registers move through
// W, the carry or borrow of the byte below is folded into an operand, FSR is stepped by
// instructions of its own and holds one byte (the bank bit IRP travels in a 2-byte pointer's
// second byte), W has no address, a computed jump goes through PCLATH (the STATUS page bits on
// the 12-bit core), a front-end CALL of a label selects pages, and the peephole pass runs after
// each stretch of code up to the next label. The 12-bit core also lacks ADDLW and SUBLW.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "compiler/codegen/backend/jx_backend_base.h"
#include "compiler/codegen/backend/jx_backend_state.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_types.h"
#include "compiler/cores/core14/jx_core14_ids.h"
#include "compiler/cores/core14/jx_emit14.h"
#include "compiler/cores/core14/jx_peephole14.h"

namespace jx::core14 {

using codegen::MoveState;

struct Backend14Device {
  Emit14Device emit;
  bool pointer16 = false;  // data pointers are 2 bytes; bit 0 of the second byte is IRP
};

class Backend14 : public codegen::BackendBase {
 public:
  Backend14(Emitter14& emitter, codegen::BackendHost& host, const ir::TypeFacts& types,
            Backend14Device device);

  Emitter14& Emitter() { return emitter_; }
  Peephole14& Peephole() { return peephole_; }
  const Backend14Device& Device() const { return device_; }

  // `AdjustIndirectPointer`: undoes the pointer advance of the record (a far one with ADDWF).
  void AdjustIndirectPointer(MoveState& state) override;
  bool Pointer16() const override { return device_.pointer16; }
  void GenJumpToOperand(const ir::OPERAND& dest) override;
  void EmitOpOnOperand(const ir::OPERAND& instr, const ir::OPERAND& operand) override;

 private:
  bool IsFsr(const ir::OPERAND& o) const { return o.Kind == ir::kOpAddr && o.Value == kFsr; }
  // A and B are different registers that may be the same byte at run time: one is read or
  // written through FSR and the other is RAM outside the scratch bytes (a sum stored through a
  // pointer to one of its own operands).
  bool MayAlias(const ir::OPERAND& a, const ir::OPERAND& b) const;
  void StepFsr(int32_t steps, bool flagged);
  // A scratch byte no operand of the list names; FIRST is the lowest one tried.
  uint16_t FreeScratch(std::initializer_list<ir::OPERAND> in_use, uint8_t first = 0) const;
  uint16_t FreeScratch(const std::vector<ir::OPERAND>& in_use, uint8_t first = 0) const;
  // The 12-bit core: no ADDLW, SUBLW or PCLATH.
  bool Core12() const { return device_.emit.core12; }
  void GenJumpToOperand12(const ir::OPERAND& dest);
  // IRP: from the pointer being moved into FSR, and out into a pointer's second byte.
  void LoadIndirectBankBit(const ir::OPERAND& src);
  void StoreIndirectBankBit(const ir::OPERAND& dest);
  void AddInPlaceWithCarry(const ir::OPERAND& target, const ir::OPERAND& y);
  void AddConstantInPlace(const ir::OPERAND& dest, uint32_t value, uint16_t size,
                          MoveState& state);

  // ---- Hooks of the shared back end -------------------------------------------------------
  uint16_t ScratchAddress() const override { return device_.emit.scratch_address; }
  // Every byte is reached by explicit steps of FSR.
  ir::OPERAND PointerByte(const ir::OPERAND& operand, uint8_t n, MoveState& state) override;
  // Through W.
  void MoveFromRegister(const ir::OPERAND& dst, const ir::OPERAND& src) override;
  void SetRegister(uint16_t reg, uint8_t k) override { MoveByte(Reg(reg), ConstByte(k)); }
  void CopyNextPointerByte(uint16_t reg) override;
  void CopyBlock(ir::OPERAND dest, ir::OPERAND src, uint32_t n) override;
  void SignExtendMove(const ir::OPERAND& dest, const ir::OPERAND& src, MoveState& state) override;
  void FillUpperBytes(const ir::OPERAND& dest, uint16_t n, bool sign_extend,
                      MoveState& state) override;
  // The carry or borrow folded into the operand that goes through W.
  void GenAddWithCarry(const ir::OPERAND& d, ir::OPERAND x, ir::OPERAND y, bool& carry,
                       bool carry_out_used) override;
  void GenSubtractByte(const ir::OPERAND& d, ir::OPERAND x, ir::OPERAND y, bool& borrow,
                       bool borrow_out_used) override;
  // A value through FSR takes the general subtraction.
  bool NegatesThroughPointer() const override { return false; }
  void GenIncDecWide(const ir::OPERAND& dest, bool inc, bool prel, uint32_t step,
                     MoveState& state) override;
  void EnterPointerMove(ir::OPERAND& dest, ir::OPERAND& src, bool& into_fsr,
                        bool& out_of_fsr) override;
  void LeavePointerMove(const ir::OPERAND& dest, const ir::OPERAND& src, bool into_fsr,
                        bool out_of_fsr) override;
  void CopyBit0(const ir::OPERAND& s, const ir::OPERAND& d) override;
  // FSR is one byte: a sum stored into it is a byte.
  void FitSumToPointerRegister(ir::OPERAND& dest) const override { FitToPointerRegister(dest); }
  // FSR is one byte: no sum is stored into a wider pointer register.
  bool IsWidePointerRegister(const ir::OPERAND&) const override { return false; }
  // The table-driven RAM initialisation is the 16-bit core's: the marker makes no code here.
  void GenStartupMarker(uint32_t&, uint32_t) override {}
  // The 12-bit core has no ADDLW or SUBLW.
  bool LiteralArithmetic() const override { return !Core12(); }
  void SubtractFromConstant(uint8_t k, const ir::OPERAND& y,
                            std::initializer_list<ir::OPERAND> in_use) override;
  // A byte reached through FSR: INDF alone.
  bool ThroughPointer(const ir::OPERAND& o) const override { return IsIndf(o); }
  // INDF as a register or any of its bits.
  bool NamesIndirectRegister(const ir::OPERAND& o) const override {
    return o.Kind == ir::kOpAddr && (o.BitNo == 0xFE ? o.Value < 8 : o.Value == kIndf);
  }
  // FSR is one byte: a logic result stored into it is a byte.
  void FitToPointerRegister(ir::OPERAND& dest) const override {
    if (IsFsr(dest) && !IsFieldType(dest.VType)) dest.VType = ir::kTypeByte;
  }
  bool ClearSteppingPointer(const ir::OPERAND&, const ir::OPERAND&) const override { return false; }
  // FSR is stepped by instructions of its own, never by naming a byte.
  bool StepsPointer(const ir::OPERAND&) const override { return false; }
  // The byte that holds a temporary value: a scratch byte no operand in use names.
  uint16_t TempScratch(std::initializer_list<ir::OPERAND> in_use) const override {
    return FreeScratch(in_use);
  }
  void BitFromW(bool inverted, const ir::OPERAND& d, bool glitch) override;
  void ToggleBit(const ir::OPERAND& d) override;
  // A bit tested where it stands: any register but INDF.
  bool BitReadInPlace(const ir::OPERAND& o) const override { return IsReg(o) && !IsIndf(o); }
  // W as a register operand: W has no address here, so it is stored in a free scratch byte.
  ir::OPERAND WAsRegister(std::initializer_list<ir::OPERAND> in_use) override {
    const uint16_t t = FreeScratch(in_use, 0);
    Emit(op::MOVWF, t);
    return Reg(t);
  }
  // A shift loop copies a count that sits in a working byte or in the counter byte itself to
  // the counter first, and tests it in place.
  bool CountInCounterFirst() const override { return true; }
  uint8_t CounterZeroTest() const override { return op::MOVF_F; }
  // The peephole pass runs over a stretch of code up to the next label.
  void PeepholeStretch(uint16_t first, uint16_t last, bool leaves, uint16_t next_label) override {
    peephole_.BankPeepholePass(first, last, leaves, next_label);
  }
  bool StartsStretch(uint32_t index, uint32_t) const override { return code_[index].Label != 0; }

  Emitter14& emitter_;
  Peephole14 peephole_;
  Backend14Device device_;
};

}  // namespace jx::core14
