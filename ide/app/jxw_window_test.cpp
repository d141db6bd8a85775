// The main window offscreen, against the staged compiler libraries: a project is opened and
// compiled, its output files appear, a broken file's error is listed and shown at its line,
// the compiler an error names is chosen, and the window keeps its settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <sys/wait.h>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/scrambler/jx_scrambler.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/sim/unit_process_testing.h"
#include "ide/app/jxw_main_window.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/shell/jxw_error_list.h"
#include "ide/shell/jxw_project.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempDir("idewin") + "/";
    work_ = root_ + "work/";
    fs::create_directories(work_);
    fs::create_directories(root_ + "config");
    IniFile ini(root_ + "config/jxw.ini");
    // The user's own settings file; the compile window goes away at once after a compile.
    ini.WriteBool("jxwform", "userini", true);
    ini.WriteInteger("fileformats", "stayupne", 0);
    ini.WriteBool("fileformats", "forcecoff", false);
    ini.WriteInteger("fileformats", "debug", 3);
    dirs_ = std::make_unique<InstallDirs>(std::string(JX_STAGE_DIR) + "/jxw", root_ + "config");
    trace_ = std::make_unique<TraceLog>(root_ + "state");
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    window_->ShowFirst({});
    window_->showNormal();
    window_->resize(1100, 760);
    QApplication::processEvents();
  }

  void TearDown() override {
    if (window_) window_->close();
    window_.reset();
  }

  std::string Write(const std::string& name, const std::string& text) {
    EXPECT_TRUE(WriteFileAtomic(work_ + name, text));
    return work_ + name;
  }

  void SelectCompiler(const QString& description) {
    QComboBox* box = window_->CompilerSelect();
    int i = box->findText(description);
    ASSERT_GE(i, 0) << description.toStdString();
    box->setCurrentIndex(i);
  }

  QStringList ErrorListLines() const {
    QStringList out;
    QListWidget* list = window_->Output()->ErrorList();
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }

  SourceEditor* ActiveEditor() const { return dynamic_cast<SourceEditor*>(window_->Notebook()->currentWidget()); }

  void Compile() { window_->NamedAction("ActionCompile")->trigger(); }

  // The window again, its error file in the style that gives each message its columns and with
  // every error listed (the Output pane jumps to them), the PIC18 compiler chosen.
  void ReopenListingEveryError() {
    IniFile ini(root_ + "config/jxw.ini");
    ini.WriteInteger("fileformats", "error", 2);
    ini.WriteBool("fileformats", "allerrors", true);
    window_.reset();
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    window_->ShowFirst({});
    SelectCompiler("Microchip PIC18");
  }

  std::string root_, work_;
  ScriptedUi ui_;
  fakes::RecordingOpener opener_;
  std::unique_ptr<InstallDirs> dirs_;
  std::unique_ptr<TraceLog> trace_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(WindowTest, CompilesAProjectAndShowsTheErrorsOfABrokenFile) {
  std::string first = Write("first.c", *ReadFileBytes(std::string(JX_STAGE_DIR) + "/Examples/first.c"));
  SelectCompiler("Microchip PIC18");
  MainController& c = window_->Controller();
  ASSERT_EQ(c.DoOpenFile(first, 'R'), 0);
  EXPECT_EQ(window_->StatusText(3), "first");
  Compile();

  // The compiler's files, a HEX image among them.
  for (const char* ext : {".hex", ".lst", ".sym", ".err", ".pjt", ".cod"})
    EXPECT_TRUE(fs::exists(work_ + "first" + ext)) << ext;
  std::vector<std::string> hex = SplitLines(test::ReadText(work_ + "first.hex"));
  ASSERT_FALSE(hex.empty());
  EXPECT_EQ(hex.front()[0], ':');
  EXPECT_NE(std::find(hex.begin(), hex.end(), ":00000001FF"), hex.end());
  EXPECT_FALSE(c.LastCompileFailed());
  EXPECT_EQ(c.LastCompileStatus(), 169);
  EXPECT_EQ(ErrorListLines(), QStringList{"No Errors"});
  EXPECT_EQ(IniFile(work_ + "first.pjt").ReadString("PROJECT", "Processor", ""), "0x452F");
  for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;

  // Opened again as a project: the listing shown in a page follows the next compile.
  c.FileCloseAll();
  ASSERT_EQ(c.OpenProject(work_ + "first.pjt"), 0);
  EXPECT_EQ(c.Pages().GetActiveFileName(), first);
  ASSERT_EQ(c.OpenFileByType(work_ + "first.lst", false), 1);
  std::string old_listing = test::ReadText(work_ + "first.lst");
  ASSERT_TRUE(WriteFileAtomic(work_ + "first.lst", "stale\n"));
  window_->Notebook()->setCurrentIndex(0);

  // Break the source in its page; the compile saves it first.
  SourceEditor* page = ActiveEditor();
  ASSERT_NE(page, nullptr);
  std::string text = page->Bytes();
  size_t at = text.find("result += counter;");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 18, "result += counter\n   result = 1;");
  page->SetBytes(text);
  ASSERT_TRUE(page->Modified());
  Compile();
  EXPECT_TRUE(c.LastCompileFailed());
  QStringList lines = ErrorListLines();
  ASSERT_FALSE(lines.isEmpty());
  QString expected = "Error[76]   " + QString::fromStdString(first) + " ";
  ASSERT_TRUE(lines[0].startsWith(expected)) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(" : Expect ;")) << lines[0].toStdString();
  int line = lines[0].mid(expected.size()).section(' ', 0, 0).toInt();
  EXPECT_EQ(line, 10);
  EXPECT_EQ(window_->Output()->ErrorList()->currentRow(), 0);
  EXPECT_EQ(ActiveEditor(), page);
  EXPECT_EQ(page->CaretLine(), line);
  // The token the compiler stopped at is selected.
  EXPECT_EQ(page->SelectedText(), "result");
  QApplication::processEvents();
  EXPECT_EQ(window_->StatusText(2), "Expect ;");
  EXPECT_TRUE(window_->StatusErrorStyle());
  EXPECT_EQ(c.Pages().Count(), 2);
  // The listing page was let go for the compile and reloaded after it: it shows the file as it
  // is now (the failed compile wrote no new listing).
  auto* listing = dynamic_cast<SourceEditor*>(window_->Notebook()->widget(1));
  ASSERT_NE(listing, nullptr);
  EXPECT_EQ(listing->Bytes(), "stale\n");
  EXPECT_NE(old_listing, "stale\n");
  QApplication::processEvents();
  fs::create_directories(std::string(JX_BINARY_DIR) + "/screenshots");
  EXPECT_TRUE(window_->grab().save(QString::fromStdString(std::string(JX_BINARY_DIR) + "/screenshots/jxw_main_window.png")));

  // Moving the caret puts the file name back.
  page->SetCaret({page->CaretLine() + 1, 1});
  QApplication::processEvents();
  EXPECT_FALSE(window_->StatusErrorStyle());
  EXPECT_EQ(window_->StatusText(2).toStdString(), first);
}

TEST_F(WindowTest, MultiLineMessagesJumpFromTheOutputPane) {
  ReopenListingEveryError();
  std::string src = Write("bad.c", "#device PIC18F452\nint a;\nvoid main() {\n   a = 1\n   a = 2;\n}\n");
  MainController& c = window_->Controller();
  c.DoOpenFile(src, 'R');
  Compile();
  QStringList lines = ErrorListLines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines[0].startsWith("*** Error 76 \"" + QString::fromStdString(src) + "\" Line 5(")) << lines[0].toStdString();
  EXPECT_TRUE(window_->OutputPaneShown());
  SourceEditor* page = ActiveEditor();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->CaretLine(), 5);
  page->SetCaret({1, 1});
  QListWidget* list = window_->Output()->ErrorList();
  emit list->itemDoubleClicked(list->item(0));
  EXPECT_EQ(page->CaretLine(), 5);
  EXPECT_EQ(page->SelectedText(), "a");
}

// The compiler counts no tab in a column and the editor counts every byte: the token an error
// names is selected whatever tabs and blanks stand before it, by the jump to the first error and
// by a double click in the Output pane.
TEST_F(WindowTest, TheTokenOfAnErrorIsSelectedOnALineWithTabs) {
  SelectCompiler("Microchip PIC18");
  MainController& c = window_->Controller();
  const std::vector<std::string> indents = {"\t\t", "\t", "        ", "\t  \t "};
  std::string lines;
  for (const std::string& indent : indents) {
    lines += indent + "v = PORTA;\n";
    const std::string src = Write("tabs.c", "#device PIC18F452\nint v;\nvoid main() {\n" + indent + "v = PORTA;\n}\n");
    ASSERT_TRUE(c.FileCloseAll());
    ASSERT_EQ(c.DoOpenFile(src, 'R'), 0);
    Compile();
    SourceEditor* page = ActiveEditor();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->CaretLine(), 4);
    EXPECT_EQ(page->SelectedText(), "PORTA") << "indent of " << indent.size() << " bytes";
  }

  ReopenListingEveryError();
  const std::string src = Write("tabs.c", "#device PIC18F452\nint v;\nvoid main() {\n" + lines + "}\n");
  MainController& again = window_->Controller();
  ASSERT_TRUE(again.FileCloseAll());
  again.DoOpenFile(src, 'R');
  Compile();
  QListWidget* list = window_->Output()->ErrorList();
  ASSERT_GE(list->count(), static_cast<int>(indents.size()));
  SourceEditor* page = ActiveEditor();
  ASSERT_NE(page, nullptr);
  for (int i = 0; i < static_cast<int>(indents.size()); ++i) {
    page->SetCaret({1, 1});
    emit list->itemDoubleClicked(list->item(i));
    EXPECT_EQ(page->CaretLine(), 4 + i) << list->item(i)->text().toStdString();
    EXPECT_EQ(page->SelectedText(), "PORTA") << list->item(i)->text().toStdString();
  }
}

// A compare result opened into an empty notebook is no project: the status bar named it as the
// project after its page closed, and F9 compiled it.
TEST_F(WindowTest, AComparePageIsNoProject) {
  MainController& c = window_->Controller();
  const std::string out = Write("compare.$$$", "Comparing a.txt and b.txt\r\n  same\r\nD <! old\r\nI !> new\r\n");
  c.ShowCompareResult(kDialogYes, out);
  ASSERT_EQ(c.Pages().Count(), 1);
  QApplication::processEvents();
  EXPECT_EQ(window_->StatusText(2).toStdString(), out);
  EXPECT_TRUE(c.CurrentProject().Empty());
  EXPECT_EQ(window_->StatusText(3), "");
  window_->NamedAction("ActionFileClose")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(c.Pages().Count(), 0);
  EXPECT_EQ(window_->StatusText(2), "");
  EXPECT_EQ(window_->StatusText(3), "");
  Compile();
  EXPECT_FALSE(fs::exists(work_ + "compare.err"));
  // With a project open, a compare leaves it as it is.
  const std::string src = Write("main.c", "void main() {}\n");
  ASSERT_EQ(c.DoOpenFile(src, 'R'), 0);
  c.ShowCompareResult(kDialogYes, out);
  EXPECT_EQ(c.CurrentProject().MainFile(), src);
  EXPECT_EQ(window_->StatusText(3), "main");
}

// A second compile of a program with an interrupt handler in the loaded compiler library.
TEST_F(WindowTest, AnInterruptProgramCompilesTwiceInOneRun) {
  std::string blink = Write("blink.c", *ReadFileBytes(std::string(JX_STAGE_DIR) + "/Examples/blink.c"));
  SelectCompiler("Microchip PIC18");
  MainController& c = window_->Controller();
  c.DoOpenFile(blink, 'R');
  Compile();
  EXPECT_FALSE(c.LastCompileFailed());
  Compile();
  EXPECT_FALSE(c.LastCompileFailed()) << ErrorListLines().join("\n").toStdString();
}

// A file whose name holds line breaks (or a ']') compiles with F9; the project file the compile
// keeps gets none of the name's lines, so the options the IDE reads back from it are the
// compiler's own, and the file opens again as the project's main file.
TEST_F(WindowTest, AFileNameNeverAddsSectionsOrOptionsToItsProject) {
  SelectCompiler("Microchip PIC18");
  MainController& c = window_->Controller();
  for (const std::string stem : {"a\n[Target Data]\nOptionString=+FH +EVIL\nFileList=evil.c\nzz", "b]c"}) {
    SCOPED_TRACE(testing::PrintToString(stem));
    const std::string src = Write(stem + ".c", "#include <18F452.h>\nvoid main() {\n}\n");
    ASSERT_GE(c.DoOpenFile(src, 'R'), 0);
    Compile();
    EXPECT_FALSE(c.LastCompileFailed()) << ErrorListLines().join("\n").toStdString();
    const std::string pjt = work_ + stem + ".pjt";
    ASSERT_TRUE(fs::exists(pjt));
    IniFile ini(pjt);
    for (const std::string& section : ini.ReadSections())
      EXPECT_TRUE(section == "PROJECT" || section == "Directories" || section == "Target Data" ||
                  section == "Opened Files")
          << section;
    const ProjectFileHead head = ReadProjectHead(pjt);
    EXPECT_EQ(head.option_string, "-p +FH");
    EXPECT_NE(head.main_file, work_ + "evil.c");
    c.FileCloseAll();
  }
  for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;
}

TEST_F(WindowTest, TheCompilerAnErrorNamesIsChosen) {
  SelectCompiler("Microchip PIC18");
  std::string src = Write("mid.c", "#device PIC16F877A\nvoid main() {\n}\n");
  MainController& c = window_->Controller();
  c.DoOpenFile(src, 'R');
  Compile();
  EXPECT_EQ(window_->CompilerSelect()->currentText(), "Microchip 14 bit");
  EXPECT_EQ(c.Compilers().SelectedName(), "JXM");
}

TEST_F(WindowTest, EscapeHidesTheOutputPaneOncePerPress) {
  window_->ShowOutputPane();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  window_->Notebook()->setFocus();
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  EXPECT_FALSE(window_->OutputPaneShown());
  window_->ShowOutputPane();
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(target, &repeat);
  EXPECT_TRUE(window_->OutputPaneShown());
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
  QApplication::sendEvent(target, &press);
  EXPECT_FALSE(window_->OutputPaneShown());
}

TEST_F(WindowTest, ClosingKeepsTheSettingsAndTheStartUpMarks) {
  std::string a = Write("a.c", "void main() {}\n");
  window_->Controller().DoOpenFile(a, 'R');
  window_->NamedAction("recallopenfilesaction")->trigger();
  ASSERT_TRUE(window_->close());
  IniFile ini(root_ + "config/jxw.ini");
  EXPECT_EQ(ini.ReadString("openfiles", "f1", ""), a);
  EXPECT_TRUE(ini.ReadBool("editoptions", "recall", false));
  EXPECT_EQ(ini.ReadInteger("jxwform", "size", -1), kWindowNormal);
  EXPECT_EQ(ini.ReadInteger("jxwform", "width", 0), 1100);
  window_.reset();

  // The next start reopens it.
  window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
  window_->ShowFirst({});
  EXPECT_EQ(window_->Controller().Pages().GetActiveFileName(), a);
  EXPECT_EQ(window_->Notebook()->count(), 1);
}

// The default File Formats setting writes "Error[76]   <file> <line> : <message>": a double click
// on such a line, and "Find Source Line", open the file at the line.
TEST_F(WindowTest, TheDefaultErrorStyleJumpsFromTheOutputPane) {
  SelectCompiler("Microchip PIC18");
  std::string src = Write("bad.c", "#device PIC18F452\nint a;\nvoid main() {\n   a = 1\n   a = 2;\n}\n");
  std::string other = Write("other.c", "int b;\n");
  MainController& c = window_->Controller();
  c.DoOpenFile(src, 'R');
  Compile();
  QStringList lines = ErrorListLines();
  ASSERT_FALSE(lines.isEmpty());
  ASSERT_TRUE(lines[0].startsWith("Error[76]   " + QString::fromStdString(src) + " 5 : ")) << lines[0].toStdString();
  // Somewhere else entirely: another page active, the caret at the top.
  c.DoOpenFile(other, 'R');
  ASSERT_EQ(window_->Notebook()->currentIndex(), 1);
  window_->ShowOutputPane();
  QListWidget* list = window_->Output()->ErrorList();
  emit list->itemDoubleClicked(list->item(0));
  SourceEditor* page = ActiveEditor();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->FileName(), src);
  EXPECT_EQ(page->CaretLine(), 5);
  EXPECT_EQ(page->SelectedText(), "   a = 2;");

  // The pop-up command does the same.
  window_->Notebook()->setCurrentIndex(1);
  list->setCurrentRow(0);
  QAction* find_line = nullptr;
  for (QAction* a : list->actions())
    if (a->text() == "Find Source Line") find_line = a;
  ASSERT_NE(find_line, nullptr);
  find_line->trigger();
  EXPECT_EQ(ActiveEditor(), page);
  EXPECT_EQ(page->CaretLine(), 5);
  QApplication::processEvents();
  fs::create_directories(std::string(JX_BINARY_DIR) + "/screenshots");
  EXPECT_TRUE(window_->grab().save(
      QString::fromStdString(std::string(JX_BINARY_DIR) + "/screenshots/jxw_error_jump.png")));
  for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;
}

// A project whose file list names files the system cannot look up (a name longer than a folder
// entry can be): each is named with the reason, and the IDE goes on.
TEST_F(WindowTest, AProjectNamingAFileLongerThanTheSystemTakesIsRefusedWithItsName) {
  const std::string long_main = work_ + std::string(300, 'm') + ".c";
  const std::string long_other = work_ + std::string(280, 'o') + ".h";
  const std::string pjt = Write("long.pjt", "[Target Data]\r\nFileList=" + std::string(300, 'm') +
                                                ".c\r\n[Opened Files]\r\n1=" + long_other + "\r\n2=\r\n");
  MainController& c = window_->Controller();
  EXPECT_EQ(c.OpenProject(pjt), -1);
  ASSERT_EQ(ui_.asked.size(), 1u);
  EXPECT_EQ(ui_.asked[0].text, "Can not open " + long_main + ": File name too long");
  // The same names from the recent list and from a search for an include file.
  ui_.asked.clear();
  EXPECT_EQ(c.DoOpenFile(long_other, 'R'), -1);
  EXPECT_EQ(c.DoOpenReadOnly(long_other, 'H'), -1);
  ASSERT_EQ(ui_.asked.size(), 2u);
  EXPECT_EQ(ui_.asked[1].text, "Can not open " + long_other + ": File name too long");
  EXPECT_EQ(c.OpenWithSearch(long_other, true), -1);
  // A file of the project folder still opens.
  ui_.asked.clear();
  EXPECT_EQ(c.DoOpenFile(Write("short.c", "void main() {}\n"), 'R'), 0);
  EXPECT_TRUE(ui_.asked.empty());
}

// A project on the command line: its compiler is chosen before the first compile, its main file
// is the active page and named in the status bar, and the whole project name shows.
TEST_F(WindowTest, AProjectOnTheCommandLineChoosesItsCompiler) {
  SelectCompiler("Microchip PIC18");
  window_->close();
  window_.reset();
  std::string main = Write("blink16f877a.c", *ReadFileBytes(test::SourcePath("tavc/examples/blink16f877a.c")));
  std::string pjt = Write("blink16f877a.pjt", "[Target Data]\r\nFileList=blink16f877a.c\r\nOptionString=+FM +EA\r\n"
                                             "[Opened Files]\r\n1=" + main + "\r\n2=" + Write("notes.txt", "x\n") +
                                             "\r\n3=\r\n");
  window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
  StartupArguments args;
  args.file = pjt;
  window_->ShowFirst(args);
  window_->showNormal();
  window_->resize(1100, 760);
  QApplication::processEvents();
  MainController& c = window_->Controller();
  EXPECT_EQ(window_->CompilerSelect()->currentText(), "Microchip 14 bit");
  EXPECT_EQ(c.Pages().GetActiveFileName(), main);
  EXPECT_EQ(window_->StatusText(2).toStdString(), main);
  EXPECT_EQ(window_->StatusText(3), "blink16f877a");
  QLabel* name = window_->StatusPanel(3);
  EXPECT_GE(name->contentsRect().width(), name->fontMetrics().horizontalAdvance(name->text()));
  EXPECT_EQ(c.RecentProjects().Entries().front(), pjt);
  EXPECT_EQ(c.RecentFiles().Entries().front(), work_ + "notes.txt");
  Compile();
  EXPECT_FALSE(c.LastCompileFailed()) << ErrorListLines().join("\n").toStdString();
  EXPECT_EQ(c.Compilers().SelectedName(), "JXM");
  EXPECT_TRUE(fs::exists(work_ + "blink16f877a.hex"));
  QApplication::processEvents();
  EXPECT_TRUE(window_->grab().save(
      QString::fromStdString(std::string(JX_BINARY_DIR) + "/screenshots/jxw_command_line_project.png")));
}

// Tools > Program Chip with no unit attached: the programmer's complaint is shown in the window
// (not only on the terminal) and the program is waited for while the window runs.
TEST_F(WindowTest, AFailingProgrammerIsReportedInTheWindowAndLeavesNoZombie) {
  window_->close();
  window_.reset();
  std::string pid_file = work_ + "programmer.pid";
  std::string programmer = Write("vilmo", "#!/bin/sh\necho $$ > '" + pid_file +
                                              "'\necho \"No debugger unit answers on /dev/ttyUSB0\" >&2\nexit 1\n");
  fs::permissions(programmer, fs::perms::owner_all);
  {
    IniFile ini(root_ + "config/jxw.ini");
    ini.WriteString("prgmer2", "name", "ICD");
    ini.WriteString("prgmer2", "command", "{" + programmer + "{ {-T%H{");
  }
  window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
  window_->ShowFirst({});
  window_->Controller().DoOpenFile(Write("blink.c", "void main() {}\n"), 'R');
  QAction* program = window_->NamedAction("ActionToolsProgramChip");
  ASSERT_NE(program, nullptr);
  EXPECT_TRUE(program->isVisible());
  program->trigger();
  // Only the window's own event loop runs here: its poll reaps the program and reports it.
  EXPECT_TRUE(QTest::qWaitFor([this] { return !ui_.asked.empty(); }, 30000));
  ASSERT_EQ(ui_.asked.size(), 1u);
  EXPECT_EQ(ui_.asked[0].text, "ICD failed (" + programmer + " ended with exit status 1):\n\n"
                               "No debugger unit answers on /dev/ttyUSB0");
  std::optional<std::string> pid_text = ReadFileBytes(pid_file);
  ASSERT_TRUE(pid_text.has_value());
  errno = 0;
  EXPECT_EQ(waitpid(static_cast<pid_t>(std::stol(*pid_text)), nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// How the end of each outside program is told, through the Tools menu: the device programmer
// (the suite's, wherever it is installed) ends with 2 after a download that went through with a
// warning on its standard error (a burn log or the next ID lost): a warning box with its words,
// not "failed" (it was reported as a failure). Its other codes, and a 2 of any other tool, stay
// failures; 0 says nothing.
TEST_F(WindowTest, AProgrammersWarningIsAWarningAndOtherEndsAsBefore) {
  window_->close();
  window_.reset();
  const struct {
    const char* command;  // "ActionToolsProgramChip" (the programmer "ICD") or "tool1action" ("Tool")
    const char* program;  // its file in the work folder
    int status;
    BoxIcon icon;         // of the one box shown, or kNone for none
    const char* says;     // "*" stands for the program's path
  } cases[] = {
      {"ActionToolsProgramChip", "vilmo", 2, BoxIcon::kWarning,
       "ICD finished with a warning (* ended with exit status 2):\n\nICD Warning: the burn log could not be written"},
      {"ActionToolsProgramChip", "vilmo", 1, BoxIcon::kError,
       "ICD failed (* ended with exit status 1):\n\nICD Warning: the burn log could not be written"},
      {"ActionToolsProgramChip", "vilmo", 5, BoxIcon::kError,
       "ICD failed (* ended with exit status 5):\n\nICD Warning: the burn log could not be written"},
      {"ActionToolsProgramChip", "vilmo", 0, BoxIcon::kNone, ""},
      {"tool1action", "mytool", 2, BoxIcon::kError,
       "Tool failed (* ended with exit status 2):\n\nICD Warning: the burn log could not be written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.status));
    const std::string program = Write(c.program, "#!/bin/sh\necho 'ICD Warning: the burn log could not be written' >&2\nexit " +
                                                     std::to_string(c.status) + "\n");
    fs::permissions(program, fs::perms::owner_all);
    {
      IniFile ini(root_ + "config/jxw.ini");
      ini.WriteString("prgmer2", "name", "ICD");
      ini.WriteString("prgmer2", "command", "{" + program + "{ {-T%H{");
      ini.WriteString("debugger1", "name", "Tool");
      ini.WriteString("debugger1", "command", program + " %H");
    }
    ui_.asked.clear();
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    window_->ShowFirst({});
    window_->Controller().DoOpenFile(Write("blink.c", "void main() {}\n"), 'R');
    QAction* action = window_->NamedAction(c.command);
    ASSERT_NE(action, nullptr);
    action->trigger();
    // The window's own poll reaps the program: wait until it has (a status 0 shows nothing).
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window_->Controller().PollTools(); }, 30000));
    QTest::qWait(50);
    if (c.icon == BoxIcon::kNone) {
      EXPECT_TRUE(ui_.asked.empty());
    } else {
      ASSERT_EQ(ui_.asked.size(), 1u);
      std::string says = c.says;
      says.replace(says.find('*'), 1, program);
      EXPECT_EQ(ui_.asked[0].text, says);
      EXPECT_EQ(ui_.asked[0].icon, c.icon);
    }
    window_->close();
    window_.reset();
  }
}

// The installation's own programmer, run by Tools > Program Chip on a compiled program whose
// burn log cannot be written, against a simulated unit on a serial port: the part is programmed
// and started, the programmer ends with 2, and the window shows its warning as a warning.
TEST_F(WindowTest, TheProgrammersOwnWarningReachesTheWindowAsAWarning) {
  if (!dbg::sim::UnitProcess::PseudoTerminalsAvailable() || !test::ToolOnPath("gpsim"))
    JX_MISSING_TOOL() << "pseudo-terminals or gpsim missing";
  window_->close();
  window_.reset();
  const std::string source = Write("count.c", "#include <18F452.h>\nint counter;\nvoid main() {\n   while (1) counter++;\n}\n");
  const test::ToolRun compiled =
      test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", source}, root_ + "tavc.log", work_);
  ASSERT_TRUE(compiled.ok) << compiled.output;
  const std::string log = work_ + "no/such/folder/serials.log";
  ASSERT_TRUE(WriteFileAtomic(work_ + "count.hex", ";BURNTIME 1000,100B BINARY NEXT=\"41\" LOG=" + log + "\n" +
                                                       test::ReadText(work_ + "count.hex")));
  dbg::sim::UnitProcess unit(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit",
                             {"--reopen-resets", "1", "--max-seconds", "240", "--part", "PIC18F452", "--database",
                              std::string(JX_STAGE_DIR) + "/utils/devices.dat"});
  ASSERT_FALSE(unit.Path().empty());
  {
    // The programmer reads the user's settings file too: the serial build on the unit's port.
    IniFile ini(root_ + "config/jxw.ini");
    ini.WriteString("ICD-K-DEBUGGER", "ICD-KIND", "0");
    ini.WriteString("ICD-KLINK", "PORT", unit.Path());
    ini.WriteString("ICD-KLINK", "LOW_VOLTAGE_WARNING", "False");
  }
  // The programmer the IDE starts finds this user's settings and folders.
  fs::create_directories(root_ + "run");
  fs::permissions(root_ + "run", fs::perms::owner_all, fs::perm_options::replace);
  struct Variable {
    const char* name;
    std::string value;
    std::optional<std::string> old;
  } variables[] = {{"XDG_CONFIG_HOME", root_ + "config", {}},
                   {"XDG_RUNTIME_DIR", root_ + "run", {}},
                   {"XDG_STATE_HOME", root_ + "vilmo-state", {}}};
  for (Variable& v : variables) {
    if (const char* old = std::getenv(v.name)) v.old = old;
    setenv(v.name, v.value.c_str(), 1);
  }
  window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
  window_->ShowFirst({});
  window_->Controller().DoOpenFile(source, 'R');
  QAction* program = window_->NamedAction("ActionToolsProgramChip");
  ASSERT_NE(program, nullptr);
  program->trigger();
  const bool ended = QTest::qWaitFor([this] { return !window_->Controller().PollTools(); }, 200000);
  for (const Variable& v : variables) {
    if (v.old) setenv(v.name, v.old->c_str(), 1);
    else unsetenv(v.name);
  }
  ASSERT_TRUE(ended);
  ASSERT_EQ(ui_.asked.size(), 1u);
  const std::string vilmo = std::string(JX_STAGE_DIR) + "/vilmo/vilmo";
  EXPECT_EQ(ui_.asked[0].icon, BoxIcon::kWarning);
  EXPECT_EQ(ui_.asked[0].text.rfind("ICD finished with a warning (" + vilmo + " ended with exit status 2):\n\n", 0), 0u)
      << ui_.asked[0].text;
  EXPECT_NE(ui_.asked[0].text.find("ICD Warning: The burn log " + log +
                                   " could not be written (No such file or directory): the ID 41 is not logged."),
            std::string::npos)
      << ui_.asked[0].text;
  // The ID source moved on: the part was programmed.
  EXPECT_NE(test::ReadText(work_ + "count.hex").find("NEXT=\"42\""), std::string::npos);
}

// Every key is one command's: F1 is keyword help and F12 the index, Ctrl+N is no longer New.
TEST_F(WindowTest, NoTwoCommandsShareAKey) {
  auto key = [this](const char* name) {
    QAction* a = window_->NamedAction(name);
    EXPECT_NE(a, nullptr) << name;
    return a ? a->shortcut().toString() : QString("?");
  };
  EXPECT_EQ(key("ActionFileNew"), "");
  EXPECT_EQ(key("Action108"), "");
  EXPECT_EQ(key("Action109"), "F12");
  EXPECT_EQ(key("Action110"), "F1");
  EXPECT_EQ(key("Action111"), "Shift+F12");
  std::map<QString, QString> owner;
  for (QAction* a : window_->findChildren<QAction*>()) {
    // A key may stand on two commands that are never enabled together (the Find tab's F4 and F5
    // give way to the debugger's Run to Cursor and Run): only enabled commands answer keys.
    if (!a->isEnabled()) continue;
    for (const QKeySequence& k : a->shortcuts()) {
      auto [it, added] = owner.emplace(k.toString(), a->objectName());
      EXPECT_TRUE(added) << k.toString().toStdString() << ": " << it->second.toStdString() << " and "
                         << a->objectName().toStdString();
    }
  }
}

// Keyword help opens the page of the word at the caret; the help menu's topics their pages.
TEST_F(WindowTest, KeywordHelpAndTheHelpTopics) {
  std::string src = Write("k.c", "#use delay(clock=20000000)\nvoid main() {\n   output_high(PIN_B0);\n}\n");
  window_->Controller().DoOpenFile(src, 'R');
  SourceEditor* page = ActiveEditor();
  ASSERT_NE(page, nullptr);
  std::string help = std::string(JX_STAGE_DIR) + "/dorn/tavc/";
  page->SetCaret({3, 8});
  window_->NamedAction("Action110")->trigger();
  page->SetCaret({1, 3});
  window_->NamedAction("Action110")->trigger();
  window_->NamedAction("Action113")->trigger();
  window_->NamedAction("Action108")->trigger();
  EXPECT_EQ(opener_.opened, (std::vector<std::string>{help + "output_high.html", help + "_use_delay.html",
                                                      help + "PreProcessor.html", help + "contents.html"}));
  for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;
}

// A name its project file cannot hold (a ']') leaves that line out of the project file, and F9
// lists the compiler's warning in the Output pane whatever the warning options: it is about the
// project, not the source. The compile itself succeeds.
TEST_F(WindowTest, AProjectLineLeftOutIsListedWhateverTheWarningOptions) {
  struct Options {
    const char* what;
    int error;
    bool all_errors, all_warnings;
  } cases[] = {
      {"the plain style", 0, false, false},
      {"the default style", 1, false, false},
      {"the detailed style without warnings", 2, true, false},
      {"the detailed style with warnings", 2, true, true},
  };
  for (const Options& o : cases) {
    SCOPED_TRACE(o.what);
    window_->close();
    window_.reset();
    {
      IniFile ini(root_ + "config/jxw.ini");
      ini.WriteInteger("fileformats", "error", o.error);
      ini.WriteBool("fileformats", "allerrors", o.all_errors);
      ini.WriteBool("fileformats", "allwarnings", o.all_warnings);
    }
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    window_->ShowFirst({});
    SelectCompiler("Microchip PIC18");
    const std::string src = Write("b]c.c", "#include <18F452.h>\nvoid main() {\n}\n");
    fs::remove(work_ + "b]c.pjt");
    MainController& c = window_->Controller();
    ASSERT_GE(c.DoOpenFile(src, 'R'), 0);
    window_->HideOutputPane();
    Compile();
    EXPECT_FALSE(c.LastCompileFailed()) << ErrorListLines().join("\n").toStdString();
    bool listed = false;
    for (const QString& line : ErrorListLines())
      listed = listed || (line.startsWith(">>> Warning 224 ") && line.contains("b]c.c") && line.contains("left out"));
    EXPECT_TRUE(listed) << ErrorListLines().join("\n").toStdString();
    EXPECT_TRUE(window_->OutputPaneShown());
    c.FileCloseAll();
  }
  for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;
}

// F9 never lets an output replace a file the compile reads: the list file named by a link to the
// header the source includes is refused with its name and the reason, the header stays as it
// was, and nothing of the earlier outputs is replaced.
TEST_F(WindowTest, AnOutputThatWouldReplaceAFileTheCompileReadsIsRefused) {
  SelectCompiler("Microchip PIC18");
  const std::string header = Write("pins.h", "#define LED PIN_B0\n");
  const std::string src = Write("prog.c", "#include <18F452.h>\n#include \"pins.h\"\nvoid main() {\n   output_high(LED);\n}\n");
  MainController& c = window_->Controller();
  ASSERT_GE(c.DoOpenFile(src, 'R'), 0);
  Compile();
  ASSERT_FALSE(c.LastCompileFailed()) << ErrorListLines().join("\n").toStdString();
  const std::string hex = test::ReadText(work_ + "prog.hex");
  fs::remove(work_ + "prog.lst");
  fs::create_symlink("pins.h", work_ + "prog.lst");
  ASSERT_TRUE(WriteFileAtomic(src, "#include <18F452.h>\n#include \"pins.h\"\nvoid main() {\n   output_low(LED);\n}\n"));
  Compile();
  EXPECT_TRUE(c.LastCompileFailed());
  const QString lines = ErrorListLines().join("\n");
  EXPECT_TRUE(lines.contains("File can not be opened for write")) << lines.toStdString();
  EXPECT_TRUE(lines.contains(QString::fromStdString(work_ + "prog.lst: it is a file this compile reads"))) << lines.toStdString();
  EXPECT_EQ(test::ReadText(header), "#define LED PIN_B0\n");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work_ + "prog.lst")));
  EXPECT_EQ(test::ReadText(work_ + "prog.hex"), hex);
}

// What killed saves left beside a file (the IDE's own writes: a page's save, the settings at
// the close) goes with the next save of that file, and nothing of any other file's: a left
// temporary file of the header stays when the source is saved.
TEST_F(WindowTest, TheNextSaveOfAFileRemovesWhatAKilledSaveOfItLeft) {
  const std::string src = Write("huge.c", "void main() {}\n");
  const std::vector<std::string> left = {work_ + ".huge.c.~jxAAAAAAAA", root_ + "config/.jxw.ini.~jxBBBBBBBB"};
  const std::vector<std::string> others = {work_ + ".huge.h.~jxAAAAAAAA", work_ + ".huge.~jxAAAAAAAA",
                                           root_ + "config/.jxw.ini.bak.~jxCCCCCCCC"};
  for (const auto* names : {&left, &others})
    for (const std::string& name : *names) ASSERT_TRUE(WriteFileAtomic(name, "a killed save's only copy"));
  MainController& c = window_->Controller();
  ASSERT_EQ(c.DoOpenFile(src, 'R'), 0);
  SourceEditor* page = ActiveEditor();
  ASSERT_NE(page, nullptr);
  page->SetBytes("void main() { int x; }\n");
  c.FileSave();
  EXPECT_EQ(test::ReadText(src), "void main() { int x; }\n");
  EXPECT_FALSE(fs::exists(left[0]));
  ASSERT_TRUE(window_->close());  // the settings are written
  window_.reset();
  EXPECT_FALSE(fs::exists(left[1]));
  for (const std::string& name : others) EXPECT_EQ(test::ReadText(name), "a killed save's only copy") << name;
}

// File > Encrypt writes the page's text as it stands, each line up to its first 180 characters,
// and the compiler reads the copy in place of the plain header: a line of 200 "A" then "int x;"
// gives 192 bytes (180 + CR LF, 6 + CR LF, and the empty last line's CR LF).
TEST_F(WindowTest, EncryptWritesEachLineUpToItsFirst180CharactersAndTheCompilerReadsIt) {
  MainController& c = window_->Controller();
  const std::string wide = Write("wide.c", std::string(200, 'A') + "\nint x;\n");
  ASSERT_EQ(c.DoOpenFile(wide, 'R'), 0);
  window_->NamedAction("encryptaction")->trigger();
  ASSERT_FALSE(ui_.asked.empty());
  EXPECT_EQ(ui_.asked.back().text, wide + ".encrypted Created");
  const std::string stored = test::ReadText(wide + ".encrypted");
  EXPECT_EQ(stored.size(), 192u);
  EXPECT_EQ(fe::UnscrambleText(stored), std::string(180, 'A') + "\r\nint x;\r\n\r\n");

  // A header whose page holds changes not saved: a comment line longer than the copy keeps, and
  // a line of code of exactly 180 characters.
  std::string statement = "   counter += by;";
  statement += std::string(180 - statement.size() - 2, ' ') + "//";
  const std::string header = "int8 counter;\n// " + std::string(250, '=') + "\nvoid step(int8 by) {\n" + statement +
                             "\n   if (counter > 100) counter = 0;\n}\n";
  const std::string step = Write("step.h", "int8 counter;\n");
  Write("plain.h", header);
  ASSERT_GE(c.DoOpenFile(step, 'R'), 0);
  SourceEditor* page = ActiveEditor();
  ASSERT_NE(page, nullptr);
  page->SetBytes(header);
  window_->NamedAction("encryptaction")->trigger();
  EXPECT_EQ(ui_.asked.back().text, step + ".encrypted Created");
  EXPECT_EQ(test::ReadText(step), "int8 counter;\n") << "the file on disk is not read or written";
  const std::string body = "void main() {\n   while (1) step(3);\n}\n";
  Write("plain.c", "#include <18F452.h>\n#include \"plain.h\"\n" + body);
  Write("scrambled.c", "#include <18F452.h>\n#include \"step.h.encrypted\"\n" + body);
  for (const char* file : {"plain.c", "scrambled.c"}) {
    const test::ToolRun run =
        test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", file}, work_ + "tavc.log", work_);
    ASSERT_EQ(run.exit_code, 0) << file << run.output;
  }
  const std::string hex = test::ReadText(work_ + "plain.hex");
  ASSERT_FALSE(hex.empty());
  EXPECT_EQ(test::ReadText(work_ + "scrambled.hex"), hex);
  page->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
}

// Files dropped on the notebook, or on an editor page in it, are taken as a copy or a link, never
// as a move, whatever the other program proposes (with Shift it proposes a move): a move would
// tell a file manager to delete the file it gave. A drop that offers only a move is refused.
TEST_F(WindowTest, FilesDroppedOnTheNotebookAreTakenAsACopyOrALink) {
  const std::string first = Write("first.c", "void main() {}\n");
  const std::string second = Write("second.c", "int x;\n");
  struct Case {
    const char* name;
    Qt::DropActions offered;
    Qt::KeyboardModifiers keys;
    bool on_page;
    Qt::DropAction taken;  // IgnoreAction: refused
  } cases[] = {
      {"move proposed, copy offered, empty notebook", Qt::MoveAction | Qt::CopyAction, Qt::ShiftModifier, false, Qt::CopyAction},
      {"move proposed, copy offered, on a page", Qt::MoveAction | Qt::CopyAction, Qt::ShiftModifier, true, Qt::CopyAction},
      {"move and link offered", Qt::MoveAction | Qt::LinkAction, Qt::ShiftModifier, true, Qt::LinkAction},
      {"copy proposed", Qt::CopyAction | Qt::MoveAction, Qt::NoModifier, true, Qt::CopyAction},
      {"only a move offered", Qt::MoveAction, Qt::NoModifier, true, Qt::IgnoreAction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_->Controller().FileCloseAll();
    if (c.on_page) ASSERT_EQ(window_->Controller().DoOpenFile(first, 'R'), 0);
    QWidget* target = c.on_page ? static_cast<QWidget*>(ActiveEditor()) : static_cast<QWidget*>(window_->Notebook());
    ASSERT_NE(target, nullptr);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(second))});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, c.offered, &data, Qt::LeftButton, c.keys);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, c.offered, &data, Qt::LeftButton, c.keys);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, c.offered, &data, Qt::LeftButton, c.keys);
    QApplication::sendEvent(target, &drop);
    if (c.taken == Qt::IgnoreAction) {
      EXPECT_FALSE(enter.isAccepted());
      EXPECT_FALSE(drop.isAccepted());
      EXPECT_LT(window_->Controller().Pages().FindFilePage(second), 0);
      continue;
    }
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), c.taken);
    EXPECT_EQ(move.dropAction(), c.taken);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), c.taken);
    EXPECT_GE(window_->Controller().Pages().FindFilePage(second), 0);
  }
}

}  // namespace
}  // namespace jx::ide
