// The compiler's output files as the IDE's compile leaves them (offscreen, the staged compiler
// library): a compile that cannot write one of its files leaves the files of the compile before
// as they were, all of them, and its error list says which file it could not write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "ide/app/jxw_main_window.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

class CompileOutputsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempDir("idecompileout") + "/";
    work_ = root_ + "work/";
    fs::create_directories(work_);
    fs::create_directories(root_ + "config");
    IniFile ini(root_ + "config/jxw.ini");
    ini.WriteBool("jxwform", "userini", true);
    ini.WriteInteger("fileformats", "stayupne", 0);  // the compile window goes away at once
    dirs_ = std::make_unique<InstallDirs>(std::string(JX_STAGE_DIR) + "/jxw", root_ + "config");
    trace_ = std::make_unique<TraceLog>(root_ + "state");
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    window_->ShowFirst({});
    window_->showNormal();
    QApplication::processEvents();
    QComboBox* box = window_->CompilerSelect();
    box->setCurrentIndex(box->findText("Microchip PIC18"));
  }

  void TearDown() override {
    if (window_) window_->close();
    window_.reset();
  }

  // Compiles prog.c holding TEXT (the page is saved first).
  void CompileProgram(const std::string& text) {
    ASSERT_TRUE(WriteFileAtomic(work_ + "prog.c", text));
    MainController& c = window_->Controller();
    if (c.Pages().Count() == 0) ASSERT_EQ(c.DoOpenFile(work_ + "prog.c", 'R'), 0);
    std::string error;
    ASSERT_TRUE(c.Pages().View(0)->Load(work_ + "prog.c", &error)) << error;
    window_->NamedAction("ActionCompile")->trigger();
  }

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

TEST_F(CompileOutputsWindow, AnOutputThatCannotBeWrittenLeavesTheEarlierFiles) {
  const std::string program = "#include <18F452.h>\nint x;\nvoid main() {\n   x = 1;\n   while (1) ;\n}\n";
  CompileProgram(program);
  ASSERT_FALSE(window_->Controller().LastCompileFailed()) << ErrorList();
  std::map<std::string, std::string> before;
  for (const char* ext : {".hex", ".sym", ".cod"}) before[ext] = ReadFileBytes(work_ + "prog" + ext).value_or("");
  ASSERT_FALSE(before[".hex"].empty());

  // (The project file is the IDE's own too: it writes its keys there before a compile.)
  // The list file's name is taken by a folder: the changed program's files are not written.
  fs::remove(work_ + "prog.lst");
  fs::create_directory(work_ + "prog.lst");
  std::string changed = program;
  changed.replace(changed.find("x = 1"), 5, "x = 77");
  CompileProgram(changed);
  EXPECT_TRUE(window_->Controller().LastCompileFailed());
  EXPECT_NE(ErrorList().find("File can not be opened for write"), std::string::npos) << ErrorList();
  EXPECT_NE(ErrorList().find("prog.lst"), std::string::npos) << ErrorList();
  for (const auto& [ext, bytes] : before)
    EXPECT_TRUE(ReadFileBytes(work_ + "prog" + ext).value_or("") == bytes) << ext << " was replaced by a failed compile";
  for (const auto& entry : fs::directory_iterator(work_))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path() << " left behind";

  // Once the name is free again the same compile replaces them.
  fs::remove(work_ + "prog.lst");
  CompileProgram(changed);
  EXPECT_FALSE(window_->Controller().LastCompileFailed()) << ErrorList();
  EXPECT_FALSE(ReadFileBytes(work_ + "prog.hex").value_or("") == before[".hex"]);
  ui_.asked.clear();
}

}  // namespace
}  // namespace jx::ide
