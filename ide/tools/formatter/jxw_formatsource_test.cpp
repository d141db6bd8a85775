// The source formatter: the spacing pass, the layout rules line by line, the options, the
// literals and comments it must leave alone, idempotence on the suite's examples, and the
// formatted examples compiling to the same HEX files.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/tools/formatter/jxw_formatsource.h"
#include "ide/tools/jxw_tools_test_support.h"

namespace jx::jxw {
namespace {

namespace fs = std::filesystem;

// A fresh formatter serves each call, so indentation and open braces from one case can't leak into
// the next.
std::vector<std::string> Format(const std::vector<std::string>& lines, FormatOptions o = {}) {
  SourceFormatter f(o);
  return f.Format(lines);
}

// Runs the spacing pass alone, without line layout or keyword case. That is why `if` and `printf`
// stay in lower case here, while the Format cases show `if` in upper case.
std::string Spaced(const std::string& text, FormatOptions o = {}) {
  SourceFormatter f(o);
  return f.AdjustSpacing(text);
}

// Operators such as `+=`, `!=` and `<<=` stay whole, `++` and `->` get no blanks, and the minus in
// `1e-5` belongs to the number. A lone `!` is spaced like a binary operator. `a && b` loses its
// blanks because SpaceAndOr is off by default, and off means the blanks are taken out, not left as
// typed.
TEST(Formatter, SpacingWithTheDefaultOptions) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x=a+b;", "x = a + b;"},
      {"if(a==b)", "if (a == b)"},
      {"i++;", "i++;"},
      {"a+=b;", "a += b;"},
      {"x=!y;", "x = ! y;"},
      {"f(a,b);", "f (a, b);"},
      {"for(i=0;i<4;i++)", "for (i = 0; i < 4; i++)"},
      {"a   =    b;", "a = b;"},
      {"if (a && b)", "if (a&&b)"},
      {"x = y != z;", "x = y != z;"},
      {"p->next = 0;", "p->next = 0;"},
      {"x <<= 2;", "x <<= 2;"},
      {"x &= 3;", "x &= 3;"},
      {"y = 1e-5;", "y = 1e-5;"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Spaced(in), out) << in;
}

// Assigning `{}` puts the defaults back, since a switch set earlier would otherwise still act on
// the next text. SpaceComma is still false in the semicolon case, which makes no difference there
// because `a; b;` holds no comma.
TEST(Formatter, SpacingOptions) {
  FormatOptions o;
  o.SpaceIn = true;
  o.SpaceOut = false;
  EXPECT_EQ(Spaced("f(a);", o), "f( a );");
  o = {};
  o.SpaceComma = false;
  EXPECT_EQ(Spaced("g(a, b);", o), "g (a,b);");
  o.SpaceSemicolon = false;
  EXPECT_EQ(Spaced("a; b;", o), "a;b;");
  o = {};
  o.SpaceOperators = false;
  EXPECT_EQ(Spaced("x = a + b;", o), "x=a+b;");
  o = {};
  o.SpaceAndOr = true;
  EXPECT_EQ(Spaced("if (a&&b)", o), "if (a && b)");
  // With TrailBrace set, SpaceBraces decides the blank before `{` in both directions: on, `){`
  // becomes `) {`; off, `) {` becomes `){`.
  o = {};
  o.TrailBrace = true;
  o.SpaceBraces = true;
  EXPECT_EQ(Spaced("if (x){", o), "if (x) {");
  o.SpaceBraces = false;
  EXPECT_EQ(Spaced("if (x) {", o), "if (x){");
  o.TrailBrace = false;
  o.SpaceBraces = true;
  EXPECT_EQ(Spaced("if (x) {"), "if (x){") << "Braces counts only with Trail brace";
}

TEST(Formatter, LiteralsAndCommentsAreLeftAsTheyStand) {
  EXPECT_EQ(Spaced("printf(\"a=b, c\");"), "printf (\"a=b, c\");");
  EXPECT_EQ(Spaced("c='+';"), "c = '+';");
  EXPECT_EQ(Spaced("x=1; // a=b  c"), "x = 1; // a=b  c");
  EXPECT_EQ(Spaced("x=1; /* a=b */ y=2;"), "x = 1; /* a=b */ y = 2;");
  // The block comment runs over two lines, so its state has to be carried from one to the next. If
  // the `{` after `//` counted as an opening brace, `INT done;` would not stand at 3 blanks nor
  // the last `}` at column one.
  const std::vector<std::string> out = Format({"void main() {", "   printf(\"int { x }\"); // if {", "/* while {", "   } */",
                                               "   int done;", "}"});
  EXPECT_EQ(out, (std::vector<std::string>{"VOID main()", "{", "   printf (\"int { x }\"); // if {", "   /* while {",
                                           "   } */", "   INT done;", "}", ""}));
}

// The leading blank decides: Format leaves `x=a+b;` at column one as typed, although AdjustSpacing
// itself would space it. Keyword case does not depend on this, as `VOID` at column one shows in
// other cases.
TEST(Formatter, IndentedLinesAreSpacedAndColumnOneLinesKeepTheirSpacing) {
  EXPECT_EQ(Format({"   x=a+b;"}), (std::vector<std::string>{"   x = a + b;"}));
  EXPECT_EQ(Format({"x=a+b;"}), (std::vector<std::string>{"x=a+b;"}));
  EXPECT_EQ(Format({"   if(a==b)"}), (std::vector<std::string>{"   IF (a == b)"}));
}

// At 3 blanks per level, `x=1;` goes to 3, the brace of the `if` stands at 3 below its line,
// `y=2;` goes to 6, and the closing braces return to 3 and 0. The empty string at the end is the
// blank line after the outer closing brace.
TEST(Formatter, BracesMoveToALineOfTheirOwnAndBlocksIndent) {
  // Column-1 lines keep their spacing and are indented; a blank line comes before a line that
  // follows a statement, and after a closing brace (dropped again before the next one).
  EXPECT_EQ(Format({"void f() {", "x=1;", "if (x) {", "y=2;", "}", "}"}),
            (std::vector<std::string>{"VOID f()", "{", "   x=1;", "", "   IF (x)", "   {", "      y=2;", "   }", "}", ""}));
  FormatOptions o;
  o.BlankLines = false;
  EXPECT_EQ(Format({"void f() {", "   x=1;", "   if (x) {", "      y=2;", "   }", "}"}, o),
            (std::vector<std::string>{"VOID f()", "{", "   x = 1;", "   IF (x)", "   {", "      y = 2;", "   }", "}"}));
  // Each closing brace stands where the line of its own opening brace starts, also after other
  // blocks were closed, and "} else {" closes one block and opens the next.
  const std::vector<std::string> nested = {"void f() {", "   if (a) {", "      x = 1;", "   }", "}",
                                           "void g() {", "   while (b) {", "      if (c) {", "         y = 2;",
                                           "      } else {", "         y = 3;", "      }", "   }", "}"};
  EXPECT_EQ(Format(nested, o),
            (std::vector<std::string>{"VOID f()", "{", "   IF (a)", "   {", "      x = 1;", "   }", "}", "VOID g()", "{",
                                      "   WHILE (b)", "   {", "      IF (c)", "      {", "         y = 2;", "      } ELSE",
                                      "      {", "         y = 3;", "      }", "   }", "}"}));
  // `VOID f() {` keeps the blank before its brace because a line at column one skips the spacing
  // pass; the indented `if` and `while` lines go through it and lose theirs.
  o.TrailBrace = true;
  EXPECT_EQ(Format(nested, o),
            (std::vector<std::string>{"VOID f() {", "   IF (a){", "      x = 1;", "   }", "}", "VOID g() {",
                                      "   WHILE (b){", "      IF (c){", "         y = 2;", "      } ELSE{", "         y = 3;",
                                      "      }", "   }", "}"}))
      << "without Braces the blank before a trailing brace goes";
  o.TrailBrace = false;
  // Text after a brace is a line of its own.
  EXPECT_EQ(Format({"void f() { x = 1;", "}"}, o), (std::vector<std::string>{"VOID f()", "{", "   x = 1;", "}"}));
}

// The brace is joined to the line before without a blank, even to `void f()` at column one. Joined
// after `// entry` it would become part of the comment and the block would lose its opening brace,
// so there it stays on its own line.
TEST(Formatter, TrailBraceMovesALoneBraceOntoTheLineBefore) {
  FormatOptions o;
  o.TrailBrace = true;
  o.BlankLines = false;
  EXPECT_EQ(Format({"void f()", "{", "   if (x)", "   {", "      y = 2;", "   }", "}"}, o),
            (std::vector<std::string>{"VOID f(){", "   IF (x){", "      y = 2;", "   }", "}"}));
  // A line that ends in a comment keeps the brace below it.
  EXPECT_EQ(Format({"void f() // entry", "{", "}"}, o), (std::vector<std::string>{"VOID f() // entry", "{", "}"}));
}

TEST(Formatter, BlankLinesAfterDirectivesAndBlocks) {
  EXPECT_EQ(Format({"#include <a.h>", "int x;"}), (std::vector<std::string>{"#include <a.h>", "", "INT x;"}));
  FormatOptions o;
  o.BlankLines = false;
  EXPECT_EQ(Format({"#include <a.h>", "int x;"}, o), (std::vector<std::string>{"#include <a.h>", "INT x;"}));
}

// `IF (x)` ends in `)` without a brace, so the next line gets one extra level, 6 blanks instead of
// 3. The level holds for that line alone; if it were kept, the rest of the block would drift to
// the right.
TEST(Formatter, ContinuationLineIndentsOnceAndComesBack) {
  EXPECT_EQ(Format({"void f() {", "if (x)", "y = 1;", "z = 2;", "}"}),
            (std::vector<std::string>{"VOID f()", "{", "   IF (x)", "      y = 1;", "", "   z = 2;", "}", ""}));
}

// A directive ending in `)` looks like an `if (x)` line, and taking it for one would push the next
// line in by 3 blanks. The `#define` inside the function is still indented to the level of its
// block.
TEST(Formatter, DirectiveLinesAreNoContinuationLines) {
  // Successive directives ending in ')' stay where they stand, and so does the code after them.
  EXPECT_EQ(Format({"#use delay(clock=20000000)", "#use rs232(baud=9600, xmit=PIN_C6, rcv=PIN_C7)",
                    "#use fast_io(B)", "void main() {", "x = 1;", "}"}),
            (std::vector<std::string>{"#use delay(clock=20000000)", "#use rs232(baud=9600, xmit=PIN_C6, rcv=PIN_C7)",
                                      "#use fast_io(B)", "", "VOID main()", "{", "   x = 1;", "}", ""}));
  // A statement after a function-like directive is no continuation of it either.
  EXPECT_EQ(Format({"void f() {", "#define TWICE(a) ((a) * 2)", "g(x);", "}"}),
            (std::vector<std::string>{"VOID f()", "{", "   #define TWICE(a) ((a) * 2)", "", "   g(x);", "}", ""}));
}

// The number of blanks matters: outside a block, empty lines and the line of one blank vanish
// here, while the line of four blanks comes through unchanged.
TEST(Formatter, EmptyAndBlankLines) {
  EXPECT_EQ(Format({}), (std::vector<std::string>{}));
  EXPECT_EQ(Format({"", "", "int x;"}), (std::vector<std::string>{"INT x;"}));
  EXPECT_EQ(Format({"int x;", " ", "", "int y;"}), (std::vector<std::string>{"INT x;", "INT y;"}));
  EXPECT_EQ(Format({"int x;", "    ", "int y;"}), (std::vector<std::string>{"INT x;", "    ", "INT y;"}));
  EXPECT_EQ(Format({"void f() {", "x = 1;", "    ", "}"}),
            (std::vector<std::string>{"VOID f()", "{", "   x = 1;", "}", ""}))
      << "inside a block a line of blanks becomes Indent blanks, and a closing brace drops it";
}

TEST(Formatter, KeywordCaseMatchesWholeWords) {
  EXPECT_EQ(Format({"int integer; printf(\"int\"); unsigned int x;"}),
            (std::vector<std::string>{"INT integer; printf(\"int\"); UNSIGNED INT x;"}));
  FormatOptions o;
  o.KeywordsUpper = false;
  EXPECT_EQ(Format({"INT x; VOID F(VOID);"}, o), (std::vector<std::string>{"int x; void F(void);"}));
  // `if` and `else` change case in code, but C directive names are case-sensitive, so `#if` and
  // `#else` must stay as they are.
  EXPECT_EQ(Format({"#if defined(X)", "#else", "#endif"}), (std::vector<std::string>{"#if defined(X)", "#else", "#endif"}));
}

TEST(Formatter, SplitLongLinesBetweenTokens) {
  FormatOptions o;
  o.SplitLong = true;
  o.KeywordsUpper = false;
  // The line starts with 7 characters and grows by 8 until it reaches 100: twelve `alpha + ` make
  // 103, and `1;` brings it to 105, past the 80 columns checked below.
  std::string line = "   x = ";
  while (line.size() < 100) line += "alpha + ";
  line += "1;";
  const std::vector<std::string> out = Format({"void f() {", line, "}"}, o);
  // Elements 0 and 1 are `void f()` and `{`, so 2 and 3 hold the two parts. ASSERT ends the test
  // before the indexing below could run out of range.
  ASSERT_GE(out.size(), 5u);
  EXPECT_LE(out[2].size(), 80u);
  EXPECT_EQ(out[2].rfind("   x = alpha + ", 0), 0u);
  EXPECT_EQ(out[3].rfind("   ", 0), 0u) << "the rest is re-indented";
  // The two parts hold every token of the line.
  std::string joined = out[2] + " " + out[3];
  // Blanks are left out of the comparison because the split puts a line break and new indentation
  // in place of one.
  std::string flat_in, flat_out;
  for (char c : line)
    if (c != ' ') flat_in += c;
  for (char c : joined)
    if (c != ' ') flat_out += c;
  EXPECT_EQ(flat_out, flat_in);
  // A long string literal is never cut.
  const std::string literal = "\"" + std::string(100, 'q') + "\";";
  const std::vector<std::string> kept = Format({"void f() {", "   s = " + literal, "}"}, o);
  // The line may still be split at the blank before the literal, so the literal is looked for in
  // every line.
  EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const std::string& l) { return l.find(literal) != std::string::npos; }));
}

// The text is prose, but the passes treat it as code: `for` becomes `FOR`, and since the line
// starts with a blank, `RB_isr() {` is spaced to `RB_isr (){`.
TEST(Formatter, ABraceMovedOntoASplitLineStaysThere) {
  FormatOptions o;
  o.SplitLong = true;
  o.TrailBrace = true;
  const std::string line = " An LED blinker for a PIC18F452: timer 0 interrupts toggle the LED on RB_isr() {";
  // The split leaves the brace alone on the second part, so it moves back onto the first.
  const std::vector<std::string> out = Format({line}, o);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], " An LED blinker FOR a PIC18F452: timer 0 interrupts toggle the LED on RB_isr (){");
}

// Format throws instead of returning part of the text, so a caller that takes arbitrary files has
// to catch std::length_error.
TEST(Formatter, AVeryLongLineIsRefused) {
  EXPECT_THROW(Format({"int x;", std::string(5000, 'a')}), std::length_error);
}

// The suite's examples: formatting twice changes nothing the second time, and the formatted
// source compiles to the same HEX file as the original (one example per core).
TEST(Formatter, ExamplesAreStableAndCompileToTheSameHex) {
  const std::string dir = jx::test::MakeTempDir("formatter-examples");
  struct Example {
    const char* file;
    const char* family;  // compiled with this compiler; nullptr: formatted only
  };
  const Example examples[] = {{"blink.c", "+FH"},         {"blink16f877a.c", "+FM"}, {"blink12f509.c", "+FB"},
                              {"fan_control.c", nullptr}, {"first.c", nullptr},      {"running_light.c", nullptr}};
  auto compile = [&dir](const std::string& file, const char* family) {
    const jx::test::ToolRun run = jx::test::RunTool({test::StagedTavc(), family, file}, dir + "/tavc.log", dir);
    EXPECT_EQ(run.exit_code, 0) << file << "\n" << run.output;
    return jx::test::ReadText(dir + "/" + file.substr(0, file.size() - 2) + ".hex");
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.file);
    const std::string source = jx::test::ReadText(jx::test::SourcePath(std::string("tavc/examples/") + e.file));
    ASSERT_FALSE(source.empty());
    std::string original_hex;
    if (e.family) {
      // The temporary stream is destroyed at the end of the statement, which flushes and closes
      // the file before the compiler opens it.
      std::ofstream(dir + "/orig_" + std::string(e.file)) << source;
      original_hex = compile("orig_" + std::string(e.file), e.family);
      // Without this check, a compile that gives an empty HEX text would compare equal to another
      // one that does.
      ASSERT_FALSE(original_hex.empty());
    }
    for (bool upper : {true, false}) {
      SCOPED_TRACE(upper ? "default options" : "lower-case keywords, trailing braces");
      FormatOptions o;
      o.KeywordsUpper = upper;
      o.SpaceAndOr = !upper;
      o.TrailBrace = !upper;
      const std::vector<std::string> once = Format(SplitLines(source), o);
      EXPECT_EQ(Format(once, o), once) << "formatting is idempotent";
      if (!e.family) continue;
      std::string text;
      for (const std::string& l : once) text += l + "\n";
      // Each round writes under its own name, so a HEX file left by the original or by the other
      // round can't be taken for this one's result.
      const std::string base = std::string(upper ? "upper_" : "lower_") + e.file;
      std::ofstream(dir + "/" + base) << text;
      EXPECT_EQ(compile(base, e.family), original_hex);
    }
  }
}

}  // namespace
}  // namespace jx::jxw
