// A main window's logic over views without a display, in an install tree of its own with a
// per-user settings file, for the shell's tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "common/compdriver/jx_compiler_library.h"
#include "common/dirs/jx_dirs.h"
#include "common/ini/jx_ini.h"
#include "common/testsupport/jx_golden.h"
#include "ide/shell/jxw_main_controller.h"
#include "ide/shell/jxw_message_box.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide::fakes {

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = jx::test::MakeTempDir("idectl") + "/";
    base_ = root_ + "install/";
    work_ = root_ + "work/";
    for (const char* d : {"dll", "dorn", "utils", "Examples"}) std::filesystem::create_directories(base_ + d);
    std::filesystem::create_directories(work_);
    std::filesystem::create_directories(root_ + "config");
    // Settings go to the user's own file, never into the install tree.
    IniFile(root_ + "config/jxw.ini").WriteBool("jxwform", "userini", true);
  }

  // Installs the stand-in compiler library under NAME.
  void InstallCompiler(const std::string& name) {
    std::filesystem::copy_file(JX_FAKE_COMPILER, base_ + "dll/lib" + ToLowerAscii(name) + ".so",
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Makes the main window's logic (again, after a Close, to see what it kept).
  MainController& Start() {
    controller_.reset();
    dirs_ = std::make_unique<InstallDirs>(base_ + "jxw", root_ + "config");
    library_ = std::make_unique<CompilerLibrary>(dirs_->GetDllDir(), [this](const std::string& e) { ShowError(ui, e); });
    help_ = std::make_unique<HelpService>(dirs_->GetCompilerDir(), ui, opener);
    trace_ = std::make_unique<TraceLog>(root_ + "state");
    notebook = FakeNotebook();
    view = FakeMainView();
    controller_ = std::make_unique<MainController>(
        view, notebook, ShellServices{*dirs_, ui, *help_, *trace_, *library_, compile_window, *tools});
    controller_->Create();
    return *controller_;
  }

  std::string Write(const std::string& name, const std::string& text) {
    std::string path = work_ + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(WriteFileAtomic(path, text));
    return path;
  }

  std::string SettingsFile() const { return root_ + "config/jxw.ini"; }

  std::string root_, base_, work_;
  ScriptedUi ui;
  RecordingOpener opener;
  FakeMainView view;
  FakeNotebook notebook;
  FakeCompileWindow compile_window;
  FakeSourceTools fake_tools;
  // The COD dump and the encrypted copy the logic is given (the suite's own in the tools' tests).
  SourceTools* tools = &fake_tools;
  std::unique_ptr<InstallDirs> dirs_;
  std::unique_ptr<CompilerLibrary> library_;
  std::unique_ptr<HelpService> help_;
  std::unique_ptr<TraceLog> trace_;
  std::unique_ptr<MainController> controller_;
};

}  // namespace jx::ide::fakes
