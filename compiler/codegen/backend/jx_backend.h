// The PIC18 back end: what the 16-bit core does its own way within the shared back end. The
// pointer register FSR0 is read and written through its stepping forms (PREINC0, POSTINC0,
// POSTDEC0), registers move with MOVFF, bytes add and subtract with ADDWFC and SUBWFB, NEGF
// negates in place, BTG toggles a bit, W is the register WREG, a computed jump also sets PCLATU,
// the RAM initialisation tables are read at the start-up record, and the peephole pass runs
// after each source line.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "compiler/codegen/backend/jx_backend_base.h"
#include "compiler/codegen/backend/jx_backend_state.h"
#include "compiler/codegen/emit/jx_emit.h"
#include "compiler/codegen/emit/jx_peephole.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::codegen {

// The back end's device facts.
struct BackendDevice {
  EmitDevice emit;
  bool pointer16 = false;  // data pointers are 2 bytes (FSR0L:FSR0H)
};

class Backend : public BackendBase {
 public:
  Backend(MachineEmitter& emitter, BackendHost& host, const ir::TypeFacts& types,
          BackendDevice device);

  MachineEmitter& Emitter() { return emitter_; }
  const BackendDevice& Device() const { return device_; }

  void AdjustIndirectPointer(MoveState& state) override;
  bool Pointer16() const override { return device_.pointer16; }
  // `GenOptimizedBlock`: the RAM initialisation of the start-up record (jx_backend_raminit).
  void GenOptimizedBlock(uint32_t& index, uint32_t last);
  void GenJumpToOperand(const ir::OPERAND& dest) override;
  void EmitOpOnOperand(const ir::OPERAND& instr, const ir::OPERAND& operand) override;

 private:
  // The 16-bit core's registers the back end names: W as a register, and FSR0 with its forms.
  static constexpr uint16_t kWreg = 0xFE8;
  static constexpr uint16_t kFsr0l = 0xFE9;
  static constexpr uint16_t kPreinc0 = 0xFEC;
  static constexpr uint16_t kPostdec0 = 0xFED;
  static constexpr uint16_t kPostinc0 = 0xFEE;
  static constexpr uint16_t kIndf0 = 0xFEF;

  void StepFsr0(int32_t steps, bool flagged);
  // The bit that holds the sign of the first SIZE bytes of OPERAND; 0 when there is none.
  uint16_t SignBitOf(const ir::OPERAND& operand, uint16_t size);
  // X - Y - borrow through SUBWFB (SUBFWB with the operands the other way round); BORROW: one
  // comes in.
  void SubtractByteWithBorrow(const ir::OPERAND& d, ir::OPERAND x, ir::OPERAND y, bool borrow);

  // ---- Hooks of the shared back end -------------------------------------------------------
  uint16_t ScratchAddress() const override { return device_.emit.scratch_address; }
  // Bytes after the first are reached through PREINC0 and INDF0, FSR0 stepped between them.
  ir::OPERAND PointerByte(const ir::OPERAND& operand, uint8_t n, MoveState& state) override;
  // A pointer access that stays valid when a skip skips it: FSR0 is stepped explicitly.
  ir::OPERAND PointAt(const ir::OPERAND& operand, uint8_t n, MoveState& state) override;
  // MOVFF between registers.
  void MoveFromRegister(const ir::OPERAND& dst, const ir::OPERAND& src) override;
  void SetRegister(uint16_t reg, uint8_t k) override;
  void CopyNextPointerByte(uint16_t reg) override;
  void CopyBlock(ir::OPERAND dest, ir::OPERAND src, uint32_t n) override;
  void SignExtendMove(const ir::OPERAND& dest, const ir::OPERAND& src, MoveState& state) override;
  void FillUpperBytes(const ir::OPERAND& dest, uint16_t n, bool sign_extend,
                      MoveState& state) override;
  // CARRY_OUT_USED is not needed here: ADDWFC takes the carry whatever follows.
  void GenAddWithCarry(const ir::OPERAND& d, ir::OPERAND a, ir::OPERAND b, bool& carry,
                       bool carry_out_used) override;
  // The first byte from W or against a constant in W by ADDLW or SUBLW, the others through
  // SubtractByteWithBorrow.
  void GenSubtractByte(const ir::OPERAND& d, ir::OPERAND x, ir::OPERAND y, bool& borrow,
                       bool borrow_out_used) override;
  // NEGF.
  bool NegateInPlace(const ir::OPERAND& byte) override;
  // NEGF and the FSR0 forms reach a byte through the pointer as any register.
  bool NegatesThroughPointer() const override { return true; }
  void GenIncDecWide(const ir::OPERAND& dest, bool inc, bool prel, uint32_t step,
                     MoveState& state) override;
  void EnterPointerMove(ir::OPERAND& dest, ir::OPERAND& src, bool& into, bool& out_of) override;
  void LeavePointerMove(const ir::OPERAND& dest, const ir::OPERAND& src, bool into,
                        bool out_of) override;
  void CopyBit0(const ir::OPERAND& s, const ir::OPERAND& d) override;
  // With 2-byte pointers a sum into FSR0L is a sum into FSR0L:FSR0H.
  void FitSumToPointerRegister(ir::OPERAND& dest) const override {
    if (device_.pointer16 && IsReg(dest) && dest.Value == 0xFE9 && dest.VType >= 8)
      dest.VType = ir::kTypeWord;
  }
  // FSR0L as a destination: the pointer register whose high byte a sum into it sets too.
  bool IsWidePointerRegister(const ir::OPERAND& o) const override {
    return IsReg(o) && o.Value == 0xFE9;
  }
  // RAM initialisation from the tables, at levels above 10.
  void GenStartupMarker(uint32_t& index, uint32_t last) override;
  // ADDLW and SUBLW exist.
  bool LiteralArithmetic() const override { return true; }
  void SubtractFromConstant(uint8_t k, const ir::OPERAND& y,
                            std::initializer_list<ir::OPERAND>) override {
    LoadW(y);
    Emit(op::SUBLW, k);
  }
  // A byte reached through FSR0: INDF0, POSTINC0, POSTDEC0 or PREINC0.
  bool ThroughPointer(const ir::OPERAND& o) const override {
    return IsReg(o) && o.Value >= 0xFEC && o.Value <= 0xFEF;
  }
  // A register operand INDF0.
  bool NamesIndirectRegister(const ir::OPERAND& o) const override {
    return o.Kind == ir::kOpAddr && o.Value == 0xFEF;
  }
  // FSR0L is the low byte of a two-byte pointer register: a logic result keeps its width.
  void FitToPointerRegister(ir::OPERAND&) const override {}
  // A byte cleared through PREINC0 that the record names as INDF0: the clear itself steps FSR0.
  bool ClearSteppingPointer(const ir::OPERAND& d, const ir::OPERAND& f) const override {
    return IsReg(f) && f.Value == 0xFEC && IsReg(d) && d.Value == 0xFEF;
  }
  // A byte named through a form that steps FSR0 when it is used (PREINC0, POSTINC0, POSTDEC0):
  // the bytes after it are reached from where the step leaves FSR0, so it must be used once.
  bool StepsPointer(const ir::OPERAND& o) const override {
    return IsReg(o) && o.Value >= 0xFEC && o.Value <= 0xFEE;
  }
  // The byte that holds a temporary value: scratch byte 0.
  uint16_t TempScratch(std::initializer_list<ir::OPERAND>) const override { return ScratchAddr(0); }
  void BitFromW(bool inverted, const ir::OPERAND& d, bool glitch) override;
  void ToggleBit(const ir::OPERAND& d) override;
  bool ToggleInPlace(const ir::OPERAND& d, uint8_t bit) override;
  // A bit tested where it stands: any register but the forms that step FSR0.
  bool BitReadInPlace(const ir::OPERAND& o) const override {
    return IsReg(o) && !(o.Value >= 0xFEC && o.Value <= 0xFEE);
  }
  // W as a register operand: WREG.
  ir::OPERAND WAsRegister(std::initializer_list<ir::OPERAND>) override { return Reg(0xFE8); }
  // A shift loop whose count sits in a working byte copies it to the counter first and tests it
  // with MOVF into W.
  bool CountInCounterFirst() const override { return false; }
  uint8_t CounterZeroTest() const override { return op::MOVF_W; }
  // The peephole pass runs over the code of one source line.
  void PeepholeStretch(uint16_t first, uint16_t last, bool leaves, uint16_t next_label) override {
    peephole_.BankPeepholePass(first, last, leaves, next_label);
  }
  bool StartsStretch(uint32_t index, uint32_t first) const override {
    return code_[index].Line != code_[first].Line;
  }

  MachineEmitter& emitter_;
  PeepholePass peephole_;
  BackendDevice device_;
};

}  // namespace jx::codegen
