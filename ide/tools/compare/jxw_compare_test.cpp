// The file compare: the difference engine against a plain dynamic-programming LCS, the result
// file's lines for the cases the compare must get exactly right, the list-file normalisations
// (also on list files of real compiles), the dialog's rules and the refusals.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/tools/compare/jxw_compare_dialog_model.h"
#include "ide/tools/compare/jxw_fastfc.h"
#include "ide/tools/compare/jxw_filecompare.h"
#include "ide/tools/jxw_tools_test_support.h"

namespace jx::jxw {
namespace {

namespace fs = std::filesystem;

// Reference length from the full table, where t[i][j] is the best length for the first i values of
// A and the first j of B. Row and column 0 stay zero, so an empty side gives 0. For {1,2,3} and
// {1,9,3} the diagonal reads 1, 1, 2.
size_t DpLcsLength(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j)
      t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
  return t[a.size()][b.size()];
}

// The edit script applied to A, which must give B.
std::vector<int32_t> Apply(const std::vector<int32_t>& a, const std::vector<int32_t>& b, const CEditScript& script) {
  // With A = {1,2,3}, B = {1,9,3} and the script "delete 2, insert 2 after 2", the delete copies 1
  // and skips 2, the insert adds 9, and the final loop copies 3.
  std::vector<int32_t> out;
  // Counts from 1 like the script's line numbers, hence the - 1 at each access. It never moves
  // back, so the entries must come in ascending order of their place in A.
  size_t next = 1;  // next line of A not yet handled
  for (const EditEntry& e : script.Items) {
    if (e.Kind == kEditDelete) {
      while (next < static_cast<size_t>(e.Index)) out.push_back(a[next++ - 1]);
      ++next;
    } else {
      while (next <= static_cast<size_t>(e.After)) out.push_back(a[next++ - 1]);
      // For an insert, Index is a line of B, while After is the line of A that it follows.
      out.push_back(b[static_cast<size_t>(e.Index) - 1]);
    }
  }
  while (next <= a.size()) out.push_back(a[next++ - 1]);
  return out;
}

TEST(DifferenceEngine, FindsALongestCommonSubsequenceAndAScriptThatTurnsAIntoB) {
  // The fixed seed repeats the same inputs on each run, so the round number in a failure message
  // is enough to find the failing pair again.
  std::mt19937 random(12345);
  for (int round = 0; round < 1200; ++round) {
    // Two to seven different values over at most 29 lines make repeats frequent, so many pairs
    // have several longest subsequences.
    const int alphabet = 2 + static_cast<int>(random() % 6);
    // Lengths run from 0 to 29, so empty sequences can come up too.
    std::vector<int32_t> a(random() % 30), b;
    for (int32_t& v : a) v = static_cast<int32_t>(random() % alphabet);
    // B is A edited at a few places, or unrelated.
    if (round % 4 == 0) {
      b.resize(random() % 30);
      for (int32_t& v : b) v = static_cast<int32_t>(random() % alphabet);
    } else {
      b = a;
      for (int edits = static_cast<int>(random() % 5); edits > 0; --edits) {
        // The position may equal the size, which means appending. Erasing needs an existing
        // element, so at that position, and on an empty B, the edit becomes an insert whatever the
        // coin says.
        size_t at = b.empty() ? 0 : random() % (b.size() + 1);
        if (random() % 2 && at < b.size()) b.erase(b.begin() + static_cast<long>(at));
        else b.insert(b.begin() + static_cast<long>(at), static_cast<int32_t>(random() % alphabet));
      }
    }
    CIntArrayDiff diff(a, b);
    const CLcs& lcs = diff.GetLcs();
    size_t length = 0;
    int32_t lastA = 0, lastB = 0;
    for (const LcsEntry& e : lcs.Items) {
      // Runs must move strictly forward in both files. Without this, overlapping or crossing runs
      // could reach the right total length and still be no subsequence.
      ASSERT_GT(e.StartA, lastA);
      ASSERT_GT(e.StartB, lastB);
      for (int32_t k = 0; k < e.Length; ++k) ASSERT_EQ(a[e.StartA + k - 1], b[e.StartB + k - 1]);
      // The run's last line, inclusive: a start of 3 with length 2 ends at 4, and the next run may
      // start at 5.
      lastA = e.StartA + e.Length - 1;
      lastB = e.StartB + e.Length - 1;
      length += static_cast<size_t>(e.Length);
    }
    // The lengths are compared, not the runs themselves, because different subsequences can be
    // equally long.
    ASSERT_EQ(length, DpLcsLength(a, b)) << "round " << round;
    ASSERT_EQ(Apply(a, b, diff.GetEditScript()), b) << "round " << round;
  }
}

TEST(DifferenceEngine, EditScriptOfTheSmallCases) {
  const std::vector<int32_t> abc = {1, 2, 3}, empty;
  CIntArrayDiff same(abc, abc);
  EXPECT_TRUE(same.GetEditScript().Items.empty());
  CIntArrayDiff from_empty(empty, abc);
  // All three inserts carry After 0, which places them before the first line of A; Index counts
  // the lines of B.
  EXPECT_EQ(from_empty.GetEditScript().Items,
            (std::vector<EditEntry>{{kEditInsert, 1, 0}, {kEditInsert, 2, 0}, {kEditInsert, 3, 0}}));
  CIntArrayDiff to_empty(abc, empty);
  // Deletes number the lines of the original A, not of the shrinking result, so the indices are 1,
  // 2, 3 rather than 1, 1, 1. Their After stays 0.
  EXPECT_EQ(to_empty.GetEditScript().Items,
            (std::vector<EditEntry>{{kEditDelete, 1, 0}, {kEditDelete, 2, 0}, {kEditDelete, 3, 0}}));
  const std::vector<int32_t> changed = {1, 9, 3};
  CIntArrayDiff change(abc, changed);
  // The insert goes after the line before the next common run: after the deleted line.
  EXPECT_EQ(change.GetEditScript().Items, (std::vector<EditEntry>{{kEditDelete, 2, 0}, {kEditInsert, 2, 2}}));
}

TEST(DifferenceEngine, WorkGrowsWithSizeTimesDifferences) {
  // 60,000 lines with five changes take a small bounded number of steps; two unrelated files
  // of 20,000 lines exceed a budget that the first case stays far below.
  std::vector<int32_t> a(60000);
  // All values are distinct, so a line of A can match no other line than its own counterpart in B.
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<int32_t>(i);
  std::vector<int32_t> b = a;
  // The value -1 does not occur in A, so each of the five places costs one delete and one insert,
  // which gives the ten entries expected below.
  for (size_t at : {10u, 5000u, 30000u, 45000u, 59990u}) b[at] = -1;
  CIntArrayDiff near(a, b, 5'000'000);
  EXPECT_EQ(near.GetEditScript().Items.size(), 10u);
  std::vector<int32_t> c(20000), d(20000);
  for (size_t i = 0; i < c.size(); ++i) {
    c[i] = static_cast<int32_t>(i);
    // The values from 1000000 up never meet those below 20000, so the two sequences have nothing
    // in common.
    d[i] = static_cast<int32_t>(i + 1000000);
  }
  CIntArrayDiff unrelated(c, d, 5'000'000);
  // The search is expected to give up inside GetLcs, so the object is built outside the macro.
  EXPECT_THROW(unrelated.GetLcs(), CompareTooLong);
}

// Gives each test its own temporary folder. Errors pile up in errors_ over several runs within one
// test, so a test that checks them after a later run clears them first.
class CompareFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = jx::test::MakeTempDir("compare"); }

  std::string Write(const std::string& name, const std::string& text) {
    // Binary mode keeps the line ends and control characters exactly as the test gives them. The
    // temporary stream closes at the end of the statement, so the file is complete before it is
    // compared.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    return dir_ + "/" + name;
  }

  // Compares the two texts with OPTIONS (rom, ram, movlb, movlw, case) and returns the result
  // file's lines; errors land in errors_.
  std::vector<std::string> Run(const std::string& one, const std::string& two, bool rom = false, bool ram = false,
                               bool movlb = false, bool movlw = false, bool ignore_case = false) {
    const std::string a = Write("a.txt", one), b = Write("b.txt", two);
    ok_ = CompareListFiles(a, b, dir_ + "/compare.$$$", rom, ram, movlb, movlw, ignore_case,
                           [this](const std::string& e) { errors_.push_back(e); });
    // Read back whatever the compare returned; whether it succeeded is left in ok_ for the test to
    // check.
    std::string text = jx::test::ReadText(dir_ + "/compare.$$$");
    return SplitLines(text);
  }

  // The heading that opens a normal result; it names the files in the order they were passed.
  std::string Head() const { return "Comparing " + dir_ + "/a.txt and " + dir_ + "/b.txt"; }

  std::string dir_;
  std::vector<std::string> errors_;
  bool ok_ = false;
};

TEST_F(CompareFiles, IdenticalFilesListEveryLineUnchanged) {
  EXPECT_EQ(Run("one\ntwo\n", "one\ntwo\n"), (std::vector<std::string>{Head(), "  one", "  two"}));
  EXPECT_TRUE(ok_);
  EXPECT_TRUE(errors_.empty());
  const std::string bytes = jx::test::ReadText(dir_ + "/compare.$$$");
  // Checked on the raw bytes, because the line comparison above does not show which line ends were
  // written.
  EXPECT_EQ(bytes, Head() + "\r\n  one\r\n  two\r\n") << "CR LF line ends";
}

TEST_F(CompareFiles, InsertedDeletedAndChangedLinesExactly) {
  EXPECT_EQ(Run("", "x\ny\n"), (std::vector<std::string>{Head(), "I !> x", "I !> y"}));
  EXPECT_EQ(Run("x\ny\n", ""), (std::vector<std::string>{Head(), "D <! x", "D <! y"}));
  // A changed line comes out as a deletion followed by an insertion; there is no separate mark for
  // a change.
  EXPECT_EQ(Run("a\nb\nc\nd\n", "a\nB\nc\nd\n"),
            (std::vector<std::string>{Head(), "  a", "D <! b", "I !> B", "  c", "  d"}));
  EXPECT_EQ(Run("a\nb\nc\nd\ne\n", "a\nnew\nb\nd\ne\nend\n"),
            (std::vector<std::string>{Head(), "  a", "I !> new", "  b", "D <! c", "  d", "  e", "I !> end"}));
  // Lines are trimmed of blanks and control characters before they are compared and written.
  EXPECT_EQ(Run("  a\t\r\nb\n", "a\n  b  \n"), (std::vector<std::string>{Head(), "  a", "  b"}));
}

TEST_F(CompareFiles, IgnoreCaseKeepsTheLineOfFileOne) {
  // Lines that are equal but for case count as unchanged, and the text written is that of the
  // first file, not a case-folded form.
  EXPECT_EQ(Run("Movlw 5\n", "MOVLW 5\n", false, false, false, false, true),
            (std::vector<std::string>{Head(), "  Movlw 5"}));
  EXPECT_EQ(Run("Movlw 5\n", "MOVLW 5\n"), (std::vector<std::string>{Head(), "D <! Movlw 5", "I !> MOVLW 5"}));
}

TEST_F(CompareFiles, LinesWhoseHashesCollideAreStillDifferent) {
  // Both strings weigh 294: d and a give 1*100 + 2*97, b and b give 1*98 + 2*98. The assertion
  // guards this premise, since with another hash the next check would no longer test a collision.
  ASSERT_EQ(LineHash("da"), LineHash("bb"));
  EXPECT_EQ(Run("da\n", "bb\n"), (std::vector<std::string>{Head(), "D <! da", "I !> bb"}));
}

// The hash starts at 256 and adds position * 256 * character code, with positions counted from 1.
// So A gives 256 + 16640 = 16896, and AB adds 33792 to reach 50688.
TEST_F(CompareFiles, LineHashAsDefined) {
  EXPECT_EQ(LineHash(""), 256u);
  EXPECT_EQ(LineHash("A"), 256u + 1 * 256 * 65);
  EXPECT_EQ(LineHash("AB"), 256u + 1 * 256 * 65 + 2 * 256 * 66);
  // If the character were taken as signed, 0xFF would count as -1 and the sum would be 0.
  EXPECT_EQ(LineHash(std::string(1, '\xFF')), 256u + 255 * 256) << "characters count unsigned";
}

// List files of the suite's own kind: "TAV" in the first line, "addr:" rows.
const char* kOwnHead = "TAV list file  prog.c";

// Both the address column and the GOTO target move by 0x100 between the two files. With the ROM
// option both GOTO rows shrink to the same key, yet the output keeps file one's full text. Without
// it the two rows differ on each side, which makes two deletions and two insertions besides the
// heading and the common first line: six lines.
TEST_F(CompareFiles, RomAddressesOnOwnListFiles) {
  const std::string one = std::string(kOwnHead) + "\n0004:  GOTO   0020\n0008:  MOVLW  05\n";
  const std::string two = std::string(kOwnHead) + "\n0104:  GOTO   0120\n0108:  MOVLW  05\n";
  EXPECT_EQ(Run(one, two, true, true, false),
            (std::vector<std::string>{Head(), "  " + std::string(kOwnHead), "  0004:  GOTO   0020",
                                      "  0008:  MOVLW  05"}));
  // Without the option the shifted lines differ.
  EXPECT_EQ(Run(one, two).size(), 6u);
}

TEST_F(CompareFiles, MovlbLinesLeaveBothFilesAndTheOutput) {
  const std::string one = std::string(kOwnHead) + "\n0004:  MOVLB  1\n0006:  MOVLW  05\n";
  const std::string two = std::string(kOwnHead) + "\n0004:  MOVLW  05\n";
  // Once the MOVLB row is gone, file one's row at 0006 faces file two's row at 0004. They match
  // because the ROM option hides the address, and the result shows the row of file one.
  EXPECT_EQ(Run(one, two, true, true, true),
            (std::vector<std::string>{Head(), "  " + std::string(kOwnHead), "  0006:  MOVLW  05"}));
  // MOVLW lines go the same way with their option.
  EXPECT_EQ(Run(one, two, true, true, true, true), (std::vector<std::string>{Head(), "  " + std::string(kOwnHead)}));
}

// An ignore option needs two files that are recognised as matching list files. Otherwise the
// result holds a single message line without the usual heading, the message is also reported, and
// the compare still counts as having run.
TEST_F(CompareFiles, FilesThatAreNotListFilesWithAnIgnoreOption) {
  EXPECT_EQ(Run("TAV\nx\n", "TAV list\nx\n", true), (std::vector<std::string>{kNotListFiles}));
  EXPECT_TRUE(ok_) << "the one-line output is shown";
  EXPECT_EQ(errors_, (std::vector<std::string>{kNotCompatibleListFile}));
  errors_.clear();
  // Empty files are no list files either, and the RAM option alone is enough to require them.
  EXPECT_EQ(Run("", "", false, true), (std::vector<std::string>{kNotListFiles}));
  errors_.clear();
  EXPECT_EQ(Run("MPASM 5.0 x\n", "TAV list\n", true), (std::vector<std::string>{kNotListFiles}));
}

// Calls the line normalisation directly, without files, so that each row fixes the exact key,
// trailing blanks included.
TEST_F(CompareFiles, NormalisationTable) {
  CFileCompare c([](const std::string&) {});
  struct Case {
    ListKind kind;
    bool rom, ram, ignore_case;
    std::string in, out;
  };
  // Near misses matter as much as hits: BC loses its branch target under the ROM option, but BCF
  // keeps its operand until the RAM option is on. ADDWF drops the register and its comma but keeps
  // the destination W, while the literal of MOVLW and the operand of RETFIE stay. Rows without an
  // address pass through unchanged. In the last two rows the lower-case goto loses its target only
  // when case is ignored.
  const std::vector<Case> cases = {
      // The suite's own list: "addr:  MNEMONIC operands"; branches lose their target, register
      // operands go with the RAM option.
      {kOwnList, true, false, false, "0004:  GOTO   0020", "GOTO"},
      {kOwnList, true, false, false, "00004:  BRA    0002", "BRA "},
      {kOwnList, true, false, false, "0010:  BC    0016", "BC  "},
      {kOwnList, true, false, false, "0010:  BCF    FD8.0", "BCF    FD8.0"},
      {kOwnList, true, true, false, "0010:  BCF    FD8.0", "BCF    "},
      {kOwnList, true, true, false, "0010:  MOVWF  20", "MOVWF  "},
      {kOwnList, true, true, false, "0010:  ADDWF  06,W", "ADDWF  W"},
      {kOwnList, true, true, false, "0010:  MOVFF  20,21", "MOVFF  "},
      {kOwnList, true, true, false, "0010:  MOVLW  03", "MOVLW  03"},
      {kOwnList, true, true, false, "0010:  RETFIE 1", "RETFIE 1"},
      {kOwnList, true, false, false, "  x = 1;", "  x = 1;"},
      {kOwnList, false, true, false, "0010:  MOVWF  x20", "0010:  MOVWF  "},
      {kOwnList, false, true, false, "short line", "short line"},
      {kOwnList, true, false, true, "0004:  goto   0020", "GOTO"},
      // MPASM lists: the instruction after the line number, at the first word's length + 23.
      {kMpasmList, true, false, true, "0004" + std::string(22, ' ') + "goto    start", "GOTO"},
      {kMpasmList, true, false, false, "    x = 1", "    x = 1"},
      // Other PIC lists: the instruction at column 21.
      {kOtherPicList, true, false, false, "0004 2805   00012   goto start", "goto start"},
      {kOtherPicList, true, false, true, "0004 2805   00012   goto start", "GOTO"},
  };
  // One compare object serves all rows, so the kind and the three options are set anew each time;
  // otherwise a row would inherit them from the row before.
  for (const Case& k : cases) {
    c.SetListKind(k.kind);
    c.SetIgnoreRomAddresses(k.rom);
    c.SetIgnoreRamAddresses(k.ram);
    c.SetIgnoreCase(k.ignore_case);
    EXPECT_EQ(c.NormaliseLine(k.in), k.out) << k.in;
  }
}

TEST_F(CompareFiles, BinaryLargeAndMissingFilesAreRefusedWithAMessage) {
  const std::string text = Write("t.txt", "a\n");
  // The explicit length of 5 keeps the zero byte; built from the pointer alone, the string would
  // end after "ab".
  const std::string binary = Write("b.bin", std::string("ab\0cd", 5));
  const std::string big = dir_ + "/big.txt";
  { std::ofstream(big) << "x"; }
  // One byte above the limit, without writing the content out. The added bytes read as zeros, so
  // the expected message also shows that the size is reported rather than the binary content.
  fs::resize_file(big, kLargestComparedFile + 1);
  auto compare = [&](const std::string& a, const std::string& b) {
    // Cleared per call, so a size of 1 afterwards means exactly one message for that refusal.
    errors_.clear();
    return CompareListFiles(a, b, dir_ + "/out.$$$", false, false, false, false, true,
                            [this](const std::string& e) { errors_.push_back(e); });
  };
  EXPECT_FALSE(compare(text, binary));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], binary + ": the file is a binary file, not text; it cannot be compared line by line");
  EXPECT_FALSE(compare(big, text));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find(big + ": the file is too large to compare"), std::string::npos);
  EXPECT_FALSE(compare(dir_ + "/none.txt", text));
  EXPECT_EQ(errors_, (std::vector<std::string>{dir_ + "/none.txt: Error reading the file: No such file or directory"}));
  // Cutting the five characters of t.txt leaves the folder's own path, so this checks that a
  // folder is refused as the second file.
  EXPECT_FALSE(compare(text, text.substr(0, text.size() - 5)));
  EXPECT_FALSE(fs::exists(dir_ + "/out.$$$")) << "a failed compare writes no result";
  // Both inputs are fine here and the failure comes from the output path. This call bypasses the
  // helper and does not clear the errors, hence the look at the last one.
  EXPECT_FALSE(CompareListFiles(text, text, dir_ + "/no/such/folder/out.$$$", false, false, false, false, true,
                                [this](const std::string& e) { errors_.push_back(e); }));
  EXPECT_EQ(errors_.back(), dir_ + "/no/such/folder/out.$$$: Error creating the file");
}

TEST_F(CompareFiles, TooManyDifferencesSaySo) {
  std::string one, two;
  // No line of one file occurs in the other, so all 6000 lines differ and the work limit of 100000
  // passed below is exceeded.
  for (int i = 0; i < 3000; ++i) {
    one += "a" + std::to_string(i) + "\n";
    two += "b" + std::to_string(i) + "\n";
  }
  const std::string a = Write("a.txt", one), b = Write("b.txt", two);
  EXPECT_FALSE(CompareListFiles(a, b, dir_ + "/c.$$$", false, false, false, false, true,
                                [this](const std::string& e) { errors_.push_back(e); }, 100000));
  EXPECT_EQ(errors_, (std::vector<std::string>{a + " and " + b + ": The files differ in too many lines to compare"}));
}

TEST(CompareDialog, FileTypeFollowsTheExtension) {
  CompareDialogModel m;
  m.SetFile1("/w/prog.lst");
  EXPECT_EQ(m.file_type, CompareDialogModel::kListing);
  EXPECT_TRUE(m.ignore_visible && m.rom && m.ram && m.movlb);
  EXPECT_FALSE(m.movlw);
  // Just the two spellings lst and LST count, so the mixed-case extension falls back to source or
  // text and unticks the options again.
  m.SetFile1("/w/prog.Lst");
  EXPECT_EQ(m.file_type, CompareDialogModel::kSourceOrText);
  EXPECT_FALSE(m.ignore_visible || m.rom || m.ram || m.movlb);
  m.SetFile2("/w.d/prog.LST");
  EXPECT_EQ(m.file_type, CompareDialogModel::kListing) << "the folder's dot does not count";
  m.movlw = true;
  m.SetFileType(CompareDialogModel::kSourceOrText);
  EXPECT_TRUE(m.movlw) << "MOVLW keeps its state";
  m.SetFile2("");
  EXPECT_EQ(m.file_type, CompareDialogModel::kSourceOrText) << "an empty name changes nothing";
  EXPECT_TRUE(m.ignore_case);
}

TEST(CompareDialog, CompareWritesIntoTheFolderOfFileOne) {
  const std::string dir = jx::test::MakeTempDir("compare-dialog");
  std::ofstream(dir + "/a.c") << "x\n";
  std::ofstream(dir + "/b.c") << "y\n";
  std::vector<std::string> errors;
  auto error = [&errors](const std::string& e) { errors.push_back(e); };
  CompareDialogModel m;
  m.SetFile1(dir + "/a.c");
  m.SetFile2(dir + "/missing.c");
  // A missing file is noticed before the output name is set, and the message goes through the
  // callback.
  EXPECT_EQ(m.Compare(error), kCompareCancelled);
  EXPECT_EQ(errors, (std::vector<std::string>{"File not found"}));
  m.SetFile2(dir + "/b.c");
  EXPECT_EQ(m.Compare(error), kCompareRan);
  EXPECT_EQ(m.OutputName, dir + "/compare.$$$");
  // The heading, the deleted x and the inserted y.
  EXPECT_EQ(SplitLines(jx::test::ReadText(m.OutputName)).size(), 3u);
}

// Two list files of the same program built at different addresses compare equal once the ROM
// and RAM addresses are ignored: only the header's file name and memory figures differ, and the
// "*" line that marks the gap before the moved code. The same program with one changed
// statement does not compare equal.
TEST_F(CompareFiles, ListFilesOfRealCompilesDifferOnlyInWhatTheNormalisationDrops) {
  // With SHIFT defined, the #org moves code to 0x0200 and the six-byte pad moves the variables
  // behind it, so ROM and RAM addresses change while the statements stay the same.
  const std::string body =
      "#ifdef SHIFT\n#org 0x0200, 0x07FF {}\nint8 pad[6];\n#endif\n"
      "int8 a, b;\nint16 w;\nvoid work() {\n   a = b + 3;\n   w = w * 2;\n   if (a > 4)\n      b++;\n}\n"
      "void main() {\n   while (1) work();\n}\n";
  for (auto [family, head] : {std::pair{"+FH", "#include <18F452.h>\n"}, std::pair{"+FM", "#include <16F877A.h>\n"}}) {
    SCOPED_TRACE(family);
    std::string changed = body;
    // The replacement has the same length and alters just the constant, so the third program
    // differs from the first in one statement.
    changed.replace(changed.find("b + 3"), 5, "b + 4");
    struct Build {
      const char* folder;
      std::string source;
      const char* define;
    };
    // Each build gets its own folder because all three compile a prog.c and would otherwise
    // overwrite each other's listing. The first and third stay unshifted; the second is the moved
    // one.
    for (const Build& b : {Build{"one", std::string(head) + body, "#NOSHIFT=1"}, Build{"two", std::string(head) + body, "#SHIFT=1"},
                           Build{"three", std::string(head) + changed, "#NOSHIFT=1"}}) {
      fs::create_directories(dir_ + "/" + b.folder);
      Write(std::string(b.folder) + "/prog.c", b.source);
      const jx::test::ToolRun run =
          jx::test::RunTool({test::StagedTavc(), family, b.define, "prog.c"}, dir_ + "/tavc.log", dir_ + "/" + b.folder);
      ASSERT_EQ(run.exit_code, 0) << run.output << jx::test::ReadText(dir_ + "/" + b.folder + "/prog.err");
    }
    std::vector<std::string> errors;
    auto error = [&errors](const std::string& e) { errors.push_back(e); };
    const std::string one = dir_ + "/one/prog.lst", two = dir_ + "/two/prog.lst", three = dir_ + "/three/prog.lst";
    const std::string out = dir_ + "/compare.$$$";
    // Collects the changed lines of the latest result from the start of the program on. It reads
    // the file at each call, so it must run before the next compare overwrites it.
    auto differing = [&out] {
      std::vector<std::string> lines = SplitLines(jx::test::ReadText(out)), found;
      // The header ends at the first line of the program.
      bool header = true;
      // Starts at 1 to pass over the heading with the two paths.
      for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        // The program starts at a dotted source row or at an unchanged row with an address. Behind
        // the two-blank mark, a four-digit address as in "  0004:  GOTO" puts the colon at index
        // 6, a five-digit one at 7.
        if (l.find("....................") != std::string::npos || l.find(":  ") == 6 || l.find(":  ") == 7) header = false;
        // Unchanged lines start with two blanks; what is left are insertions and deletions, less
        // the lone "*" rows.
        if (l.rfind("  ", 0) != 0 && !header && l != "I !> *" && l != "D <! *") found.push_back(l);
      }
      return found;
    };
    // Run without the address options first, to show that the listings really differ; otherwise
    // the empty result of the next compare would prove nothing.
    ASSERT_TRUE(CompareListFiles(one, two, out, false, false, false, false, true, error));
    EXPECT_GT(differing().size(), 10u) << "the addresses differ";
    ASSERT_TRUE(CompareListFiles(one, two, out, true, true, true, false, true, error));
    EXPECT_EQ(differing(), std::vector<std::string>{});
    // Same options as before, so this shows that the normalisation does not hide a real change.
    // The listing carries the source text, which is why the new statement can be looked for below.
    ASSERT_TRUE(CompareListFiles(one, three, out, true, true, true, false, true, error));
    const std::vector<std::string> changes = differing();
    EXPECT_FALSE(changes.empty());
    EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [](const std::string& l) { return l.find("b + 4") != std::string::npos; }));
    EXPECT_TRUE(errors.empty());
  }
}

}  // namespace
}  // namespace jx::jxw
