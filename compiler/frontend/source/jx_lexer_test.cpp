/*
 * Checks the lexer on short source texts written to a temporary tree. Most tests go through Lex,
 * which sets up a context, drains the tokens into one string and then collects the error text; the
 * others keep the context to look at the token state or change it midway. Setup already scans the
 * first token, so Peek calls work straight after it. The expected strings use the names TokenName
 * gives, with prefixes such as id:, num: and str:.
 */
#include "compiler/frontend/source/jx_lexer.h"

#include <gtest/gtest.h>

#include "compiler/frontend/source/jx_frontend_testing.h"

namespace jx::fe {
namespace {

using testing::Join;
using testing::SourceTree;
using testing::Tokens;

struct Lexed {
  std::string tokens;
  std::string err;
};

// Lexes TEXT as a whole main file; with ERRORS the .err text (style 2, all reports) as well.
Lexed Lex(const std::string& text, CompileContext* keep = nullptr) {
  SourceTree tree("lexer");
  CompileContext local;
  CompileContext& ctx = keep ? *keep : local;
  std::string path = tree.Write("main.c", text);
  // A failed setup is recorded but does not stop the helper, since ASSERT_EQ cannot be used in a
  // function that returns a value.
  EXPECT_EQ(testing::Setup(ctx, path), kNoError);
  Lexed out;
  // The tokens must be drained first: errors are raised while scanning, so the error text is
  // complete only after the last token.
  out.tokens = Join(Tokens(ctx));
  out.err = testing::FinishErr(ctx, tree.Dir());
  return out;
}

// Covers the bases, suffixes, character literals and the limits of the size classes. 0x100000000
// and 4294967296 are both 2^32, so their low 32 bits are 0 while the size stays 32.
TEST(Lexer, NumbersValuesAndSizeClasses) {
  struct Case {
    const char* text;
    uint32_t value;
    uint8_t size;
  } cases[] = {
      {"255", 255, 8},          {"255L", 255, 16},       {"256", 256, 16},
      {"65536", 65536, 32},     {"0x100000000", 0, 32},  {"0xFFFFFFFF", 0xFFFFFFFF, 32},
      {"0b101", 5, 8},          {"017", 15, 8},          {"0", 0, 8},
      {"'A'", 65, 8},           {"'\\n'", 10, 8},        {"'\\x41'", 0x41, 8},
      {"'\\101'", 65, 8},       {"'\\''", 39, 8},        {"7u", 7, 8},
      {"7LU", 7, 16},           {"4294967296", 0, 32},   {"'\\q'", 'q', 8},
  };
  for (const Case& c : cases) {
    SourceTree tree("num");
    CompileContext ctx;
    ASSERT_EQ(testing::Setup(ctx, tree.Write("n.c", c.text)), kNoError);
    EXPECT_EQ(PeekTokenKind(ctx), tk::kNumber) << c.text;
    EXPECT_EQ(PeekTokenValue(ctx), c.value) << c.text;
    EXPECT_EQ(GetNumberSize(ctx), c.size) << c.text;
    uint8_t code, status;
    uint32_t value;
    GetToken(ctx, code, value, status);
    // The end of file as next look-ahead proves that the suffix or closing quote was taken along
    // with the number.
    EXPECT_EQ(PeekTokenKind(ctx), tk::kEndOfFile) << c.text << " was not taken whole";
  }
}

TEST(Lexer, HexDigitsStopAtTwoToThe32) {
  // The ninth digit is still taken (the value is below 2^32 before it), a tenth is not.
  EXPECT_EQ(Lex("0x1000000000").tokens, "num:0 num:0");
}

// The low byte is the exponent plus 127 and the next one starts the fraction. 10.0 is 1.25 * 2^3,
// so the bytes are 130 (0x82) and 0.25 * 128 = 32 (0x20). 1e2 is 1.5625 * 2^6, which gives 0x85
// and 0x48.
TEST(Lexer, FloatsInTheTargetFormat) {
  struct Case {
    const char* text;
    uint32_t bits;  // memory byte 0 in the low byte
    uint32_t fraction_digits;
  } cases[] = {
      {"1.0", 0x0000007F, 1},  {"10.0", 0x00002082, 1}, {".5", 0x0000007E, 1},
      {"1e2", 0x00004885, 0},  {"2F", 0x00000080, 0},   {"0.0", 0, 1},
      {"2.5e-1", 0x0000007D, 1},
  };
  for (const Case& c : cases) {
    SourceTree tree("flt");
    CompileContext ctx;
    ASSERT_EQ(testing::Setup(ctx, tree.Write("f.c", c.text)), kNoError);
    EXPECT_EQ(PeekTokenKind(ctx), tk::kFloat) << c.text;
    EXPECT_EQ(PeekTokenValue(ctx), c.bits) << c.text;
    EXPECT_EQ(GetNumberSize(ctx), 0) << c.text;
    EXPECT_EQ(GetFractionDigits(ctx), c.fraction_digits) << c.text;
  }
}

// The printed numbers are not the codes the lexer passes: code 43 appears as Error 51 and code 90
// as Error 103. The pair in parentheses is the start and end column, so 089 ends at 1 because only
// the 0 was taken.
TEST(Lexer, FaultyNumbersAndRealRange) {
  struct Case {
    const char* text;
    const char* err_line;
  } cases[] = {
      {"1e39", "*** Error 103 \"<dir>/main.c\" Line 1(0,4): Constant out of the valid range  "
               "Real must be 1.5E-45 to 3.4E38"},
      {"089", "*** Error 51 \"<dir>/main.c\" Line 1(0,1): A numeric expression must appear here"},
      {"0x", "*** Error 51 \"<dir>/main.c\" Line 1(0,2): A numeric expression must appear here"},
      {"'ab'", "*** Error 5 \"<dir>/main.c\" Line 1(0,2): Character constant constructed "
               "incorrectly"},
      {"a @", "*** Error 1 \"<dir>/main.c\" Line 1(2,3): Illegal C character in input file  0x40"},
      {"a \\ x", "*** Error 1 \"<dir>/main.c\" Line 1(2,4): Illegal C character in input file  "
                 "0x78 after \\"},
      {"/* open", "*** Error 25 \"<dir>/main.c\" Line 1(0,7): End of source file reached without "
                  "closing comment */ symbol"},
  };
  for (const Case& c : cases) {
    Lexed out = Lex(c.text);
    // Only the first line is compared, since scanning goes on behind the fault and can report
    // again: after 'ab' the last quote opens another bad literal.
    EXPECT_EQ(out.err.substr(0, out.err.find("\r\n")), c.err_line) << c.text;
  }
}

TEST(Lexer, OperatorsAndPunctuation) {
  // The operators stand in the order of their codes, 45 to 89, so the test ties ScanOne's numbers
  // to the name table. The blanks keep neighbours from merging into longer operators.
  EXPECT_EQ(Lex("/= *= &= -= += ^= |= >>= <<= %= = / * && -- - & -> ++ + ! != % == ^ || | >= > "
                "<= < ~ >> << ( ) [ ] { } ? : , . ;")
                .tokens,
            "/= *= &= -= += ^= |= >>= <<= %= = / * && -- - & -> ++ + ! != % == ^ || | >= > <= < "
            "~ >> << ( ) [ ] { } ? : , . ;");
}

TEST(Lexer, KeywordsCaseAndTypeMapping) {
  // int and int8 share one code and so one name. int32 has a code without a name and shows up as
  // tok:15.
  EXPECT_EQ(Lex("int Int INT1 int8 int16 int32 long short while").tokens,
            "INT INT SHORT INT LONG tok:15 LONG SHORT WHILE");
  CompileContext ctx;
  SourceTree tree("kw");
  ASSERT_EQ(testing::Setup(ctx, tree.Write("k.c", "x int Int long int8")), kNoError);
  // Setup has already scanned x as the look-ahead, so the new mapping first affects the word after
  // it. The sized word int8 must not follow the change, and with #CASE on Int is a plain name.
  ctx.tok.int_code = tk::kInt16Type;  // as #TYPE INT=16 leaves it
  ctx.tok.long_code = tk::kInt32Type;
  ctx.names.SwitchCaseOn(ctx.settings.setup_name_count, ctx.macros.getenv_id);
  EXPECT_EQ(Join(Tokens(ctx)), "id:x LONG id:Int tok:15 INT");
}

TEST(Lexer, IdentifiersKeepSixtyFourCharacters) {
  std::string seventy(70, 'a');
  std::string sixty_four(64, 'a');
  Lexed out = Lex(seventy + " " + sixty_four);
  std::string upper(64, 'A');
  // Both words end up as the same 64 letters, and no seventh-decade remainder appears as a third
  // token. Names are in capitals because #CASE is off.
  EXPECT_EQ(out.tokens, "id:" + upper + " id:" + upper);
}

TEST(Lexer, StringsJoinAcrossBlanksLinesAndComments) {
  EXPECT_EQ(Lex("\"AB\" \"CD\"").tokens, "str:ABCD");
  EXPECT_EQ(Lex("\"AB\"\n\n  \"CD\" ;").tokens, "str:ABCD ;");
  // The comment stops the search inside ScanString, so this join goes through last_returned
  // instead.
  EXPECT_EQ(Lex("\"AB\" /* c */ \"CD\" ;").tokens, "str:ABCD ;");
  EXPECT_EQ(Lex("\"a\\tb\\\\\\\"\" ;").tokens, "str:a\tb\\\" ;");
  EXPECT_EQ(Lex("\"a\\\nb\" ;").tokens, "str:ab ;");
  EXPECT_EQ(Lex("\"a\\\r\nb\" ;").tokens, "str:ab ;");
  // A literal running over a CR LF line end keeps a blank (from the CR) and a line feed.
  EXPECT_EQ(Lex("\"a\r\nb\" ;").tokens, "str:a \nb ;");
}

TEST(Lexer, TrigraphsAndBackslashLineJoins) {
  // The escaped question marks keep the C++ compiler from replacing the trigraphs itself, so the
  // lexer's input really contains them.
  EXPECT_EQ(Lex("?\?=define X 1\nX ?\?( ?\?) ?\?< ?\?> ?\?- ?\?! ?\?' ?\?/\n").tokens,
            "num:1 [ ] { } ~ | ^");
  EXPECT_EQ(Lex("a ??x b").tokens.substr(0, 7), "id:A ? ");
  // Outside a directive a backslash before a line end is white space; it never joins words.
  EXPECT_EQ(Lex("a\\\nb").tokens, "id:A id:B");
  EXPECT_EQ(Lex("a\\  \r\nb").tokens, "id:A id:B");
}

TEST(Lexer, CommentsAndEndOfFile) {
  EXPECT_EQ(Lex("a // x y\nb /* z\n w */ c").tokens, "id:A id:B id:C");
  EXPECT_EQ(Lex("").tokens, "");
}

TEST(Lexer, LineEndsCountAndRestartColumns) {
  for (const char* eol : {"\n", "\r\n", "\r"}) {
    CompileContext ctx;
    SourceTree tree("eol");
    std::string text = std::string("a") + eol + "  bb" + eol + eol + "   @";
    ASSERT_EQ(testing::Setup(ctx, tree.Write("e.c", text)), kNoError);
    Tokens(ctx);
    std::string err = testing::FinishErr(ctx, tree.Dir());
    EXPECT_EQ(err.substr(0, err.find("\r\n")),
              "*** Error 1 \"<dir>/e.c\" Line 4(3,4): Illegal C character in input file  0x40")
        << "line end " << (eol[0] == '\n' ? "LF" : eol[1] ? "CRLF" : "CR");
    EXPECT_EQ(ctx.reader.get_lines_count, 3u);
  }
}

// Takes codes from both sides of each range in TokenName: 89 is the last operator and 90 is
// unknown, while 233 loses its top bit and gives Eof like 105.
TEST(Lexer, TokenNames) {
  struct Case {
    uint8_t code;
    const char* name;
  } cases[] = {{0, "Error"},   {1, "Nothing"},        {2, "AUTO"},   {9, "INT"},
               {10, "LONG"},   {11, "SHORT"},         {40, "ENTRY"}, {41, "Id"},
               {42, "Number:"}, {43, "? Unknown token"}, {44, "String:"}, {62, "->"},
               {89, ";"},      {90, "? Unknown token"}, {105, "Eof"}, {105 + 128, "Eof"},
               {3, "? Unknown token"}, {12, "? Unknown token"}, {15, "? Unknown token"}};
  for (const Case& c : cases) {
    std::string s;
    TokenName(c.code, s);
    EXPECT_EQ(s, c.name) << int(c.code);
  }
}

TEST(Lexer, OptionSignatureAndMainName) {
  CompileContext ctx;
  SourceTree tree("sig");
  ASSERT_EQ(testing::Setup(ctx, tree.Write("s.c", "main Main")), kNoError);
  // Draining the tokens enters main in the name table; GetMainNameId only looks names up and does
  // not add them.
  Tokens(ctx);
  std::string sig;
  GetOptionSignature(ctx, sig);
  // The length is given because the first byte is 0, which would otherwise end the literal at
  // once.
  EXPECT_EQ(sig, std::string("\0\x08\x0B\x09\x0A", 5));
  EXPECT_EQ(ctx.names.NameText(GetMainNameId(ctx)), "MAIN");
}

}  // namespace
}  // namespace jx::fe
