// The View menu's pages of compiler output and debug files, the compare result, the scrambled
// copy of a page and the formatter's rewrite of a page's file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/testsupport/jx_tools.h"
#include "common/scrambler/jx_scrambler.h"
#include "ide/shell/jxw_file_kinds.h"
#include "ide/shell/jxw_test_fixture.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;
using fakes::ControllerTest;

// A COD file of one directory block naming its processor.
std::string TinyCod() {
  std::string bytes(512, '\0');
  auto text = [&bytes](size_t at, const std::string& t) {
    bytes[at] = static_cast<char>(t.size());
    bytes.replace(at + 1, t.size(), t);
  };
  text(256, "prog.c");
  text(453, "18F452");
  return bytes;
}

class ViewsTest : public ControllerTest {
 protected:
  // A project "prog" in the work folder, opened from its main file.
  MainController& StartWithProject() {
    MainController& c = Start();
    Write("prog.c", "void main() {}\n");
    EXPECT_EQ(c.DoOpenFile(work_ + "prog.c", 'R'), 0);
    return c;
  }

  std::vector<std::string> Asked() const {
    std::vector<std::string> out;
    for (const auto& a : ui.asked) out.push_back(a.text);
    return out;
  }

  // Installs a COFF dump program: a script that runs BODY.
  void InstallCoffViewer(const std::string& body) {
    const std::string path = base_ + "tavcoff";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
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
  std::string tree = Write("other.tre", "tree\n");
  Write("prog.sym", "symbols\n");
  // The debugger's marks go onto the list view each time it is shown, and onto no other view.
  c.ViewListFile();
  c.ViewSymbolMap();
  EXPECT_EQ(c.OpenFileByType(work_ + "prog.lst", false), 1);
  EXPECT_EQ(c.OpenFileByType(tree, false), 3);
  EXPECT_EQ(marked, (std::vector<int>{1, 1}));
  EXPECT_EQ(c.Pages().PageFlags(3), kPageEditor | kPageReadOnly);
  EXPECT_TRUE(notebook.Page(3)->terminal_font);
  EXPECT_FALSE(notebook.Page(2)->terminal_font);
}

TEST_F(ViewsTest, BinaryFileOpensInAHexViewerFromTheProjectFilter) {
  MainController& c = Start();
  std::string file = Write("data.bin", "abc");
  ui.open_answers.push_back(FileDialogAnswer{file, 7});
  c.ViewBinaryFile();
  ASSERT_EQ(ui.file_dialogs.size(), 1u);
  EXPECT_EQ(ui.file_dialogs[0].filter_index, 6);
  ASSERT_EQ(notebook.pages.size(), 1u);
  EXPECT_EQ(c.Pages().PageFlags(0), kPageViewer | kPageReadOnly | kPageHex);
}

TEST_F(ViewsTest, CodFileShowsItsDumpWithTheListFile) {
  MainController& c = Start();
  std::string cod = Write("prog.cod", TinyCod());
  ui.open_answers.push_back(FileDialogAnswer{cod, 4});
  c.ViewCodFile();
  EXPECT_EQ(ui.file_dialogs.at(0).filter_index, 4);
  ASSERT_EQ(notebook.pages.size(), 1u);
  EXPECT_EQ(notebook.captions[0], "prog.cod.txt");
  EXPECT_EQ(c.Pages().PageFlags(0), kPageEditor | kPageReadOnly);
  EXPECT_NE(notebook.Page(0)->text.find("Processor:    18F452"), std::string::npos);
  EXPECT_TRUE(ui.asked.empty());
  // Dumped again after the file changed: the same page shows the new dump.
  std::string changed = TinyCod();
  changed.replace(454, 6, "18F458");
  Write("prog.cod", changed);
  EXPECT_EQ(c.OpenFileByType(cod, false), 0);
  EXPECT_EQ(notebook.pages.size(), 1u);
  EXPECT_NE(notebook.Page(0)->text.find("Processor:    18F458"), std::string::npos);
  // By the open dialog's kind, too.
  EXPECT_EQ(c.OpenSourceFile(cod, kKindCod), 0);
}

TEST_F(ViewsTest, ForeignOrDamagedCodFilesAreNamedInAMessage) {
  MainController& c = Start();
  std::string text = Write("notes.cod", std::string(600, 'x'));
  EXPECT_EQ(c.DoDebugFileOpen(text), -1);
  EXPECT_EQ(Asked(), (std::vector<std::string>{text + ": not a COD debug file: its directory block holds no valid texts"}));
  EXPECT_TRUE(notebook.pages.empty());
  ui.asked.clear();
  std::string cut = TinyCod();
  cut[462] = 1;  // a long symbol table in block 1, which the file does not hold
  cut[464] = 1;
  std::string damaged = Write("cut.cod", cut);
  EXPECT_EQ(c.DoDebugFileOpen(damaged), 0) << "what could be read is shown";
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_NE(ui.asked[0].text.find(damaged + ": the file ends before block 1"), std::string::npos);
}

TEST_F(ViewsTest, CoffFileShowsTheOutputOfTheDumpProgram) {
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
  fs::create_directories(work_ + "q.cof.txt");
  EXPECT_EQ(c.DoCoffDebugFileOpen(Write("q.cof", "x")), -1);
  EXPECT_EQ(Asked(), (std::vector<std::string>{"Cannnot create the file " + work_ + "q.cof.txt"}));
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
  c.ShowCompareResult(2, out);
  EXPECT_EQ(notebook.Page(0)->loads, 2);
  std::string other = Write("other.$$$", "x\n");
  c.ShowCompareResult(kDialogOk, other);
  EXPECT_EQ(c.Pages().PageFlags(1), kPageEditor | kPageReadOnly);
}

TEST_F(ViewsTest, EncryptWritesTheScrambledPageAndAsksBeforeOverwriting) {
  MainController& c = Start();
  std::string file = Write("lib.h", "int x;\n");
  ASSERT_EQ(c.DoOpenFile(file, 'R'), 0);
  notebook.Page(0)->text = "int x;\nint y;";  // unsaved changes count
  c.EncryptActivePage();
  EXPECT_EQ(Asked(), (std::vector<std::string>{file + ".encrypted Created"}));
  EXPECT_EQ(fe::UnscrambleText(jx::test::ReadText(file + ".encrypted")), "int x;\r\nint y;\r\n");
  ui.asked.clear();
  notebook.Page(0)->text = "";
  c.EncryptActivePage();  // answered No
  EXPECT_EQ(Asked(), (std::vector<std::string>{"Overwrite " + file + ".encrypted"}));
  EXPECT_EQ(fe::UnscrambleText(jx::test::ReadText(file + ".encrypted")), "int x;\r\nint y;\r\n");
  ui.asked.clear();
  ui.box_answers.push_back(BoxAnswer::kYes);
  c.EncryptActivePage();
  EXPECT_EQ(jx::test::ReadText(file + ".encrypted").size(), 2u) << "one empty line: CR and LF";
  // A hex page is no editor: nothing happens.
  ui.asked.clear();
  c.DoOpenReadOnly(Write("b.bin", "x"), 'H');
  c.EncryptActivePage();
  EXPECT_TRUE(ui.asked.empty());
  EXPECT_FALSE(fs::exists(work_ + "b.bin.encrypted"));
}

TEST_F(ViewsTest, FormatRewritesTheFileFromThePageAndKeepsTheTextWhenTheWriteFails) {
  MainController& c = Start();
  std::string file = Write("f.c", "void f() {\nx=1;\n}\n");
  ASSERT_EQ(c.DoOpenFile(file, 'R'), 0);
  notebook.Page(0)->text = "void f() {\n   x=1;\n   y=2;\n}\n";
  notebook.Page(0)->modified = true;
  jxw::FormatOptions o;
  o.KeywordsUpper = false;
  EXPECT_TRUE(c.FormatActivePage(o));
  const std::string formatted = "void f()\n{\n   x = 1;\n   y = 2;\n}\n\n";
  EXPECT_EQ(jx::test::ReadText(file), formatted);
  EXPECT_EQ(notebook.Page(0)->text, formatted);
  EXPECT_FALSE(notebook.Page(0)->Modified());
  EXPECT_TRUE(ui.asked.empty()) << "no question about saving";
  // A file that cannot be replaced: the page keeps its edited text.
  notebook.Page(0)->text = "void f() {\nz=3;\n}\n";
  fs::remove_all(work_);
  EXPECT_FALSE(c.FormatActivePage(o));
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text.rfind("Can not write " + file, 0), 0u);
  EXPECT_EQ(notebook.Page(0)->text, "void f() {\nz=3;\n}\n");
}

}  // namespace
}  // namespace jx::ide
