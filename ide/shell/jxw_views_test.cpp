// The View menu's pages of compiler output and debug files, the compare result, the scrambled
// copy of a page and the formatter's rewrite of a page's file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/testsupport/jx_tools.h"
#include "ide/shell/jxw_file_kinds.h"
#include "ide/shell/jxw_test_fixture.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;
using fakes::ControllerTest;

// The helpers build on the inherited Start and Write and on what the fakes (ui, notebook, view)
// record, so a test acts on the controller first and then reads what the fakes noted.
class ViewsTest : public ControllerTest {
 protected:
  // A project "prog" in the work folder, opened from its main file.
  MainController& StartWithProject() {
    MainController& c = Start();
    Write("prog.c", "void main() {}\n");
    // An ASSERT macro returns without a value, so it cannot stand in a method that returns the
    // controller; a failed open is recorded and the test runs on.
    EXPECT_EQ(c.DoOpenFile(work_ + "prog.c", 'R'), 0);
    return c;
  }

  // Gives the texts in the order they were asked, so comparing the whole list also catches an
  // extra message. The list grows until a test clears ui.asked.
  std::vector<std::string> Asked() const {
    std::vector<std::string> out;
    for (const auto& a : ui.asked) out.push_back(a.text);
    return out;
  }

  // Installs a COFF dump program: a script that runs BODY.
  void InstallCoffViewer(const std::string& body) {
    const std::string path = base_ + "tavcoff";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // anything can run it.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // A file made by ofstream has no execute permission, and the script could not be started
    // without it.
    fs::permissions(path, fs::perms::owner_all);
  }
};

TEST_F(ViewsTest, ProjectOutputFilesOpenAsTheirViewsOnceCompiled) {
  MainController& c = StartWithProject();
  c.ViewListFile();
  c.ViewCallTree();
  EXPECT_EQ(Asked(), (std::vector<std::string>{"Project must be compiled", "Project must be compiled"}));
  EXPECT_EQ(notebook.pages.size(), 1u);
  Write("prog.lst", "TAV list\n");
  Write("prog.sym", "symbols\n");
  Write("prog.tre", "tree\n");
  Write("prog.sta", "statistics\n");
  c.ViewListFile();
  c.ViewSymbolMap();
  c.ViewCallTree();
  c.ViewStatistics();
  // An ASSERT, since the checks below index pages 1 to 4. Page 0 is prog.c; the others follow in
  // the order they were opened.
  ASSERT_EQ(notebook.pages.size(), 5u);
  EXPECT_EQ(notebook.captions, (std::vector<std::string>{"prog.c", "prog.lst", "prog.sym", "prog.tre", "prog.sta"}));
  for (int i = 1; i < 5; ++i) EXPECT_EQ(c.Pages().PageFlags(i), kPageEditor | kPageReadOnly) << i;
  EXPECT_TRUE(notebook.Page(3)->terminal_font);
  EXPECT_FALSE(notebook.Page(1)->terminal_font);
  // The call tree again: the same page.
  c.ViewCallTree();
  EXPECT_EQ(notebook.pages.size(), 5u);
  EXPECT_EQ(notebook.active, 3);
}

TEST_F(ViewsTest, ListAndCallTreeFilesOpenedByExtensionAreTheirViews) {
  MainController& c = StartWithProject();
  std::vector<int> marked;
  c.on_list_view_opened = [&marked](int page) { marked.push_back(page); };
  Write("prog.lst", "TAV list\n");
  // The name differs from the project's, so only the extension can mark this file as a call tree.
  std::string tree = Write("other.tre", "tree\n");
  Write("prog.sym", "symbols\n");
  // The debugger's marks go onto the list view each time it is shown, and onto no other view.
  c.ViewListFile();
  c.ViewSymbolMap();
  EXPECT_EQ(c.OpenFileByType(work_ + "prog.lst", false), 1);
  EXPECT_EQ(c.OpenFileByType(tree, false), 3);
  // The pages are 0 prog.c, 1 prog.lst, 2 prog.sym and 3 other.tre. Page 1 is reported twice, by
  // ViewListFile and by the later opening by name.
  EXPECT_EQ(marked, (std::vector<int>{1, 1}));
  EXPECT_EQ(c.Pages().PageFlags(3), kPageEditor | kPageReadOnly);
  EXPECT_TRUE(notebook.Page(3)->terminal_font);
  EXPECT_FALSE(notebook.Page(2)->terminal_font);
}

TEST_F(ViewsTest, BinaryFileOpensInAHexViewerFromTheProjectFilter) {
  MainController& c = Start();
  std::string file = Write("data.bin", "abc");
  // The answer is queued before the call that takes it. Its filter, 7, differs from the 6 expected
  // below, which is the filter the dialog was asked to start with.
  ui.open_answers.push_back(FileDialogAnswer{file, 7});
  c.ViewBinaryFile();
  ASSERT_EQ(ui.file_dialogs.size(), 1u);
  EXPECT_EQ(ui.file_dialogs[0].filter_index, 6);
  ASSERT_EQ(notebook.pages.size(), 1u);
  EXPECT_EQ(c.Pages().PageFlags(0), kPageViewer | kPageReadOnly | kPageHex);
}

TEST_F(ViewsTest, CoffFileShowsTheOutputOfTheDumpProgram) {
  // The script prints its first argument and the argument count, so a name split at its blank
  // would show a count above 1.
  InstallCoffViewer("echo \"dump of [$1] ($#)\"");
  MainController& c = Start();
  EXPECT_TRUE(c.CoffViewAvailable());
  std::string cof = Write("my prog.cof", "COFF");
  ui.open_answers.push_back(FileDialogAnswer{cof, 5});
  c.ViewCoffFile();
  EXPECT_EQ(ui.file_dialogs.at(0).filter_index, 5);
  ASSERT_EQ(notebook.pages.size(), 1u);
  EXPECT_EQ(notebook.captions[0], "my prog.cof.txt");
  EXPECT_EQ(notebook.Page(0)->text, "dump of [" + cof + "] (1)\n") << "the name with its blank is one argument";
  EXPECT_EQ(view.busy_cursor_calls, (std::vector<bool>{true, false}));
  EXPECT_TRUE(ui.asked.empty());
}

TEST_F(ViewsTest, CoffDumpFailuresAreReportedAndTheCursorRestored) {
  MainController& c = Start();
  EXPECT_FALSE(c.CoffViewAvailable());
  std::string cof = Write("p.cof", "COFF");
  EXPECT_EQ(c.DoCoffDebugFileOpen(cof), -1);
  EXPECT_EQ(Asked(), (std::vector<std::string>{"Cannot start the coff viewer tool: " + base_ + "tavcoff"}));
  ui.asked.clear();
  InstallCoffViewer("echo 'coffdump: the file is not a COFF file' >&2; exit 1");
  EXPECT_EQ(c.DoCoffDebugFileOpen(cof), -1);
  EXPECT_EQ(Asked(), (std::vector<std::string>{cof + ": the file is not a COFF file"}));
  ui.asked.clear();
  // A directory in the output file's place makes creating it fail. The installed script still
  // exits with 1, yet only the create error is expected.
  fs::create_directories(work_ + "q.cof.txt");
  EXPECT_EQ(c.DoCoffDebugFileOpen(Write("q.cof", "x")), -1);
  EXPECT_EQ(Asked(), (std::vector<std::string>{"Cannnot create the file " + work_ + "q.cof.txt: Is a directory"}));
  // Three attempts give three on-and-off pairs, the one whose program could not be started
  // included.
  EXPECT_EQ(view.busy_cursor_calls, (std::vector<bool>{true, false, true, false, true, false}));
  EXPECT_TRUE(notebook.pages.empty());
}

TEST_F(ViewsTest, CompareResultOpensAsAComparePageAndIsReloadedLater) {
  MainController& c = Start();
  std::string out = Write("compare.$$$", "Comparing a and b\r\n  x\r\n");
  c.ShowCompareResult(kDialogYes, out);
  ASSERT_EQ(notebook.pages.size(), 1u);
  EXPECT_EQ(c.Pages().PageFlags(0), kPageEditor | kPageCompare);
  Write("compare.$$$", "Comparing a and b\r\nD <! x\r\n");
  c.ShowCompareResult(kDialogYes, out);
  EXPECT_EQ(notebook.pages.size(), 1u);
  EXPECT_EQ(notebook.Page(0)->text, "Comparing a and b\r\nD <! x\r\n");
  // A result of 2 leaves the page alone: the count stays at two loads, the opening and the reload.
  c.ShowCompareResult(2, out);
  EXPECT_EQ(notebook.Page(0)->loads, 2);
  std::string other = Write("other.$$$", "x\n");
  c.ShowCompareResult(kDialogOk, other);
  EXPECT_EQ(c.Pages().PageFlags(1), kPageEditor | kPageReadOnly);
}

}  // namespace
}  // namespace jx::ide
