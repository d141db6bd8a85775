// The PIC18 back end: translates the intermediate code of one function into machine records
// through the emission layer, one source line at a time, with the peephole pass after each
// line. Operands are resolved to absolute registers, bit addresses and constants; one
// generator per operation kind works byte by byte on them.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/codegen/emit/jx_emit.h"
#include "compiler/codegen/emit/jx_peephole.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::codegen {

class Backend;

// A code array as the back end walks it: element i (from 1) is Base[i].
struct CodeArray {
  ir::CODE_RECORD* Base = nullptr;
  uint32_t Count = 0;
  ir::CODE_RECORD& operator[](uint32_t i) const { return Base[i]; }

  static CodeArray Of(ir::EXPR_RECORD& list) { return {list.Items.data(), list.Count}; }
};

// What the back end needs from the identifier table, the function table, the device and the
// call generator.
class BackendHost {
 public:
  virtual ~BackendHost() = default;

  // `GetIdentifierLocation`: a byte address, or a bit address for a bit identifier.
  virtual uint16_t IdentifierLocation(uint32_t identifier) = 0;
  virtual bool IsBitIdentifier(uint32_t identifier) = 0;
  // A port pin or a bit of a volatile variable: a bit copy must not clear it for a moment.
  virtual bool IsGlitchSensitiveBit(uint16_t bit_address) { return false; }
  // RAM address of scratch byte N (1..32) of FUNCTION (RamMap[N] of its function record).
  virtual uint16_t ScratchByteAddress(uint16_t function, uint16_t n) = 0;

  // Calls and returns: "FUNCTION" (from index up to its "End Func", index left there) and
  // "Return". The defaults raise an internal error: a host that compiles calls plugs in the
  // call generator here.
  virtual void GenFunctionCall(Backend& backend, uint16_t function, uint32_t& index);
  virtual void GenReturn(Backend& backend, uint32_t index);
};

// The back end's device facts.
struct BackendDevice {
  EmitDevice emit;
  bool pointer16 = false;  // data pointers are 2 bytes (FSR0L:FSR0H)
};

// The state of one record's byte accesses (`MoveState`).
struct MoveState {
  int32_t Fsr0Offset = 0;
  uint16_t WLowAt = 0xFFFF;
  ir::OPERAND PendingField;  // kind none
};

class Backend {
 public:
  Backend(MachineEmitter& emitter, BackendHost& host, const ir::TypeFacts& types,
          BackendDevice device);
  ~Backend() { e_.TrackCursor(nullptr); }
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  MachineEmitter& Emitter() { return e_; }
  const BackendDevice& Device() const { return device_; }

  // `GenFunctionCode`: translates records INDEX..LAST of CODE for FUNCTION. STATUS must be
  // 169 on entry and is left at 169 or the error code (detail: the internal-error tag).
  void GenFunctionCode(uint16_t function, CodeArray code, uint32_t& index, uint32_t last,
                       ir::Status& status);
  // `GenRecord`: one record (resolution, folding, dispatch).
  void GenRecord(uint16_t function, uint32_t last, uint32_t& index);
  // `ResolveOperand`: the machine operand; the record's operand is rewritten in place.
  ir::OPERAND ResolveOperand(uint16_t function, ir::OPERAND& operand, uint16_t line);
  uint8_t ResolveRecordOperands(uint16_t function, uint32_t index, ir::OPERAND& dest,
                                ir::OPERAND& src1, ir::OPERAND& src2);
  void DefineRecordLabel(uint32_t index);

  // Context the call generator uses.
  CodeArray CurrentCode() const { return code_; }
  void SetCurrentCode(CodeArray code) { code_ = code; }
  uint16_t CurrentFunction() const { return function_; }
  bool Indf0Live() const { return indf0_live_; }

  // ---- Operand access and moves --------------------------------------------------------
  ir::OPERAND BytePart(const ir::OPERAND& operand, uint8_t n, MoveState& state);
  void MoveByte(const ir::OPERAND& dst, const ir::OPERAND& src);
  void GenMoveValue(uint8_t op, ir::OPERAND dest, ir::OPERAND src, const ir::OPERAND& third);
  void LoadBitFieldToW(const ir::OPERAND& operand, MoveState& state);
  // Bit-field operands of a two-operand operation: sources are loaded through W (the first kept
  // in a scratch byte when the second needs W), a bit-field destination is stored afterwards.
  void LoadFieldOperands(ir::OPERAND& dest, ir::OPERAND& src1, ir::OPERAND& src2, MoveState& state);
  void StoreBitField(const ir::OPERAND& dest, ir::OPERAND src, MoveState& state);
  void StoreWTo(MoveState& state, uint16_t reg);
  void AdjustIndirectPointer(MoveState& state);
  void AdjustIndirectPointerIfLive(MoveState& state);
  void LoadWordToRegs(uint16_t reg_low, uint16_t reg_high, uint16_t type,
                      const ir::OPERAND& operand);

  // ---- Generators --------------------------------------------------------------------------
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
                  const ir::OPERAND& src2, uint32_t index);
  void GenCompareRecord(uint8_t op, ir::OPERAND src1, ir::OPERAND src2, uint32_t& index);
  void GenTestZero(const ir::OPERAND& dest, const ir::OPERAND& src1, const ir::OPERAND& src2,
                   uint32_t index);
  void GenJumpToOperand(const ir::OPERAND& dest);
  void GenSwitch(const ir::OPERAND& value, uint32_t& index, uint32_t last);
  void GenOptimizedBlock(uint32_t& index, uint32_t last);
  void EmitOpOnOperand(const ir::OPERAND& instr, const ir::OPERAND& operand);

  // Sizes and kinds of machine operands.
  uint16_t SizeOf(uint16_t type) const;
  static bool IsFieldType(uint16_t type) { return type >= 1 && type <= 7; }

  // Scratch register n (0..3) as a byte operand.
  ir::OPERAND Scratch(uint8_t n) const;
  uint16_t ScratchAddr(uint8_t n) const {
    return static_cast<uint16_t>(device_.emit.scratch_address + n);
  }

 private:
  // Emission helpers.
  void Emit(uint8_t id, uint16_t operand) { e_.EmitInstruction(id, operand); }
  void EmitOp(uint8_t id, const ir::OPERAND& operand) { e_.EmitOperandInstr(id, operand); }
  void EmitBit(uint8_t id, const ir::OPERAND& reg, uint8_t bit);
  void EmitBitAddr(uint8_t id, uint16_t bit_address) { Emit(id, bit_address); }
  void EmitGoto(uint16_t label);
  void DefineLabel(uint16_t label) { e_.DefineMachineLabel(label); }
  uint16_t NewLabel() { return labels_.NewLabel(); }
  [[noreturn]] void InternalError(const std::string& tag);

  // Operand facts.
  bool IsW(const ir::OPERAND& o) const { return o.Kind == ir::kOpW; }
  bool IsConst(const ir::OPERAND& o) const { return o.Kind == ir::kOpConst; }
  bool IsReg(const ir::OPERAND& o) const { return o.Kind == ir::kOpAddr; }
  bool IsIndf(const ir::OPERAND& o) const { return o.Kind == ir::kOpAddr && o.Value == 0xFEF; }
  bool SameReg(const ir::OPERAND& a, const ir::OPERAND& b) const {
    return IsReg(a) && IsReg(b) && a.Value == b.Value;
  }
  bool Signed(const ir::OPERAND& o) const { return ir::IsSignedType(o.VType); }
  bool NegativeConst(const ir::OPERAND& o) const;
  uint16_t Size(const ir::OPERAND& o) const { return SizeOf(o.VType); }
  ir::OPERAND Byte(const ir::OPERAND& o) const;  // the operand typed Byte
  ir::OPERAND ConstByte(uint32_t value) const { return ir::NewOpConst8(value & 0xFF); }
  ir::OPERAND Wop() const { return ir::NewOpW(); }
  ir::OPERAND Reg(uint16_t address) const { return ir::NewOpAddr8(address); }
  void FieldOf(const ir::OPERAND& o, uint16_t& reg, uint8_t& bit, uint8_t& width) const;
  // Loads a byte operand into W (nothing when it already is W).
  void LoadW(const ir::OPERAND& o);
  // A pointer access that stays valid when a skip skips it: FSR0 is stepped explicitly.
  ir::OPERAND PointAt(const ir::OPERAND& operand, uint8_t n, MoveState& state);
  void StepFsr0(int32_t steps, bool flagged);
  // Whether control reaches LABEL without a jump: it is defined at the next record to be
  // translated (past at most two NOPs) or is the follow label.
  bool FallsThrough(uint16_t label, uint16_t follow) const;

  // Moves.
  void CopyBlock(ir::OPERAND dest, ir::OPERAND src, uint32_t n);
  void MoveBitToValue(const ir::OPERAND& dest, const ir::OPERAND& src, bool inverted);
  void SignExtendMove(const ir::OPERAND& dest, const ir::OPERAND& src, MoveState& state);
  void SignExtendUpper(const ir::OPERAND& dest, uint16_t from, uint16_t sign_bit,
                       MoveState& state);
  uint16_t SignBitOf(const ir::OPERAND& operand, uint16_t size, MoveState& state);

  // Arithmetic.
  void GenAddWithCarry(const ir::OPERAND& d, ir::OPERAND a, ir::OPERAND b, bool& carry);
  void SubtractByteWithBorrow(const ir::OPERAND& d, ir::OPERAND x, ir::OPERAND y, uint8_t k);
  void GenNegate(const ir::OPERAND& dest, const ir::OPERAND& src, MoveState& state);
  void FillUpperBytes(const ir::OPERAND& dest, uint16_t n, bool sign_extend, MoveState& state);

  // Logic.
  void LogicByte(uint8_t op, const ir::OPERAND& d, ir::OPERAND k, ir::OPERAND f);

  // Shifts.
  void ShiftConstant(uint8_t op, const ir::OPERAND& dest, const ir::OPERAND& src, uint32_t count,
                     MoveState& state);
  void ShiftLoop(uint8_t op, const ir::OPERAND& dest, const ir::OPERAND& src,
                 const ir::OPERAND& count, MoveState& state);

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
  bool FoldConstants(uint16_t function, uint32_t last, uint32_t index, uint8_t op,
                     const ir::OPERAND& dest, const ir::OPERAND& src1, const ir::OPERAND& src2);
  void PreDispatchFixes(uint32_t index, uint32_t last);
  void CodeGenDirective(uint16_t function, uint32_t index);

  MachineEmitter& e_;
  PeepholePass peephole_;
  BackendHost& host_;
  const ir::TypeFacts& types_;
  ir::LabelCounter& labels_;
  BackendDevice device_;

  CodeArray code_;
  uint16_t function_ = 0;
  uint16_t block_start_ = 1;
  bool indf0_live_ = false;
  uint32_t index_ = 0;      // record being translated
  uint32_t last_ = 0;       // last record of the current translation
  uint32_t next_record_ = 0;  // the record translated after the current one
  uint16_t compare_end_ = 0;
  bool record_fall_through_ = true;  // false while the inner bytes of a comparison are built  // label after the comparison being generated, 0 none
};

}  // namespace jx::codegen
