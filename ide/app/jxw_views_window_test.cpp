// The View menu's output and debug-file views in the main window offscreen, against the staged
// compiler and the staged COFF dump program: a compiled project's list file, its COD file as
// the COD dump's text and its COFF file as the text of tavcoff.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <filesystem>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/app/jxw_hex_page.h"
#include "ide/app/jxw_main_window.h"
#include "ide/editor/jxe_lexer.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

std::string Shot(const std::string& name) {
  fs::create_directories(std::string(JX_BINARY_DIR) + "/screenshots");
  return std::string(JX_BINARY_DIR) + "/screenshots/" + name + ".png";
}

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

// Viewer pages take the editor's look: a hex viewer the editor font with the "Font" colours and
// the "Selection" colours, at its opening and when Editor Properties change; the call tree its
// box characters as the compiler wrote them in the DOS code page, while the page gives the
// file's own bytes to searching and saving.
TEST_F(ViewsWindowTest, ViewerPagesTakeTheEditorsLook) {
  EditorOptions ocean = window_->EditorSettings();
  ocean.colour_preset = 3;
  ocean.colours = Preset(3).scheme;
  ocean.font_size = 13;
  window_->ApplyEditorOptions(ocean);
  const ColourScheme colours = ocean.colours.Resolved();

  // The call tree of a compiled program with nested calls.
  MainController& c = window_->Controller();
  const std::string source = work_ + "tree.c";
  ASSERT_TRUE(WriteFileAtomic(source,
                              "#include <18F452.h>\n"
                              "int a; void leaf(void) { a++; }\n"
                              "void middle(void) { leaf(); a += 2; }\n"
                              "void other(void) { a += 3; }\n"
                              "void main(void) { while (1) { middle(); other(); leaf(); } }\n"));
  const test::ToolRun run =
      test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", "+T", "tree.c"}, root_ + "tavc.log", work_);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::optional<std::string> tree = ReadFileBytes(work_ + "tree.tre");
  ASSERT_TRUE(tree.has_value());
  ASSERT_NE(tree->find("\xC0\xC4"), std::string::npos) << "the compiler writes its box characters";
  ASSERT_EQ(c.DoOpenFile(source, 'R'), 0);
  window_->NamedAction("ActionViewCallTree")->trigger();
  ASSERT_EQ(ActiveCaption(), "tree.tre");
  SourceEditor* page = ActiveEditor();
  ASSERT_NE(page, nullptr);
  const QString text = page->text();
  EXPECT_TRUE(text.contains(QString::fromUtf8("\u2514\u2500"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("\u251C\u2500"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("\u2502"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QString::fromLatin1("\xC0\xC4"))) << text.toStdString();
  EXPECT_EQ(page->Bytes(), *tree);
  // Columns count the file's characters: a name found in a line's bytes selects as itself.
  int line = 0;
  size_t at = std::string::npos;
  for (int l = 1; l <= page->LineTotal() && at == std::string::npos; ++l)
    if ((at = page->LineBytes(l).find("LEAF")) != std::string::npos) line = l;
  ASSERT_NE(at, std::string::npos) << *tree;
  ASSERT_GT(at, 2u);
  const int column = static_cast<int>(at) + 1;
  page->Select({line, column}, {line, column + 4});
  EXPECT_EQ(page->SelectedText(), "LEAF");
  EXPECT_EQ(page->Caret(), (TextPos{line, column + 4}));
  page->SetCaret({line, 1});
  EXPECT_EQ(page->Caret(), (TextPos{line, 1}));
  EXPECT_TRUE(window_->grab().save(QString::fromStdString(Shot("jxw_call_tree_view"))));

  // A file in the hex viewer.
  std::string binary = "\x01\x02hello\x80\xFF";
  for (int i = 0; i < 300; ++i) binary.push_back(static_cast<char>(i));
  ASSERT_TRUE(WriteFileAtomic(work_ + "data.bin", binary));
  ASSERT_GE(c.DoOpenReadOnly(work_ + "data.bin", 'H'), 0);
  auto* hex = dynamic_cast<HexPage*>(window_->Notebook()->currentWidget());
  ASSERT_NE(hex, nullptr);
  auto check_look = [&](const EditorOptions& o) {
    const ColourScheme r = o.colours.Resolved();
    EXPECT_EQ(hex->palette().color(QPalette::Base), ToQColor(r.Bg(kElementFont)));
    EXPECT_EQ(hex->palette().color(QPalette::Text), ToQColor(r.Fg(kElementFont)));
    EXPECT_EQ(hex->palette().color(QPalette::Highlight), ToQColor(r.Bg(kElementSelection)));
    EXPECT_EQ(hex->palette().color(QPalette::HighlightedText), ToQColor(r.Fg(kElementSelection)));
    EXPECT_EQ(hex->font().family(), EditorFont(o).family());
    EXPECT_EQ(hex->font().pointSize(), o.font_size);
  };
  check_look(ocean);
  hex->selectAll();
  QApplication::processEvents();
  const QImage shown = hex->viewport()->grab().toImage();
  EXPECT_TRUE(window_->grab().save(QString::fromStdString(Shot("jxw_hex_viewer_ocean"))));
  // The selected text stands on the selection's background, the rest of the page on the page's.
  const int first_line = hex->document()->documentMargin() + hex->fontMetrics().height() / 2;
  EXPECT_EQ(shown.pixelColor(hex->fontMetrics().horizontalAdvance("0") / 2 + 5, first_line),
            ToQColor(colours.Bg(kElementSelection)));
  EXPECT_EQ(shown.pixelColor(shown.width() - 3, shown.height() - 3), ToQColor(colours.Bg(kElementFont)));
  // Editor Properties changed: the open viewer follows.
  EditorOptions twilight = ocean;
  twilight.colours = Preset(2).scheme;
  twilight.font_size = 10;
  window_->ApplyEditorOptions(twilight);
  check_look(twilight);
  // The call tree keeps its box characters and its bytes.
  window_->ApplyEditorOptions(ocean);
  EXPECT_TRUE(page->text().contains(QString::fromUtf8("\u2514\u2500")));
  EXPECT_EQ(page->Bytes(), *tree);
  EXPECT_FALSE(page->Modified());
}

}  // namespace
}  // namespace jx::ide
