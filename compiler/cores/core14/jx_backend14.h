// The 14-bit back end: translates the intermediate code of one function into 14-bit machine
// records through the emission layer, with the peephole pass after each stretch of code. It
// keeps the structure and routine names of the 16-bit-core back end and codes what that core
// does with MOVFF, ADDWFC, SUBWFB, NEGF, BTG, POSTINC0 and conditional branches with the
// instructions of this core: moves through W, the carry or borrow folded into an operand,
// explicit FSR steps, skips over GOTOs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "compiler/codegen/backend/jx_backend_base.h"
#include "compiler/codegen/backend/jx_backend_state.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_types.h"
#include "compiler/cores/core14/jx_core14_ids.h"
#include "compiler/cores/core14/jx_emit14.h"
#include "compiler/cores/core14/jx_peephole14.h"

namespace jx::core14 {

class Backend14;

using CodeArray14 = codegen::CodeArray;

// What the back end needs from the identifier table, the function table and the call
// generator.
class Backend14Host {
 public:
  virtual ~Backend14Host() = default;
  virtual uint16_t IdentifierLocation(uint32_t identifier) = 0;
  virtual bool IsBitIdentifier(uint32_t identifier) = 0;
  // A port pin or a bit of a volatile variable: a bit copy must not clear it for a moment.
  virtual bool IsGlitchSensitiveBit(uint16_t bit_address) { return false; }
  // RAM address of scratch byte N (1..32) of FUNCTION.
  virtual uint16_t ScratchByteAddress(uint16_t function, uint16_t n) = 0;
  // "FUNCTION" (from INDEX up to its "End Func", INDEX left there) and "Return".
  virtual void GenFunctionCall(Backend14& backend, uint16_t function, uint32_t& index) = 0;
  virtual void GenReturn(Backend14& backend, uint32_t index) = 0;
  // A CALL of a label written by the front end (an assembler block or a runtime routine).
  virtual void GenLabelCall(Backend14& backend, const ir::OPERAND& target) = 0;
  // "CGEN" 129: the jump into the interrupt code at ADDRESS of a program placed behind a
  // boot loader.
  virtual void GenIsrJump(Backend14& backend, uint16_t address) = 0;
  // The 12-bit core: the label whose address a code address taken as a value (a function
  // pointer, a label's address) holds.
  virtual uint16_t AddressStubLabel(uint16_t label) { return label; }
};

struct Backend14Device {
  Emit14Device emit;
  bool pointer16 = false;  // data pointers are 2 bytes; bit 0 of the second byte is IRP
};

using MoveState14 = codegen::MoveState;

class Backend14 : public codegen::BackendBase {
 public:
  Backend14(Emitter14& emitter, Backend14Host& host, const ir::TypeFacts& types,
            Backend14Device device);

  Emitter14& Emitter() { return emitter_; }
  Peephole14& Peephole() { return peephole_; }
  const Backend14Device& Device() const { return device_; }

  // `GenFunctionCode`: records INDEX..LAST of CODE for FUNCTION; STATUS is left at 169 or the
  // error (the detail holds the internal-error tag).
  void GenFunctionCode(uint16_t function, CodeArray14 code, uint32_t& index, uint32_t last,
                       ir::Status& status) override;
  // `AdjustIndirectPointer`: undoes the pointer advance of the record (a far one with ADDWF).
  void AdjustIndirectPointer(MoveState14& state) override;
  bool Pointer16() const override { return device_.pointer16; }

#include "compiler/codegen/backend/jx_backend_members.inc"

  // ---- What this core does its own way --------------------------------------------------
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
                          MoveState14& state);

  // ---- Hooks of the shared code ------------------------------------------------------------
  uint16_t ScratchAddress() const override { return device_.emit.scratch_address; }
  // Every byte is reached by explicit steps of FSR.
  ir::OPERAND PointerByte(const ir::OPERAND& operand, uint8_t n, MoveState14& state) override;
  // Through W.
  void MoveFromRegister(const ir::OPERAND& dst, const ir::OPERAND& src) override;
  void SetRegister(uint16_t reg, uint8_t k) override { MoveByte(Reg(reg), ConstByte(k)); }
  void CopyNextPointerByte(uint16_t reg) override;
  void CopyBlock(ir::OPERAND dest, ir::OPERAND src, uint32_t n) override;
  void SignExtendMove(const ir::OPERAND& dest, const ir::OPERAND& src, MoveState14& state) override;
  void FillUpperBytes(const ir::OPERAND& dest, uint16_t n, bool sign_extend,
                      MoveState14& state) override;
  // The carry or borrow folded into the operand that goes through W.
  void GenAddWithCarry(const ir::OPERAND& d, ir::OPERAND x, ir::OPERAND y, bool& carry,
                       bool carry_out_used) override;
  void GenSubtractByte(const ir::OPERAND& d, ir::OPERAND x, ir::OPERAND y, bool& borrow,
                       bool borrow_out_used) override;
  // A value through FSR takes the general subtraction.
  bool NegatesThroughPointer() const override { return false; }
  void GenIncDecWide(const ir::OPERAND& dest, bool inc, bool prel, uint32_t step,
                     MoveState14& state) override;
  void EnterPointerMove(ir::OPERAND& dest, ir::OPERAND& src, bool& into_fsr,
                        bool& out_of_fsr) override;
  void LeavePointerMove(const ir::OPERAND& dest, const ir::OPERAND& src, bool into_fsr,
                        bool out_of_fsr) override;
  void CopyBit0(const ir::OPERAND& s, uint16_t d) override;
  // FSR is one byte: a sum stored into it is a byte.
  void FitSumToPointerRegister(ir::OPERAND& dest) const override { FitToPointerRegister(dest); }
  // FSR is one byte: no sum is stored into a wider pointer register.
  bool IsWidePointerRegister(const ir::OPERAND&) const { return false; }
  void GenStartupMarker(uint32_t& index, uint32_t last);
  // The 12-bit core has no ADDLW or SUBLW.
  bool LiteralArithmetic() const override { return !Core12(); }
  void SubtractFromConstant(uint8_t k, const ir::OPERAND& y,
                            std::initializer_list<ir::OPERAND> in_use) override;
  // A byte reached through FSR: INDF alone.
  bool ThroughPointer(const ir::OPERAND& o) const override { return IsIndf(o); }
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
  void BitFromW(bool inverted, uint16_t d, bool glitch) override;
  void ToggleBit(uint16_t d) override;
  bool IsGlitchSensitiveBit(uint16_t bit_address) override {
    return host_.IsGlitchSensitiveBit(bit_address);
  }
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

  Emitter14& emitter_;
  Peephole14 peephole_;
  Backend14Host& host_;
  Backend14Device device_;
};

}  // namespace jx::core14
