// Long lines shown through stretches of themselves (jxe_shown_text.h), offscreen. The same random
// keys go to an editor whose limits hide most of every line over 40 characters and to one that
// shows everything: both end with the same text, caret, selection, clipboard and modified state
// after every key, and the first one's widget holds the stretches the limits call for, coloured
// as the whole lines are. The editor's undo history (kept beside the whole text) is held against
// a plain QScintilla widget's own: the same keys, the same text and caret after every undo and
// redo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ide/editor/jxe_source_editor.h"

namespace jx::ide {
namespace {

using Sci = QsciScintillaBase;

// Limits that hide text on lines of a few dozen characters.
constexpr LongLineLimits kTiny{40, 16, 3, 4, 2};

struct KeyStep {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  char text;  // a typed character (key 0)
};

// Keys of every kind: typing, deleting, caret moves, selections, the clipboard, undo and redo,
// and the line and word commands.
const std::vector<KeyStep>& Keys() {
  static const std::vector<KeyStep> keys = {
      {"a", 0, Qt::NoModifier, 'a'},
      {"space", 0, Qt::NoModifier, ' '},
      {"(", 0, Qt::NoModifier, '('},
      {"quote", 0, Qt::NoModifier, '"'},
      {"/", 0, Qt::NoModifier, '/'},
      {"*", 0, Qt::NoModifier, '*'},
      {"}", 0, Qt::NoModifier, '}'},
      {"Backspace", Qt::Key_Backspace, Qt::NoModifier, 0},
      {"Delete", Qt::Key_Delete, Qt::NoModifier, 0},
      {"Return", Qt::Key_Return, Qt::NoModifier, 0},
      {"Left", Qt::Key_Left, Qt::NoModifier, 0},
      {"Right", Qt::Key_Right, Qt::NoModifier, 0},
      {"Up", Qt::Key_Up, Qt::NoModifier, 0},
      {"Down", Qt::Key_Down, Qt::NoModifier, 0},
      {"Home", Qt::Key_Home, Qt::NoModifier, 0},
      {"End", Qt::Key_End, Qt::NoModifier, 0},
      {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 0},
      {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 0},
      {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, 0},
      {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier, 0},
      {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, 0},
      {"Shift+End", Qt::Key_End, Qt::ShiftModifier, 0},
      {"Shift+Home", Qt::Key_Home, Qt::ShiftModifier, 0},
      {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, 0},
      {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, 0},
      {"Ctrl+Shift+Right", Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, 0},
      {"PageDown", Qt::Key_PageDown, Qt::NoModifier, 0},
      {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, 0},
      {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, 0},
      {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, 0},
      {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, 0},
      {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, 0},
      {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier, 0},
      {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, 0},
      {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, 0},
      {"Ctrl+Shift+L (delete line)", Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier, 0},
      {"Ctrl+L (cut line)", Qt::Key_L, Qt::ControlModifier, 0},
      {"Ctrl+D (duplicate)", Qt::Key_D, Qt::ControlModifier, 0},
      {"Ctrl+T (swap lines)", Qt::Key_T, Qt::ControlModifier, 0},
      {"Ctrl+U (lower case)", Qt::Key_U, Qt::ControlModifier, 0},
      {"Ctrl+Shift+U (upper case)", Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier, 0},
      {"Ctrl+Shift+Backspace", Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier, 0},
      {"Ctrl+Shift+Delete", Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier, 0},
      {"Insert", Qt::Key_Insert, Qt::NoModifier, 0},
      {"Tab", Qt::Key_Tab, Qt::NoModifier, 0},
  };
  return keys;
}

void Press(SourceEditor& e, const KeyStep& k) {
  if (k.text) QTest::keyClick(&e, k.text);
  else QTest::keyClick(&e, static_cast<Qt::Key>(k.key), k.modifiers);
}

// A text of short lines and lines of up to a few hundred characters, with code's characters.
std::string RandomText(std::mt19937& rng) {
  static const char* pieces[] = {"int ", "while", "(", ")", "{", "}", "\"s\"", "/*", "*/", "// c", "x", "  ", "#if", ";", "a1", "Q"};
  std::string text;
  const int lines = 3 + static_cast<int>(rng() % 6);
  for (int l = 0; l < lines; ++l) {
    const int count = rng() % 3 == 0 ? static_cast<int>(rng() % 8) : 15 + static_cast<int>(rng() % 60);
    for (int p = 0; p < count; ++p) text += pieces[rng() % std::size(pieces)];
    if (l + 1 < lines) text += "\n";
  }
  return text;
}

std::string ViewLine(SourceEditor& e, int line) {
  const long from = e.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
  const long to = e.SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line - 1));
  std::string text(static_cast<size_t>(to - from) + 1, '\0');
  e.SendScintilla(Sci::SCI_GETTEXTRANGE, from, to, text.data());
  text.resize(static_cast<size_t>(to - from));
  return text;
}

// The widget shows each line whole, or (over the threshold) its first and last characters and
// stretches of the rest in order, with the caret on the character the whole text has there; and
// every character is painted in the class the rules give it on the whole line.
void ExpectShownAsTheLimitsSay(SourceEditor& e, Keywords& keywords, const std::string& step) {
  std::vector<std::string> lines;
  for (int l = 1; l <= e.LineTotal(); ++l) lines.push_back(e.LineBytes(l));
  ASSERT_EQ(e.SendScintilla(Sci::SCI_GETLINECOUNT), e.LineTotal()) << step;
  for (int l = 1; l <= e.LineTotal(); ++l) {
    const std::string& whole = lines[static_cast<size_t>(l - 1)];
    const std::string shown = ViewLine(e, l);
    if (static_cast<long>(whole.size()) <= kTiny.window + 2 * kTiny.edge) {
      ASSERT_EQ(shown, whole) << step << ", line " << l;
      continue;
    }
    if (static_cast<long>(whole.size()) <= kTiny.threshold && shown == whole) continue;
    // At most two stretches (around the caret and the anchor) and the line's ends.
    ASSERT_LE(static_cast<long>(shown.size()), 2 * (kTiny.window + kTiny.edge + kTiny.join)) << step << ", line " << l << "\nwhole |" << whole << "|\nshown |" << shown << "|";
    ASSERT_EQ(shown.substr(0, static_cast<size_t>(kTiny.edge)), whole.substr(0, static_cast<size_t>(kTiny.edge))) << step << ", line " << l;
    ASSERT_EQ(shown.substr(shown.size() - static_cast<size_t>(kTiny.edge)), whole.substr(whole.size() - static_cast<size_t>(kTiny.edge)))
        << step << ", line " << l;
    size_t at = 0;
    for (char c : shown) {
      at = whole.find(c, at);
      ASSERT_NE(at, std::string::npos) << step << ", line " << l << ": |" << shown << "| is no part of |" << whole << "|";
      ++at;
    }
  }
  // The caret stands on the character the whole text has there.
  const TextPos caret = e.Caret();
  const long view_caret = e.SendScintilla(Sci::SCI_GETCURRENTPOS);
  const std::string& caret_line = lines[static_cast<size_t>(caret.line - 1)];
  if (caret.col <= static_cast<int>(caret_line.size()) && view_caret < e.SendScintilla(Sci::SCI_GETLENGTH)) {
    ASSERT_EQ(static_cast<char>(e.SendScintilla(Sci::SCI_GETCHARAT, static_cast<unsigned long>(view_caret))),
              caret_line[static_cast<size_t>(caret.col - 1)])
        << step;
  }
  e.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
  const std::vector<LineColours> expected = ColourLines(lines, keywords);
  // Classes as digits, one a character, to show where they part.
  auto digits = [](const std::vector<uint8_t>& classes) {
    std::string out;
    for (uint8_t c : classes) out += static_cast<char>('0' + c);
    return out;
  };
  for (int l = 1; l <= e.LineTotal(); ++l)
    ASSERT_EQ(digits(e.LineClasses(l)), digits(expected[static_cast<size_t>(l - 1)].classes))
        << step << ", line " << l << ":\n " << lines[static_cast<size_t>(l - 1)] << "\nshown\n " << ViewLine(e, l);
}

class LongLines : public ::testing::Test {
 protected:
  std::unique_ptr<SourceEditor> Make(const std::string& text, LongLineLimits limits) {
    EditorOptions options;
    options.syntax_highlighting = true;
    options.auto_highlight_brackets = true;
    auto e = std::make_unique<SourceEditor>(EditorForm::kSource, options, keywords_, nullptr, limits);
    e->resize(500, 300);
    e->SetBytes(text);
    e->show();
    QApplication::processEvents();
    return e;
  }
  Keywords keywords_;
};

TEST_F(LongLines, RandomKeysDoWhatTheyDoWithEverythingShown) {
  std::mt19937 rng(getenv("JXSEED") ? atoi(getenv("JXSEED")) : 1234);
  QClipboard* clipboard = QApplication::clipboard();
  const std::vector<std::string> clips = {"pasted", "two\nlines", "int x; /* open", std::string(70, 'p') + "\nq"};
  for (int script = 0; script < (getenv("JXSCRIPTS") ? atoi(getenv("JXSCRIPTS")) : 24); ++script) {
    const std::string text = RandomText(rng);
    auto windowed = Make(text, kTiny);
    auto whole = Make(text, LongLineLimits{});
    std::string history;
    for (int step = 0; step < 120; ++step) {
      std::string name = "script " + std::to_string(script) + " step " + std::to_string(step) + ": ";
      const int kind = static_cast<int>(rng() % 10);
      if (kind == 0) {
        // The caret put anywhere, as Go To Line or a search hit does.
        const int line = 1 + static_cast<int>(rng() % static_cast<unsigned>(whole->LineTotal()));
        const int col = 1 + static_cast<int>(rng() % (whole->LineBytes(line).size() + 1));
        const int anchor_col = rng() % 2 ? col : 1 + static_cast<int>(rng() % (whole->LineBytes(line).size() + 1));
        name += "select " + std::to_string(line) + ":" + std::to_string(anchor_col) + "-" + std::to_string(col);
        windowed->Select({line, anchor_col}, {line, col});
        whole->Select({line, anchor_col}, {line, col});
      } else if (kind == 1) {
        // A search's replacement, anywhere in the text.
        const long length = static_cast<long>(whole->Bytes().size());
        const long from = static_cast<long>(rng() % static_cast<unsigned>(length + 1));
        const long to = std::min(length, from + static_cast<long>(rng() % 30));
        const std::string put = rng() % 3 == 0 ? "R\nR" : "rep";
        name += "replace " + std::to_string(from) + "-" + std::to_string(to);
        windowed->ReplaceText(from, to, put);
        whole->ReplaceText(from, to, put);
      } else {
        const KeyStep& k = Keys()[rng() % Keys().size()];
        name += k.name;
        const std::string clip = clips[rng() % clips.size()];
        clipboard->setText(QString::fromLatin1(clip.c_str()));
        Press(*windowed, k);
        const QString windowed_clip = clipboard->text();
        clipboard->setText(QString::fromLatin1(clip.c_str()));
        Press(*whole, k);
        ASSERT_EQ(windowed_clip.toStdString(), clipboard->text().toStdString()) << name;
      }
      QApplication::processEvents();
      if (getenv("JXDBG")) fprintf(stderr, "%s -> whole caret %d:%d windowed %d:%d  whole x %ld xoff %ld top %ld | wx %ld wxoff %ld wtop %ld\n", name.c_str(), whole->Caret().line, whole->Caret().col, windowed->Caret().line, windowed->Caret().col,
        whole->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, whole->SendScintilla(Sci::SCI_GETCURRENTPOS)), whole->SendScintilla(Sci::SCI_GETXOFFSET), whole->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE),
        windowed->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, windowed->SendScintilla(Sci::SCI_GETCURRENTPOS)), windowed->SendScintilla(Sci::SCI_GETXOFFSET), windowed->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE));
      if (getenv("JXDBG")) fprintf(stderr, "   sel whole %d:%d-%d:%d has %d | windowed %d:%d-%d:%d has %d view %ld-%ld\n", whole->Selection().first.line, whole->Selection().first.col, whole->Selection().second.line, whole->Selection().second.col, whole->hasSelectedText(),
        windowed->Selection().first.line, windowed->Selection().first.col, windowed->Selection().second.line, windowed->Selection().second.col, windowed->hasSelectedText(), windowed->SendScintilla(Sci::SCI_GETANCHOR), windowed->SendScintilla(Sci::SCI_GETCURRENTPOS));
      if (getenv("JXDBG")) fprintf(stderr, "   whole view %ld-%ld sels %ld rect %ld vs %ld %ld | windowed sels %ld rect %ld\n", whole->SendScintilla(Sci::SCI_GETANCHOR), whole->SendScintilla(Sci::SCI_GETCURRENTPOS), whole->SendScintilla(Sci::SCI_GETSELECTIONS), whole->SendScintilla(Sci::SCI_SELECTIONISRECTANGLE), whole->SendScintilla(Sci::SCI_GETSELECTIONNANCHORVIRTUALSPACE, 0UL), whole->SendScintilla(Sci::SCI_GETSELECTIONNCARETVIRTUALSPACE, 0UL), windowed->SendScintilla(Sci::SCI_GETSELECTIONS), windowed->SendScintilla(Sci::SCI_SELECTIONISRECTANGLE));
      history += name + "\n";
      if (getenv("JXDBG2")) fprintf(stderr, "%s\n  W|%s|\n  H|%s|\n", name.c_str(), windowed->Bytes().c_str(), whole->Bytes().c_str());
      name = history;
      ASSERT_EQ(windowed->Bytes(), whole->Bytes()) << name;
      ASSERT_EQ(windowed->Selection(), whole->Selection()) << name;
      ASSERT_EQ(windowed->Modified(), whole->Modified()) << name;
      ExpectShownAsTheLimitsSay(*windowed, keywords_, name);
      if (HasFatalFailure()) return;
    }
  }
}

// The keys of a plain editing component, as the editor had them before it kept its own history.
const std::vector<KeyStep>& PlainKeys() {
  static const std::vector<KeyStep> keys = {
      {"a", 0, Qt::NoModifier, 'a'},
      {"b", 0, Qt::NoModifier, 'b'},
      {"space", 0, Qt::NoModifier, ' '},
      {"space", 0, Qt::NoModifier, ' '},
      {"Backspace", Qt::Key_Backspace, Qt::NoModifier, 0},
      {"Delete", Qt::Key_Delete, Qt::NoModifier, 0},
      {"Return", Qt::Key_Return, Qt::NoModifier, 0},
      {"Left", Qt::Key_Left, Qt::NoModifier, 0},
      {"Right", Qt::Key_Right, Qt::NoModifier, 0},
      {"Up", Qt::Key_Up, Qt::NoModifier, 0},
      {"Down", Qt::Key_Down, Qt::NoModifier, 0},
      {"End", Qt::Key_End, Qt::NoModifier, 0},
      {"Home", Qt::Key_Home, Qt::NoModifier, 0},
      {"Tab", Qt::Key_Tab, Qt::NoModifier, 0},
      {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, 0},
      {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, 0},
      {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, 0},
      {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, 0},
      {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, 0},
      {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, 0},
      {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, 0},
      {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, 0},
      {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier, 0},
      {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, 0},
      {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, 0},
      {"Ctrl+L (cut line)", Qt::Key_L, Qt::ControlModifier, 0},
      {"Ctrl+D (duplicate)", Qt::Key_D, Qt::ControlModifier, 0},
      {"Insert", Qt::Key_Insert, Qt::NoModifier, 0},
  };
  return keys;
}

// A normal file: the editor's history (kept beside the whole text) undoes and redoes in the same
// steps as the editing component's own did, with the caret where it put it.
TEST_F(LongLines, UndoAndRedoGoByTheStepsOfThePlainComponent) {
  std::mt19937 rng(getenv("JXSEED") ? static_cast<unsigned>(atoi(getenv("JXSEED"))) : 4321U);
  QClipboard* clipboard = QApplication::clipboard();
  for (int script = 0; script < 12; ++script) {
    const std::string text = RandomText(rng);
    EditorOptions options;
    options.syntax_highlighting = false;
    options.auto_place_brace = false;
    // Half the scripts with the new line's indentation taken from the line before.
    options.auto_indent = script % 2 == 1;
    auto editor = std::make_unique<SourceEditor>(EditorForm::kSource, options, keywords_, nullptr);
    editor->resize(500, 300);
    // Setting the text is a step of the history in both.
    editor->SetBytes(text);
    editor->show();
    QsciScintilla plain;
    plain.setUtf8(false);
    plain.SendScintilla(Sci::SCI_SETCODEPAGE, 0L);
    plain.setTabWidth(options.tab_size);
    plain.setIndentationsUseTabs(false);
    plain.setAutoIndent(options.auto_indent);
    // Up and Down aim at a place in pixels: the same font puts it over the same column.
    plain.setFont(EditorFont(options));
    plain.resize(500, 300);
    plain.SendScintilla(Sci::SCI_APPENDTEXT, static_cast<uintptr_t>(text.size()), text.data());
    plain.show();
    QApplication::processEvents();
    std::string history;
    for (int step = 0; step < 80; ++step) {
      const KeyStep& k = PlainKeys()[rng() % PlainKeys().size()];
      history += k.name + std::string("\n");
      clipboard->setText("clip\nboard");
      if (k.text) {
        QTest::keyClick(editor.get(), k.text);
        QTest::keyClick(&plain, k.text);
      } else {
        QTest::keyClick(editor.get(), static_cast<Qt::Key>(k.key), k.modifiers);
        clipboard->setText("clip\nboard");
        QTest::keyClick(&plain, static_cast<Qt::Key>(k.key), k.modifiers);
      }
      QApplication::processEvents();
      ASSERT_EQ(editor->Bytes(), plain.text().toStdString()) << "script " << script << "\n" << history;
      int line = 0, index = 0;
      plain.getCursorPosition(&line, &index);
      ASSERT_EQ(editor->Caret(), (TextPos{line + 1, index + 1})) << "script " << script << "\n" << history << "|" << editor->Bytes() << "|";
    }
  }
}

// A long line of C text (declarations, brackets, strings, comments) of about SIZE bytes.
std::string LongCLine(size_t size) {
  static const std::string piece = "int v = (a[3] + f(b, \"s(\")) * c; /* note */ while (x) { y--; } ";
  std::string s;
  s.reserve(size + piece.size());
  while (s.size() < size) s += piece;
  return s;
}

// The time a key takes to show: handled, painted and every event it left done.
double KeyMs(SourceEditor& e, Qt::Key key, char text = 0) {
  QElapsedTimer t;
  t.start();
  if (text) QTest::keyClick(&e, text);
  else QTest::keyClick(&e, key);
  e.repaint();
  QApplication::processEvents();
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// A key on a line of 10 MB shows at once, wherever on the line it is typed: the component lays
// out only the stretches shown (a key took a second when it laid out the whole line). The bound
// is loose, for a loaded machine and the sanitizers; the old cost was twenty times over it.
// JX_LONG_LINES_WHOLE=1 shows every line whole, as before, to see the bound fail.
TEST_F(LongLines, KeysOnATenMegabyteLineShowAtOnce) {
  const bool whole = getenv("JX_LONG_LINES_WHOLE") != nullptr;
  const std::string line = LongCLine(10u << 20);
  const std::string text = "int a;\n" + line + "\nint z;\n";
  auto e = Make(text, whole ? LongLineLimits{1L << 40, 1L << 40, 256, 8192, 4096} : LongLineLimits{});
  e->setFocus();
  const int length = static_cast<int>(line.size());
  std::string expected = text;
  std::vector<double> ms;
  struct Place {
    const char* name;
    int col;
  };
  for (const Place& p : {Place{"end", length + 1}, Place{"middle", length / 2}, Place{"start", 1}}) {
    e->SetCaret({2, p.col});
    QApplication::processEvents();
    for (char c : std::string("xyz")) {
      ms.push_back(KeyMs(*e, Qt::Key_unknown, c));
      expected.insert(7 + static_cast<size_t>(p.col - 1) + static_cast<size_t>(c - 'x'), 1, c);
    }
    ms.push_back(KeyMs(*e, Qt::Key_Backspace));
    expected.erase(7 + static_cast<size_t>(p.col - 1) + 2, 1);
    ms.push_back(KeyMs(*e, Qt::Key_Left));
    ms.push_back(KeyMs(*e, Qt::Key_Delete));
    expected.erase(7 + static_cast<size_t>(p.col - 1) + 1, 1);
    EXPECT_EQ(e->Caret(), (TextPos{2, p.col + 1})) << p.name;
  }
  ASSERT_TRUE(e->Bytes() == expected);
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  std::string all;
  for (double m : ms) all += std::to_string(static_cast<int>(m)) + " ";
  EXPECT_LT(median, 250.0) << "ms a key: " << all;
  EXPECT_LT(sorted.back(), 1500.0) << "ms a key: " << all;
  // The component holds a few stretches of the line, not all of it.
  EXPECT_LT(e->SendScintilla(Sci::SCI_LINELENGTH, 1UL), 300000L);
}

}  // namespace
}  // namespace jx::ide
