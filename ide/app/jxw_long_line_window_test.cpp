// A file with a line of 10 MB in the main window offscreen: it opens, takes keys anywhere on the
// line at once, and every editing path a user reaches there (typing, Backspace and Delete, a
// selection over the part of the line the editing component does not hold, copy, cut and paste,
// undo and redo, Find and Replace All, bookmarks, Match Brace, the status bar's caret) works on
// the whole line; File > Save writes exactly the text as edited. The same steps on the same file
// with a short middle line give the same results.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "ide/app/jxw_app_test_support.h"
#include "ide/app/jxw_main_window_fixture.h"
#include "ide/app/jxw_search_binding.h"
#include "ide/editor/jxe_colouring.h"
#include "ide/editor/jxe_keywords.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/search/jxs_dialogs.h"

namespace jx::ide {
namespace {

using LongLineWindowTest = MainWindowFixture;

// A line of C text of about SIZE bytes: "f(" opens it and its last ")" closes it, with
// brackets, strings holding brackets, comments and keywords between, and MARK at about a third
// and at about two thirds of it.
std::string MiddleLine(size_t size, const std::string& mark) {
  static const std::string piece = "int v = (a[3] + f(b, \"s(\")) * c; /* note */ while (x) { y--; } ";
  std::string s = "f(";
  while (s.size() < size / 3) s += piece;
  s += mark;
  while (s.size() < size * 2 / 3) s += piece;
  s += mark;
  while (s.size() < size) s += piece;
  return s + ");";
}

double ElapsedMs(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

struct Figures {
  double open_ms = 0;
  std::vector<double> key_ms;
  double save_ms = 0;
};

class LongLineRun {
 public:
  LongLineRun(MainWindow& window, const std::string& file, size_t size)
      : window_(window), file_(file), line_(MiddleLine(size, "MIDDLE_MARK")) {
    expected_ = "int a;\n" + line_ + "\nint z; /* end */\n";
    EXPECT_TRUE(WriteFileAtomic(file_, expected_));
  }

  // Every step, checked as it goes; the times it took.
  Figures Run() {
    Figures figures;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(window_.Controller().DoOpenFile(file_, 'R'), 0);
    QApplication::processEvents();
    figures.open_ms = ElapsedMs(t);
    e_ = dynamic_cast<SourceEditor*>(window_.Notebook()->currentWidget());
    EXPECT_NE(e_, nullptr);
    if (!e_) return figures;
    e_->setFocus();
    const int length = static_cast<int>(line_.size());

    // Keys typed at the line's end, in its middle and at its start, then Backspace, Left and
    // Delete: each shows at once.
    for (int col : {length + 1, length / 2, 3}) {
      Caret(2, col);
      for (char c : std::string("qrs")) {
        figures.key_ms.push_back(Key(Qt::Key_unknown, c));
        Insert(2, col + (c - 'q'), std::string(1, c));
      }
      figures.key_ms.push_back(Key(Qt::Key_Backspace));
      Erase(2, col + 2, 1);
      figures.key_ms.push_back(Key(Qt::Key_Left));
      figures.key_ms.push_back(Key(Qt::Key_Delete));
      Erase(2, col + 1, 1);
      Check("typing at column " + std::to_string(col));
      EXPECT_EQ(e_->Caret(), (TextPos{2, col + 1}));
    }

    // The status bar shows the caret's line and column in the whole line, also where the
    // component's own caret stands at the same place of what it shows.
    for (int col : {length / 3, length / 3 + length / 4, 4}) {
      Caret(2, col);
      EXPECT_EQ(window_.StatusText(0).toStdString(), "2:" + std::to_string(col));
    }

    // A selection from near the line's start to past its middle, over text the component does
    // not hold: copied whole, pasted at the end of the last line, cut, and put back by undo.
    e_->Select({2, 10}, {2, length / 2 + 7});
    QApplication::processEvents();
    const std::string selected = LineOf(2).substr(9, static_cast<size_t>(length / 2 + 7 - 10));
    EXPECT_TRUE(e_->SelectedText() == selected);
    QTest::keyClick(e_, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().toStdString() == selected);
    Caret(3, 7);
    QTest::keyClick(e_, Qt::Key_V, Qt::ControlModifier);
    Insert(3, 7, selected);
    Check("paste of a selection over hidden text");
    e_->Select({2, length / 2 + 7}, {2, 10});
    QTest::keyClick(e_, Qt::Key_X, Qt::ControlModifier);
    const std::string after_cut = Erase(2, 10, selected.size());
    Check("cut of a selection over hidden text");
    QTest::keyClick(e_, Qt::Key_Z, Qt::ControlModifier);
    Insert(2, 10, selected);
    Check("undo of the cut");
    QTest::keyClick(e_, Qt::Key_Y, Qt::ControlModifier);
    expected_ = after_cut;
    Check("redo of the cut");
    QTest::keyClick(e_, Qt::Key_Z, Qt::ControlModifier);
    Insert(2, 10, selected);
    Check("undo of the cut again");

    // Find from the first line: the mark deep in the long line is found and selected.
    const int mark_col = static_cast<int>(LineOf(2).find("MIDDLE_MARK")) + 1;
    Caret(1, 1);
    OnNextModal([](QWidget* w) {
      auto* d = dynamic_cast<FindFilesDialog*>(w);
      ASSERT_NE(d, nullptr);
      d->Key()->setCurrentText("MIDDLE_MARK");
      d->FindButton()->click();
    });
    window_.RefreshActionStates();
    window_.Search()->Action("ActionEditFind")->trigger();
    EXPECT_EQ(e_->Selection(), std::make_pair(TextPos{2, mark_col}, TextPos{2, mark_col + 11}));
    EXPECT_EQ(e_->SelectedText(), "MIDDLE_MARK");
    EXPECT_EQ(window_.StatusText(0).toStdString(), "2:" + std::to_string(mark_col + 11));

    // Replace All over the whole text (both marks, in text the component does not hold, and a
    // word of the last line), undone in one step.
    Caret(1, 1);
    window_.RefreshActionStates();
    window_.Search()->Action("ActionEditReplace")->trigger();
    ReplaceTextDialog* replace = window_.Search()->Dialogs().ReplaceDialog();
    replace->FindText()->setText("_MARK");
    replace->ReplaceText()->setText("_SPOT\n");
    replace->ReplaceAllButton()->click();
    const std::string before_replace = expected_;
    for (size_t at = 0; (at = expected_.find("_MARK", at)) != std::string::npos; at += 6) expected_.replace(at, 5, "_SPOT\n");
    EXPECT_TRUE(e_->Bytes() == expected_) << "Replace All";
    EXPECT_EQ(e_->LineTotal(), 1 + static_cast<int>(std::count(expected_.begin(), expected_.end(), '\n')));
    e_->undo();
    expected_ = before_replace;
    Check("undo of Replace All");
    replace->close();

    // A bookmark deep in the line brings the caret back there.
    Caret(2, length / 2 + length / 7);
    window_.RefreshActionStates();
    window_.Search()->Action("Action40")->trigger();
    Caret(3, 1);
    window_.RefreshActionStates();
    window_.Search()->Action("Action50")->trigger();
    EXPECT_EQ(e_->Caret(), (TextPos{2, length / 2 + length / 7}));

    // Match Brace from the "(" at the line's start goes to the ")" at its end.
    Caret(2, 2);
    window_.RefreshActionStates();
    window_.NamedAction("ActionEditMatchBrace")->trigger();
    const int close = static_cast<int>(LineOf(2).rfind(')')) + 1;
    EXPECT_EQ(e_->Caret().line, 2);
    EXPECT_GE(e_->Caret().col, close);
    EXPECT_LE(e_->Caret().col, close + 1);

    // The colours of the line as the rules give them on the whole line, hidden text and all.
    e_->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    Keywords keywords;
    const std::vector<LineColours> colours = ColourLines({LineOf(1), LineOf(2), LineOf(3)}, keywords);
    for (int l = 1; l <= 3; ++l) {
      const std::vector<uint8_t> shown = e_->LineClasses(l);
      const std::vector<uint8_t>& wanted = colours[static_cast<size_t>(l - 1)].classes;
      const auto [a, b] = std::mismatch(shown.begin(), shown.end(), wanted.begin(), wanted.end());
      EXPECT_TRUE(a == shown.end() && b == wanted.end())
          << "line " << l << " from column " << (a - shown.begin()) + 1 << ": " << LineOf(l).substr(static_cast<size_t>(a - shown.begin()), 40);
    }

    // File > Save writes the text as edited, byte for byte.
    e_->SetCaret({2, length / 2});
    QTest::keyClick(e_, 'k');
    Insert(2, length / 2, "k");
    t.restart();
    window_.RefreshActionStates();
    window_.NamedAction("ActionFileSave")->trigger();
    figures.save_ms = ElapsedMs(t);
    const std::optional<std::string> written = ReadFileBytes(file_);
    EXPECT_TRUE(written && *written == expected_);
    if (written && *written != expected_) {
      const auto [a, b] = std::mismatch(written->begin(), written->end(), expected_.begin(), expected_.end());
      ADD_FAILURE() << "written " << written->size() << " expected " << expected_.size() << " from " << (a - written->begin()) << ": "
                    << std::string(a, std::min(a + 30, written->end())) << " | " << std::string(b, std::min(b + 30, expected_.end()));
    }
    EXPECT_FALSE(e_->Modified());
    return figures;
  }

 private:
  double Key(Qt::Key key, char text = 0) {
    QElapsedTimer t;
    t.start();
    if (text) QTest::keyClick(e_, text);
    else QTest::keyClick(e_, key);
    e_->repaint();
    QApplication::processEvents();
    return ElapsedMs(t);
  }
  void Caret(int line, int col) {
    e_->SetCaret({line, col});
    QApplication::processEvents();
  }
  size_t Offset(int line, int col) const {
    size_t at = 0;
    for (int l = 1; l < line; ++l) at = expected_.find('\n', at) + 1;
    return at + static_cast<size_t>(col - 1);
  }
  std::string LineOf(int line) const {
    const size_t from = Offset(line, 1);
    return expected_.substr(from, expected_.find('\n', from) - from);
  }
  void Insert(int line, int col, const std::string& text) { expected_.insert(Offset(line, col), text); }
  std::string Erase(int line, int col, size_t count) {
    expected_.erase(Offset(line, col), count);
    return expected_;
  }
  void Check(const std::string& step) {
    QApplication::processEvents();
    EXPECT_TRUE(e_->Bytes() == expected_) << step;
    EXPECT_EQ(e_->LineTotal(), 4) << step;
  }

  MainWindow& window_;
  std::string file_;
  std::string line_;
  std::string expected_;
  SourceEditor* e_ = nullptr;
};

TEST_F(LongLineWindowTest, ATenMegabyteLineTakesKeysAtOnceAndEveryEditSavesWhole) {
  Start();
  QApplication::setActiveWindow(window_.get());
  for (size_t size : {size_t{3000}, size_t{10} << 20}) {
    const std::string name = work_ + "line" + std::to_string(size) + ".c";
    LongLineRun run(*window_, name, size);
    const Figures figures = run.Run();
    std::vector<double> sorted = figures.key_ms;
    std::sort(sorted.begin(), sorted.end());
    std::string all;
    for (double ms : figures.key_ms) all += std::to_string(static_cast<int>(ms)) + " ";
    std::printf("line of %zu bytes: open %.0f ms, keys %sms, save %.0f ms\n", size, figures.open_ms, all.c_str(),
                figures.save_ms);
    // Loose bounds for a loaded machine and the sanitizers: a key laid out over the whole line
    // took over a second.
    EXPECT_LT(sorted[sorted.size() / 2], 250.0) << all;
    EXPECT_LT(sorted.back(), 1500.0) << all;
    window_->Controller().FileCloseAll();
  }
  for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;
}

}  // namespace
}  // namespace jx::ide
