// The 14-bit back end: translates the intermediate code of one function into 14-bit machine
// records through the emission layer, with the peephole pass after each stretch of code. It
// keeps the structure and routine names of the 16-bit-core back end and codes what that core
// does with MOVFF, ADDWFC, SUBWFB, NEGF, BTG, POSTINC0 and conditional branches with the
// instructions of this core: moves through W, the carry or borrow folded into an operand,
// explicit FSR steps, skips over GOTOs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_types.h"
#include "compiler/cores/core14/jx_core14_ids.h"
#include "compiler/cores/core14/jx_emit14.h"
#include "compiler/cores/core14/jx_peephole14.h"

namespace jx::core14 {

class Backend14;

// A code array as the back end walks it: element i (from 1) is Base[i].
struct CodeArray14 {
  ir::CODE_RECORD* Base = nullptr;
  uint32_t Count = 0;
  ir::CODE_RECORD& operator[](uint32_t i) const { return Base[i]; }
};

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

// The pointer steps and the value held in W during one record's byte accesses.
struct MoveState14 {
  int32_t FsrOffset = 0;  // bytes FSR is advanced from the operand's first byte
  uint16_t WLowAt = 0xFFFF;
  ir::OPERAND PendingField;  // a bit-field destination stored at the end (kind none)
};

class Backend14 {
 public:
  Backend14(Emitter14& emitter, Backend14Host& host, const ir::TypeFacts& types,
            Backend14Device device);
  ~Backend14() { e_.TrackCursor(nullptr); }
  Backend14(const Backend14&) = delete;
  Backend14& operator=(const Backend14&) = delete;

  Emitter14& Emitter() { return e_; }
  Peephole14& Peephole() { return peephole_; }
  const Backend14Device& Device() const { return device_; }
  void SetDevice(const Backend14Device& device) { device_ = device; }

  // `GenFunctionCode`: records INDEX..LAST of CODE for FUNCTION; STATUS is left at 169 or the
  // error (the detail holds the internal-error tag).
  void GenFunctionCode(uint16_t function, CodeArray14 code, uint32_t& index, uint32_t last,
                       ir::Status& status);
  void GenRecord(uint16_t function, uint32_t last, uint32_t& index);
  // `ResolveOperand`: the machine operand; the record's operand is rewritten in place.
  ir::OPERAND ResolveOperand(uint16_t function, ir::OPERAND& operand, uint16_t line);
  uint8_t ResolveRecordOperands(uint16_t function, uint32_t index, ir::OPERAND& dest,
                                ir::OPERAND& src1, ir::OPERAND& src2);
  void DefineRecordLabel(uint32_t index);

  // Context the call generator uses.
  CodeArray14 CurrentCode() const { return code_; }
  void SetCurrentCode(CodeArray14 code) { code_ = code; }
  uint16_t CurrentFunction() const { return function_; }

  // ---- Operand access and moves -----------------------------------------------------------
  ir::OPERAND BytePart(const ir::OPERAND& operand, uint8_t n, MoveState14& state);
  // `GenMoveViaW`: one byte; a register-to-register move goes through W.
  void MoveByte(const ir::OPERAND& dst, const ir::OPERAND& src);
  void GenMoveValue(uint8_t op, ir::OPERAND dest, ir::OPERAND src, const ir::OPERAND& third);
  void LoadBitFieldToW(const ir::OPERAND& operand, MoveState14& state);
  void LoadFieldOperands(ir::OPERAND& dest, ir::OPERAND& src1, ir::OPERAND& src2,
                         MoveState14& state);
  void StoreBitField(const ir::OPERAND& dest, ir::OPERAND src, MoveState14& state);
  void StoreWTo(MoveState14& state, uint16_t reg);
  // `AdjustIndirectPointer`: undoes the pointer advance of the record.
  void AdjustIndirectPointer(MoveState14& state, bool force = false);
  void AdjustIndirectPointerIfLive(MoveState14& state);
  void LoadWordToRegs(uint16_t reg_low, uint16_t reg_high, uint16_t type,
                      const ir::OPERAND& operand);

  // ---- Generators -------------------------------------------------------------------------
  void GenAdd(ir::OPERAND dest, ir::OPERAND src1, ir::OPERAND src2);
  void GenSub(ir::OPERAND dest, ir::OPERAND src1, ir::OPERAND src2);
  void GenIncDec(uint8_t op, ir::OPERAND dest, const ir::OPERAND& src2, uint32_t index);
  void GenNot(ir::OPERAND dest, ir::OPERAND src1, uint32_t& index);
  void GenLogic(uint8_t op, ir::OPERAND dest, ir::OPERAND src1, ir::OPERAND src2);
  void GenBitAssign(bool inverted, const ir::OPERAND& dest, const ir::OPERAND& src);
  void GenBitCompare(const ir::OPERAND& a, const ir::OPERAND& b, uint32_t& index);
  void GenMovePart(ir::OPERAND dest, const ir::OPERAND& src1, const ir::OPERAND& src2,
                   uint32_t& index);
  void GenShift(uint8_t op, ir::OPERAND dest, ir::OPERAND src1, ir::OPERAND src2);
  void GenBitTest(uint8_t op, const ir::OPERAND& dest, const ir::OPERAND& src1,
                  const ir::OPERAND& src2);
  void GenCompareRecord(uint8_t op, ir::OPERAND src1, ir::OPERAND src2, uint32_t& index);
  void GenTestZero(const ir::OPERAND& dest, const ir::OPERAND& src1, const ir::OPERAND& src2);
  void GenJumpToOperand(const ir::OPERAND& dest);
  void GenSwitch(const ir::OPERAND& value, uint32_t& index, uint32_t last);
  void EmitOpOnOperand(const ir::OPERAND& instr, const ir::OPERAND& operand);

  uint16_t SizeOf(uint16_t type) const;
  static bool IsFieldType(uint16_t type) { return type >= 1 && type <= 7; }
  ir::OPERAND Scratch(uint8_t n) const;
  uint16_t ScratchAddr(uint8_t n) const {
    return static_cast<uint16_t>(device_.emit.scratch_address + n);
  }

 private:
  void Emit(uint8_t id, uint16_t value) { e_.EmitInstruction(id, value); }
  void EmitOp(uint8_t id, const ir::OPERAND& operand) { e_.EmitOperandInstr(id, operand); }
  void EmitBit(uint8_t id, const ir::OPERAND& reg, uint8_t bit);
  void EmitGoto(uint16_t label);
  void DefineLabel(uint16_t label) { e_.DefineMachineLabel(label); }
  uint16_t NewLabel() { return e_.Labels().NewLabel(); }
  [[noreturn]] void InternalError(const std::string& tag) const;

  bool IsW(const ir::OPERAND& o) const { return o.Kind == ir::kOpW; }
  bool IsConst(const ir::OPERAND& o) const { return o.Kind == ir::kOpConst; }
  bool IsReg(const ir::OPERAND& o) const { return o.Kind == ir::kOpAddr; }
  bool IsIndf(const ir::OPERAND& o) const { return o.Kind == ir::kOpAddr && o.Value == kIndf; }
  bool IsFsr(const ir::OPERAND& o) const { return o.Kind == ir::kOpAddr && o.Value == kFsr; }
  bool SameReg(const ir::OPERAND& a, const ir::OPERAND& b) const {
    return IsReg(a) && IsReg(b) && a.Value == b.Value;
  }
  // A and B are different registers that may be the same byte at run time: one is read or
  // written through FSR and the other is RAM outside the scratch bytes (a sum stored through a
  // pointer to one of its own operands).
  bool MayAlias(const ir::OPERAND& a, const ir::OPERAND& b) const;
  bool Signed(const ir::OPERAND& o) const { return ir::IsSignedType(o.VType); }
  bool NegativeConst(const ir::OPERAND& o) const;
  uint16_t Size(const ir::OPERAND& o) const { return SizeOf(o.VType); }
  ir::OPERAND Byte(const ir::OPERAND& o) const;
  ir::OPERAND ConstByte(uint32_t value) const { return ir::NewOpConst8(value & 0xFF); }
  ir::OPERAND Wop() const { return ir::NewOpW(); }
  ir::OPERAND Reg(uint16_t address) const { return ir::NewOpAddr8(address); }
  void FieldOf(const ir::OPERAND& o, uint16_t& reg, uint8_t& bit, uint8_t& width) const;
  void LoadW(const ir::OPERAND& o);
  void StepFsr(int32_t steps, bool flagged);
  // A scratch byte no operand of the list names; FIRST is the lowest one tried.
  uint16_t FreeScratch(std::initializer_list<ir::OPERAND> in_use, uint8_t first = 0) const;
  uint16_t FreeScratch(const std::vector<ir::OPERAND>& in_use, uint8_t first = 0) const;
  // The 12-bit core: no ADDLW, SUBLW or PCLATH.
  bool Core12() const { return device_.emit.core12; }
  void SubtractFromConstant(uint8_t k, const ir::OPERAND& y, std::initializer_list<ir::OPERAND> in_use);
  void GenJumpToOperand12(const ir::OPERAND& dest);
  bool FallsThrough(uint16_t label, uint16_t follow) const;

  // Moves.
  void CopyBlock(ir::OPERAND dest, ir::OPERAND src, uint32_t n);
  void MoveBitToValue(const ir::OPERAND& dest, const ir::OPERAND& src, bool inverted);
  void SignExtendMove(const ir::OPERAND& dest, const ir::OPERAND& src, MoveState14& state);
  void SignExtendUpper(const ir::OPERAND& dest, uint16_t from, uint16_t sign_bit,
                       MoveState14& state);
  // IRP: from the pointer being moved into FSR, and out into a pointer's second byte.
  void LoadIndirectBankBit(const ir::OPERAND& src);
  void StoreIndirectBankBit(const ir::OPERAND& dest);

  // Arithmetic.
  void GenAddWithCarry(const ir::OPERAND& d, ir::OPERAND x, ir::OPERAND y, bool& carry,
                       bool carry_out_used);
  void AddInPlaceWithCarry(const ir::OPERAND& target, const ir::OPERAND& y);
  void GenSubtractByte(const ir::OPERAND& d, ir::OPERAND x, ir::OPERAND y, bool& borrow,
                       bool borrow_out_used);
  void GenNegate(const ir::OPERAND& dest, const ir::OPERAND& src, MoveState14& state);
  void FillUpperBytes(const ir::OPERAND& dest, uint16_t n, bool sign_extend, MoveState14& state);
  void AddConstantInPlace(const ir::OPERAND& dest, uint32_t value, uint16_t size,
                          MoveState14& state);

  // Logic.
  void LogicByte(uint8_t op, const ir::OPERAND& d, ir::OPERAND k, ir::OPERAND f);

  // Shifts.
  void ShiftConstant(uint8_t op, const ir::OPERAND& dest, const ir::OPERAND& src, uint32_t count,
                     MoveState14& state);
  void ShiftLoop(uint8_t op, const ir::OPERAND& dest, const ir::OPERAND& src,
                 const ir::OPERAND& count, MoveState14& state);

  // Comparisons.
  void BitTestJump(uint16_t bit, uint16_t label_a, uint16_t label_b, bool jump_when_set,
                   uint16_t follow);
  void JumpUnlessFalls(uint16_t label, uint16_t follow);
  void CompareBytes(uint8_t op, ir::OPERAND a, ir::OPERAND b, uint16_t false_label,
                    uint16_t true_label, uint16_t follow, bool inner, uint16_t inner_true,
                    uint16_t inner_next);
  void EqualityBuilder(bool equal, ir::OPERAND a, ir::OPERAND b, uint16_t false_label,
                       uint16_t true_label, uint16_t follow);
  void ConstantBuilder(uint8_t op, const ir::OPERAND& a, const ir::OPERAND& b,
                       uint16_t false_label, uint16_t true_label, uint16_t follow, bool inner,
                       uint16_t inner_true, uint16_t inner_next);
  void RegisterBuilder(uint8_t op, ir::OPERAND a, ir::OPERAND b, uint16_t false_label,
                       uint16_t true_label, uint16_t follow, bool inner, uint16_t inner_true,
                       uint16_t inner_next);
  void SignedByteCompare(uint8_t op, ir::OPERAND a, ir::OPERAND b, uint16_t false_label,
                         uint16_t true_label);
  void MultiByteEquality(uint8_t op, const ir::OPERAND& a, const ir::OPERAND& b,
                         uint16_t false_label, uint16_t true_label);
  void GenCompareOperands(uint8_t op, ir::OPERAND src1, ir::OPERAND src2, uint16_t false_label,
                          uint16_t true_label);
  void MultiByteOrdered(uint8_t op, ir::OPERAND a, ir::OPERAND b, uint16_t false_label,
                        uint16_t true_label);

  // Driver.
  bool FoldConstants(uint32_t last, uint32_t index, uint8_t op, const ir::OPERAND& dest,
                     const ir::OPERAND& src1, const ir::OPERAND& src2);
  void PreDispatchFixes(uint32_t index, uint32_t last);
  void CodeGenDirective(uint16_t function, uint32_t index);

  Emitter14& e_;
  Peephole14 peephole_;
  Backend14Host& host_;
  const ir::TypeFacts& types_;
  Backend14Device device_;

  CodeArray14 code_;
  uint16_t function_ = 0;
  uint16_t block_start_ = 1;
  bool indf_live_ = false;
  uint32_t last_ = 0;
  uint32_t next_record_ = 0;
  uint16_t compare_end_ = 0;
  bool record_fall_through_ = true;
};

}  // namespace jx::core14
