// The expression parser on small C texts read through the real lexer, with declarations from
// the real declaration parser. Folded constants are checked against the host compiler
// computing the same C expression; code lists against hand-checked record lines; errors and
// warnings by their codes.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "compiler/frontend/expr/jx_expr_test_fixture.h"
#include "common/errors/jx_error_table.h"
#include "common/picfloat/jx_picfloat.h"

namespace jx::fe::testing {
namespace {

using namespace jx::ir;

// Declarations shared by most cases. INT is 8 bits and LONG 16 bits in this compiler; SHORT is
// one bit. Names compare without case, so no two names here differ only in case.
constexpr const char* kDecls =
    "char x, y, z; signed char sc; long w; signed long sw; int32 dw; char buf[300];"
    " char a[3]; char m[2][3]; struct st { char f; long g; } s, *ps; long *pw;"
    " struct big { long b1, b2, b3; } s1, s2; short b, c; float fl;"
    " int f1(int p1); int f2(int p1, int p2); int32 f4(void); void fv(int p1);"
    " separate void fr(long &r1); void fi(long &r3); struct big fb(void);";

class ExprTest : public ExprFixture {
 public:
  // TEXT with every "{name}" replaced by the identifier index of that name.
  std::string Expand(const std::string& text) {
    std::string out;
    static const std::regex kName("\\{([A-Za-z_0-9]+)\\}");
    std::sregex_iterator it(text.begin(), text.end(), kName), end;
    size_t at = 0;
    for (; it != end; ++it) {
      out += text.substr(at, it->position() - at);
      out += std::to_string(Id((*it)[1].str()));
      at = it->position() + it->length();
    }
    return out + text.substr(at);
  }

 protected:
  // Expand, for use as the second argument of a comparison whose first argument opens the
  // source (the comparison evaluates its arguments in no fixed order).
  struct Deferred {
    ExprTest* test;
    std::string text;
    bool operator==(const std::string& got) const { return test->Expand(text) == got; }
    friend void PrintTo(const Deferred& d, std::ostream* os) { *os << d.test->Expand(d.text); }
  };
  Deferred ExpandAfter(const std::string& text) { return Deferred{this, text}; }
  // The condition records of EXPRESSION (as a bare FOR condition).
  std::string Condition(const std::string& expression, const std::string& decls = kDecls) {
    Open(decls, expression);
    status_ = kNoError;
    parser_->ParseCondition(list_, true, status_);
    return Lines(list_);
  }
  // The operand a folded expression leaves (one plain record), or a None operand.
  OPERAND Value(const std::string& expression, const std::string& decls = kDecls) {
    Open(decls, expression);
    status_ = kNoError;
    parser_->ParseValueExpression(list_, 0, status_);
    if (status_ != kNoError || list_.Count != 1 || !IsPlain(list_.Last())) return OPERAND{kOpNone};
    return list_.Last().Dest;
  }
  // True when the compile's .err text holds the message of CODE.
  bool Reported(uint8_t code) {
    const std::string text(LookupErrorRow(code).text);
    return ErrText().find(text) != std::string::npos;
  }
};

// ---- Constant folding --------------------------------------------------------------------------

struct FoldCase {
  const char* text;
  uint32_t value;
  uint16_t type;
};
#define FOLD(expr, type) \
  FoldCase { #expr, static_cast<uint32_t>(static_cast<int64_t>(expr)), type }

TEST_F(ExprTest, IntegerFoldingMatchesTheHostWithTheResultTyping) {
  const FoldCase cases[] = {
      FOLD(255 + 1, kTypeWord),        // widens by magnitude
      FOLD(100 - 200, kTypeSByte),     // a negative 1-byte result is signed
      FOLD(5 - 10, kTypeSByte),
      FOLD(200 + 100, kTypeWord),
      FoldCase{"0x10000 * 0x10000", static_cast<uint32_t>(int64_t{0x10000} * 0x10000), kTypeDWord},  // wraps: 0
      FOLD(70000 - 70001, kTypeDWord),               // 4-byte results keep their type
      FOLD(300 >> 1, kTypeWord),                     // never narrower than the wider operand
      FOLD(0x8000 >> 15, kTypeWord),
      FOLD(1 << 8, kTypeWord),
      FoldCase{"1 << 40", static_cast<uint32_t>(int64_t{1} << 40), kTypeDWord},
      FOLD(7 / 2, kTypeByte),
      FOLD(-7 / 2, kTypeSByte),  // truncated toward zero
      FOLD(-7 % 3, kTypeSByte),  // the remainder takes the sign of the left operand
      FOLD(-1 * -1, kTypeByte),
      FOLD(3 < 5, kTypeByte),
      FOLD(5 >= 3, kTypeByte),
      FOLD(-1 < 1, kTypeByte),  // signed comparison
      FOLD(300 == 300, kTypeWord),
      FOLD(0xF0 & 0x3C, kTypeByte),
      FOLD(0xF0 | 0x0F, kTypeByte),
      FOLD(0xF0 ^ 0xFF, kTypeByte),
      FOLD(65535 + 1, kTypeDWord),
      FOLD((3 + 4) * 5, kTypeByte),
      FOLD(2 + 3 * 4, kTypeByte),
      FOLD(100 - 3 - 2, kTypeByte),  // left associative
      FOLD(1 ? 7 : 9, kTypeByte),
      FOLD(0 ? 7 : 9, kTypeByte),
      FOLD(0 || 0x10000, kTypeByte),  // all 32 bits of each constant count
      FOLD(0x10000 && 1, kTypeByte),
      FOLD(-5, kTypeSByte),
      FOLD(-300, kTypeSWord),  // the type follows the operand's size, not the value
      FOLD(!5, kTypeByte),
      FOLD(!0, kTypeByte),
      FOLD(~0x0F & 0xFF, kTypeByte),
  };
  for (const FoldCase& c : cases) {
    const OPERAND v = Value(c.text);
    EXPECT_EQ(status_, kNoError) << c.text;
    EXPECT_EQ(v.Kind, kOpConst) << c.text;
    EXPECT_EQ(v.Value, c.value) << c.text;
    EXPECT_EQ(v.VType, c.type) << c.text;
  }
}

TEST_F(ExprTest, ShiftCountsOfSixtyFourOrMoreGiveZero) {
  for (const char* text : {"1 << 64", "0x80000000 >> 64", "5 << 300"}) {
    const OPERAND v = Value(text);
    EXPECT_EQ(v.Kind, kOpConst) << text;
    EXPECT_EQ(v.Value, 0u) << text;
  }
  EXPECT_EQ(Value("1 << 63").Value, 0u);  // the low 32 bits of 2^63
  EXPECT_EQ(Value("0x80000000 >> 31").Value, 1u);
}

TEST_F(ExprTest, UnaryOperatorsOnConstants) {
  EXPECT_EQ(Value("~0x100").Value, static_cast<uint32_t>(~0x100 & 0xFFFF));  // a Word keeps 16 bits
  EXPECT_EQ(Value("~0x0F").Value, static_cast<uint32_t>(~0x0F & 0xFF));
  EXPECT_EQ(Value("+7").Value, 7u);
  OPERAND address = Value("*(0xF81)");
  EXPECT_EQ(address.Kind, kOpAddr);
  EXPECT_EQ(address.Value, 0xF81u);
  EXPECT_EQ(address.VType, kTypeByte);
}

TEST_F(ExprTest, FloatFoldingUsesTheTargetLayout) {
  OPERAND v = Value("1.5 * 2");
  EXPECT_EQ(v.VType, kTypeFloat);
  EXPECT_EQ(v.Value, RealToPicFloat(3.0));
  v = Value("1.5 < 2");
  EXPECT_EQ(v.VType, kTypeByte);
  EXPECT_EQ(v.Value, 1u);
  // A DWord of 2^31 or more is read as signed when it meets a float.
  v = Value("0x80000000 * 1.0");
  EXPECT_EQ(v.Value, RealToPicFloat(-2147483648.0));
  EXPECT_EQ(Value("-2.5").Value, RealToPicFloat(-2.5));
  EXPECT_EQ(Value("10 / 4.0").Value, RealToPicFloat(2.5));
}

TEST_F(ExprTest, CastsOfConstants) {
  const FoldCase cases[] = {
      {"(char)300", 44, kTypeByte},
      {"(signed char)-1", static_cast<uint32_t>(-1), kTypeSByte},
      {"(signed char)-300", static_cast<uint32_t>(static_cast<int8_t>(-300 & 0xFF)), kTypeSByte},
      {"(char)-1", 255, kTypeByte},
      // A negative constant widened to an unsigned type is sign-extended first, as in C.
      {"(unsigned long)-1", static_cast<uint16_t>(-1), kTypeWord},
      {"(int32)-1", static_cast<uint32_t>(-1), kTypeDWord},
      {"(long)-1", static_cast<uint16_t>(-1), kTypeWord},
      {"(unsigned long)200", 200, kTypeWord},
  };
  for (const FoldCase& c : cases) {
    const OPERAND v = Value(c.text);
    EXPECT_EQ(status_, kNoError) << c.text;
    EXPECT_EQ(v.Value, c.value) << c.text;
    EXPECT_EQ(v.VType, c.type) << c.text;
  }
}

TEST_F(ExprTest, SizeofIsTypedByItsValue) {
  const FoldCase cases[] = {
      {"sizeof(buf)", 300, kTypeWord},  // a 300-byte array: 300, not 44
      {"sizeof(\"abc\")", 4, kTypeByte},
      {"sizeof(char *)", 1, kTypeByte},
      {"sizeof(struct st)", 3, kTypeByte},
      {"sizeof(st)", 3, kTypeByte},
      {"sizeof(long)", 2, kTypeByte},
      {"sizeof(s)", 3, kTypeByte},
      {"sizeof(m)", 6, kTypeByte},
      {"sizeof(w)", 2, kTypeByte},
      {"sizeof(dw)", 4, kTypeByte},
  };
  for (const FoldCase& c : cases) {
    Open(kDecls, c.text);
    status_ = kNoError;
    parser_->ParseValueExpression(list_, 0, status_);
    ASSERT_EQ(status_, kNoError) << c.text;
    EXPECT_EQ(list_.Last().Dest.Kind, kOpConst) << c.text;
    EXPECT_EQ(list_.Last().Dest.Value, c.value) << c.text;
    EXPECT_EQ(list_.Last().Dest.VType, c.type) << c.text;
  }
}

TEST_F(ExprTest, SizeofKeepsTheSideEffectsOfItsOperand) {
  Statement(kDecls, "w = sizeof(f1(1));");
  EXPECT_NE(Lines(list_).find("FUNCTION"), std::string::npos);
  Statement(kDecls, "w = sizeof(x++);");
  EXPECT_NE(Lines(list_).find("INC PREL"), std::string::npos);
}

TEST_F(ExprTest, AddressFolding) {
  OPERAND v = Value("&buf + 3");
  EXPECT_EQ(v.Kind, kOpVarAddress);
  EXPECT_EQ(v.Offset, 3);
  v = Value("&buf - 1");
  EXPECT_EQ(v.Offset, 65535);
  v = Value("buf + 3");  // an array name is a pointer to its element
  EXPECT_EQ(v.Kind, kOpVarAddress);
  EXPECT_EQ(v.Offset, 3);
  EXPECT_EQ(v.VType, kTypeBytePointer);
}

// ---- Constant entry points -----------------------------------------------------------------

TEST_F(ExprTest, ConstantEntryPoints) {
  EXPECT_EQ(Constant(kDecls, "3 * 4 + 1"), 13);
  EXPECT_EQ(status_, kNoError);
  EXPECT_EQ(Constant(kDecls, "7.9"), 7);  // a float is truncated toward zero
  EXPECT_EQ(Constant(kDecls, "-7.9"), -7);
  EXPECT_EQ(Constant(kDecls, "sizeof(buf) / 3"), 100);
  Constant(kDecls, "x + 1");
  EXPECT_EQ(status_, 21);

  Open(kDecls, "&buf + 3");
  bool is_address = false;
  uint16_t offset = 0;
  status_ = kNoError;
  parser_->ParseConstantOrAddress(is_address, offset, status_);
  EXPECT_EQ(status_, kNoError);
  EXPECT_TRUE(is_address);
  EXPECT_EQ(offset, 3);

  Open(kDecls, "2");
  status_ = kNoError;
  EXPECT_EQ(parser_->ParseFloatConstant(status_), RealToPicFloat(2.0));
  Open(kDecls, "-1");
  EXPECT_EQ(parser_->ParseFloatConstant(status_), RealToPicFloat(-1.0));

  Open(kDecls, "x");
  OPERAND operand;
  parser_->ParseConstantOperand(operand, status_);
  EXPECT_EQ(status_, kNoError);
  EXPECT_EQ(operand.Kind, kOpVar);
  EXPECT_EQ(operand.Value, Id("x"));
  Open(kDecls, "x + 1");
  parser_->ParseConstantOperand(operand, status_);
  EXPECT_EQ(status_, 21);
}

TEST_F(ExprTest, ValueExpressionsAreConvertedToTheWantedType) {
  Open(kDecls, "x + 1");
  status_ = kNoError;
  parser_->ParseValueExpression(list_, kTypeWord, status_);
  EXPECT_EQ(status_, kNoError);
  EXPECT_EQ(list_.Last().Dest.VType, kTypeWord);
  // A value behind a pointer is read through the pointer register.
  Open(kDecls, "*pw");
  parser_->ParseValueExpression(list_, 0, status_);
  EXPECT_EQ(status_, kNoError);
  EXPECT_EQ(Lines(list_), Expand("MOVE|W:ptr|Var({pw}):ptr|\nMOVE|Addr(4073):Byte|W:Byte|\n"
                                 "NOP|Addr(4079):Word||\n"));
  // A condition becomes the value 0 or 1.
  Open(kDecls, "x < y");
  parser_->ParseValueExpression(list_, 0, status_);
  EXPECT_EQ(list_.Last().Dest.Kind, kOpW);
}

TEST_F(ExprTest, ConstantModeIsRestoredAfterAnError) {
  Constant(kDecls, "x + 1");
  EXPECT_EQ(status_, 21);
  EXPECT_FALSE(state_.ConstExpressionMode);
  state_.AssignTargetType = kTypeDWord;
  state_.RelationalDisabled = true;
  state_.ResetForCompile();
  EXPECT_EQ(state_.AssignTargetType, 0);
  EXPECT_FALSE(state_.RelationalDisabled);
  EXPECT_TRUE(state_.AddressOfIsBytePointer);
}

TEST_F(ExprTest, RelationalOperatorsCanBeSwitchedOff) {
  Open(kDecls, "3 > 2");
  parser_->SetRelationalDisabled(true);
  status_ = kNoError;
  EXPECT_EQ(parser_->ParseConstantExpression(status_), 3);
  EXPECT_EQ(status_, kNoError);
  EXPECT_EQ(ctx_->tok.code, 73);  // the '>' is left for the caller
  parser_->SetRelationalDisabled(false);
  EXPECT_EQ(Constant(kDecls, "3 > 2"), 1);
}

TEST_F(ExprTest, TheAddressOfRule) {
  OPERAND v = Value("&w");
  EXPECT_EQ(v.Kind, kOpVarAddress);
  EXPECT_EQ(v.VType, kTypeBytePointer);  // pointer to Byte whatever the type
  Open(kDecls, "&w");
  state_.AddressOfIsBytePointer = false;  // #TYPE "&!=*INT"
  status_ = kNoError;
  parser_->ParseValueExpression(list_, 0, status_);
  EXPECT_EQ(list_.Last().Dest.VType, PointerToType(kTypeWord));
}

// ---- Simplifications with a constant operand ----------------------------------------------------

struct ListCase {
  const char* text;
  const char* lines;
};

TEST_F(ExprTest, OperationsWithAConstantOperandAreSimplified) {
  const ListCase cases[] = {
      {"x = w * 8;", "<<|W:Word|Var({w}):Word|Const(3):Word\nMOVE|Var({x}):Byte|W:Word|\nNOP|Var({x}):Byte||\n"},
      {"x = x * 8;", "MUL|Var({x}):Byte|Var({x}):Byte|Const(8):Byte\nNOP|Var({x}):Byte||\n"},
      {"x = x * 2;", "<<|Var({x}):Byte|Var({x}):Byte|Const(1):Byte\nNOP|Var({x}):Byte||\n"},
      {"x = x / 4;", ">>|Var({x}):Byte|Var({x}):Byte|Const(2):Byte\nNOP|Var({x}):Byte||\n"},
      {"sc = sc / 4;", "DIV|Var({sc}):SByte|Var({sc}):SByte|Const(4):Byte\nNOP|Var({sc}):SByte||\n"},
      {"x = x % 8;", "BIT AND|Var({x}):Byte|Var({x}):Byte|Const(7):Byte\nNOP|Var({x}):Byte||\n"},
      {"x = x + 0;", "MOVE|Var({x}):Byte|Var({x}):Byte|\nNOP|Var({x}):Byte||\n"},
      {"x = y * 0;", "MOVE|Var({x}):Byte|Const(0):Byte|\nNOP|Var({x}):Byte||\n"},
      {"x = 0 / y;", "MOVE|Var({x}):Byte|Const(0):Byte|\nNOP|Var({x}):Byte||\n"},
  };
  for (const ListCase& c : cases) {
    const std::string got = Statement(kDecls, c.text);
    EXPECT_EQ(got, Expand(c.lines)) << c.text;
    EXPECT_EQ(status_, kNoError) << c.text;
  }
}

TEST_F(ExprTest, ComparisonsDecidedByTheOperandRange) {
  struct Case {
    const char* text;
    const char* lines;
    uint8_t warning;  // 0 none; a constant condition also warns "always TRUE/FALSE"
  };
  const Case cases[] = {
      {"x < 0", "NOP|Const(0):Byte||\n", 137},
      {"x > 255", "NOP|Const(0):Byte||\n", 138},
      {"x >= 256", "NOP|Const(0):Byte||\n", 138},
      {"x <= 255", "NOP|Const(1):Byte||\n", 0},
      {"x >= 0", "NOP|Const(1):Byte||\n", 0},
      {"x < 1", "==|W:Byte|Var({x}):Byte|Const(0):Byte\nBIT TEST||Lab(1):|Lab(2):\n", 0},
      {"x >= 255", "==|W:Byte|Var({x}):Byte|Const(255):Byte\nBIT TEST||Lab(1):|Lab(2):\n", 0},
      {"x < 255", "<>|W:Byte|Var({x}):Byte|Const(255):Byte\nBIT TEST||Lab(1):|Lab(2):\n", 0},
      {"x > 0", "<>|W:Byte|Var({x}):Byte|Const(0):Byte\nBIT TEST||Lab(1):|Lab(2):\n", 0},
      // A signed byte reads 200 in its own width: -56.
      {"sc < 200", "< (signed)|W:SByte|Var({sc}):SByte|Const(200):SByte\nBIT TEST||Lab(1):|Lab(2):\n", 0},
      // > becomes < with the operands exchanged.
      {"x > y", "<|W:Byte|Var({y}):Byte|Var({x}):Byte\nBIT TEST||Lab(1):|Lab(2):\n", 0},
      {"5 < x", "<|W:Byte|Const(5):Byte|Var({x}):Byte\nBIT TEST||Lab(1):|Lab(2):\n", 0},
      {"w == 3", "==|W:Word|Var({w}):Word|Const(3):Word\nBIT TEST||Lab(1):|Lab(2):\n", 0},
  };
  for (const Case& c : cases) {
    const std::string got = Condition(c.text);
    EXPECT_EQ(got, Expand(c.lines)) << c.text;
    EXPECT_EQ(status_, kNoError) << c.text;
    const bool constant = list_.Count == 1;
    EXPECT_EQ(Warnings(), (c.warning ? 1 : 0) + (constant ? 1 : 0)) << c.text;
    if (c.warning) { EXPECT_TRUE(Reported(c.warning)) << c.text; }
  }
}

TEST_F(ExprTest, BitComparisons) {
  const ListCase cases[] = {
      {"b == 1", "BIT TEST|Var({b}.0):Bit|Lab(1):|Lab(2):\n"},
      {"b != 1", "NOT BIT TST|Var({b}.0):Bit|Lab(1):|Lab(2):\n"},
      {"b == 0", "NOT BIT TST|Var({b}.0):Bit|Lab(1):|Lab(2):\n"},
      {"b == 2", "NOP|Const(0):Byte||\n"},
      {"b != 2", "NOP|Const(1):Byte||\n"},
      {"b == c", "BIT COMP||Var({b}.0):Bit|Var({c}.0):Bit\nBIT TEST||Lab(1):|Lab(2):\n"},
      {"b != c", "BIT COMP||Var({b}.0):Bit|Var({c}.0):Bit\nNOT BIT TST||Lab(1):|Lab(2):\n"},
  };
  for (const ListCase& c : cases) {
    const std::string got = Condition(c.text);
    EXPECT_EQ(got, Expand(c.lines)) << c.text;
    EXPECT_EQ(status_, kNoError) << c.text;
  }
}

// ---- Logical and conditional operators -------------------------------------------------------------

TEST_F(ExprTest, LogicalOperatorsShareTheirExits) {
  // x && y: both tests leave through the left test's false label; the right test starts at the
  // left test's true label.
  EXPECT_EQ(Condition("x && y"), ExpandAfter("<>|W:Byte|Var({x}):Byte|Const(0):Byte\nBIT TEST||Lab(1):|Lab(2):\n"
                   "L2 NOP|||\n<>|W:Byte|Var({y}):Byte|Const(0):Byte\nBIT TEST||Lab(1):|Lab(3):\n"));
  EXPECT_EQ(Condition("x || y"), ExpandAfter("<>|W:Byte|Var({x}):Byte|Const(0):Byte\nBIT TEST||Lab(1):|Lab(2):\n"
                   "L1 NOP|||\n<>|W:Byte|Var({y}):Byte|Const(0):Byte\nBIT TEST||Lab(3):|Lab(2):\n"));
  // !x inverts the test.
  EXPECT_EQ(Condition("!x"), ExpandAfter("<>|W:Byte|Var({x}):Byte|Const(0):Byte\nNOT BIT TST||Lab(1):|Lab(2):\n"));
  // A neutral constant leaves the other condition.
  EXPECT_EQ(Condition("x && 1"), ExpandAfter("<>|W:Byte|Var({x}):Byte|Const(0):Byte\nBIT TEST||Lab(1):|Lab(2):\n"));
}

TEST_F(ExprTest, ConstantShortcutsDropTheOtherOperandsCode) {
  EXPECT_EQ(Statement(kDecls, "x = 2 || y;"), ExpandAfter("MOVE|Var({x}):Byte|Const(1):Byte|\nNOP|Var({x}):Byte||\n"));
  EXPECT_EQ(Statement(kDecls, "x = 0 && f1(1);"), ExpandAfter("MOVE|Var({x}):Byte|Const(0):Byte|\nNOP|Var({x}):Byte||\n"));
  EXPECT_EQ(Statement(kDecls, "x = 1 ? f1(1) : f1(2);").find("Const(2)"), std::string::npos);
  EXPECT_EQ(Statement(kDecls, "x = 0 ? f1(1) : f1(2);").find("Const(1)"), std::string::npos);
  EXPECT_NE(Lines(list_).find("Const(2)"), std::string::npos);
}

TEST_F(ExprTest, ConditionalOperatorJoinsInW) {
  EXPECT_EQ(Statement(kDecls, "x = y ? z : 5;"), ExpandAfter("<>|W:Byte|Var({y}):Byte|Const(0):Byte\nBIT TEST||Lab(1):|Lab(2):\n"
                   "L2 NOP|||\nMOVE|W:Byte|Var({z}):Byte|\nGOTO|Lab(3):||\n"
                   "L1 MOVE|W:Byte|Const(5):Byte|\nL3 MOVE|Var({x}):Byte|W:Byte|\nNOP|Var({x}):Byte||\n"));
}

// ---- Operands and selectors ------------------------------------------------------------------------

TEST_F(ExprTest, SelectorChains) {
  const ListCase cases[] = {
      {"a[2];", "NOP|Var({a}+2):Byte||\n"},
      {"m[1][2];", "NOP|Var({m}+5):Byte||\n"},
      {"s.g;", "NOP|Var({s}+1):Word||\n"},
      {"a[x];", "MOVE|W:Word|Var({x}):Byte|\nADD|W:ptr|W:Word|&Var({a}):ptr\nNOP|*W:Byte||\n"},
      {"m[x][1];",
       "MUL|W:Byte|Var({x}):Byte|Const(3):Byte\nMOVE|Dyn(1):Word|W:Byte|\n"
       "ADD|W:Word|Dyn(1):Word|Const(1):Word\nADD|W:ptr|W:Word|&Var({m}):ptr\nNOP|*W:Byte||\n"},
      {"pw[2];", "ADD|W:ptr|Const(4):Word|Var({pw}):ptr\nNOP|*W:Word||\n"},
      {"*pw;", "MOVE|W:ptr|Var({pw}):ptr|\nNOP|*W:Word||\n"},
  };
  for (const ListCase& c : cases) {
    const std::string got = Statement(kDecls, c.text);
    EXPECT_EQ(got, Expand(c.lines)) << c.text;
    EXPECT_EQ(status_, kNoError) << c.text;
  }
  // Selectors after a parenthesised result: a pointer result meets "->", an object behind a
  // pointer meets ".".
  const std::string decls = std::string(kDecls) + " struct rec { char r1; char rn[4]; long rg; } arr[3], *pr;";
  const ListCase more[] = {
      {"x = arr[1].rg;", "MOVE|Var({x}):Byte|Var({arr}+12):Word|\nNOP|Var({x}):Byte||\n"},
      {"x = arr[2].rn[3];", "MOVE|Var({x}):Byte|Var({arr}+18):Byte|\nNOP|Var({x}):Byte||\n"},
      {"x = (pr + 1)->r1;",
       "ADD|Dyn(1)|Var({pr})|Const(7):Byte\nADD|W:ptr|Const(0):Byte|Dyn(1)\nMOVE|Addr(4073):Byte|W:ptr|\n"
       "MOVE|W:Byte|Addr(4079):Byte|\nMOVE|Var({x}):Byte|W:Byte|\nNOP|Var({x}):Byte||\n"},
      {"x = (*pr).rn[1];",
       "MOVE|W:ptr|Var({pr})|\nMOVE|Dyn(1):ptr|W:ptr|\nADD|W:ptr|Const(2):Word|Dyn(1)\nMOVE|Addr(4073):Byte|W:ptr|\n"
       "MOVE|W:Byte|Addr(4079):Byte|\nMOVE|Var({x}):Byte|W:Byte|\nNOP|Var({x}):Byte||\n"},
  };
  for (const ListCase& c : more) {
    const std::string got = Statement(decls, c.text);
    EXPECT_EQ(got, Expand(c.lines)) << c.text;
    EXPECT_EQ(status_, kNoError) << c.text;
  }
  // ps->g reads through the pointer variable: the member's offset is added to its value.
  Statement(kDecls, "ps->g;");
  EXPECT_EQ(status_, kNoError);
  ASSERT_EQ(list_.Count, 2);
  EXPECT_EQ(list_[1].Op, kAdd);
  EXPECT_EQ(list_[1].Src1, NewOpConst8(1));
  EXPECT_EQ(list_[1].Src2.Kind, kOpVar);
  EXPECT_EQ(list_[1].Src2.Value, Id("ps"));
  EXPECT_EQ(list_[2].Dest.Kind, kOpPtrW);
  EXPECT_EQ(list_[2].Dest.VType, kTypeWord);
}

TEST_F(ExprTest, PointerArithmeticScalesByTheElementSize) {
  EXPECT_EQ(Statement(kDecls, "pw = pw + 1;"), ExpandAfter("ADD|Var({pw}):ptr|Var({pw}):ptr|Const(2):Byte\nNOP|Var({pw}):ptr||\n"));
  EXPECT_EQ(Statement(kDecls, "x = pw - pw;"), ExpandAfter("SUB|W:Byte|Var({pw}):ptr|Var({pw}):ptr\n>>|Var({x}):Byte|W:Byte|Const(1):Byte\n"
                   "NOP|Var({x}):Byte||\n"));
  EXPECT_EQ(Statement(kDecls, "pw += 1;"), ExpandAfter("ADD|Var({pw}):ptr|Var({pw}):ptr|Const(2):Byte\nNOP|Var({pw}):ptr||\n"));
  EXPECT_EQ(Statement(kDecls, "++pw;"), ExpandAfter("INC|Var({pw}):ptr|Var({pw}):ptr|Const(2):Byte\nNOP|Var({pw}):ptr||\n"));
}

TEST_F(ExprTest, StringLiteralsBecomeConstTables) {
  Statement(kDecls, "f2(\"ab\", 1);");
  EXPECT_EQ(status_, 78);  // a string passed to a user function
  ASSERT_EQ(generators_.routines.size(), 1u);
  const auto& [name, code] = *generators_.routines.begin();
  EXPECT_EQ(name.substr(0, 6), "@const");
  // The table is a routine of the function table, reached by the name the call uses.
  const uint16_t table = ctx_->names.LookupName(false, name);
  ASSERT_NE(table, 0);
  EXPECT_NE(ctx_->procs.FunctionIndex(table), 0);
  EXPECT_EQ(Lines(code),
            "Mach Code||Const(2):Byte|Const(4089):Byte\nMach Code||Const(83):Byte|Const(97):Byte\n"
            "Mach Code||Const(83):Byte|Const(98):Byte\nMach Code||Const(83):Byte|Const(0):Byte\n");
}

TEST_F(ExprTest, RunTimeRomReadOfAConstArray) {
  const std::string decls = std::string(kDecls) + " const long tw[3] = {1, 2, 3};";
  Statement(decls, "w = tw[x];");
  EXPECT_EQ(status_, kNoError);
  const std::string lines = Lines(list_);
  // Interrupts are masked around the table pointer's use, and restored only if they were on.
  EXPECT_NE(lines.find("Mach Code||Const(28):Byte|Addr(4082):Byte"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Mach Code||Const(53):Byte|Addr(4082.7)"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Mach Code||Const(89):Byte|"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Mach Code||Const(55):Byte|Dyn(1.7)"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Mach Code||Const(54):Byte|Addr(4082.7)"), std::string::npos) << lines;
  EXPECT_NE(lines.find("FUNCTION"), std::string::npos) << lines;
}

// ---- Calls ----------------------------------------------------------------------------------------

TEST_F(ExprTest, CallRecords) {
  Statement(kDecls, "f2(x, 2);");
  ASSERT_EQ(status_, kNoError);
  ASSERT_EQ(list_.Count, 5);
  EXPECT_EQ(list_[1].Op, kFunction);
  EXPECT_EQ(list_[1].Dest.Value, Name("f2"));
  EXPECT_EQ(list_[1].Src2.Value, Id("f2"));
  EXPECT_EQ(list_[2].Dest, NewOpVarTyped(Id("x"), kTypeByte));
  EXPECT_EQ(list_[3].Dest, NewOpConst8(2));
  EXPECT_EQ(list_[4].Op, kEndFunc);
  EXPECT_EQ(list_[5].Dest, NewOpAddrTyped(kPseudo2, kTypeByte));

  Statement(kDecls, "f4();");  // a 4-byte result
  EXPECT_EQ(list_.Last().Dest, NewOpAddrTyped(kPseudo1, kTypeDWord));
  Statement(kDecls, "fv(1);");  // void
  EXPECT_EQ(list_.Last().Dest.VType, 0);
  Statement(kDecls, "fb();");  // a structure comes back through a pointer
  EXPECT_EQ(list_.Last().Dest.Kind, kOpPtrW);
}

TEST_F(ExprTest, ArgumentsAreSavedToTheParameterWidth) {
  // A 4-byte argument to a 2-byte parameter goes through a Word temporary.
  Statement(kDecls, "f1(dw);");
  EXPECT_EQ(status_, kNoError);
  // A 1-byte argument passes unchanged.
  Statement(kDecls, "fr(w);");
  EXPECT_EQ(status_, kNoError);
  EXPECT_EQ(list_[2].Dest.Kind, kOpVarAddress);  // a reference parameter gets the address
  Statement(std::string(kDecls) + " int g(long q1);", "g(dw);");
  EXPECT_EQ(status_, kNoError);
  EXPECT_EQ(list_[1].Op, kMove);
  EXPECT_EQ(list_[1].Dest.Kind, kOpDyn);
  EXPECT_EQ(list_[1].Dest.VType, kTypeWord);
}

TEST_F(ExprTest, BuiltinArityForms) {
  struct Case {
    uint16_t arity;
    const char* call;
    uint8_t status;
    uint8_t count;
  };
  const Case cases[] = {
      {2, "bi(1, 2)", kNoError, 2},
      {2, "bi(1)", 89, 0},
      {0xFE, "bi()", kNoError, 0},
      {0xFE, "bi(1, 2, 3, 4)", kNoError, 4},
      {0x30, "bi()", kNoError, 0},    // low nibble 0: none when ")" follows at once, else one
      {0x30, "bi(1, 2)", 49, 0},
      {0x20, "bi()", kNoError, 0},
      {0x20, "bi(7)", kNoError, 1},
      {0x31, "bi(1)", kNoError, 1},   // at most 3, may end early
      {0x31, "bi(1, 2, 3)", kNoError, 3},
      {0x31, "bi(1, 2, 3, 4)", 49, 0},
  };
  for (const Case& c : cases) {
    Open(kDecls, c.call);
    uint8_t seen = 0xFF;
    builtins_.Register(Name("bi") ? Name("bi") : 0, "bi", c.arity, "",
                       [&](EXPR_RECORD& list, const std::vector<OPERAND>&, uint8_t count, Status&) {
                         seen = count;
                         PushWResult(list, kTypeByte);
                       });
    status_ = kNoError;
    parser_->ParseValueExpression(list_, 0, status_);
    EXPECT_EQ(status_, c.status) << c.call << " arity " << c.arity;
    if (c.status == kNoError) { EXPECT_EQ(seen, c.count) << c.call; }
  }
}

TEST_F(ExprTest, AThirtyFirstArgumentIsRefused) {
  std::string call = "bi(1";
  for (int i = 2; i <= 31; ++i) call += ", " + std::to_string(i);
  Open(kDecls, call + ")");
  builtins_.Register(Name("bi"), "bi", 0xFE, "",
                     [](EXPR_RECORD& list, const std::vector<OPERAND>&, uint8_t, Status&) {
                       PushWResult(list, kTypeByte);
                     });
  status_ = kNoError;
  parser_->ParseValueExpression(list_, 0, status_);
  EXPECT_EQ(status_, 46);
  // Thirty still pass.
  call = "bi(1";
  for (int i = 2; i <= 30; ++i) call += ", " + std::to_string(i);
  Open(kDecls, call + ")");
  builtins_.Register(Name("bi"), "bi", 0xFE, "",
                     [](EXPR_RECORD& list, const std::vector<OPERAND>&, uint8_t, Status&) {
                       PushWResult(list, kTypeByte);
                     });
  status_ = kNoError;
  parser_->ParseValueExpression(list_, 0, status_);
  EXPECT_EQ(status_, kNoError);
}

TEST_F(ExprTest, BuiltinGeneratorFailuresBecomeTheStatus) {
  Open(kDecls, "bi(1)");
  builtins_.Register(Name("bi"), "bi", 1, "",
                     [](EXPR_RECORD&, const std::vector<OPERAND>&, uint8_t, Status&) {
                       throw Ecerror(87, "\"rate\"");
                     });
  status_ = kNoError;
  parser_->ParseValueExpression(list_, 0, status_);
  EXPECT_EQ(status_, 87);
  EXPECT_EQ(ctx_->diag.detail, "\"rate\"");
}

TEST_F(ExprTest, AStringGivenToAOneByteParameterIsSentCharacterByCharacter) {
  Statement(kDecls, "f1(\"ab\");");
  EXPECT_EQ(status_, kNoError);
  ASSERT_GE(list_.Count, 2);
  EXPECT_EQ(list_[1].Op, kFunction);
  EXPECT_EQ(list_[1].Dest.Value, Name("f1"));
  EXPECT_EQ(list_[2].Dest.Kind, kOpStr);
}

TEST_F(ExprTest, CallThroughAFunctionPointer) {
  Statement(std::string(kDecls) + " int (*op)(int, long);", "x = op(1, w);");
  EXPECT_EQ(status_, kNoError);
  ASSERT_GE(list_.Count, 2);
  // The pointer variable goes to the pointer register; the call is marked as indirect.
  EXPECT_EQ(list_[1].Op, kMove);
  EXPECT_EQ(list_[1].Dest.Kind, kOpAddr);
  EXPECT_EQ(list_[1].Dest.Value, 0xFE9u);
  EXPECT_EQ(list_[1].Src1.Kind, kOpVarAddress);
  EXPECT_EQ(list_[1].Src1.Value, Id("op"));
  EXPECT_EQ(list_[2].Op, kFunction);
  EXPECT_NE(list_[2].Src2.Value & 0x8000u, 0u);
  EXPECT_EQ(list_[3].Dest, NewOpConst8(1));
  EXPECT_EQ(list_[4].Dest.Value, Id("w"));
  // The same call written through the dereferenced pointer.
  const std::string direct = Lines(list_);
  Statement(std::string(kDecls) + " int (*op)(int, long);", "x = (*op)(1, w);");
  EXPECT_EQ(status_, kNoError);
  EXPECT_EQ(Lines(list_), direct);
  // A function name given to a function-pointer parameter, and a non-function refused.
  Statement(std::string(kDecls) + " typedef int (*opt)(int, long); void run(opt q);", "run(f1);");
  EXPECT_NE(status_, 44);
  Statement(std::string(kDecls) + " typedef int (*opt)(int, long); void run(opt q);", "run(x);");
  EXPECT_EQ(status_, 44);
}

constexpr const char* kPointerDecls =
    "typedef char (*fn)(char); char apply(fn f, char v); char twice(char v); char o; char i;"
    " fn t[3]; fn g; fn *pp; struct hs { char a; fn h; } s;";

// A function-pointer element or member named in parentheses is called through itself, not
// through the first element or the start of the structure; a function name is stored into a
// member through the member's pointer type.
TEST_F(ExprTest, FunctionPointerElementsAndMembersAreCalledInParentheses) {
  Statement(kPointerDecls, "(t[2])(5);");
  EXPECT_EQ(status_, kNoError);
  ASSERT_GE(list_.Count, 2);
  EXPECT_EQ(list_[1].Dest.Value, 0xFE9u);
  EXPECT_EQ(list_[1].Src1.Kind, kOpVarAddress);
  EXPECT_EQ(list_[1].Src1.Value, Id("t"));
  EXPECT_EQ(list_[1].Src1.Offset, 4);
  EXPECT_EQ(list_[2].Op, kFunction);
  const uint16_t fn = ids_->FindFunctionPointerType(ids_->Rec(Id("g")).TypeId);
  ASSERT_NE(fn, 0);
  EXPECT_EQ(list_[2].Src2.Value, 0x8000u | fn);
  EXPECT_EQ(list_[3].Dest, NewOpConst8(5));
  Statement(kPointerDecls, "(s.h)(5);");
  EXPECT_EQ(status_, kNoError);
  ASSERT_GE(list_.Count, 2);
  EXPECT_EQ(list_[1].Src1.Value, Id("s"));
  EXPECT_EQ(list_[1].Src1.Offset, 1);
  EXPECT_EQ(list_[2].Src2.Value, 0x8000u | ids_->FindFunctionPointerType(ids_->Rec(Id("g")).TypeId));
  // A plain variable, also through the dereferenced pointer, is called as before.
  Statement(kPointerDecls, "(*g)(5);");
  EXPECT_EQ(status_, kNoError);
  ASSERT_GE(list_.Count, 2);
  EXPECT_EQ(list_[1].Src1.Value, Id("g"));
  EXPECT_EQ(list_[1].Src1.Offset, 0);
  // The fixture's services know which pointer type the function matches.
  services_.functions[Name("twice")] = {ids_->FindFunctionPointerType(ids_->Rec(Id("g")).TypeId), 321};
  Statement(kPointerDecls, "s.h = twice;");
  EXPECT_EQ(status_, kNoError);
  Statement(kPointerDecls, "o = apply(twice, 3);");
  EXPECT_EQ(status_, kNoError);
}

// An element chosen at run time, also under "*" or in parentheses, is read into a scratch
// temporary and called through it: FSR0 gets the temporary's address right before the call,
// after the arguments, and a constant element or a member without parentheses is called
// through itself.
TEST_F(ExprTest, FunctionPointerElementsChosenAtRunTimeAreCalledThroughATemporary) {
  const uint16_t fn = [&] {
    Statement(kPointerDecls, "o = 0;");
    return ids_->FindFunctionPointerType(ids_->Rec(Id("g")).TypeId);
  }();
  ASSERT_NE(fn, 0);
  for (const char* text : {"t[i](5);", "(t[i])(5);", "(*t[i])(5);"}) {
    Statement(kPointerDecls, text);
    ASSERT_EQ(status_, kNoError) << text;
    uint16_t call = 0;
    for (uint16_t k = 1; k <= list_.Count; ++k)
      if (list_[k].Op == kFunction) call = k;
    ASSERT_GE(call, 3) << text;
    EXPECT_EQ(list_[call].Src2.Value, 0x8000u | fn) << text;
    const CODE_RECORD& pointer = list_[call - 1];
    EXPECT_EQ(pointer.Dest.Value, 0xFE9u) << text;
    EXPECT_EQ(pointer.Src1.Kind, kOpDynAddress) << text;
    // The temporary was written before, from the element.
    bool written = false;
    for (uint16_t k = 1; k < call - 1; ++k)
      written = written || (list_[k].Dest.Kind == kOpDyn && list_[k].Dest.Value == pointer.Src1.Value);
    EXPECT_TRUE(written) << text;
    EXPECT_EQ(list_[call + 1].Dest, NewOpConst8(5)) << text;
  }
  for (const char* text : {"t[2](5);", "s.h(5);"}) {
    Statement(kPointerDecls, text);
    ASSERT_EQ(status_, kNoError) << text;
    ASSERT_GE(list_.Count, 2);
    EXPECT_EQ(list_[1].Src1.Kind, kOpVarAddress) << text;
    EXPECT_EQ(list_[2].Src2.Value, 0x8000u | fn) << text;
  }
  EXPECT_EQ(list_[1].Src1.Offset, 1);
}

// Calls C does not make (an array or a pointer to a function pointer called by name) are
// refused with a text that says how to write the call.
TEST_F(ExprTest, CallsTheLanguageDoesNotMakeExplainTheRefusal) {
  struct Case {
    const char* text;
    const char* hint;
  } cases[] = {
      {"t(2);", "one element"},
      {"(t)(2);", "one element"},
      {"pp(2);", "pointer to a function pointer"},
      {"(pp)(2);", "pointer to a function pointer"},
  };
  for (const Case& c : cases) {
    Statement(kPointerDecls, c.text);
    EXPECT_EQ(status_, 44) << c.text;
    EXPECT_NE(ctx_->diag.detail.find(c.hint), std::string::npos) << c.text << ": " << ctx_->diag.detail;
  }
}

// A function-pointer argument given as a function name, a variable, an element or a member
// is passed; one of another pointer type is refused (the call through the parameter would
// pass its arguments where those functions do not read them).
TEST_F(ExprTest, FunctionPointerArgumentsOfEveryForm) {
  const std::string decls = std::string(kPointerDecls) + " typedef int (*other)(int, int); other w;";
  for (const char* text : {"o = apply(g, 3);", "o = apply(t[1], 3);", "o = apply(t[i], 3);",
                           "o = apply(s.h, 3);"}) {
    Statement(decls.c_str(), text);
    EXPECT_EQ(status_, kNoError) << text;
  }
  Statement(decls.c_str(), "o = apply(w, 3);");
  EXPECT_EQ(status_, 104);
  Statement(decls.c_str(), "o = apply(o, 3);");
  EXPECT_EQ(status_, 44);
}

TEST_F(ExprTest, BuiltinLabelAndMemberForms) {
  Open(kDecls, "lb(there)");
  std::vector<OPERAND> seen;
  builtins_.Register(Name("lb"), "lb", jx::builtins::kArityLabelOrTable, "",
                     [&](EXPR_RECORD& list, const std::vector<OPERAND>& args, uint8_t, Status&) {
                       seen = args;
                       PushWResult(list, kTypeByte);
                     });
  status_ = kNoError;
  parser_->ParseValueExpression(list_, 0, status_);
  EXPECT_EQ(status_, kNoError);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[1].Kind, kOpLab);  // "there" is declared as a label
  Open(kDecls, "lb(x)");
  builtins_.Register(Name("lb"), "lb", jx::builtins::kArityLabelOrTable, "",
                     [&](EXPR_RECORD& list, const std::vector<OPERAND>&, uint8_t, Status&) {
                       PushWResult(list, kTypeByte);
                     });
  parser_->ParseValueExpression(list_, 0, status_);
  EXPECT_EQ(status_, 61);  // a variable is no label

  Open(kDecls, "om(st, g)");
  builtins_.Register(Name("om"), "om", jx::builtins::kArityTypeAndMember, "",
                     [&](EXPR_RECORD& list, const std::vector<OPERAND>& args, uint8_t, Status&) {
                       seen = args;
                       PushWResult(list, kTypeByte);
                     });
  status_ = kNoError;
  parser_->ParseValueExpression(list_, 0, status_);
  EXPECT_EQ(status_, kNoError);
  EXPECT_EQ(seen[2].Kind, kOpConst);
  EXPECT_EQ(ids_->Rec(static_cast<uint16_t>(seen[2].Value)).NameId, Name("g"));
  Open(kDecls, "om(st g)");
  builtins_.Register(Name("om"), "om", jx::builtins::kArityTypeAndMember, "",
                     [&](EXPR_RECORD& list, const std::vector<OPERAND>&, uint8_t, Status&) {
                       PushWResult(list, kTypeByte);
                     });
  parser_->ParseValueExpression(list_, 0, status_);
  EXPECT_EQ(status_, 89);
}

TEST_F(ExprTest, LvalueModeArgumentsOfBuiltins) {
  Open(kDecls, "lv(*pw)");
  std::vector<OPERAND> seen;
  builtins_.Register(Name("lv"), "lv", 1, "L",
                     [&](EXPR_RECORD& list, const std::vector<OPERAND>& args, uint8_t, Status&) {
                       seen = args;
                       PushWResult(list, kTypeByte);
                     });
  status_ = kNoError;
  parser_->ParseValueExpression(list_, 0, status_);
  EXPECT_EQ(status_, kNoError);
  // The pointer is loaded and the argument is the register reached through it.
  EXPECT_EQ(seen[1].Kind, kOpAddr);
  EXPECT_EQ(seen[1].Value, 0xFEFu);
}

TEST_F(ExprTest, UserMemorySpaceAccess) {
  const std::string decls = std::string(kDecls) +
                            " void rd(int p1, int p2, int p3); void wr(int p1, int p2, int p3);"
                            " typemod <,rd,wr,0x100,0x1FF> ext; ext long far;";
  // Reading: the access record names the space's address; a store into a plain variable
  // calls the read routine straight into it.
  Statement(decls, "w = far;");
  EXPECT_EQ(status_, kNoError);
  ASSERT_GE(list_.Count, 4);
  EXPECT_EQ(list_[1].Op, kFunction);
  EXPECT_EQ(list_[1].Dest.Value, services_.GetTypemodFunction(1, true).name_id);
  EXPECT_EQ(list_[2].Dest.Value, 0x100u);  // the variable's address in its space
  EXPECT_EQ(list_[3].Dest.Kind, kOpVarAddress);
  EXPECT_EQ(list_[3].Dest.Value, Id("w"));
  EXPECT_EQ(list_[4].Dest.Value, 2u);  // bytes
  Statement(decls, "far = w;");
  EXPECT_EQ(status_, kNoError);
  EXPECT_NE(Lines(list_).find("FUNCTION"), std::string::npos);  // the write routine is called
  const OPERAND address = Value("&far", decls);
  EXPECT_EQ(address.Kind, kOpConst);
  EXPECT_EQ(address.Value, ids_->GetTypemodAddress(Id("far")) & 0xFFFFFF);
}

TEST_F(ExprTest, TheConditionalOperatorTakesTheLargerTypeOfItsOperands) {
  // The type of the last assignment's target does not matter: two byte operands give a byte
  // after a word was stored, and a byte beside a long is widened to a long after a byte was
  // stored (also the middle operand, whose code is already in the list when the third one
  // is read).
  Open(kDecls, "w = 1; x ? y : z; x = 1; x ? y : w; x ? w : y;");
  status_ = kNoError;
  parser_->ParseExpressionStatement(list_, status_);
  uint8_t code, s;
  uint32_t value;
  GetToken(*ctx_, code, value, s);  // ;
  parser_->ParseExpressionStatement(list_, status_);
  EXPECT_EQ(status_, kNoError);
  std::string lines = Lines(list_);
  EXPECT_NE(lines.find(Expand("MOVE|W:Byte|Var({y}):Byte|")), std::string::npos) << lines;
  EXPECT_NE(lines.find(Expand("MOVE|W:Byte|Var({z}):Byte|")), std::string::npos) << lines;
  EXPECT_EQ(list_.Last().Dest.VType, kTypeByte);
  for (int k = 0; k < 2; ++k) {
    GetToken(*ctx_, code, value, s);  // ;
    parser_->ParseExpressionStatement(list_, status_);
  }
  GetToken(*ctx_, code, value, s);  // ;
  parser_->ParseExpressionStatement(list_, status_);
  EXPECT_EQ(status_, kNoError);
  lines = Lines(list_);
  EXPECT_NE(lines.find(Expand("MOVE|W:Word|Var({w}):Word|")), std::string::npos) << lines;
  EXPECT_NE(lines.find(Expand("MOVE|W:Word|Var({y}):Byte|")), std::string::npos) << lines;
  EXPECT_EQ(list_.Last().Dest.VType, kTypeWord);
}

// ---- Stores ---------------------------------------------------------------------------------------

TEST_F(ExprTest, StoreForms) {
  const ListCase cases[] = {
      // Computed straight into the target.
      {"x = y + z;", "ADD|Var({x}):Byte|Var({y}):Byte|Var({z}):Byte\nNOP|Var({x}):Byte||\n"},
      {"x = y = z;", "MOVE|Var({y}):Byte|Var({z}):Byte|\nMOVE|Var({x}):Byte|Var({y}):Byte|\nNOP|Var({x}):Byte||\n"},
      {"w += x;", "ADD|Var({w}):Word|Var({w}):Word|Var({x}):Byte\nNOP|Var({w}):Word||\n"},
      // One-bit targets.
      {"b = c;", "BIT/BIT|Var({b}.0):Bit|Var({c}.0):Bit|\nNOP|Var({b}.0):Bit||\n"},
      {"b = !c;", "BIT/NBIT|Var({b}.0):Bit|Var({c}.0):Bit|\nNOP|Var({b}.0):Bit||\n"},
      {"b = 1;", "MOVE|Var({b}.0):Bit|Const(1.0):Bit|\nNOP|Var({b}.0):Bit||\n"},
      // Through the pointer register, loading FSR0 once.
      {"*pw += 1;",
       "MOVE|W:ptr|Var({pw}):ptr|\nMOVE|Addr(4073):Byte|W:ptr|\nNOP|||\nNOP|||\n"
       "ADD|Addr(4079):Word|Addr(4079):Word|Const(1):Byte\nNOP|Addr(4079):Word||\n"},
      {"*pw = w;",
       "MOVE|W:ptr|Var({pw}):ptr|\nMOVE|Addr(4073):Byte|W:ptr|\nMOVE|Addr(4079):Word|Var({w}):Word|\n"
       "NOP|Addr(4079):Word||\n"},
      // Increments: a statement needs no old value.
      {"x++;", "INC|Var({x}):Byte|Var({x}):Byte|Const(1):Byte\nNOP|W:Byte||\n"},
      {"y = x++;", "INC PREL|Var({x}):Byte|Var({x}):Byte|Const(1):Byte\nMOVE|Var({y}):Byte|W:Byte|\nNOP|Var({y}):Byte||\n"},
      {"++b;", "NOT|Var({b}.0):Bit|Var({b}.0):Bit|\nNOP|Var({b}.0):Bit||\n"},
      // A 4-byte shift reserves one more scratch byte ahead of its count.
      {"dw <<= 2;", "CGEN||Const(2):Byte|Const(1):Byte\n<<|Var({dw}):DWord|Var({dw}):DWord|Const(2):Byte\nNOP|Var({dw}):DWord||\n"},
      {"a[x] = 1;",
       "MOVE|W:Word|Var({x}):Byte|\nADD|W:ptr|W:Word|&Var({a}):ptr\nMOVE|Addr(4073):Byte|W:ptr|\n"
       "MOVE|Addr(4079):Byte|Const(1):Byte|\nNOP|Addr(4079):Byte||\n"},
      {"x = b + 1;", "MOVE|W:Byte|Var({b}.0):Bit|\nADD|Var({x}):Byte|W:Byte|Const(1):Byte\nNOP|Var({x}):Byte||\n"},
  };
  for (const ListCase& c : cases) {
    const std::string got = Statement(kDecls, c.text);
    EXPECT_EQ(got, Expand(c.lines)) << c.text;
    EXPECT_EQ(status_, kNoError) << c.text;
  }
}

TEST_F(ExprTest, StructureAssignmentCallsMemcpyWithTheSize) {
  Statement(kDecls, "s1 = s2;");
  EXPECT_EQ(status_, kNoError);
  ASSERT_GE(list_.Count, 5);
  EXPECT_EQ(list_[1].Op, kFunction);
  EXPECT_EQ(list_[2].Dest.Kind, kOpVarAddress);
  EXPECT_EQ(list_[2].Dest.Value, Id("s1"));
  EXPECT_EQ(list_[3].Dest.Kind, kOpVarAddress);
  EXPECT_EQ(list_[3].Dest.Value, Id("s2"));
  EXPECT_EQ(list_[4].Dest, NewOpConst8(6));
  // A structure returned through a pointer is copied from the address in W.
  Statement(kDecls, "s1 = fb();");
  EXPECT_EQ(status_, kNoError);
  const std::string lines = Lines(list_);
  EXPECT_NE(lines.find(Expand("NOP|&Var({s1}):ptr||\nNOP|W:ptr||\nNOP|Const(6):Byte||")),
            std::string::npos)
      << lines;
}

TEST_F(ExprTest, AConstantOtherThanZeroOrOneIntoABit) {
  Statement(kDecls, "b = 2;");
  EXPECT_EQ(status_, 90);
  EXPECT_EQ(ctx_->diag.detail, "2 is not 0..1");
}

// ---- Errors ---------------------------------------------------------------------------------------

TEST_F(ExprTest, ErrorsByCode) {
  struct Case {
    const char* text;
    uint8_t status;
  };
  const Case cases[] = {
      {"a[3];", 37},      {"a[2];", kNoError}, {"a[1][1];", 53},   {"x[1];", 55},
      {"s->f;", 55},      {"x.f;", 48},        {"s.q;", 47},       {"m[1].f;", 47},
      {"f2(1);", 89},     {"f2(1, 2, 3);", 49}, {"fr(5);", 22},    {"fr(b);", 51},
      {"fi(5);", 92},     {"fi(x);", 104},
      {"f1(s);", 94},     {"&5;", 22},          {"&b;", 51},       {"++fl;", 1},
      {"fl % 2;", 1},     {"5 = x;", 41},       {"x++ = 1;", 41},  {"x ? y;", 50},
      {"(x;", 49},        {"7 / 0;", 54},       {"7 % 0;", 54},    {"x / 0;", 54},
      {"x % 0;", 54},     {"s + 1;", 109},      {"nothere;", 9},   {"x = ;", 43},
      {"x, ;", 43},       {"a[1;", 24},         {"sizeof(x;", 49}, {"nosuch(1);", 9},
  };
  for (const Case& c : cases) {
    Statement(kDecls, c.text);
    EXPECT_EQ(status_, c.status) << c.text;
  }
}

// ---- The code-list dump of the compiler's debugging directive -----------------------------------

// One dump line with the compile's internal numbering replaced, column widths kept: a label
// becomes L1, L2, ... in the order the case's labels first appear, an identifier index its name,
// and a call's name index and identifier the callee's name.
std::string WithoutInternalNumbers(const std::string& line, std::map<uint32_t, std::string>& labels,
                                   const std::function<std::string(uint32_t)>& name_of_id,
                                   const std::function<std::string(uint32_t)>& name_text) {
  if (line.size() < 20 || line.rfind("Expresion", 0) == 0) return line;
  auto label = [&labels](uint32_t n) {
    return labels.try_emplace(n, "L" + std::to_string(labels.size() + 1)).first->second;
  };
  std::string out;
  const std::string head = line.substr(0, 6);
  if (head.find(':') != std::string::npos) {
    std::string l = label(static_cast<uint32_t>(std::stoul(head.substr(0, 4))));
    out += std::string(4 - std::min<size_t>(4, l.size()), ' ') + l + ": ";
  } else {
    out += head;
  }
  const std::string op = line.substr(6, 14);
  out += op;
  const bool call = op.rfind("FUNCTION", 0) == 0;
  static const std::regex numbered(R"((Lab|Var|&Var)\((\d+)([.)]))");
  static const std::regex constant(R"(Const\((\d+)\))");
  for (size_t field = 0; field < 3; ++field) {
    const size_t at = 20 + 18 * field;
    if (at >= line.size()) break;
    std::string operand = line.substr(at, std::min<size_t>(18, line.size() - at));
    std::smatch m;
    if (call && field != 1 && std::regex_search(operand, m, constant)) {
      const uint32_t v = static_cast<uint32_t>(std::stoul(m[1].str()));
      operand = m.prefix().str() + "Const(" + (field == 0 ? name_text(v) : name_of_id(v)) + ")" + m.suffix().str();
    } else if (std::regex_search(operand, m, numbered)) {
      const uint32_t v = static_cast<uint32_t>(std::stoul(m[2].str()));
      operand = m.prefix().str() + m[1].str() + "(" + (m[1].str() == "Lab" ? label(v) : name_of_id(v)) + m[3].str() +
                m.suffix().str();
    }
    while (!operand.empty() && operand.back() == ' ') operand.pop_back();
    operand.resize(std::max<size_t>(operand.size(), 18), ' ');
    out += operand;
  }
  if (line.size() > 74) {
    std::string tail = line.substr(74);
    std::smatch m;
    if (call && std::regex_match(tail, m, std::regex(R"(  (\d+)/(\d+)/(\d+))")))
      tail = "  " + name_text(static_cast<uint32_t>(std::stoul(m[1].str()))) + "/" + m[2].str() + "/" +
             name_of_id(static_cast<uint32_t>(std::stoul(m[3].str())));
    out += tail;
  }
  return out;
}

TEST_F(ExprTest, CodeListDumpsMatchTheGolden) {
  struct Case {
    const char* text;
    bool condition;
  };
  const Case cases[] = {
      {"w = 255 + 1;", false}, {"sc = 100 - 200;", false}, {"w = w * 8;", false},
      {"(x < 0)", true},       {"(x >= 255)", true},       {"x = y + z;", false},
      {"b = c;", false},       {"*pw += 1;", false},       {"y = x++;", false},
      {"x = a[y];", false},    {"f2(x, 2);", false},       {"(x && !b)", true},
  };
  std::string text;
  for (const Case& c : cases) {
    Open(kDecls, c.text);
    status_ = kNoError;
    if (c.condition) parser_->ParseCondition(list_, false, status_);
    else parser_->ParseExpressionStatement(list_, status_);
    ASSERT_EQ(status_, kNoError) << c.text;
    std::ostringstream out;
    DumpExprRecord(out, list_, "\n");
    std::map<uint32_t, std::string> labels;
    auto name_text = [this](uint32_t name) { return ctx_->names.NameText(static_cast<uint16_t>(name)); };
    auto name_of_id = [this](uint32_t id) {
      return ctx_->names.NameText(ids_->Rec(static_cast<uint16_t>(id)).NameId);
    };
    text += std::string("-- ") + c.text + "\n";
    std::istringstream lines(out.str());
    std::string line;
    while (std::getline(lines, line)) text += WithoutInternalNumbers(line, labels, name_of_id, name_text) + "\n";
  }
  EXPECT_TRUE(jx::test::MatchesGolden(
      text, jx::test::SourcePath("compiler/frontend/expr/testdata/expr_dumps.golden")));
}

TEST_F(ExprTest, DeepNestingIsRefusedNotOverflowed) {
  std::string deep(3000, '(');
  deep += "x" + std::string(3000, ')') + ";";
  Statement(kDecls, deep);
  EXPECT_EQ(status_, 42);  // "Expression too complex"
  Statement(kDecls, std::string(3000, '-') + "x;");
  EXPECT_EQ(status_, 42);
  std::string chain;
  for (int i = 0; i < 1500; ++i) chain += "x = ";
  Statement(kDecls, chain + "1;");
  EXPECT_EQ(status_, 42);
  // Ordinary nesting is far below the limit.
  Statement(kDecls, std::string(40, '(') + "x" + std::string(40, ')') + " = 1;");
  EXPECT_EQ(status_, kNoError);
}

// ---- Labels ---------------------------------------------------------------------------------------

TEST_F(ExprTest, ALabelIsSignalledOnlyWhereTheCallerAllowsIt) {
  Open(kDecls, "here: x = 1;");
  ExprLabel label;
  status_ = kNoError;
  parser_->ParseExpressionStatement(list_, status_, &label);
  EXPECT_EQ(status_, kNoError);
  EXPECT_TRUE(label.defined);
  EXPECT_EQ(label.name_id, Name("here"));
  EXPECT_EQ(list_.Count, 1);
  EXPECT_EQ(list_[1].Dest.Kind, kOpLab);

  // In a condition the name is an operand; the ':' is the caller's syntax error.
  Open(kDecls, "(x: y)");
  status_ = kNoError;
  parser_->ParseCondition(list_, false, status_);
  EXPECT_EQ(status_, 49);

  // In c ? x : y the name after '?' is an operand.
  Open(kDecls, "y ? x : z;");
  status_ = kNoError;
  parser_->ParseExpressionStatement(list_, status_, &label);
  EXPECT_EQ(status_, kNoError);
  EXPECT_FALSE(label.defined);
}

// ---- Warnings -------------------------------------------------------------------------------------

TEST_F(ExprTest, WarningsOfStatementsAndConditions) {
  struct Case {
    const char* text;
    bool condition;
    uint8_t warning;  // 0 none
  };
  const Case cases[] = {
      {"(x = y)", true, 133},   {"(x == y)", true, 0},   {"(1)", true, 135},
      {"(0)", true, 136},       {"x;", false, 139},      {"x++;", false, 0},
      {"f1(1);", false, 0},     {"x = 1;", false, 0},    {"x = y & z == 1;", false, 143},
      {"x = y << 1 + z;", false, 143}, {"x = (y & z) == 1;", false, 0},
      {"x = y + z & 1;", false, 0},
  };
  for (const Case& c : cases) {
    Open(kDecls, c.text);
    status_ = kNoError;
    if (c.condition) parser_->ParseCondition(list_, false, status_);
    else parser_->ParseExpressionStatement(list_, status_);
    EXPECT_EQ(status_, kNoError) << c.text;
    EXPECT_EQ(Warnings(), c.warning ? 1 : 0) << c.text;
    if (c.warning) { EXPECT_TRUE(Reported(c.warning)) << c.text; }
  }
}

TEST_F(ExprTest, AFunctionNamedWithoutACallIsReported) {
  Statement(kDecls, "f1;");
  EXPECT_EQ(status_, kNoError);  // reported at once, the status stays
  EXPECT_EQ(GetErrorCount(*ctx_, 1), 1);
  EXPECT_TRUE(Reported(40));
}

}  // namespace
}  // namespace jx::fe::testing
