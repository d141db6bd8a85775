// The compiler's limits, run through the staged tavc on sources the test generates: deep
// nesting and explosive macros end promptly with one message at the line that went past the
// limit (never a crash, a hang or a flood of messages; an expansion whose text is no C also has
// its syntax error), and the same shapes just inside the limits compile. tests/LIMITS.md lists
// the limits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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
  const char* core = "+FH";    // the compiler
};

// A main of LINES statements STATEMENT for DEVICE, declared on line 3.
std::string LongMain(const char* device, const char* declarations, const std::string& statement, int lines) {
  return std::string("#device ") + device + "\n" + declarations + "\nvoid main() {\n" + Repeat(statement + "\n", lines) +
         "}\n";
}

// 300 functions each in an #ORG range of its own, one after the other from word address 0x800
// (byte 0x1000 on the PIC18): each range cuts one more segment off the free program memory.
std::string ManyOrgRanges(const char* device, uint32_t step, bool byte_addresses) {
  std::string text = std::string("#device ") + device + "\nint8 x;\n";
  for (uint32_t i = 0; i < 300; ++i) {
    const uint32_t first = (0x800 + i * step) * (byte_addresses ? 2 : 1);
    const uint32_t last = first + step * (byte_addresses ? 2 : 1) - 1;
    text += "#org " + std::to_string(first) + ", " + std::to_string(last) + "\nvoid f" + std::to_string(i) +
            "(void) { x++; }\n";
  }
  return text + "void main() { f0(); }\n";
}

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
    // A function whose machine code passes 65,534 words once was cut short with no error (the
    // program lost its end) or compiled for ever; each statement is 8 or more words on every
    // core. Said at the function.
    {"MachineCodeOfOneFunctionPic18", [] { return LongMain("PIC18F452", "int32 acc, k;", "acc += k;", 9000); }, 113, 3,
     "Internal compiler limit reached  function longer than 65534 program words"},
    {"MachineCodeOfOneFunction14Bit", [] { return LongMain("PIC16F877A", "int32 acc, k;", "acc += k;", 9000); }, 113, 3,
     "Internal compiler limit reached  function longer than 65534 program words", nullptr, "+FM"},
    {"MachineCodeOfOneFunction12Bit", [] { return LongMain("PIC16F505", "int32 acc, k;", "acc += k;", 9000); }, 113, 3,
     "Internal compiler limit reached  function longer than 65534 program words", nullptr, "+FB"},
    // One #ORG more than the segment table holds once gave "Invalid ORG range" at it and at
    // every one after it.
    {"OrgRangesPic18", [] { return ManyOrgRanges("PIC18F452", 8, true); }, 113, 509,
     "Internal compiler limit reached  more than 255 program-memory segments (#ORG, #ROM)"},
    {"OrgRanges14Bit", [] { return ManyOrgRanges("PIC16F877A", 8, false); }, 113, 505,
     "Internal compiler limit reached  more than 255 program-memory segments (#ORG, #ROM)", nullptr, "+FM"},
    // A message past line 65,535 once named line 1.
    {"ErrorPastLine65535", [] { return "#device PIC18F452\n" + Repeat("\n", 70000) + "int8 x;\nvoid main() { x = y; }\n"; }, 12,
     70003, "Undefined identifier   Y"},
    // Just inside the limits.
    {"ThousandStatementsDeep", [] { return InMain(Repeat("{", 999) + "x=2;" + Repeat("}", 999)); }, 0, 0, ""},
    {"ThousandIfGroups", [] { return "#device PIC18F452\n" + Repeat("#if 1\n", 1000) + "void main() { }\n" + Repeat("#endif\n", 1000); },
     0, 0, ""},
    {"ThousandStructs", [] { return "#device PIC18F452\n" + Repeat("struct {", 1000) + " int a; " + Repeat("} m;", 999) + "} v;\nvoid main() { }\n"; },
     0, 0, ""},
    {"DoublingMacroWithinItsBudget", [] { return DoublingMacros(16); }, 0, 0, ""},
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

// Runs the staged tavc with ARGS in DIR (its output in DIR/out.txt), for at most SECONDS.
ProcessResult RunTavcIn(const std::string& dir, std::vector<std::string> args, int seconds = 120) {
  ProcessOptions options;
  options.stdout_file = dir + "/out.txt";
  options.stderr_file = "&1";
  options.working_dir = dir;
  options.time_limit = std::chrono::seconds(seconds);
  args.insert(args.begin(), JX_TAVC_PROGRAM);
  return RunProcess(args, options);
}

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, EndWithOneMessageAtTheRightLine) {
  const LimitCase& c = GetParam();
  std::string dir = test::MakeTempDir("limits");
  std::ofstream(dir + "/deep.c", std::ios::binary) << c.source();
  // +EA: every error is reported, so a flood would show.
  ProcessResult r = RunTavcIn(dir, {c.core, "+EA", "deep.c"});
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

// Every error is counted: 65,537 of them once showed as 65535 (the count stopped there).
TEST(LimitCounts, TheSummaryCountsEveryError) {
  std::string dir = test::MakeTempDir("limits");
  std::ofstream(dir + "/many.c", std::ios::binary)
      << "#device PIC18F452\nvoid main() {\n" + Repeat("zz = 1;\n", 65537) + "}\n";
  ProcessResult r = RunTavcIn(dir, {"+FH", "+EA", "many.c"});
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exit_code, 1);
  const std::string out = ReadFileBytes(dir + "/out.txt").value_or("");
  EXPECT_NE(out.find("65537 Errors,  0 Warnings"), std::string::npos) << out;
}

// A chain of 28 #separate levels, each calling the next from two places (2^28 paths): +T
// once wrote every path and never ended. Each function's callees are written once; every
// later node of it names the line that shows them.
TEST(LimitCounts, TheCallTreeOfAChainCalledTwiceAtEachLevelIsWrittenOnce) {
  constexpr int kLevels = 28;
  std::string text = "#device PIC18F452\nint8 acc;\n#separate\nvoid f" + std::to_string(kLevels) + "(void) { acc++; }\n";
  for (int i = kLevels - 1; i >= 1; --i) {
    const std::string n = std::to_string(i), next = std::to_string(i + 1);
    text += "#separate\nvoid f" + n + "(void) { f" + next + "(); acc ^= " + n + "; f" + next + "(); }\n";
  }
  text += "void main() { f1(); while (1) ; }\n";
  std::string dir = test::MakeTempDir("limits");
  std::ofstream(dir + "/chain.c", std::ios::binary) << text;
  ProcessResult r = RunTavcIn(dir, {"+FH", "+T", "chain.c"}, 60);
  ASSERT_TRUE(r.started) << r.error;
  ASSERT_FALSE(r.timed_out) << "the compile did not end";
  ASSERT_EQ(r.exit_code, 0) << ReadFileBytes(dir + "/out.txt").value_or("");
  const std::vector<std::string> lines = SplitLines(ReadFileBytes(dir + "/chain.tre").value_or(""));
  // The project, main, the start-up code main calls, f1 once and every lower level twice.
  ASSERT_EQ(lines.size(), 3u + 1 + 2 * (kLevels - 1)) << ReadFileBytes(dir + "/chain.tre").value_or("");
  int references = 0;
  for (const std::string& line : lines) {
    const size_t see = line.find("  (calls: see line ");
    if (see == std::string::npos) continue;
    ++references;
    const size_t shown = std::stoul(line.substr(see + 19));
    ASSERT_GE(shown, 1u);
    ASSERT_LE(shown, lines.size());
    // The line named shows the same function, whose callees follow it one level deeper.
    const size_t name = line.find('F');
    const std::string function = line.substr(name, line.find(' ', name) - name);
    EXPECT_NE(lines[shown - 1].find("\xC4" + function + " "), std::string::npos) << line << " -> " << lines[shown - 1];
    EXPECT_EQ(lines[shown - 1].find("(calls: see"), std::string::npos);
  }
  EXPECT_EQ(references, kLevels - 2);  // the second node of each level from F2 to F27
}

}  // namespace
}  // namespace jx
