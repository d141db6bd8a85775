/*
 * Checks how errors, warnings and information messages are numbered, placed, counted and written
 * to the .err file. Some tests compile small sources from a temporary folder and compare the
 * finished text with a literal or a golden file; others call ReportError directly on a reader
 * stopped at a known token. Both kinds end in FinishErr, which closes the sources, writes the
 * summary and replaces the folder with a marker, so expected text does not depend on where the
 * test runs. Counts, style bits and the first-error record live in the CompileContext, so each
 * test builds its own.
 */
#include "compiler/frontend/source/jx_diagnostics.h"

#include <set>

#include <gtest/gtest.h>

#include "compiler/frontend/source/jx_frontend_testing.h"

namespace jx::fe {
namespace {

using testing::SourceTree;
using testing::Tokens;

// Errors, warnings and an information in one source.
constexpr const char* kMixed =
    "#error/WARNING first warning\n"
    "int a @;\n"
    "#undef NEVER_SEEN\n"
    "#error stop here\n"
    "x $ y;\n"
    "#error/INFORMATION note\n";

// Compiles main_text as main.c and returns its .err text. The extra files are written first so
// that #include finds them, and Tokens reads to the end of the source because reports arise as the
// lexer advances. The include list "inc;;  other" has an empty entry and one with leading blanks
// on purpose, so folder splitting is exercised too. Pass first to also get the first-error record,
// which is read before the files are closed.
std::string RunErr(const std::string& main_text, uint16_t style,
                   const std::vector<std::pair<std::string, std::string>>& files = {},
                   FirstErrorRecord* first = nullptr) {
  SourceTree tree("diag");
  for (const auto& [path, text] : files) tree.Write(path, text);
  CompileContext ctx;
  testing::Setup(ctx, tree.Write("main.c", main_text), style, "", "inc;;  other");
  Tokens(ctx);
  if (first) GetFirstError(ctx, *first);
  return testing::FinishErr(ctx, tree.Dir());
}

// Pins the table's size, a sample of rows and the class of a few numbers. Adding or removing a row
// means changing the count here as well.
TEST(ErrorTable, RowsCodesAndNumbers) {
  auto rows = ErrorTable();
  EXPECT_EQ(rows.size(), 172u);
  std::set<int> codes;
  // insert reports false in second for a code already seen, so a duplicate row fails here;
  // LookupErrorRow would only ever find the first of the two. The cast to int prints the code as a
  // number, not as a character.
  for (const ErrorTableEntry& row : rows) EXPECT_TRUE(codes.insert(row.code).second) << int(row.code);
  EXPECT_EQ(rows.front().code, kNoError);
  EXPECT_EQ(LookupErrorRow(106).code, kNoError);  // a code without a row uses the first row
  // Code is the internal key and number is what the user sees; they differ, and numbers may
  // repeat: codes 144 and 149 both show 215.
  struct Case {
    uint8_t code;
    uint16_t number;
    uint16_t flags;
    const char* text;
  } cases[] = {
      {0, 1, 1, "Illegal C character in input file"},
      {3, 6, 5, "String too long"},
      {12, 17, 2, "Too many nested #INCLUDEs"},
      {14, 19, 1, "Filename must terminate with \" or >"},
      {36, 44, 2, "Internal Error - Contact TAV"},
      {62, 73, 2, "Internal Error - Contact TAV"},
      {99, 113, 2, "Internal compiler limit reached"},
      {105, 119, 1, "#ERROR"},
      {113, 128, 2, "A #DEVICE required before this line"},
      {116, 131, 1, "Macro is defined recursivly"},
      {123, 146, 1, "Import error"},
      {132, 159, 1, "Directive requires #DEVICE HIGH_INTS=TRUE"},
      {144, 215, 1, "Memory not available at requested location"},
      {149, 215, 1, "Undefined identifier"},
      {150, 224, 1, "#error/warning"},
      {170, 162, 1, "Calls nest deeper than the part's return stack"},
      {171, 160, 1, "Calls below a task or an uncalled function nest deeper than the part's return stack"},
      {172, 161, 1,
       "Linker Error: ('%s') Symbol '%s' lies in the second half of its program page, beyond the reach of a CALL."},
      {173, 227, 1, "Fast interrupt handler uses registers its entry does not save:"},
      {153, 149, 1, "Linker Error: Cannot open file '%s'."},
      {146, 300, 0, "More info: "},
      {147, 301, 0, "Info: "},
  };
  for (const Case& c : cases) {
    const ErrorTableEntry& row = LookupErrorRow(c.code);
    EXPECT_EQ(row.number, c.number) << int(c.code);
    EXPECT_EQ(row.flags, c.flags) << int(c.code);
    EXPECT_EQ(row.text, c.text) << int(c.code);
  }
  EXPECT_TRUE(IsWarningCode(134));
  EXPECT_TRUE(IsWarningCode(150));
  EXPECT_FALSE(IsWarningCode(9));
  // Code 147 shows number 301, which is information and not a warning, although #error can produce
  // both kinds.
  EXPECT_FALSE(IsWarningCode(147));
  EXPECT_FALSE(IsWarningCode(kNoError));
  EXPECT_EQ(MessageClass(0), 0);
  EXPECT_EQ(MessageClass(159), 1);
  EXPECT_EQ(MessageClass(224), 2);
  EXPECT_EQ(MessageClass(301), 3);
}

// Runs the same mixed source under several style values, each with its own golden file, so a
// change in how one style filters or lays out messages shows up by name.
TEST(Diagnostics, GoldenErrFilesPerStyle) {
  struct Case {
    uint16_t style;
    const char* golden;
  } cases[] = {
      {0x0000, "testdata/mixed_style0.err"},     {0x0001, "testdata/mixed_style1.err"},
      {0x0002, "testdata/mixed_style2.err"},     {0x4002, "testdata/mixed_style4002.err"},
      {0xC002, "testdata/mixed_stylec002.err"},  {0x8000, "testdata/mixed_style8000.err"},
      {0x4001, "testdata/mixed_style4001.err"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(jx::test::MatchesGolden(RunErr(kMixed, c.style),
                                        jx::test::SourcePath("compiler/frontend/source/" +
                                                             std::string(c.golden))))
        << c.golden;
  }
}

TEST(Diagnostics, OnlyWarningsStillGetTheSummaryLine) {
  // 0x4001 is neither 0 nor 1: style 2, and the summary line is written.
  EXPECT_EQ(RunErr("#error/WARNING w\n", 0x4001),
            ">>> Warning 224 \"<dir>/main.c\" Line 1(6,16): #error/warning   w\r\n"
            "      0 Errors,  1 Warnings.\r\n");
  // Columns count from 0 and the second is one past the end: the slash of "/WARNING" is at 6 and
  // the text stops before 16. The three blanks before w are two separators plus the one left after
  // "/WARNING" is cut off.
  EXPECT_EQ(RunErr("#error/WARNING w\n", 0x4002),
            ">>> Warning 224 \"<dir>/main.c\" Line 1(6,16): #error/warning   w\r\n"
            "      0 Errors,  1 Warnings.\r\n");
  // Style 0 without flag bits: warnings are neither written nor counted.
  EXPECT_EQ(RunErr("#error/WARNING w\n", 0x0000), "");
}

// The source has a warning before the deep include and two more errors after it, so the golden
// files show both what is kept from before the fatal error and what is dropped after it.
TEST(Diagnostics, FatalFirstErrorSilencesTheRest) {
  std::vector<std::pair<std::string, std::string>> files;
  // Each header includes the next one, which drives the nesting deep; n20.h names n21.h, which is
  // not created.
  for (int k = 1; k <= 20; ++k)
    files.push_back({"n" + std::to_string(k) + ".h", "#include \"n" + std::to_string(k + 1) + ".h\"\n"});
  for (uint16_t style : {uint16_t{0xC002}, uint16_t{0x0001}}) {
    std::string err = RunErr("#error/WARNING early\n#include \"n1.h\"\n@\n#error after\n", style, files);
    std::string golden = style == 0xC002 ? "testdata/fatal_stylec002.err" : "testdata/fatal_style1.err";
    EXPECT_TRUE(jx::test::MatchesGolden(err, jx::test::SourcePath("compiler/frontend/source/" + golden)))
        << golden;
  }
}

TEST(Diagnostics, FileNotOpenedListsTheFoldersTried) {
  FirstErrorRecord first;
  EXPECT_TRUE(jx::test::MatchesGolden(
      RunErr("#include \"missing.h\"\n#include <gone.h>\n", 0xC002, {}, &first),
      jx::test::SourcePath("compiler/frontend/source/testdata/include_trace.err")));
  // Both includes fail, but the record keeps the first: code 13 is the internal code, shown to the
  // user as error 18.
  EXPECT_EQ(first.code, 13);
  // The message names the file as the #include wrote it.
  EXPECT_EQ(first.message, " File can not be opened  \"missing.h\"");
  EXPECT_EQ(first.line, 1);

  SourceTree tree("diag");
  CompileContext ctx;
  // Path only builds the name and writes nothing, so the set-up returns code 13 and the helper
  // fetches no first token. The test makes the report itself, with the detail that the failed open
  // left behind.
  EXPECT_EQ(testing::Setup(ctx, tree.Path("nothere.c"), 2), 13);
  ReportError(ctx, 13, kAtErrorPosition);
  EXPECT_EQ(testing::FinishErr(ctx, tree.Dir()),
            "*** Error 18 \"<dir>/nothere.c\" Line 1(0,1): File can not be opened   <dir>/nothere.c: No such file or "
            "directory\r\n"
            "     File: <dir>/nothere.c\r\n"
            "      1 Errors,  0 Warnings.\r\n");
}

// Direct reports: modes, positions, results and limits.
class DirectReports : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing::Setup(ctx_, tree_.Write("main.c", "alpha beta\n  gamma delta\n"), 0xC002),
              kNoError);
    uint8_t code, status;
    uint32_t value;
    // The set-up has already scanned alpha as look-ahead, so three calls return alpha, beta and
    // gamma.
    for (int k = 0; k < 3; ++k) GetToken(ctx_, code, value, status);  // gamma taken
  }
  std::string Err() { return testing::FinishErr(ctx_, tree_.Dir()); }

  SourceTree tree_{"diag"};
  CompileContext ctx_;
};

// One report per placement mode, in the order of the expected lines below.
TEST_F(DirectReports, ModesPlaceTheMessage) {
  ReportError(ctx_, 9, kAtErrorPosition);     // gamma
  ReportError(ctx_, 9, kAtErrorLine);         // gamma's line, columns 1 and 1
  ReportError(ctx_, 9, kAtScanningToken);     // delta, the look-ahead
  ReportError(ctx_, 9, kAtPreviousToken);     // beta
  // Row 3 has flags 5, that is 1 + 4, and the 4 is kErrorFlagPreviousToken, so the row overrides
  // the mode asked for and the message lands on beta.
  ReportError(ctx_, 3, kAtErrorPosition);     // a row that places at the previous token
  SourcePosition at;
  at.file_index = 0;
  at.file_line = 7;
  at.start_column = 4;
  // The end column is start plus length: 4 + 3 gives (4,7).
  at.length = 3;
  SetErrorPosition(ctx_, at);
  ReportError(ctx_, 9, kAtExplicitPosition);
  // With kDetailOnly the tag replaces the row's text, while the number 12 still comes from code 9.
  SetInternalErrorTag(ctx_, "just this");
  ReportError(ctx_, 9, kDetailOnly);
  // Tag and detail are both appended after the row's text, the tag first.
  SetInternalErrorTag(ctx_, "NAME");
  SetErrorDetail(ctx_, "file.x");
  ReportError(ctx_, 114, kAtErrorPosition);
  EXPECT_EQ(Err(),
            "*** Error 12 \"<dir>/main.c\" Line 2(2,7): Undefined identifier\r\n"
            "*** Error 12 \"<dir>/main.c\" Line 2(1,1): Undefined identifier\r\n"
            "*** Error 12 \"<dir>/main.c\" Line 2(8,13): Undefined identifier\r\n"
            "*** Error 12 \"<dir>/main.c\" Line 1(6,10): Undefined identifier\r\n"
            "*** Error 6 \"<dir>/main.c\" Line 1(6,10): String too long\r\n"
            "*** Error 12 \"<dir>/main.c\" Line 7(4,7): Undefined identifier\r\n"
            "*** Error 12 \"<dir>/main.c\" Line 2(2,7): just this\r\n"
            "*** Error 129 \"<dir>/main.c\" Line 2(2,7): File can not be opened for write  NAME "
            "file.x\r\n"
            "      8 Errors,  0 Warnings.\r\n");
}

// Follows one warning and then two errors through return values, counts and the first-error
// record. The style is set by hand between reports because its bits decide what ReportError
// returns.
TEST_F(DirectReports, ResultsCountsAndFirstError) {
  ctx_.diag.error_style = 0x4002;
  EXPECT_EQ(ReportError(ctx_, 134, kAtErrorPosition), 134);  // a warning keeps its code...
  ctx_.diag.error_style = 0xC002;
  EXPECT_EQ(ReportError(ctx_, 63, kAtErrorPosition), kNoError);  // ...an error never
  EXPECT_EQ(GetErrorCount(ctx_, 1), 1);
  EXPECT_EQ(GetErrorCount(ctx_, 2), 1);
  EXPECT_EQ(GetErrorCount(ctx_, 3), 1);
  EXPECT_EQ(GetErrorCount(ctx_, 4), 0);
  // The first error clears warning reporting; with 0x8000 left a warning would return 169.
  EXPECT_EQ(ctx_.diag.error_style, 0x8002);
  EXPECT_EQ(ReportError(ctx_, 134, kAtErrorPosition), kNoError);
  EXPECT_EQ(GetErrorCount(ctx_, 2), 1);
  FirstErrorRecord first;
  GetFirstError(ctx_, first);
  EXPECT_EQ(first.code, 63);
  EXPECT_EQ(first.message, "Not enough RAM for all variables");
  EXPECT_EQ(first.line, 2);
  EXPECT_EQ(first.start_column, 2);
  EXPECT_EQ(first.end_column, 7);
  // A second error with another code must leave the record of code 63 untouched.
  ReportError(ctx_, 60, kAtErrorPosition);
  GetFirstError(ctx_, first);
  EXPECT_EQ(first.code, 63);  // changes only once
  EXPECT_EQ(GetErrorCount(ctx_, 4), 0);
}

TEST_F(DirectReports, SuppressedWarningsAndReportAll) {
  ctx_.diag.error_style = 0x4002;
  // Suppression goes by the number the user sees, not by the internal code: 202 silences code 134,
  // while code 135 still reports.
  SetWarningSuppressed(ctx_, 202, true);
  EXPECT_EQ(ReportError(ctx_, 134, kAtErrorPosition), kNoError);
  EXPECT_EQ(GetErrorCount(ctx_, 2), 0);
  EXPECT_EQ(ReportError(ctx_, 135, kAtErrorPosition), 135);
  EXPECT_EQ(GetErrorCount(ctx_, 2), 1);
  // With 0x8000 added the warning returns kNoError but is still counted, so the return value alone
  // does not tell whether a warning was reported.
  ctx_.diag.error_style = 0xC002;
  EXPECT_EQ(ReportError(ctx_, 135, kAtErrorPosition), kNoError);
  EXPECT_EQ(GetErrorCount(ctx_, 2), 2);
}

TEST_F(DirectReports, ErrorsPastOneHundredAreCountedNotWritten) {
  // 102 reports are one more than can be written: the 101st sees a count of 100 and is written,
  // the 102nd sees 101 and is only counted.
  for (int k = 0; k < 102; ++k) ReportError(ctx_, 9, kAtErrorPosition);
  EXPECT_EQ(GetErrorCount(ctx_, 1), 102);
  std::string err = Err();
  size_t lines = 0;
  // Stepping p by one after a match keeps find from returning the same line again.
  for (size_t p = 0; (p = err.find("*** Error", p)) != std::string::npos; ++p) ++lines;
  EXPECT_EQ(lines, 101u);  // written while fewer than 101 were counted before
}

// Arguments go into the row's %s places as plain text, so percent signs in a symbol name come out
// unchanged, and a missing argument leaves an empty place.
TEST_F(DirectReports, FormattedTextIsNeverAFormat) {
  ReportFormattedError(ctx_, 154, {"%s%n%x", "mod"});
  ReportFormattedError(ctx_, 153, {});
  EXPECT_EQ(Err(),
            "*** Error 150 \"<dir>/main.c\" Line 2(2,7): Linker Error: Unresolved external symbol "
            "'%s%n%x' inside the module 'mod'.\r\n"
            "*** Error 149 \"<dir>/main.c\" Line 2(2,7): Linker Error: Cannot open file ''.\r\n"
            "      2 Errors,  0 Warnings.\r\n");
}

// The .err file names lines and columns past 65,535 as they are; the first-error record the
// hosts read keeps 16 bits and stops at 65535.
TEST_F(DirectReports, LargeLinesAndColumnsAreWrittenWhole) {
  SourcePosition at;
  at.file_line = 70000;
  at.start_column = 65600;
  at.length = 5;
  SetErrorPosition(ctx_, at);
  ctx_.reader.line = 70000;
  ReportError(ctx_, 9, kAtExplicitPosition);
  FirstErrorRecord first;
  GetFirstError(ctx_, first);
  EXPECT_EQ(first.line, 65535);
  EXPECT_EQ(first.start_column, 65535);
  EXPECT_EQ(Err(),
            "*** Error 12 \"<dir>/main.c\" Line 70000(65600,65605): Undefined identifier\r\n"
            "      1 Errors,  0 Warnings.\r\n");
}

// Ecerror carries the internal code and the bare detail text; what() adds nothing to it.
TEST(Diagnostics, EcerrorCarriesItsCode) {
  try {
    throw Ecerror(88, "\"FOO\"");
  } catch (const Ecerror& e) {
    EXPECT_EQ(e.Code(), 88);
    EXPECT_STREQ(e.what(), "\"FOO\"");
  }
}

}  // namespace
}  // namespace jx::fe

namespace jx::fe {
namespace {

TEST_F(DirectReports, CountsStopAtTheirLargestValue) {
  // Starting one below the 16-bit maximum, the first report reaches 0xFFFF and the second must
  // stay there.
  ctx_.diag.error_count = 0xFFFE;
  ReportError(ctx_, 9, kAtErrorPosition);
  ReportError(ctx_, 9, kAtErrorPosition);
  EXPECT_EQ(GetErrorCount(ctx_, 1), 0xFFFF);  // never wraps back to a clean compile
}

}  // namespace
}  // namespace jx::fe

namespace jx::fe {
namespace {

// The position has to come from the token and not from the reader, which has already gone back to
// main.c to scan the look-ahead.
TEST(Diagnostics, AReportAfterAnIncludeEndedNamesTheIncludeFile) {
  SourceTree tree("diag");
  // There is no line end after q, so scanning the look-ahead runs straight off the end of the
  // header.
  tree.Write("h.h", "\n  q");
  CompileContext ctx;
  ASSERT_EQ(testing::Setup(ctx, tree.Write("main.c", "#include \"h.h\"\nz\n"), 0xC002), kNoError);
  uint8_t code, status;
  uint32_t value;
  GetToken(ctx, code, value, status);  // q is taken; the look-ahead z is read from main.c
  ASSERT_EQ(code, tk::kIdentifier);
  ASSERT_EQ(ctx.reader.file_index, 0u);
  ReportError(ctx, 9, kAtErrorPosition);
  EXPECT_EQ(testing::FinishErr(ctx, tree.Dir()),
            "*** Error 12 \"<dir>/h.h\" Line 2(2,3): Undefined identifier\r\n"
            "      1 Errors,  0 Warnings.\r\n");
}

}  // namespace
}  // namespace jx::fe
