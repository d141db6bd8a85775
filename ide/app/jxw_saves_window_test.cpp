// Each save of the IDE's settings writes the settings file once, whole: one replacement of the
// file (never a write in place, never one per key), over the file as it is then, so the keys
// another program stored stay; a failed save names what was saved, the file and the cause.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/compdriver_qt/jx_compile_window_qt.h"
#include "common/ini/jx_ini.h"
#include "common/testsupport/jx_file_events.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_restricted.h"
#include "common/paths/jx_paths.h"
#include "ide/app/jxw_app_test_support.h"
#include "ide/app/jxw_customize_dialog.h"
#include "ide/app/jxw_defines_dialog.h"
#include "ide/app/jxw_dialog_binding.h"
#include "ide/app/jxw_file_formats_dialog.h"
#include "ide/app/jxw_main_window_fixture.h"
#include "ide/app/jxw_search_binding.h"
#include "ide/app/jxw_tools_dialog.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/editor/jxe_options.h"
#include "ide/search/jxs_find_history.h"
#include "ide/search/jxs_search_commands.h"
#include "ide/shell/jxw_settings.h"

namespace jx::ide {
namespace {

using SavesTest = MainWindowFixture;

struct SaveCase {
  const char* name;
  std::function<void()> save;
  // What the save must have put in: section, key, value.
  std::vector<std::vector<std::string>> stored;
};

TEST_F(SavesTest, EachSaveOfTheSettingsReplacesTheFileOnceAndKeepsWhatAnotherProgramStored) {
  MainController& c = Start();
  const std::string settings = root_ + "config/jxw.ini";
  const std::string source = work_ + "main.c";
  ASSERT_TRUE(WriteFileAtomic(source, "void main(void) {}\n"));
  ASSERT_EQ(c.DoOpenFile(source, 'R'), 0);
  test::FileEvents events(root_ + "config");
  ASSERT_TRUE(events.Watching());

  const std::vector<SaveCase> cases = {
      {"settings at the close",
       [&] {
         WindowPlacement p;
         p.top = 11;
         p.left = 12;
         p.height = 301;
         p.width = 402;
         p.state = kWindowNormal;
         c.Close(p);
       },
       {{"jxwform", "top", "11"}, {"jxwform", "width", "402"}, {"openfiles", "count", "1"}, {"openfiles", "f1", source},
        {"MRU", "0", source}, {"openfiles", "currentfile", source}}},
      {"editor options",
       [&] {
         OnNextModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); });
         window_->EditEditorProperties();
       },
       {{"editoptions", "vscroll", "1"}, {"font", "size", "9"}, {"editoptions", "clrspeed", "0"}, {"colors", "fgFont", "0"}}},
      {"colour keys of an older settings file",
       [&] {
         {
           IniFile old(settings);
           ASSERT_TRUE(old.WriteInteger("font", "color", 255));
           ASSERT_TRUE(old.WriteInteger("colors", "comments", 128));
           ASSERT_TRUE(old.WriteInteger("colors", "bracematch", 4));
         }
         events.Take("jxw.ini");
         IniFile ini(settings);
         ASSERT_TRUE(MigrateColourKeys(ini));
       },
       {{"colors", "fgFont", "255"}, {"colors", "fgComments", "128"},
        {"colors", "bgComments", std::to_string(kNoColour)}, {"colors", "bgBrace_matching", "4"},
        {"font", "color", ""}, {"colors", "comments", ""}}},
      {"search history",
       [&] {
         FindHistory history;
         history.Load(IniFile(settings));
         history.Add("alpha");
         history.Add("beta");
         IniFile ini(settings);
         ASSERT_TRUE(history.Save(ini));
       },
       {{"findhistory", "0", "beta"}, {"findhistory", "1", "alpha"}}},
      {"debug file format", [&] { c.SetDebugFileFormat(4); },
       {{"fileformats", "forcecoff", "0"}, {"fileformats", "debug", "4"}}},
      {"toolbars and shortcuts", [&] { window_->ShowCustomize()->OkButton()->click(); }, {}},
      {"compile window's place",
       [&] {
         QtCompileWindow* window = window_->CompileStatusWindow();
         window->show();
         window->resize(333, 222);
         QApplication::processEvents();
         window->SavePosition();
       },
       {}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const SaveCase& save = cases[i];
    SCOPED_TRACE(save.name);
    // Another program stores a key of its own after the IDE read the file.
    const std::string theirs = "key" + std::to_string(i);
    ASSERT_TRUE(IniFile(settings).WriteString("other program", theirs, "kept"));
    events.Take("jxw.ini");
    save.save();
    QApplication::processEvents();
    EXPECT_EQ(events.Take("jxw.ini"), (test::FileEvents::Counts{1, 0}));
    const IniFile now(settings);
    EXPECT_EQ(now.ReadString("other program", theirs, ""), "kept");
    for (const std::vector<std::string>& key : save.stored)
      EXPECT_EQ(now.ReadString(key[0], key[1], ""), key[2]) << key[0] << "/" << key[1];
  }
  EXPECT_TRUE(ui_.asked.empty()) << ui_.asked.front().text;
}

TEST_F(SavesTest, AFailedSaveOfTheSettingsNamesWhatWasSavedTheFileAndTheCause) {
  MainController& c = Start();
  const std::string settings = root_ + "config/jxw.ini";
  // The settings file is a folder now: every write of it fails.
  std::filesystem::remove(settings);
  std::filesystem::create_directory(settings);
  ui_.asked.clear();
  c.SetDebugFileFormat(4);
  OnNextModal([](QWidget* dialog) { static_cast<FileFormatsDialog*>(dialog)->Ok(); });
  window_->Dialogs().ShowFileFormats();
  OnNextModal([](QWidget* dialog) { static_cast<GlobalDefinesDialog*>(dialog)->Ok(); });
  window_->Dialogs().ShowGlobalDefines();
  OnNextModal([](QWidget* dialog) {
    auto* tools = static_cast<ToolOptionsDialog*>(dialog);
    tools->Ok();
    // A failed save keeps the dialog open.
    if (tools->isVisible()) tools->reject();
  });
  window_->Dialogs().ShowToolOptions();
  OnNextModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); });
  window_->EditEditorProperties();
  window_->ShowCustomize()->OkButton()->click();
  WindowPlacement p;
  p.state = kWindowNormal;
  c.Close(p);
  const std::vector<std::pair<std::string, std::string>> boxes = {
      {"File Formats", "The file formats"},
      {"File Formats", "The file formats"},
      {"Global Defines", "The global defines"},
      {"Tools", "The tools"},
      {"Editor Options", "The editor options"},
      {"Toolbars and Shortcuts", "The toolbars and shortcuts"},
      {"Settings", "The settings"},
  };
  ASSERT_EQ(ui_.asked.size(), boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(boxes[i].first);
    EXPECT_EQ(ui_.asked[i].caption, boxes[i].first);
    const std::string start = boxes[i].second + " could not be saved in the settings file " + settings + ": ";
    EXPECT_EQ(ui_.asked[i].text.rfind(start, 0), 0u) << ui_.asked[i].text;
    EXPECT_NE(ui_.asked[i].text.find("Is a directory"), std::string::npos) << ui_.asked[i].text;
    EXPECT_EQ(ui_.asked[i].icon, BoxIcon::kError);
  }
  std::filesystem::remove(settings);
}

// The mode bits of FILE.
mode_t ModeOf(const std::string& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A file marked read-only opens with the warning and is never written over by the page: not by
// Save, Save All, the Save of a close, Save As onto it (refused before the question whether to
// replace it) or Format File; the same for a file that became read-only while it was open. The
// page keeps its text.
TEST_F(SavesTest, AFileMarkedReadOnlyIsNotSavedOver) {
  MainController& c = Start();
  const std::string marked = work_ + "marked.c", later = work_ + "later.c", other = work_ + "other.c";
  const std::string kept = "void main(void) {}\n";
  for (const std::string& f : {marked, later, other}) ASSERT_TRUE(WriteFileAtomic(f, kept));
  ASSERT_EQ(chmod(marked.c_str(), 0444), 0);
  ui_.asked.clear();
  ASSERT_EQ(c.DoOpenFile(marked, 'R'), 0);
  ASSERT_EQ(ui_.asked.size(), 1u);
  EXPECT_EQ(ui_.asked[0].text, "File is marked READ ONLY");
  ASSERT_EQ(c.DoOpenFile(later, 'R'), 1);
  ASSERT_EQ(c.DoOpenFile(other, 'R'), 2);
  ASSERT_EQ(chmod(later.c_str(), 0444), 0);
  auto editor = [&](int page) { return dynamic_cast<SourceEditor*>(c.Pages().View(page)); };
  for (int page : {0, 1, 2}) editor(page)->InsertAtCaret("int changed;\n");

  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const std::vector<Step> steps = {
      {"Save", [&] {
         window_->Notebook()->setCurrentIndex(0);
         Trigger("ActionFileSave");
       }},
      {"Save of a file made read-only while open", [&] {
         window_->Notebook()->setCurrentIndex(1);
         Trigger("ActionFileSave");
       }},
      {"Save All", [&] { Trigger("ActionFileSaveAll"); }},
      {"Format File", [&] {
         window_->Notebook()->setCurrentIndex(0);
         c.FormatActivePage([](const std::vector<std::string>& lines) { return lines; });
       }},
      {"Save As onto it", [&] {
         window_->Notebook()->setCurrentIndex(2);
         ui_.save_answers.push_back(marked);
         ui_.box_answers.push_back(BoxAnswer::kYes);
         Trigger("ActionFileSaveAs");
       }},
      {"the Save of a close", [&] {
         window_->Notebook()->setCurrentIndex(0);
         ui_.box_answers.push_back(BoxAnswer::kYes);
         Trigger("ActionFileClose");
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ui_.asked.clear();
    ui_.box_answers.clear();
    step.run();
    ui_.box_answers.clear();
    ASSERT_FALSE(ui_.asked.empty());
    const MessageRequest& refusal = ui_.asked.back();
    EXPECT_EQ(refusal.icon, BoxIcon::kError);
    EXPECT_NE(refusal.text.find(": File is marked READ ONLY"), std::string::npos) << refusal.text;
    for (const MessageRequest& m : ui_.asked) EXPECT_EQ(m.text.find("Replace"), std::string::npos) << m.text;
    for (const std::string& f : {marked, later}) {
      EXPECT_EQ(test::ReadText(f), kept) << f;
      EXPECT_EQ(ModeOf(f), 0444u) << f;
      EXPECT_FALSE(std::filesystem::exists(f + ".bak")) << f;
    }
  }
  // The close was refused with the save: the page and its changes stay.
  EXPECT_EQ(c.Pages().Count(), 3);
  EXPECT_TRUE(editor(0)->Modified());
  // The page that was not marked saved with Save All.
  EXPECT_NE(test::ReadText(other), kept);
}

// A file deleted while its page is open is noticed when the program becomes active again, once
// (the page keeps its text, and Save writes the file again); a file that comes back changed is
// then asked about as any change on disk. It was never noticed.
TEST_F(SavesTest, AFileDeletedUnderItsPageIsSaidOnceWhenTheProgramIsActivated) {
  MainController& c = Start();
  const std::string file = work_ + "gone.c";
  ASSERT_TRUE(WriteFileAtomic(file, "int kept;\n"));
  ASSERT_EQ(c.DoOpenFile(file, 'R'), 0);
  auto activated = [] { emit qApp->applicationStateChanged(Qt::ApplicationActive); };
  ui_.asked.clear();
  activated();
  EXPECT_TRUE(ui_.asked.empty());
  ASSERT_TRUE(std::filesystem::remove(file));
  activated();
  ASSERT_EQ(ui_.asked.size(), 1u);
  EXPECT_EQ(ui_.asked[0].text, "Disk copy of " + file + " has been deleted. The page keeps its text; Save writes the file again.");
  activated();
  EXPECT_EQ(ui_.asked.size(), 1u);
  EXPECT_EQ(c.Pages().View(0)->Text(), "int kept;\n");
  // Saved, it is there again and nothing is asked.
  Trigger("ActionFileSave");
  EXPECT_EQ(test::ReadText(file), "int kept;\n");
  activated();
  EXPECT_EQ(ui_.asked.size(), 1u);
  // Deleted and put back by another program: the change is asked about.
  ASSERT_TRUE(std::filesystem::remove(file));
  activated();
  ASSERT_TRUE(WriteFileAtomic(file, "int other;\n"));
  ui_.box_answers.push_back(BoxAnswer::kYes);
  activated();
  ASSERT_EQ(ui_.asked.size(), 3u);
  EXPECT_EQ(ui_.asked[2].text, "Disk copy of " + file + " has changed, Reload from disk?");
  EXPECT_EQ(c.Pages().View(0)->Text(), "int other;\n");
}

// A save into a shared folder with the sticky bit, of a file another user owns and this user may
// write but not replace: the save is refused, and no second name of that file stays behind that
// this user could not remove (an earlier save linked the old file as its backup there).
TEST_F(SavesTest, ARefusedSaveInAStickyFolderLeavesNoSecondNameOfAnotherUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own the file and a second user to save it";
  MainController& c = Start();
  const std::string shared = root_ + "shared/", file = shared + "s.c";
  std::filesystem::create_directories(shared);
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_TRUE(WriteFileAtomic(file, "int root_s_text;\n"));
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  ASSERT_EQ(c.DoOpenFile(file, 'R'), 0);
  auto* page = dynamic_cast<SourceEditor*>(c.Pages().View(0));
  ASSERT_NE(page, nullptr);
  page->InsertAtCaret("int changed;\n");
  ui_.asked.clear();
  // The save runs as the second user (nobody).
  EXPECT_TRUE(test::RunRestricted([&] {
    window_->NamedAction("ActionFileSave")->trigger();
    return ui_.asked.size() == 1 && ui_.asked[0].icon == BoxIcon::kError &&
           ui_.asked[0].text.rfind("Can not write " + file + ": ", 0) == 0;
  }));
  EXPECT_EQ(test::ReadText(file), "int root_s_text;\n");
  for (const auto& entry : std::filesystem::directory_iterator(shared)) {
    const std::string name = entry.path().filename().string();
    struct stat st {};
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
    // What the save left is the second user's own (a backup it may remove), never root's file.
    if (name != "s.c") EXPECT_EQ(st.st_uid, 65534u) << name;
    EXPECT_EQ(st.st_nlink, 1u) << name;
  }
}

}  // namespace
}  // namespace jx::ide
