// The View menu's output and debug-file views in the main window offscreen, against the staged
// compiler and the staged COFF dump program: a compiled project's list file, its COD file as
// the COD dump's text and its COFF file as the text of tavcoff.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <filesystem>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/app/jxw_main_window.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

class ViewsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempDir("ideviews") + "/";
    work_ = root_ + "work/";
    fs::create_directories(work_);
    fs::create_directories(root_ + "config");
    IniFile ini(root_ + "config/jxw.ini");
    ini.WriteBool("jxwform", "userini", true);
    ini.WriteInteger("fileformats", "stayupne", 0);
    dirs_ = std::make_unique<InstallDirs>(std::string(JX_STAGE_DIR) + "/jxw", root_ + "config");
    trace_ = std::make_unique<TraceLog>(root_ + "state");
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    window_->ShowFirst({});
    window_->showNormal();
    window_->resize(1000, 700);
    QApplication::processEvents();
  }

  void TearDown() override {
    if (window_) window_->close();
    window_.reset();
  }

  SourceEditor* ActiveEditor() const { return dynamic_cast<SourceEditor*>(window_->Notebook()->currentWidget()); }
  std::string ActiveCaption() const {
    return window_->Notebook()->tabText(window_->Notebook()->currentIndex()).toStdString();
  }

  std::string root_, work_;
  ScriptedUi ui_;
  fakes::RecordingOpener opener_;
  std::unique_ptr<InstallDirs> dirs_;
  std::unique_ptr<TraceLog> trace_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(ViewsWindowTest, ListCodAndCoffViewsOfACompiledProgram) {
  const std::string source = work_ + "first.c";
  ASSERT_TRUE(WriteFileAtomic(source, *ReadFileBytes(std::string(JX_STAGE_DIR) + "/Examples/first.c")));
  // The COD and COFF files as Tavc writes them.
  for (const char* format : {"+DS", "+DF"}) {
    const test::ToolRun run = test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", format, "first.c"},
                                            root_ + "tavc.log", work_);
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
  MainController& c = window_->Controller();
  ASSERT_EQ(c.DoOpenFile(source, 'R'), 0);

  window_->NamedAction("ActionViewList")->trigger();
  EXPECT_EQ(ActiveCaption(), "first.lst");
  ASSERT_NE(ActiveEditor(), nullptr);
  EXPECT_TRUE(ActiveEditor()->isReadOnly());

  ui_.open_answers.push_back(FileDialogAnswer{work_ + "first.cod", 4});
  window_->NamedAction("ActionViewCOD")->trigger();
  EXPECT_EQ(ActiveCaption(), "first.cod.txt");
  EXPECT_NE(ActiveEditor()->Bytes().find("Processor:    18F452"), std::string::npos);
  EXPECT_NE(ActiveEditor()->Bytes().find("List File:"), std::string::npos);

  QAction* coff = window_->NamedAction("ActionViewCOFF");
  ASSERT_TRUE(coff->isVisible()) << "the staged tree holds tavcoff";
  ui_.open_answers.push_back(FileDialogAnswer{work_ + "first.cof", 5});
  coff->trigger();
  EXPECT_EQ(ActiveCaption(), "first.cof.txt");
  EXPECT_NE(ActiveEditor()->Bytes().find("CoffFile ("), std::string::npos) << ActiveEditor()->Bytes().substr(0, 400);
  EXPECT_NE(ActiveEditor()->Bytes().find("PIC18F452"), std::string::npos);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone";
  for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;

  // A foreign file in the COFF view: the dump program's complaint, naming the file.
  ASSERT_TRUE(WriteFileAtomic(work_ + "notes.cof", "not a coff file\n"));
  EXPECT_EQ(c.DoCoffDebugFileOpen(work_ + "notes.cof"), -1);
  ASSERT_EQ(ui_.asked.size(), 1u);
  EXPECT_EQ(ui_.asked[0].text.rfind(work_ + "notes.cof: ", 0), 0u) << ui_.asked[0].text;

  // The call tree keeps its fixed font when editor options are applied.
  ASSERT_TRUE(WriteFileAtomic(work_ + "first.tre", "main\n"));
  window_->NamedAction("ActionViewCallTree")->trigger();
  ASSERT_EQ(ActiveCaption(), "first.tre");
  window_->ApplyEditorOptions(window_->EditorSettings());
  EXPECT_TRUE(ActiveEditor()->TerminalFont());
}

}  // namespace
}  // namespace jx::ide
