// Finding and replacing in a page's text with the editor's options, the hit line, the Find
// tab's list and the find history.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "common/ini/jx_ini.h"
#include "common/testsupport/jx_golden.h"
#include "ide/search/jxs_find_history.h"
#include "ide/search/jxs_find_results.h"
#include "ide/search/jxs_page_search.h"
#include "ide/search/jxs_test_pages.h"
#include "ide/search/jxs_text_search.h"

namespace jx::ide {
namespace {

using fakes::BufferPage;

TEST(SearchText, FindsLikeANaiveScanInBothCases) {
  // The skip table must never jump over a match: compared with the host's own search over
  // random texts of a small alphabet, where matches overlap and crowd.
  std::mt19937 random(7);
  const std::string alphabet = "aAbB_\n";
  auto make = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(alphabet[random() % alphabet.size()]);
    return s;
  };
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    std::string hay = make(200);
    std::string needle = make(1 + random() % 4);
    for (bool match_case : {true, false}) {
      SearchText text(needle, match_case);
      std::string h = match_case ? hay : upper(hay);
      std::string n = match_case ? needle : upper(needle);
      size_t from = random() % 50;
      ASSERT_EQ(text.FindIn(hay, from), h.find(n, from)) << hay << " / " << needle;
      size_t end = 100 + random() % 100;
      size_t expected = end >= n.size() ? h.rfind(n, end - n.size()) : std::string::npos;
      ASSERT_EQ(text.FindLastIn(hay, end), expected) << hay << " / " << needle;
    }
  }
  EXPECT_EQ(SearchText("", false).FindIn("abc"), std::string::npos);
  EXPECT_EQ(SearchText("abcd", false).FindIn("abc"), std::string::npos);
  EXPECT_EQ(SearchText("porta", false).FindIn("x = PORTA;"), 4u);
  EXPECT_EQ(SearchText("porta", true).FindIn("x = PORTA;"), std::string::npos);
  // Letters beyond ASCII keep their case.
  EXPECT_EQ(SearchText("\xe4", false).FindIn("\xc4\xe4"), 1u);
}

TEST(SearchText, HitLine) {
  // The layout the Find tab shows and reads back, checked by hand against the line format:
  // "... ", the quoted name, " Line ", line(start,end), "): " and the line's own text.
  EXPECT_EQ(FormatHitLine("/w/p.c", 12, 5, 10, "   porta = 1;"), "... \"/w/p.c\" Line 12(5,10):    porta = 1;");
  EXPECT_EQ(ShownHitText("\tx\t= 1;"), "   x   = 1;");
}

// --- one search in a page -------------------------------------------------------------------

TEST(PageSearch, FindMovesOnInTheDirectionAsked) {
  BufferPage page("count = 0;\ncount++;\nreturn COUNT;\n");
  // Forward from the caret: each repeat moves on; the case is ignored unless asked.
  EXPECT_EQ(SearchPageText(page, "count", {}, kSearchFind), 1);
  EXPECT_EQ(page.PosOf(page.AnchorOffset()), std::make_pair(1, 1));
  EXPECT_EQ(page.CaretColumn(), 6);
  EXPECT_EQ(SearchPageText(page, "count", {}, kSearchFind), 1);
  EXPECT_EQ(page.CaretLine(), 2);
  EXPECT_EQ(SearchPageText(page, "count", {}, kSearchFind), 1);
  EXPECT_EQ(page.Selected(), "COUNT");
  EXPECT_EQ(SearchPageText(page, "count", {}, kSearchFind), 0);  // no wrap
  EXPECT_EQ(page.Selected(), "COUNT");                         // nothing moved
  // Backward from the selection: the caret goes to the match's start.
  EXPECT_EQ(SearchPageText(page, "count", {}, kSearchFind | kSearchBackward), 1);
  EXPECT_EQ(page.CaretLine(), 2);
  EXPECT_EQ(page.CaretColumn(), 1);
  // Match case: only the lower-case ones.
  page.SetCaret(3, 1);
  EXPECT_EQ(SearchPageText(page, "COUNT", {}, kSearchFind | kSearchMatchCase | kSearchBackward), 0);
  EXPECT_EQ(SearchPageText(page, "COUNT", {}, kSearchFind | kSearchMatchCase), 1);
  EXPECT_EQ(page.CaretLine(), 3);
  // The whole text starts at the beginning, or at the end when backward.
  EXPECT_EQ(SearchPageText(page, "count", {}, kSearchFind | kSearchWholeText), 1);
  EXPECT_EQ(page.PosOf(page.AnchorOffset()), std::make_pair(1, 1));
  EXPECT_EQ(SearchPageText(page, "count", {}, kSearchFind | kSearchWholeText | kSearchBackward), 1);
  EXPECT_EQ(page.CaretLine(), 3);
  // An empty text finds nothing.
  EXPECT_EQ(SearchPageText(page, "", {}, kSearchFind | kSearchWholeText), 0);
}

TEST(PageSearch, ReplaceTakesTheMatchJustFound) {
  BufferPage page("a = x; b = x; c = x;");
  ASSERT_EQ(SearchPageText(page, "x", {}, kSearchFind), 1);
  ASSERT_EQ(page.CaretColumn(), 6);
  // The selected match is the one replaced, and the replacement stays selected.
  EXPECT_EQ(SearchPageText(page, "x", "yy", kSearchReplace), 1);
  EXPECT_EQ(page.Text(), "a = yy; b = x; c = x;");
  EXPECT_EQ(page.Selected(), "yy");
  EXPECT_EQ(SearchPageText(page, "X", "y", kSearchReplace | kSearchMatchCase), 0);
  EXPECT_EQ(SearchPageText(page, "x", "z", kSearchReplace | kSearchBackward), 0);
  EXPECT_EQ(SearchPageText(page, "x", "z", kSearchReplace), 1);
  EXPECT_EQ(page.Text(), "a = yy; b = z; c = x;");
}

TEST(PageSearch, ReplaceAllIsOneUndoStep) {
  const std::string original = "x1 x2\nx3 x4\nx5";
  struct Case {
    uint8_t options;
    int caret_line, caret_col;
    const char* text;
    int count;
  };
  const Case cases[] = {
      {kSearchReplaceAll, 2, 1, "x1 x2\nxx3 xx4\nxx5", 3},                           // forward from the caret
      {kSearchReplaceAll | kSearchBackward, 2, 1, "xx1 xx2\nx3 x4\nx5", 2},          // backward from the caret
      {kSearchReplaceAll | kSearchWholeText, 3, 1, "xx1 xx2\nxx3 xx4\nxx5", 5},      // all of it
      {kSearchReplaceAll | kSearchWholeText | kSearchBackward, 1, 1, "xx1 xx2\nxx3 xx4\nxx5", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.options));
    BufferPage page(original);
    page.SetCaret(c.caret_line, c.caret_col);
    // A replacement holding the searched text is not replaced again.
    EXPECT_EQ(SearchPageText(page, "x", "xx", c.options), c.count);
    EXPECT_EQ(page.Text(), c.text);
    EXPECT_EQ(page.UndoSteps(), 1u);
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(page.Text(), original);
  }
  BufferPage read_only(original, true);
  EXPECT_EQ(SearchPageText(read_only, "x", "y", kSearchReplaceAll | kSearchWholeText), 0);
  EXPECT_EQ(SearchPageText(read_only, "x", "y", kSearchReplace | kSearchWholeText), 0);
  EXPECT_EQ(read_only.Text(), original);
}

// --- the Find tab and the history ---------------------------------------------------------------

TEST(FindResults, WalkSkipsNotes) {
  FindResults r;
  r.AddNote("Can not read /w/x: Permission denied");
  r.AddHit("... \"/w/a.c\" Line 1(1,2):\tx", "/w/a.c", 1, 1, 2);
  r.AddNote("Can not read /w/y: Permission denied");
  r.AddHit("... \"/w/b.c\" Line 2(1,2): x", "/w/b.c", 2, 1, 2);
  EXPECT_EQ(r.Count(), 4);
  EXPECT_EQ(r.HitCount(), 2);
  EXPECT_EQ(r.Entry(1).shown, "... \"/w/a.c\" Line 1(1,2):   x");
  EXPECT_EQ(r.FirstHit(), 1);
  EXPECT_EQ(r.NextHit(1), 3);
  EXPECT_EQ(r.NextHit(3), -1);
  EXPECT_EQ(r.PreviousHit(3), 1);
  EXPECT_EQ(r.PreviousHit(1), -1);
  EXPECT_EQ(r.PreviousHit(-1), 3);
  r.ClearHits();
  EXPECT_EQ(r.Count(), 0);
  EXPECT_EQ(r.HitCount(), 0);
  EXPECT_EQ(r.FirstHit(), -1);
}

TEST(FindHistory, TenNewestFirstKeptInTheSettings) {
  std::string ini_file = test::MakeTempDir("findhist") + "/jxw.ini";
  {
    IniFile ini(ini_file);
    ini.WriteString("findhistory", "0", "porta");
    ini.WriteString("findhistory", "1", "");
    ini.WriteString("findhistory", "2", "delay_ms");
  }
  FindHistory h;
  h.Load(IniFile(ini_file));
  EXPECT_EQ(h.Entries(), (std::vector<std::string>{"porta", "delay_ms"}));
  // A text already there keeps its place; a new one goes to the top.
  h.Add("delay_ms");
  h.Add("Porta");
  h.Add("");
  EXPECT_EQ(h.Entries(), (std::vector<std::string>{"Porta", "porta", "delay_ms"}));
  for (int i = 0; i < 7; ++i) h.Add("t" + std::to_string(i));
  ASSERT_EQ(h.Entries().size(), 10u);
  EXPECT_EQ(h.Entries().back(), "delay_ms");
  h.Add("eleventh");
  ASSERT_EQ(h.Entries().size(), 10u);
  EXPECT_EQ(h.Entries().front(), "eleventh");
  EXPECT_EQ(h.Entries().back(), "porta");

  IniFile ini(ini_file);
  ASSERT_TRUE(h.Save(ini));
  IniFile again(ini_file);
  EXPECT_EQ(again.ReadString("findhistory", "0", ""), "eleventh");
  EXPECT_EQ(again.ReadString("findhistory", "9", ""), "porta");
  FindHistory back;
  back.Load(again);
  EXPECT_EQ(back.Entries(), h.Entries());
  // A text of several lines is searched for but not kept: the settings file keeps one line a key.
  back.Add("a\n[prgmer2]\ncommand=x");
  back.Add("[prgmer2]=x");
  ASSERT_TRUE(back.Save(again));
  EXPECT_EQ(IniFile(ini_file).ReadSections(), std::vector<std::string>{"findhistory"});
  EXPECT_EQ(IniFile(ini_file).ReadString("findhistory", "0", ""), "[prgmer2]=x");
}

// Two windows of the IDE read the history at their start and each searches a text of its own;
// whichever saves last, the file keeps both texts (the later one's first) and the older ones.
TEST(FindHistory, TwoWindowsKeepEachOthersTexts) {
  const std::string ini_file = test::MakeTempDir("findhist") + "/jxw.ini";
  ASSERT_TRUE(IniFile(ini_file).WriteString("findhistory", "0", "older"));
  FindHistory a, b;
  a.Load(IniFile(ini_file));
  b.Load(IniFile(ini_file));
  b.Add("BBBWORD");
  a.Add("AAAWORD");
  IniFile for_b(ini_file);
  ASSERT_TRUE(b.Save(for_b));
  IniFile for_a(ini_file);
  ASSERT_TRUE(a.Save(for_a));
  FindHistory after;
  after.Load(IniFile(ini_file));
  EXPECT_EQ(after.Entries(), (std::vector<std::string>{"AAAWORD", "BBBWORD", "older"}));
  // The window that saved last holds the merged list too, and a second save adds nothing twice.
  EXPECT_EQ(a.Entries(), after.Entries());
  IniFile again(ini_file);
  ASSERT_TRUE(a.Save(again));
  after.Load(IniFile(ini_file));
  EXPECT_EQ(after.Entries(), (std::vector<std::string>{"AAAWORD", "BBBWORD", "older"}));
}

}  // namespace
}  // namespace jx::ide
