// The main window offscreen against the staged install tree, with a user settings file of its
// own in a fresh folder (the compile window goes away at once) and the PIC18 compiler chosen.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/ini/jx_ini.h"
#include "common/testsupport/jx_golden.h"
#include "ide/app/jxw_main_window.h"
#include "ide/shell/jxw_command_line.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempDir("idewindow") + "/";
    work_ = root_ + "work/";
    std::filesystem::create_directories(work_);
    std::filesystem::create_directories(root_ + "config");
    IniFile ini(root_ + "config/jxw.ini");
    ini.WriteBool("jxwform", "userini", true);
    ini.WriteInteger("fileformats", "stayupne", 0);
    dirs_ = std::make_unique<InstallDirs>(std::string(JX_STAGE_DIR) + "/jxw", root_ + "config");
    trace_ = std::make_unique<TraceLog>(root_ + "state");
  }

  void TearDown() override { Close(); }

  // Starts the window with the command line ARGS.
  MainController& Start(const std::vector<std::string>& args = {}) {
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    window_->ShowFirst(ParseCommandLine(args, *trace_));
    window_->showNormal();
    QApplication::processEvents();
    QComboBox* box = window_->CompilerSelect();
    box->setCurrentIndex(box->findText("Microchip PIC18"));
    return window_->Controller();
  }

  void Close() {
    if (window_) window_->close();
    window_.reset();
  }

  // Runs the window's command NAME as its menu item does, once it is enabled.
  void Trigger(const char* name) {
    window_->RefreshActionStates();
    QAction* a = window_->NamedAction(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
  }

  // The Output pane's error list, a line each.
  std::string ErrorList() const {
    std::string out;
    QListWidget* list = window_->Output()->ErrorList();
    for (int i = 0; i < list->count(); ++i) out += list->item(i)->text().toStdString() + "\n";
    return out;
  }

  std::string root_, work_;
  ScriptedUi ui_;
  fakes::RecordingOpener opener_;
  std::unique_ptr<InstallDirs> dirs_;
  std::unique_ptr<TraceLog> trace_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace jx::ide
