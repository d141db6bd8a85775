/*
 * Converts the last record of a code list, the pending result of an expression, into what the next
 * step needs: a value, a value in W, a condition or an assignable target. The Make functions
 * rewrite the list in place; the Pop functions also fill a VALUE_DESC, so that another operand can
 * be evaluated before this one is used. A plain last record just names an operand, while an
 * operation leaves its result in Dest. Functions taking a Status do nothing when it already holds
 * an error, so calls can be chained and checked at the end.
 */
#include "compiler/codegen/ir/jx_ir_values.h"

#include "compiler/codegen/ir/jx_ir_indirect.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"

namespace jx::ir {

namespace {

bool IsVarAddrDyn(uint8_t kind) { return kind == kOpVar || kind == kOpAddr || kind == kOpDyn; }

// PopOperand counts the indirect register as one that must be copied, while PopShiftOperand leaves
// it out and pops such an operand directly.
bool IsPseudoOrIndirect(const IrEnv& env, const OPERAND& op, bool with_indirect) {
  if (op.Kind != kOpAddr) return false;
  return op.Value == kPseudo1 || op.Value == kPseudo2 ||
         (with_indirect && op.Value == env.regs.Indirect);
}

// The record at except is skipped because a condition names both of its own labels and would match
// every time.
bool RefersToLabel(const EXPR_RECORD& list, uint16_t except, uint32_t label) {
  for (uint16_t i = 1; i <= list.Count; ++i) {
    if (i == except) continue;
    const CODE_RECORD& r = list[i];
    if (r.Label == label) return true;
    for (const OPERAND* op : {&r.Dest, &r.Src1, &r.Src2}) {
      if (op->Kind == kOpLab && op->Value == label) return true;
    }
  }
  return false;
}

// Src1 is the label for false and Src2 the label for true. Dest stays as it is, and what Src1 and
// Src2 held is lost, so callers copy what they still need first.
void MakeBitTest(const IrEnv& env, CODE_RECORD& r) {
  r.Op = kBitTest;
  r.Src1 = NewOpLabel(env.labels.NewLabel());
  r.Src2 = NewOpLabel(env.labels.NewLabel());
}

// With an empty dest the test takes its outcome from the comparison in the record before it, so
// nothing may come between the two.
void AppendBitTest(const IrEnv& env, EXPR_RECORD& list, const OPERAND& dest) {
  NewCodeRecord(list);
  list.Last().Dest = dest;
  MakeBitTest(env, list.Last());
}

// A value of kind *W loaded through the pointer register into W.
void LoadPointedValue(const IrEnv& env, EXPR_RECORD& list) {
  const OPERAND pointer = list.Last().Dest;
  // Taken before the removal, so it is the index that the move into the pointer register gets.
  list.IndirectIndex = static_cast<uint8_t>(list.Count);
  RemoveLastRecord(list);
  EmitMove(list, NewOpAddr8(env.regs.PointerLow), NewOpWTyped(kTypeBytePointer));
  NarrowPointerLoad(env, list);
  OPERAND indirect = NewOpAddrTyped(env.regs.Indirect, pointer.VType);
  OPERAND w = NewOpWTyped(pointer.VType);
  // A bit or bit field is picked out by its position on the indirect operand, and arrives in W as
  // a byte.
  if (pointer.VType < kTypeByte) {
    indirect.BitNo = pointer.BitNo;
    w.VType = kTypeByte;
  }
  EmitMove(list, w, indirect);
  PushWResult(list, w.VType);
}

}  // namespace

// Leaves 0 or 1 in W as a byte. A lone bit becomes a single move; otherwise both outcomes are laid
// out as code: false label, W = 0, goto end, true label, W = 1, end.
void ConditionToValue(const IrEnv& env, EXPR_RECORD& list) {
  CODE_RECORD& condition = list.Last();
  const uint16_t at = list.Count;
  const uint32_t false_label = condition.Src1.Value;
  const uint32_t true_label = condition.Src2.Value;
  // After a comparison the outcome belongs to that record, so there is no bit that could be moved
  // on its own.
  const bool after_compare =
      list.Count > 1 && (IsComparison(list[at - 1].Op) || list[at - 1].Op == kBitComp);
  // If other records use either label, jumps from elsewhere arrive there, and both paths have to
  // exist.
  const bool simple = !after_compare && condition.Dest.Kind != kOpNone &&
                      !RefersToLabel(list, at, false_label) &&
                      !RefersToLabel(list, at, true_label);
  if (simple) {
    const bool inverted = condition.Op == kNotBitTest;
    OPERAND bit = condition.Dest;
    bit.VType = kTypeBit;
    condition.Op = kMove;
    condition.Dest = NewOpW();
    condition.Src1 = bit;
    // The constant 1 in Src2 marks the move as inverted, for a condition that holds when the bit
    // is clear.
    condition.Src2 = inverted ? NewOpConst8(1) : NewOpNone();
    PushWResult(list, kTypeByte);
    return;
  }
  const uint16_t end_label = env.labels.NewLabel();
  EmitMove(list, NewOpW(), NewOpConst8(0));
  SetRecordLabel(list, static_cast<uint16_t>(false_label));
  NewCodeRecord(list);
  list.Last().Op = kGoto;
  list.Last().Dest = NewOpLabel(end_label);
  EmitMove(list, NewOpW(), NewOpConst8(1));
  SetRecordLabel(list, static_cast<uint16_t>(true_label));
  // This result carries the end label, where both paths meet with their value in W. The second
  // push leaves an unlabelled result last, which SaveResultOperand can then merge or rewrite.
  PushWResult(list, kTypeByte);
  SetRecordLabel(list, end_label);
  PushWResult(list, kTypeByte);
}

// Constants, addresses, pointers and ordinary variables stay where they are and cost no code.
// Bits, bit fields and values behind a pointer are loaded into W.
void MakeRValue(const IrEnv& env, EXPR_RECORD& list, Status& status) {
  if (!status.ok()) return;
  if (list.Count == 0) {
    status.Set(kErrNumericExpected);
    return;
  }
  // A move is not plain and would be refused below, so its destination is first pushed as a plain
  // result.
  if (list.Last().Op == kMove || list.Last().Op == kMovePart) PushLastResult(list);
  if (list.Last().Op == kTypemodAccess || list.Last().Dest.Kind == kOpUsa) {
    OPERAND temporary = NewOpNone();
    GenTypemodLoad(env, list, temporary, status);
    return;
  }
  CODE_RECORD& r = list.Last();
  if (!IsPlain(r)) {
    if (IsCondition(r.Op)) ConditionToValue(env, list);
    else status.Set(kErrNumericExpected);
    return;
  }
  const OPERAND value = r.Dest;
  switch (value.Kind) {
    case kOpConst: case kOpW: case kOpVarAddress: case kOpDynAddress:
      return;
    case kOpVar: case kOpAddr: case kOpDyn: {
      const uint16_t t = value.VType;
      // Tested before the range check further down, which would refuse pointer codes as being
      // above kTypeFloat.
      if (IsPointerType(t)) return;
      if (t == kTypeBit) {
        // The new labels are used nowhere else, so this normally ends as the single inverted or
        // direct move in ConditionToValue; a comparison just before it forces the long form.
        MakeBitTest(env, r);
        ConditionToValue(env, list);
      } else if (t >= 2 && t <= 7) {
        r.Op = kMove;
        r.Src1 = value;
        r.Dest = NewOpW();
        PushLastResult(list);
      } else if (t < kTypeByte || t > kTypeFloat) {
        status.Set(kErrNumericExpected);
      }
      return;
    }
    case kOpStr:
      status.Set(kErrBadSyntax);
      return;
    case kOpPtrW:
      LoadPointedValue(env, list);
      return;
    default:
      status.Set(kErrNumericExpected);
      return;
  }
}

// The type is checked after the conversion, so a float reached through a pointer is caught as
// well.
void MakeIntRValue(const IrEnv& env, EXPR_RECORD& list, Status& status) {
  MakeRValue(env, list, status);
  if (status.ok() && list.Last().Dest.VType == kTypeFloat) status.Set(kErrFloatNotSupported);
}

// A constant or an existing condition is left alone, so callers must handle both. Anything else
// ends in a bit test with new labels, reached by the cheapest matching route.
void MakeCondition(const IrEnv& env, EXPR_RECORD& list, Status& status) {
  if (!status.ok()) return;
  if (list.Count == 0) {
    status.Set(kErrNumericExpected);
    return;
  }
  const CODE_RECORD& last = list.Last();
  if (list.Count > 1 && IsPlain(last) && last.Dest.Kind == kOpW &&
      TypeSize(env.types, last.Dest.VType) == 1) {
    CODE_RECORD& before = list[list.Count - 1];
    if (before.Op == kBitAnd && before.Dest.Kind == kOpW && before.Src2.Kind == kOpConst &&
        IsPowerOfTwo(before.Src2.Value) && IsVarAddrDyn(before.Src1.Kind)) {
      // Testing a variable with & 0x20 gives bit 5, so the variable's own bit 5 is tested and the
      // AND disappears. A bit number of 8 or more would move on to the next byte.
      const uint8_t bit = Log2Int(before.Src2.Value);
      OPERAND tested = before.Src1;
      tested.VType = kTypeBit;
      tested.Offset = static_cast<uint16_t>(tested.Offset + bit / 8);
      tested.BitNo = bit % 8;
      // Dropping the plain W result makes the AND the last record, which is then rewritten as the
      // test. Its operand was copied to tested beforehand because MakeBitTest overwrites Src1.
      RemoveLastRecord(list);
      CODE_RECORD& r = list.Last();
      r.Dest = tested;
      MakeBitTest(env, r);
      return;
    }
  }
  CODE_RECORD& r = list.Last();
  if (IsPlain(r) && (r.Dest.Kind == kOpVar || r.Dest.Kind == kOpAddr) &&
      r.Dest.VType == kTypeBit) {
    MakeBitTest(env, r);
    return;
  }
  if (IsPlain(r) && IsPointerInW(r.Dest.Kind)) {
    const OPERAND pointer = r.Dest;
    r.Op = kMove;
    r.Dest = NewOpAddr8(env.regs.PointerLow);
    r.Src1 = NewOpWTyped(pointer.Kind == kOpPtrW ? kTypeByte : kTypeWord);
    r.Src2 = NewOpNone();
    list.IndirectIndex = static_cast<uint8_t>(list.Count + 1);
    if (pointer.VType == kTypeBit) {
      OPERAND bit = NewOpAddrTyped(env.regs.Indirect, kTypeBit);
      // With kBitAddressMark in BitNo, the bit number is held in Offset, as for the zero flag
      // further down.
      bit.Offset = pointer.BitNo;
      bit.BitNo = kBitAddressMark;
      AppendBitTest(env, list, bit);
    } else {
      // A bit field keeps its position in the byte.
      OPERAND object = NewOpAddrTyped(env.regs.Indirect, pointer.VType);
      object.BitNo = pointer.BitNo;
      EmitBinaryOp(list, kNotEqual, NewOpW(), object, NewOpConst8(0));
      AppendBitTest(env, list, NewOpNone());
    }
    return;
  }
  if ((IsPlain(r) && r.Dest.Kind == kOpConst) || IsCondition(r.Op)) return;

  MakeRValue(env, list, status);
  if (!status.ok()) return;
  const OPERAND value = list.Last().Dest;
  // A word is tested as the OR of its two bytes, except through the pointer register: its second
  // byte is the one after the pointer, not the register after the indirect one, so it is
  // compared with 0 as a whole.
  const bool word_of_bytes = TypeSize(env.types, value.VType) == 2 &&
                             !(value.Kind == kOpAddr && value.Value == env.regs.Indirect);
  MoveResultToW(list);
  // MoveResultToW always leaves a move last with the value in Src1. The branches below turn that
  // move into the operation that tests the value.
  CODE_RECORD& move = list.Last();
  if (value.VType == kTypeFloat) {
    // A float is 0 exactly when its exponent byte is.
    move.Op = kNotEqual;
    move.Dest = NewOpW();
    // A float in W has its exponent byte in kPseudo1; elsewhere it is byte 0 of the operand.
    move.Src1 = value.Kind == kOpW ? NewOpAddr8(kPseudo1) : OpBytePart(value, 0);
    move.Src1.VType = kTypeByte;
    move.Src2 = NewOpConst8(0);
    AppendBitTest(env, list, NewOpNone());
  } else if (word_of_bytes) {
    move.Op = kBitOr;
    move.Dest = NewOpW();
    move.Src1 = value;
    move.Src1.VType = kTypeByte;
    if (value.Kind == kOpW) {
      // For a word in W the other byte is in kPseudo4. As an example, 0x0100 gives 0x00 | 0x01 =
      // 1, which is not zero.
      move.Src2 = NewOpAddr8(kPseudo4);
    } else {
      move.Src2 = OpBytePart(value, 1);
      move.Src2.VType = kTypeByte;
    }
    OPERAND zero_flag = NewOpAddrTyped(env.regs.Status, kTypeBit);
    zero_flag.Offset = 2;
    zero_flag.BitNo = kBitAddressMark;
    AppendBitTest(env, list, zero_flag);
    // The zero flag is set when the word is 0, so the test is inverted to make the condition true
    // for a nonzero word. It has to follow the OR directly, before anything else changes the flag.
    list.Last().Op = kNotBitTest;
  } else {
    move.Op = kNotEqual;
    move.Dest = NewOpW();
    move.Src2 = NewOpConst8(0);
    AppendBitTest(env, list, NewOpNone());
  }
}

// A plain result becomes the move itself, so the count stays the same; after an operation a new
// move is appended. An empty list is left empty.
void MoveResultToW(EXPR_RECORD& list) {
  if (list.Count == 0) return;
  CODE_RECORD& r = list.Last();
  if (IsPlain(r)) {
    const OPERAND value = r.Dest;
    r.Op = kMove;
    r.Src1 = value;
    r.Dest = NewOpWTyped(value.VType);
    return;
  }
  const CODE_RECORD operation = r;
  EmitMove(list, NewOpWTyped(operation.Dest.VType), operation.Dest);
  if (operation.Op == kMove) list.Last().Src2 = operation.Src2;
}

void MoveResultToWFromSrc2(EXPR_RECORD& list) {
  MoveResultToW(list);
  if (list.Count == 0) return;
  CODE_RECORD& r = list.Last();
  r.Src2 = r.Src1;
  r.Src1 = NewOpNone();
}

// Stores the last result in a new temporary and describes it with Kind 1. If the result merely
// repeats the destination of the operation before it, that operation writes to the temporary
// directly: W = a + b followed by W becomes t = a + b. Otherwise a move is used.
void SaveResultOperand(const IrEnv& env, EXPR_RECORD& list, VALUE_DESC& descriptor,
                       uint16_t type, Status& status) {
  if (!status.ok()) return;
  if (list.Count == 0) {
    status.Set(kErrNumericExpected);
    return;
  }
  const bool pointer_value = IsPointerInW(list.Last().Dest.Kind);
  // A pointer is saved at pointer size, whatever type it points to.
  const uint16_t temp_type = pointer_value || IsPointerType(type) ? uint16_t{kTypeBytePointer} : type;
  // An operation keeps its work: its result is saved from a plain copy.
  if (!IsPlain(list.Last()) && !IsCondition(list.Last().Op)) PushLastResult(list);

  const uint16_t n = list.Count;
  bool reuse_operation = false;
  if (n > 1) {
    const CODE_RECORD& last = list[n];
    const CODE_RECORD& before = list[n - 1];
    // A labelled record is never merged away, since jumps to its label would lose their target.
    const bool plain_copy = IsPlain(last) && last.Label == 0 &&
                            last.Dest.Kind == before.Dest.Kind &&
                            last.Dest.Value == before.Dest.Value &&
                            last.Dest.VType == before.Dest.VType;
    const uint8_t op = before.Op;
    // An operation whose destination is the indirect register stores through the pointer (a
    // compound assignment or an assignment whose value is used): it keeps its destination and
    // the value is copied from there.
    reuse_operation = plain_copy && op != kNop && op != kInc && op != kDec && op != kIncPrel &&
                      op != kDecPrel && op != kEndFunc &&
                      !(before.Dest.Kind == kOpAddr && before.Dest.Value == env.regs.Indirect);
  }
  // Allocated before the store is written, so a failure leaves no record naming a temporary that
  // was never obtained.
  const uint8_t index = AllocTemp(list, env.types, temp_type, status);
  if (!status.ok()) return;
  if (reuse_operation) {
    RemoveLastRecord(list);
    OPERAND temporary = NewOpDynTyped(index, type);
    list.Last().Dest = temporary;
  } else {
    // The labelled record stays as the jump target, and an unlabelled copy after it becomes the
    // store.
    if (list.Last().Label != 0) {
      const CODE_RECORD labelled = list.Last();
      NewCodeRecord(list);
      list.Last() = labelled;
      list.Last().Label = 0;
    }
    CODE_RECORD& r = list.Last();
    r.Op = kMove;
    r.Src1 = r.Dest;
    r.Src1.VType = type;
    r.Dest = NewOpDynTyped(index, type);
    r.Src2 = type == kTypeFloat ? NewOpConst8(4) : NewOpNone();
  }
  descriptor = VALUE_DESC{};
  descriptor.Kind = 1;
  descriptor.Operand = list.Last().Dest;
  descriptor.RecordIndex = list.Count;
  descriptor.Extra = static_cast<uint16_t>(list.Last().Src2.Value);
}

// Values that stay put, such as constants and variables, are taken off the list and described with
// Kind 0. Those in W, the pseudo registers or the indirect register would be overwritten by the
// next operand, so they go to a temporary.
void PopOperand(const IrEnv& env, EXPR_RECORD& list, VALUE_DESC& descriptor, Status& status) {
  if (!status.ok()) return;
  descriptor = VALUE_DESC{};
  if (list.Count == 0) {
    status.Set(kErrNumericExpected);
    return;
  }
  const CODE_RECORD& first = list.Last();
  // Noted before MakeRValue, which rewrites the bit record and loses the fact that it was a plain
  // bit. Records count from 1, so 0 can mean none.
  const uint16_t bit_record = IsPlain(first) && IsVarAddrDyn(first.Dest.Kind) &&
                                      first.Dest.VType == kTypeBit
                                  ? list.Count
                                  : 0;
  MakeRValue(env, list, status);
  if (!status.ok()) return;
  const CODE_RECORD& r = list.Last();
  const OPERAND value = r.Dest;
  if (IsPlain(r) && value.Kind != kOpW && !IsPointerInW(value.Kind) &&
      !IsPseudoOrIndirect(env, value, true)) {
    descriptor.Operand = value;
    // Read before the removal, because r refers to the record being removed.
    descriptor.Extra = static_cast<uint16_t>(r.Src2.Value);
    RemoveLastRecord(list);
    descriptor.Kind = 0;
    descriptor.RecordIndex = list.Count;
    descriptor.BitRecord = bit_record;
    return;
  }
  if (value.Kind == kOpW || IsPseudoOrIndirect(env, value, true)) {
    if (!IsPlain(r)) PushLastResult(list);
    SaveResultOperand(env, list, descriptor, value.VType, status);
    descriptor.BitRecord = bit_record;
    return;
  }
  status.Set(kErrInternal, "SLAN");
}

// Unlike PopOperand, this does not go through MakeRValue, so an operand that needs no saving keeps
// its own type and kind.
void PopShiftOperand(const IrEnv& env, EXPR_RECORD& list, VALUE_DESC& descriptor,
                     Status& status) {
  if (!status.ok()) return;
  descriptor = VALUE_DESC{};
  if (list.Count == 0) {
    status.Set(kErrNumericExpected);
    return;
  }
  CODE_RECORD& r = list.Last();
  const OPERAND value = r.Dest;
  const bool needs_saving = value.Kind == kOpW || IsPointerInW(value.Kind) ||
                            IsPseudoOrIndirect(env, value, false);
  if (!needs_saving) {
    if (!IsPlain(r)) {
      status.Set(kErrInternal, "SL");
      return;
    }
    descriptor.Operand = value;
    descriptor.Extra = static_cast<uint16_t>(r.Src2.Value);
    RemoveLastRecord(list);
    descriptor.RecordIndex = list.Count;
    return;
  }
  if (!IsPlain(r)) PushLastResult(list);
  if (list.Last().Dest.Kind == kOpPtrW) list.Last().Dest.Kind = kOpW;
  SaveResultOperand(env, list, descriptor, value.VType, status);
}

// Describes where a later store goes: Kind 0 is a direct operand, 5 an access through a typemod
// and 3 an address kept in a temporary. An operation as last record is refused, since its result
// is not an object.
void PopLValue(const IrEnv& env, EXPR_RECORD& list, VALUE_DESC& descriptor, Status& status) {
  if (!status.ok()) return;
  descriptor = VALUE_DESC{};
  if (list.Count == 0 || !IsPlain(list.Last())) {
    status.Set(kErrNotLValue);
    return;
  }
  const CODE_RECORD r = list.Last();
  switch (r.Dest.Kind) {
    case kOpVar: case kOpAddr:
      descriptor.Kind = 0;
      descriptor.Operand = r.Dest;
      descriptor.Extra = static_cast<uint16_t>(r.Src2.Value);
      RemoveLastRecord(list);
      descriptor.RecordIndex = list.Count;
      return;
    case kOpUsa: {
      descriptor.Kind = 5;
      descriptor.Operand = r.Dest;
      RemoveLastRecord(list);
      descriptor.RecordIndex = list.Count;
      const uint32_t access = r.Dest.Value;
      // The operand's Value is the index of its access record, so it is checked against the list
      // before use.
      if (access >= 1 && access <= list.Count && list[access].Op == kTypemodAccess) {
        const OPERAND index = list[access].Src2;
        // An index still in W would be lost while the assigned value is computed. It is moved to a
        // temporary, and the access record is changed to read it from there.
        if (index.Kind == kOpW || index.Kind == kOpPtrW) {
          const uint8_t t = AllocTemp(list, env.types, index.VType, status);
          if (!status.ok()) return;
          OPERAND saved = NewOpDynTyped(t, index.VType);
          OPERAND source = index;
          source.Kind = kOpW;
          EmitMove(list, saved, source);
          list[access].Src2 = saved;
        }
      }
      return;
    }
    case kOpPtrW: {
      const OPERAND pointer = r.Dest;
      // The address, not the object behind it, is what gets saved: the move is retyped as a byte
      // pointer and its destination then becomes the temporary.
      MoveResultToW(list);
      list.IndirectIndex = static_cast<uint8_t>(list.Count);
      CODE_RECORD& move = list.Last();
      move.Op = kMove;
      move.Src1 = NewOpWTyped(kTypeBytePointer);
      move.Dest.VType = kTypeBytePointer;
      NarrowPointerLoad(env, list);
      const uint8_t t = AllocTemp(list, env.types, kTypeBytePointer, status);
      if (!status.ok()) return;
      list.Last().Dest = NewOpDynTyped(t, kTypeBytePointer);
      descriptor.Kind = 3;
      descriptor.CondIndex = list.Count;
      descriptor.Operand = list.Last().Dest;
      // The temporary holds an address, but the descriptor carries the type, bit and offset of the
      // object, which the later store needs.
      descriptor.Operand.VType = pointer.VType;
      descriptor.Operand.BitNo = pointer.BitNo;
      descriptor.Operand.Offset = pointer.Offset;
      return;
    }
    default:
      status.Set(kErrNotLValue);
      return;
  }
}

// A constant is removed and returned with Kind 0, so the caller can decide the branch without a
// test. Any other condition stays in the list, and CondIndex tells where its record is.
void PopCondition(const IrEnv& env, EXPR_RECORD& list, VALUE_DESC& descriptor, Status& status) {
  if (!status.ok()) return;
  descriptor = VALUE_DESC{};
  MakeCondition(env, list, status);
  if (!status.ok()) return;
  const CODE_RECORD& r = list.Last();
  if (IsPlain(r) && r.Dest.Kind == kOpConst) {
    descriptor.Kind = 0;
    descriptor.Operand = r.Dest;
    RemoveLastRecord(list);
    descriptor.RecordIndex = list.Count;
    return;
  }
  descriptor.Kind = 2;
  descriptor.CondIndex = list.Count;
}

// Folds t = &v, W = t + k, W into the single plain result &v with k added to its offset. An offset
// of 2 and k = 3 give 5. The list is left unchanged unless all three records match.
void FoldAddressOffset(EXPR_RECORD& list) {
  if (list.Count < 3) return;
  CODE_RECORD& load = list[list.Count - 2];
  const CODE_RECORD& add = list[list.Count - 1];
  const CODE_RECORD& result = list.Last();
  if (load.Op != kMove || load.Dest.Kind != kOpDyn || load.Src1.Kind != kOpVarAddress) return;
  if (add.Op != kAdd || add.Dest.Kind != kOpW || add.Src1.Kind != kOpDyn ||
      add.Src1.Value != load.Dest.Value || add.Src2.Kind != kOpConst) {
    return;
  }
  if (!IsPlain(result) || result.Dest.Kind != kOpW) return;
  const uint32_t k = add.Src2.Value;
  OPERAND address = load.Src1;
  // The sum wraps at 16 bits, so a k of 0xFFFFFFFE lowers the offset by 2.
  address.Offset = static_cast<uint16_t>(address.Offset + k);
  // Reusing the first record keeps its place in the list, and the two records after it are then
  // dropped.
  load.Op = kNop;
  load.Dest = address;
  load.Src1 = NewOpNone();
  load.Src2 = NewOpNone();
  RemoveLastRecord(list);
  RemoveLastRecord(list);
}

bool IsLValueResult(const EXPR_RECORD& list) {
  if (list.Count == 0 || !IsPlain(list.Last())) return false;
  switch (list.Last().Dest.Kind) {
    case kOpVar: case kOpAddr: case kOpUsa: case kOpPtrW: case kOpPtrW2: return true;
    default: return false;
  }
}

bool IsConstResult(const EXPR_RECORD& list) {
  return list.Count > 0 && IsPlain(list.Last()) && list.Last().Dest.Kind == kOpConst;
}

// W, pointers held in W and kPseudo2 do not count as simple, nor does an operation, whatever its
// destination.
bool IsSimpleResult(const EXPR_RECORD& list) {
  if (list.Count == 0 || !IsPlain(list.Last())) return false;
  const OPERAND& d = list.Last().Dest;
  switch (d.Kind) {
    case kOpConst: case kOpVar: case kOpDyn: case kOpStr: case kOpVarAddress: return true;
    case kOpAddr: return d.Value != kPseudo2;
    default: return false;
  }
}

bool IsConstExpression(const EXPR_RECORD& list) {
  if (!IsConstResult(list)) return false;
  // A constant at the end is not enough, because earlier records may still do work, as the left
  // side of a comma expression can.
  for (uint16_t i = 1; i <= list.Count; ++i) {
    if (!IsPlain(list[i])) return false;
  }
  return true;
}

}  // namespace jx::ir
