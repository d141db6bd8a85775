// Each save of the IDE's settings writes the settings file once, whole: one replacement of the
// file (never a write in place, never one per key), over the file as it is then, so the keys
// another program stored stay; a failed save names what was saved, the file and the cause.
#include <gtest/gtest.h>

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
#include "common/paths/jx_paths.h"
#include "ide/app/jxw_app_test_support.h"
#include "ide/app/jxw_customize_dialog.h"
#include "ide/app/jxw_defines_dialog.h"
#include "ide/app/jxw_dialog_binding.h"
#include "ide/app/jxw_file_formats_dialog.h"
#include "ide/app/jxw_main_window_fixture.h"
#include "ide/app/jxw_search_binding.h"
#include "ide/app/jxw_tools_dialog.h"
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

}  // namespace
}  // namespace jx::ide
