// The file named on the IDE's command line, as the program reads it, opened by the main window
// offscreen: a name that ends in a blank is opened as named, or the window says why not.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "ide/app/jxw_main_window.h"
#include "ide/shell/jxw_command_line.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

class CommandLineWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempDir("idecmdline") + "/";
    work_ = root_ + "work/";
    fs::create_directories(work_);
    fs::create_directories(root_ + "config");
    IniFile(root_ + "config/jxw.ini").WriteBool("jxwform", "userini", true);
    dirs_ = std::make_unique<InstallDirs>(std::string(JX_STAGE_DIR) + "/jxw", root_ + "config");
    trace_ = std::make_unique<TraceLog>(root_ + "state");
  }

  void TearDown() override {
    if (window_) window_->close();
    window_.reset();
  }

  // Starts the window with the command line ARGS.
  MainController& StartWith(const std::vector<std::string>& args) {
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    window_->ShowFirst(ParseCommandLine(args, *trace_));
    window_->showNormal();
    QApplication::processEvents();
    return window_->Controller();
  }

  std::string root_, work_;
  ScriptedUi ui_;
  fakes::RecordingOpener opener_;
  std::unique_ptr<InstallDirs> dirs_;
  std::unique_ptr<TraceLog> trace_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(CommandLineWindow, AFileWhoseNameEndsInABlankIsOpened) {
  const std::string file = work_ + "prog.c ";
  ASSERT_TRUE(WriteFileAtomic(file, "void main() { }\n"));
  MainController& c = StartWith({file});
  for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;
  ASSERT_EQ(c.Pages().Count(), 1);
  EXPECT_EQ(c.Pages().GetActiveFileName(), file);
}

TEST_F(CommandLineWindow, AMissingFileWhoseNameEndsInABlankIsNamed) {
  ASSERT_TRUE(WriteFileAtomic(work_ + "prog.c", "void main() { }\n"));
  for (const std::string name : {"prog.c ", "prog.pjt  ", "gone.c\t"}) {
    SCOPED_TRACE(name);
    ui_.asked.clear();
    MainController& c = StartWith({work_ + name});
    ASSERT_EQ(ui_.asked.size(), 1u);
    const std::string trimmed = work_ + name.substr(0, name.find_last_not_of(" \t") + 1);
    std::string says = "Can not open \"" + work_ + name + "\": it does not exist (the name ends with a blank";
    if (name == "prog.c ") says += "; " + trimmed + " exists";
    EXPECT_EQ(ui_.asked[0].text, says + ")");
    EXPECT_EQ(c.Pages().Count(), 0);
    window_->close();
    window_.reset();
  }
}

}  // namespace
}  // namespace jx::ide
