// Two-operand operations: constant folding, address folding, bit comparisons, the operation
// record with its sign extension and result type, the simplifications when one side is a
// constant, comparisons made conditions, and pointer scaling for + and -.
#include <cmath>
#include <limits>

#include "compiler/codegen/ir/jx_ir_convert.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/codegen/ir/jx_ir_values.h"
#include "compiler/frontend/expr/jx_expr_impl.h"
#include "common/picfloat/jx_picfloat.h"

namespace jx::fe {

using namespace jx::ir;

namespace {

// The widened left operand's scratch bytes are allocated after the right operand was compiled
// but hold their value across it: calls in the right operand must keep them as well.
void KeepTempsAcrossCalls(EXPR_RECORD& list, uint16_t from) {
  const uint32_t highest = HighestTempInUse(list);
  for (uint16_t i = from; i <= list.Count; ++i)
    if (list[i].Op == kFunction && list[i].Src1.Value < highest) list[i].Src1.Value = highest;
}

bool IsComparisonOp(uint8_t op) {
  return op == kLess || op == kGreater || op == kLessEq || op == kGreaterEq || op == kEqual ||
         op == kNotEqual;
}

int64_t FloatToInt64(uint32_t bits) {
  const double v = std::trunc(PicFloatToReal(bits));
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

uint8_t MirrorComparison(uint8_t op) {
  switch (op) {
    case kLess: return kGreater;
    case kGreater: return kLess;
    case kLessEq: return kGreaterEq;
    case kGreaterEq: return kLessEq;
    default: return op;
  }
}

void MakePlain(CODE_RECORD& r, const OPERAND& dest) {
  r.Op = kNop;
  r.Dest = dest;
  r.Src1 = NewOpNone();
  r.Src2 = NewOpNone();
}

void EraseAt(EXPR_RECORD& list, uint16_t index) {
  if (index == 0 || index > list.Count) return;
  for (uint16_t i = index; i < list.Count; ++i) list[i] = list[i + 1];
  RemoveLastRecord(list);
}

void InsertAt(EXPR_RECORD& list, uint16_t index) {
  NewCodeRecord(list);
  for (uint16_t i = list.Count; i > index; --i) list[i] = list[i - 1];
  list[index] = CODE_RECORD{};
}

}  // namespace

// ---- Type helpers ----------------------------------------------------------------------------

uint16_t ExprParser::Impl::CountingType(uint16_t type) const {
  return IsPointerType(type) ? PointerType() : type;
}

bool ExprParser::Impl::IsStructType(uint16_t type) const {
  return !IsPointerType(type) && type > kTypeVoid && ids_.IsStructOrUnionType(type);
}

bool ExprParser::Impl::IsArrayTypeRef(uint16_t type) const {
  return !IsPointerType(type) && type >= kFirstUserId && ids_.Valid(type) &&
         ids_.Rec(type).Has(at::kArray);
}

uint16_t ExprParser::Impl::ElementTypeOfArray(uint16_t type) const {
  const IDENTIFIER_RECORD& r = ids_.Rec(type);
  uint16_t t = r.TypeId;
  if (r.Has(at::kPtr)) t |= kTypePointerFlag;
  return ids_.ResolveTypedef(t);
}

// ---- BuildBinaryOperation --------------------------------------------------------------------

bool ExprParser::Impl::FoldConstants(EXPR_RECORD& list, const VALUE_DESC& left, uint8_t op,
                                     Status& status) {
  CODE_RECORD& r = list.Last();
  const OPERAND a_op = left.Operand, b_op = r.Dest;
  const bool any_float = a_op.VType == kTypeFloat || b_op.VType == kTypeFloat;
  const bool float_op = op == kMul || op == kAdd || op == kDiv || op == kSub || IsComparisonOp(op);
  if (any_float && float_op) {
    auto real = [](const OPERAND& o) {
      return o.VType == kTypeFloat ? PicFloatToReal(o.Value)
                                   : static_cast<double>(static_cast<int32_t>(o.Value));
    };
    const double a = real(a_op), b = real(b_op);
    double v = 0;
    switch (op) {
      case kMul: v = a * b; break;
      case kAdd: v = a + b; break;
      case kSub: v = a - b; break;
      case kDiv:
        if (b == 0) {
          status.Set(ec::kDivideByZero);
          return true;
        }
        v = a / b;
        break;
      default: {
        bool t = false;
        switch (op) {
          case kLess: t = a < b; break;
          case kGreater: t = a > b; break;
          case kLessEq: t = a <= b; break;
          case kGreaterEq: t = a >= b; break;
          case kEqual: t = a == b; break;
          default: t = a != b; break;
        }
        r.Dest = NewOpConstTyped(t ? 1 : 0, kTypeByte);
        return true;
      }
    }
    if (!std::isfinite(v) || std::fabs(v) > 3.4028234663852886e38) {
      status.Set(ec::kConstRange, "Real must be 1.5E-45 to 3.4E38");
      return true;
    }
    r.Dest = NewOpConstTyped(RealToPicFloat(v), kTypeFloat);
    return true;
  }
  if (any_float) {
    // %, shifts and the bit operators take no float.
    status.Set(ec::kFloat);
    return true;
  }

  const int64_t a = a_op.VType == kTypeFloat ? FloatToInt64(a_op.Value) : ConstOperandValue(a_op);
  const int64_t b = b_op.VType == kTypeFloat ? FloatToInt64(b_op.Value) : ConstOperandValue(b_op);
  const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
  uint64_t r64 = 0;
  switch (op) {
    case kMul: r64 = ua * ub; break;
    case kAdd: r64 = ua + ub; break;
    case kSub: r64 = ua - ub; break;
    case kDiv:
    case kMod:
      if (b == 0) {
        status.Set(ec::kDivideByZero);
        return true;
      }
      if (a == std::numeric_limits<int64_t>::min() && b == -1) {
        r64 = op == kDiv ? ua : 0;
      } else {
        r64 = static_cast<uint64_t>(op == kDiv ? a / b : a % b);
      }
      break;
    case kShl:
    case kShr: {
      const uint64_t count = ub & 0xFF;
      // A right shift fills with zeros at the width of the shifted value's type, as the run
      // time does: a negative signed value is not shifted with its sign.
      uint64_t value = ua;
      if (op == kShr && IsSignedType(a_op.VType)) {
        const uint16_t bits = TypeSize(a_op.VType) * 8u;
        if (bits < 64) value &= (uint64_t{1} << bits) - 1;
      }
      if (count >= 64) r64 = 0;
      else r64 = op == kShl ? value << count : value >> count;
      break;
    }
    case kLess: r64 = a < b; break;
    case kGreater: r64 = a > b; break;
    case kLessEq: r64 = a <= b; break;
    case kGreaterEq: r64 = a >= b; break;
    case kEqual: r64 = a == b; break;
    case kNotEqual: r64 = a != b; break;
    case kBitAnd: r64 = ua & ub; break;
    case kXor: r64 = ua ^ ub; break;
    case kBitOr: r64 = ua | ub; break;
    default: return false;
  }
  const int64_t sr = static_cast<int64_t>(r64);
  const uint64_t magnitude = sr < 0 ? 0 - r64 : r64;
  uint16_t type = magnitude > 65535 ? kTypeDWord : magnitude > 255 ? kTypeWord : kTypeByte;
  const uint16_t wider =
      TypeSize(b_op.VType) >= TypeSize(a_op.VType) ? b_op.VType : a_op.VType;
  if (TypeSize(type) <= TypeSize(wider)) type = wider;
  if (type == kTypeFloat || type > kTypeFloat) type = kTypeDWord;
  const uint16_t size = TypeSize(type);
  if (size == 2) type = sr < 0 ? kTypeSWord : kTypeWord;
  else if (size == 1) type = sr < 0 ? kTypeSByte : kTypeByte;
  r.Dest = NewOpConstTyped(static_cast<uint32_t>(r64), type);
  return true;
}

void ExprParser::Impl::BuildBinaryOperation(EXPR_RECORD& list, VALUE_DESC& left, uint8_t op,
                                            Status& status) {
  if (!status.ok()) return;
  if (list.Count == 0) {
    status.Set(ec::kNumeric);
    return;
  }
  // 3 (before the array types are resolved, so an array of structures still counts).
  if (list.Last().Dest.Kind == kOpFunct) {
    status.Set(ec::kExpectParen);
    return;
  }
  const bool right_array = IsArrayTypeRef(list.Last().Dest.VType);
  const bool left_array = IsArrayTypeRef(left.Operand.VType);
  if ((!right_array && IsStructType(list.Last().Dest.VType)) ||
      (!left_array && IsStructType(left.Operand.VType))) {
    status.Set(ec::kFieldRequired);
    return;
  }
  // 1. Arrays count as pointers to their elements.
  uint16_t element = 0;
  if (right_array) {
    element = ElementTypeOfArray(list.Last().Dest.VType);
    list.Last().Dest.VType = element;
  }
  if (left_array) {
    element = ElementTypeOfArray(left.Operand.VType);
    left.Operand.VType = element;
  }
  auto finish = [&]() {
    if ((right_array || left_array) && status.ok() && list.Count > 0)
      list.Last().Dest.VType = PointerToType(element);
  };
  // 2. The 2-byte library result is copied out of the pseudo registers first.
  {
    CODE_RECORD& r = list.Last();
    if (IsPlain(r) && r.Dest.Kind == kOpAddr && r.Dest.Value == kPseudo2 &&
        TypeSize(r.Dest.VType) == 2) {
      const uint16_t type = r.Dest.VType;
      RemoveLastRecord(list);
      EmitMove(list, NewOpAddr8(kPseudo4), NewOpAddr8(kPseudo3));
      EmitMove(list, NewOpW(), NewOpAddr8(kPseudo2));
      PushWResult(list, type);
    }
  }
  CODE_RECORD& r = list.Last();
  const bool right_const = IsPlain(r) && r.Dest.Kind == kOpConst;
  // 4. Both constant.
  if (right_const && left.Kind == 0 && left.Operand.Kind == kOpConst) {
    FoldConstants(list, left, op, status);
    finish();
    return;
  }
  // 5. Address plus or minus a constant.
  if (right_const && left.Kind == 0 && left.Operand.Kind == kOpVarAddress &&
      (op == kAdd || op == kSub) && r.Dest.VType != kTypeFloat) {
    OPERAND address = left.Operand;
    const uint32_t c = r.Dest.Value;
    address.Offset = static_cast<uint16_t>(op == kAdd ? address.Offset + c
                                                      : address.Offset + (65536 - (c & 0xFFFF)));
    r.Dest = address;
    finish();
    return;
  }
  // 6. A bit compared with a constant.
  if (right_const && (op == kEqual || op == kNotEqual) && left.Kind == 1 &&
      left.RecordIndex >= 1 && left.RecordIndex == list.Count - 1) {
    CODE_RECORD& save = list[left.RecordIndex];
    uint16_t load_index = 0;
    OPERAND bit;
    bool negated = false;
    auto is_bit = [](const OPERAND& o) {
      return (o.Kind == kOpVar || o.Kind == kOpAddr) && o.VType == kTypeBit;
    };
    if (save.Op == kMove && save.Dest == left.Operand && is_bit(save.Src1)) {
      load_index = left.RecordIndex;
      bit = save.Src1;
      negated = save.Src2.Kind == kOpConst && save.Src2.Value == 1;
    } else if (save.Op == kMove && save.Src1.Kind == kOpW && left.RecordIndex >= 2) {
      CODE_RECORD& load = list[left.RecordIndex - 1];
      if (load.Op == kMove && load.Dest.Kind == kOpW && is_bit(load.Src1)) {
        load_index = left.RecordIndex - 1;
        bit = load.Src1;
        negated = load.Src2.Kind == kOpConst && load.Src2.Value == 1;
      }
    }
    if (load_index != 0) {
      uint8_t cmp = op;
      if (negated) cmp = cmp == kEqual ? kNotEqual : kEqual;
      const int64_t c = ConstOperandValue(r.Dest);
      const CODE_RECORD constant = r;
      FreeTemp(list, env_.types, static_cast<uint8_t>(left.Operand.Value), left.Operand.VType);
      list.Count = load_index;
      list.Last() = constant;
      CODE_RECORD& out = list.Last();
      if (c > 1 || c < 0) {
        // A 0/1 value never equals such a constant, negated or not.
        MakePlain(out, NewOpConstTyped(op == kNotEqual ? 1 : 0, kTypeByte));
      } else {
        const bool direct = (cmp == kEqual && c == 1) || (cmp == kNotEqual && c == 0);
        out.Op = direct ? kBitTest : kNotBitTest;
        out.Dest = bit;
        out.Src1 = NewOpLabel(NewLabel());
        out.Src2 = NewOpLabel(NewLabel());
      }
      return;
    }
  }
  // 7. A bit compared with a bit.
  if ((op == kEqual || op == kNotEqual) && left.BitRecord != 0 && !right_const &&
      left.BitRecord <= list.Count) {
    const CODE_RECORD right = list.Last();
    const bool right_bit = right.Dest.VType == kTypeBit &&
                           (right.Dest.Kind == kOpVar || right.Dest.Kind == kOpAddr) &&
                           (IsPlain(right) || right.Op == kBitTest || right.Op == kNotBitTest);
    if (right_bit && list.Count == left.RecordIndex + 1) {
      uint8_t cmp = op;
      if (right.Op == kNotBitTest) cmp = cmp == kEqual ? kNotEqual : kEqual;
      if (left.Kind == 1)
        FreeTemp(list, env_.types, static_cast<uint8_t>(left.Operand.Value), left.Operand.VType);
      list.Count = left.BitRecord;
      CODE_RECORD& comp = list.Last();
      comp.Src2 = right.Dest;
      comp.Dest = NewOpNone();
      comp.Op = kBitComp;
      NewCodeRecord(list);
      list.Last().Op = cmp == kEqual ? kBitTest : kNotBitTest;
      list.Last().Src1 = NewOpLabel(NewLabel());
      list.Last().Src2 = NewOpLabel(NewLabel());
      return;
    }
  }
  // 8. The operation record.
  BuildOperationRecord(list, left, op, status);
  if (!status.ok()) return;
  // A left operand saved in a scratch temporary is read by the operation (and by the library
  // call or byte comparisons it becomes): once those are in the list its bytes are free for
  // the code that follows.
  struct ReleaseLeft {
    EXPR_RECORD& list;
    const jx::ir::TypeFacts& types;
    OPERAND operand;
    bool active;
    ~ReleaseLeft() {
      // A simplified operation whose result is the left operand itself keeps it.
      const bool is_result = list.Count > 0 && list.Last().Dest.Kind == kOpDyn &&
                             list.Last().Dest.Value == operand.Value;
      if (active && !is_result)
        FreeTemp(list, types, static_cast<uint8_t>(operand.Value), operand.VType);
    }
  } release{list, env_.types, left.Operand,
            left.Kind == 1 && left.Operand.Kind == kOpDyn && left.Operand.Value >= 1 &&
                left.Operand.Value < list.TempsInUse.size() &&
                list.TempsInUse.test(left.Operand.Value)};
  CODE_RECORD& rec = list.Last();
  if (rec.Op == kGreater || rec.Op == kGreaterEq) {
    rec.Op = rec.Op == kGreater ? kLess : kLessEq;
    std::swap(rec.Src1, rec.Src2);
  }
  const uint8_t now = rec.Op;
  if (now == kNop) {
    finish();
    return;
  }
  // 9. Float operations go to the library, whatever the result type says (a pointer's type
  // stands in the result of + and -): no float reaches the integer code.
  if (rec.Dest.VType == kTypeFloat || rec.Src1.VType == kTypeFloat ||
      rec.Src2.VType == kTypeFloat) {
    if (now == kMul || now == kAdd || now == kDiv || now == kSub || now == kLess ||
        now == kLessEq || now == kEqual || now == kNotEqual) {
      gen_.GenFloatOperation(list, status);
    } else {
      status.Set(ec::kFloat);
    }
    finish();
    return;
  }
  // 10. Multiplication and division.
  if (now == kMul || now == kDiv || now == kMod) {
    gen_.GenIntMulDiv(list, status);
    finish();
    return;
  }
  // 11. Comparisons become conditions.
  if (now == kLess || now == kLessEq || now == kEqual || now == kNotEqual) {
    BuildComparisonCondition(list, status);
    return;
  }
  // 12.
  if (!IsPlain(list.Last())) PushLastResult(list);
  finish();
}

void ExprParser::Impl::BuildOperationRecord(EXPR_RECORD& list, VALUE_DESC& left, uint8_t op,
                                             Status& status) {
  // 1. The right operand as a value, widened to match a wider left operand. A float
  // operation converts an integer operand itself: neither side is widened.
  MakeRValue(env_, list, status);
  if (!status.ok()) return;
  const uint16_t left_size = TypeSize(left.Operand.VType);
  const bool float_operands =
      left.Operand.VType == kTypeFloat || list.Last().Dest.VType == kTypeFloat;
  if (!float_operands) {
    const uint16_t rt = list.Last().Dest.VType;
    if (left_size == 2 && rt == kTypeSByte) ConvertExprType(env_, list, kTypeSWord, 0, status);
    if (left_size == 4 && (rt == kTypeSByte || rt == kTypeSWord))
      ConvertExprType(env_, list, kTypeSDWord, 0, status);
    if (!status.ok()) return;
  }
  // 2. A signed left operand narrower than the right one is sign-extended.
  uint16_t widened = 0;
  const uint16_t right_type = list.Last().Dest.VType;
  if (!float_operands && TypeSize(right_type) > left_size && IsSignedType(left.Operand.VType) &&
      !IsPointerType(right_type)) {
    const uint16_t s = SignedType(right_type);
    if (left.RecordIndex >= 1 && left.RecordIndex <= list.Count &&
        list[left.RecordIndex].Op == kMove && left.Kind == 1) {
      CODE_RECORD& save = list[left.RecordIndex];
      // An unsigned source narrower than the left operand was zero-extended into it: the value
      // is not negative, and widening it further without sign is its sign extension.
      if (IsSignedType(save.Src1.VType) || TypeSize(save.Src1.VType) >= left_size)
        save.Op = kMoveSe;
      // A source wider than the left operand was cut by the copy (a cast to a narrower type):
      // the widened copy reads its low bytes, with the left operand's sign.
      if (TypeSize(save.Src1.VType) > left_size && save.Src1.Kind != kOpConst)
        save.Src1.VType = left.Operand.VType;
      // The widened copy takes scratch bytes the right operand's code does not use: that code
      // runs between the save and the operation.
      const auto in_use = list.TempsInUse;
      for (uint8_t b = 1; b <= list.TempBytesNeeded; ++b) list.TempsInUse.set(b);
      const uint8_t t = AllocTemp(list, env_.types, s, status);
      list.TempsInUse = in_use;
      if (!status.ok()) return;
      if (save.Dest.Kind == kOpDyn)
        FreeTemp(list, env_.types, static_cast<uint8_t>(save.Dest.Value), save.Dest.VType);
      for (uint8_t b = t; b < t + TypeSize(s); ++b) list.TempsInUse.set(b);
      list[left.RecordIndex].Dest = NewOpDynTyped(t, s);
      OPERAND& right = list.Last().Dest;
      if (right.Kind == kOpConst && right.VType >= kTypeByte && right.VType <= kTypeSDWord)
        right.Value = CutConstToType(ConstOperandValue(right), s);
      right.VType = s;
      left.Operand = NewOpDynTyped(t, s);
      widened = s;
      KeepTempsAcrossCalls(list, static_cast<uint16_t>(left.RecordIndex + 1));
    } else if (left.Operand.Kind == kOpVar || left.Operand.Kind == kOpDyn) {
      // A variable, or a value an operation left in a scratch temporary, is widened by a copy
      // made after it.
      const bool single_right = left.RecordIndex == list.Count - 1;
      const uint16_t at = left.RecordIndex + 1;
      if (left.Operand.Kind == kOpDyn)
        FreeTemp(list, env_.types, static_cast<uint8_t>(left.Operand.Value), left.Operand.VType);
      if (single_right && list.Last().Dest.Kind != kOpW) {
        InsertAt(list, at);
        list[at].Op = kMoveSe;
        list[at].Dest = NewOpWTyped(s);
        list[at].Src1 = left.Operand;
        left.Operand = NewOpWTyped(s);
      } else {
        // The right operand's code has used scratch bytes of its own and freed them; the
        // widened left operand lives across that code, so it takes none of them.
        const auto in_use = list.TempsInUse;
        for (uint8_t b = 1; b <= list.TempBytesNeeded; ++b) list.TempsInUse.set(b);
        const uint8_t t = AllocTemp(list, env_.types, s, status);
        list.TempsInUse = in_use;
        if (!status.ok()) return;
        for (uint8_t b = t; b < t + TypeSize(s); ++b) list.TempsInUse.set(b);
        InsertAt(list, at);
        list[at].Op = kMoveSe;
        list[at].Dest = NewOpDynTyped(t, s);
        list[at].Src1 = left.Operand;
        left.Operand = NewOpDynTyped(t, s);
        left.RecordIndex = at;
        left.Kind = 1;
        KeepTempsAcrossCalls(list, static_cast<uint16_t>(at + 1));
      }
    }
  }
  // 3. The operation record: Src1 the left operand, Src2 the right one, Dest W.
  MoveResultToWFromSrc2(list);
  CODE_RECORD& rec = list.Last();
  rec.Src1 = left.Operand;
  rec.Op = op;
  // 4. The result type.
  const uint16_t lt = CountingType(rec.Src1.VType), rt = CountingType(rec.Src2.VType);
  rec.Dest = NewOpWTyped(lt > rt ? lt : rt);
  uint16_t pointer_type = 0;
  if (IsPointerType(rec.Src2.VType)) pointer_type = rec.Src2.VType;
  else if (IsPointerType(rec.Src1.VType)) pointer_type = rec.Src1.VType;
  // 5. A narrow left operand saved for nothing is read where it was made.
  if (left.Kind == 1 && left.RecordIndex == list.Count - 1 && TypeSize(left.Operand.VType) < 2) {
    CODE_RECORD& saved = list[left.RecordIndex];
    const uint16_t op_index = list.Count;
    if (saved.Op == kMove && saved.Src1.VType < kTypeByte) {
      if (list[op_index].Src2.Kind != kOpW) {
        FreeTemp(list, env_.types, static_cast<uint8_t>(left.Operand.Value), left.Operand.VType);
        saved.Dest = NewOpWTyped(kTypeByte);
        list[op_index].Src1 = NewOpWTyped(kTypeByte);
      }
    } else if (saved.Op == kMove && saved.Src2.Kind == kOpNone) {
      if (saved.Src1.Kind != kOpW || list[op_index].Src2.Kind != kOpW) {
        FreeTemp(list, env_.types, static_cast<uint8_t>(left.Operand.Value), left.Operand.VType);
        list[op_index].Src1 = saved.Src1;
        // The operation reads the copy's source as the copy saw it: its low bytes when the copy
        // cut it (a cast to a narrower type), with the copy's signedness.
        if (TypeSize(saved.Src1.VType) >= TypeSize(left.Operand.VType))
          list[op_index].Src1.VType = left.Operand.VType;
        EraseAt(list, left.RecordIndex);
      }
    } else if (saved.Op != kNop && saved.Op != kMove && saved.Op != kMoveSe &&
               list[op_index].Label == 0 && list[op_index].Src2.Kind != kOpW) {
      FreeTemp(list, env_.types, static_cast<uint8_t>(left.Operand.Value), left.Operand.VType);
      const uint16_t type = widened ? widened : list[op_index].Src1.VType;
      saved.Dest = NewOpWTyped(type);
      list[op_index].Src1 = NewOpWTyped(type);
    }
  }
  // 6. Simplifications.
  CODE_RECORD& now = list.Last();
  if (now.Src1.VType == kTypeBit || now.Src2.VType == kTypeBit) SimplifyBitOperand(list, status);
  else SimplifyConstOperand(list, status);
  if (status.ok() && pointer_type != 0 && !IsPlain(list.Last()) &&
      !IsComparisonOp(list.Last().Op))
    list.Last().Dest.VType = pointer_type;
}

// A one-bit operand of + or - is made the value 0 or 1 in W in its place. Adding or taking
// away 0 keeps the other operand.
void ExprParser::Impl::SimplifyBitOperand(EXPR_RECORD& list, Status& status) {
  CODE_RECORD r = list.Last();
  if (r.Op != kAdd && r.Op != kSub) return;
  const bool bit1 = r.Src1.VType == kTypeBit, bit2 = r.Src2.VType == kTypeBit;
  if (bit1 && bit2) return;
  const OPERAND& other = bit1 ? r.Src2 : r.Src1;
  const OPERAND& bit = bit1 ? r.Src1 : r.Src2;
  if (bit.Kind == kOpConst) {
    // A constant bit: adding 0 keeps the other operand, 1 is an ordinary byte constant.
    if ((bit.Value & 1) == 0 && (r.Op == kAdd || bit2)) {
      MakePlain(list.Last(), other);
    } else if (bit1) {
      list.Last().Src1 = NewOpConst8(bit.Value & 1);
    } else {
      list.Last().Src2 = NewOpConst8(bit.Value & 1);
    }
    return;
  }
  if (other.Kind == kOpW) return;
  const uint16_t wide_type = other.VType;
  MakePlain(list.Last(), bit);
  MakeRValue(env_, list, status);
  if (!status.ok()) return;
  MoveResultToW(list);
  NewCodeRecord(list);
  CODE_RECORD& op = list.Last();
  op.Op = r.Op;
  op.Dest = NewOpWTyped(wide_type);
  op.Src1 = bit1 ? NewOpWTyped(kTypeByte) : other;
  op.Src2 = bit1 ? other : NewOpWTyped(kTypeByte);
}

void ExprParser::Impl::SimplifyConstOperand(EXPR_RECORD& list, Status& status) {
  CODE_RECORD& r = list.Last();
  const bool c_left = r.Src1.Kind == kOpConst;
  const bool c_right = !c_left && r.Src2.Kind == kOpConst;
  if (!c_left && !c_right) return;
  OPERAND& constant = c_left ? r.Src1 : r.Src2;
  const OPERAND other = c_left ? r.Src2 : r.Src1;
  if (constant.VType == kTypeFloat) return;
  const uint8_t op = r.Op;
  int64_t c = ConstOperandValue(constant);
  const uint16_t T = other.VType;
  int64_t max = 0, min = 0;
  const bool ranged = TypeRange(env_.types, T, max, min);
  if (ranged && IsSignedType(T)) {
    const uint16_t s = TypeSize(T);
    if (s < 8) {
      const int64_t half = int64_t{1} << (8 * s - 1), full = int64_t{1} << (8 * s);
      if (c >= half && c <= full - 1) c -= full;
    }
  }
  const bool ordering = op == kLess || op == kGreater || op == kLessEq || op == kGreaterEq;
  if (c_left && ordering) {
    std::swap(r.Src1, r.Src2);
    r.Op = MirrorComparison(op);
    return;
  }
  if (!ranged) return;

  // Warnings, by the comparison as written.
  if (c_right) {
    if (op == kLess && c <= min) Warn(ec::kWarnNeverLess);
    if ((op == kGreater && c >= max) || (op == kGreaterEq && c > max)) Warn(ec::kWarnNeverGreater);
    if (IsComparisonOp(op)) constant.VType = T;
  } else if (op == kEqual || op == kNotEqual) {
    constant.VType = T;
  }

  auto to_other = [&]() { MakePlain(r, other); };
  auto to_const = [&](uint32_t v) { MakePlain(r, NewOpConstTyped(v, kTypeByte)); };
  // Equality with a constant the other operand's type cannot hold is decided: the constant is
  // not cut to that type (x == -1 for an unsigned byte x is false, not x == 255).
  if ((op == kEqual || op == kNotEqual) && (c < min || c > max)) {
    to_const(op == kNotEqual ? 1 : 0);
    return;
  }
  auto set_const = [&](uint8_t new_op, int64_t v) {
    r.Op = new_op;
    constant.Value = static_cast<uint32_t>(v);
  };
  const bool is_unsigned = !IsSignedType(T);
  const bool pow2 = c > 0 && c <= 0xFFFFFFFF && IsPowerOfTwo(static_cast<uint32_t>(c));

  switch (op) {
    case kAdd:
      if (c == 0) to_other();
      return;
    case kSub:
      if (c == 0 && c_right) to_other();
      return;
    case kMul:
      if (c == 0) {
        to_const(0);
      } else if (c == 1) {
        to_other();
      } else if (is_unsigned && pow2 && (TypeSize(r.Src1.VType) > 1 || c == 2) &&
                 TypeSize(T) >= TypeSize(r.Dest.VType)) {
        // An operand narrower than the product stays a multiply: the shift would run at the
        // operand's width and lose the bits shifted above it.
        if (c_left) std::swap(r.Src1, r.Src2);
        r.Op = kShl;
        const uint8_t n = Log2Int(static_cast<uint32_t>(c));
        uint16_t count_type = TypeForConst(n);
        if (TypeSize(count_type) == 1 && TypeSize(r.Dest.VType) == 2) count_type = r.Dest.VType;
        r.Src2 = NewOpConstTyped(n, count_type);
      }
      return;
    case kDiv:
    case kMod:
      if (c == 0) {
        if (c_right) status.Set(ec::kDivideByZero);
        else to_const(0);
        return;
      }
      if (!c_right) return;
      if (op == kDiv && c == 1) {
        to_other();
      } else if (is_unsigned && pow2) {
        if (op == kDiv) {
          r.Op = kShr;
          r.Src2 = NewOpConstTyped(Log2Int(static_cast<uint32_t>(c)), kTypeByte);
        } else {
          r.Op = kBitAnd;
          r.Src2 = NewOpConstTyped(static_cast<uint32_t>(c - 1), constant.VType);
        }
      }
      return;
    default: break;
  }
  if (!c_right || !ordering) return;
  if (op == kLess && c == 1 && min == 0) set_const(kEqual, 0);
  else if (op == kLess && c == max) set_const(kNotEqual, max);
  else if (op == kGreater && c == min) set_const(kNotEqual, min);
  else if (op == kLessEq && c == min) set_const(kEqual, min);
  else if (op == kGreaterEq && c == max) set_const(kEqual, max);
  else if (op == kLess && c <= min) to_const(0);
  else if (op == kLessEq && c < min) to_const(0);
  else if (op == kGreaterEq && c <= min) to_const(1);
  else if (op == kLessEq && c >= max) to_const(1);
  else if (op == kGreater && c < min) to_const(1);
  else if (op == kLess && c > max) to_const(1);
  else if (op == kGreater && c >= max) to_const(0);
  else if (op == kGreaterEq && c > max) to_const(0);
}

void ExprParser::Impl::BuildComparisonCondition(EXPR_RECORD& list, Status& status) {
  CODE_RECORD& r = list.Last();
  if (IsSignedType(r.Src1.VType) || IsSignedType(r.Src2.VType)) {
    if (r.Op == kLess) r.Op = kLessSigned;
    else if (r.Op == kLessEq) r.Op = kLessEqSigned;
  }
  if (IsPointerType(r.Src1.VType)) r.Src1.VType = kTypeBytePointer;
  if (IsPointerType(r.Src2.VType)) r.Src2.VType = kTypeBytePointer;
  NewCodeRecord(list);
  list.Last().Op = kBitTest;
  list.Last().Src1 = NewOpLabel(NewLabel());
  list.Last().Src2 = NewOpLabel(NewLabel());
}

// ---- + and - with pointer scaling --------------------------------------------------------------

void ExprParser::Impl::BuildAdditiveOperation(EXPR_RECORD& list, bool is_plus, VALUE_DESC& left,
                                              Status& status) {
  if (!status.ok()) return;
  if (list.Count == 0) {
    status.Set(ec::kNumeric);
    return;
  }
  auto step_of = [&](OPERAND& operand) -> uint32_t {
    if (operand.Kind != kOpVar && operand.Kind != kOpDyn && operand.Kind != kOpVarAddress)
      return 1;
    if (IsPointerType(operand.VType)) {
      const uint32_t bits = ids_.GetTypeSizeBits(PointeeType(operand.VType));
      return bits == 0 ? 1 : (bits + 7) / 8;
    }
    if (operand.Kind == kOpVarAddress && IsArrayTypeRef(operand.VType)) {
      const IDENTIFIER_RECORD& r = ids_.Rec(operand.VType);
      const uint32_t bits = r.Entries ? ids_.GetTypeSizeBits(operand.VType) / r.Entries
                                      : ids_.GetTypeSizeBits(r.TypeId);
      operand.VType = PointerToType(ElementTypeOfArray(operand.VType));
      return bits == 0 ? 1 : (bits + 7) / 8;
    }
    return 1;
  };
  const uint32_t left_step = step_of(left.Operand);
  const uint32_t right_step = step_of(list.Last().Dest);
  const bool left_pointer = IsPointerType(left.Operand.VType);
  const bool right_pointer = IsPointerType(list.Last().Dest.VType);

  auto scale_last = [&](uint32_t step) {
    if (step == 1) return;
    VALUE_DESC value;
    PopOperand(env_, list, value, status);
    if (!status.ok()) return;
    SetConstOperand(list, 3, static_cast<int32_t>(step & 0xFF), kTypeByte);
    list.Last().Dest.VType = step > 255 ? kTypeWord : kTypeByte;
    list.Last().Dest.Value = step;
    BuildBinaryOperation(list, value, kMul, status);
  };

  if (right_pointer && right_step != 1 && !left_pointer) {
    VALUE_DESC pointer;
    PopOperand(env_, list, pointer, status);
    if (!status.ok()) return;
    NewCodeRecord(list);
    list.Last().Dest = left.Operand;
    scale_last(right_step);
    left = pointer;
  } else if (left_pointer && left_step != 1 && !right_pointer) {
    scale_last(left_step);
  }
  if (!status.ok()) return;
  BuildBinaryOperation(list, left, is_plus ? kAdd : kSub, status);
  if (!status.ok()) return;
  if (!is_plus && left_pointer && right_pointer && left_step == right_step && left_step != 1) {
    VALUE_DESC difference;
    PopOperand(env_, list, difference, status);
    if (!status.ok()) return;
    difference.Operand.VType = PointerType();
    SetConstOperand(list, 3, static_cast<int32_t>(left_step), kTypeByte);
    BuildBinaryOperation(list, difference, kDiv, status);
    if (status.ok()) list.Last().Dest.VType = PointerType();
  }
}

}  // namespace jx::fe
