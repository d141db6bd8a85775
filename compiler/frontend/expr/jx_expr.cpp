// The entry points and the precedence levels from the comma down to the multiplicative level,
// with the logical and conditional operators.
#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>
#include <vector>

#include "compiler/codegen/ir/jx_ir_convert.h"
#include "compiler/codegen/ir/jx_ir_indirect.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/codegen/ir/jx_ir_values.h"
#include "compiler/frontend/expr/jx_expr_impl.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "common/picfloat/jx_picfloat.h"

namespace jx::fe {

using namespace jx::ir;

namespace {

// Runs F with a status of the intermediate code's kind and hands the outcome back as the
// front end's status byte, with the detail text in the compile's diagnostics.
template <typename F>
void RunWithStatus(CompileContext& ctx, uint8_t& status, F f) {
  if (status != kNoError) return;
  Status st;
  try {
    f(st);
  } catch (const IrError& e) {
    st.Set(e.code(), e.detail());
  }
  status = st.code;
  if (!st.ok() && !st.detail.empty()) SetInternalErrorTag(ctx, st.detail);
}

// A float constant's value truncated toward zero, kept inside 32 bits.
int32_t TruncateFloat(uint32_t bits) {
  double v = std::trunc(PicFloatToReal(bits));
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

struct LevelOperator {
  uint8_t token;
  uint8_t op;
};

// Levels 0 (bit or) to 7 (multiplicative) and their operators.
const std::vector<LevelOperator>& LevelOperators(int level) {
  static const std::vector<LevelOperator> kLevels[8] = {
      {{et::kBar, kBitOr}},
      {{et::kCaret, kXor}},
      {{et::kAmp, kBitAnd}},
      {{et::kEqEq, kEqual}, {et::kNotEq, kNotEqual}},
      {{et::kLess, kLess}, {et::kLessEq, kLessEq}, {et::kGreater, kGreater},
       {et::kGreaterEq, kGreaterEq}},
      {{et::kShl, kShl}, {et::kShr, kShr}},
      {{et::kPlus, kAdd}, {et::kMinus, kSub}},
      {{et::kStar, kMul}, {et::kSlash, kDiv}, {et::kPercent, kMod}},
  };
  return kLevels[level];
}

constexpr int kBitOrLevel = 0, kBitAndLevel = 2, kEqualityLevel = 3, kRelationalLevel = 4,
              kShiftLevel = 5, kAdditiveLevel = 6;

// Replaces every reference to label FROM by label TO in the list.
void RenameLabel(EXPR_RECORD& list, uint32_t from, uint32_t to) {
  for (uint16_t i = 1; i <= list.Count; ++i) {
    for (OPERAND* op : {&list[i].Dest, &list[i].Src1, &list[i].Src2})
      if (op->Kind == kOpLab && op->Value == from) op->Value = to;
  }
}

// Inserts an empty record at INDEX (1..Count+1), moving the later records up.
void InsertRecord(EXPR_RECORD& list, uint16_t index) {
  NewCodeRecord(list);
  for (uint16_t i = list.Count; i > index; --i) list[i] = list[i - 1];
  list[index] = CODE_RECORD{};
}

// Removes record INDEX, moving the later records down.
void EraseRecord(EXPR_RECORD& list, uint16_t index) {
  if (index == 0 || index > list.Count) return;
  for (uint16_t i = index; i < list.Count; ++i) list[i] = list[i + 1];
  RemoveLastRecord(list);
}

void SetConstResult(EXPR_RECORD& list, uint32_t value) {
  if (list.Count > 0 && IsPlain(list.Last()) && list.Last().Dest.Kind == kOpConst) {
    list.Last().Dest = NewOpConstTyped(value, kTypeByte);
    return;
  }
  NewCodeRecord(list);
  list.Last().Dest = NewOpConstTyped(value, kTypeByte);
}

// Where a list stood before an operand that is parsed and then dropped (the unused side of a
// constant condition): cutting back also frees the scratch bytes the dropped code took.
struct ListMark {
  uint16_t count;
  std::bitset<40> temps;
  uint8_t indirect;
};

ListMark MarkList(const EXPR_RECORD& list) { return {list.Count, list.TempsInUse, list.IndirectIndex}; }

void CutBack(EXPR_RECORD& list, const ListMark& mark) {
  list.Count = mark.count;
  list.TempsInUse = mark.temps;
  list.IndirectIndex = mark.indirect;
}

// The type of a conditional expression whose operands have types A and B: a pointer operand's
// type, else the larger of two integer or float types (never narrower than a byte), as a
// two-operand operation types its result.
uint16_t ConditionalResultType(uint16_t a, uint16_t b) {
  if (IsPointerType(a)) return a;
  if (IsPointerType(b)) return b;
  if (a > kTypeFloat || b > kTypeFloat) return a;
  const uint16_t larger = std::max(a, b);
  return larger < kTypeByte ? uint16_t{kTypeByte} : larger;
}

}  // namespace

// ---- Token helpers -----------------------------------------------------------------------

uint8_t ExprParser::Impl::Take(Status& status, uint32_t* value) {
  uint8_t code = 0, st = kNoError;
  uint32_t v = 0;
  GetToken(ctx_, code, v, st);
  if (st != kNoError) status.Set(st);
  if (value) *value = v;
  return code;
}

void ExprParser::Impl::Flag(Status& status, uint8_t code) {
  if (!status.ok()) return;
  uint8_t st = kNoError;
  FlagError(ctx_, st, code);
  status.Set(code);
}

void ExprParser::Impl::Warn(uint8_t code) { ReportError(ctx_, code, kAtErrorPosition); }

// ---- Entry points ------------------------------------------------------------------------

void ExprParser::Impl::ParseValueExpression(EXPR_RECORD& list, uint16_t wanted,
                                            Status& status) {
  InitExprRecord(list);
  st_.BitwiseOpSeen = st_.ShiftOpSeen = false;
  ParseComma(list, status);
  if (!status.ok() || list.Count == 0) return;
  if (IsPlain(list.Last()) && list.Last().Dest.Kind == kOpPtrW) {
    list.Last().Src1 = list.Last().Dest;
    LoadIndirectToFSR(env_, list);
    list.Last().Dest = list.Last().Src1;
    list.Last().Src1 = NewOpNone();
  }
  const CODE_RECORD& last = list.Last();
  // An element of a user memory space is read by a call of its space's routine.
  if (last.Dest.VType != wanted || IsConditionOp(last.Op) ||
      (IsPlain(last) && last.Dest.Kind == kOpUsa)) {
    MakeRValue(env_, list, status);
    if (wanted != 0) ConvertExprType(env_, list, wanted, 0, status);
  }
}

void ExprParser::Impl::ParseExpressionStatement(EXPR_RECORD& list, Status& status,
                                                ExprLabel* label) {
  InitExprRecord(list);
  st_.BitwiseOpSeen = st_.ShiftOpSeen = false;
  st_.SideEffectSeen = false;
  label_out_ = label;
  try {
    ParseComma(list, status);
  } catch (...) {
    label_out_ = nullptr;
    throw;
  }
  label_out_ = nullptr;
  if (label && label->defined) {
    status = Status{};  // the label signal ends here
    return;
  }
  if (!status.ok() || list.Count == 0) return;
  if (IsConditionOp(list.Last().Op)) MakeRValue(env_, list, status);
  if (!status.ok()) return;
  if (list.Count >= 2 && IsPlain(list.Last())) {
    CODE_RECORD& before = list[list.Count - 1];
    if (before.Op == kIncPrel) before.Op = kInc;
    else if (before.Op == kDecPrel) before.Op = kDec;
  }
  if (list.Count == 1 && list.Last().Dest.Kind == kOpFunct) {
    ReportError(ctx_, ec::kExpectParen, kAtErrorPosition);
  } else if (!st_.SideEffectSeen) {
    Warn(ec::kWarnNoEffect);
  }
}

void ExprParser::Impl::ParseCondition(EXPR_RECORD& list, bool bare, Status& status) {
  InitExprRecord(list);
  st_.BitwiseOpSeen = st_.ShiftOpSeen = false;
  st_.AssignmentSeen = false;
  if (!bare && Peek() == et::kLParen) {
    Take(status);
    ParseComma(list, status);
    if (status.ok()) {
      if (Peek() == et::kRParen) Take(status);
      else Flag(status, ec::kCloseParen);
    }
  } else {
    ParseComma(list, status);
  }
  MakeCondition(env_, list, status);
  if (!status.ok()) return;
  if (st_.AssignmentSeen) Warn(ec::kWarnAssignInCondition);
  if (list.Count == 1 && IsPlain(list.Last()) && list.Last().Dest.Kind == kOpConst)
    Warn(list.Last().Dest.Value != 0 ? ec::kWarnAlwaysTrue : ec::kWarnAlwaysFalse);
}

int32_t ExprParser::Impl::ParseConstantExpression(Status& status) {
  EXPR_RECORD list;
  InitExprRecord(list);
  FlagGuard mode(st_.ConstExpressionMode, true);
  st_.BitwiseOpSeen = st_.ShiftOpSeen = false;
  ParseConditional(list, status);
  if (!status.ok()) return 0;
  if (!IsConstExpression(list)) {
    status.Set(ec::kNotConstant);
    return 0;
  }
  const OPERAND& v = list.Last().Dest;
  if (v.VType == kTypeFloat) return TruncateFloat(v.Value);
  return static_cast<int32_t>(v.Value);
}

int32_t ExprParser::Impl::ParseConstantOrAddress(bool& is_address, uint16_t& offset,
                                                 Status& status) {
  is_address = false;
  offset = 0;
  EXPR_RECORD list;
  InitExprRecord(list);
  FlagGuard mode(st_.ConstExpressionMode, true);
  st_.BitwiseOpSeen = st_.ShiftOpSeen = false;
  ParseConditional(list, status);
  if (!status.ok()) return 0;
  const OPERAND& v = list.Last().Dest;
  if (list.Count != 1 || !IsPlain(list.Last()) ||
      (v.Kind != kOpConst && v.Kind != kOpVarAddress)) {
    status.Set(ec::kNotConstant);
    return 0;
  }
  is_address = v.Kind == kOpVarAddress;
  offset = v.Offset;
  if (v.Kind == kOpConst && v.VType == kTypeFloat) return TruncateFloat(v.Value);
  return static_cast<int32_t>(v.Value);
}

uint32_t ExprParser::Impl::ParseFloatConstant(Status& status) {
  EXPR_RECORD list;
  InitExprRecord(list);
  FlagGuard mode(st_.ConstExpressionMode, true);
  st_.BitwiseOpSeen = st_.ShiftOpSeen = false;
  ParseConditional(list, status);
  if (!status.ok()) return 0;
  const OPERAND& v = list.Last().Dest;
  if (list.Count != 1 || !IsPlain(list.Last()) ||
      (v.Kind != kOpConst && v.Kind != kOpVarAddress)) {
    status.Set(ec::kNotConstant);
    return 0;
  }
  if (v.VType == kTypeFloat) return v.Value;
  return RealToPicFloat(static_cast<double>(static_cast<int32_t>(v.Value)));
}

void ExprParser::Impl::ParseConstantOperand(OPERAND& operand, Status& status,
                                            bool postfix_only, ExprLabel* label) {
  operand = OPERAND{};
  EXPR_RECORD list;
  InitExprRecord(list);
  st_.BitwiseOpSeen = st_.ShiftOpSeen = false;
  label_out_ = label;
  try {
    if (postfix_only) ParsePostfix(list, status);
    else ParseConditional(list, status);
  } catch (...) {
    label_out_ = nullptr;
    throw;
  }
  label_out_ = nullptr;
  if (label && label->defined) {
    status = Status{};  // the label signal ends here
    return;
  }
  if (!status.ok()) return;
  const OPERAND& v = list.Last().Dest;
  if (list.Count != 1 || !IsPlain(list.Last()) ||
      (v.Kind != kOpConst && v.Kind != kOpVar && v.Kind != kOpVarAddress)) {
    status.Set(ec::kNotConstant);
    return;
  }
  operand = v;
}

// ---- Levels ------------------------------------------------------------------------------

void ExprParser::Impl::ParseComma(EXPR_RECORD& list, Status& status) {
  const uint16_t start = list.Count;
  ParseAssignment(list, status);
  if (status.ok() && Peek() == et::kComma && list.Count > start) {
    if (IsConditionOp(list.Last().Op)) MakeRValue(env_, list, status);
    if (!status.ok()) return;
    Take(status);
    const uint16_t before = list.Count;
    ParseComma(list, status);
    if (status.ok() && list.Count == before) Flag(status, ec::kNumeric);
  }
}

void ExprParser::Impl::ParseAssignment(EXPR_RECORD& list, Status& status) {
  NestingGuard nesting(nesting_, kMaxNesting, status);
  ParseConditional(list, status);
  if (!status.ok()) return;
  const uint8_t token = Peek();
  if (token == et::kAssign) st_.AssignmentSeen = true;
  if (token < et::kDivAssign || token > et::kAssign) return;
  if (!IsLValueResult(list)) {
    status.Set(ec::kNotLValue);
    return;
  }
  st_.SideEffectSeen = true;
  const uint16_t target_entry = FunctionPointerReference(list);
  VALUE_DESC target;
  PopLValue(env_, list, target, status);
  if (!status.ok()) return;
  st_.AssignTargetType = target.Operand.VType;
  if (token == et::kAssign) {
    Take(status);
    ParseAssignment(list, status);
  } else {
    ParseCompoundAssignment(list, target, status);
  }
  BuildStore(list, target, status, target_entry);
}

void ExprParser::Impl::ParseConditional(EXPR_RECORD& list, Status& status) {
  NestingGuard nesting(nesting_, kMaxNesting, status);
  ParseLogicalOr(list, status);
  if (!status.ok() || Peek() != et::kQuestion) return;
  if (st_.AssignTargetType < kTypeByte) st_.AssignTargetType = kTypeByte;
  const ListMark start = MarkList(list);
  VALUE_DESC cond;
  PopCondition(env_, list, cond, status);
  if (!status.ok()) return;
  NewCodeRecord(list);
  const uint16_t placeholder = list.Count;
  Take(status);
  ParseConditional(list, status);
  if (!status.ok()) return;

  if (cond.Kind == 0) {
    const bool take_middle = cond.Operand.Value != 0;
    if (!take_middle) CutBack(list, start);
    const ListMark second = MarkList(list);
    if (Peek() != et::kColon) {
      Flag(status, ec::kExpectColon);
      return;
    }
    Take(status);
    ParseConditional(list, status);
    if (take_middle) CutBack(list, second);
    if (status.ok() && placeholder < list.Count && list[placeholder].Op == kNop &&
        list[placeholder].Label == 0 && list[placeholder].Dest.Kind == kOpNone)
      EraseRecord(list, placeholder);
    return;
  }

  // The middle operand stays in its own type until the third one is known: both are then
  // converted to the type of the whole expression.
  MakeRValue(env_, list, status);
  if (!status.ok()) return;
  const uint16_t middle_type = list.Last().Dest.VType;
  const uint16_t middle_count = list.Count;
  const CODE_RECORD middle_last = list.Last();
  MoveResultToW(list);
  const CODE_RECORD test = list[cond.CondIndex];
  list[placeholder].Label = static_cast<uint16_t>(test.Src2.Value);
  const uint16_t end_label = NewLabel();
  NewCodeRecord(list);
  const uint16_t jump = list.Count;
  list.Last().Op = kGoto;
  list.Last().Dest = NewOpLabel(end_label);
  if (Peek() != et::kColon) {
    Flag(status, ec::kExpectColon);
    return;
  }
  Take(status);
  uint16_t third = list.Count + 1;
  ParseConditional(list, status);
  MakeRValue(env_, list, status);
  if (!status.ok()) return;
  const uint16_t result_type = ConditionalResultType(middle_type, list.Last().Dest.VType);
  // A constant operand is converted at once (a negative one into an unsigned type too).
  auto convert = [&]() {
    OPERAND& d = list.Last().Dest;
    if (d.VType == result_type) return;
    if (IsPlain(list.Last()) && d.Kind == kOpConst && d.VType >= kTypeByte && d.VType <= kTypeSDWord &&
        result_type >= kTypeByte && result_type <= kTypeSDWord) {
      d.Value = CutConstToType(ConstOperandValue(d), result_type);
      d.VType = result_type;
      return;
    }
    ConvertExprType(env_, list, result_type, 0, status);
  };
  convert();
  if (!status.ok()) return;
  MoveResultToW(list);
  if (middle_type != result_type) {
    // The middle operand is converted at the end of its own code, before its move into W and
    // the jump over the third operand: the records from the jump on are set aside and
    // appended again.
    std::vector<CODE_RECORD> rest(list.Items.begin() + jump, list.Items.begin() + list.Count + 1);
    list.Count = middle_count;
    list.Last() = middle_last;
    convert();
    if (!status.ok()) return;
    MoveResultToW(list);
    third = static_cast<uint16_t>(third + (list.Count + 1 - jump));
    for (const CODE_RECORD& record : rest) {
      NewCodeRecord(list);
      list.Last() = record;
    }
  }
  if (third <= list.Count) {
    if (list[third].Label != 0) InsertRecord(list, third);
    list[third].Label = static_cast<uint16_t>(test.Src1.Value);
  }
  PushLastResult(list);
  list.Last().Label = end_label;
  PushLastResult(list);
}

void ExprParser::Impl::ParseLogicalOr(EXPR_RECORD& list, Status& status) {
  ParseLogicalAnd(list, status);
  while (status.ok() && Peek() == et::kLogOr) {
    const CODE_RECORD& last = list.Last();
    if (list.Count > 0 && IsPlain(last) && last.Dest.Kind == kOpConst && last.Dest.Value != 0) {
      Take(status);
      const ListMark mark = MarkList(list);
      ParseLogicalAnd(list, status);
      CutBack(list, mark);
      list.Last().Dest = NewOpConstTyped(1, kTypeByte);
      continue;
    }
    VALUE_DESC left;
    PopCondition(env_, list, left, status);
    if (!status.ok()) return;
    NewCodeRecord(list);
    Take(status);
    ParseLogicalAnd(list, status);
    BuildLogicalOperation(list, kLogOr, left, status);
  }
}

void ExprParser::Impl::ParseLogicalAnd(EXPR_RECORD& list, Status& status) {
  ParseBinaryLevel(kBitOrLevel, list, status);
  while (status.ok() && Peek() == et::kLogAnd) {
    const CODE_RECORD& last = list.Last();
    if (list.Count > 0 && IsPlain(last) && last.Dest.Kind == kOpConst && last.Dest.Value == 0 &&
        last.Dest.VType != kTypeFloat) {
      Take(status);
      const ListMark mark = MarkList(list);
      ParseBinaryLevel(kBitOrLevel, list, status);
      CutBack(list, mark);
      continue;
    }
    VALUE_DESC left;
    PopCondition(env_, list, left, status);
    if (!status.ok()) return;
    NewCodeRecord(list);
    Take(status);
    ParseBinaryLevel(kBitOrLevel, list, status);
    BuildLogicalOperation(list, kLogAnd, left, status);
  }
}

void ExprParser::Impl::ParseBinaryLevel(int level, EXPR_RECORD& list, Status& status) {
  auto operand = [&]() {
    if (level == 7) ParseUnary(list, status);
    else ParseBinaryLevel(level + 1, list, status);
  };
  operand();
  if (level == kRelationalLevel && st_.RelationalDisabled) return;
  const auto& ops = LevelOperators(level);
  while (status.ok()) {
    const uint8_t token = Peek();
    const LevelOperator* found = nullptr;
    for (const LevelOperator& o : ops)
      if (o.token == token) found = &o;
    if (!found) return;

    if (level <= kBitAndLevel) st_.BitwiseOpSeen = true;
    if (level == kShiftLevel) st_.ShiftOpSeen = true;
    if ((level == kEqualityLevel || level == kRelationalLevel) && st_.BitwiseOpSeen) {
      Warn(ec::kWarnPrecedence);
      st_.BitwiseOpSeen = false;
    }
    if (level >= kAdditiveLevel && (st_.BitwiseOpSeen || st_.ShiftOpSeen)) {
      Warn(ec::kWarnPrecedence);
      st_.BitwiseOpSeen = st_.ShiftOpSeen = false;
    }

    if (list.Count > 0 && IsPlain(list.Last()) && list.Last().Dest.Kind != kOpVarAddress &&
        IsStructType(list.Last().Dest.VType)) {
      status.Set(ec::kFieldRequired);
      return;
    }
    VALUE_DESC left;
    PopOperand(env_, list, left, status);
    if (!status.ok()) return;
    Take(status);
    operand();
    if (!status.ok()) return;
    if (list.Count == 0) {
      status.Set(ec::kNumeric);
      return;
    }
    if (level == kShiftLevel) {
      // The scratch byte of a 4-byte shift is sized by the shifted value and by the target of
      // the assignment (the last one parsed, also for a shift outside any assignment); a
      // structure target is no integer the shift could be made in and does not count.
      const uint16_t left_type = left.Operand.VType;
      const uint16_t target_type =
          IsStructType(st_.AssignTargetType) ? left_type : st_.AssignTargetType;
      const uint16_t wider = TypeSize(target_type) >= TypeSize(left_type) ? target_type : left_type;
      const bool cgen_added = ReserveShiftScratch(list, wider, list.Last().Dest.VType, status);
      if (!status.ok()) return;
      BuildBinaryOperation(list, left, found->op, status);
      if (status.ok() && cgen_added && list.Count >= 2 && IsPlain(list.Last()) &&
          list.Last().Dest.Kind == kOpConst && list[list.Count - 1].Op == kCGen) {
        EraseRecord(list, list.Count - 1);
      }
    } else if (level == kAdditiveLevel) {
      BuildAdditiveOperation(list, found->op == kAdd, left, status);
    } else {
      BuildBinaryOperation(list, left, found->op, status);
    }
  }
}

bool ExprParser::Impl::ReserveShiftScratch(EXPR_RECORD& list, uint16_t type_a, uint16_t type_b,
                                           Status& status) {
  const uint16_t before = list.Count;
  EmitCGenScratch32(list, env_.types, type_a, type_b, status);
  if (!status.ok() || list.Count == before) return false;
  if (list.Last().Op == kCGen && list.Count >= 2) {
    // The reservation goes ahead of the right operand, which stays the last record.
    std::swap(list[list.Count], list[list.Count - 1]);
    std::swap(list[list.Count].Label, list[list.Count - 1].Label);
  }
  return true;
}

// ---- && and || -----------------------------------------------------------------------------

void ExprParser::Impl::BuildLogicalOperation(EXPR_RECORD& list, uint8_t op, VALUE_DESC& left,
                                             Status& status) {
  if (!status.ok()) return;
  if (list.Count == 0) {
    status.Set(ec::kNumeric);
    return;
  }
  const bool is_and = op == kLogAnd;
  const uint16_t placeholder = left.Kind == 2 ? left.CondIndex + 1 : left.RecordIndex + 1;
  const bool right_const = IsPlain(list.Last()) && list.Last().Dest.Kind == kOpConst;
  const bool left_const = left.Kind == 0 && left.Operand.Kind == kOpConst;
  const uint32_t right_value = right_const ? list.Last().Dest.Value : 0;
  const uint32_t left_value = left.Operand.Value;

  // The left condition's exits: the one that goes on to the right operand (&&: true, ||: false)
  // and the one that decides the result.
  auto go_on_exit = [&](const CODE_RECORD& test) {
    return static_cast<uint16_t>(is_and ? test.Src2.Value : test.Src1.Value);
  };
  auto deciding_exit = [&](const CODE_RECORD& test) {
    return static_cast<uint16_t>(is_and ? test.Src1.Value : test.Src2.Value);
  };
  // The right operand's code starts at the placeholder: the left's go-on exit lands there.
  auto enter_right_operand = [&](uint16_t label) {
    if (list[placeholder].Label != 0) InsertRecord(list, placeholder);
    list[placeholder].Label = label;
  };

  // The placeholder goes when the right operand was a single constant.
  auto drop_placeholder = [&]() {
    if (placeholder == list.Count - 1 && list[placeholder].Op == kNop &&
        list[placeholder].Label == 0 && list[placeholder].Dest.Kind == kOpNone)
      EraseRecord(list, placeholder);
  };

  if (right_const && left_const) {
    const bool a = left_value != 0, b = right_value != 0;
    list.Last().Dest = NewOpConstTyped(is_and ? (a && b) : (a || b), kTypeByte);
    drop_placeholder();
    return;
  }
  const bool decided = is_and ? ((left_const && left_value == 0) || (right_const && right_value == 0))
                              : ((left_const && left_value != 0) || (right_const && right_value != 0));
  if (decided) {
    if (left.Kind == 2) {
      // The left condition is still evaluated (its operands may have side effects and a
      // combined condition has jumps of its own); both of its exits lead on to the constant.
      const CODE_RECORD test = list[left.CondIndex];
      if (placeholder + 1 < list.Count) {
        // The right operand has code of its own before its constant (x++, 1): it runs only
        // where the left condition does not decide, so the left's deciding exit goes past it.
        enter_right_operand(go_on_exit(test));
        const uint16_t result = list.Count;
        InsertRecord(list, result);
        list[result].Label = deciding_exit(test);
        SetConstResult(list, is_and ? 0 : 1);
        return;
      }
      RenameLabel(list, test.Src2.Value, test.Src1.Value);
      uint16_t at = placeholder;
      if (at > list.Count) {
        NewCodeRecord(list);
        at = list.Count;
      } else if (list[at].Label != 0) {
        InsertRecord(list, at);
      }
      list[at].Label = static_cast<uint16_t>(test.Src1.Value);
    }
    SetConstResult(list, is_and ? 0 : 1);
    drop_placeholder();
    return;
  }

  MakeCondition(env_, list, status);
  if (!status.ok()) return;
  if (left_const) {
    // The constant side is neutral (true for &&, false for ||): the right condition stands.
    return;
  }
  if (IsPlain(list.Last()) && list.Last().Dest.Kind == kOpConst) {
    // A neutral constant on the right: the left condition is the result.
    if (list.Count == placeholder + 1) {
      list.Count = left.CondIndex;
      return;
    }
    // The right operand has code of its own (side effects before its constant), which runs
    // only where the left condition does not decide: the result becomes a 0/1 value.
    const CODE_RECORD test = list[left.CondIndex];
    enter_right_operand(go_on_exit(test));
    RemoveLastRecord(list);
    const uint16_t end_label = NewLabel();
    EmitMove(list, NewOpW(), NewOpConst8(is_and ? 1 : 0));
    NewCodeRecord(list);
    list.Last().Op = kGoto;
    list.Last().Dest = NewOpLabel(end_label);
    EmitMove(list, NewOpW(), NewOpConst8(is_and ? 0 : 1));
    SetRecordLabel(list, deciding_exit(test));
    PushWResult(list, kTypeByte);
    SetRecordLabel(list, end_label);
    PushWResult(list, kTypeByte);
    return;
  }
  const CODE_RECORD left_test = list[left.CondIndex];
  const CODE_RECORD right_test = list.Last();
  if (is_and) {
    RenameLabel(list, right_test.Src1.Value, left_test.Src1.Value);
  } else {
    RenameLabel(list, right_test.Src2.Value, left_test.Src2.Value);
  }
  enter_right_operand(go_on_exit(left_test));
}

// ---- The public face -------------------------------------------------------------------------

ExprParser::ExprParser(CompileContext& ctx, IdsTable& ids, Declarations& decl,
                       const jx::ir::IrEnv& env, jx::builtins::BuiltinTable& builtins,
                       jx::builtins::LibraryGenerators& generators, ExprState& state,
                       ExprHooks hooks)
    : impl_(std::make_unique<Impl>(ctx, ids, decl, env, builtins, generators, state,
                                   std::move(hooks))) {}

ExprParser::~ExprParser() = default;

void ExprParser::ParseValueExpression(EXPR_RECORD& list, uint16_t wanted_type, uint8_t& status) {
  RunWithStatus(impl_->ctx_, status,
                [&](Status& st) { impl_->ParseValueExpression(list, wanted_type, st); });
}

void ExprParser::ParseExpressionStatement(EXPR_RECORD& list, uint8_t& status, ExprLabel* label) {
  if (label) *label = ExprLabel{};
  RunWithStatus(impl_->ctx_, status,
                [&](Status& st) { impl_->ParseExpressionStatement(list, st, label); });
}

void ExprParser::ParseCondition(EXPR_RECORD& list, bool bare, uint8_t& status) {
  RunWithStatus(impl_->ctx_, status, [&](Status& st) { impl_->ParseCondition(list, bare, st); });
}

int32_t ExprParser::ParseConstantExpression(uint8_t& status) {
  int32_t value = 0;
  RunWithStatus(impl_->ctx_, status,
                [&](Status& st) { value = impl_->ParseConstantExpression(st); });
  return status == kNoError ? value : 0;
}

int32_t ExprParser::ParseConstantOrAddress(bool& is_address, uint16_t& offset, uint8_t& status) {
  int32_t value = 0;
  is_address = false;
  offset = 0;
  RunWithStatus(impl_->ctx_, status, [&](Status& st) {
    value = impl_->ParseConstantOrAddress(is_address, offset, st);
  });
  return status == kNoError ? value : 0;
}

uint32_t ExprParser::ParseFloatConstant(uint8_t& status) {
  uint32_t value = 0;
  RunWithStatus(impl_->ctx_, status, [&](Status& st) { value = impl_->ParseFloatConstant(st); });
  return status == kNoError ? value : 0;
}

std::string ExprParser::DataAddressRefused(uint64_t address) const {
  return impl_->hooks_.data_address_refused ? impl_->hooks_.data_address_refused(address) : std::string();
}

void ExprParser::ParseConstantOperand(OPERAND& operand, uint8_t& status) {
  RunWithStatus(impl_->ctx_, status, [&](Status& st) {
    impl_->ParseConstantOperand(operand, st, false, nullptr);
  });
}

void ExprParser::ParseAsmOperand(OPERAND& operand, uint8_t& status, ExprLabel* label) {
  if (label) *label = ExprLabel{};
  RunWithStatus(impl_->ctx_, status, [&](Status& st) {
    impl_->ParseConstantOperand(operand, st, true, label);
  });
}

void ExprParser::SetRelationalDisabled(bool disabled) {
  impl_->st_.RelationalDisabled = disabled;
}

void ExprParser::EmitConstTableCall(EXPR_RECORD& list, uint32_t n) {
  impl_->EmitConstTableCall(list, n);
}

}  // namespace jx::fe
