// The expression reader: operators by longest match, numbers and their sizes, character and
// string constants, comments, keywords under the target options, identifier spellings and
// macro expansion with parameters, "#" and "##".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "watch/tw_lexer.h"

namespace jx::watch {
namespace {

// A copy of the reader's three outputs, so a test can pin a token's value and size along with its
// code.
struct Token {
  int code;
  uint32_t value;
  unsigned size;
  bool operator==(const Token&) const = default;
};

// The test framework builds a new fixture for each test, so names, macros and options do not carry
// over. Within one test they do: every call of Tokens makes a new reader over the same spellings
// and options.
class Reader : public ::testing::Test {
 protected:
  // Every token of TEXT, then the status.
  std::vector<Token> Tokens(std::string_view text) {
    ExpressionReader reader(spellings_, options_);
    reader.Start(text);
    std::vector<Token> tokens;
    // The guard ends the loop if the reader keeps producing tokens. It also cuts longer input at
    // 100 tokens without a failure, so a test's expression has to stay below that.
    for (int guard = 0; guard < 100 && reader.Ok() && reader.Token() != tk::kEnd; ++guard) {
      tokens.push_back({reader.Token(), reader.Value(), reader.Size()});
      reader.Next();
    }
    status_ = reader.Status();
    return tokens;
  }
  // Reads to the end or to the first error, so the status can come from any token of the text.
  int StatusOf(std::string_view text) {
    Tokens(text);
    return status_;
  }
  std::vector<int> Codes(std::string_view text) {
    std::vector<int> codes;
    for (const Token& t : Tokens(text)) codes.push_back(t.code);
    return codes;
  }
  // Expansion of TEXT as the texts of its tokens' values (numbers) and operator codes.
  Token Number(std::string_view text) {
    const std::vector<Token> tokens = Tokens(text);
    EXPECT_EQ(tokens.size(), 1u) << text;
    // The empty token lets the caller's comparison run and fail normally when nothing was read.
    return tokens.empty() ? Token{} : tokens[0];
  }

  Spellings spellings_;
  TargetOptions options_;
  int status_ = kStatusOk;
};

TEST_F(Reader, LongestOperatorWins) {
  const uint16_t x = spellings_.Add("x");
  // An identifier's value is its spelling index, and its size stays at the 8 that Next sets before
  // each token.
  EXPECT_EQ(Tokens("x>>=2"), (std::vector<Token>{{tk::kIdent, x, 8}, {tk::kShrAssign, 0, 8}, {tk::kNumber, 2, 8}}));
  EXPECT_EQ(Codes("- -"), (std::vector<int>{tk::kMinus, tk::kMinus}));
  // The longest match is taken from the left: "--" first, then ">".
  EXPECT_EQ(Codes("-->"), (std::vector<int>{tk::kDec, tk::kGreater}));
  // Reading stops at the first unknown name, before any token is stored.
  EXPECT_EQ(Codes("a->b"), std::vector<int>{}) << "a and b are unknown";
  EXPECT_EQ(status_, 12);
  EXPECT_EQ(Codes("x->x<<=x!=x&&x||x"),
            (std::vector<int>{tk::kIdent, tk::kArrow, tk::kIdent, tk::kShlAssign, tk::kIdent, tk::kNotEq, tk::kIdent,
                              tk::kAndAnd, tk::kIdent, tk::kOrOr, tk::kIdent}));
}

TEST_F(Reader, IntegerConstantsAndTheirSizes) {
  EXPECT_EQ(Number("255"), (Token{tk::kNumber, 255, 8}));
  EXPECT_EQ(Number("256"), (Token{tk::kNumber, 256, 16}));
  EXPECT_EQ(Number("255L"), (Token{tk::kNumber, 255, 16}));
  EXPECT_EQ(Number("65536"), (Token{tk::kNumber, 65536, 32}));
  EXPECT_EQ(Number("0x1F"), (Token{tk::kNumber, 31, 8}));
  EXPECT_EQ(Number("0XFFFFFFFF"), (Token{tk::kNumber, 0xFFFFFFFF, 32}));
  // Nine hexadecimal digits: accumulation stops at the digit that would reach 2^32.
  EXPECT_EQ(Number("0x123456789"), (Token{tk::kNumber, 0x12345678, 32}));
  EXPECT_EQ(Number("0b101"), (Token{tk::kNumber, 5, 8}));
  EXPECT_EQ(Number("017"), (Token{tk::kNumber, 15, 8}));
  // The largest octal constant counted in full: one more digit would take it past 65535.
  EXPECT_EQ(Number("0177777"), (Token{tk::kNumber, 65535, 16}));
  EXPECT_EQ(Number("0"), (Token{tk::kNumber, 0, 8}));
  EXPECT_EQ(Number("'A'"), (Token{tk::kNumber, 65, 8}));
  EXPECT_EQ(Number("'\\n'"), (Token{tk::kNumber, 10, 8}));
  EXPECT_EQ(Number("'\\x41'"), (Token{tk::kNumber, 0x41, 8}));
  EXPECT_EQ(Number("'\\101'"), (Token{tk::kNumber, 65, 8}));
  EXPECT_EQ(Number("'\\''"), (Token{tk::kNumber, 39, 8}));
  EXPECT_EQ(StatusOf("09"), 51);
  EXPECT_EQ(StatusOf("0x"), 51);
  EXPECT_EQ(StatusOf("0b"), 51);
  // The three failures come from different checks: a second character where the closing quote
  // belongs, no character at all, and text that ends before the closing quote.
  EXPECT_EQ(StatusOf("'ab'"), 5);
  EXPECT_EQ(StatusOf("''"), 5);
  EXPECT_EQ(StatusOf("'a"), 5);
}

TEST_F(Reader, FloatConstantsTakeTheTargetLayout) {
  // The target's float bytes (exponent, sign and mantissa 22..16, 15..8, 7..0), the first in
  // the low byte: 1.5 is 7F 40 00 00, 0.015 rounds to 78 75 C2 8F.
  EXPECT_EQ(Number("1.5"), (Token{tk::kFloat, 0x0000407Fu, 32}));
  // 0.25 is 2 to the power -2: the exponent byte is 127 - 2 = 125, or 7D, and the mantissa is
  // zero.
  EXPECT_EQ(Number(".25"), (Token{tk::kFloat, 0x0000007Du, 32}));
  // 2000 is 1.953125 times 2 to the power 10. The exponent byte is 137, or 89, and the fraction
  // .953125 times 128 is 122, or 7A, in the next byte.
  EXPECT_EQ(Number("2e3"), (Token{tk::kFloat, 0x00007A89u, 32}));
  EXPECT_EQ(Number("1.5E-2"), (Token{tk::kFloat, 0x8FC27578u, 32}));
  EXPECT_EQ(Number("1."), (Token{tk::kFloat, 0x0000007Fu, 32}));
}

TEST_F(Reader, StringsCommentsAndIllegalCharacters) {
  EXPECT_EQ(Codes("\"a\\\"b\""), std::vector<int>{tk::kString});
  EXPECT_EQ(StatusOf("\"" + std::string(255, 'a') + "\""), kStatusOk);
  EXPECT_EQ(StatusOf("\"" + std::string(256, 'a') + "\""), 6);
  EXPECT_EQ(Codes("1 /* two */ + // three\n 4"), (std::vector<int>{tk::kNumber, tk::kPlus, tk::kNumber}));
  EXPECT_EQ(StatusOf("1 /* open"), 25);
  // Blanks between the backslash and the line end are allowed; in the next case a letter follows
  // them and the backslash is illegal.
  EXPECT_EQ(Codes("1 \\  \n + 2"), (std::vector<int>{tk::kNumber, tk::kPlus, tk::kNumber}));
  EXPECT_EQ(StatusOf("1 \\ x"), 1);
  EXPECT_EQ(StatusOf("$"), 1);
}

TEST_F(Reader, TheCompilersOwnSymbolsBeginWithAnAt) {
  const uint16_t task = spellings_.Add("@TASKINFO1_2_0_0_0");
  EXPECT_EQ(Codes("&(@TASKINFO1_2_0_0_0[0])"),
            (std::vector<int>{tk::kAmp, tk::kLParen, tk::kIdent, tk::kLBracket, tk::kNumber, tk::kRBracket, tk::kRParen}));
  EXPECT_EQ(Tokens("@TASKINFO1_2_0_0_0").at(0).value, task);
  // An '@' names a symbol only at a name's start; alone it names nothing.
  EXPECT_EQ(StatusOf("1 @ 2"), 12);
  EXPECT_EQ(StatusOf("a@b"), 12);
}

TEST_F(Reader, KeywordsFollowTheTargetOptions) {
  // With the default options int, long and short share the codes of int8, int16 and int1.
  EXPECT_EQ(Codes("int long short int1 int8 int16 int32 char sizeof"),
            (std::vector<int>{9, 10, 11, 11, 9, 10, 15, tk::kChar, tk::kSizeof}));
  // The options are changed in place; the next call of Tokens sees them because its reader holds a
  // reference to them.
  options_.int_token = tok::kInt16;
  options_.long_token = tok::kInt32;
  EXPECT_EQ(Codes("int long"), (std::vector<int>{10, 15}));
  // Case-sensitive by default: INT is an unknown identifier.
  EXPECT_EQ(StatusOf("INT"), 12);
  spellings_.SetCaseSensitive(false);
  EXPECT_EQ(Codes("INT Sizeof"), (std::vector<int>{10, tk::kSizeof}));
}

TEST_F(Reader, SpellingsCompareByTheChosenCaseAndTheirFirst32Characters) {
  const uint16_t main = spellings_.Add("main");
  EXPECT_EQ(spellings_.Find("MAIN"), 0);
  spellings_.SetCaseSensitive(false);
  EXPECT_EQ(spellings_.Find("MAIN"), main);
  EXPECT_EQ(spellings_.Add("Main"), main);
  const std::string long_name(40, 'n');
  const uint16_t n = spellings_.Add(long_name);
  EXPECT_EQ(spellings_.Name(n), std::string(32, 'n'));
  // Names that agree in their first 32 characters are one name, whatever follows.
  EXPECT_EQ(spellings_.Find(std::string(32, 'n') + "different"), n);
  // Added first: the two sides of a comparison may be evaluated in either order.
  const uint16_t k = spellings_.Add("helper.k");
  EXPECT_EQ(k, spellings_.Find("k"));
  EXPECT_EQ(spellings_.Find("??32767"), 0);
  EXPECT_EQ(spellings_.Name(9999), "??9999");
  EXPECT_EQ(spellings_.Name(1), "@#$%B");
}

TEST_F(Reader, SpellingTableStopsGrowingAt17000) {
  for (int i = 0; static_cast<size_t>(i) < kMaxSpellings; ++i) spellings_.Add("n" + std::to_string(i));
  EXPECT_EQ(spellings_.Count(), kMaxSpellings);
  // Index 0 stands for no spelling, so a full table refuses a new name with it, while a name
  // already present still gets its index.
  EXPECT_EQ(spellings_.Add("one_more"), 0);
  EXPECT_NE(spellings_.Add("n5"), 0);
}

TEST_F(Reader, MacrosExpandAsTheyAreRead) {
  spellings_.DefineMacro("LIMIT 7");
  spellings_.DefineMacro("SQ (x) ((x)*(x))");
  spellings_.DefineMacro("PAR  (1+2)");
  spellings_.DefineMacro("EMPTY ");
  spellings_.DefineMacro("CAT (a,b) a ## b");
  spellings_.DefineMacro("STR (a) #a");
  spellings_.DefineMacro("NEXT LIMIT+1");
  const uint16_t ab = spellings_.Add("ab");
  EXPECT_EQ(Tokens("LIMIT"), (std::vector<Token>{{tk::kNumber, 7, 8}}));
  EXPECT_EQ(Codes("SQ(2)"), (std::vector<int>{tk::kLParen, tk::kLParen, tk::kNumber, tk::kRParen, tk::kStar,
                                              tk::kLParen, tk::kNumber, tk::kRParen, tk::kRParen}));
  // A replacement that starts with "(" after its blank is a body, not a parameter list.
  EXPECT_EQ(Codes("PAR"), (std::vector<int>{tk::kLParen, tk::kNumber, tk::kPlus, tk::kNumber, tk::kRParen}));
  EXPECT_EQ(Codes("EMPTY 3 EMPTY"), std::vector<int>{tk::kNumber});
  // Neither a nor b is in the table, only ab, so this passes only if the two are joined before the
  // name is looked up. The blank before b in the call is trimmed.
  EXPECT_EQ(Tokens("CAT(a, b)"), (std::vector<Token>{{tk::kIdent, ab, 8}}));
  EXPECT_EQ(Codes("STR(x \"y\")"), std::vector<int>{tk::kString});
  // The body names another macro, which is expanded in turn when the text is read again: NEXT
  // becomes LIMIT+1, then 7+1.
  EXPECT_EQ(Codes("NEXT"), (std::vector<int>{tk::kNumber, tk::kPlus, tk::kNumber}));
  // Status 9 covers both a call at the end of the text and one followed by something other than a
  // parenthesis; 8 is too many arguments, 10 a call left open.
  EXPECT_EQ(StatusOf("SQ"), 9);
  EXPECT_EQ(StatusOf("SQ 2"), 9);
  EXPECT_EQ(StatusOf("SQ(1,2,3)"), 8);
  EXPECT_EQ(StatusOf("SQ(1"), 10);
}

TEST_F(Reader, MacrosThatNeverEndAreRefused) {
  spellings_.DefineMacro("SELF SELF");
  spellings_.DefineMacro("PING PONG+1");
  spellings_.DefineMacro("PONG PING");
  // Each expansion puts back two names for one, so the text grows while the first name is expanded
  // again, until the expansion count runs out.
  spellings_.DefineMacro("TWICE TWICE TWICE");
  EXPECT_EQ(StatusOf("SELF"), 11);
  EXPECT_EQ(StatusOf("PING"), 11);
  EXPECT_EQ(StatusOf("TWICE"), 11);
  std::string params = "(";
  // Builds 21 parameters, p0 to p20, one above the limit. That is checked before the arguments are
  // read, so the single argument in the call plays no part.
  for (int i = 0; i < 21; ++i) params += (i ? ",p" : "p") + std::to_string(i);
  spellings_.DefineMacro("MANY " + params + ") 1");
  EXPECT_EQ(StatusOf("MANY(1)"), 8);
}

TEST_F(Reader, EveryOccurrenceOfAParameterIsReplaced) {
  std::string body;
  for (int i = 0; i < 40; ++i) body += "x+";
  spellings_.DefineMacro("SUM (x) " + body + "0");
  const std::vector<int> codes = Codes("SUM(1)");
  EXPECT_EQ(status_, kStatusOk);
  // Forty ones, forty plus signs and the final 0 make 81 tokens, which fits under the guard in
  // Tokens.
  EXPECT_EQ(codes.size(), 81u);
}

TEST_F(Reader, MacroTableReplacesByName) {
  spellings_.DefineMacro("A 1");
  // The second definition takes the place of the first, so the count stays at one and the listing
  // below shows A once.
  spellings_.DefineMacro("A 2");
  EXPECT_EQ(spellings_.MacroCount(), 1u);
  EXPECT_EQ(Tokens("A"), (std::vector<Token>{{tk::kNumber, 2, 8}}));
  char buffer[128];
  OutputSink sink;
  sink.SetOutput(buffer, sizeof buffer, true, 0);
  spellings_.DefineMacro("F (a) (a)");
  spellings_.ListDefines(sink);
  EXPECT_EQ(std::string(buffer), "#define A  2\r\n#define F  (a) (a)\r\n");
}

TEST_F(Reader, RemainingTextStartsAtTheCurrentToken) {
  // x has to be known, or Start would stop with an error. H is not, which does no harm because the
  // reader stops at the comma before reaching it.
  const uint16_t x = spellings_.Add("x");
  (void)x;
  ExpressionReader reader(spellings_, options_);
  reader.Start("x , H ");
  reader.Next();
  EXPECT_EQ(reader.Token(), tk::kComma);
  EXPECT_EQ(reader.RemainingText(), ", H ");
}

}  // namespace
}  // namespace jx::watch
