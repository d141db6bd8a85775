// The back end every core shares: it translates the intermediate code of one function into
// machine records through the core's emission layer, resolving operands to registers, bit
// addresses and constants and generating each operation byte by byte. Every routine whose logic
// is the same for all cores lives here and names instructions, flag bits and the indirect
// register through the core's traits; what a core does its own way it supplies by overriding
// the hooks below.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "compiler/codegen/backend/jx_backend_state.h"
#include "compiler/codegen/emit/jx_emitter_base.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_types.h"
#include "compiler/cores/traits/jx_core_traits.h"

namespace jx::codegen {

class BackendBase;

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

  // Calls and returns: "FUNCTION" (from INDEX up to its "End Func", INDEX left there) and
  // "Return". The defaults raise an internal error: a host that compiles calls plugs in the
  // call generator here.
  virtual void GenFunctionCall(BackendBase& backend, uint16_t function, uint32_t& index);
  virtual void GenReturn(BackendBase& backend, uint32_t index);
  // A CALL of a label written by the front end (an assembler block or a runtime routine) on a
  // core whose calls of labels take more than the CALL itself; the default raises an internal
  // error.
  virtual void GenLabelCall(BackendBase& backend, const ir::OPERAND& target);
  // "CGEN" 129, the jump into the interrupt code at ADDRESS of a program placed behind a boot
  // loader, where the host generates it; false leaves it to the emission layer.
  virtual bool GenIsrJump(BackendBase& backend, uint16_t address) { return false; }
  // The "CGEN" record at INDEX that opens or closes a held stretch (jx_ir_hold.h), where the
  // host masks the interrupts; the default holds nothing.
  virtual void GenInterruptHold(BackendBase& backend, uint16_t function, uint32_t index) {}
  // The label whose address a code address taken as a value (a function pointer, a label's
  // address) holds.
  virtual uint16_t AddressStubLabel(uint16_t label) { return label; }
};

class BackendBase {
 public:
  virtual ~BackendBase();
  BackendBase(const BackendBase&) = delete;
  BackendBase& operator=(const BackendBase&) = delete;

  EmitterBase& Emitter() { return e_; }
  const CoreTraits& Core() const { return core_; }

  // `GenFunctionCode`: translates records INDEX..LAST of CODE for FUNCTION. STATUS must be 169
  // on entry and is left at 169 or the error code (the detail holds the internal-error tag).
  void GenFunctionCode(uint16_t function, CodeArray code, uint32_t& index, uint32_t last,
                       ir::Status& status);
  // `GenRecord`: one record (resolution, folding, dispatch).
  void GenRecord(uint16_t function, uint32_t last, uint32_t& index);
  // `ResolveOperand`: the machine operand; the record's operand is rewritten in place.
  ir::OPERAND ResolveOperand(uint16_t function, ir::OPERAND& operand, uint16_t line);
  uint8_t ResolveRecordOperands(uint16_t function, uint32_t index, ir::OPERAND& dest,
                                ir::OPERAND& src1, ir::OPERAND& src2);
  void DefineRecordLabel(uint32_t index);

  // Held stretches open in the translation (jx_ir_hold.h), innermost last: the scratch byte
  // the stretch was opened with, and the enable bit it cleared (0: it masks nothing).
  struct InterruptHold {
    uint16_t byte = 0;
    uint16_t enable_bit = 0;
  };
  void OpenHold(const InterruptHold& hold) { holds_.push_back(hold); }
  // Closes the innermost stretch, which must be the one opened with BYTE; false when it is not.
  bool CloseHold(uint16_t byte, InterruptHold& hold);
  // An open stretch keeps the interrupts off: a call inside needs no mask of its own.
  bool InterruptsHeld() const;
  // A masked call whose result the record after it reads from the scratch bytes, which the
  // interrupt's entry does not save: the enable bit (ENABLE_BIT, its state kept at SAVED_BIT)
  // is set again once that record is translated (before it, when it does not read the result,
  // or its code may jump elsewhere or others jump to it: a comparison, a call, a directive, a
  // labelled record). The call's End Func record stands at END_FUNC.
  void ReleaseAfterResult(uint32_t end_func, uint16_t saved_bit, uint16_t enable_bit);

  // Whether control reaches LABEL without a jump: it is defined at the next record to be
  // translated (past the NOPs before it, which give no code) or is the follow label.
  bool FallsThrough(uint16_t label, uint16_t follow) const;
  // Whether an unconditional jump to LABEL from the current record is left out: control
  // reaches the label without code, in the bank in force now.
  bool JumpFallsThrough(uint16_t label) const;

  // Context the call generator uses.
  CodeArray CurrentCode() const { return code_; }
  void SetCurrentCode(CodeArray code) { code_ = code; }
  uint16_t CurrentFunction() const { return function_; }

  // ---- Operand access and moves -----------------------------------------------------------
  // Byte N of an operand (a constant byte beyond its size); bytes reached through the pointer
  // register move it, which STATE records.
  ir::OPERAND BytePart(const ir::OPERAND& operand, uint8_t n, MoveState& state);
  // One byte.
  void MoveByte(const ir::OPERAND& dst, const ir::OPERAND& src);
  void GenMoveValue(uint8_t op, ir::OPERAND dest, ir::OPERAND src, const ir::OPERAND& third);
  // A field's value aligned to bit 0 in W, rotated in scratch byte ROTATE_IN.
  void LoadBitFieldToW(const ir::OPERAND& operand, MoveState& state, uint8_t rotate_in = 0);
  void ParkW(ir::OPERAND& operand, MoveState& state);
  // Bit-field operands of a two-operand operation: sources are loaded through W (the first kept
  // in a scratch byte when the second needs W), a bit-field destination is stored afterwards.
  void LoadFieldOperands(ir::OPERAND& dest, ir::OPERAND& src1, ir::OPERAND& src2,
                         MoveState& state);
  void StoreBitField(const ir::OPERAND& dest, ir::OPERAND src, MoveState& state);
  void StoreWTo(MoveState& state, uint16_t reg);
  // `AdjustIndirectPointer`: undoes the pointer advance of the record.
  virtual void AdjustIndirectPointer(MoveState& state) = 0;
  // The same where a later record of the translation uses the indirect register.
  void AdjustIndirectPointerIfLive(MoveState& state);
  void LoadWordToRegs(uint16_t reg_low, uint16_t reg_high, uint16_t type,
                      const ir::OPERAND& operand);

  // ---- Generators -------------------------------------------------------------------------
  void GenAdd(ir::OPERAND dest, ir::OPERAND src1, ir::OPERAND src2);
  void GenSub(ir::OPERAND dest, ir::OPERAND src1, ir::OPERAND src2);
  void GenIncDec(uint8_t op, ir::OPERAND dest, const ir::OPERAND& src2, uint32_t index);
  void GenBitTest(uint8_t op, const ir::OPERAND& dest, const ir::OPERAND& src1,
                  const ir::OPERAND& src2);
  void GenCompareRecord(uint8_t op, ir::OPERAND src1, ir::OPERAND src2, uint32_t& index);
  void GenTestZero(const ir::OPERAND& dest, const ir::OPERAND& src1, const ir::OPERAND& src2);
  void GenSwitch(const ir::OPERAND& value, uint32_t& index, uint32_t last);
  void GenShift(uint8_t op, ir::OPERAND dest, ir::OPERAND src1, ir::OPERAND src2);
  void GenNot(ir::OPERAND dest, ir::OPERAND src1, uint32_t& index);
  void GenLogic(uint8_t op, ir::OPERAND dest, ir::OPERAND src1, ir::OPERAND src2);
  void GenBitAssign(bool inverted, const ir::OPERAND& dest, const ir::OPERAND& src);
  void GenBitCompare(const ir::OPERAND& a, const ir::OPERAND& b, uint32_t& index);
  void GenMovePart(ir::OPERAND dest, const ir::OPERAND& src1, const ir::OPERAND& src2,
                   uint32_t& index);
  // A GOTO or computed jump to DEST: a label, a constant or a code address in a variable.
  virtual void GenJumpToOperand(const ir::OPERAND& dest) = 0;
  // `EmitOpOnOperand`: one instruction written by the front end ("Mach Code").
  virtual void EmitOpOnOperand(const ir::OPERAND& instr, const ir::OPERAND& operand) = 0;

  // Sizes and kinds of machine operands.
  uint16_t SizeOf(uint16_t type) const;
  static bool IsFieldType(uint16_t type) { return type >= 1 && type <= 7; }
  // Data pointers are 2 bytes.
  virtual bool Pointer16() const = 0;

  // Scratch register n (0..3) as a byte operand.
  ir::OPERAND Scratch(uint8_t n) const;
  uint16_t ScratchAddr(uint8_t n) const { return static_cast<uint16_t>(ScratchAddress() + n); }

  // The bytes a shift works on: the destination itself or scratch bytes.
  struct ShiftWork {
    ir::OPERAND base;  // byte 0
    uint16_t width;    // bytes
    bool is_dest;
  };

 protected:
  BackendBase(EmitterBase& emitter, BackendHost& host, const ir::TypeFacts& types,
              const CoreTraits& core);

  // ---- Hooks: what each core does its own way ---------------------------------------------
  // The first byte of the compiler's scratch area.
  virtual uint16_t ScratchAddress() const = 0;
  // Byte N of an operand reached through the pointer register, STATE.PointerOffset bytes past
  // its first byte now.
  virtual ir::OPERAND PointerByte(const ir::OPERAND& operand, uint8_t n, MoveState& state) = 0;
  // Byte N of an operand for an instruction that a skip may skip: where the pointer register
  // is stepped by naming a byte, it is stepped by instructions of its own first. The default
  // is BytePart.
  virtual ir::OPERAND PointAt(const ir::OPERAND& operand, uint8_t n, MoveState& state);
  // A register into W or a register, or W into W from a register (SRC is no constant and not
  // W, and not the same register as DST).
  virtual void MoveFromRegister(const ir::OPERAND& dst, const ir::OPERAND& src) = 0;
  // K into register REG.
  virtual void SetRegister(uint16_t reg, uint8_t k) = 0;
  // The byte after the one the pointer register points at into register REG; the pointer is
  // left where it was.
  virtual void CopyNextPointerByte(uint16_t reg) = 0;
  // The pointer register as the destination or source of a move: the widths the operands take,
  // and after the move (INTO, OUT_OF) the bank bit that travels with an 8-bit pointer register.
  virtual void EnterPointerMove(ir::OPERAND& dest, ir::OPERAND& src, bool& into,
                                bool& out_of) = 0;
  virtual void LeavePointerMove(const ir::OPERAND& dest, const ir::OPERAND& src, bool into,
                                bool out_of) = 0;
  // Bit 0 of S (a byte, W or a byte through the pointer) into bit D.
  virtual void CopyBit0(const ir::OPERAND& s, const ir::OPERAND& d) = 0;
  // N bytes (255: a float whose sign moves between the two formats).
  virtual void CopyBlock(ir::OPERAND dest, ir::OPERAND src, uint32_t n) = 0;
  // The bytes of DEST above SRC's size take SRC's sign.
  virtual void SignExtendMove(const ir::OPERAND& dest, const ir::OPERAND& src,
                              MoveState& state) = 0;
  // A byte named through a form that steps the pointer when it is used: the bytes after it are
  // reached from where the step leaves the pointer, so it must be used once.
  virtual bool StepsPointer(const ir::OPERAND& o) const = 0;
  // Destination bytes from N up: cleared, and sign-extended from byte N-1 when asked.
  virtual void FillUpperBytes(const ir::OPERAND& dest, uint16_t n, bool sign_extend,
                              MoveState& state) = 0;
  // D := A + B + the carry of the byte below (CARRY: one comes in; left set when the carry
  // holds this byte's). CARRY_OUT_USED: a byte above takes it.
  virtual void GenAddWithCarry(const ir::OPERAND& d, ir::OPERAND a, ir::OPERAND b, bool& carry,
                               bool carry_out_used) = 0;
  // D := X - Y - the borrow of the byte below, with the same conventions.
  virtual void GenSubtractByte(const ir::OPERAND& d, ir::OPERAND x, ir::OPERAND y, bool& borrow,
                               bool borrow_out_used) = 0;
  // A byte register negated where it stands by one instruction; false where the core has none.
  virtual bool NegateInPlace(const ir::OPERAND& byte) { return false; }
  // A value reached through the pointer register is negated in place as a register is.
  virtual bool NegatesThroughPointer() const = 0;
  // Increment and decrement of a word or double word.
  virtual void GenIncDecWide(const ir::OPERAND& dest, bool inc, bool prel, uint32_t step,
                             MoveState& state) = 0;
  // A sum into the pointer register: the width it is stored at.
  virtual void FitSumToPointerRegister(ir::OPERAND& dest) const = 0;
  // A logic result or difference into the pointer register: the width it is stored at.
  virtual void FitToPointerRegister(ir::OPERAND& dest) const = 0;
  // ADDLW and SUBLW exist.
  virtual bool LiteralArithmetic() const = 0;
  // W := K - Y, with the carry and zero flags of SUBLW K; IN_USE are operands whose registers
  // hold values still needed.
  virtual void SubtractFromConstant(uint8_t k, const ir::OPERAND& y,
                                    std::initializer_list<ir::OPERAND> in_use) = 0;
  // A byte reached through the pointer register.
  virtual bool ThroughPointer(const ir::OPERAND& o) const = 0;
  // A byte cleared through a stepping form of the pointer that the record names as the
  // indirect register itself: the clear steps the pointer as the record expects.
  virtual bool ClearSteppingPointer(const ir::OPERAND& d, const ir::OPERAND& f) const = 0;
  // The byte that holds a temporary value; IN_USE are operands whose registers stay in use.
  virtual uint16_t TempScratch(std::initializer_list<ir::OPERAND> in_use) const = 0;
  // Bit 0 of W into bit D (inverted when INVERTED); a glitch-sensitive D is written once.
  virtual void BitFromW(bool inverted, const ir::OPERAND& d, bool glitch) = 0;
  virtual void ToggleBit(const ir::OPERAND& d) = 0;
  // Bit BIT of the register byte D flipped by one instruction, where the core has one.
  virtual bool ToggleInPlace(const ir::OPERAND& d, uint8_t bit) { return false; }
  // A bit tested where it stands (no copy through W first).
  virtual bool BitReadInPlace(const ir::OPERAND& o) const = 0;
  // W as a register operand; IN_USE are operands whose registers stay in use.
  virtual ir::OPERAND WAsRegister(std::initializer_list<ir::OPERAND> in_use) = 0;
  // A shift loop whose count sits in a working byte, or in the counter byte itself when this
  // is true, copies it to the counter first; the counter is then tested with this id.
  virtual bool CountInCounterFirst() const = 0;
  virtual uint8_t CounterZeroTest() const = 0;
  // A sum's destination is the pointer register whose high byte the sum sets too (a sum into W
  // copied there is made there directly).
  virtual bool IsWidePointerRegister(const ir::OPERAND& o) const = 0;
  // The "startup" record: RAM initialisation from the tables where the core does it so.
  virtual void GenStartupMarker(uint32_t& index, uint32_t last) = 0;
  // An operand of a record still to be translated that names the indirect register: the
  // pointer must be restored for it.
  virtual bool NamesIndirectRegister(const ir::OPERAND& o) const = 0;
  // Records FIRST..LAST of the machine list are one stretch of translated code: the peephole
  // pass rewrites them. LEAVES: the function ends with it or a return was translated in it;
  // NEXT_LABEL: the label of the code that follows (0 none).
  virtual void PeepholeStretch(uint16_t first, uint16_t last, bool leaves,
                               uint16_t next_label) = 0;
  // Record INDEX begins a new stretch for the peephole pass; FIRST is the first record of the
  // stretch before it.
  virtual bool StartsStretch(uint32_t index, uint32_t first) const = 0;
  // A code-generator directive for the emission layer.
  void CodeDirective(uint16_t kind, uint16_t value) { e_.MachineDirective(kind, value); }

  // ---- Emission helpers -------------------------------------------------------------------
  void Emit(uint8_t id, uint16_t operand) { e_.EmitInstruction(id, operand); }
  void EmitOp(uint8_t id, const ir::OPERAND& operand) { e_.EmitOperandInstr(id, operand); }
  // Bit operands are resolved operands whose Value is the bit address (register address x 8 +
  // bit): a named bit keeps the code reference its resolution made, so the listing names the
  // variable. An unnamed bit (a flag of STATUS, a bit of W or of a scratch byte) has none.
  ir::OPERAND UnnamedBit(uint16_t bit) const;
  void EmitBit(uint8_t id, const ir::OPERAND& reg, uint8_t bit);
  void EmitGoto(uint16_t label);
  void DefineLabel(uint16_t label) { e_.DefineMachineLabel(label); }
  uint16_t NewLabel() { return e_.Labels().NewLabel(); }
  [[noreturn]] void InternalError(const std::string& tag) const;

  // ---- Operand facts ----------------------------------------------------------------------
  bool IsW(const ir::OPERAND& o) const { return o.Kind == ir::kOpW; }
  bool IsConst(const ir::OPERAND& o) const { return o.Kind == ir::kOpConst; }
  bool IsReg(const ir::OPERAND& o) const { return o.Kind == ir::kOpAddr; }
  // The indirect register (INDF0, INDF) itself.
  bool IsIndf(const ir::OPERAND& o) const { return IsReg(o) && o.Value == core_.indf_address; }
  bool SameReg(const ir::OPERAND& a, const ir::OPERAND& b) const {
    return IsReg(a) && IsReg(b) && a.Value == b.Value;
  }
  bool Signed(const ir::OPERAND& o) const { return ir::IsSignedType(o.VType); }
  bool NegativeConst(const ir::OPERAND& o) const;
  uint16_t Size(const ir::OPERAND& o) const { return SizeOf(o.VType); }
  ir::OPERAND Byte(const ir::OPERAND& o) const;  // the operand typed Byte
  ir::OPERAND ConstByte(uint32_t value) const { return ir::NewOpConst8(value & 0xFF); }
  // Byte K of a block-copy operand not reached through the pointer: of a constant (which has
  // four bytes, 0 beyond them), else the register K bytes up.
  ir::OPERAND BlockByte(const ir::OPERAND& o, uint32_t k) const;
  ir::OPERAND Wop() const { return ir::NewOpW(); }
  ir::OPERAND Reg(uint16_t address) const { return ir::NewOpAddr8(address); }
  void FieldOf(const ir::OPERAND& o, uint16_t& reg, uint8_t& bit, uint8_t& width) const;
  // Loads a byte operand into W (nothing when it already is W).
  void LoadW(const ir::OPERAND& o);

  // ---- Shared steps the cores' own routines use -------------------------------------------
  // DEST's bytes from FROM up are set to the sign bit SIGN_BIT (a bit address): they hold 0.
  void SignExtendUpper(const ir::OPERAND& dest, uint16_t from, uint16_t sign_bit,
                       MoveState& state);
  void MoveBitToValue(const ir::OPERAND& dest, const ir::OPERAND& src, bool inverted);
  // The register word LO:HI stepped by one (INC: up); with PREL, W is left holding the old
  // low byte.
  void StepWordByOne(const ir::OPERAND& lo, const ir::OPERAND& hi, bool inc, bool prel);
  // DEST := -SRC (SRC a register at least DEST's size).
  void GenNegate(const ir::OPERAND& dest, const ir::OPERAND& src, MoveState& state);
  // Bit S into bit D (inverted when INVERTED); a glitch-sensitive D is written once.
  void CopyBit(bool inverted, const ir::OPERAND& s, const ir::OPERAND& d, bool glitch);

  EmitterBase& e_;
  BackendHost& host_;
  const ir::TypeFacts& types_;
  const CoreTraits& core_;
  const InstructionIds& ids_;  // the core's instruction ids
  const uint16_t carry_bit_;   // STATUS's carry and zero flags as bit addresses
  const uint16_t zero_bit_;
  bool indirect_live_ = false;  // a later record of the translation uses the indirect register

  // The translation under way.
  CodeArray code_;
  uint16_t function_ = 0;
  uint16_t block_start_ = 1;
  uint32_t last_ = 0;         // last record of the current translation
  uint32_t next_record_ = 0;  // the record translated after the current one
  uint16_t compare_end_ = 0;  // label after the comparison being generated, 0 none
  bool record_fall_through_ = true;  // false while the inner bytes of a comparison are built

 private:
  std::vector<InterruptHold> holds_;
  struct PendingRelease {
    uint32_t reader = 0;  // the record that reads the result
    uint16_t saved_bit = 0, enable_bit = 0;
  };
  PendingRelease pending_release_;
  // Sets the enable bit again as the pending release says (when one is pending).
  void EmitPendingRelease();
  static bool ReadsResultOnly(const ir::CODE_RECORD& r);
  // Whether LABEL is reached from record FROM on without code: past NOPs and jumps that are
  // left out themselves (DEPTH counts the jumps followed), in BANK (kNoBank: none assumed).
  bool ReachedWithoutCode(uint32_t from, uint16_t label, int depth, uint8_t bank) const;
  // Driver.
  bool FoldConstants(uint32_t last, uint32_t index, uint8_t op, const ir::OPERAND& dest,
                     const ir::OPERAND& src1, const ir::OPERAND& src2);
  void PreDispatchFixes(uint32_t index, uint32_t last);
  void CodeGenDirective(uint16_t function, uint32_t index);

  void LogicByte(uint8_t op, const ir::OPERAND& d, ir::OPERAND k, ir::OPERAND f);

  // Shifts.
  ShiftWork ChooseWork(const ir::OPERAND& dest, uint16_t n) const;
  void ShiftConstant(uint8_t op, const ir::OPERAND& dest, const ir::OPERAND& src, uint32_t count,
                     MoveState& state);
  void ShiftLoop(uint8_t op, const ir::OPERAND& dest, const ir::OPERAND& src,
                 const ir::OPERAND& count, MoveState& state);
  void StoreShiftResult(const ir::OPERAND& dest, const ShiftWork& work, uint16_t wn,
                        MoveState& state);

  // Comparisons.
  void BitTestJump(const ir::OPERAND& bit, uint16_t label_a, uint16_t label_b, bool jump_when_set,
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
};

}  // namespace jx::codegen
