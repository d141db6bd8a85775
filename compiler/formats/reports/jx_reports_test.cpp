/*
 * Checks the report formatters by feeding them small hand-built tables and comparing the returned
 * figures or text with literal expectations. One shared program of four functions supplies the
 * statistics, call-tree and file tests, so a change to its numbers moves the expected text in
 * several places. Most tests need no files; the one that writes reports works in a temporary
 * folder and compares the files with what the formatters return for the same input. Rounding and
 * percentages are checked on their own first, since the statistics text repeats such figures.
 */
#include "compiler/formats/reports/jx_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"

namespace jx::formats {
namespace {
namespace fs = std::filesystem;

// Ends every line, the last one included, with CR LF, so an empty string in the list stands for a
// blank line and a missing final line end fails the comparison.
std::string Crlf(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* l : lines) text += std::string(l) + "\r\n";
  return text;
}

// A reset segment of 4 words with 2 used, the rest of a 16K-word part with 100 words of code.
ReportInput Program() {
  ReportInput in;
  in.segments = {{0, 0, 3, 2, true}, {0, 4, 0x3FFF, 100, false}};
  // The callees are positions in `in.functions`, so {1, 2, 1} means add16, helper, add16 and holds
  // only while the vector below keeps this order.
  FunctionView main_fn{"main", true, 60, 0, false, false, true, 3, false, {1, 2, 1}, 0x10};
  FunctionView add{"add16", true, 40, 0, false, false, false, 6, false, {}, 0x88};
  FunctionView helper{"helper", false, 0, 0, true, false, false, 2, false, {}, -1};
  // Page -1 on a placed function gives the "?" page, and the `allocating` flag gives the "<=="
  // mark in the call tree.
  FunctionView isr{"isr", true, 4, -1, false, true, false, 0, true, {1}, 0x4000};
  in.functions = {main_fn, add, helper, isr};
  in.sources = {{"blink.c", 40, 20}, {"blink.h", 10, 0}};
  // The RAM figures are given, not computed: `FormatStatistics` prints them as they stand, so they
  // need not agree with the functions' totals.
  in.ram = {10, 12, 1, 1};
  return in;
}

// In the third case 16 of 40 words are used: 32 bytes, 40%. Only the first segment's 5 free words
// are added, giving 42 bytes; the empty segment's 10 are not. 42 of 80 bytes is 52.5%, which
// rounds to the even 52. The empty segment is still the largest free run, 20 bytes.
TEST(Reports, RomUsageCountsFragmentsBeforeEachSegmentWithCode) {
  struct Case {
    std::vector<SegmentView> segments;
    RomFigures expected;
  } cases[] = {
      // One segment, no gaps: both figures alike.
      {{{0, 0, 99, 50, false}}, {100, 100, 50, 50, 100}},
      // Reset segment with 2 free words before the code segment: they count once.
      {{{0, 0, 3, 2, true}, {0, 4, 0x3FFF, 100, false}}, {204, 208, 1, 1, 32560}},
      // The free words of the last segment with code never count; an empty one in between
      // does not separate.
      {{{0, 0, 9, 5, false}, {0, 10, 19, 0, false}, {0, 20, 29, 10, false}, {0, 30, 39, 1, false}},
       {32, 42, 40, 52, 20}},
      // A broken device with no program memory: no division by zero.
      {{}, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    RomFigures f = RomUsage(c.segments);
    EXPECT_EQ(f.used_bytes, c.expected.used_bytes);
    EXPECT_EQ(f.used_with_fragments_bytes, c.expected.used_with_fragments_bytes);
    EXPECT_EQ(f.percent, c.expected.percent);
    EXPECT_EQ(f.percent_with_fragments, c.expected.percent_with_fragments);
    EXPECT_EQ(f.largest_free_bytes, c.expected.largest_free_bytes);
  }
}

TEST(Reports, RamUsageAndRounding) {
  // Main's own bytes are added to the main() figure only: 1536 - 1400 + 10 = 146, while the worst
  // case is 1536 - 1390 = 146 without them.
  RamFigures r = RamUsage(1400, 1390, 1536, true, 10);  // main's 10 bytes leave 1390 free
  EXPECT_EQ(r.used_main, 146u);
  EXPECT_EQ(r.used_worst, 146u);
  EXPECT_EQ(r.percent_main, 10u);  // 9.505 rounds up
  RamFigures none = RamUsage(0, 0, 0, false, 0);
  EXPECT_EQ(none.used_main, 0u);
  EXPECT_EQ(none.percent_main, 0u);
  RamFigures over = RamUsage(2000, 2000, 100, false, 0);  // more free than RAM
  // The figures are unsigned, so 100 - 2000 has to be held at 0 instead of wrapping to a huge
  // number.
  EXPECT_EQ(over.used_main, 0u);
  for (auto [value, expected] : std::initializer_list<std::pair<double, uint32_t>>{
           {0.5, 0}, {1.5, 2}, {2.5, 2}, {2.5000001, 3}, {3.49, 3}}) {
    EXPECT_EQ(RoundHalfEven(value), expected) << value;
  }
}

// The averages come from 204 bytes over 50 lines and 20 statements: 4.08 and 10.2. A function's
// percentage is its share of the used ROM, so main's 120 bytes are 58.8%, shown as 59. Segment
// ends are the byte address of the last word: word 3 gives 00006 and word 0x3FFF gives 07FFE.
TEST(Reports, StatisticsText) {
  EXPECT_EQ(FormatStatistics(Program()),
            Crlf({"",
                  "ROM used: 204 (1%)",
                  "          208 (1%) including unused fragments",
                  "",
                  "          4 Average locations per line",
                  "          10 Average locations per statement",
                  "",
                  "RAM used: 10 (1%) at main() level",
                  "          12 (1%) worst case",
                  "",
                  "Lines Stmts  %   Files",
                  "----- ----- ---  -----",
                  "   40    20 100  blink.c",
                  "   10     0   0  blink.h",
                  "----- -----",
                  "   50    20 Total",
                  "",
                  "Page ROM  %  RAM  Functions:",
                  "---- --- --- ---  ----------",
                  "0    120  59   3  main",
                  "0     80  39   6  add16",
                  " Inline        2  helper",
                  "?      8   4   0  isr",
                  "",
                  " Segment   Used  Free",
                  "---------  ----  ----",
                  "00000-00006     4  4  ",
                  "00008-07FFE   200  32560  ",
                  ""}));
}

TEST(Reports, StatisticsWithoutStatementsDividesByOne) {
  ReportInput in;
  in.segments = {{0, 0, 9, 4, false}};
  in.sources = {{"x.c", 0, 0}};
  std::string text = FormatStatistics(in);
  // The 4 used words are 8 bytes, and with 0 statements the divisor becomes 1, so the average is
  // 8.
  EXPECT_NE(text.find("          8 Average locations per statement\r\n"), std::string::npos);
  EXPECT_NE(text.find("    0     0   0  x.c\r\n"), std::string::npos);
}

// A literal is split after \xC4 when the name starts with a hex digit, as in add16 or blink;
// joined, the escape would swallow those letters. The root line takes the bare file name, and the
// dot in the folder a.b does not shorten it. Handlers stand beside main at the top level.
TEST(Reports, CallTreeText) {
  EXPECT_EQ(FormatCallTree(Program(), "/work/a.b/blink.c"),
            Crlf({"\xC0\xC4" "blink",
                  "   \xC3\xC4main  0/120  Ram=3",
                  "   \xB3  \xC3\xC4" "add16  0/80  Ram=6",
                  "   \xB3  \xC3\xC4helper  (Inline)  Ram=2",
                  "   \xB3  \xC0\xC4" "add16  0/80  Ram=6",
                  "   \xC0\xC4isr  ?/8  Ram=0 <==",
                  "      \xC0\xC4" "add16  0/80  Ram=6"}));
}

TEST(Reports, CallTreeEdgeCases) {
  ReportInput in = Program();
  // Without any edge the result is empty even though main is present.
  for (auto& f : in.functions) f.callees.clear();
  EXPECT_EQ(FormatCallTree(in, "blink.c"), "");  // no call edge
  in = Program();
  in.functions[0].is_main = false;
  EXPECT_EQ(FormatCallTree(in, "blink.c"), "");  // no main
  in = Program();
  in.functions[1].callees = {-1, 1};  // edge 0 and a call cycle: shown, not followed
  std::string text = FormatCallTree(in, "blink.c");
  EXPECT_NE(text.find("??0??"), std::string::npos);
  // A loose size bound is enough here: following add16's call to itself would make the text grow
  // without end.
  EXPECT_LT(text.size(), 2000u);
}

// A function with callees is written with them once; its other call sites, and a call cycle
// back to it, name that line. A leaf is written in full at every call site.
TEST(Reports, CallTreeWritesACalleesCallsOnceAndNamesTheirLineElsewhere) {
  ReportInput in;
  FunctionView main_fn{"main", true, 10, 0, false, false, true, 1, false, {1, 1, 2}, 0};
  FunctionView f{"f", true, 8, 0, false, false, false, 2, false, {2, 2}, 0};
  FunctionView leaf{"leaf", true, 4, 0, false, false, false, 0, false, {}, 0};
  FunctionView isr{"isr", true, 4, 0, false, true, false, 0, false, {1}, 0};
  in.functions = {main_fn, f, leaf, isr};
  // Line numbers count from the project line: that is 1, main is 2 and the first f is 3. The
  // reference under isr shows that the record of written functions is kept from one root to the
  // next.
  EXPECT_EQ(FormatCallTree(in, "p.c"),
            Crlf({"\xC0\xC4p",
                  "   \xC3\xC4main  0/20  Ram=1",
                  "   \xB3  \xC3\xC4" "f  0/16  Ram=2",
                  "   \xB3  \xB3  \xC3\xC4leaf  0/8  Ram=0",
                  "   \xB3  \xB3  \xC0\xC4leaf  0/8  Ram=0",
                  "   \xB3  \xC3\xC4" "f  0/16  Ram=2  (calls: see line 3)",
                  "   \xB3  \xC0\xC4leaf  0/8  Ram=0",
                  "   \xC0\xC4isr  0/8  Ram=0",
                  "      \xC0\xC4" "f  0/16  Ram=2  (calls: see line 3)"}));

  in.functions[2].callees = {1};  // leaf calls f: a cycle, cut at its second node
  const std::string cycle = FormatCallTree(in, "p.c");
  EXPECT_NE(cycle.find("\xC0\xC4" "f  0/16  Ram=2  (calls: see line 3)\r\n"), std::string::npos) << cycle;

  // A chain of 40 levels, each level calling the next from two places: 2^40 paths, 81 nodes.
  ReportInput chain;
  // Main takes index 0, so each function's number is also its index and level + 1 names the next
  // one.
  chain.functions.push_back({"main", true, 2, 0, false, false, true, 0, false, {1}, 0});
  for (int level = 1; level <= 40; ++level) {
    std::vector<int> callees;
    if (level < 40) callees = {level + 1, level + 1};
    chain.functions.push_back({"f" + std::to_string(level), true, 2, 0, false, false, false, 0, false, callees, 0});
  }
  const std::string text = FormatCallTree(chain, "p.c");
  // The project line and main make 2, f1 adds 1, and each of the 39 levels below it appears twice,
  // once in full and once as a reference or leaf: 81 lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 1 + 2 * 39);
}

TEST(Reports, FilesBesideTheSourceNamedFromTheFileNameOnly) {
  struct Case {
    const char* source;
    const char* sta;
  } cases[] = {
      {"/p/blink.c", "/p/blink.sta"},
      {"/p.q/blink", "/p.q/blink.sta"},  // a dotted folder and a name without extension
      {"/p/a.b.c", "/p/a.b.sta"},
      {"/p/back\\slash.c", "/p/back\\slash.sta"},  // a '\' is part of the name
  };
  for (const auto& c : cases) EXPECT_EQ(ReportFileName(c.source, "sta"), c.sta);

  fs::path dir = jx::test::MakeTempDir("reports");
  fs::create_directories(dir / "v1.2");
  // Only the path matters, so no source file is created. The name has no extension and its folder
  // has a dot, which repeats the hard case above on disk.
  std::string source = (dir / "v1.2" / "blink").string();
  OutputFileList outputs;
  ReportResult tre = WriteTreeOrStats("x.tre", source, Program(), outputs);
  ASSERT_EQ(tre.status, 169);
  // Neither ".TRE" nor ".tre" occurs in this name, so the statistics are written. The "x" is not
  // used: the file is named after the source.
  ReportResult sta = WriteTreeOrStats("x.STA", source, Program(), outputs);
  ASSERT_EQ(sta.status, 169);
  // Must come before the reads below, which look for the reports under their final names.
  ASSERT_TRUE(outputs.ReplaceOutputs());  // the compile's end puts its files in place
  EXPECT_EQ(ReadFileBytes(dir / "v1.2" / "blink.tre"), FormatCallTree(Program(), source));
  EXPECT_EQ(ReadFileBytes(dir / "v1.2" / "blink.sta"), FormatStatistics(Program()));
  ASSERT_EQ(outputs.Lines().size(), 2u);
  // `rfind` with position 0 tests for a prefix; the lines follow the order in which the reports
  // were written.
  EXPECT_EQ(outputs.Lines()[0].rfind("Call Tree:", 0), 0u);
  EXPECT_EQ(outputs.Lines()[1].rfind("Statistics:", 0), 0u);
  // The folder "none" was never created, so the file cannot be opened and the status is 114
  // instead of 169.
  ReportResult bad = WriteTreeOrStats("x.sta", (dir / "none" / "x.c").string(), Program(), outputs);
  EXPECT_EQ(bad.status, 114);
}

TEST(Reports, SymbolFileBlocks) {
  CompilerSettingsView s;
  s.processor = "PIC18F452";
  s.pointer_bits = 16;
  s.adc_bits = 10;
  s.opt_level = 9;
  // The tokens are not in order of size: 11 gives 1 bit, 9 gives 8 and 10 gives 16, as the
  // expected "1,8,16" shows.
  s.short_bits = TypeTokenBits(11);
  s.int_bits = TypeTokenBits(9);
  s.long_bits = TypeTokenBits(10);
  s.icd = true;
  s.predefined = {"DEBUG"};
  std::ostringstream out;
  WriteCompilerSettings(out, s);
  EXPECT_EQ(out.str(), Crlf({"", "Compiler Settings:", "    Processor:      PIC18F452",
                             "    Pointer Size:   16", "    ADC Range:      0-1023",
                             "    Opt Level:      9", "    Short,Int,Long: 1,8,16",
                             "    ICD Provisions: Yes", "    Predefined symbols:",
                             "       DEBUG"}));

  // Addresses start at -1, so "gone", which sets none, must be left out of the list.
  std::vector<FunctionView> fns(5);
  fns[0].name = "main";
  fns[0].rom_byte_address = 0x1A;
  fns[1].name = "@CONST12";
  fns[1].rom_byte_address = 0x100;
  fns[2].name = "gone";  // address unknown
  fns[3].name = "@const7";  // #CASE keeps the table's name in lower case
  fns[3].rom_byte_address = 0x120;
  fns[4].name = "@CONST1234";  // longer than nine characters: kept
  fns[4].rom_byte_address = 0x140;
  struct Names final : IdentifierNames {
    std::string NameOfIdentifier(uint32_t id) const override {
      // The "?" would appear in the output if a wrong number were taken from a table's name.
      return id == 12 ? "table" : id == 7 ? "small" : "?";
    }
  } names;
  std::ostringstream a, b;
  WriteFunctionAddresses(a, fns, 0, false, names);
  EXPECT_EQ(a.str(), Crlf({"", "001A  main", "0100  table", "0120  small", "0140  @CONST1234"}));
  // Keeps main and one constant table, enough to show that the map form replaces table names too.
  // Names are padded to 60 columns (4 + 56, 5 + 55), and wide addresses have six digits instead of
  // four.
  fns.resize(2);
  WriteFunctionAddresses(b, fns, 1, true, names);
  EXPECT_EQ(b.str(), std::string("main") + std::string(56, ' ') + " ADDR   00001A\r\n" +
                         "table" + std::string(55, ' ') + " ADDR   000100\r\n");
}

}  // namespace
}  // namespace jx::formats
