#include "watch/tw_eval.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/picfloat/jx_picfloat.h"

namespace jx::watch {

namespace {

// Longest watch result that any caller's buffer can hold (sizes are 16-bit).
constexpr size_t kResultBudget = 65536;
// Nesting levels (parentheses, unary operators, assignments) one expression may use, so a
// hostile text cannot exhaust the host's stack.
constexpr int kMaxEvalNesting = 128;

struct BinaryLevel {
  int ops[4];
};
// Lowest precedence first; all left-associative.
constexpr BinaryLevel kLevels[] = {
    {{tk::kOrOr}},
    {{tk::kAndAnd}},
    {{tk::kBar}},
    {{tk::kCaret}},
    {{tk::kAmp}},
    {{tk::kEqEq, tk::kNotEq}},
    {{tk::kLess, tk::kGreater, tk::kLessEq, tk::kGreaterEq}},
    {{tk::kShl, tk::kShr}},
    {{tk::kPlus, tk::kMinus}},
    {{tk::kStar, tk::kSlash, tk::kMod}},
};
constexpr int kLevelCount = sizeof kLevels / sizeof kLevels[0];

int CompoundOperator(int token) {
  switch (token) {
    case tk::kMulAssign: return tk::kStar;
    case tk::kDivAssign: return tk::kSlash;
    case tk::kModAssign: return tk::kMod;
    case tk::kAddAssign: return tk::kPlus;
    case tk::kSubAssign: return tk::kMinus;
    case tk::kShlAssign: return tk::kShl;
    case tk::kShrAssign: return tk::kShr;
    case tk::kAndAssign: return tk::kAmp;
    case tk::kXorAssign: return tk::kCaret;
    case tk::kOrAssign: return tk::kBar;
    default: return 0;
  }
}

uint32_t MaskOfSize(unsigned size) {
  if (size == 0 || size > 4) size = 1;
  return size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1u;
}

// VALUE cut to the size of TYPE; signed types below zero stay negative.
uint32_t Reduce(uint64_t value, uint16_t type, unsigned size) {
  const uint32_t mask = MaskOfSize(size);
  uint64_t v = value & mask;
  if ((type == 9 || type == 11 || type == 13) && v > mask / 2) v = v - mask - 1;
  return static_cast<uint32_t>(v);
}

std::string TrimBlanks(std::string s) {
  s.erase(0, s.find_first_not_of(" \t"));
  const size_t last = s.find_last_not_of(" \t");
  s.erase(last == std::string::npos ? 0 : last + 1);
  return s;
}

}  // namespace

void Evaluator::Fail(int status) { throw Stop{status}; }

Evaluator::Nesting::Nesting(Evaluator& evaluator) : e(evaluator) {
  if (++e.depth_ > kMaxEvalNesting) {
    --e.depth_;
    e.Fail(err::kTooComplex);
  }
}

void Evaluator::Advance() {
  reader_.Next();
  if (!reader_.Ok()) Fail(reader_.Status());
}

void Evaluator::Expect(int token, int status) {
  if (reader_.Token() != token) Fail(status);
  Advance();
}

Operand Evaluator::Constant(uint16_t type, uint32_t value, uint16_t ref) const {
  Operand op;
  op.kind = Operand::kConstant;
  op.type = type;
  op.value = value;
  op.ref = ref ? ref : type;
  return op;
}

double Evaluator::Real(const Operand& op) const {
  const uint32_t v = values_.Fetch(op);
  if (op.type == 14) return fe::PicFloatToReal(v);
  return static_cast<double>(SignedValue(op.type, v));
}

bool Evaluator::Truth(const Operand& op) const {
  if (op.type == 14) return Real(op) != 0;
  return values_.Fetch(op) != 0;
}

void Evaluator::EvaluateWatch(std::string_view text, TextOut& out) {
  Operand result;
  int status = kStatusOk;
  std::string suffix;
  depth_ = 0;
  try {
    reader_.Start(text);
    if (!reader_.Ok()) Fail(reader_.Status());
    result = Assignment();
    if (reader_.Token() == tk::kComma) {
      suffix = TrimBlanks(reader_.RemainingText().substr(1));
    } else if (reader_.Token() != tk::kEnd) {
      status = err::kBadSyntax;
    }
  } catch (const Stop& stop) {
    status = stop.status;
  } catch (const MemoryError& e) {
    out.AppendText(std::string("ERROR : ") + e.what());
    return;
  }
  WriteResult(result, suffix, status, out);
}

void Evaluator::WriteResult(const Operand& result, const std::string& suffix, int status, TextOut& out) {
  // The text is built first, so a read error half-way writes only the error.
  PieceRecorder text_out(kResultBudget);
  try {
    formatter_.FormatResult(result, suffix, status, text_out);
  } catch (const MemoryError& e) {
    out.AppendText(std::string("ERROR : ") + e.what());
    return;
  }
  text_out.ReplayInto(out);
}

void Evaluator::EvaluateSymbol(uint16_t n, TextOut& out) {
  const SymbolRecord* r = ctx_.symbols.Get(n);
  if (r == nullptr) {
    WriteResult(Operand{}, "", err::kUndefinedIdentifier, out);
    return;
  }
  WriteResult(values_.FromSymbol(n, r->Location), "", kStatusOk, out);
}

void Evaluator::WriteParameters(uint16_t f, TextOut& out) {
  SymbolTable& symbols = ctx_.symbols;
  const uint16_t previous = symbols.SetScope(f);
  bool first = true;
  for (uint32_t n = f + 1u; symbols.Get(n) && symbols.Get(n)->Kind == kind::kParameter; ++n) {
    if (!first) out.AppendText(",");
    first = false;
    EvaluateSymbol(static_cast<uint16_t>(n), out);
  }
  symbols.SetScope(previous);
}

// ---------------------------------------------------------------------------------------------
// Grammar

Operand Evaluator::Assignment() {
  Nesting nesting(*this);
  Operand left = Conditional();
  const int token = reader_.Token();
  const int compound = CompoundOperator(token);
  if (token != tk::kAssign && compound == 0) return left;
  Advance();
  Operand right = Assignment();
  if (left.kind != Operand::kLocation) Fail(err::kLvalueRequired);
  if (compound) right = Apply(compound, left, right);
  Assign(left, right);
  return left;
}

Operand Evaluator::Conditional() {
  Nesting nesting(*this);
  Operand condition = Binary(0);
  if (reader_.Token() != tk::kQuestion) return condition;
  Advance();
  Operand first = Assignment();
  Expect(tk::kColon, err::kExpectingColon);
  Operand second = Conditional();
  return Truth(condition) ? first : second;
}

Operand Evaluator::Binary(int level) {
  if (level >= kLevelCount) return Unary();
  Operand left = Binary(level + 1);
  for (;;) {
    const int token = reader_.Token();
    const int* ops = kLevels[level].ops;
    if (std::find(ops, ops + 4, token) == ops + 4 || token == 0) return left;
    Advance();
    Operand right = Binary(level + 1);
    left = Apply(token, left, right);
  }
}

Operand Evaluator::Unary() {
  Nesting nesting(*this);
  switch (reader_.Token()) {
    case tk::kSizeof:
      return Sizeof();
    case tk::kStar:
      Advance();
      return Dereference(Unary());
    case tk::kMinus:
      Advance();
      return Negate(Unary());
    case tk::kAmp:
      Advance();
      return AddressOf(Unary());
    case tk::kPlus:
      Advance();
      return Unary();
    case tk::kNot: {
      Advance();
      const Operand op = Unary();
      if (op.type == 14) Fail(err::kFloatNotSupported);
      return Constant(8, values_.Fetch(op) == 0 ? 1 : 0);
    }
    case tk::kTilde: {
      Advance();
      const Operand op = Unary();
      if (op.type == 14) Fail(err::kFloatNotSupported);
      const unsigned size = values_.ValueSize(op.type);
      const uint32_t flip = size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
      return Constant(op.type, values_.Fetch(op) ^ flip, op.ref);
    }
    case tk::kInc:
    case tk::kDec: {
      const int direction = reader_.Token() == tk::kInc ? 1 : -1;
      Advance();
      return Step(Unary(), direction, false);
    }
    default:
      return Postfix(Primary());
  }
}

Operand Evaluator::Postfix(Operand op) {
  for (;;) {
    switch (reader_.Token()) {
      case tk::kLBracket: {
        Advance();
        const Operand index = Assignment();
        Expect(tk::kRBracket, err::kExpectingBracket);
        op = Index(op, index);
        break;
      }
      case tk::kDot:
      case tk::kArrow: {
        const bool arrow = reader_.Token() == tk::kArrow;
        Advance();
        if (reader_.Token() != tk::kIdent) Fail(err::kNotAMember);
        const auto name = static_cast<uint16_t>(reader_.Value());
        Advance();
        op = Member(op, name, arrow);
        break;
      }
      case tk::kInc:
      case tk::kDec: {
        const int direction = reader_.Token() == tk::kInc ? 1 : -1;
        Advance();
        op = Step(op, direction, true);
        break;
      }
      default:
        return op;
    }
  }
}

Operand Evaluator::Primary() {
  switch (reader_.Token()) {
    case tk::kIdent: {
      int error = 0;
      const uint16_t n = ctx_.symbols.FindVariable(static_cast<uint16_t>(reader_.Value()), error);
      Advance();
      if (reader_.Token() == tk::kLParen) Fail(err::kFunctionIdentifier);
      if (n == 0) Fail(error);
      const SymbolRecord* r = ctx_.symbols.Get(n);
      if (r->Kind == kind::kConstant) {
        // A named constant (an enumerator) is its value, not a place in RAM.
        const TypeInfo info = ctx_.symbols.Describe(r->TypeId);
        const uint16_t type = info.type >= 8 && info.type <= 13 ? info.type : (r->Location > 255 ? 10 : 8);
        // An enumerator shows as a value of its enumeration.
        const SymbolRecord* parent = ctx_.symbols.Get(r->Parent);
        const bool enumerator = parent && parent->Has(attr::kEnum);
        return Constant(type, r->Location, enumerator ? r->Parent : (r->TypeId ? r->TypeId : type));
      }
      return values_.FromSymbol(n, r->Location);
    }
    case tk::kNumber: {
      const unsigned size = reader_.Size();
      const Operand op = Constant(size == 8 ? 8 : size == 16 ? 10 : 12, reader_.Value());
      Advance();
      return op;
    }
    case tk::kFloat: {
      const Operand op = Constant(14, reader_.Value());
      Advance();
      return op;
    }
    case tk::kString:
      Fail(err::kStringTooLong);
    case tk::kLParen: {
      Advance();
      if (StartsTypeName()) return Cast();
      Operand op = Assignment();
      Expect(tk::kRParen, err::kExpectingCloseParen);
      return op;
    }
    default:
      Fail(err::kNumericExpected);
  }
}

bool Evaluator::StartsTypeName() const {
  const int token = reader_.Token();
  if (token >= tk::kAuto && token <= tk::kVoid) return true;
  if (token != tk::kIdent) return false;
  const auto name = static_cast<uint16_t>(reader_.Value());
  const uint16_t n = ctx_.symbols.FindSymbol(name, true, 0, false);
  const SymbolRecord* r = ctx_.symbols.Get(n);
  if (r && r->Kind == kind::kType) return true;
  // A structure or union name is a type name too, unless a variable of that name hides it (tags
  // have names of their own: "struct S S;").
  int error = 0;
  return ctx_.symbols.FindTag(name, 0) != 0 && ctx_.symbols.FindVariable(name, error) == 0;
}

uint16_t Evaluator::ReadTypeName(bool tags) {
  enum Sign { kNone, kSigned, kUnsigned } sign = kNone;
  int base = 0;  // token of the base type, or -1 for a typedef
  uint16_t typedef_ref = 0;
  for (;;) {
    const int token = reader_.Token();
    if (token == tk::kAuto || token == tk::kRegister || token == tk::kExtern || token == tk::kStatic ||
        token == tk::kConst) {
      if (sign != kNone || base != 0) Fail(err::kBadQualifier);
    } else if (token == tk::kSigned || token == tk::kUnsigned) {
      if (sign != kNone || base != 0) Fail(err::kBadQualifier);
      sign = token == tk::kSigned ? kSigned : kUnsigned;
    } else if ((token == tk::kStruct || token == tk::kUnion) && tags && base == 0 && sign == kNone) {
      // "struct S" or "union U" (sizeof takes them; a cast to a structure has no value).
      Advance();
      if (reader_.Token() != tk::kIdent) Fail(err::kUnknownType);
      typedef_ref = ctx_.symbols.FindTag(static_cast<uint16_t>(reader_.Value()),
                                         token == tk::kStruct ? kind::kStruct : kind::kUnion);
      if (typedef_ref == 0) Fail(err::kUnknownType);
      base = -1;
    } else if (token == tk::kStruct || token == tk::kUnion || token == tk::kEnum) {
      Fail(err::kUnknownType);
    } else if (token == tk::kDouble) {
      Fail(err::kFloatNotSupported);
    } else if (token == tk::kInt8 || token == tk::kInt16 || token == tk::kInt1 || token == tk::kInt32 ||
               token == tk::kChar || token == tk::kFloatKw || token == tk::kVoid) {
      if (base != 0) Fail(err::kBadQualifier);
      base = token;
    } else if (token == tk::kIdent && base == 0 && sign == kNone && StartsTypeName()) {
      base = -1;
      const auto name = static_cast<uint16_t>(reader_.Value());
      const uint16_t n = ctx_.symbols.FindSymbol(name, true, 0, false);
      const SymbolRecord* r = ctx_.symbols.Get(n);
      typedef_ref = r && r->Kind == kind::kType ? n : ctx_.symbols.FindTag(name, 0);
    } else {
      break;
    }
    Advance();
  }
  if (base == 0) {
    if (sign == kNone) Fail(err::kUnknownType);
    base = ctx_.options.int_token;
  }
  uint16_t ref = 0;
  const bool is_signed = sign == kSigned;
  switch (base) {
    case -1: ref = typedef_ref; break;
    case tk::kInt8: ref = is_signed ? 9 : 8; break;
    case tk::kInt16: ref = is_signed ? 11 : 10; break;
    case tk::kInt32: ref = is_signed ? 13 : 12; break;
    case tk::kInt1: ref = 1; break;
    case tk::kChar: ref = is_signed ? 9 : 8; break;
    case tk::kFloatKw: ref = 14; break;
    case tk::kVoid: ref = 16; break;
    default: Fail(err::kUnknownType);
  }
  cast_is_char_ = base == tk::kChar;
  bool pointer = false;
  while (reader_.Token() == tk::kStar) {
    pointer = true;
    Advance();
  }
  Expect(tk::kRParen, err::kExpectingCloseParen);
  return pointer ? static_cast<uint16_t>(kPointerBit | ref) : ref;
}

Operand Evaluator::Cast() {
  const uint16_t ref = ReadTypeName();
  const bool is_char = cast_is_char_;
  const Operand op = Unary();
  if (ref & kPointerBit) {
    // A variable cast to a pointer is taken by its address (so "*((int16 *)_return_)" reads
    // the bytes of _return_ as a 16-bit value); pointers and constants by their value.
    uint32_t value;
    if (op.kind == Operand::kArray || (op.kind == Operand::kLocation && !op.IsPointer())) {
      value = op.value;
    } else {
      value = values_.Fetch(op);
    }
    Operand result = Constant(ctx_.symbols.Describe(ref).type, value, ref);
    result.is_char = is_char;
    return result;
  }
  const TypeInfo info = ctx_.symbols.Describe(ref);
  if (info.structure) Fail(err::kUnknownType);
  Operand result = ConvertTo(info.type, op);
  result.ref = ref;
  result.is_char = is_char || info.is_char;
  return result;
}

Operand Evaluator::Sizeof() {
  Advance();
  uint32_t size = 0;
  auto size_of = [this](const Operand& op) -> uint32_t {
    if (op.kind == Operand::kConstant) return values_.ValueSize(op.type);
    return values_.ObjectSize(op);
  };
  if (reader_.Token() == tk::kLParen) {
    Advance();
    if (StartsTypeName()) {
      const uint16_t ref = ReadTypeName(true);
      size = (ref & kPointerBit) ? ctx_.options.PointerSize() : (ctx_.symbols.TypeBits(ref) + 7u) / 8u;
    } else {
      const Operand op = Assignment();
      if (reader_.Token() == tk::kStar) {
        Advance();
        size = ctx_.options.PointerSize();
      } else {
        size = size_of(op);
      }
      Expect(tk::kRParen, err::kExpectingCloseParen);
    }
  } else {
    size = size_of(Unary());
  }
  return Constant(8, size);
}

// ---------------------------------------------------------------------------------------------
// Operations

Operand Evaluator::Apply(int op, const Operand& a_in, const Operand& b_in) {
  auto decay = [this](const Operand& x) {
    if (x.kind != Operand::kArray) return x;
    const auto ref = static_cast<uint16_t>(kPointerBit | (x.ref & 0x7FFF));
    Operand pointer = Constant(ctx_.symbols.Describe(ref).type, x.value, ref);
    pointer.in_program = x.in_program;
    pointer.is_char = x.is_char;
    return pointer;
  };
  const Operand a = decay(a_in), b = decay(b_in);
  if (a.type == 14 || b.type == 14) {
    const double x = Real(a), y = Real(b);
    auto real = [this](double r) { return Constant(14, TargetFloat(r)); };
    switch (op) {
      case tk::kStar: return real(x * y);
      case tk::kPlus: return real(x + y);
      case tk::kMinus: return real(x - y);
      case tk::kSlash:
        if (y == 0) Fail(err::kDivideByZero);
        return real(x / y);
      case tk::kEqEq: return Constant(8, x == y);
      case tk::kNotEq: return Constant(8, x != y);
      case tk::kLess: return Constant(8, x < y);
      case tk::kGreater: return Constant(8, x > y);
      case tk::kLessEq: return Constant(8, x <= y);
      case tk::kGreaterEq: return Constant(8, x >= y);
      case tk::kAndAnd: return Constant(8, x != 0 && y != 0);
      case tk::kOrOr: return Constant(8, x != 0 || y != 0);
      case tk::kMod: Fail(x == 0 && y == 0 ? err::kDivideByZero : err::kFloatNotSupported);
      default: Fail(err::kFloatNotSupported);
    }
  }
  const int64_t x = SignedValue(a.type, values_.Fetch(a));
  const int64_t y = SignedValue(b.type, values_.Fetch(b));
  const uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
  uint64_t r = 0;
  switch (op) {
    case tk::kStar: r = ux * uy; break;
    case tk::kPlus: r = ux + uy; break;
    case tk::kMinus: r = ux - uy; break;
    case tk::kSlash:
      if (y == 0) Fail(err::kDivideByZero);
      r = static_cast<uint64_t>(x / y);
      break;
    case tk::kMod:
      if (y == 0) Fail(err::kDivideByZero);
      r = static_cast<uint64_t>(x % y);
      break;
    case tk::kShl: r = uy >= 64 ? 0 : ux << uy; break;
    case tk::kShr: r = uy >= 64 ? 0 : ux >> uy; break;
    case tk::kAmp: r = ux & uy; break;
    case tk::kBar: r = ux | uy; break;
    case tk::kCaret: r = ux ^ uy; break;
    case tk::kEqEq: r = x == y; break;
    case tk::kNotEq: r = x != y; break;
    case tk::kLess: r = x < y; break;
    case tk::kGreater: r = x > y; break;
    case tk::kLessEq: r = x <= y; break;
    case tk::kGreaterEq: r = x >= y; break;
    case tk::kAndAnd: r = x != 0 && y != 0; break;
    case tk::kOrOr: r = x != 0 || y != 0; break;
    default: Fail(err::kBadSyntax);
  }
  // The larger type code wins; a pointer outranks the integers and keeps what it points to.
  uint16_t type = std::max(a.type, b.type);
  uint16_t ref = type;
  bool in_program = false;
  // A pointer moved along still points to what it pointed to: a character stays one.
  bool is_char = false;
  if (a.IsPointer()) {
    type = a.type;
    ref = a.ref;
    in_program = a.in_program;
    is_char = a.is_char;
  } else if (b.IsPointer()) {
    type = b.type;
    ref = b.ref;
    in_program = b.in_program;
    is_char = b.is_char;
  }
  Operand result = Constant(type, Reduce(r, type, values_.ValueSize(type)), ref);
  // A table address moved along stays one; the distance between two addresses is a number.
  const bool distance = a.IsPointer() && b.IsPointer();
  result.in_program = in_program && !distance;
  result.is_char = is_char && !distance;
  return result;
}

Operand Evaluator::Dereference(const Operand& op) {
  if (op.kind == Operand::kArray) return Index(op, Constant(8, 0));
  // A pointer to a function holds a program address: there is no RAM byte behind it.
  if (op.ref != 0 && ctx_.symbols.Describe(op.ref).function) Fail(err::kFunctionIdentifier);
  const unsigned bits = ctx_.options.pointer_bits;
  const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
  // A table address keeps all its bits: program memory is not reached through RAM pointers.
  const uint32_t address = op.in_program ? values_.Fetch(op) : values_.Fetch(op) & mask;
  Operand result = op.IsPointer() ? values_.AtAddress(op.ref & 0x7FFF, address, op.is_char)
                                  : values_.AtAddress(op.ref, address, op.is_char);
  if (!op.IsPointer()) result.type = op.type;
  result.in_program = op.in_program && op.kind == Operand::kConstant;
  return result;
}

Operand Evaluator::AddressOf(const Operand& op) {
  if (!op.IsLocation()) Fail(err::kLvalueRequired);
  const uint16_t ref = op.IsPointer() ? kPointerBit : static_cast<uint16_t>(kPointerBit | (op.ref & 0x7FFF));
  Operand result = Constant(ctx_.symbols.Describe(ref).type, op.value, ref);
  result.is_char = op.is_char;
  result.in_program = op.in_program;
  return result;
}

Operand Evaluator::Negate(const Operand& op) {
  if (op.type == 14) return Constant(14, TargetFloat(-Real(op)));
  const unsigned size = values_.ValueSize(op.type);
  const uint16_t type = size <= 1 ? 9 : size == 2 ? 11 : 13;
  const int64_t v = -SignedValue(op.type, values_.Fetch(op));
  return Constant(type, Reduce(static_cast<uint64_t>(v), type, size ? size : 1));
}

Operand Evaluator::Step(const Operand& op, int direction, bool postfix) {
  if (op.kind != Operand::kLocation) Fail(err::kExpectingLvalue);
  const uint32_t old = values_.Fetch(op);
  uint32_t next;
  if (op.type == 14) {
    next = TargetFloat(fe::PicFloatToReal(old) + direction);
  } else {
    uint32_t step = 1;
    if (op.IsPointer()) {
      const uint16_t target = op.ref & 0x7FFF;
      const TypeInfo info = ctx_.symbols.Describe(target);
      const uint32_t bytes = (ctx_.symbols.TypeBits(info.structure ? info.structure : target) + 7u) / 8u;
      step = std::max<uint32_t>(bytes, 1);
    }
    next = Reduce(static_cast<uint64_t>(SignedValue(op.type, old) + direction * static_cast<int64_t>(step)),
                  op.type, values_.ValueSize(op.type));
  }
  values_.Store(op, next);
  if (!postfix) return op;
  // The old value, of the operand's own type (a character shows as one).
  Operand result = Constant(op.type, old, op.ref);
  result.is_char = op.is_char;
  return result;
}

Operand Evaluator::Index(const Operand& op, const Operand& index) {
  if (op.kind != Operand::kArray) Fail(err::kTooManySubscripts);
  const std::vector<uint16_t> dims = ctx_.symbols.Dimensions(op.array);
  if (op.subscripts >= dims.size()) Fail(err::kTooManySubscripts);
  int64_t i;
  if (index.type == 14) {
    i = RoundToInteger(std::trunc(Real(index)));
  } else {
    i = SignedValue(index.type, values_.Fetch(index));
  }
  if (index.kind == Operand::kConstant && static_cast<uint64_t>(i) >= dims[op.subscripts])
    Fail(err::kSubscriptRange);
  Operand result = op;
  result.value = static_cast<uint32_t>(op.value + i * static_cast<int64_t>(ctx_.symbols.Stride(op.array, op.subscripts)));
  ++result.subscripts;
  if (result.subscripts >= dims.size()) return values_.Element(result);
  return result;
}

Operand Evaluator::Member(const Operand& op, uint16_t name, bool arrow) {
  uint32_t address = op.value;
  uint16_t structure = 0;
  auto read_pointer = [this, &op](uint32_t at) {
    uint32_t v = 0;
    const unsigned size = ctx_.options.pointer_bits == 16 ? 2 : 1;
    for (unsigned k = 0; k < size; ++k) v |= static_cast<uint32_t>(values_.ReadByte(op, at + k)) << (8 * k);
    return v;
  };
  if (op.kind == Operand::kArray) Fail(err::kExpectingStructure);
  if (arrow) {
    if (!op.IsPointer()) Fail(err::kMustBePointer);
    address = op.kind == Operand::kLocation ? read_pointer(op.value) : op.value;
    structure = ctx_.symbols.Describe(op.ref & 0x7FFF).structure;
  } else {
    if (op.kind != Operand::kLocation) Fail(err::kExpectingStructure);
    if (op.read_pointer_first) {
      address = read_pointer(op.value);
      structure = ctx_.symbols.Describe(op.ref & 0x7FFF).structure;
    } else {
      if (op.IsPointer()) Fail(err::kNotAMember);
      structure = values_.StructureOf(op);
    }
  }
  if (structure == 0) Fail(op.ref == 0 && op.type == 0 ? err::kUndefinedIdentifier : err::kExpectingStructure);
  const uint16_t m = ctx_.symbols.FindMember(structure, name);
  if (m == 0) Fail(err::kNotAMember);
  const SymbolRecord* r = ctx_.symbols.Get(m);
  Operand result = values_.FromSymbol(m, address + r->Location / 8u);
  if (result.kind == Operand::kLocation) result.bit = static_cast<uint8_t>(r->Location % 8u);
  // A member of a table is in program memory; one reached through a pointer read is where
  // the pointer points, in RAM.
  result.in_program = op.in_program && address == op.value;
  return result;
}

Operand Evaluator::ConvertTo(uint16_t type, const Operand& op) {
  int64_t v;
  if (op.type == 14) {
    if (type == 14) return Constant(14, values_.Fetch(op));
    v = RoundToInteger(Real(op));  // halves to even
  } else {
    v = SignedValue(op.type, values_.Fetch(op));
  }
  switch (type) {
    case 14: return Constant(14, TargetFloat(static_cast<double>(v)));
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: v &= (1 << type) - 1; break;
    case 8: v &= 0xFF; break;
    case 10: v &= 0xFFFF; break;
    case 9:
    case 11: {
      const int64_t limit = type == 9 ? 255 : 65535;
      if (v > limit) {
        v &= limit;
      } else if (v < -limit) {
        // The magnitude in unsigned arithmetic: a saturated real (-1e22) is INT64_MIN.
        const uint64_t magnitude = 0 - static_cast<uint64_t>(v);
        v = -static_cast<int64_t>(magnitude & static_cast<uint64_t>(limit));
      }
      break;
    }
    default: break;
  }
  return Constant(type, static_cast<uint32_t>(v));
}

void Evaluator::Assign(const Operand& left, const Operand& right) {
  if (left.in_program) ProgramImage::ReadOnly(left.value);
  if (values_.StructureOf(left) || values_.StructureOf(right)) {
    const uint32_t size = values_.ObjectSize(left);
    if (right.IsLocation() && right.in_program) {
      // From a table: byte by byte out of program memory.
      const uint32_t count = std::min(size, values_.ObjectSize(right));
      std::vector<uint8_t> bytes(count);
      for (uint32_t k = 0; k < count; ++k) bytes[k] = values_.ReadByte(right, right.value + k);
      for (uint32_t k = 0; k < count; ++k) ctx_.memory.Write(left.value + k, bytes[k]);
    } else if (right.IsLocation()) {
      ctx_.memory.Copy(right.value, left.value, std::min(size, values_.ObjectSize(right)));
    } else {
      // A constant fills at most its 4 bytes; the rest of the structure is cleared.
      for (uint32_t k = 0; k < size; ++k)
        ctx_.memory.Write(left.value + k, k < 4 ? static_cast<uint8_t>(right.value >> (8 * k)) : 0);
    }
    return;
  }
  uint32_t value;
  if (left.type == 14 && right.type != 14) {
    value = TargetFloat(static_cast<double>(SignedValue(right.type, values_.Fetch(right))));
  } else if (left.type != 14 && right.type == 14) {
    value = static_cast<uint32_t>(RoundToInteger(Real(right)));
  } else {
    value = values_.Fetch(right);
  }
  values_.Store(left, value);
}

}  // namespace jx::watch
