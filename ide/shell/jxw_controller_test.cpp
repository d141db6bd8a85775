// The main window's logic: opening, saving and closing pages, projects, the settings kept
// between runs and the reload of files changed on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "common/testsupport/jx_tools.h"
#include "ide/shell/jxw_file_kinds.h"
#include "ide/shell/jxw_test_fixture.h"
#include "ide/shell/jxw_tools.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;
using fakes::ControllerTest;

TEST_F(ControllerTest, OpeningFilesMakesPagesAndTheFirstIsTheProject) {
  MainController& c = Start();
  EXPECT_EQ(c.DoOpenFile(work_ + "missing.c", 'R'), -1);
  std::string a = Write("Main.C", "void main() {}\n");
  std::string b = Write("lcd.h", "int x;\n");
  EXPECT_EQ(c.DoOpenFile(a, 'R'), 0);
  EXPECT_EQ(c.CurrentProject().ProjectFile(), work_ + "Main.pjt");
  EXPECT_EQ(view.status[3], "Main");
  EXPECT_EQ(view.status[2], a);
  EXPECT_EQ(c.DoOpenFile(b, 'R'), 1);
  EXPECT_EQ(c.CurrentProject().Name(), "Main");
  EXPECT_EQ(view.recent_files, (std::vector<std::string>{b, a}));
  // Opening it again activates its page and adds no recent entry.
  EXPECT_EQ(c.DoOpenFile(work_ + "./Main.C", 'R'), 0);
  EXPECT_EQ(notebook.active, 0);
  EXPECT_EQ(view.recent_files.size(), 2u);
  EXPECT_EQ(notebook.Page(0)->text, "void main() {}\n");
  EXPECT_EQ(notebook.Page(0)->Form(), EditorForm::kSource);
}

TEST_F(ControllerTest, FilesOpenByExtensionAndContent) {
  MainController& c = Start();
  std::string text = Write("notes.xyz", "plain text\n");
  std::string binary = Write("image.xyz", std::string("ab\0cd", 5));
  std::string list = Write("p.lst", "listing\n");
  std::string compare = Write("p.$$$", "Comparing a.lst and b.lst\n");
  EXPECT_EQ(c.OpenFileByType(text, false), 0);
  EXPECT_EQ(notebook.Page(0)->Form(), EditorForm::kText);
  EXPECT_EQ(c.OpenFileByType(binary, false), 1);
  EXPECT_FALSE(notebook.Page(1)->IsEditor());
  EXPECT_EQ(c.Pages().PageFlags(1), kPageViewer | kPageReadOnly | kPageHex);
  EXPECT_EQ(c.OpenFileByType(list, false), 2);
  EXPECT_EQ(c.Pages().PageFlags(2), kPageEditor | kPageReadOnly);
  EXPECT_EQ(c.OpenFileByType(compare, false), 3);
  EXPECT_EQ(c.Pages().PageFlags(3), kPageEditor | kPageCompare);
  EXPECT_EQ(c.OpenSourceFile(text, kKindAllFiles), -1);
  EXPECT_EQ(c.OpenFileByType("", false), -1);
}

TEST_F(ControllerTest, SourceFilesAreSearchedInTheIncludeFolders) {
  std::string header = base_ + "dorn/devices/18f452.h";
  fs::create_directories(base_ + "dorn/devices");
  ASSERT_TRUE(WriteFileAtomic(header, "#device PIC18F452\n"));
  MainController& c = Start();
  c.FirstShow({});
  // The default include list names the devices folder of the install tree.
  EXPECT_EQ(c.IncludeDirs().substr(0, c.IncludeDirs().find(';')), base_ + "dorn/devices/");
  EXPECT_EQ(c.OpenWithSearch("18f452.h", false), -1);
  EXPECT_EQ(c.OpenWithSearch("18f452.h", true), 0);
  EXPECT_EQ(c.Pages().GetPageFileName(0), header);
  EXPECT_EQ(c.OpenWithSearch("none.h", true), -1);
}

TEST_F(ControllerTest, IncludeFilesAreFoundInAnyLetterCaseWhereTheCompilerLooks) {
  // The headers on disk are lower case; sources name them as the part is written.
  fs::create_directories(base_ + "dorn/devices");
  const std::string header = base_ + "dorn/devices/18f452.h";
  ASSERT_TRUE(WriteFileAtomic(header, "#device PIC18F452\n"));
  const std::string local = Write("proj/Lcd.H", "int lcd;\n");
  const std::string relative = Write("proj/inc/motor.h", "int motor;\n");
  MainController& c = Start();
  c.FirstShow({});
  ASSERT_EQ(c.DoOpenFile(Write("proj/main.c", "#include <18F452.h>\n"), 'R'), 0);
  c.SetIncludeDirs(c.IncludeDirs() + ";inc");
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"18F452.h", header},  // an include folder of the install tree
      {"lcd.h", local},      // the project's folder
      {"MOTOR.H", relative}, // a folder of the list named from the project's folder
  };
  for (const Case& k : cases) {
    const int page = c.OpenWithSearch(k.name, true);
    ASSERT_GE(page, 0) << k.name;
    EXPECT_EQ(c.Pages().GetPageFileName(page), k.file) << k.name;
  }
  EXPECT_EQ(c.OpenWithSearch("18F458.h", true), -1);
  EXPECT_TRUE(ui.asked.empty());
}

TEST_F(ControllerTest, FilesThatCannotBeAPageAreNamedWithTheReason) {
  fs::create_directories(work_ + "dir.c");
  ASSERT_EQ(::mkfifo((work_ + "pipe.c").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", work_ + "zero");
  fs::create_symlink("nowhere", work_ + "dangling.c");
  struct Case {
    std::string file;
    const char* why;
  } cases[] = {
      {work_ + "missing.c", "it does not exist"},
      {work_ + "dangling.c", "it is a symbolic link to a file that does not exist (nowhere)"},
      {work_ + "dir.c", "it is a folder"},
      {work_ + "pipe.c", "it is not a regular file but a FIFO"},
      {work_ + "zero", "it is not a regular file but a device"},  // a device: never read to its end
  };
  for (const Case& k : cases) {
    const std::string said = "Can not open " + k.file + ": " + k.why;
    // Named on the command line, chosen in the open dialog (as any file), from the recent list
    // or dropped on the window: one message each, no page, nothing waits.
    ui.asked.clear();
    MainController& c = Start();
    StartupArguments args;
    args.file = k.file;
    c.FirstShow(args);
    ui.open_answers.push_back(FileDialogAnswer{k.file, kKindAllFiles});
    c.FileOpen();
    c.OnFilesDropped({k.file});
    ASSERT_EQ(ui.asked.size(), 3u) << k.file;
    for (const auto& a : ui.asked) EXPECT_EQ(a.text, said);
    EXPECT_TRUE(notebook.pages.empty()) << k.file;
    // The pages open stay as they are.
    ASSERT_EQ(c.DoOpenFile(Write("keep.c", "int k;\n"), 'R'), 0);
    ui.asked.clear();
    c.OnFilesDropped({k.file});
    EXPECT_EQ(notebook.pages.size(), 1u);
    c.FileCloseAll();
  }
  // What the open dialog's "All files" reads of a file to choose its page is its head only.
  const std::string big = Write("big.xyz", std::string(3 * kContentHeadBytes, 'x'));
  EXPECT_EQ(ReadRegularFileHead(big, kContentHeadBytes)->size(), kContentHeadBytes);
  EXPECT_FALSE(ReadRegularFileHead(work_ + "pipe.c", kContentHeadBytes));
  EXPECT_FALSE(ReadRegularFileHead(work_ + "zero", kContentHeadBytes));
}

TEST_F(ControllerTest, ClosingPages) {
  MainController& c = Start();
  for (const char* n : {"a.c", "b.c", "c.c"}) c.DoOpenFile(Write(n, "x\n"), 'R');
  c.Pages().SetActive(0);
  ASSERT_TRUE(c.DoCloseFile(0));
  EXPECT_EQ(c.Pages().GetActiveFileName(), work_ + "b.c");

  // Unsaved changes: No closes without saving, Yes saves first.
  notebook.Page(0)->text = "changed\n";
  notebook.Page(0)->modified = true;
  ui.box_answers = {BoxAnswer::kNo};
  ASSERT_TRUE(c.DoCloseFile(0));
  EXPECT_EQ(test::ReadText(work_ + "b.c"), "x\n");
  EXPECT_EQ(ui.asked.back().text, "Save changes to " + work_ + "b.c");
  notebook.Page(0)->text = "saved\n";
  notebook.Page(0)->modified = true;
  ui.box_answers = {BoxAnswer::kYes};
  ASSERT_TRUE(c.DoCloseFile(0));
  EXPECT_EQ(test::ReadText(work_ + "c.c"), "saved\n");
  EXPECT_EQ(c.Pages().Count(), 0);
  EXPECT_EQ(view.status[0], "");
  EXPECT_EQ(view.status[2], "");
}

TEST_F(ControllerTest, CloseAllLeavesNoCaretOrFileInTheStatusBar) {
  MainController& c = Start();
  for (const char* n : {"a.c", "b.c"}) c.DoOpenFile(Write(n, "x\n"), 'R');
  notebook.Page(1)->caret_line = 7;
  notebook.Page(1)->caret_column = 3;
  c.OnCaretMoved(notebook.Page(1));
  ASSERT_EQ(view.status[0], "7:3");
  ASSERT_EQ(view.status[2], work_ + "b.c");
  ASSERT_TRUE(c.FileCloseAll());
  EXPECT_EQ(view.status[0], "");
  EXPECT_EQ(view.status[2], "");
  EXPECT_EQ(view.status[3], "a") << "the project stays";
}

TEST_F(ControllerTest, APageWhoseSaveFailsStaysOpen) {
  MainController& c = Start();
  c.DoOpenFile(Write("a.c", "x\n"), 'R');
  notebook.Page(0)->modified = true;
  notebook.Page(0)->fail_saves = true;
  ui.box_answers = {BoxAnswer::kYes};
  EXPECT_FALSE(c.DoCloseFile(0));
  EXPECT_EQ(c.Pages().Count(), 1);
  EXPECT_EQ(ui.asked.back().icon, BoxIcon::kError);
  ui.box_answers = {BoxAnswer::kYes};
  EXPECT_FALSE(c.FileCloseAll());
  EXPECT_EQ(c.Pages().Count(), 1);
}

TEST_F(ControllerTest, SaveAsOfTheMainFileMovesTheProject) {
  MainController& c = Start();
  c.DoOpenFile(Write("main.c", "int a;\n"), 'R');
  ui.save_answers = {work_ + "renamed"};
  c.FileSaveAs();
  EXPECT_EQ(test::ReadText(work_ + "renamed.c"), "int a;\n");
  EXPECT_EQ(c.CurrentProject().Name(), "renamed");
  EXPECT_EQ(notebook.captions[0], "renamed.c");
  EXPECT_EQ(c.Pages().GetPageFileName(0), work_ + "renamed.c");
}

TEST_F(ControllerTest, NewCopyFromAndPasteToFile) {
  MainController& c = Start();
  ui.save_answers = {work_ + "fresh"};
  c.FileNew();
  EXPECT_TRUE(fs::exists(work_ + "fresh.c"));
  EXPECT_EQ(c.Pages().Count(), 1);
  ui.open_answers = {FileDialogAnswer{Write("part.txt", "one\ntwo"), 1}};
  c.CopyFromFile();
  EXPECT_EQ(notebook.Page(0)->text, "one\r\ntwo\r\n");
  notebook.Page(0)->selection = "a\r\nb";
  ui.save_answers = {work_ + "out"};
  c.PasteToFile();
  EXPECT_EQ(test::ReadText(work_ + "out.c"), "a\r\nb");
}

TEST_F(ControllerTest, OpeningAProjectReopensItsFilesAndChoosesItsCompiler) {
  InstallCompiler("JXH");
  InstallCompiler("JXM");
  MainController& c = Start();
  std::string main = Write("blink.c", "x\n");
  std::string lcd = Write("lcd.h", "y\n");
  std::string pjt = Write("blink.pjt", "[Target Data]\r\nFileList=blink.c\r\nOptionString=-p +FM\r\n"
                                       "[Opened Files]\r\n1=" + lcd + "\r\n2=" + main + "\r\n3=\r\n");
  // The project before it failed to compile: its messages are in the Output pane and panel 2.
  c.DoOpenFile(Write("other.c", "error 1 1 Bad\n"), 'R');
  c.Compile();
  ASSERT_FALSE(view.error_lines.empty());
  ASSERT_TRUE(view.status_error);
  EXPECT_EQ(c.OpenProject(pjt), 0);
  // They went with it; the status bar names the project's main file, the page now active.
  EXPECT_TRUE(view.error_lines.empty());
  EXPECT_TRUE(c.ErrorLines().empty());
  EXPECT_FALSE(view.status_error);
  EXPECT_EQ(view.status[2], main);
  EXPECT_EQ(view.status[3], "blink");
  EXPECT_EQ(c.Compilers().SelectedName(), "JXM");
  EXPECT_EQ(view.selected_compiler, 0);
  ASSERT_EQ(c.Pages().Count(), 2);
  EXPECT_EQ(c.Pages().GetPageFileName(0), main);
  EXPECT_EQ(c.Pages().GetPageFileName(1), lcd);
  EXPECT_EQ(c.Pages().GetActiveFileName(), main);
  EXPECT_EQ(c.CurrentProject().Base(), work_ + "blink");
  EXPECT_EQ(view.recent_projects.front(), pjt);
  // The project that was closed kept no list (it has no project file), this one keeps its own.
  c.FileCloseAll();
  EXPECT_EQ(ReadOpenedFiles(pjt), (std::vector<std::string>{main, lcd}));
  // Project > Reopen of the older project brings it back to the top of the list.
  Write("second.c", "z\n");
  std::string second = Write("second.pjt", "[Target Data]\r\nFileList=second.c\r\n");
  EXPECT_EQ(c.OpenProject(second), 0);
  ASSERT_EQ(view.recent_projects, (std::vector<std::string>{second, pjt}));
  c.OpenRecentProject(1);
  EXPECT_EQ(c.CurrentProject().Base(), work_ + "blink");
  EXPECT_EQ(view.recent_projects, (std::vector<std::string>{pjt, second}));
  c.FileCloseAll();
  // A main file that does not exist opens nothing.
  std::string lost = Write("lost.pjt", "[Target Data]\r\nFileList=gone.c\r\n");
  EXPECT_EQ(c.OpenProject(lost), -1);
  EXPECT_EQ(c.Pages().Count(), 0);
}

TEST_F(ControllerTest, OpenAllFilesAndCloseProjectFollowTheSymbolFile) {
  MainController& c = Start();
  c.OpenAllFiles();
  EXPECT_EQ(ui.asked.back().text, "Project must be compiled first.");
  std::string main = Write("p.c", "x\n");
  std::string lcd = Write("lcd.h", "y\n");
  std::string notes = Write("notes.txt", "z\n");
  c.DoOpenFile(main, 'R');
  c.OpenFileByType(notes, false);
  c.CloseProject();
  EXPECT_EQ(ui.asked.back().text, "Project must be compiled first.");
  Write("p.sym", "Project Files:\r\n    " + main + "\r\n    " + lcd + "\r\n    " + work_ + "absent.h\r\n\r\n");
  c.OpenAllFiles();
  EXPECT_EQ(c.Pages().Count(), 3);
  EXPECT_EQ(c.Pages().GetActiveFileName(), notes);
  c.CloseProject();
  ASSERT_EQ(c.Pages().Count(), 1);
  EXPECT_EQ(c.Pages().GetPageFileName(0), notes);
}

TEST_F(ControllerTest, PrintAllFilesSavesThePagesAndListsTheProjectsFiles) {
  MainController& c = Start();
  EXPECT_FALSE(c.PrintAllFiles());
  EXPECT_EQ(ui.asked.back().text, "Project must be compiled first.");
  std::string main = Write("p.c", "x\n");
  std::string lcd = Write("lcd.h", "y\n");
  c.DoOpenFile(main, 'R');
  EXPECT_FALSE(c.PrintAllFiles());
  Write("p.sym", "Project Files:\r\n    " + main + "\r\n    " + lcd + "\r\n\r\n");
  notebook.Page(0)->text = "edited\n";
  notebook.Page(0)->modified = true;
  auto files = c.PrintAllFiles();
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (std::vector<std::string>{main, lcd}));
  EXPECT_FALSE(notebook.Page(0)->modified);
  EXPECT_EQ(test::ReadText(main), "edited\n");
}

TEST_F(ControllerTest, FilesChangedOnDiskAreReloadedOnActivation) {
  MainController& c = Start();
  std::string a = Write("a.c", "old\n");
  c.DoOpenFile(a, 'R');
  c.OnActivated();
  EXPECT_TRUE(ui.asked.empty());
  ASSERT_TRUE(WriteFileAtomic(a, "new\n"));
  fs::last_write_time(a, fs::last_write_time(a) + std::chrono::seconds(5));
  notebook.Page(0)->modified = true;
  ui.box_answers = {BoxAnswer::kYes};
  c.OnActivated();
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text, "Disk copy of " + a +
                                  " has changed, CHANGES HAVE BEEN MADE TO THE EDITOR COPY AS WELL, Reload from disk?");
  EXPECT_EQ(notebook.Page(0)->text, "new\n");
  // Asked once per change.
  c.OnActivated();
  EXPECT_EQ(ui.asked.size(), 1u);
  fs::last_write_time(a, fs::last_write_time(a) + std::chrono::seconds(5));
  c.OnActivated();  // answered No: the page keeps its text
  ASSERT_EQ(ui.asked.size(), 2u);
  EXPECT_EQ(ui.asked[1].text, "Disk copy of " + a + " has changed, Reload from disk?");
}

TEST_F(ControllerTest, AUserFileWithoutTheSpecificToUserKeyStaysInUse) {
  // Written by hand (a debugger's port, say), without [jxwform] userini.
  ASSERT_TRUE(WriteFileAtomic(SettingsFile(), "[ICD-KLINK]\nPORT=/dev/pts/7\n"));
  MainController& c = Start();
  c.FirstShow({});
  EXPECT_TRUE(view.checked[Command::kSpecificToUser]);
  ASSERT_TRUE(c.Close({0, 0, 300, 400, kWindowNormal}));
  MainController& again = Start();
  again.FirstShow({});
  EXPECT_EQ(again.SettingsFile(), SettingsFile());
  EXPECT_EQ(IniFile(again.SettingsFile()).ReadString("ICD-KLINK", "PORT", ""), "/dev/pts/7");
  EXPECT_TRUE(view.checked[Command::kSpecificToUser]);
}

TEST_F(ControllerTest, SettingsAreKeptBetweenRuns) {
  InstallCompiler("JXB");
  InstallCompiler("JXH");
  MainController& c = Start();
  WindowPlacement first = c.FirstShow({});
  EXPECT_EQ(first.state, kWindowMaximised);
  EXPECT_EQ(c.CurrentDir(), base_ + "Examples/");
  EXPECT_EQ(c.Compilers().SelectedName(), "JXH");  // stored index 1 of two entries
  c.ToggleRecallFiles();
  c.ToggleOrderFiles();
  std::string b = Write("b.c", "b\n");
  std::string a = Write("a.c", "a\n");
  c.DoOpenFile(b, 'R');
  c.DoOpenFile(a, 'R');
  c.Pages().SetActive(0);
  c.CompilerChanged(0);
  ASSERT_TRUE(c.Close({11, 12, 300, 400, kWindowNormal}));
  EXPECT_EQ(c.Pages().Count(), 0);
  IniFile ini(SettingsFile());
  EXPECT_EQ(ini.ReadString("openfiles", "f1", ""), a);
  EXPECT_EQ(ini.ReadString("openfiles", "projectfile", ""), b);
  EXPECT_EQ(ini.ReadInteger("compiler", "index", -1), 0);
  EXPECT_FALSE(fs::exists(base_ + "dorn/jxw.ini"));

  MainController& again = Start();
  WindowPlacement placement = again.FirstShow({});
  EXPECT_EQ(placement.top, 11);
  EXPECT_EQ(placement.width, 400);
  EXPECT_EQ(placement.state, kWindowNormal);
  ASSERT_EQ(again.Pages().Count(), 2);
  EXPECT_EQ(again.Pages().GetPageFileName(0), a);
  EXPECT_EQ(again.CurrentProject().MainFile(), b);
  EXPECT_EQ(again.Pages().GetActiveFileName(), a);
  EXPECT_EQ(again.Compilers().SelectedName(), "JXB");
  EXPECT_TRUE(view.checked[Command::kOrderOpenFiles]);
  EXPECT_EQ(view.recent_files.front(), a);

  // A command-line file wins over the recalled files.
  std::string d = Write("d.c", "d\n");
  again.Close({});
  MainController& third = Start();
  StartupArguments args;
  args.file = d;
  third.FirstShow(args);
  ASSERT_EQ(third.Pages().Count(), 1);
  EXPECT_EQ(third.CurrentProject().MainFile(), d);
}

// A file name may hold any byte but '/' and NUL. Whatever it holds, the settings file keeps its
// sections and keys: a name with a line break (which would end its line and could start a
// section, such as a tool's command that Tools > Program Chip runs) is left out of the recent
// and recalled files, while the file itself opens; the others are kept and recalled as they are.
TEST_F(ControllerTest, FileNamesNeverAddLinesOrSectionsToTheSettingsFile) {
  MainController& c = Start();
  c.FirstShow({});
  c.ToggleRecallFiles();
  const std::vector<std::string> sections_before = IniFile(SettingsFile()).ReadSections();
  const std::string hostile[] = {"a\n[prgmer2]\nname=EVIL\ncommand=touch INJPWN\nzz=.c", "b\r[x]\r.c"};
  const std::string plain[] = {"c[prgmer2]=d;e.c", "caf\xe9\xff.c", " spaced .c"};
  for (const std::string& name : hostile) EXPECT_GE(c.DoOpenFile(Write(name, "x\n"), 'R'), 0) << name;
  for (const std::string& name : plain) EXPECT_GE(c.DoOpenFile(Write(name, "x\n"), 'R'), 0) << name;
  ASSERT_TRUE(c.Close({}));

  IniFile ini(SettingsFile());
  for (const std::string& section : ini.ReadSections()) {
    EXPECT_NE(section, "prgmer2");
    EXPECT_NE(section, "x");
  }
  EXPECT_EQ(ini.ReadSection("MRU").size(), 4u);  // count and the three names it can keep
  EXPECT_EQ(ReadTool(ini, 4, "/opt/jx/vilmo/vilmo").command, ReadTool(IniFile(root_ + "none.ini"), 4, "/opt/jx/vilmo/vilmo").command);
  for (const std::string& section : sections_before) EXPECT_TRUE(ini.SectionExists(section)) << section;

  MainController& again = Start();
  again.FirstShow({});
  std::vector<std::string> expected;
  for (auto it = std::rbegin(plain); it != std::rend(plain); ++it) expected.push_back(work_ + *it);
  EXPECT_EQ(again.RecentFiles().Entries(), expected);
  ASSERT_EQ(again.Pages().Count(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(std::find(expected.begin(), expected.end(), again.Pages().GetPageFileName(i)), expected.end());
  EXPECT_FALSE(fs::exists(work_ + "INJPWN"));
}

TEST_F(ControllerTest, WithoutRecallTheIdeStartsEmpty) {
  MainController& c = Start();
  c.FirstShow({});
  c.DoOpenFile(Write("a.c", "a\n"), 'R');
  c.Close({});
  MainController& again = Start();
  again.FirstShow({});
  EXPECT_EQ(again.Pages().Count(), 0);
  EXPECT_TRUE(again.CurrentProject().Empty());
}

TEST_F(ControllerTest, TheCaretRestoresTheFileNameAfterAnErrorMessage) {
  MainController& c = Start();
  c.DoOpenFile(Write("a.c", "a\n"), 'R');
  notebook.Page(0)->caret_line = 4;
  notebook.Page(0)->caret_column = 7;
  view.status[2] = "Expect ;";
  view.status_error = true;
  c.OnCaretMoved(notebook.Page(0));
  EXPECT_EQ(view.status[0], "4:7");
  EXPECT_EQ(view.status[2], "Expect ;");  // no compile error was shown by the command
}

TEST_F(ControllerTest, AFileOrProjectOnTheCommandLineIsARecentEntryAndTheProjectChoosesItsCompiler) {
  InstallCompiler("JXH");
  InstallCompiler("JXM");
  {
    IniFile ini(SettingsFile());
    ini.WriteInteger("compiler", "index", 1);  // the PIC18 compiler of the last run
    ini.WriteInteger("MRU", "count", 1);
    ini.WriteString("MRU", "0", "/old/x.c");
  }
  std::string main = Write("blink16f877a.c", "processor 877A\n");
  std::string pjt = Write("blink16f877a.pjt", "[Target Data]\r\nFileList=blink16f877a.c\r\nOptionString=+FM +EA\r\n");
  MainController& c = Start();
  StartupArguments args;
  args.file = pjt;
  c.FirstShow(args);
  EXPECT_EQ(c.Compilers().SelectedName(), "JXM");
  EXPECT_EQ(view.selected_compiler, 0);  // JXM is the first of the two listed
  EXPECT_EQ(view.recent_projects, std::vector<std::string>{pjt});
  EXPECT_EQ(view.recent_files, (std::vector<std::string>{main, "/old/x.c"}));
  EXPECT_EQ(view.status[2], main);
  EXPECT_EQ(view.status[3], "blink16f877a");
  // The first compile uses the project's compiler at once.
  c.Compile();
  EXPECT_EQ(library_->Name(), "JXM");
  EXPECT_FALSE(c.LastCompileFailed());
  ASSERT_TRUE(c.Close({}));

  // A file on the command line goes to the recent files like one opened from the dialog, and the
  // lists survive the run.
  std::string other = Write("other.c", "x\n");
  MainController& again = Start();
  args.file = other;
  again.FirstShow(args);
  EXPECT_EQ(view.recent_files, (std::vector<std::string>{other, main, "/old/x.c"}));
  ASSERT_TRUE(again.Close({}));
  MainController& third = Start();
  third.FirstShow({});
  EXPECT_EQ(third.RecentFiles().Entries(), (std::vector<std::string>{other, main, "/old/x.c"}));
  EXPECT_EQ(third.RecentProjects().Entries(), std::vector<std::string>{pjt});
}

TEST_F(ControllerTest, AProgrammerThatFailsIsReportedInTheWindowAndWaitedFor) {
  // A stand-in for the programmer's batch mode with no unit attached: a message on standard
  // error and exit status 1.
  std::string programmer = Write("vilmo", "#!/bin/sh\necho \"No debugger unit answers on /dev/ttyUSB0\" >&2\nexit 1\n");
  fs::permissions(programmer, fs::perms::owner_all);
  IniFile(SettingsFile()).WriteString("prgmer2", "name", "ICD");
  IniFile(SettingsFile()).WriteString("prgmer2", "command", "{" + programmer + "{ {-T%H{");
  MainController& c = Start();
  c.FirstShow({});
  c.DoOpenFile(Write("blink.c", "x\n"), 'R');
  long pid = c.StartTool(4);
  ASSERT_GT(pid, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (c.PollTools() && std::chrono::steady_clock::now() < deadline) usleep(1000);
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].icon, BoxIcon::kError);
  EXPECT_EQ(ui.asked[0].text, "ICD failed (" + programmer + " ended with exit status 1):\n\n"
                              "No debugger unit answers on /dev/ttyUSB0");
  // The child was waited for: it is no zombie of this program any more.
  errno = 0;
  EXPECT_EQ(waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_FALSE(c.PollTools());
}

}  // namespace
}  // namespace jx::ide
