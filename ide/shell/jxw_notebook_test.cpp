// The notebook: sorted pages, page flags, file lookup and file ages.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "common/testsupport/jx_golden.h"
#include "ide/shell/jxw_notebook.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

// Captions compare by byte value, so capitals come before small letters: "Ab.h" stands ahead of
// "ab.h" although it was added last.
TEST(Notebook, OrderedPagesStandByCaption) {
  fakes::FakeNotebook view;
  Notebook nb(view);
  nb.SetOrderFiles(true);
  nb.AddEditorPage("/w/main.c", EditorForm::kSource);
  nb.AddEditorPage("/w/ab.h", EditorForm::kSource);
  nb.AddEditorPage("/w/Ab.h", EditorForm::kSource);
  EXPECT_EQ(view.captions, (std::vector<std::string>{"Ab.h", "ab.h", "main.c"}));
  EXPECT_EQ(nb.GetPageFileName(2), "/w/main.c");
  // Renaming moves the page to its new place with its control.
  PageView* control = nb.View(2);
  // "Aa.c" sorts before "Ab.h" at its second letter, so the page goes from index 2 to 0. The same
  // control pointer there shows that the page was moved, not made anew.
  nb.SetPageCaption(2, "Aa.c");
  EXPECT_EQ(view.captions, (std::vector<std::string>{"Aa.c", "Ab.h", "ab.h"}));
  EXPECT_EQ(nb.View(0), control);
}

TEST(Notebook, TurningOrderOnSortsAndKeepsTheActivePage) {
  fakes::FakeNotebook view;
  Notebook nb(view);
  nb.AddEditorPage("/w/main.c", EditorForm::kSource);
  nb.AddEditorPage("/w/b.h", EditorForm::kSource);
  nb.AddEditorPage("/w/a.h", EditorForm::kSource);
  EXPECT_EQ(view.captions, (std::vector<std::string>{"main.c", "b.h", "a.h"}));
  // main.c is active at index 0 and ends at index 2 after sorting, so the active index has to
  // follow the page.
  nb.SetActive(0);
  nb.SetOrderFiles(true);
  EXPECT_EQ(view.captions, (std::vector<std::string>{"a.h", "b.h", "main.c"}));
  EXPECT_EQ(nb.GetActiveFileName(), "/w/main.c");
  // The notebook's own captions and those of the view must agree at every index after the moves.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nb.Caption(i), view.captions[static_cast<size_t>(i)]);
}

TEST(Notebook, PageFlags) {
  fakes::FakeNotebook view;
  Notebook nb(view);
  nb.AddEditorPage("/w/a.c", EditorForm::kSource);
  nb.AddEditorPage("/w/a.lst", EditorForm::kReadOnly);
  nb.AddEditorPage("/w/c.$$$", EditorForm::kCompare);
  nb.AddViewerPage("/w/a.bin");
  // The sums are 1 for a plain editor, 1 + 4 = 5 for a read-only one, 1 + 16 = 17 for a compare
  // page and 2 + 4 + 8 = 14 for the viewer.
  EXPECT_EQ(nb.PageFlags(0), kPageEditor);
  EXPECT_EQ(nb.PageFlags(1), kPageEditor | kPageReadOnly);
  EXPECT_EQ(nb.PageFlags(2), kPageEditor | kPageCompare);
  EXPECT_EQ(nb.PageFlags(3), kPageViewer | kPageReadOnly | kPageHex);
  // Index 4 is one past the last page; like -1 it gives no flags instead of reading outside the
  // list.
  EXPECT_EQ(nb.PageFlags(4), 0);
  EXPECT_EQ(nb.PageFlags(-1), 0);
}

TEST(Notebook, FindsFilesByTheirCanonicalNameWithLetterCase) {
  std::string dir = test::MakeTempDir("idenb");
  fs::create_directories(dir + "/sub");
  fakes::FakeNotebook view;
  Notebook nb(view);
  // None of these files exists on disk: the folder part is resolved and the missing file name is
  // kept as it is.
  nb.AddEditorPage(dir + "/a.c", EditorForm::kSource);
  nb.AddEditorPage(dir + "/A.c", EditorForm::kSource);
  nb.AddEditorPage(dir + "/a.c", EditorForm::kReadOnly);
  EXPECT_EQ(nb.FindFilePage(dir + "/sub/../a.c"), 2);  // the highest index of several
  EXPECT_EQ(nb.FindFilePage(dir + "/A.c"), 1);          // Linux names differ by case
  EXPECT_EQ(nb.FindFilePage(dir + "/b.c"), -1);
  fs::create_symlink(dir + "/sub", dir + "/link");
  // The page is opened by its real path and looked up through the linked folder; both names
  // resolve to the same file.
  nb.AddEditorPage(dir + "/sub/x.c", EditorForm::kSource);
  EXPECT_EQ(nb.FindFilePage(dir + "/link/x.c"), 3);
}

TEST(Notebook, FileAgesAreRecordedAndKept) {
  std::string dir = test::MakeTempDir("idenbage");
  std::string file = dir + "/a.c";
  ASSERT_TRUE(WriteFileAtomic(file, "x"));
  fakes::FakeNotebook view;
  Notebook nb(view);
  int i = nb.AddEditorPage(file, EditorForm::kSource);
  auto age = nb.GetPageFileAge(i);
  ASSERT_TRUE(age.has_value());
  // With the file gone no new age can be read, so the update must leave the recorded one as it
  // was.
  fs::remove(file);
  nb.UpdatePageFileAge(i);
  EXPECT_EQ(nb.GetPageFileAge(i), age);  // a missing file never overwrites the record
  nb.DeletePage(i);
  EXPECT_EQ(nb.Count(), 0);
  // DeletePage has to remove the page from the view as well as from the notebook's list.
  EXPECT_TRUE(view.pages.empty());
}

}  // namespace
}  // namespace jx::ide
