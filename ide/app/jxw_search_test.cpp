// Search and navigation in the main window offscreen: Find and F3 in a file, Replace All and
// its undo, Find in Files over a project with its include file and over a folder tree, the hits
// in the Output pane's Find tab with the jump from a double click and F4/F5, the pop-up menu,
// keyword help, bookmarks, Go To Line and the status bar's prompt. Screenshots of the dialogs
// and of the Find in Files results go to the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <utility>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/app/jxw_app_test_support.h"
#include "ide/app/jxw_main_window.h"
#include "ide/app/jxw_search_binding.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/search/jxs_dialogs.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;
using Sci = QsciScintillaBase;

class SearchWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempDir("idesearch") + "/";
    work_ = root_ + "work/";
    base_ = root_ + "install/";
    for (const char* d : {"dll", "dorn/tavc", "utils"}) fs::create_directories(base_ + d);
    fs::create_directories(work_);
    fs::create_directories(root_ + "config");
    IniFile(root_ + "config/jxw.ini").WriteBool("jxwform", "userini", true);
    dirs_ = std::make_unique<InstallDirs>(base_ + "jxw", root_ + "config");
    trace_ = std::make_unique<TraceLog>(root_ + "state");
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    window_->ShowFirst({});
    window_->showNormal();
    window_->resize(1000, 700);
    window_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  void TearDown() override {
    if (window_) window_->close();
    window_.reset();
  }

  std::string Write(const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(work_ + name).parent_path());
    EXPECT_TRUE(WriteFileAtomic(work_ + name, text));
    return work_ + name;
  }

  SourceEditor* ActiveEditor() const { return dynamic_cast<SourceEditor*>(window_->Notebook()->currentWidget()); }
  SearchBinding& Search() const { return *window_->Search(); }
  // A command of the window, enabled as the idle handler would leave it now.
  QAction* Action(const char* name) const {
    window_->RefreshActionStates();
    return Search().Action(name);
  }
  QStringList Hits() const {
    QStringList out;
    QListWidget* list = window_->Output()->FindResults();
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  // Keys reach the window's commands once it is the active window again: without a window
  // manager nothing gives the activation back when a dialog closes.
  void Activate() {
    QApplication::setActiveWindow(window_.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  bool WaitForSearch() {
    return QTest::qWaitFor([this] { return !Search().Commands().Searching(); }, 10000);
  }

  std::string root_, work_, base_;
  ScriptedUi ui_;
  fakes::RecordingOpener opener_;
  std::unique_ptr<InstallDirs> dirs_;
  std::unique_ptr<TraceLog> trace_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(SearchWindowTest, FindFindNextAndReplaceAllWithUndo) {
  const std::string text = "int count;\nvoid main() {\n   count = 1;\n   COUNT++;\n}\n";
  window_->Controller().DoOpenFile(Write("f.c", text), 'R');
  SourceEditor* editor = ActiveEditor();
  ASSERT_NE(editor, nullptr);
  editor->SetCaret({1, 7});

  // Ctrl+F: the Find form with the word at the caret; Find closes it on a match.
  OnNextModal([](QWidget* w) {
    auto* d = dynamic_cast<FindFilesDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Find");
    EXPECT_EQ(d->Key()->currentText(), "count");
    EXPECT_FALSE(d->SearchInGroup()->isVisible());
    EXPECT_TRUE(d->DirectionGroup()->isVisible());
    EXPECT_TRUE(d->FindButton()->isVisible());
    EXPECT_TRUE(d->Direction(FindDialogState::kForward)->isChecked());
    d->FindButton()->click();
  });
  Action("ActionEditFind")->trigger();
  EXPECT_EQ(editor->CaretLine(), 3);
  EXPECT_EQ(editor->SelectedText(), "count");
  // F3 goes on, the case ignored.
  Activate();
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_F3);
  EXPECT_EQ(editor->CaretLine(), 4);
  EXPECT_EQ(editor->SelectedText(), "COUNT");

  // Replace All from the top, with match case: one undo step brings the text back.
  editor->SetCaret({1, 1});
  Action("ActionEditReplace")->trigger();
  ReplaceTextDialog* replace = Search().Dialogs().ReplaceDialog();
  ASSERT_TRUE(replace->isVisible());
  EXPECT_EQ(replace->FindText()->text(), "int");
  EXPECT_TRUE(replace->Down()->isChecked());
  replace->FindText()->setText("count");
  replace->ReplaceText()->setText("total");
  replace->MatchCase()->setChecked(true);
  EXPECT_TRUE(replace->grab().save(QString::fromStdString(ScreenshotPath("jxs_replace_dialog"))));
  replace->ReplaceAllButton()->click();
  EXPECT_EQ(editor->Bytes(), "int total;\nvoid main() {\n   total = 1;\n   COUNT++;\n}\n");
  editor->undo();
  EXPECT_EQ(editor->Bytes(), text);
  // Replace on the next match, then F3 repeats it.
  editor->SetCaret({1, 1});
  replace->MatchCase()->setChecked(false);
  replace->ReplaceButton()->click();
  EXPECT_EQ(editor->Bytes(), "int total;\nvoid main() {\n   count = 1;\n   COUNT++;\n}\n");
  Action("ActionEditFindNext")->trigger();
  EXPECT_EQ(editor->Bytes(), "int total;\nvoid main() {\n   total = 1;\n   COUNT++;\n}\n");
  replace->close();
  for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;
}

TEST_F(SearchWindowTest, FindInFilesListsHitsAndJumpsToThem) {
  std::string main = Write("proj/blink.c", "#include <lcd.c>\nvoid main() {\n   output_high(PIN_B0);\n}\n");
  std::string lcd = Write("inc/lcd.c", "// LCD\nvoid lcd_init() { output_high(PIN_B1); }\n");
  Write("proj/blink.sym", "Project Files:\r\n    " + main + "\r\n    " + lcd + "\r\n\r\n");
  window_->Controller().DoOpenFile(main, 'R');

  OnNextModal([](QWidget* w) {
    auto* d = dynamic_cast<FindFilesDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Find in files");
    EXPECT_TRUE(d->SearchInGroup()->isVisible());
    EXPECT_FALSE(d->DirectionGroup()->isVisible());
    EXPECT_FALSE(d->FindButton()->isVisible());
    EXPECT_FALSE(d->DirectoryGroup()->isVisible());
    EXPECT_TRUE(d->IgnoreCase()->isChecked());
    d->Key()->setEditText("OUTPUT_HIGH");
    d->FindAllButton()->click();
  });
  Action("ActionProjectFindInFiles")->trigger();
  ASSERT_TRUE(WaitForSearch());
  EXPECT_EQ(Hits(), (QStringList{
                        QString::fromStdString("... \"" + main + "\" Line 3(4,15):    output_high(PIN_B0);"),
                        QString::fromStdString("... \"" + lcd + "\" Line 2(19,30): void lcd_init() { output_high(PIN_B1); }"),
                    }));
  EXPECT_TRUE(window_->OutputPaneShown());
  EXPECT_EQ(window_->Output()->SelectedTab(), 1);
  // The first hit is opened at its columns.
  ASSERT_NE(ActiveEditor(), nullptr);
  EXPECT_EQ(ActiveEditor()->FileName(), main);
  EXPECT_EQ(ActiveEditor()->CaretLine(), 3);
  EXPECT_EQ(ActiveEditor()->SelectedText(), "output_high");

  // A double click on the second opens the include file at its hit.
  QListWidget* list = window_->Output()->FindResults();
  emit list->itemDoubleClicked(list->item(1));
  ASSERT_NE(ActiveEditor(), nullptr);
  EXPECT_EQ(ActiveEditor()->FileName(), lcd);
  EXPECT_EQ(ActiveEditor()->Caret(), (TextPos{2, 30}));
  EXPECT_EQ(ActiveEditor()->SelectedText(), "output_high");
  // F5 goes back to the first hit, F4 on again.
  Activate();
  QTest::keyClick(ActiveEditor(), Qt::Key_F5);
  EXPECT_EQ(ActiveEditor()->FileName(), main);
  EXPECT_EQ(list->currentRow(), 0);
  QTest::keyClick(ActiveEditor(), Qt::Key_F4);
  EXPECT_EQ(ActiveEditor()->FileName(), lcd);
  EXPECT_EQ(list->currentRow(), 1);

  // A folder tree with a binary file and a file that cannot be read.
  Write("tree/a.c", "int porta;\n");
  Write("tree/sub/b.h", "#define PORTA_MASK 0x0F\n");
  ASSERT_TRUE(WriteFileAtomic(work_ + "tree/sub/image.bin", std::string("\x7f" "ELF\0\x01porta\0\xff", 13)));
  fs::create_symlink("loop.c", work_ + "tree/loop.c");
  OnNextModal([this](QWidget* w) {
    auto* d = dynamic_cast<FindFilesDialog*>(w);
    ASSERT_NE(d, nullptr);
    // The history holds the last text.
    EXPECT_EQ(d->Key()->itemText(0), "OUTPUT_HIGH");
    d->Key()->setEditText("porta");
    d->SearchIn(FindDialogState::kGivenDirectory)->click();
    EXPECT_TRUE(d->DirectoryGroup()->isVisible());
    EXPECT_GE(d->height(), 250);
    d->DirectoryEdit()->setText(QString::fromStdString(work_ + "tree/"));
    d->Subdirectories()->setChecked(true);
    EXPECT_TRUE(d->grab().save(QString::fromStdString(ScreenshotPath("jxs_find_in_files_dialog"))));
    d->FindAllButton()->click();
  });
  Action("ActionProjectFindInFiles")->trigger();
  ASSERT_TRUE(WaitForSearch());
  QStringList hits = Hits();
  hits.sort();
  ASSERT_EQ(hits.size(), 4);
  EXPECT_EQ(hits[0], QString::fromStdString("... \"" + work_ + "tree/a.c\" Line 1(5,10): int porta;"));
  EXPECT_EQ(hits[1], QString::fromStdString("... \"" + work_ + "tree/sub/b.h\" Line 1(9,14): #define PORTA_MASK 0x0F"));
  EXPECT_TRUE(hits[2].startsWith(QString::fromStdString("... \"" + work_ + "tree/sub/image.bin\" Line 1(7,12): ")));
  EXPECT_EQ(hits[3], QString::fromStdString("Can not read " + work_ + "tree/loop.c: Too many levels of symbolic links"));
  EXPECT_EQ(Search().SearchStatus()->text(), "3 lines found, 3 files searched; 1 file could not be read");
  EXPECT_FALSE(Search().StopButton()->isVisible());
  QApplication::processEvents();
  EXPECT_TRUE(window_->grab().save(QString::fromStdString(ScreenshotPath("jxw_find_in_files_results"))));
  for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;
}

TEST_F(SearchWindowTest, ResultsBringTheOutputPaneAndTheirTabToTheFront) {
  std::string main = Write("front/bad.c", "#device PIC18F452\nvoid main() {\n   output_high(PIN_B0)\n}\n");
  Write("front/bad.sym", "Project Files:\r\n    " + main + "\r\n\r\n");
  window_->Controller().DoOpenFile(main, 'R');
  window_->HideOutputPane();
  ASSERT_FALSE(window_->OutputPaneShown());
  // Hits of a search with the pane closed: the pane comes back on its Find tab.
  OnNextModal([](QWidget* w) {
    auto* d = dynamic_cast<FindFilesDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->Key()->setEditText("output_high");
    d->FindAllButton()->click();
  });
  Action("ActionProjectFindInFiles")->trigger();
  ASSERT_TRUE(WaitForSearch());
  ASSERT_EQ(Hits().size(), 1);
  EXPECT_TRUE(window_->OutputPaneShown());
  EXPECT_EQ(window_->Output()->SelectedTab(), 1);
  // A compile that fails next: its messages come to the front, not only the status bar.
  window_->CompileCommand();
  EXPECT_TRUE(window_->Controller().LastCompileFailed());
  EXPECT_TRUE(window_->OutputPaneShown());
  EXPECT_EQ(window_->Output()->SelectedTab(), 0);
  EXPECT_GT(window_->Output()->ErrorList()->count(), 0);
  // The search's hits come to the front again with the next search.
  window_->Output()->SelectTab(0);
  window_->HideOutputPane();
  window_->Search()->Commands().FindInFilesPreset("output_high");
  ASSERT_TRUE(WaitForSearch());
  EXPECT_TRUE(window_->OutputPaneShown());
  EXPECT_EQ(window_->Output()->SelectedTab(), 1);
  ui_.asked.clear();
}

TEST_F(SearchWindowTest, PopupMenuAndKeywordHelp) {
  ASSERT_TRUE(WriteFileAtomic(base_ + "dorn/tavc/_USE_delay.html", "<html></html>"));
  ASSERT_TRUE(WriteFileAtomic(base_ + "dorn/tavc/index.html", "<html></html>"));
  std::string file = Write("k.c", "#include <lcd.c>\n#use delay(clock=20000000)\nint counter;\n");
  window_->Controller().DoOpenFile(file, 'R');
  SourceEditor* editor = ActiveEditor();
  ASSERT_NE(editor, nullptr);

  // A right click puts the caret where it was made.
  long at = editor->SendScintilla(Sci::SCI_POSITIONFROMLINE, 0UL) + 3;
  QPoint point(static_cast<int>(editor->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, at)) + 1,
               static_cast<int>(editor->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, at)) + 2);
  QMenu* popup = Search().PreparePopup(editor, point);
  EXPECT_EQ(editor->Caret(), (TextPos{1, 4}));
  auto entry = [popup](const char* name) { return popup->findChild<QAction*>(name); };
  EXPECT_EQ(entry("PopupFindNext")->text(), "Find next \"#include\"");
  EXPECT_EQ(entry("PopupFindInProject")->text(), "Find \"#include\" in project");
  EXPECT_EQ(entry("PopupHelp")->text(), "Help on \"#include\"");
  EXPECT_TRUE(entry("PopupOpenInclude")->isVisible());
  EXPECT_EQ(entry("PopupOpenInclude")->text(), "Open \"lcd.c\"");
  EXPECT_TRUE(entry("PopupActionCompile")->isVisible());
  EXPECT_TRUE(entry("PopupActionFileClose")->isVisible());

  // F1 on "#use delay" opens its topic; on a variable, the index.
  editor->SetCaret({2, 3});
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_F1);
  editor->SetCaret({3, 6});
  Action("Action110")->trigger();
  std::string help = base_ + "dorn/tavc/";
  EXPECT_EQ(opener_.opened, (std::vector<std::string>{help + "_USE_delay.html", help + "index.html"}));

  // On a line without a word or an include the entries go.
  editor->SetCaret({3, 13});
  popup = Search().PreparePopup(nullptr, {});
  EXPECT_FALSE(entry("PopupFindNext")->isVisible());
  EXPECT_FALSE(entry("PopupOpenInclude")->isVisible());
  // Without pages only "Format File" could stay.
  window_->Controller().FileCloseAll();
  popup = Search().PreparePopup(nullptr, {});
  for (QAction* a : popup->actions()) {
    if (!a->isSeparator() && a->objectName() != "PopupActionFormatFile") {
      EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    }
  }
}

TEST_F(SearchWindowTest, BookmarksGotoLineAndPages) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\n";
  window_->Controller().DoOpenFile(Write("a.c", text), 'R');
  window_->Controller().DoOpenFile(Write("b.c", "b\n"), 'R');
  ASSERT_EQ(window_->Notebook()->currentIndex(), 1);
  // Ctrl+N goes round to the first page.
  window_->RefreshActionStates();
  QTest::keyClick(ActiveEditor(), Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(window_->Notebook()->currentIndex(), 0);
  SourceEditor* editor = ActiveEditor();

  // Ctrl+Shift+3 marks line 5; the mark follows its line; Ctrl+3 comes back to it.
  editor->SetCaret({5, 2});
  Action("Action40")->trigger();
  EXPECT_EQ(editor->Bookmark(3), std::make_pair(5, 2));
  editor->SetCaret({1, 1});
  editor->insert("new line\n");
  EXPECT_EQ(editor->Bookmark(3).first, 6);
  editor->SetCaret({30, 1});
  QTest::keyClick(editor, Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(editor->Caret(), (TextPos{6, 2}));

  // Goto Line: the number beyond the end goes to the last line.
  OnNextModal([](QWidget* w) {
    auto* form = dynamic_cast<GotoLineForm*>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Goto Line");
    EXPECT_EQ(form->Number()->text(), "0");
    EXPECT_EQ(form->Number()->selectedText(), "0");
    form->Number()->setText("12");
    EXPECT_TRUE(form->grab().save(QString::fromStdString(ScreenshotPath("jxs_goto_line"))));
    form->accept();
  });
  Action("ActionEditGotoLine")->trigger();
  EXPECT_EQ(editor->Caret(), (TextPos{12, 1}));
  // A click on the status bar's first panel asks for a line.
  OnNextModal([](QWidget* w) {
    auto* prompt = qobject_cast<QInputDialog*>(w);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->windowTitle(), "Goto Line");
    EXPECT_EQ(prompt->labelText(), "New line number:");
    prompt->setTextValue("9999");
    prompt->accept();
  });
  QLabel* panel = nullptr;
  for (QLabel* l : window_->findChildren<QLabel*>())
    if (l->parentWidget() && l->parentWidget()->inherits("QStatusBar") && l->width() == 75 && !panel) panel = l;
  ASSERT_NE(panel, nullptr);
  QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
  EXPECT_EQ(editor->CaretLine(), editor->LineTotal());
}

}  // namespace
}  // namespace jx::ide
