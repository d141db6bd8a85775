// Translating a function, record dispatch, operand resolution, back-end constant folding and the
// code-generator directives, shared by the back ends of every core. The cores differ through the
// hooks IsWidePointerRegister, GenStartupMarker, NamesIndirectRegister, StartsStretch and
// PeepholeStretch.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "compiler/codegen/backend/jx_backend_base.h"
#include "compiler/codegen/ir/jx_ir_fold.h"
#include "compiler/codegen/ir/jx_ir_hold.h"

namespace jx::codegen {

using namespace ir;

// This default body only throws. GenFunctionCode catches the IrError and copies its code and
// detail into status, so a kFunction record that reaches it ends the translation.
void BackendHost::GenFunctionCall(BackendBase& backend, uint16_t function, uint32_t& index) {
  (void)backend;
  (void)function;
  (void)index;
  throw IrError(kErrInternal, "GENOP SCR=call");
}

void BackendHost::GenReturn(BackendBase& backend, uint32_t index) {
  (void)backend;
  (void)index;
  throw IrError(kErrInternal, "GENOP SCR=return");
}

void BackendHost::GenLabelCall(BackendBase& backend, const OPERAND& target) {
  (void)backend;
  throw IrError(kErrInternal, "GENOP SCR=call " + std::to_string(target.Value));
}

// ---- GenFunctionCode ---------------------------------------------------------------------------

void BackendBase::GenFunctionCode(uint16_t function, CodeArray code, uint32_t& index,
                                  uint32_t last, Status& status) {
  // With an error already in status nothing is touched: index stays where it was and no member
  // changes.
  if (!status.ok()) return;
  // A translation can start inside another one, and code_, function_ and last_ describe the
  // innermost. They are put back at the end, after errors too, because the handlers below do not
  // rethrow.
  const CodeArray saved_code = code_;
  const uint16_t saved_function = function_;
  const uint32_t saved_last = last_;
  code_ = code;
  function_ = function;
  if (last > code.Count) last = code.Count;
  last_ = last;
  const uint16_t outer_block_start = block_start_;  // a nested translation (inline copy)
  // The stretches a translation opens end with it, also when it fails.
  const size_t outer_holds = holds_.size();
  // Machine records are numbered from 1, so Count() + 1 is the number the next emitted record will
  // get.
  block_start_ = static_cast<uint16_t>(e_.Count() + 1);
  // A skip fix settled at the next label deletes records before the block being built.
  e_.TrackCursor(&block_start_);

  // Starting at index makes indirect_live_ false throughout when no record names the register.
  // With records 10 to 20 and the last naming one at 14, the flag is true for 10 to 13 and false
  // from 14 on.
  uint32_t last_indf = index;
  for (uint32_t i = index; i <= last; ++i) {
    const CODE_RECORD& r = code_[i];
    for (const OPERAND* o : {&r.Dest, &r.Src1, &r.Src2})
      if (NamesIndirectRegister(*o)) last_indf = i;
  }

  bool saw_return = false;
  uint32_t stretch = index;  // the first record of the stretch being translated
  // The outer translation's release is set aside, or the first record translated here would emit
  // it in the wrong place.
  const PendingRelease outer_release = pending_release_;
  pending_release_ = {};
  try {
    while (status.ok() && index <= last) {
      indirect_live_ = index < last_indf;
      e_.ClearCodeRefs();
      e_.SetEmitLine(code_[index].Line);
      // A release waits only for the record right after the call, and only if that record just
      // reads the result. Otherwise it is emitted now, ahead of the record's label, so a path that
      // jumps to the label does not run it.
      if (pending_release_.enable_bit != 0 && (index != pending_release_.reader || !ReadsResultOnly(code_[index])))
        EmitPendingRelease();
      DefineRecordLabel(index);
      PreDispatchFixes(index, last);
      // GenRecord may move index past records it consumes, so the reader is recognised by the
      // number it had before. A release requested by the call just translated names a later record
      // and stays pending.
      const uint32_t translated = index;
      if (code_[index].Op == kFunction) {
        host_.GenFunctionCall(*this, function, index);
      } else {
        GenRecord(function, last, index);
      }
      if (pending_release_.enable_bit != 0 && translated == pending_release_.reader) EmitPendingRelease();
      if (index <= last && code_[index].Op == kReturn) saw_return = true;
      ++index;
      const bool at_end = index > last;
      // A stretch grows until StartsStretch says that the next record begins a new one, or the
      // records run out. Only then is the peephole pass given the machine records from
      // block_start_ to Count().
      if (!at_end && !StartsStretch(index, stretch)) continue;
      PeepholeStretch(block_start_, e_.Count(), at_end || saw_return,
                      at_end ? 0 : code_[index].Label);
      saw_return = false;
      // Count() is read again here because the peephole pass works on the records just counted.
      block_start_ = static_cast<uint16_t>(e_.Count() + 1);
      stretch = index;
    }
    // A call that ends the translation: its result is read beyond it.
    if (status.ok()) EmitPendingRelease();
  } catch (const IrError& error) {
    // The error ends the loop but not the function: the handler records it and the restoring code
    // below still runs.
    status.Set(error.code(), error.detail());
  } catch (const std::exception&) {
    status.Set(kErrInternal,
               "PR-CODE at " + std::to_string(function) + ":" + std::to_string(index));
  }
  pending_release_ = outer_release;
  code_ = saved_code;
  function_ = saved_function;
  last_ = saved_last;
  block_start_ = outer_block_start;
  // A translation that succeeds must leave as many open holds as it found; a surplus or a shortage
  // is an internal error.
  if (status.ok() && holds_.size() != outer_holds)
    status.Set(kErrInternal, "GENOP SCR=held stretch " + std::to_string(function));
  // The minimum keeps resize from adding empty entries: with 2 holds outside, 3 now are cut to 2,
  // while 1 stays 1.
  holds_.resize(std::min(holds_.size(), outer_holds));
}

// ---- Held stretches ----------------------------------------------------------------------------

bool BackendBase::CloseHold(uint16_t byte, InterruptHold& hold) {
  // Holds nest, so only the innermost can be closed, and only by its own byte. On a mismatch the
  // result is false and both the stack and the caller's hold stay unchanged.
  if (holds_.empty() || holds_.back().byte != byte) return false;
  hold = holds_.back();
  holds_.pop_back();
  return true;
}

// A record that reads a call's result (W or the result registers), whose code runs from its
// start to its end, jumping nowhere else (a move or an operation on values), and that nothing
// jumps to.
bool BackendBase::ReadsResultOnly(const CODE_RECORD& r) {
  if (r.Label != 0) return false;
  auto result = [](const OPERAND& o) {
    return o.Kind == kOpW || (o.Kind == kOpAddr && o.Value >= kPseudo1 && o.Value <= kPseudo4);
  };
  // One source holding the result is enough; the destination is not considered.
  if (!result(r.Src1) && !result(r.Src2)) return false;
  switch (r.Op) {
    case kMove: case kMoveSe: case kMovePart: case kNot: case kAdd: case kSub: case kShr: case kShl:
    case kBitAnd: case kXor: case kBitOr: case kInc: case kDec:
      return true;
    default:
      return false;
  }
}

void BackendBase::ReleaseAfterResult(uint32_t end_func, uint16_t saved_bit, uint16_t enable_bit) {
  // There is one slot for a pending release, so an earlier one is emitted before it is
  // overwritten. end_func is the call's last record, which makes the reader the record after it.
  EmitPendingRelease();
  pending_release_ = {end_func + 1, saved_bit, enable_bit};
}

void BackendBase::EmitPendingRelease() {
  if (pending_release_.enable_bit == 0) return;
  // BTFSC skips the BSF when the saved bit is clear, so the enable bit is set again only if it was
  // set before. Neither instruction changes W, so a result waiting there survives.
  e_.EmitInstruction(core_.ids.BTFSC, pending_release_.saved_bit);
  e_.EmitInstruction(core_.ids.BSF, pending_release_.enable_bit);
  pending_release_ = {};
}

bool BackendBase::InterruptsHeld() const {
  // A hold whose enable_bit is 0 is on the stack but does not count as holding interrupts.
  for (const InterruptHold& h : holds_)
    if (h.enable_bit != 0) return true;
  return false;
}

// ---- Directives --------------------------------------------------------------------------------

void BackendBase::CodeGenDirective(uint16_t function, uint32_t index) {
  CODE_RECORD& r = code_[index];
  const uint16_t kind = static_cast<uint16_t>(r.Src1.Value);
  const uint16_t value = static_cast<uint16_t>(r.Src2.Value);
  // This emits nothing, but it changes the record itself, so a second translation of the same
  // record no longer takes this branch.
  if (kind == 255) {
    r.Src1.Value = 254;
    return;
  }
  if (kind == 2) {
    // The named scratch byte counts the next 4-byte run-time shift.
    e_.MachineDirective(2, host_.ScratchByteAddress(function, value));
    return;
  }
  // When GenIsrJump returns false, the directive goes on to the checks below like any other.
  if (kind == 129 && host_.GenIsrJump(*this, value)) return;
  if (IsHoldDirective(r)) {
    host_.GenInterruptHold(*this, function, index);
    return;
  }
  e_.MachineDirective(kind, value);
}

// ---- Record labels ------------------------------------------------------------------------------

void BackendBase::DefineRecordLabel(uint32_t index) {
  if (index >= 1 && index <= code_.Count && code_[index].Label != 0)
    e_.DefineMachineLabel(code_[index].Label);
}

// ---- Pre-dispatch fixes ------------------------------------------------------------------------

void BackendBase::PreDispatchFixes(uint32_t index, uint32_t last) {
  CODE_RECORD& r = code_[index];
  if (r.Op == kTestZero && index + 1 <= code_.Count) {
    // A zero target means "go on with the next record". BitTestJump would take 0 for a real label,
    // so the next record gets one: with Src1 = 0 and a new label 41, both Src1 and next.Label
    // become 41, and DefineRecordLabel places it when that record's turn comes.
    OPERAND* target = r.Src1.Value == 0 ? &r.Src1 : (r.Src2.Value == 0 ? &r.Src2 : nullptr);
    if (target) {
      CODE_RECORD& next = code_[index + 1];
      if (next.Label == 0) next.Label = NewLabel();
      target->Value = next.Label;
      target->Kind = kOpLab;
    }
  }
  // An addition into W followed by a move of W to memory is joined: the sum goes straight to the
  // move's target and the move becomes a NOP. A labelled move must stay, since a path jumping to
  // it has not run this addition.
  if (r.Op == kAdd && r.Dest.Kind == kOpW && index + 1 <= last) {
    CODE_RECORD& next = code_[index + 1];
    // Only a target of the sum's own width, copied at that width (or a pointer register whose
    // upper byte the sum also sets): a sum cut to a byte and stored into a wider target is
    // widened from that byte, not from the operands' width.
    if (next.Op == kMove && next.Src1.Kind == kOpW && next.Dest.Kind == kOpAddr &&
        !IsIndf(r.Src1) && !IsIndf(r.Src2) && next.Label == 0 &&
        (IsWidePointerRegister(next.Dest) ||
         (Size(next.Dest) == Size(r.Dest) && Size(next.Src1) == Size(r.Dest)))) {
      r.Dest = next.Dest;
      next.Op = kNop;
    }
  }
}

// ---- GenRecord ---------------------------------------------------------------------------------

uint8_t BackendBase::ResolveRecordOperands(uint16_t function, uint32_t index, OPERAND& dest,
                                         OPERAND& src1, OPERAND& src2) {
  CODE_RECORD& r = code_[index];
  // Resolution rewrites the operands inside the record as well as returning machine copies, so
  // later readers of code_ see addresses in place of variables.
  dest = ResolveOperand(function, r.Dest, r.Line);
  src1 = ResolveOperand(function, r.Src1, r.Line);
  src2 = ResolveOperand(function, r.Src2, r.Line);
  return r.Op;
}

namespace {

// Operations the integer code below would apply to a float's bytes as if they were an integer.
bool IsIntegerOperation(uint8_t op) {
  // Moves are not in this list, so a float can still be copied byte by byte.
  switch (op) {
    case kNot: case kMul: case kAdd: case kDiv: case kMod: case kSub: case kShr: case kShl:
    case kLess: case kGreater: case kLessEq: case kLessSigned: case kLessEqSigned:
    case kGreaterEq: case kEqual: case kNotEqual: case kTestZero: case kBitAnd: case kXor:
    case kBitOr: case kInc: case kDec: case kIncPrel: case kDecPrel: case kSwitch:
    case kBitComp:
      return true;
    default:
      return false;
  }
}

}  // namespace

void BackendBase::GenRecord(uint16_t function, uint32_t last, uint32_t& index) {
  {
    // Float arithmetic and comparisons are calls of the float routines by now; one that is
    // still an operation record is refused rather than computed on the float's bytes.
    const CODE_RECORD& r = code_[index];
    if (IsIntegerOperation(r.Op) &&
        (r.Dest.VType == kTypeFloat || r.Src1.VType == kTypeFloat || r.Src2.VType == kTypeFloat))
      throw IrError(kErrFloatNotSupported, "");
  }
  OPERAND dest, src1, src2;
  const uint8_t op_code = ResolveRecordOperands(function, index, dest, src1, src2);
  // FallsThrough and JumpFallsThrough start looking from next_record_, so it must be set before
  // any generator runs. Generators that consume further records move it on themselves.
  next_record_ = index + 1;
  if (FoldConstants(last, index, op_code, dest, src1, src2)) return;
  switch (op_code) {
    case kNop:
    case kTypemodAccess:
      break;
    case kStartupMarker:
      GenStartupMarker(index, last);
      break;
    case kMove:
    case kMoveSe:
      GenMoveValue(op_code, dest, src1, src2);
      break;
    case kMovePart:
      GenMovePart(dest, src1, src2, index);
      break;
    case kNot:
      GenNot(dest, src1, index);
      break;
    case kBitTest:
    case kNotBitTest:
      GenBitTest(op_code, dest, src1, src2);
      break;
    case kGoto:
    case kDisp:
      // A jump to the code that follows anyway is left out.
      if (dest.Kind == kOpLab && JumpFallsThrough(static_cast<uint16_t>(dest.Value))) break;
      GenJumpToOperand(dest);
      break;
    case kAdd:
      GenAdd(dest, src1, src2);
      break;
    case kSub:
      GenSub(dest, src1, src2);
      break;
    case kShr:
    case kShl:
      GenShift(op_code, dest, src1, src2);
      break;
    case kLess:
    case kLessEq:
    case kLessSigned:
    case kLessEqSigned:
    case kEqual:
    case kNotEqual:
      // The record after the comparison supplies the two jump targets and is consumed with it;
      // index is left on that record.
      GenCompareRecord(op_code, src1, src2, index);
      break;
    case kTestZero:
      GenTestZero(dest, src1, src2);
      break;
    case kBitAnd:
    case kXor:
    case kBitOr:
      GenLogic(op_code, dest, src1, src2);
      break;
    case kInc:
    case kDec:
    case kIncPrel:
    case kDecPrel:
      GenIncDec(op_code, dest, src2, index);
      break;
    case kMachCode:
      EmitOpOnOperand(src1, src2);
      break;
    case kSwitch:
      // The kCase and kDefault records that follow are consumed too: a switch at 30 with cases at
      // 31 to 34 leaves index at 34.
      GenSwitch(src1, index, last);
      break;
    case kReturn:
      host_.GenReturn(*this, index);
      break;
    case kBitBit:
    case kBitNBit:
      GenBitAssign(op_code == kBitNBit, dest, src1);
      break;
    case kBitComp:
      GenBitCompare(src1, src2, index);
      break;
    case kCGen:
      CodeGenDirective(function, index);
      break;
    default:
      // Operations without a case above, such as kMul or kDiv that could not be folded, end here.
      InternalError("GENOP SCR=" + std::to_string(code_[index].Line));
  }
}

// ---- Constant folding --------------------------------------------------------------------------

bool BackendBase::FoldConstants(uint32_t last, uint32_t index, uint8_t op_code, const OPERAND& dest,
                              const OPERAND& src1, const OPERAND& src2) {
  if (!IsConst(src1) || !IsConst(src2)) return false;
  const uint16_t dest_size = dest.Kind == kOpNone ? 2 : Size(dest);
  std::optional<uint32_t> folded = FoldConstantOperation(op_code, src1.Value, src2.Value, dest_size);
  if (!folded) return false;
  const uint32_t value = *folded;
  // The narrowest type that holds the value: 200 gives a byte, 300 a word, 70000 a double word.
  const uint16_t wide = value > 0xFFFF ? kTypeDWord : (value > 0xFF ? kTypeWord : kTypeByte);
  // A constant result for W is not loaded at all; it replaces W in the sources of the next record
  // that is neither a NOP nor a hold directive. A kMachCode record right behind needs W really
  // loaded, so that case goes to the move below.
  if (IsW(dest) && (index + 1 > code_.Count || code_[index + 1].Op != kMachCode)) {
    for (uint32_t j = index + 1; j <= last && j <= code_.Count; ++j) {
      CODE_RECORD& next = code_[j];
      if (next.Op == kNop || IsHoldDirective(next)) continue;
      for (OPERAND* o : {&next.Src1, &next.Src2}) {
        if (o->Kind != kOpW) continue;
        o->Kind = kOpConst;
        o->Value = value;
        o->VType = wide;
        o->Offset = 0;
        o->BitNo = 0;
      }
      // Only the first real record is rewritten, whether or not it reads W.
      break;
    }
    return true;
  }
  OPERAND constant = src1;
  constant.Value = value;
  constant.Offset = 0;
  // The constant keeps the type of src1 unless the value has outgrown it: a byte constant whose
  // folded value is 300 becomes a word.
  if (SizeOf(constant.VType) < SizeOf(wide)) constant.VType = wide;
  GenMoveValue(kMove, dest, constant, NewOpNone());
  return true;
}

// ---- Operand resolution -------------------------------------------------------------------------

OPERAND BackendBase::ResolveOperand(uint16_t function, OPERAND& operand, uint16_t line) {
  e_.SetEmitLine(line);
  OPERAND& o = operand;
  uint16_t ref = 0;
  // Taken before the type is changed below, so code references carry the operand's original width.
  const uint16_t size = SizeOf(o.VType);
  switch (o.Kind) {
    case kOpVar: {
      const uint32_t id = o.Value;
      const uint16_t location = host_.IdentifierLocation(id);
      o.Kind = kOpAddr;
      if (host_.IsBitIdentifier(id)) {
        // The location of a bit identifier is already a bit address, so it is neither multiplied
        // by 8 nor offset.
        o.Value = location;
        o.BitNo = 0xFE;
      } else if (o.BitNo == kBitAddressMark) {
        // Offset counts bits here: location 0x20 with Offset 11 gives 0x20 * 8 + 11 = 267, which
        // is bit 3 of byte 0x21.
        o.Value = static_cast<uint32_t>(location) * 8 + o.Offset;
        o.BitNo = 0xFE;
      } else if (o.VType == kTypeBit && o.BitNo < 8) {
        o.Value = static_cast<uint32_t>(location + o.Offset) * 8 + o.BitNo;
        o.BitNo = 0xFE;
      } else {
        o.Value = location + o.Offset;
      }
      // The offset is now part of Value; left in place, it would be added again if the record were
      // resolved a second time.
      o.Offset = 0;
      ref = e_.AddCodeRef(static_cast<uint16_t>(o.BitNo == 0xFE ? o.Value / 8 : o.Value),
                          static_cast<uint8_t>(size), static_cast<uint16_t>(id), 4);
      break;
    }
    case kOpAddr: {
      // BitNo 0xFE marks a Value that is already a bit address, so an operand resolved earlier
      // passes unchanged.
      if (o.BitNo == 0xFE) break;
      uint32_t address = o.Value;
      if (address >= kPseudo1 && address <= kPseudo4) {
        address = ScratchAddr(static_cast<uint8_t>(address - kPseudo1));
      } else if (address >= 0x8008 && address <= 0x8027) {
        // These 32 addresses name the bits of scratch bytes 0 to 3, eight to a byte: 0x8013 is 11
        // past the start, so byte 1, bit 3.
        const uint8_t byte = static_cast<uint8_t>((address - 0x8008) / 8);
        o.Value = static_cast<uint32_t>(ScratchAddr(byte)) * 8 + (address & 7);
        o.BitNo = 0xFE;
        o.Offset = 0;
        break;
      }
      if (o.BitNo == kBitAddressMark || o.VType == kTypeBit) {
        const uint16_t offset = o.Offset;
        o.Value = o.BitNo == kBitAddressMark ? address * 8 + offset : address * 8 + o.BitNo;
        o.BitNo = 0xFE;
      } else {
        o.Value = address + o.Offset;
      }
      o.Offset = 0;
      break;
    }
    case kOpDyn:
    case kOpDynAddress: {
      const bool address_of = o.Kind == kOpDynAddress;
      // The low seven bits of BitNo are a bit number from 0 to 31 that may reach past the first
      // byte: 0x8A is bit 10, or bit 2 of the following byte.
      if (o.BitNo >= 0x80 && o.BitNo <= 0x9F) {
        const uint32_t address = host_.ScratchByteAddress(function, static_cast<uint16_t>(o.Value));
        o.Value = address * 8 + (o.BitNo & 0x7F);
        o.BitNo = 0xFE;
        o.Kind = kOpAddr;
        o.Offset = 0;
        break;
      }
      const uint16_t n = static_cast<uint16_t>(o.Value);
      const uint32_t address = host_.ScratchByteAddress(function, n);
      if (address_of) {
        // The address is known at compile time, so taking it yields a constant as wide as the
        // core's pointers.
        o.Kind = kOpConst;
        o.Value = address + o.Offset;
        o.Offset = 0;
        o.VType = Pointer16() ? kTypeWord : kTypeByte;
        break;
      }
      o.Kind = kOpAddr;
      if (o.BitNo == kBitAddressMark) {
        o.Value = address * 8 + o.Offset;
        o.BitNo = 0xFE;
      } else if (o.VType == kTypeBit) {
        o.Value = address * 8 + o.BitNo;
        o.BitNo = 0xFE;
      } else {
        o.Value = address + o.Offset;
      }
      o.Offset = 0;
      // The reference records the start address without Offset, unlike the kOpVar case, which
      // includes it.
      ref = e_.AddCodeRef(static_cast<uint16_t>(address), static_cast<uint8_t>(size), n, 2);
      break;
    }
    case kOpVarAddress: {
      const uint32_t id = o.Value;
      const uint16_t location = host_.IdentifierLocation(id);
      const uint32_t value =
          o.BitNo == kBitAddressMark ? static_cast<uint32_t>(location) * 8 + o.Offset : location + o.Offset;
      // BitNo 0x81 asks for the upper byte of the address: 0x1234 gives 0x12, typed as a byte. The
      // code reference below still gets the whole address.
      const bool high = o.BitNo == 0x81;
      o.Kind = kOpConst;
      o.Value = high ? value / 256 : value;
      o.VType = (!high && (Pointer16() || value > 255)) ? kTypeWord : kTypeByte;
      o.BitNo = 0;
      o.Offset = 0;
      ref = e_.AddCodeRef(static_cast<uint16_t>(value), static_cast<uint8_t>(size),
                          static_cast<uint16_t>(id), 4);
      break;
    }
    default:
      break;
  }
  const uint16_t final_size = SizeOf(o.VType);
  // Other one- and two-byte types become plain byte or word, and only the signed ones stay
  // distinct. Bit-field types are kept because GenCompareOperands still has to recognise them.
  if (!IsFieldType(o.VType)) {
    if (final_size == 1 && o.VType != kTypeSByte) o.VType = kTypeByte;
    if (final_size == 2 && o.VType != kTypeSWord) o.VType = kTypeWord;
  }
  OPERAND machine = o;
  // In the returned copy Offset no longer means a displacement: it carries the code reference
  // number, or 0 if none was made. The record's own operand does not get this number.
  machine.Offset = ref;
  return machine;
}

}  // namespace jx::codegen

