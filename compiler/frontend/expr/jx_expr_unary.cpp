// The unary level: prefix operators on constants and on values, logical negation of a
// condition, prefix and postfix increments, and sizeof.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "compiler/codegen/ir/jx_ir_indirect.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/codegen/ir/jx_ir_values.h"
#include "compiler/frontend/expr/jx_expr_impl.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "common/picfloat/jx_picfloat.h"

namespace jx::fe {

using namespace jx::ir;

// Works by recursion: an operator is taken, its operand is parsed into the list by another
// ParseUnary call, and the operator then rewrites or follows the operand's last record. In -~x the
// complement is therefore applied before the minus. The nesting guard bounds this recursion and
// reports through the status, so that is tested before a token is read.
void ExprParser::Impl::ParseUnary(EXPR_RECORD& list, Status& status) {
  NestingGuard nesting(nesting_, kMaxNesting, status);
  if (!status.ok()) return;
  const uint8_t token = Peek();
  switch (token) {
    case et::kSizeof:
      ParseSizeof(list, status);
      return;
    case et::kInc:
    case et::kDec:
      Take(status);
      ParseUnary(list, status);
      // No status test is needed between the two calls, because ParseIncDec returns at once on a
      // failed status.
      ParseIncDec(list, token == et::kInc, false, status);
      return;
    case et::kStar:
    case et::kMinus:
    case et::kAmp:
    case et::kPlus:
    case et::kNot:
    case et::kTilde: {
      Take(status);
      // Records are numbered from 1, so this is the first one the operand will add.
      // NegateCondition needs it to leave the conditions of earlier operands alone.
      const uint16_t first = list.Count + 1;
      ParseUnary(list, status);
      if (!status.ok()) return;
      if (list.Count == 0) {
        Flag(status, ec::kNumeric);
        return;
      }
      // Constants are folded first, whatever the operator, so the branches below deal with values
      // known only at run time. A ~ on a bit joins ! there because complementing one bit is the
      // same as negating it.
      if (IsPlain(list.Last()) && list.Last().Dest.Kind == kOpConst) {
        ApplyUnaryToConst(list, token, status);
      } else if (token == et::kNot ||
                 (token == et::kTilde && list.Last().Dest.VType == kTypeBit)) {
        NegateCondition(list, first, status);
      } else {
        ApplyUnaryToValue(list, token, status);
      }
      return;
    }
    default:
      ParsePostfix(list, status);
      if (status.ok() && (Peek() == et::kInc || Peek() == et::kDec)) {
        const bool increment = Take(status) == et::kInc;
        ParseIncDec(list, increment, true, status);
      }
      return;
  }
}

// Folds in place: the record that held the constant also holds the result, so no code is added.
// Value, type and kind are changed through the reference to its Dest.
void ExprParser::Impl::ApplyUnaryToConst(EXPR_RECORD& list, uint8_t op, Status& status) {
  OPERAND& c = list.Last().Dest;
  const uint16_t size = TypeSize(c.VType);
  switch (op) {
    case et::kStar:
      // The constant's value stays as the address and only the operand's kind and type change. An
      // integer that is not a pointer is taken as the address of a byte. The check also gets the
      // address from before any cast, since c.Value may already be cut.
      c.Kind = kOpAddr;
      c.VType = IsPointerType(c.VType) ? PointeeType(c.VType) : uint16_t{kTypeByte};
      CheckConstantDataAddress(AddressAsWritten(list, c.Value), c.Value, c.VType, status);
      return;
    case et::kMinus: {
      if (c.VType == kTypeFloat) {
        c.Value = RealToPicFloat(-PicFloatToReal(c.Value));
        return;
      }
      // Signed values are widened with their sign first, and the subtraction is unsigned in 64
      // bits so that the lowest value cannot overflow: 0x80000000 as a signed double word gives
      // 0x80000000 again. A byte 5 becomes 0xFFFFFFFB with the signed byte type, as unsigned types
      // turn into the signed type of their size.
      int64_t v = static_cast<int64_t>(c.Value);
      if (c.VType == kTypeSByte) v = static_cast<int8_t>(c.Value & 0xFF);
      else if (c.VType == kTypeSWord) v = static_cast<int16_t>(c.Value & 0xFFFF);
      else if (c.VType == kTypeSDWord) v = static_cast<int32_t>(c.Value);
      c.Value = static_cast<uint32_t>(0 - static_cast<uint64_t>(v));
      if (c.VType >= kTypeByte) {
        c.VType = size == 1 ? uint16_t{kTypeSByte} : size == 2 ? uint16_t{kTypeSWord} : size == 4 ? uint16_t{kTypeSDWord} : c.VType;
      }
      return;
    }
    case et::kAmp:
      status.Set(ec::kExpectIdent);
      return;
    case et::kPlus:
      return;
    case et::kNot:
      if (c.VType == kTypeFloat) {
        status.Set(ec::kFloat);
        return;
      }
      c.Value = c.Value == 0 ? 1 : 0;
      return;
    case et::kTilde:
      if (c.VType == kTypeFloat) {
        status.Set(ec::kFloat);
        return;
      }
      if (c.VType >= kTypeByte && c.VType <= kTypeSDWord) {
        // Complemented in its own type: a signed value keeps its sign fill (~-1 is 0).
        c.Value = CutConstToType(~ConstOperandValue(c), c.VType);
        return;
      }
      // Only the bits of the type's width are flipped: a two-byte 0x00FF becomes 0xFF00, and the
      // bits above stay as they were.
      c.Value ^= size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
      return;
    default:
      return;
  }
}

// Gives the address as it stood before a cast shortened it. The remembered cast counts only if
// list, record count and shortened value all match; otherwise it belongs to another constant, and
// the value itself is the answer.
uint64_t ExprParser::Impl::AddressAsWritten(const EXPR_RECORD& list, uint32_t value) const {
  const CastConstant& c = cast_constant_;
  return c.list == &list && c.count == list.Count && c.cut == value ? c.written : value;
}

// Asks the hooks about the object as a whole and then about each of its bytes, and stops at the
// first refusal, whose text goes into the error. Without a data_address_refused hook nothing is
// checked, not even the object as a whole.
void ExprParser::Impl::CheckConstantDataAddress(uint64_t address, uint32_t cut, uint16_t type,
                                                Status& status) const {
  if (!hooks_.data_address_refused || !status.ok()) return;
  const uint64_t bits = ids_.GetTypeSizeBits(ids_.ResolveTypedef(type));
  // Bits are rounded up to bytes, with at least one byte to check: 12 bits make 2 bytes, and a
  // type of size 0 still has its first address tested.
  const uint64_t size = std::max<uint64_t>(1, (bits + 7) / 8);
  if (hooks_.data_object_refused) {
    const std::string why = hooks_.data_object_refused(address, size);
    if (!why.empty()) {
      status.Set(ec::kConstRange, why);
      return;
    }
  }
  for (uint64_t k = 0; k < size; ++k) {
    const std::string why = hooks_.data_address_refused(address + k);
    if (!why.empty()) {
      status.Set(ec::kConstRange, why);
      return;
    }
  }
  // A register of the part the pointer cannot name: the code would take another one.
  if (address != cut) {
    char text[64];
    // With one-byte pointers, an address written as 0x120 and cut to 0x20 is reported as "120 is
    // beyond the reach of 8-bit pointers".
    std::snprintf(text, sizeof text, "%03llX is beyond the reach of %u-bit pointers (#DEVICE *=16)",
                  static_cast<unsigned long long>(address), static_cast<unsigned>(env_.types.PointerBytes() * 8));
    status.Set(ec::kConstRange, text);
  }
}

void ExprParser::Impl::ApplyUnaryToValue(EXPR_RECORD& list, uint8_t op, Status& status) {
  // A copy, because the steps below add records and overwrite the operand, while its former kind
  // and type are still needed.
  const OPERAND value = list.Last().Dest;
  switch (op) {
    case et::kStar: {
      // *f on a function-pointer variable names the function it points at (a pointer to a
      // function pointer is dereferenced as any pointer).
      if (IsPlain(list.Last()) && value.Kind == kOpVar &&
          ids_.Valid(static_cast<uint16_t>(value.Value)) &&
          ids_.FindFunctionPointerType(ids_.Rec(static_cast<uint16_t>(value.Value)).TypeId) != 0 &&
          !ids_.Rec(static_cast<uint16_t>(value.Value)).Has(at::kPtr)) {
        // Only the type changes and no code is added, so a following call still finds the variable
        // itself.
        list.Last().Dest.VType = PointerToType(value.VType);
        return;
      }
      // *table[i] and *s.h name the function the element or member points at: the call
      // that follows goes through the element or member itself.
      const uint16_t entry = FunctionPointerReference(list);
      if (entry != 0 && !ids_.Rec(entry).Has(at::kPtr) && !IsArrayTypeRef(value.VType)) return;
      const uint16_t t = value.VType;
      // The type of the object is settled before the pointer is loaded, because the loading steps
      // change the record's type. Anything that is neither pointer nor array is dereferenced as a
      // byte.
      uint16_t object = kTypeByte;
      if (IsPointerType(t)) object = ids_.ResolveTypedef(PointeeType(t));
      else if (IsArrayTypeRef(t)) object = ElementTypeOfArray(t);
      MakeRValue(env_, list, status);
      if (!status.ok()) return;
      MoveResultToW(list);
      list.Last().Dest.VType = kTypeBytePointer;
      PushLastResult(list);
      list.Last().Src2 = list[list.Count - 1].Src2;
      // The object is not read here. The result stands for what the pointer in W points at, so it
      // can still be a target as well as a value.
      list.Last().Dest.Kind = kOpPtrW;
      list.Last().Dest.VType = object;
      return;
    }
    case et::kMinus: {
      MakeRValue(env_, list, status);
      if (!status.ok()) return;
      // The type is saved before the move, which may leave another record on top.
      const uint16_t t = list.Last().Dest.VType;
      MoveResultToWFromSrc2(list);
      CODE_RECORD& r = list.Last();
      if (t == kTypeFloat) {
        r.Op = kMove;
        r.Src1 = r.Src2;
        r.Src2 = NewOpConst8(255);
        r.Dest.VType = kTypeFloat;
      } else {
        // The value was moved as Src2 so that it can be the right-hand side of 0 - x. The zero has
        // the operand's type, which keeps the subtraction at that width.
        r.Op = kSub;
        r.Src1 = NewOpConstTyped(0, t);
        r.Dest.VType = t;
      }
      PushLastResult(list);
      return;
    }
    case et::kAmp: {
      CODE_RECORD& r = list.Last();
      const uint16_t type = st_.AddressOfIsBytePointer ? uint16_t{kTypeBytePointer} : PointerToType(value.VType);
      if (value.Kind == kOpUsa) {
        const uint32_t access = value.Value;
        if (access >= 1 && access <= list.Count && list[access].Op == kTypemodAccess) {
          // The element's address in its space: the base plus the index of the element.
          uint32_t address = list[access].Src1.Value & 0xFFFFFF;
          const OPERAND index = list[access].Src2;
          // Dropping the access record and those after it means the element is never read; the
          // records before it stay.
          list.Count = static_cast<uint16_t>(access - 1);
          if (index.Kind == kOpConst || index.Kind == kOpNone) {
            // A constant index is folded into the address within 24 bits: base 0x100 and index 4
            // give 0x104. A missing index counts as 0.
            if (index.Kind == kOpConst) address = (address + index.Value) & 0xFFFFFF;
            NewCodeRecord(list);
            const uint16_t const_type = TypeForConst(static_cast<int32_t>(address));
            list.Last().Dest = NewOpConstTyped(address, const_type);
          } else {
            EmitBinaryOp(list, kAdd, NewOpWTyped(kTypeWord), NewOpConst16(address & 0xFFFF), index);
            PushLastResult(list);
          }
          return;
        }
        status.Set(ec::kExpectIdent);
        return;
      }
      // Types below kTypeByte have no byte address of their own, so & on them is refused;
      // kTypeNone is let through.
      if ((value.Kind == kOpVar || IsPointerInW(value.Kind)) && value.VType < kTypeByte &&
          value.VType != kTypeNone) {
        status.Set(ec::kBitNotHere);
        return;
      }
      if (value.Kind == kOpVar) {
        r.Dest.Kind = kOpVarAddress;
        r.Src2.Kind = kOpNone;
      } else if (IsPointerInW(value.Kind)) {
        // For &*p the address is already in W, so undoing the dereference takes only a change of
        // kind.
        r.Dest.Kind = kOpW;
      } else if (value.Kind == kOpVarAddress) {
        // An array's name is already its address.
      } else {
        status.Set(ec::kExpectIdent);
        return;
      }
      // An array's name yields a pointer to its element, not to the array: for an array of words,
      // a word pointer. With AddressOfIsBytePointer set, the result is a byte pointer in either
      // case.
      r.Dest.VType = value.Kind == kOpVarAddress && !st_.AddressOfIsBytePointer
                         ? PointerToType(IsArrayTypeRef(value.VType) ? ElementTypeOfArray(value.VType)
                                                                     : value.VType)
                         : type;
      return;
    }
    case et::kPlus:
      return;
    case et::kTilde: {
      MakeIntRValue(env_, list, status);
      if (!status.ok()) return;
      MoveResultToW(list);
      list.Last().Op = kNot;
      PushLastResult(list);
      return;
    }
    default:
      return;
  }
}

// Negates without computing a value: the last test is inverted, and the earlier tests of the same
// operand exchange their true and false labels. In !(a && b), the test of a that left for the
// false label when a was 0 now leaves for the true one.
void ExprParser::Impl::NegateCondition(EXPR_RECORD& list, uint16_t first, Status& status) {
  MakeCondition(env_, list, status);
  if (!status.ok()) return;
  CODE_RECORD& last = list.Last();
  if (IsPlain(last) && last.Dest.Kind == kOpConst) {
    last.Dest.Value = last.Dest.Value == 0 ? 1 : 0;
    return;
  }
  if (!IsConditionOp(last.Op)) {
    status.Set(ec::kInternal, "NOT-E");
    return;
  }
  last.Op = last.Op == kBitTest ? kNotBitTest : kBitTest;
  const uint32_t f = last.Src1.Value, t = last.Src2.Value;
  // The last record is left out because its operation was already inverted; exchanging its labels
  // too would undo the negation. Labels other than these two are inner targets and stay.
  for (uint16_t i = first; i < list.Count; ++i) {
    CODE_RECORD& r = list[i];
    if (!IsConditionOp(r.Op)) continue;
    for (OPERAND* label : {&r.Src1, &r.Src2}) {
      if (label->Kind != kOpLab) continue;
      if (label->Value == f) label->Value = t;
      else if (label->Value == t) label->Value = f;
    }
  }
}

// Expects the operator already taken and the operand's lvalue on top of the list. It turns the
// load of the operand into a record that writes back to the same place, then pushes the result.
void ExprParser::Impl::ParseIncDec(EXPR_RECORD& list, bool increment, bool postfix,
                                   Status& status) {
  if (!status.ok()) return;
  if (!IsLValueResult(list)) {
    status.Set(ec::kNotLValue);
    return;
  }
  const OPERAND operand = list.Last().Dest;
  uint32_t step = 1;
  if ((operand.Kind == kOpVar || operand.Kind == kOpUsa) && IsPointerType(operand.VType)) {
    const uint32_t bits = ids_.GetTypeSizeBits(PointeeType(operand.VType));
    // A pointer moves by the size of what it points at, rounded up to bytes: a 16-bit pointee
    // gives a step of 2.
    step = ((bits + 7) / 8) & 0xFF;
  }
  if (operand.VType == kTypeFloat) {
    status.Set(ec::kFloat);
    return;
  }
  if (operand.Kind == kOpUsa) {
    IncDecTypemod(list, increment, postfix, step, status);
    return;
  }
  MoveResultToW(list);
  LoadIndirectToFSR(env_, list);
  CODE_RECORD& r = list.Last();
  // Destination and source become the same operand, which makes the record change it in place. The
  // reference is taken after both calls above because they may add records.
  r.Dest = r.Src1;
  st_.SideEffectSeen = true;
  // Adding or subtracting 1 flips a bit either way, so ++ and -- share one operation.
  if (operand.VType == kTypeBit) {
    r.Op = kNot;
    PushLastResult(list);
    if (postfix) {
      list.Last().Src1 = list.Last().Dest;
      list.Last().Dest.Kind = kOpW;
    }
    return;
  }
  r.Op = postfix ? (increment ? kIncPrel : kDecPrel) : (increment ? kInc : kDec);
  r.Src2 = NewOpConstTyped(step, kTypeByte);
  PushLastResult(list);
  // Only the postfix form redirects its result to W, since the operand itself already holds the
  // stepped value.
  if (postfix) list.Last().Dest.Kind = kOpW;
}

// Steps an element that is reached through generated load and store code: the target is popped,
// read, stepped and written back in that order. With an element of 7, a postfix ++ stores 8 and
// yields 7, while a prefix ++ works on the loaded temporary directly.
void ExprParser::Impl::IncDecTypemod(EXPR_RECORD& list, bool increment, bool postfix,
                                     uint32_t step, Status& status) {
  if (list.Last().Dest.VType < kTypeByte) {
    status.Set(ec::kBitNotHere);
    return;
  }
  st_.SideEffectSeen = true;
  VALUE_DESC target;
  PopLValue(env_, list, target, status);
  if (!status.ok()) return;
  if (target.Kind != 5 || !PushTypemodTargetRead(list, target)) {
    status.Set(kErrInternal, "USA");
    return;
  }
  OPERAND into = NewOpNone();
  GenTypemodLoad(env_, list, into, status);
  if (!status.ok()) return;
  // The element's value in a scratch temporary; a postfix operator keeps it as its value and
  // steps a copy.
  const OPERAND old = list.Last().Dest;
  OPERAND stepped = old;
  uint8_t copy = 0;
  if (postfix) {
    copy = AllocTemp(list, env_.types, old.VType, status);
    if (!status.ok()) return;
    stepped = NewOpDynTyped(copy, old.VType);
  }
  EmitBinaryOp(list, increment ? kAdd : kSub, stepped, old, NewOpConstTyped(step, kTypeByte));
  // The stepped value has to be the top record, as the store takes the value to write from there.
  NewCodeRecord(list);
  list.Last().Dest = stepped;
  GenTypemodStore(env_, list, target.Operand, status);
  if (!status.ok()) return;
  // The result is switched back to the old value after the store, and the copy is released only
  // now because the store still reads it.
  if (postfix) {
    list.Last().Dest = old;
    FreeTemp(list, env_.types, copy, old.VType);
  }
}

// Leaves one constant record with the size. In parentheses a type is tried first and an expression
// is parsed only if there is none.
void ExprParser::Impl::ParseSizeof(EXPR_RECORD& list, Status& status) {
  Take(status);
  if (!status.ok()) return;
  uint32_t size = 0;
  if (Peek() == et::kLParen) {
    Take(status);
    const uint8_t token = Peek();
    const bool type_start = (token >= et::kAuto && token <= et::kVoid) ||
                            (token == et::kIdent &&
                             ids_.IsTypeName(static_cast<uint16_t>(PeekValue())));
    bool have_type = false;
    uint16_t type = 0;
    if (type_start) {
      uint8_t st8 = kNoError;
      bool is_tag = false, is_char = false;
      type = decl_.ParseTypeSpecifier(st8, false, is_tag, is_char);
      if (st8 != kNoError) {
        status.Set(st8);
        return;
      }
      have_type = true;
    }
    // A type or tag name still waiting after the specifier decides the size in its place.
    if (Peek() == et::kIdent && ids_.IsTypeOrTagName(static_cast<uint16_t>(PeekValue()))) {
      uint32_t name = 0;
      Take(status, &name);
      size = (ids_.GetGlobalSizeBits(static_cast<uint16_t>(name)) + 7) / 8;
    } else if (have_type) {
      size = (ids_.GetTypeSizeBits(type) + 7) / 8;
    } else {
      size = SizeOfExpression(list, status);
      if (!status.ok()) return;
    }
    if (Peek() == et::kStar) {
      Take(status);
      // A star makes it a pointer, whose size does not depend on the type before it.
      size = env_.types.PointerBytes();
    }
    NewCodeRecord(list);
    list.Last().Dest = NewOpConstTyped(size, TypeForConst(static_cast<int32_t>(size)));
    if (Peek() != et::kRParen) {
      Flag(status, ec::kCloseParen);
      return;
    }
    Take(status);
    return;
  }
  size = SizeOfExpression(list, status);
  if (!status.ok()) return;
  NewCodeRecord(list);
  list.Last().Dest = NewOpConstTyped(size, TypeForConst(static_cast<int32_t>(size)));
}

// Parses the operand like any expression, reads the size off its last record, and then removes or
// disables records so that the operand is not loaded for nothing. The order of the cases matters:
// strings and tables are tested before the general pointer case, which would give the size of an
// address.
uint32_t ExprParser::Impl::SizeOfExpression(EXPR_RECORD& list, Status& status) {
  const uint16_t start = list.Count;
  ParseLogicalOr(list, status);
  if (!status.ok()) return 0;
  if (list.Count == start) {
    Flag(status, ec::kNumeric);
    return 0;
  }
  const CODE_RECORD& r = list.Last();
  const OPERAND v = r.Dest;
  const uint16_t t = v.VType;
  uint32_t size = 0;
  bool keep = false;
  if (IsPlain(r) && IsPointerInW(v.Kind)) {
    size = TypeSize(t);
    RemoveLastRecord(list);
    // The record below loaded the pointer and is dropped too, but never one from before the
    // operand.
    if (list.Count > start) RemoveLastRecord(list);
  } else if (IsPlain(r) && v.Kind == kOpStr && IsPointerType(t) &&
             st_.StringTexts.count(v.Value) != 0) {
    // The terminating zero counts, so "abc" gives 4.
    size = static_cast<uint32_t>(st_.StringTexts[v.Value].size()) + 1;
    RemoveLastRecord(list);
  } else if (IsPlain(r) && v.Kind == kOpStr && table_selection_.list == &list &&
             table_selection_.count == list.Count) {
    // A constant table, or a row of one: its bytes, not the size of its address.
    size = table_selection_.bytes;
    RemoveLastRecord(list);
  } else if (IsPlain(r) && (v.Kind == kOpStr || v.Kind == kOpVarAddress) && !IsPointerType(t)) {
    size = (ids_.GetTypeSizeBits(t) + 7) / 8;
    RemoveLastRecord(list);
  } else if (IsPlain(r) && v.Kind == kOpVar && t > 16 && !IsPointerType(t)) {
    size = (ids_.GetIdentifierSizeBits(static_cast<uint16_t>(v.Value)) + 7) / 8;
    keep = true;
  } else if (!IsPointerType(t)) {
    // Apart from kTypeWord, types below kTypeSByte count as one byte, so a bit has size 1.
    size = t == kTypeWord ? 2 : t >= kTypeSByte ? TypeSize(t) : 1;
    keep = true;
  } else {
    size = env_.types.PointerBytes() == 1 ? 1 : 2;
  }
  // The load into W under the result is turned into a no-operation rather than removed. Function
  // records are exempt and stay as they are.
  if (keep && list.Count >= 2) {
    CODE_RECORD& before = list[list.Count - 1];
    if (before.Dest.Kind == kOpW && before.Op != kEndFunc && before.Op != kFunction)
      before.Op = kNop;
  }
  return size;
}

}  // namespace jx::fe
