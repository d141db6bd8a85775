// The Options, project and device dialogs offscreen, opened from their menus in the main
// window: File Formats with the file associations, Global Defines, the programmer and tool
// settings, the include-folder lists, Manual Project Create with a compile against the staged
// compiler, and the Fuse and Interrupt Review. Each dialog leaves a screenshot.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTest>
#include <QTimer>
#include <QAbstractItemView>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/app/jxw_main_window.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/shell/jxw_project_template.h"
#include "ide/shell/jxw_settings.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"
#include "ide/tools/qt/jxw_gcal_dialog.h"
#include "ide/tools/qt/jxw_pdf_dialog.h"
#include "ide/tools/qt/jxw_sxwiz_dialog.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

void SaveDialogScreenshot(QWidget& w, const std::string& name) {
  const std::string dir = std::string(JX_BINARY_DIR) + "/screenshots";
  fs::create_directories(dir);
  QApplication::processEvents();
  EXPECT_TRUE(w.grab().save(QString::fromStdString(dir + "/" + name + ".png")));
}

// Runs ACTION on the next modal dialog of type T once it shows.
template <typename T>
void OnModal(std::function<void(T*)> action) {
  QTimer::singleShot(0, [action] {
    if (auto* d = dynamic_cast<T*>(QApplication::activeModalWidget())) {
      action(d);
      return;
    }
    OnModal<T>(action);
  });
}

QPushButton* ButtonOf(QWidget* w, const QString& text) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

// The x positions where the memo's lines show the text after their TAB.
std::set<int> DescriptionColumns(QPlainTextEdit* memo) {
  std::set<int> columns;
  for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) {
    const int tab = static_cast<int>(b.text().indexOf('\t'));
    if (tab < 0) continue;
    QTextCursor cursor(b);
    cursor.setPosition(b.position() + tab + 1);
    columns.insert(memo->cursorRect(cursor).left());
  }
  return columns;
}

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempDir("idedlg") + "/";
    work_ = root_ + "work/";
    fs::create_directories(work_);
    fs::create_directories(root_ + "config");
    // The desktop's associations go to folders of this test, never the user's.
    setenv("XDG_CONFIG_HOME", (root_ + "xdgconfig").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "xdgdata").c_str(), 1);
    IniFile ini(root_ + "config/jxw.ini");
    ini.WriteBool("jxwform", "userini", true);
    dirs_ = std::make_unique<InstallDirs>(std::string(JX_STAGE_DIR) + "/jxw", root_ + "config");
    trace_ = std::make_unique<TraceLog>(root_ + "state");
    Open();
  }

  void Open() {
    window_.reset();
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    window_->ShowFirst({});
    window_->showNormal();
    window_->resize(1000, 700);
    QApplication::processEvents();
  }

  void TearDown() override {
    if (window_) window_->close();
    window_.reset();
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
  }

  void Trigger(const char* name) {
    window_->RefreshActionStates();
    QAction* a = window_->NamedAction(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
  }

  std::string Settings() const { return root_ + "config/jxw.ini"; }
  std::string Write(const std::string& name, const std::string& text) {
    EXPECT_TRUE(WriteFileAtomic(work_ + name, text));
    return work_ + name;
  }

  std::string root_, work_;
  ScriptedUi ui_;
  fakes::RecordingOpener opener_;
  std::unique_ptr<InstallDirs> dirs_;
  std::unique_ptr<TraceLog> trace_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(DialogsTest, FileFormatsKeepsTheOptionsAndTheAssociations) {
  OnModal<FileFormatsDialog>([](FileFormatsDialog* d) {
    // A fresh settings file.
    EXPECT_EQ(d->windowTitle(), "File Formats");
    EXPECT_EQ(d->DebugFormat()->checkedId(), 4);
    EXPECT_EQ(d->ErrorFormat()->checkedId(), 1);
    EXPECT_EQ(d->NoErrors()->currentText(), "3 Secs");
    EXPECT_FALSE(d->AllErrors()->isEnabled());
    SaveDialogScreenshot(*d, "jxw_file_formats_compiler");
    d->ErrorFormat()->button(2)->click();
    EXPECT_TRUE(d->AllErrors()->isEnabled());
    EXPECT_TRUE(d->AllErrors()->isChecked() && d->Warnings()->isChecked());
    d->AllErrors()->click();
    d->DebugFormat()->button(3)->click();
    d->NoErrors()->setCurrentIndex(0);
    d->Pages()->setCurrentIndex(1);
    QListWidget* types = d->FileTypes();
    ASSERT_EQ(types->count(), 9);
    EXPECT_EQ(types->item(1)->text(), ".C (C Source File)");
    EXPECT_EQ(types->item(1)->checkState(), Qt::Unchecked);
    types->item(1)->setCheckState(Qt::Checked);
    types->item(0)->setCheckState(Qt::Checked);
    SaveDialogScreenshot(*d, "jxw_file_formats_system");
    d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  Trigger("fileformatsaction");
  IniFile ini(Settings());
  EXPECT_EQ(ini.ReadString("fileformats", "forcecoff", ""), "0");
  EXPECT_EQ(ini.ReadInteger("fileformats", "debug", -1), 3);
  EXPECT_EQ(ini.ReadInteger("fileformats", "error", -1), 2);
  EXPECT_FALSE(ini.ReadBool("fileformats", "allerrors", true));
  EXPECT_TRUE(ini.ReadBool("fileformats", "allwarnings", false));
  EXPECT_EQ(ini.ReadInteger("fileformats", "stayupne", -1), 0);
  // The compile command takes the new options at once.
  EXPECT_EQ(window_->Controller().Options().ErrorFormat(), 0x4000);
  EXPECT_EQ(window_->Controller().Options().DebugFormat(), 3);
  // The IDE is the user's program for C sources and projects.
  IniFile apps(root_ + "xdgconfig/mimeapps.list");
  EXPECT_EQ(apps.ReadString("Default Applications", "text/x-csrc", ""), "jxw.desktop;");
  EXPECT_EQ(apps.ReadString("Default Applications", "application/x-jxw-project", ""), "jxw.desktop;");
  EXPECT_NE(test::ReadText(root_ + "xdgdata/applications/jxw.desktop").find("Exec=\"" + std::string(JX_STAGE_DIR) + "/jxw\" %f"),
            std::string::npos);

  // Changes given up with Cancel leave the stored options; the System page shows what is set.
  OnModal<FileFormatsDialog>([](FileFormatsDialog* d) {
    EXPECT_EQ(d->DebugFormat()->checkedId(), 3);
    EXPECT_EQ(d->FileTypes()->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(d->FileTypes()->item(3)->checkState(), Qt::Unchecked);
    d->DebugFormat()->button(0)->click();
    d->FileTypes()->item(1)->setCheckState(Qt::Unchecked);
    d->reject();
  });
  Trigger("fileformatsaction");
  EXPECT_EQ(window_->Controller().Options().DebugFormat(), 3);
  EXPECT_EQ(IniFile(Settings()).ReadInteger("fileformats", "debug", -1), 3);
  EXPECT_EQ(IniFile(root_ + "xdgconfig/mimeapps.list").ReadString("Default Applications", "text/x-csrc", ""),
            "jxw.desktop;");
  // The next start reads the stored options.
  Open();
  EXPECT_EQ(window_->Controller().Options().DebugFormat(), 3);
  EXPECT_EQ(window_->Dialogs().FileFormats()->DebugFormat()->checkedId(), 3);
  for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;
}

TEST_F(DialogsTest, GlobalDefinesAreKeptAndFilesRoundTrip) {
  OnModal<GlobalDefinesDialog>([this](GlobalDefinesDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Global Defines");
    QTableWidget* grid = d->Grid();
    ASSERT_EQ(grid->rowCount(), 9);
    grid->item(1, 0)->setText("my flag");
    grid->item(1, 1)->setText("1");
    grid->item(4, 0)->setText("2ND");
    grid->item(4, 1)->setText("20");
    d->Enabled()->setChecked(true);
    SaveDialogScreenshot(*d, "jxw_global_defines");
    // Saved to a define file and loaded back.
    ui_.save_answers.push_back(work_ + "my");
    ButtonOf(d, "Save")->click();
    ButtonOf(d, "Clear")->click();
    EXPECT_EQ(grid->item(1, 0)->text(), "");
    ui_.open_answers.push_back(FileDialogAnswer{work_ + "my.def", 1});
    ButtonOf(d, "Load")->click();
    EXPECT_EQ(grid->item(0, 0)->text(), "myflag");
    EXPECT_EQ(grid->item(1, 0)->text(), "_2ND");
    ButtonOf(d, "OK")->click();
  });
  Trigger("Action68");
  EXPECT_EQ(test::ReadText(work_ + "my.def"), "#define myflag 1\n#define _2ND 20\n");
  IniFile ini(Settings());
  EXPECT_EQ(ini.ReadString("defines", "D1", ""), "myflag");
  EXPECT_EQ(ini.ReadString("defines", "V2", ""), "20");
  EXPECT_EQ(ini.ReadString("defines", "D3", "x"), "");
  EXPECT_EQ(window_->Controller().Defines().CompileText(), "myflag=1\t_2ND=20\t");

  // Closed without OK: nothing is stored, but the running IDE uses the rows.
  OnModal<GlobalDefinesDialog>([](GlobalDefinesDialog* d) {
    d->Grid()->item(2, 0)->setText("EXTRA");
    d->reject();
  });
  Trigger("Action68");
  EXPECT_EQ(window_->Controller().Defines().CompileText(), "myflag=1\t_2ND=20\tEXTRA=\t");
  EXPECT_EQ(IniFile(Settings()).ReadString("defines", "D3", "x"), "");
  // "Enabled" is off at the next start; the stored rows are read.
  Open();
  EXPECT_EQ(window_->Controller().Defines().CompileText(), "");
  EXPECT_EQ(window_->Controller().Defines().rows[1].identifier, "_2ND");
}

// Global Defines > Load reads its file as every file a user names: a FIFO (which held the IDE
// for ever) with or without a writer that stalls, a device (read until memory ran out), a
// folder, a file past a settings file's bound or a link to nothing is named with the reason, and
// the rows stay as they were.
TEST_F(DialogsTest, GlobalDefinesLoadRefusesWhatIsNoFileToRead) {
  ASSERT_EQ(mkfifo((work_ + "fifo.def").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((work_ + "stalled.def").c_str(), 0600), 0);
  // A writer that opened it and sends nothing.
  const int stalled = open((work_ + "stalled.def").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(stalled, 0);
  fs::create_symlink("/dev/zero", work_ + "zero.def");
  fs::create_directory(work_ + "folder.def");
  fs::create_symlink("nowhere", work_ + "dangling.def");
  {
    std::ofstream(work_ + "huge.def") << "#define A 1\n";
  }
  fs::resize_file(work_ + "huge.def", uint64_t{1} << 30);
  const struct {
    std::string file;
    std::string why;
  } cases[] = {{"fifo.def", "it is not a regular file but a FIFO"},
               {"stalled.def", "it is not a regular file but a FIFO"},
               {"zero.def", "it is not a regular file but a device"},
               {"folder.def", "Is a directory"},
               {"huge.def", "it holds more than 8 MiB, the most a settings file holds"},
               {"dangling.def", "it is a symbolic link to a file that does not exist (nowhere)"}};
  OnModal<GlobalDefinesDialog>([&](GlobalDefinesDialog* d) {
    d->Grid()->item(0, 0)->setText("KEPT");
    for (const auto& k : cases) {
      ui_.asked.clear();
      ui_.open_answers.push_back(FileDialogAnswer{work_ + k.file, 1});
      ButtonOf(d, "Load")->click();
      ASSERT_EQ(ui_.asked.size(), 1u) << k.file;
      EXPECT_EQ(ui_.asked[0].text, "Can not read " + work_ + k.file + ": " + k.why);
      EXPECT_EQ(d->Grid()->item(0, 0)->text(), "KEPT");
    }
    d->reject();
  });
  Trigger("Action68");
  close(stalled);
}

TEST_F(DialogsTest, ToolSettingsNameTheToolsCommands) {
  EXPECT_FALSE(window_->NamedAction("tool1action")->isVisible());
  OnModal<ToolOptionsDialog>([this](ToolOptionsDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Device Programmer/Debugger Options");
    EXPECT_EQ(d->NameField(4)->text(), "ICD");
    d->NameField(1)->setText("Simulator");
    d->CommandField(1)->setText("\"/opt/my sim/gpsim\" -s %C");
    SaveDialogScreenshot(*d, "jxw_tool_options");
    // A command the settings file cannot keep: told, and the dialog stays.
    d->NameField(2)->setText("Env");
    d->CommandField(2)->setText("/bin/x ${HOME}");
    ButtonOf(d, "OK")->click();
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(ui_.asked.size(), 1u);
    EXPECT_NE(ui_.asked[0].text.find("\"Env\""), std::string::npos);
    d->CommandField(2)->setText("/bin/x $HOME");
    ButtonOf(d, "OK")->click();
  });
  Trigger("Action69");
  IniFile ini(Settings());
  EXPECT_EQ(ini.ReadString("debugger1", "name", ""), "Simulator");
  EXPECT_EQ(ini.ReadString("debugger1", "command", ""), "{/opt/my sim/gpsim{ -s %C");
  QAction* tool1 = window_->NamedAction("tool1action");
  EXPECT_TRUE(tool1->isVisible());
  EXPECT_EQ(tool1->text(), "Simulator");
  EXPECT_EQ(window_->NamedAction("tool2action")->text(), "Env");
  EXPECT_FALSE(window_->NamedAction("tool3action")->isVisible());
}

// A tool of the Tools menu runs the program the user typed, with the macros replaced where the
// command has them: a folder named like a ".com" program is a folder, and a project whose name
// holds "%C" keeps it.
TEST_F(DialogsTest, AToolRunsTheProgramAsTypedWithItsMacrosReplacedOnce) {
  const std::string tools = root_ + "t/";
  fs::create_directories(tools + "x.combo");
  // What the command names, and what the old split took for the program.
  Write("../t/x.combo/run.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + tools + "args.txt\"\n");
  Write("../t/x.com", "#!/bin/sh\ntouch \"" + tools + "wrong-program\"\n");
  for (const char* f : {"x.combo/run.sh", "x.com"}) fs::permissions(tools + f, fs::perms::owner_all);
  const std::string main = Write("q%Cz.c", "void main() {}\n");
  Write("q%Cz.pjt", "[PROJECT]\n");
  IniFile ini(Settings());
  ini.WriteString("debugger1", "name", "Run");
  ini.WriteString("debugger1", "command", tools + "x.combo/run.sh %P %C");
  window_->UpdateToolActions();
  window_->Controller().DoOpenFile(main, 'R');
  Trigger("tool1action");
  for (int i = 0; i < 500 && !fs::exists(tools + "args.txt"); ++i) QTest::qWait(20);
  QTest::qWait(100);
  for (const MessageRequest& a : ui_.asked) ADD_FAILURE() << a.text;
  EXPECT_FALSE(fs::exists(tools + "wrong-program"));
  EXPECT_EQ(test::ReadText(tools + "args.txt"), work_ + "q%Cz.pjt\n" + work_ + "q%Cz.cod\n");
}

// Every dialog that takes an include folder refuses one whose name holds the list's ';' (or a
// line break), with a message, and keeps its list: Options > Include Dirs, Project > Include
// Dirs and Manual Project Create's "Review/Edit Include File Dirs".
TEST_F(DialogsTest, TheIncludeFolderDialogsRefuseAFolderTheListCannotHold) {
  const std::string semi = root_ + "x/inc;semi";
  fs::create_directories(semi);
  const std::string main = Write("prog.c", "void main() {}\n");
  Write("prog.pjt", "[Directories]\r\nInclude=/p/;\r\n");
  window_->Controller().DoOpenFile(main, 'R');
  window_->Controller().SetIncludeDirs("/d1/;");
  // Adds the folder by the chooser, then one by typing; both are refused.
  auto refuse_and_save = [this, semi](IncludeFilesDialog* inc) {
    const int before = inc->List()->count();
    ui_.folder_answers.push_back(semi);
    ButtonOf(inc, "...")->click();
    ButtonOf(inc, "Add")->click();
    inc->NewName()->setText(QString::fromLatin1("/x/two\nlines/"));
    ButtonOf(inc, "Add")->click();
    EXPECT_EQ(inc->List()->count(), before);
    inc->reject();
  };
  struct Entry {
    const char* command;
    bool manual;
  } entries[] = {{"Action70", false}, {"ActionProjectIncludeDirs", false}, {"Action20", true}};
  for (const Entry& e : entries) {
    ui_.asked.clear();
    if (e.manual) {
      OnModal<ManualProjectDialog>([&](ManualProjectDialog* d) {
        OnModal<IncludeFilesDialog>(refuse_and_save);
        ButtonOf(d, "Review/Edit Include File Dirs")->click();
        d->reject();
      });
    } else {
      OnModal<IncludeFilesDialog>(refuse_and_save);
    }
    Trigger(e.command);
    ASSERT_EQ(ui_.asked.size(), 2u) << e.command;
    EXPECT_EQ(ui_.asked[0].text,
              semi + "/ can not be an include folder: its name holds a \";\", which separates the folders of the list.")
        << e.command;
    EXPECT_EQ(ui_.asked[0].icon, BoxIcon::kError);
    EXPECT_NE(ui_.asked[1].text.find("line break"), std::string::npos) << e.command;
  }
}

TEST_F(DialogsTest, ManualProjectCreateCompilesWithItsIncludesAndTheGlobalDefines) {
  MainController& c = window_->Controller();
  const std::string lib = root_ + "mylib/";
  fs::create_directories(lib);
  ASSERT_TRUE(WriteFileAtomic(lib + "mylib.h", "#define LIBVAL 0x03\n"));
  const std::string ide_includes = c.IncludeDirs();
  ui_.box_answers.push_back(BoxAnswer::kYes);  // "... does not exist, Create?"
  OnModal<ManualProjectDialog>([&](ManualProjectDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Manual Project Create");
    d->MainFile()->setText(QString::fromStdString(work_ + "blink.c"));
    int part = d->Target()->findText("PIC18F452");
    ASSERT_GE(part, 0);
    d->Target()->setCurrentIndex(part);
    EXPECT_EQ(d->Target()->findText("DSPIC30F2010"), -1);
    SaveDialogScreenshot(*d, "jxw_manual_project");
    // The parts' list, each in its group's colour.
    d->Target()->showPopup();
    SaveDialogScreenshot(*d->Target()->view()->window(), "jxw_device_combo_list");
    d->Target()->hidePopup();
    OnModal<IncludeFilesDialog>([&](IncludeFilesDialog* inc) {
      EXPECT_EQ(inc->windowTitle(), "Include Files");
      EXPECT_EQ(inc->Box()->text(), "Make this list the default for new projects");
      EXPECT_FALSE(inc->Box()->isChecked());
      EXPECT_EQ(inc->List()->count(), static_cast<int>(SplitIncludeList(ide_includes).size()));
      ui_.folder_answers.push_back(root_ + "mylib");
      ButtonOf(inc, "...")->click();
      EXPECT_EQ(inc->NewName()->text().toStdString(), lib);
      ButtonOf(inc, "Add")->click();
      SaveDialogScreenshot(*inc, "jxw_include_files");
      ButtonOf(inc, "Save")->click();
    });
    ButtonOf(d, "Review/Edit Include File Dirs")->click();
    ButtonOf(d, "Create")->click();
  });
  Trigger("Action20");
  ASSERT_EQ(ui_.asked.size(), 1u);
  EXPECT_EQ(ui_.asked[0].text, work_ + "blink.c does not exist, Create?");
  EXPECT_EQ(c.CurrentProject().MainFile(), work_ + "blink.c");
  EXPECT_EQ(c.Pages().Count(), 1);
  IniFile pjt(work_ + "blink.pjt");
  EXPECT_EQ(pjt.ReadString("Directories", "Include", ""), JoinIncludeList(SplitIncludeList(ide_includes)) + lib + ";");
  EXPECT_EQ(c.IncludeDirs(), ide_includes);  // not made the default

  // The program takes a header from the project's own include folder and a global define.
  auto* page = dynamic_cast<SourceEditor*>(window_->Notebook()->currentWidget());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->LineBytes(1), "#include <18F452.h>");
  page->SetBytes("#include <18F452.h>\n#include <mylib.h>\nint8 result;\nvoid main() {\n   result = MYVAL + LIBVAL;\n"
                 "   while (1);\n}\n");
  window_->CompileStatusWindow();
  IniFile(Settings()).WriteInteger("fileformats", "stayupne", 0);
  c.Formats().options.stay_up_clean = 0;
  c.Defines().rows[0] = {"MYVAL", "0x30"};
  c.Defines().enabled = true;
  ASSERT_TRUE(window_->CompileCommand()) << test::ReadText(work_ + "blink.err");
  EXPECT_EQ(test::ReadText(work_ + "blink.err").rfind("No Errors", 0), 0u);
  // 0x30 + 0x03, folded by the compiler, is what the listing loads.
  const std::string listing = test::ReadText(work_ + "blink.lst");
  EXPECT_NE(listing.find("MOVLW  33"), std::string::npos) << listing;
  // Without the defines the identifier is unknown.
  c.Defines().enabled = false;
  EXPECT_FALSE(window_->CompileCommand());
  EXPECT_NE(test::ReadText(work_ + "blink.err").find("MYVAL"), std::string::npos) << test::ReadText(work_ + "blink.err");
}

// The main file typed in Manual Project Create is a name of this system: a '\' in it is a
// character of the name where that names something (or, for a new file, where only its own
// folder exists), and a folder separator only where the name exists solely with '/' (as in a
// name written elsewhere). The project is made beside the file so named, and the compile of
// "back\slash.c" writes "back\slash.hex" (the name was split at the '\': the main file became
// "slash.c" in a folder "back" that does not exist, and the project could not be written).
TEST_F(DialogsTest, ManualProjectCreateTakesTheMainFileAsTyped) {
  MainController& c = window_->Controller();
  fs::create_directories(work_ + "only");
  fs::create_directories(work_ + "both");
  ASSERT_TRUE(WriteFileAtomic(work_ + "only/x.c", "void main() {}\n"));
  ASSERT_TRUE(WriteFileAtomic(work_ + "both\\x.c", "void main() {}\n"));
  ASSERT_TRUE(WriteFileAtomic(work_ + "both/x.c", "void main() {}\n"));
  const struct {
    const char* typed;   // in the work folder
    const char* main;    // the main file the project gets
    bool created;        // the dialog asked to create it
  } cases[] = {
      {"back\\slash.c", "back\\slash.c", true},
      {"both\\x.c", "both\\x.c", false},  // both readings exist: the name as typed
      {"only\\x.c", "only/x.c", false},   // only the other reading exists
      {"only\\new.c", "only/new.c", true},  // new, and "only/" is the folder that exists
  };
  for (const auto& e : cases) {
    SCOPED_TRACE(e.typed);
    ui_.asked.clear();
    if (e.created) ui_.box_answers.push_back(BoxAnswer::kYes);  // "... does not exist, Create?"
    OnModal<ManualProjectDialog>([&](ManualProjectDialog* d) {
      d->MainFile()->setText(QString::fromLatin1((work_ + e.typed).c_str()));
      d->Target()->setCurrentIndex(d->Target()->findText("PIC18F452"));
      ButtonOf(d, "Create")->click();
    });
    Trigger("Action20");
    const std::string main = work_ + e.main;
    ASSERT_EQ(ui_.asked.size(), e.created ? 1u : 0u);
    if (e.created) EXPECT_EQ(ui_.asked[0].text, main + " does not exist, Create?");
    EXPECT_EQ(c.CurrentProject().MainFile(), main);
    EXPECT_TRUE(fs::is_regular_file(main));
    const std::string pjt = main.substr(0, main.size() - 2) + ".pjt";
    EXPECT_TRUE(fs::is_regular_file(pjt)) << pjt;
    EXPECT_EQ(IniFile(pjt).ReadString("PROJECT", "Processor", ""), "0x452F");
    if (std::string(e.typed) != "back\\slash.c") continue;
    // The new "back\slash.c" compiles to outputs of its own name.
    IniFile(Settings()).WriteInteger("fileformats", "stayupne", 0);
    c.Formats().options.stay_up_clean = 0;
    ASSERT_TRUE(window_->CompileCommand()) << test::ReadText(work_ + "back\\slash.err");
    for (const char* output : {"hex", "err", "sym", "lst"})
      EXPECT_TRUE(fs::is_regular_file(work_ + "back\\slash." + output)) << output;
    EXPECT_NE(test::ReadText(work_ + "back\\slash.sym").find(work_ + "back\\slash.hex"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(work_ + "back"));
}

TEST_F(DialogsTest, IncludeDirsOfTheIdeAndTheProject) {
  MainController& c = window_->Controller();
  const std::string src = Write("p.c", "void main() {}\n");
  const std::string pjt = Write("p.pjt", "[Directories]\r\nInclude=/p/;\r\n");
  c.DoOpenFile(src, 'R');
  OnModal<IncludeFilesDialog>([](IncludeFilesDialog* d) {
    EXPECT_EQ(d->Box()->text(), "Assign new list to current project");
    EXPECT_TRUE(d->Box()->isChecked());
    d->List()->setCurrentRow(1);
    ButtonOf(d, "Move Up")->click();
    EXPECT_EQ(d->List()->currentRow(), 0);
    d->NewName()->setText("/extra/");
    ButtonOf(d, "Add")->click();
    ButtonOf(d, "Save")->click();
  });
  const std::vector<std::string> before = SplitIncludeList(c.IncludeDirs());
  ASSERT_GE(before.size(), 2u);
  Trigger("Action70");
  const std::string expected = JoinIncludeList({before[1], before[0], "/extra/"});
  EXPECT_EQ(c.IncludeDirs(), expected);
  EXPECT_EQ(IniFile(pjt).ReadString("Directories", "Include", ""), expected);
  // (The install tree's folders are stored relative to it.)
  EXPECT_EQ(ResolvedInstallPathList(IniFile(Settings()).ReadString("default", "includes", ""),
                                    std::string(JX_STAGE_DIR) + "/"),
            expected);
  // The project's own list.
  OnModal<IncludeFilesDialog>([](IncludeFilesDialog* d) {
    EXPECT_FALSE(d->Box()->isChecked());
    d->List()->setCurrentRow(2);
    ButtonOf(d, "Delete")->click();
    ButtonOf(d, "Save")->click();
  });
  Trigger("ActionProjectIncludeDirs");
  EXPECT_EQ(IniFile(pjt).ReadString("Directories", "Include", ""), JoinIncludeList({before[1], before[0]}));
  EXPECT_EQ(c.IncludeDirs(), expected);
}

TEST_F(DialogsTest, ProjectWizardsAreOfferedOnceTheyAreThere) {
  window_->RefreshActionStates();
  // The window gives both wizards itself.
  EXPECT_TRUE(window_->NamedAction("wizardaction")->isEnabled());
  EXPECT_TRUE(window_->NamedAction("sxwizardaction")->isEnabled());
  EXPECT_TRUE(window_->NamedAction("Action20")->isEnabled());
  window_->Dialogs().SetProjectWizards({}, {});
  window_->RefreshActionStates();
  EXPECT_FALSE(window_->NamedAction("wizardaction")->isEnabled());
  const std::string made = Write("wiz.c", "void main() {}\n");
  window_->Dialogs().SetProjectWizards([&](const std::string&) { return std::optional<std::string>(made); }, {});
  window_->RefreshActionStates();
  EXPECT_TRUE(window_->NamedAction("wizardaction")->isEnabled());
  EXPECT_FALSE(window_->NamedAction("sxwizardaction")->isEnabled());
  Trigger("wizardaction");
  EXPECT_EQ(window_->Controller().CurrentProject().MainFile(), made);
}

TEST_F(DialogsTest, FindTextInProjectSavesThePagesFirst) {
  MainController& c = window_->Controller();
  const std::string src = Write("ft.c", "void main() {}\n");
  c.DoOpenFile(src, 'R');
  auto* page = dynamic_cast<SourceEditor*>(window_->Notebook()->currentWidget());
  ASSERT_NE(page, nullptr);
  page->InsertAtCaret("int needle;\n");
  // The search reads the files from disk: the change is there before the dialog shows.
  std::string on_disk;
  OnModal<QDialog>([&](QDialog* d) {
    on_disk = test::ReadText(src);
    d->reject();
  });
  Trigger("ActionProjectFindInFiles");
  EXPECT_EQ(on_disk, "int needle;\nvoid main() {}\n");
  EXPECT_FALSE(page->Modified());
}

TEST_F(DialogsTest, FuseAndInterruptReviewListThePartsKeywords) {
  MainController& c = window_->Controller();
  const std::string src = Write("mid.c", "void main() {}\n");
  Write("mid.pjt", "[PROJECT]\r\nProcessor=0x877A\r\n");
  c.DoOpenFile(src, 'R');
  OnModal<DeviceReviewDialog>([](DeviceReviewDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Fuse Review");
    EXPECT_EQ(d->Target()->currentText(), "PIC16F877A");
    const QStringList lines = d->Memo()->toPlainText().split('\n');
    EXPECT_TRUE(lines.contains("NOLVP\tNo low voltage programming, the LVP pin is I/O")) << lines.join("|").toStdString();
    EXPECT_FALSE(d->Memo()->toPlainText().contains("RESERVED"));
    // Short and long keywords alike (NOWDT, NOBROWNOUT, WRT_QUARTER): one column of descriptions.
    EXPECT_EQ(DescriptionColumns(d->Memo()).size(), 1u);
    d->resize(560, 480);
    SaveDialogScreenshot(*d, "jxw_fuse_review");
    // Another part lists its own fuses.
    d->Target()->setCurrentIndex(d->Target()->findText("PIC18F452"));
    EXPECT_TRUE(d->Memo()->toPlainText().contains("STVREN"));
    d->reject();
  });
  Trigger("ActionViewFuses");
  OnModal<DeviceReviewDialog>([](DeviceReviewDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Interrupt Review");
    EXPECT_TRUE(d->Memo()->toPlainText().startsWith("RTCC\tTimer 0 (RTCC) overflow")) << d->Memo()->toPlainText().toStdString();
    EXPECT_EQ(DescriptionColumns(d->Memo()).size(), 1u);
    SaveDialogScreenshot(*d, "jxw_interrupt_review");
    d->reject();
  });
  Trigger("ActionViewInterrupts");
  for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;
}

TEST_F(DialogsTest, EditorKeysInTheWindow) {
  MainController& c = window_->Controller();
  const std::string src = Write("keys.c", "void f(int a) {\n   g((a), 1);\n}\n");
  const std::string other = Write("other.txt", "inserted\n");
  c.DoOpenFile(src, 'R');
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  auto* e = dynamic_cast<SourceEditor*>(window_->Notebook()->currentWidget());
  ASSERT_NE(e, nullptr);
  e->setFocus();
  QApplication::processEvents();
  window_->RefreshActionStates();
  // Match Brace and Match Brace Extended from their keys.
  e->SetCaret({2, 5});
  QTest::keyClick(e, Qt::Key_BracketRight, Qt::ControlModifier);
  EXPECT_EQ(e->Caret().line, 2);
  EXPECT_EQ(e->Caret().col, 12);
  e->SetCaret({1, 15});
  QTest::keyClick(e, Qt::Key_BracketRight, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(e->SelectedText(), "{\r\n   g((a), 1);\r\n}");
  // With the WordStar keys chosen they go before the window's shortcuts: Ctrl+S moves left
  // instead of saving, Ctrl+K R reads a file in.
  EditorOptions options = window_->EditorSettings();
  options.wordstar = true;
  window_->ApplyEditorOptions(options);
  e->SetCaret({1, 5});
  e->InsertAtCaret("X");
  ASSERT_TRUE(e->Modified());
  QTest::keyClick(e, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(e->Caret().col, 5);
  EXPECT_TRUE(e->Modified());
  ui_.open_answers.push_back(FileDialogAnswer{other, 1});
  QTest::keyClick(e, Qt::Key_K, Qt::ControlModifier);
  QTest::keyClick(e, Qt::Key_R, Qt::NoModifier);
  EXPECT_EQ(e->LineBytes(1), "voidinserted");
  // Chosen off again, Ctrl+S saves (and keeps the old file as the backup).
  options.wordstar = false;
  window_->ApplyEditorOptions(options);
  window_->RefreshActionStates();
  QTest::keyClick(e, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(e->Modified());
  EXPECT_EQ(test::ReadText(src + ".bak"), "void f(int a) {\n   g((a), 1);\n}\n");
}

// Project > New > SX Wizard: the main file and its header are written and the main file opens.
TEST_F(DialogsTest, SxWizardWritesAProjectThatOpens) {
  ui_.save_answers.push_back(work_ + "sxblink");
  OnModal<jxw::SxWizardForm>([](jxw::SxWizardForm* form) {
    SaveDialogScreenshot(*form, "jxw_window_sx_wizard");
    form->findChild<QPushButton*>("OKBtn")->click();
  });
  Trigger("sxwizardaction");
  EXPECT_EQ(window_->Controller().CurrentProject().MainFile(), work_ + "sxblink.c");
  EXPECT_EQ(window_->Controller().Pages().Count(), 1);
  EXPECT_NE(test::ReadText(work_ + "sxblink.h").find("#include <SX28AC.h>\r\n"), std::string::npos);
}

// Tools > Extract Cal Data: the include file written opens in the notebook.
TEST_F(DialogsTest, ExtractCalDataOpensTheIncludeFile) {
  const std::string hex = Write("read.hex", ":0203FE00A50C4C\r\n:00000001FF\r\n");
  OnModal<jxw::CalibrationDialog>([&](jxw::CalibrationDialog* d) {
    d->InputFile()->setText(QString::fromStdString(hex));
    d->OutputFile()->setText(QString::fromStdString(work_ + "cal.h"));
    d->findChild<QPushButton*>("BitBtn1")->click();
  });
  Trigger("ActionToolsExtractCalData");
  EXPECT_EQ(test::ReadText(work_ + "cal.h"), "#rom 0x1ff={0x0CA5}\r\n");
  EXPECT_EQ(window_->Controller().Pages().Count(), 1);
}

// View > Data Sheet: the folder from the settings, and the chosen PDF handed to the desktop.
TEST_F(DialogsTest, DataSheetOpensTheChosenPdf) {
  fs::create_directories(work_ + "sheets");
  Write("sheets/errata.pdf", "%PDF\n");
  IniFile(Settings()).WriteString("datasheets", "directory", work_ + "sheets/");
  OnModal<jxw::DataSheetDialog>([](jxw::DataSheetDialog* d) {
    EXPECT_EQ(d->OtherList()->currentText(), "errata");
    // The IDE offers the SX wizard, so the SX parts are in the list with the PIC parts.
    EXPECT_GE(d->Target()->findText("SX28AC"), 0);
    EXPECT_GE(d->Target()->findText("PIC18F452"), 0);
    d->findChild<QPushButton*>("BitBtn2")->click();
  });
  Trigger("ActionViewDataSheet");
  ASSERT_FALSE(opener_.opened.empty());
  EXPECT_EQ(opener_.opened.back(), work_ + "sheets/errata.pdf");

  // The part's own sheet is missing: the warning offers Cancel and Retry; Retry looks again.
  const size_t opened = opener_.opened.size();
  ui_.box_answers = {BoxAnswer::kRetry, BoxAnswer::kCancel};
  OnModal<jxw::DataSheetDialog>([](jxw::DataSheetDialog* d) {
    d->Target()->setCurrentIndex(d->Target()->findText("PIC16F877A"));
    d->findChild<QPushButton*>("BitBtn1")->click();
  });
  Trigger("ActionViewDataSheet");
  ASSERT_EQ(ui_.asked.size(), 2u);
  for (const MessageRequest& asked : ui_.asked) {
    EXPECT_EQ(asked.text.rfind("Not Found: " + work_ + "sheets/", 0), 0u) << asked.text;
    EXPECT_EQ(asked.style, BoxStyle::kRetryCancel);
  }
  EXPECT_EQ(opener_.opened.size(), opened);
}

}  // namespace
}  // namespace jx::ide
