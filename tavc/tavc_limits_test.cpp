// The compiler's limits, run through the staged tavc on sources the test generates: deep
// nesting and explosive macros end promptly with one message at the line that went past the
// limit (never a crash, a hang or a flood of messages; an expansion whose text is no C also has
// its syntax error), and the same shapes just inside the limits compile. tests/LIMITS.md lists
// the limits.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"

namespace jx {
namespace {

std::string Repeat(const std::string& text, int times) {
  std::string out;
  out.reserve(text.size() * static_cast<size_t>(times));
  for (int k = 0; k < times; ++k) out += text;
  return out;
}

// A main function around BODY, which starts on line 3.
std::string InMain(const std::string& body) {
  return "#device PIC18F452\nvoid main() { int x; x = 1;\n" + body + "\n}\n";
}

// The doubling macros A1 .. A<LEVELS> (A<k> is A<k-1> twice) over A0, used on the line after
// them in the statement USE (A<LEVELS> for "@").
std::string DoublingMacros(int levels, const std::string& a0 = "1+", const std::string& use = "x = @ 1;") {
  std::string text = "#device PIC18F452\n#define A0 " + a0 + "\n";
  for (int k = 1; k <= levels; ++k)
    text += "#define A" + std::to_string(k) + " A" + std::to_string(k - 1) + " A" + std::to_string(k - 1) + "\n";
  std::string statement = use;
  statement.replace(statement.find('@'), 1, "A" + std::to_string(levels));
  return text + "void main() { int x; " + statement + " }\n";
}

struct LimitCase {
  const char* name;
  std::function<std::string()> source;
  int error_number;       // 0: compiles without errors
  int line;               // of the one error
  const char* message;    // the error's text
  const char* then = nullptr;  // the text of a second error the same line gives, if any
};

const LimitCase kCases[] = {
    {"BlocksOnOneLine", [] { return InMain(Repeat("{", 40000) + "x=2;" + Repeat("}", 40000)); }, 113, 3,
     "Internal compiler limit reached  statements nested deeper than 1000"},
    // The 1001st statement inside statements is the one on line 3 + 1000.
    {"IfPerLine", [] { return InMain(Repeat("if (x)\n", 20000) + "x=2;"); }, 113, 1003,
     "Internal compiler limit reached  statements nested deeper than 1000"},
    {"WhilePerLine", [] { return InMain(Repeat("while (x)\n", 20000) + "x=0;"); }, 113, 1003,
     "Internal compiler limit reached  statements nested deeper than 1000"},
    {"ForPerLine", [] { return InMain(Repeat("for (x=0; x; x++)\n", 20000) + "x=0;"); }, 113, 1003,
     "Internal compiler limit reached  statements nested deeper than 1000"},
    {"DoPerLine", [] { return InMain(Repeat("do\n", 20000) + "x=0;\n" + Repeat("while (x);\n", 20000)); }, 113,
     1003, "Internal compiler limit reached  statements nested deeper than 1000"},
    // Each line's else branch holds the next line's if; the then branch of line 1002 is the
    // 1001st statement.
    {"ElseIfChain", [] { return InMain(Repeat("if (x) x=2; else\n", 20000) + "x=3;"); }, 113, 1002,
     "Internal compiler limit reached  statements nested deeper than 1000"},
    {"StructsInsideStructs",
     [] { return "#device PIC18F452\n" + Repeat("struct {", 20000) + " int a; " + Repeat("} m;", 19999) + "} v;\nvoid main() { }\n"; },
     113, 2, "Internal compiler limit reached  structures nested deeper than 1000"},
    // 100,000 open groups once gave 65,535 copies of "#ENDIF with no corresponding #IF" at line 1.
    {"IfGroups", [] { return "#device PIC18F452\n" + Repeat("#if 1\n", 100000) + "void main() { }\n" + Repeat("#endif\n", 100000); },
     113, 1002, "Internal compiler limit reached  #IF groups nested deeper than 1000"},
    {"IfndefGroups", [] { return "#device PIC18F452\n" + Repeat("#ifndef NOTHING\n", 5000) + "void main() { }\n" + Repeat("#endif\n", 5000); },
     113, 1002, "Internal compiler limit reached  #IF groups nested deeper than 1000"},
    {"Parentheses", [] { return InMain("x = " + Repeat("(", 20000) + "1" + Repeat(")", 20000) + ";"); }, 50, 3,
     "Expression too complex"},
    {"UnaryChain", [] { return InMain("x = " + Repeat("- ", 20000) + "1;"); }, 50, 3, "Expression too complex"},
    // A macro that doubles at each level once ran for days.
    {"DoublingMacro", [] { return DoublingMacros(40); }, 11, 43, "Define expansion is too large"},
    // Its text is no C where it stands: that is said first, the expansion limit after it.
    {"DoublingMacroOfNoC", [] { return DoublingMacros(40, "1", "x = @;"); }, 76, 43, "Expect ;",
     "Define expansion is too large"},
    // A string whose code list took the last record number once ran without end.
    {"StringFillingTheCodeList", [] { return "#device PIC18F452\nchar const s[] = \"" + Repeat("a", 65533) + "\";\nvoid main() { }\n"; },
     113, 2, "Internal compiler limit reached  code list"},
    // Just inside the limits.
    {"ThousandStatementsDeep", [] { return InMain(Repeat("{", 999) + "x=2;" + Repeat("}", 999)); }, 0, 0, ""},
    {"ThousandIfGroups", [] { return "#device PIC18F452\n" + Repeat("#if 1\n", 1000) + "void main() { }\n" + Repeat("#endif\n", 1000); },
     0, 0, ""},
    {"ThousandStructs", [] { return "#device PIC18F452\n" + Repeat("struct {", 1000) + " int a; " + Repeat("} m;", 999) + "} v;\nvoid main() { }\n"; },
     0, 0, ""},
    {"DoublingMacroWithinItsBudget", [] { return DoublingMacros(16); }, 0, 0, ""},
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, EndWithOneMessageAtTheRightLine) {
  const LimitCase& c = GetParam();
  std::string dir = test::MakeTempDir("limits");
  std::ofstream(dir + "/deep.c", std::ios::binary) << c.source();
  ProcessOptions options;
  options.stdout_file = dir + "/out.txt";
  options.stderr_file = "&1";
  options.working_dir = dir;
  options.time_limit = std::chrono::seconds(120);
  // +EA: every error is reported, so a flood would show.
  ProcessResult r = RunProcess({JX_TAVC_PROGRAM, "+FH", "+EA", "deep.c"}, options);
  ASSERT_TRUE(r.started) << r.error;
  ASSERT_FALSE(r.timed_out) << "the compile did not end";
  const std::string out = ReadFileBytes(dir + "/out.txt").value_or("");
  const std::string err = ReadFileBytes(dir + "/deep.err").value_or("<no error file>");
  ASSERT_EQ(r.exit_code, c.error_number == 0 ? 0 : 1) << out;
  int errors = 0;
  for (const std::string& line : SplitLines(err)) errors += line.starts_with("*** Error") ? 1 : 0;
  if (c.error_number == 0) {
    EXPECT_EQ(errors, 0) << err;
    return;
  }
  ASSERT_EQ(errors, c.then ? 2 : 1) << err.substr(0, 2000);
  const std::string expected = "*** Error " + std::to_string(c.error_number) + " \"" + dir + "/deep.c\" Line " +
                               std::to_string(c.line) + "(";
  EXPECT_TRUE(err.starts_with(expected)) << err.substr(0, 500) << "\nexpected " << expected;
  const std::vector<std::string> lines = SplitLines(err);
  EXPECT_TRUE(lines.front().ends_with(c.message)) << lines.front();
  if (c.then) {
    EXPECT_TRUE(lines.size() > 1 && lines[1].ends_with(c.then)) << err.substr(0, 500);
  }
  EXPECT_FALSE(fs::exists(dir + "/deep.$$$"));
}

INSTANTIATE_TEST_SUITE_P(Tavc, Limits, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx
