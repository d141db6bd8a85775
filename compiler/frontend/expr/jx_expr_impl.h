// Inside of the expression parser, shared by its files: the precedence levels (jx_expr.cpp),
// two-operand operations and folding (jx_expr_binary.cpp), operands and selectors
// (jx_expr_operand.cpp), calls (jx_expr_call.cpp), stores (jx_expr_assign.cpp) and the unary
// level (jx_expr_unary.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_types.h"
#include "compiler/frontend/expr/jx_expr.h"

namespace jx::fe {

// Token codes the parser reads.
namespace et {
inline constexpr uint8_t kAuto = 2, kVoid = 24, kSizeof = 29, kStruct = 19;
inline constexpr uint8_t kIdent = 41, kNumber = 42, kFloat = 43, kString = 44;
inline constexpr uint8_t kDivAssign = 45, kMulAssign = 46, kAndAssign = 47, kSubAssign = 48,
                         kAddAssign = 49, kXorAssign = 50, kOrAssign = 51, kShrAssign = 52,
                         kShlAssign = 53, kModAssign = 54, kAssign = 55, kSlash = 56,
                         kStar = 57, kLogAnd = 58, kDec = 59, kMinus = 60, kAmp = 61,
                         kArrow = 62, kInc = 63, kPlus = 64, kNot = 65, kNotEq = 66,
                         kPercent = 67, kEqEq = 68, kCaret = 69, kLogOr = 70, kBar = 71,
                         kGreaterEq = 72, kGreater = 73, kLessEq = 74, kLess = 75, kTilde = 76,
                         kShr = 77, kShl = 78, kLParen = 79, kRParen = 80, kLBracket = 81,
                         kRBracket = 82, kQuestion = 85, kColon = 86, kComma = 87, kDot = 88;
}  // namespace et

// Error codes the parser sets (rows of the error table).
namespace ec {
inline constexpr uint8_t kFloat = 1, kUndefined = 9, kNotConstant = 21, kExpectIdent = 22,
                         kExpectBracket = 24, kInternal = 36, kSubscriptRange = 37,
                         kExpectParen = 40, kNotLValue = 41, kNumeric = 43, kFunctionName = 44,
                         kExpectVariable = 45, kTooManyParams = 46, kNotMember = 47,
                         kExpectStruct = 48, kCloseParen = 49, kExpectColon = 50,
                         kBitNotHere = 51, kTooManySubscripts = 53, kDivideByZero = 54,
                         kNeedPointer = 55, kBadLabel = 61, kConstPointer = 78,
                         kExpectComma = 89, kConstRange = 90, kIndirection = 92,
                         kStructParam = 94, kTypeConversion = 104, kFieldRequired = 109;
inline constexpr uint8_t kWarnAssignInCondition = 133, kWarnAlwaysTrue = 135,
                         kWarnAlwaysFalse = 136, kWarnNeverLess = 137, kWarnNeverGreater = 138,
                         kWarnNoEffect = 139, kWarnPrecedence = 143;
}  // namespace ec

using jx::ir::CODE_RECORD;
using jx::ir::EXPR_RECORD;
using jx::ir::OPERAND;
using jx::ir::Status;
using jx::ir::VALUE_DESC;

// A constant operand's value as a 64-bit number: a signed type holds its value sign-extended
// to 32 bits (-200 may be a signed byte), every other type zero-extended.
inline int64_t ConstOperandValue(const OPERAND& op) {
  if (jx::ir::IsSignedType(op.VType)) return static_cast<int32_t>(op.Value);
  return static_cast<int64_t>(op.Value);
}

// VALUE converted to the integer type TYPE as the run time converts it: cut to the type's
// width, then sign-filled from the type's top bit when the type is signed.
inline uint32_t CutConstToType(int64_t value, uint16_t type) {
  const uint32_t bits = type == jx::ir::kTypeByte || type == jx::ir::kTypeSByte   ? 8
                        : type == jx::ir::kTypeWord || type == jx::ir::kTypeSWord ? 16
                                                                                  : 32;
  uint32_t v = static_cast<uint32_t>(value);
  if (bits == 32) return v;
  const uint32_t mask = (1u << bits) - 1;
  v &= mask;
  if (jx::ir::IsSignedType(type) && ((v >> (bits - 1)) & 1) != 0) v |= ~mask;
  return v;
}

// The operand is the object behind a byte or 16-bit pointer held in W.
inline bool IsPointerInW(uint8_t kind) {
  return kind == jx::ir::kOpPtrW || kind == jx::ir::kOpPtrW2;
}

// The record is a bit test or its negation (a condition rather than a value).
inline bool IsConditionOp(uint8_t op) {
  return op == jx::ir::kBitTest || op == jx::ir::kNotBitTest;
}

class ExprParser::Impl {
 public:
  Impl(CompileContext& ctx, IdsTable& ids, Declarations& decl, const jx::ir::IrEnv& env,
       jx::builtins::BuiltinTable& builtins, jx::builtins::LibraryGenerators& generators,
       ExprState& state, ExprHooks hooks)
      : ctx_(ctx), ids_(ids), decl_(decl), env_(env), builtins_(builtins), gen_(generators),
        st_(state), hooks_(std::move(hooks)) {}

  // Entry points (jx_expr.cpp).
  void ParseValueExpression(EXPR_RECORD& list, uint16_t wanted, Status& status);
  void ParseExpressionStatement(EXPR_RECORD& list, Status& status, ExprLabel* label);
  void ParseCondition(EXPR_RECORD& list, bool bare, Status& status);
  int32_t ParseConstantExpression(Status& status);
  int32_t ParseConstantOrAddress(bool& is_address, uint16_t& offset, Status& status);
  uint32_t ParseFloatConstant(Status& status);
  void ParseConstantOperand(OPERAND& operand, Status& status, bool postfix_only,
                            ExprLabel* label);

  // Precedence levels (jx_expr.cpp).
  void ParseComma(EXPR_RECORD& list, Status& status);
  void ParseAssignment(EXPR_RECORD& list, Status& status);
  void ParseConditional(EXPR_RECORD& list, Status& status);
  void ParseLogicalOr(EXPR_RECORD& list, Status& status);
  void ParseLogicalAnd(EXPR_RECORD& list, Status& status);
  // Levels 0 (bit or) .. 7 (multiplicative).
  void ParseBinaryLevel(int level, EXPR_RECORD& list, Status& status);
  void BuildLogicalOperation(EXPR_RECORD& list, uint8_t op, VALUE_DESC& left, Status& status);
  // The extra scratch byte of a 4-byte shift, placed ahead of the right operand; true when
  // one was reserved.
  bool ReserveShiftScratch(EXPR_RECORD& list, uint16_t type_a, uint16_t type_b, Status& status);

  // Two-operand operations (jx_expr_binary.cpp).
  void BuildBinaryOperation(EXPR_RECORD& list, VALUE_DESC& left, uint8_t op, Status& status);
  void BuildAdditiveOperation(EXPR_RECORD& list, bool is_plus, VALUE_DESC& left,
                              Status& status);

  // Operands (jx_expr_operand.cpp).
  void ParsePrimary(EXPR_RECORD& list, Status& status);
  void ParsePostfix(EXPR_RECORD& list, Status& status);
  void ParseVariableReference(EXPR_RECORD& list, uint8_t entry_token, uint16_t name_id,
                              Status& status);
  void ParseParenthesized(EXPR_RECORD& list, Status& status);
  uint32_t DefineStringConstant();
  void EmitConstTableCall(EXPR_RECORD& list, uint32_t n);

  // Calls (jx_expr_call.cpp). THROUGH, when given, is the function-pointer object a
  // parenthesised reference named: the Var (with the offset of an element or member) and the
  // entry that declared its type; NAME_ID is then the variable's name.
  struct PointerObject {
    OPERAND object;
    uint16_t type_entry = 0;
  };
  void ParseCall(EXPR_RECORD& list, uint16_t name_id, Status& status,
                 const PointerObject* through = nullptr);
  // The entry whose declared type the last result of LIST has, when that result is what the
  // last variable reference left and the entry is of a function-pointer type; 0 otherwise.
  uint16_t FunctionPointerReference(const EXPR_RECORD& list) const;
  // A call through the function-pointer variable, element or member the last result names.
  void ParseCallThroughReference(EXPR_RECORD& list, Status& status);

  // Stores (jx_expr_assign.cpp).
  void ParseCompoundAssignment(EXPR_RECORD& list, VALUE_DESC& target, Status& status);
  // TARGET_ENTRY: the entry that declared the target's type when that is a function-pointer
  // type (a member or element names the pointer type there, not in its variable).
  void BuildStore(EXPR_RECORD& list, VALUE_DESC& target, Status& status,
                  uint16_t target_entry = 0);

  // Unary level (jx_expr_unary.cpp).
  void ParseUnary(EXPR_RECORD& list, Status& status);

  ExprState& State() { return st_; }

 private:
  friend class ExprParser;
  // jx_expr_binary.cpp
  bool FoldConstants(EXPR_RECORD& list, const VALUE_DESC& left, uint8_t op, Status& status);
  void BuildOperationRecord(EXPR_RECORD& list, VALUE_DESC& left, uint8_t op, Status& status);
  void SimplifyBitOperand(EXPR_RECORD& list, Status& status);
  void SimplifyConstOperand(EXPR_RECORD& list, Status& status);
  void BuildComparisonCondition(EXPR_RECORD& list, Status& status);
  uint16_t CountingType(uint16_t type) const;
  bool IsStructType(uint16_t type) const;
  uint16_t ElementTypeOfArray(uint16_t type) const;
  bool IsArrayTypeRef(uint16_t type) const;

  // jx_expr_operand.cpp
  void ParseCast(EXPR_RECORD& list, Status& status);
  void SubscriptStringLiteral(EXPR_RECORD& list, Status& status);
  void ReadConstTableElement(EXPR_RECORD& list, uint32_t table, uint16_t element_type,
                             bool large, uint8_t bit_position, Status& status);
  void ReadRetlwTableElement(EXPR_RECORD& list, uint32_t table, uint16_t element_type,
                             uint8_t bit_position, Status& status);
  uint32_t ElementSizeBytes(const ArrayInfo& info, uint16_t depth) const;

  // jx_expr_assign.cpp
  void ComputeIntoTarget(EXPR_RECORD& list, const VALUE_DESC& target);
  void StorePlain(EXPR_RECORD& list, VALUE_DESC& target, Status& status);
  void StoreThroughPointer(EXPR_RECORD& list, VALUE_DESC& target, Status& status);
  bool CopyStructure(EXPR_RECORD& list, const VALUE_DESC& target, Status& status);
  void BuildBitStore(EXPR_RECORD& list, VALUE_DESC& target, Status& status);
  // Appends a read of the user-memory-space element TARGET (Kind 5) names, through an access
  // record of its own: the store that follows uses up the target's. False: no such record.
  bool PushTypemodTargetRead(EXPR_RECORD& list, const VALUE_DESC& target);

  // jx_expr_unary.cpp
  void ApplyUnaryToConst(EXPR_RECORD& list, uint8_t op, Status& status);
  void ApplyUnaryToValue(EXPR_RECORD& list, uint8_t op, Status& status);
  void NegateCondition(EXPR_RECORD& list, uint16_t first, Status& status);
  void ParseIncDec(EXPR_RECORD& list, bool increment, bool postfix, Status& status);
  // ++ and -- of an element of a user memory space: read, step, write back.
  void IncDecTypemod(EXPR_RECORD& list, bool increment, bool postfix, uint32_t step,
                     Status& status);
  void ParseSizeof(EXPR_RECORD& list, Status& status);
  uint32_t SizeOfExpression(EXPR_RECORD& list, Status& status);

 public:
  // Token helpers.
  uint8_t Peek() const { return ctx_.tok.code; }
  uint32_t PeekValue() const { return ctx_.tok.value; }
  // Takes the look-ahead token; an error token sets the status from its value.
  uint8_t Take(Status& status, uint32_t* value = nullptr);
  // Sets STATUS to CODE at the look-ahead token (the error position moves there).
  void Flag(Status& status, uint8_t code);
  void Warn(uint8_t code);
  uint16_t NewLabel() { return env_.labels.NewLabel(); }
  uint16_t TypeSize(uint16_t type) const { return jx::ir::TypeSize(env_.types, type); }
  // A constant data address dereferenced: status 90 with the first byte of the TYPE object at
  // ADDRESS that the part's data memory does not hold (an instruction would take the address
  // by its low bits, another register).
  // CUT is the address the code would take (ADDRESS cut to the pointer's width).
  void CheckConstantDataAddress(uint64_t address, uint32_t cut, uint16_t type, Status& status) const;
  uint16_t PointerType() const { return env_.types.PointerBytes() == 2 ? 10 : 8; }

  CompileContext& ctx_;
  IdsTable& ids_;
  Declarations& decl_;
  const jx::ir::IrEnv& env_;
  jx::builtins::BuiltinTable& builtins_;
  jx::builtins::LibraryGenerators& gen_;
  ExprState& st_;
  ExprHooks hooks_;
  // An identifier followed by ':' at the start of the list defines a label (only where the
  // caller allows it); the name goes here.
  ExprLabel* label_out_ = nullptr;
  // Nesting of the recursive levels now open; past kMaxNesting the expression is refused.
  int nesting_ = 0;
  // The last variable reference: the list it went into, the record count it left there and
  // the entry whose declared type its result has (the variable, or the member selected last).
  struct LastReference {
    const EXPR_RECORD* list = nullptr;
    uint16_t count = 0;
    uint16_t entry = 0;
  };
  LastReference last_reference_;
  // The last constant cast to a pointer too narrow for it: the list, the record count it left
  // there, the value cut to the pointer's width and the value written.
  struct CastConstant {
    const EXPR_RECORD* list = nullptr;
    uint16_t count = 0;
    uint32_t cut = 0;
    uint64_t written = 0;
  };
  CastConstant cast_constant_;
  // The bytes of the constant table (or the part of it not yet subscripted) that the last
  // result of LIST, its address in the table, stands for: what sizeof gives for it.
  struct TableSelection {
    const EXPR_RECORD* list = nullptr;
    uint16_t count = 0;
    uint32_t bytes = 0;
  };
  TableSelection table_selection_;
  // The address the constant VALUE, the last result of LIST, was written as when a cast to a
  // pointer cut it; VALUE otherwise.
  uint64_t AddressAsWritten(const EXPR_RECORD& list, uint32_t value) const;
  static constexpr int kMaxNesting = 600;
};

// Counts one open recursive level; sets status 42 ("Expression too complex") past the limit,
// so deeply nested input cannot exhaust the stack.
class NestingGuard {
 public:
  NestingGuard(int& depth, int limit, Status& status) : depth_(depth) {
    if (++depth_ > limit) status.Set(42);
  }
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  int& depth_;
};

// Restores a flag of the parser state when it goes out of scope (also when an exception
// unwinds through the parser).
class FlagGuard {
 public:
  FlagGuard(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~FlagGuard() { flag_ = saved_; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

}  // namespace jx::fe
