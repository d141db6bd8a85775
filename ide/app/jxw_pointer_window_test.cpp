// The mouse over a source file in the main window, offscreen: resting on either half of a
// character is resting on that character, so the expression the debugger evaluates is the one
// under the pointer; and a mouse-over hint goes when the pointer leaves its word, onto blank
// space past a line's end or below the text too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <string>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_tools.h"
#include "ide/app/jxw_main_window.h"
#include "ide/debugger/jxw_dbg_session.h"
#include "ide/debugger/qt/jxw_dbg_form.h"
#include "ide/debugger/qt/jxw_dbg_hint_window.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;
using Sci = QsciScintillaBase;

constexpr const char* kSource =
    "void main() {\n"
    "   x = arr[n & 7] + f(a);\n"  // line 2
    "}\n";
constexpr int kLine = 2;

class PointerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempDir("idepointer") + "/";
    fs::create_directories(root_ + "work");
    fs::create_directories(root_ + "config");
    IniFile ini(root_ + "config/jxw.ini");
    ini.WriteBool("jxwform", "userini", true);
    dirs_ = std::make_unique<InstallDirs>(std::string(JX_STAGE_DIR) + "/jxw", root_ + "config");
    trace_ = std::make_unique<TraceLog>(root_ + "state");
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    window_->ShowFirst({});
    window_->showNormal();
    window_->resize(1000, 700);
    QApplication::processEvents();
    const std::string file = root_ + "work/prog.c";
    ASSERT_TRUE(WriteFileAtomic(file, kSource));
    ASSERT_EQ(window_->Controller().DoOpenFile(file, 'R'), 0);
    QApplication::processEvents();
    editor_ = dynamic_cast<SourceEditor*>(window_->Notebook()->currentWidget());
    ASSERT_NE(editor_, nullptr);
  }

  void TearDown() override {
    if (window_) window_->close();
    window_.reset();
  }

  // The viewport point of the left or right half of the character at 1-based COLUMN of LINE.
  QPoint HalfOf(int line, int column, bool right) {
    const long start = editor_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
    const long at = start + column - 1;
    const long left_x = editor_->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, at);
    const long right_x = editor_->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, at + 1);
    const long y = editor_->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, at);
    const long height = editor_->SendScintilla(Sci::SCI_TEXTHEIGHT, 0UL);
    const long x = right ? right_x - 1 : left_x + 1;
    return QPoint(static_cast<int>(x), static_cast<int>(y + height / 2));
  }

  // The mouse moved to POINT of the editor's text area, as the user moves it.
  void MoveTo(QPoint point) {
    QTest::mouseMove(editor_->viewport(), point);
    QApplication::processEvents();
  }

  std::string root_;
  ScriptedUi ui_;
  fakes::RecordingOpener opener_;
  std::unique_ptr<InstallDirs> dirs_;
  std::unique_ptr<TraceLog> trace_;
  std::unique_ptr<MainWindow> window_;
  SourceEditor* editor_ = nullptr;
};

TEST_F(PointerWindowTest, BothHalvesOfACharacterAreThatCharacter) {
  const std::string text = editor_->LineBytes(kLine);
  struct Case {
    const char* what;
    size_t column;  // 1-based
    const char* expression;
  };
  const Case cases[] = {
      {"the subscript's closing bracket", text.find(']') + 1, "arr[n & 7]"},
      {"its opening bracket", text.find('[') + 1, "arr[n & 7]"},
      {"a call's opening parenthesis", text.find('(') + 1, "(a)"},
      {"its closing parenthesis", text.find(')') + 1, "(a)"},
      {"a name's last letter", text.find("arr") + 3, "arr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool right : {false, true}) {
      const std::optional<TextPos> at = editor_->TextPosAt(HalfOf(kLine, static_cast<int>(c.column), right));
      ASSERT_TRUE(at.has_value()) << (right ? "right half" : "left half");
      EXPECT_EQ(*at, (TextPos{kLine, static_cast<int>(c.column)})) << (right ? "right half" : "left half");
      EXPECT_EQ(ExpressionAt(text, at->col), c.expression);
    }
  }
  // Past the line's end there is no character.
  const QPoint last = HalfOf(kLine, static_cast<int>(text.size()), true);
  EXPECT_FALSE(editor_->TextPosAt(last + QPoint(60, 0)).has_value());
}

TEST_F(PointerWindowTest, AHintThatStaysGoesWhenThePointerLeavesItsWord) {
  DebugForm* form = window_->Debugger();
  ASSERT_NE(form, nullptr);
  HintWindow* hint = form->Hint();
  const std::string text = editor_->LineBytes(kLine);
  const QPoint on_arr = HalfOf(kLine, static_cast<int>(text.find("arr")) + 2, false);
  const QPoint line_end = HalfOf(kLine, static_cast<int>(text.size()), true);
  const long height = editor_->SendScintilla(Sci::SCI_TEXTHEIGHT, 0UL);
  // "Timeout Mouse over" False: the hint stays until the mouse moves.
  struct Case {
    const char* what;
    QPoint to;
  };
  const Case cases[] = {
      {"onto blank space past the line's end", line_end + QPoint(80, 0)},
      {"below the last line", QPoint(on_arr.x(), on_arr.y() + 6 * static_cast<int>(height))},
      {"onto the next word", HalfOf(kLine, static_cast<int>(text.find("n &")) + 1, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MoveTo(on_arr);
    form->HintTimer()->stop();
    hint->AutoClose = false;
    hint->ShowHint("arr=1", 300, 300);
    ASSERT_TRUE(hint->Showing());
    // A pixel's wobble keeps it.
    MoveTo(on_arr + QPoint(1, 0));
    EXPECT_TRUE(hint->Showing());
    MoveTo(c.to);
    EXPECT_FALSE(hint->Showing());
    // The mouse rests again: the hint for what is under it follows.
    EXPECT_TRUE(form->HintTimer()->isActive());
  }
  form->HintTimer()->stop();
}

}  // namespace
}  // namespace jx::ide
