// The Compile command against the stand-in compiler library: the error list, the jump to the
// first error, the retry with another compiler, output files shown in pages, the processor
// stored in the project file, and a compiler that is not installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/testsupport/jx_tools.h"
#include "common/errors/jx_error_table.h"
#include "ide/shell/jxw_test_fixture.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;
using fakes::ControllerTest;

class CompileCommandTest : public ControllerTest {
 protected:
  MainController& StartWith(std::initializer_list<const char*> compilers) {
    for (const char* c : compilers) InstallCompiler(c);
    MainController& c = Start();
    c.FirstShow({});
    return c;
  }
};

TEST_F(CompileCommandTest, CleanCompileStoresTheProcessorInTheProjectFile) {
  MainController& c = StartWith({"JXH"});
  std::string src = Write("prog.c", "progress 1 80 Writing HEX\nprocessor 452F\n");
  std::string pjt = Write("prog.pjt", "[PROJECT]\r\nTarget=prog.hex\r\n");
  c.DoOpenFile(src, 'R');
  c.Compile();
  EXPECT_FALSE(c.LastCompileFailed());
  EXPECT_EQ(c.LastCompileStatus(), 169);
  EXPECT_EQ(c.ErrorLines(), (std::vector<std::string>{"No Errors"}));
  EXPECT_EQ(view.selected_error, -1);
  EXPECT_EQ(IniFile(pjt).ReadString("PROJECT", "Processor", ""), "0x452F");
  EXPECT_EQ(IniFile(pjt).ReadString("PROJECT", "Target", ""), "prog.hex");
  EXPECT_EQ(view.recent_projects.front(), pjt);
  EXPECT_TRUE(view.enabled[Command::kCompile]);
  // The arguments the library was given: the project's source, the install folder, the
  // default include list and the options of a fresh settings file.
  std::string args = test::ReadText(work_ + "prog.args");
  EXPECT_EQ(args, src + "|" + base_ + "|" + c.IncludeDirs() + "||" + "|4|0|0|1|9|3|HEX|LST|" +
                      std::to_string(JX_PROGRESS_MARKER) + "\n");
  // A fresh settings file keeps the window up 3 seconds after a clean compile.
  EXPECT_EQ(compile_window.modal_shows, 1);
}

// The error file is read as every file a user names: a device, a folder or a FIFO (one a
// program holds open, which the compile's messages went into) in its place is named with the
// reason (a device was read until memory ran out, a folder read as a clean compile, a FIFO held
// the IDE).
TEST_F(CompileCommandTest, AnErrorFileThatIsNoFileIsNamedWithTheReason) {
  MainController& c = StartWith({"JXH"});
  const std::string src = Write("prog.c", "processor 452F\n");
  const std::string error_file = work_ + "prog.err";
  c.DoOpenFile(src, 'R');
  enum class Kind { kDevice, kFolder, kStalledFifo };
  const struct {
    Kind kind;
    std::string why;
  } cases[] = {{Kind::kDevice, "it is not a regular file but a device"},
               {Kind::kFolder, "Is a directory"},
               {Kind::kStalledFifo, "it is not a regular file but a FIFO"}};
  for (const auto& k : cases) {
    std::error_code ec;
    fs::remove_all(error_file, ec);
    int held = -1;
    if (k.kind == Kind::kFolder) fs::create_directory(error_file);
    else if (k.kind == Kind::kDevice) fs::create_symlink("/dev/zero", error_file);
    else {
      ASSERT_EQ(mkfifo(error_file.c_str(), 0600), 0);
      held = open(error_file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(held, 0);
    }
    ui.asked.clear();
    c.Compile();
    if (held >= 0) close(held);
    ASSERT_EQ(ui.asked.size(), 1u) << k.why;
    EXPECT_EQ(ui.asked[0].text, "Can not read the error file " + error_file + ": " + k.why);
  }
}

TEST_F(CompileCommandTest, FirstErrorIsShownInItsPage) {
  MainController& c = StartWith({"JXH"});
  std::string src = Write("prog.c", "line\nerror 12 5 Expect ;\n");
  std::string other = Write("other.c", "x\n");
  c.DoOpenFile(src, 'R');
  c.DoOpenFile(other, 'R');
  c.Compile();
  EXPECT_TRUE(c.LastCompileFailed());
  ASSERT_EQ(c.ErrorLines().size(), 1u);
  EXPECT_EQ(view.selected_error, 0);
  EXPECT_EQ(c.Pages().GetActiveFileName(), src);
  fakes::FakePage* page = notebook.Page(0);
  EXPECT_EQ(page->selected_line, 12);
  // The compiler counts columns from 0, the editor from 1.
  EXPECT_EQ(page->selected_start, 6);
  EXPECT_EQ(page->selected_end, 7);
  EXPECT_EQ(page->top_line, 2);
  EXPECT_EQ(view.status[2], "Expect ;");
  EXPECT_TRUE(view.status_error);
  for (const auto& a : ui.asked) ADD_FAILURE() << a.text;

  // Keyword help while panel 2 shows the error, and Last Error, open the help of the message's
  // number, not of its internal code.
  int number = fe::LookupErrorRow(35).number;
  std::string help_page = base_ + "dorn/tavc/Error_Messages/E" + std::to_string(number) + ".html";
  fs::create_directories(base_ + "dorn/tavc/Error_Messages");
  ASSERT_TRUE(WriteFileAtomic(help_page, "<html></html>\n"));
  c.KeywordAtCursor("line", 2);
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened.back(), help_page);

  // The next caret report puts the file name back.
  c.OnCaretMoved(page);
  EXPECT_FALSE(view.status_error);
  EXPECT_EQ(view.status[2], src);
  c.LastError();
  ASSERT_EQ(opener.opened.size(), 2u);
  EXPECT_EQ(opener.opened.back(), help_page);
}

TEST_F(CompileCommandTest, AMessageStartingWithABlankShowsTheWholeErrorFile) {
  MainController& c = StartWith({"JXH"});
  std::string src = Write("prog.c", "error 3 1  Unknown device\n");
  c.DoOpenFile(src, 'R');
  c.Compile();
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text, " Unknown device\r\r");
  EXPECT_EQ(ui.asked[0].icon, BoxIcon::kError);
}

TEST_F(CompileCommandTest, MultiLineStyleJumpsFromTheOutputPane) {
  MainController& c = StartWith({"JXH"});
  IniFile ini(SettingsFile());
  ini.WriteInteger("fileformats", "error", 2);
  ini.WriteBool("fileformats", "allwarnings", true);
  MainController& again = Start();
  again.FirstShow({});
  (void)c;
  std::string src = Write("prog.c", "a\nb\nerror 3 2 Bad\n");
  again.DoOpenFile(src, 'R');
  again.Compile();
  EXPECT_TRUE(view.output_shown);
  EXPECT_EQ(notebook.Page(0)->selected_line, 3);
  EXPECT_EQ(notebook.Page(0)->selected_start, 3);
  EXPECT_EQ(again.Options().ErrorFormat(), 0x4000);
}

TEST_F(CompileCommandTest, TheCompilerTheErrorNamesIsTriedOnce) {
  MainController& c = StartWith({"JXM", "JXH"});
  c.CompilerChanged(1);
  ASSERT_EQ(c.Compilers().SelectedName(), "JXH");
  std::string src = Write("prog.c", "error 1 1 Unknown device type    -- Try JXM\n");
  c.DoOpenFile(src, 'R');
  c.Compile();
  EXPECT_EQ(c.Compilers().SelectedName(), "JXM");
  EXPECT_EQ(view.selected_compiler, 0);
  EXPECT_EQ(library_->Name(), "JXM");
  EXPECT_TRUE(c.LastCompileFailed());
  // With JXM chosen already nothing more happens.
  c.Compile();
  EXPECT_EQ(library_->Name(), "JXM");
}

TEST_F(CompileCommandTest, OutputFilesShownInPagesAreReleasedAndReloaded) {
  MainController& c = StartWith({"JXH"});
  std::string src = Write("prog.c", "processor 1\n");
  std::string lst = Write("prog.lst", "old listing\n");
  c.DoOpenFile(src, 'R');
  int page = c.OpenFileByType(lst, false);
  ASSERT_EQ(page, 1);
  EXPECT_EQ(notebook.Page(1)->loads, 1);
  Write("prog.lst", "new listing\n");
  c.Compile();
  EXPECT_EQ(notebook.Page(1)->loads, 2);
  EXPECT_FALSE(notebook.Page(1)->released);
  EXPECT_EQ(notebook.Page(1)->text, "new listing\n");
  EXPECT_EQ(c.Pages().Count(), 2);
}

TEST_F(CompileCommandTest, ACompilerThatIsNotInstalledIsReported) {
  MainController& c = StartWith({"JXH"});
  fs::remove(base_ + "dll/libjxh.so");
  std::string src = Write("prog.c", "processor 1\n");
  c.DoOpenFile(src, 'R');
  c.Compile();
  ASSERT_EQ(c.ErrorLines().size(), 1u);
  EXPECT_EQ(c.ErrorLines()[0], "Error: The selected compiler: \"JXH\" is not installed on this PC");
  EXPECT_TRUE(c.LastCompileFailed());
  EXPECT_EQ(ui.asked.front().text, "Can not open " + base_ + "dll/libjxh.so");
  EXPECT_EQ(c.LastCompileStatus(), 0xFFFF);
  size_t opened = opener.opened.size();
  c.LastError();
  EXPECT_EQ(opener.opened.size(), opened);
}

TEST_F(CompileCommandTest, NoProjectCompilesNothing) {
  MainController& c = StartWith({"JXH"});
  c.Compile();
  EXPECT_TRUE(c.ErrorLines().empty());
  EXPECT_TRUE(view.enabled[Command::kCompile]);
}

}  // namespace
}  // namespace jx::ide
