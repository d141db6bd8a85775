// Stores: plain moves, computing straight into the target, stores through the pointer
// register, one-bit targets, user-memory-space targets, function-pointer targets, structure
// copies, and compound assignment.
#include "compiler/codegen/ir/jx_ir_convert.h"
#include "compiler/codegen/ir/jx_ir_indirect.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/codegen/ir/jx_ir_values.h"
#include "compiler/frontend/expr/jx_expr_impl.h"

namespace jx::fe {

using namespace jx::ir;

namespace {

// Tokens outside the compound set give kMove, which is no arithmetic operator, so the token must
// already be known to be a compound assignment when ParseCompoundAssignment takes it.
uint8_t CompoundOperator(uint8_t token) {
  switch (token) {
    case et::kMulAssign: return kMul;
    case et::kDivAssign: return kDiv;
    case et::kModAssign: return kMod;
    case et::kAddAssign: return kAdd;
    case et::kSubAssign: return kSub;
    case et::kShlAssign: return kShl;
    case et::kShrAssign: return kShr;
    case et::kAndAssign: return kBitAnd;
    case et::kXorAssign: return kXor;
    case et::kOrAssign: return kBitOr;
    default: return kMove;
  }
}

// Keeps structures and other user-defined types away from the paths that let one operation write
// its result straight into the target.
bool IsBasicOrPointer(uint16_t type) { return type < 16 || IsPointerType(type); }

}  // namespace

// Reads the target as the left operand, takes the operator, parses the right side and leaves the
// combined value last in the list. The store is not made here: TARGET, possibly rewritten to Kind
// 0, is left ready for BuildStore.
void ExprParser::Impl::ParseCompoundAssignment(EXPR_RECORD& list, VALUE_DESC& target,
                                               Status& status) {
  if (!status.ok()) return;
  const bool through_pointer = target.Kind == 3 || target.Kind == 4;
  const OPERAND& t = target.Operand;
  VALUE_DESC left;
  uint16_t fsr_load = 0;
  if (through_pointer) {
    const uint16_t pointer_type = target.Kind == 3 ? kTypeBytePointer : kTypeWord;
    // The operand describes the object pointed to, while its Value locates the saved pointer. The
    // copy therefore takes a pointer type and drops the offset and bit number, which belong to the
    // object and go on the indirect operand instead.
    OPERAND pointer = t;
    pointer.VType = pointer_type;
    pointer.Offset = 0;
    pointer.BitNo = 0;
    EmitMove(list, NewOpAddrTyped(env_.regs.PointerLow, pointer_type), pointer);
    // Remembered because this record and the read after it are blanked below when the pointer
    // register turns out to hold the target's pointer already.
    fsr_load = list.Count;
    OPERAND indirect = NewOpAddrTyped(env_.regs.Indirect, t.VType);
    indirect.Offset = t.Offset;
    indirect.BitNo = t.BitNo;
    EmitMove(list, NewOpWTyped(t.VType), indirect);
    PushLastResult(list);
  } else if (target.Kind == 5 && PushTypemodTargetRead(list, target)) {
  } else {
    // A directly addressed target needs no read code: a plain record naming it serves as the left
    // operand.
    NewCodeRecord(list);
    list.Last().Dest = t;
  }
  PopOperand(env_, list, left, status);
  if (!status.ok()) return;
  // The operator token has to be taken before the right side is parsed. Parsing at assignment
  // level makes the operators group to the right: a += b -= 2 changes b first and adds its new
  // value to a.
  const uint8_t op = CompoundOperator(Take(status));
  ParseAssignment(list, status);
  if (!status.ok()) return;
  if (list.Count == 0) {
    status.Set(ec::kNumeric);
    return;
  }
  // FSR0 still holds the target's pointer: read INDF0 directly and load FSR0 only once.
  if (through_pointer && list.IndirectIndex != 0 &&
      list.IndirectIndex == (target.CondIndex & 0xFF) && !IsPointerInW(list.Last().Dest.Kind)) {
    // The saved copy of the old value is no longer read, since the operation will take its left
    // operand from the indirect register itself.
    if (left.Kind == 1)
      FreeTemp(list, env_.types, static_cast<uint8_t>(left.Operand.Value), left.Operand.VType);
    // The pointer load and the read after it are turned into empty records instead of being
    // erased, so the records that follow keep their indices.
    list[fsr_load].Op = kNop;
    list[fsr_load].Dest = NewOpNone();
    list[fsr_load].Src1 = NewOpNone();
    if (fsr_load + 1 <= list.Count) {
      list[fsr_load + 1].Op = kNop;
      list[fsr_load + 1].Dest = NewOpNone();
      list[fsr_load + 1].Src1 = list[fsr_load + 1].Src2 = NewOpNone();
    }
    left = VALUE_DESC{};
    left.Operand = NewOpAddrTyped(env_.regs.Indirect, t.VType);
    left.Operand.Offset = t.Offset;
    left.Operand.BitNo = t.BitNo;
    // The record that put the pointer into a temporary now loads the pointer register. With Kind
    // set to 0 and the indirect register as operand, BuildStore treats the target as an ordinary
    // one and does not load the pointer again.
    CODE_RECORD& save = list[target.CondIndex];
    save.Op = kMove;
    save.Dest = NewOpAddrTyped(env_.regs.PointerLow, kTypeByte);
    target.Kind = 0;
    target.Operand = left.Operand;
  }
  // A 4-byte library result is read as W; a narrower one is copied out first, into a scratch
  // temporary that stays taken until the operation (a library call among it) has read it.
  CODE_RECORD& r = list.Last();
  uint8_t copy = 0;
  uint16_t copy_type = 0;
  if (IsPlain(r) && r.Dest.Kind == kOpAddr && r.Dest.Value == kPseudo1) {
    if (TypeSize(r.Dest.VType) == 4) {
      r.Dest.Kind = kOpW;
      r.Dest.Value = 0;
    } else {
      copy_type = r.Dest.VType;
      copy = AllocTemp(list, env_.types, copy_type, status);
      if (!status.ok()) return;
      const OPERAND from = r.Dest;
      r.Op = kMove;
      r.Dest = NewOpDynTyped(copy, copy_type);
      r.Src1 = from;
      PushLastResult(list);
    }
  }
  if (op == kShl || op == kShr) ReserveShiftScratch(list, t.VType, list.Last().Dest.VType, status);
  // Addition and subtraction go through the routine that scales by the element size: for a
  // variable p pointing to 2-byte elements, p += 3 adds 6. The other operators work on the
  // unscaled value.
  if (op == kAdd || op == kSub) BuildAdditiveOperation(list, op == kAdd, left, status);
  else BuildBinaryOperation(list, left, op, status);
  if (copy != 0) FreeTemp(list, env_.types, copy, copy_type);
}

// Reads a user-memory target by appending a second copy of its access record; the first stays
// where it is for the later store. Returns false, with nothing appended, when the operand's Value
// is not the index of such a record, and the caller then pushes the operand as it is.
bool ExprParser::Impl::PushTypemodTargetRead(EXPR_RECORD& list, const VALUE_DESC& target) {
  const uint32_t at = target.Operand.Value;
  if (at < 1 || at > list.Count || list[at].Op != kTypemodAccess) return false;
  const CODE_RECORD access = list[at];
  NewCodeRecord(list);
  list.Last().Op = access.Op;
  list.Last().Src1 = access.Src1;
  list.Last().Src2 = access.Src2;
  list.Last().Dest = access.Dest;
  // An access record's Value is its own index, so the copy must be renumbered: record 4 copied to
  // record 9 gets 9, not 4.
  list.Last().Dest.Value = list.Count;
  PushLastResult(list);
  return true;
}

// Stores the value described by the last record into TARGET. The cases are tried in order and most
// of them end the store; the function-name case only converts the value and lets the later ones
// store it. TARGET_ENTRY is the identifier whose type describes a function-pointer target, or 0 to
// look at the target variable itself.
void ExprParser::Impl::BuildStore(EXPR_RECORD& list, VALUE_DESC& target, Status& status,
                                  uint16_t target_entry) {
  if (!status.ok()) return;
  if (list.Count == 0) {
    status.Set(ec::kNumeric);
    return;
  }
  const uint16_t T = target.Operand.VType;
  // 1. A function name stored into a function pointer.
  if (IsPlain(list.Last()) && list.Last().Dest.Kind == kOpFunct) {
    // Stays 0 when neither the entry nor a variable target supplies a type to look up.
    uint16_t gate = 0;
    if (target_entry != 0)
      gate = ids_.FindFunctionPointerType(ids_.Rec(target_entry).TypeId);
    else if (target.Operand.Kind == kOpVar && ids_.Valid(static_cast<uint16_t>(target.Operand.Value)))
      gate = ids_.FindFunctionPointerType(ids_.Rec(static_cast<uint16_t>(target.Operand.Value)).TypeId);
    ConvertExprType(env_, list, ProgramAddressType(env_.types), gate, status);
    if (!status.ok()) return;
  }
  // A multi-byte value read through the pointer register that is the target itself (*p += 0
  // and the like) is already in place: a copy onto itself would step the pointer between
  // the reads and the writes.
  if (target.Kind == 0 && IsPlain(list.Last())) {
    const OPERAND& v = list.Last().Dest;
    const OPERAND& t = target.Operand;
    if (v.Kind == kOpAddr && t.Kind == kOpAddr && v.Value == env_.regs.Indirect &&
        t.Value == v.Value && v.Offset == t.Offset && v.VType == t.VType && TypeSize(T) > 1)
      return;
  }
  // 2. User memory spaces (a bit there too: its routine writes the whole byte).
  if (target.Kind == 5) {
    GenTypemodStore(env_, list, target.Operand, status);
    return;
  }
  // 3. One-bit targets.
  if (T == kTypeBit) {
    BuildBitStore(list, target, status);
    return;
  }
  // 4. Compute straight into the target.
  if (list.Count > 1 && target.Kind == 0 && IsBasicOrPointer(T)) {
    // The last record only says that the value is in W; the one before it made the value. If both
    // types have the same size, that operation can write the target directly. A label on the last
    // record rules this out, because a jump may arrive there without having run the operation.
    const CODE_RECORD& last = list.Last();
    const CODE_RECORD& before = list[list.Count - 1];
    if (IsPlain(last) && last.Label == 0 && last.Dest.Kind == kOpW &&
        before.Dest.Kind == kOpW && before.Dest.VType == last.Dest.VType &&
        before.Op != kEndFunc && !(before.Op >= kLess && before.Op <= kNotEqual) &&
        before.Op != kBitTest && before.Op != kNotBitTest && before.Op != kFunction &&
        TypesCompatible(T, before.Dest.VType) && TypeSize(T) == TypeSize(before.Dest.VType)) {
      ComputeIntoTarget(list, target);
      return;
    }
  }
  // 5. Conversion to the target's type.
  {
    const CODE_RECORD& last = list.Last();
    const bool condition = last.Op == kBitTest || last.Op == kNotBitTest;
    const uint16_t vt = last.Dest.VType;
    auto plain_width = [](uint16_t type) {
      return type == kTypeByte || type == kTypeWord || type == kTypeDWord;
    };
    const bool ordinary = IsPlain(last) && !IsPointerInW(last.Dest.Kind) &&
                          last.Dest.Kind != kOpNone;
    // A condition names a tested bit, not a value, so it is made a byte first. Byte, Word and
    // DWord values need no conversion among themselves, as the move into the target deals with the
    // width, and a structure stored into a structure is left as it is.
    if ((T >= 2 && T <= 7) || condition) {
      ConvertExprType(env_, list, kTypeByte, 0, status);
    } else if (!(plain_width(T) && plain_width(vt) && ordinary)) {
      if (!IsStructType(T) || !IsStructType(vt)) ConvertExprType(env_, list, T, 0, status);
    }
    if (!status.ok()) return;
    if (IsPlain(list.Last()) && list.Last().Dest.Kind == kOpUsa) {
      // Read straight into the target when the element fills it as it is; a narrower or
      // other element is read first and converted by the store.
      const uint16_t element = list.Last().Dest.VType;
      const bool fills = element == T || (TypeSize(element) == TypeSize(T) &&
                                          element != kTypeFloat && T != kTypeFloat);
      if (target.Kind == 0 && T >= kTypeByte && T <= kTypeFloat && fills) {
        OPERAND into = target.Operand;
        GenTypemodLoad(env_, list, into, status);
        return;
      }
      MakeRValue(env_, list, status);
      if (!status.ok()) return;
    }
  }
  if (IsStructType(T) && target.Kind == 0 && CopyStructure(list, target, status)) return;
  // Both stores below rely on the last record now being a move: StorePlain replaces its Dest, and
  // StoreThroughPointer takes the value from its Src1.
  MoveResultToW(list);
  // 6. Through a pointer.
  if (target.Kind == 3 || target.Kind == 4) {
    StoreThroughPointer(list, target, status);
    return;
  }
  // 7. A bit value moved straight into the target, or a plain store.
  if (list.Count > 1) {
    const CODE_RECORD& last = list.Last();
    const CODE_RECORD& before = list[list.Count - 1];
    if (last.Op == kMove && last.Dest.Kind == kOpW && last.Src1.Kind == kOpW &&
        before.Op == kMove && before.Dest.Kind == kOpW && before.Src1.VType == kTypeBit &&
        last.Label == 0 && IsBasicOrPointer(T) && !(T >= 2 && T <= 7)) {
      // ComputeIntoTarget drops the last record and redirects the one before it. The needless
      // W-to-W move is therefore replaced by a plain W record that can be dropped, and the move
      // that reads the bit gets the target as its Dest.
      RemoveLastRecord(list);
      NewCodeRecord(list);
      list.Last().Dest = NewOpW();
      ComputeIntoTarget(list, target);
      return;
    }
  }
  StorePlain(list, target, status);
}

// Removes the closing plain record and lets the operation before it write the target. For a = b +
// c, "W = b + c; value W" becomes "a = b + c; value a". The list must hold at least two records.
void ExprParser::Impl::ComputeIntoTarget(EXPR_RECORD& list, const VALUE_DESC& target) {
  const uint16_t label = list.Last().Label;
  RemoveLastRecord(list);
  CODE_RECORD& r = list.Last();
  // A plain record performs nothing, so redirecting its Dest alone would store nothing; it becomes
  // a move from its old value.
  if (IsPlain(r)) {
    r.Op = kMove;
    r.Src1 = r.Dest;
  }
  r.Dest = target.Operand;
  NewCodeRecord(list);
  list.Last().Dest = target.Operand;
  list.Last().Label = label;
}

void ExprParser::Impl::StorePlain(EXPR_RECORD& list, VALUE_DESC& target, Status& status) {
  (void)status;
  list.Last().Dest = target.Operand;
  // The closing plain record makes the target the value of the assignment, which is what an outer
  // store reads in a = b = c.
  NewCodeRecord(list);
  list.Last().Dest = target.Operand;
}

// Writes the value through a pointer kept in a scratch temporary. If the list shows that the
// pointer register can be loaded where the pointer was computed, the value is written at once;
// otherwise the value is secured first, then the pointer is loaded and the write made.
void ExprParser::Impl::StoreThroughPointer(EXPR_RECORD& list, VALUE_DESC& target,
                                           Status& status) {
  const OPERAND& t = target.Operand;
  const uint16_t pointer_type = target.Kind == 3 ? kTypeBytePointer : kTypeWord;
  OPERAND pointer = t;
  pointer.VType = kTypeBytePointer;
  pointer.Offset = 0;
  pointer.BitNo = 0;
  OPERAND indirect = NewOpAddrTyped(env_.regs.Indirect, t.VType);
  indirect.Offset = t.Offset;
  indirect.BitNo = t.BitNo;
  const uint8_t pointer_temp = static_cast<uint8_t>(t.Value);
  if (list.IndirectIndex != 0 && list.IndirectIndex == (target.CondIndex & 0xFF) &&
      target.CondIndex <= list.Count) {
    // Changes the record that saved the pointer into a direct load of the pointer register, so the
    // temporary is not needed and the value's move can go straight to the indirect register.
    CODE_RECORD& load = list[target.CondIndex];
    load.Op = kMove;
    load.Dest = NewOpAddrTyped(env_.regs.PointerLow, kTypeByte);
    load.Src1.VType = pointer_type;
    list.Last().Dest = indirect;
    PushLastResult(list);
    FreeTemp(list, env_.types, pointer_temp, kTypeBytePointer);
    return;
  }
  // The move to W is taken off the list because the pointer must be loaded between obtaining the
  // value and writing it; its source is kept for the write.
  const OPERAND value = list.Last().Src1;
  RemoveLastRecord(list);
  uint8_t value_temp = 0;
  OPERAND source = value;
  // A value read through the pointer register (an identity operation folded away, as in
  // *q = *p * 1) is copied out before the target's pointer replaces the source's.
  const bool read_through_pointer = value.Kind == kOpAddr && value.Value == env_.regs.Indirect;
  if (value.Kind == kOpW || read_through_pointer) {
    // Allocated while the pointer's temporary is still taken, so the value cannot land on the
    // pointer's bytes. A value in W needs the copy too, since loading the pointer can overwrite W.
    value_temp = AllocTemp(list, env_.types, value.VType, status);
    if (!status.ok()) return;
    source = NewOpDynTyped(value_temp, value.VType);
    EmitMove(list, source, value);
  }
  EmitMove(list, NewOpAddrTyped(env_.regs.PointerLow, pointer_type), pointer);
  EmitMove(list, indirect, source);
  if (value_temp) {
    // Brings the value back into W as the result of the expression, after which its temporary can
    // be released.
    EmitMove(list, NewOpWTyped(value.VType), source);
    PushWResult(list, value.VType);
    FreeTemp(list, env_.types, value_temp, value.VType);
  } else {
    NewCodeRecord(list);
    list.Last().Dest = value;
  }
  FreeTemp(list, env_.types, pointer_temp, kTypeBytePointer);
}

// Copies a structure by a generated memcpy. False means nothing was changed and an ordinary move
// will do: the structure has at most 4 bytes and its value is not in W. True means the case is
// finished, including when the copy failed and left an error in STATUS.
bool ExprParser::Impl::CopyStructure(EXPR_RECORD& list, const VALUE_DESC& target,
                                     Status& status) {
  const OPERAND value = list.Last().Dest;
  // Sizes are kept in bits and rounded up to whole bytes: 33 bits take 5 bytes and so need the
  // memcpy.
  const uint32_t bytes = (ids_.GetTypeSizeBits(target.Operand.VType) + 7) / 8;
  if (bytes <= 4 && value.Kind != kOpW && !IsPointerInW(value.Kind)) return false;
  OPERAND destination = target.Operand;
  destination.Kind = kOpVarAddress;
  destination.VType = kTypeBytePointer;
  OPERAND source = value;
  // The copy needs an address: a variable is replaced by its address, while a pointer in W already
  // is one and is passed as W.
  if (source.Kind == kOpVar) source.Kind = kOpVarAddress;
  else if (IsPointerInW(source.Kind)) source.Kind = kOpW;
  else if (source.Kind == kOpConst) source = NewOpConst8(bytes);
  source.VType = kTypeBytePointer;
  RemoveLastRecord(list);
  const OPERAND count = bytes > 255 ? NewOpConst16(bytes) : NewOpConst8(bytes);
  gen_.BuiltinMemcpy(list, destination, source, count, status);
  if (!status.ok()) return true;
  NewCodeRecord(list);
  list.Last().Dest = target.Operand;
  return true;
}

// Stores into a single bit. Constants become one move, a lone bit test becomes a bit copy, and
// other conditions branch to separate stores of 0 and 1.
void ExprParser::Impl::BuildBitStore(EXPR_RECORD& list, VALUE_DESC& target, Status& status) {
  const OPERAND t = target.Operand;
  const bool through_pointer = target.Kind == 3 || target.Kind == 4;
  OPERAND indirect = NewOpAddrTyped(env_.regs.Indirect, t.VType);
  indirect.Offset = t.Offset;
  indirect.BitNo = t.BitNo;
  OPERAND pointer = t;
  pointer.VType = kTypeBytePointer;
  pointer.Offset = 0;
  pointer.BitNo = 0;
  const OPERAND destination = through_pointer ? indirect : t;

  // A float constant counts by its integer part.
  if (IsPlain(list.Last()) && list.Last().Dest.Kind == kOpConst &&
      list.Last().Dest.VType == kTypeFloat) {
    ConvertExprType(env_, list, kTypeSDWord, 0, status);
    if (!status.ok()) return;
  }
  CODE_RECORD& last = list.Last();
  if (IsPlain(last) && last.Dest.Kind == kOpConst) {
    const uint32_t v = last.Dest.Value;
    // The comparison is unsigned, so negative constants are refused as well: -1 arrives as
    // 4294967295, and the signed cast makes the message read "-1 is not 0..1".
    if (v > 1) {
      status.Set(ec::kConstRange, std::to_string(static_cast<int32_t>(v)) + " is not 0..1");
      return;
    }
    if (through_pointer) {
      RemoveLastRecord(list);
      EmitMove(list, NewOpAddrTyped(env_.regs.PointerLow, kTypeBytePointer), pointer);
      EmitMove(list, indirect, NewOpConstBit(v));
      FreeTemp(list, env_.types, static_cast<uint8_t>(t.Value), kTypeBytePointer);
      // The value is the bit stored (T names the pointer, not the bit).
      NewCodeRecord(list);
      list.Last().Dest = NewOpConstBit(v);
      return;
    }
    last.Op = kMove;
    last.Src1 = NewOpConstBit(v);
    last.Dest = t;
    NewCodeRecord(list);
    list.Last().Dest = t;
    return;
  }
  const bool condition = last.Op == kBitTest || last.Op == kNotBitTest;
  if (!condition && last.Dest.VType != kTypeBit) {
    ConvertExprType(env_, list, kTypeBit, 0, status);
    if (!status.ok()) return;
  }
  MakeCondition(env_, list, status);
  if (!status.ok()) return;
  CODE_RECORD& test = list.Last();
  // True when the list holds nothing but the test, or one record followed by it.
  const bool single = list.Count == 1 ||
                      (list.Count == 2 && (list[2].Op == kBitTest || list[2].Op == kNotBitTest));
  // The direct copy needs an operand to read the bit from, so a test without one, such as
  // BuildComparisonCondition appends, takes the branching form. A label on the test does too.
  if (!through_pointer && single && test.Label == 0 && test.Dest.Kind != kOpNone &&
      (test.Op == kBitTest || test.Op == kNotBitTest)) {
    const OPERAND tested = test.Dest;
    // A test for a clear bit becomes the inverting copy, so the target receives the truth of the
    // condition, not the raw bit.
    test.Op = test.Op == kBitTest ? kBitBit : kBitNBit;
    test.Src1 = tested;
    test.Src2 = NewOpNone();
    test.Dest = t;
    NewCodeRecord(list);
    list.Last().Dest = t;
    return;
  }
  // The condition carries its own exits: Src1 is the label for false and Src2 the label for true.
  // The two stores below must define both, or the jumps would have no destination.
  const uint16_t on_false = static_cast<uint16_t>(test.Src1.Value);
  const uint16_t on_true = static_cast<uint16_t>(test.Src2.Value);
  const uint16_t end = NewLabel();
  auto store = [&](uint32_t v, uint16_t label) {
    if (through_pointer) {
      EmitMove(list, NewOpAddrTyped(env_.regs.PointerLow, kTypeBytePointer), pointer);
      // The label is set before the second move is appended, so that it marks the pointer load. A
      // jump landing on the write alone would use whatever the pointer register held.
      SetRecordLabel(list, label);
      EmitMove(list, indirect, NewOpConstBit(v));
    } else {
      EmitMove(list, destination, NewOpConstBit(v));
      SetRecordLabel(list, label);
    }
  };
  // The layout is: on_false, store 0, go to end; on_true, store 1; end. Without the jump, the
  // false path would run on into the second store and leave 1.
  store(0, on_false);
  NewCodeRecord(list);
  list.Last().Op = kGoto;
  list.Last().Dest = NewOpLabel(end);
  store(1, on_true);
  NewCodeRecord(list);
  // An empty record carries the end label, so both paths meet before the record that describes the
  // value.
  list.Last().Label = end;
  if (through_pointer) {
    // The value is the bit stored, read back through the pointer that both stores left loaded
    // (T names the pointer, not the bit).
    NewCodeRecord(list);
    list.Last().Dest = indirect;
    FreeTemp(list, env_.types, static_cast<uint8_t>(t.Value), kTypeBytePointer);
    return;
  }
  NewCodeRecord(list);
  list.Last().Dest = t;
}

}  // namespace jx::fe
