// The QScintilla source editor, offscreen: its colouring against the rules (also after random
// edits), the bracket flash and Match Brace, "}" placing, Tab keys, double-click words, the
// gutter, bytes and line ends, drops, the difference viewer and the Editor Properties dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <csignal>
#include <ctime>
#include <memory>
#include <sys/resource.h>
#include <filesystem>
#include <random>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/editor/jxe_properties_dialog.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/shell/jxw_scripted_ui.h"

namespace jx::ide {
namespace {

using Sci = QsciScintillaBase;

// The processor time the process has used (a loaded machine's waits do not count).
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string ScreenshotPath(const std::string& name) {
  std::string dir = std::string(JX_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  return dir + "/" + name + ".png";
}

class EditorTest : public ::testing::Test {
 protected:
  std::unique_ptr<SourceEditor> Make(const std::string& text, EditorForm form = EditorForm::kSource,
                                     EditorOptions options = {}) {
    auto e = std::make_unique<SourceEditor>(form, options, keywords_, nullptr);
    e->resize(700, 400);
    e->SetBytes(text);
    e->show();
    QApplication::processEvents();
    return e;
  }
  std::vector<std::string> Lines(const SourceEditor& e) {
    std::vector<std::string> out;
    for (int l = 1; l <= e.LineTotal(); ++l) out.push_back(e.LineBytes(l));
    return out;
  }
  // Every line's painted classes equal the rules' classes from scratch.
  void ExpectColoursFromScratch(SourceEditor& e) {
    e.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
    std::vector<std::string> lines = Lines(e);
    std::vector<LineColours> expected = ColourLines(lines, keywords_);
    for (int l = 1; l <= e.LineTotal(); ++l) {
      ASSERT_EQ(e.LineClasses(l), expected[static_cast<size_t>(l - 1)].classes) << "line " << l << ": " << lines[l - 1];
    }
  }
  Keywords keywords_;
};

TEST_F(EditorTest, ColoursAsTheRulesSay) {
  auto e = Make("#include <a.h>\r\nint x; /* one\r\ntwo */ char c = \"int\"; // end\r\nwhile(1);");
  EXPECT_EQ(e->Type(), EditorType::kSyntaxColouring);
  ExpectColoursFromScratch(*e);
  std::vector<uint8_t> l3 = e->LineClasses(3);
  EXPECT_EQ(l3[0], kClassComment);
  EXPECT_EQ(l3[7], kClassKeyword);
  EXPECT_EQ(e->LineClasses(1)[0], kClassPreprocessor);
}

// Colouring after an edit starts from the changed line and must end where colouring the whole
// text from scratch would.
TEST_F(EditorTest, IncrementalColouringEqualsColouringFromScratch) {
  const char* pieces[] = {"/*", "*/", "\"", "//", "\n", "int ", "x", "#if", " ", ";", "\\", "{", "}"};
  std::mt19937 rng(4711);
  for (int script = 0; script < 12; ++script) {
    auto e = Make("int a;\nchar b; /* c */\n// d\nwhile (x) { y(\"s\"); }\n#define Z 1\nlong q;\n");
    for (int step = 0; step < 60; ++step) {
      long length = e->SendScintilla(Sci::SCI_GETLENGTH);
      long at = static_cast<long>(rng() % static_cast<unsigned>(length + 1));
      if (rng() % 3 == 0 && length > 0) {
        long count = std::min<long>(length - at, 1 + static_cast<long>(rng() % 6));
        if (count > 0) e->SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(at), count);
      } else {
        const char* piece = pieces[rng() % std::size(pieces)];
        e->SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(at), piece);
      }
      // Style the visible part as a repaint would, now and then the whole text.
      if (step % 5 == 0) e->SendScintilla(Sci::SCI_COLOURISE, 0UL, e->SendScintilla(Sci::SCI_POSITIONFROMLINE, 3UL));
      ExpectColoursFromScratch(*e);
      if (HasFatalFailure()) return;
    }
  }
}

// A page with a line of megabytes stays usable: the caret keys, a typed character and a typed
// bracket each take a bounded time on every kind of page. The line ends with a bracket whose
// partner is looked for over the whole line (its End once took minutes), and holds words,
// strings, brackets and comments. The bound is generous (a loaded test machine and the
// sanitizers): each key once laid the whole line out several times, and End copied the line
// once for each comment in it.
TEST_F(EditorTest, KeysOnALineOfMegabytesTakeABoundedTime) {
  static const char kPiece[] = "int v = (a[3] + f(b, \"s(\")) * c; /* note */ while (x) { y--; } ";
  std::string line;
  while (line.size() < (4u << 20)) line += kPiece;
  line.back() = ')';
  struct Key {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
  } keys[] = {
      {"End", Qt::Key_End, Qt::NoModifier, ""},          {"x at the end", Qt::Key_X, Qt::NoModifier, "x"},
      {"Home", Qt::Key_Home, Qt::NoModifier, ""},        {"x at the start", Qt::Key_X, Qt::NoModifier, "x"},
      {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, ""}, {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, ""},
      {"(", Qt::Key_ParenLeft, Qt::NoModifier, "("},
  };
  struct Page {
    EditorForm form;
    bool colouring;
  } pages[] = {{EditorForm::kSource, true}, {EditorForm::kSource, false}, {EditorForm::kText, false},
               {EditorForm::kReadOnly, false}};
  constexpr double kBoundSeconds = 4.0;
  for (const Page& page : pages) {
    EditorOptions options;
    options.syntax_highlighting = page.colouring;
    options.auto_highlight_brackets = true;
    auto e = Make(line, page.form, options);
    e->activateWindow();
    e->setFocus();
    QApplication::processEvents();
    for (const Key& k : keys) {
      const double before = CpuSeconds();
      if (*k.text) QTest::keyClick(e.get(), k.text[0]);
      else QTest::keyClick(e.get(), static_cast<Qt::Key>(k.key), k.modifiers);
      e->repaint();
      QApplication::processEvents();
      const double seconds = CpuSeconds() - before;
      EXPECT_LT(seconds, kBoundSeconds) << k.name << " on page " << static_cast<int>(page.form) << " colouring "
                                        << page.colouring;
    }
    // The caret does not blink there: each blink would have the line gone through again.
    EXPECT_EQ(e->SendScintilla(Sci::SCI_GETCARETPERIOD), 0);
    // The text is the text: what was typed went where the caret was.
    if (page.form != EditorForm::kReadOnly) {
      EXPECT_EQ(e->LineTotal(), 1);
      const std::string after = e->LineBytes(1);
      EXPECT_EQ(after.size(), line.size() + 3);
      EXPECT_EQ(after.substr(0, 2), "(x");
      EXPECT_EQ(after.substr(after.size() - 2), ")x");
    }
  }
  // On ordinary lines it blinks, also in a text that has a long line elsewhere.
  auto mixed = Make("int a;\n" + std::string(100000, 'w') + "\nint b;\n");
  EXPECT_GT(mixed->SendScintilla(Sci::SCI_GETCARETPERIOD), 0);
  mixed->SetCaret({2, 5});
  QApplication::processEvents();
  EXPECT_EQ(mixed->SendScintilla(Sci::SCI_GETCARETPERIOD), 0);
  mixed->SetCaret({3, 1});
  QApplication::processEvents();
  EXPECT_GT(mixed->SendScintilla(Sci::SCI_GETCARETPERIOD), 0);
}

// The lexers cut a line into pieces the editor measures once and reuses: each word, each run of
// blanks (at most 24 characters of either) and each other character has a piece of its own, told
// apart from the pieces beside it by the alias of its colour class.
TEST(LexerPieces, EveryWordBlankRunAndSignIsAPieceOfItsOwn) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"int  x=(a1_b);", {"int", "  ", "x", "=", "(", "a1_b", ")", ";"}},
      {std::string(30, 'w') + "   " + std::string(50, ' '),
       {std::string(24, 'w'), std::string(6, 'w'), std::string(24, ' '), std::string(24, ' '), std::string(5, ' ')}},
      {"#define\t\t\xe9t\xe9", {"#define", "\t", "\t", "\xe9t\xe9"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::string styles;
    AppendPieceStyles(styles, c.text, nullptr, kClassKeyword);
    ASSERT_EQ(styles.size(), c.text.size());
    std::vector<std::string> pieces;
    for (size_t i = 0; i < styles.size(); ++i) {
      EXPECT_EQ(ClassOfStyle(static_cast<uint8_t>(styles[i])), kClassKeyword);
      if (i == 0 || styles[i] != styles[i - 1]) pieces.emplace_back();
      pieces.back().push_back(c.text[i]);
    }
    EXPECT_EQ(pieces, c.pieces) << c.text;
  }
  // With classes, a change of class starts a piece too, and each class keeps its own.
  const std::string text = "ab/*cd*/ef";
  const std::vector<uint8_t> classes = {0, 0, 2, 2, 2, 2, 2, 2, 0, 0};
  std::string styles;
  AppendPieceStyles(styles, text, &classes, 0);
  for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(ClassOfStyle(static_cast<uint8_t>(styles[i])), classes[i]) << i;
}

TEST_F(EditorTest, TypedBracketFlashesItsPartnerFor400ms) {
  auto e = Make("   foo(bar(1), 2");
  e->SetCaret({1, 17});
  QTest::keyClick(e.get(), ')');
  ASSERT_TRUE(e->BracketHighlightActive());
  auto [bracket, partner] = *e->BracketHighlight();
  EXPECT_EQ(bracket, (TextPos{1, 17}));
  EXPECT_EQ(partner, (TextPos{1, 7}));
  QTest::qWait(500);
  EXPECT_FALSE(e->BracketHighlightActive());
  // A caret move onto a bracket flashes it too; any change ends the flash.
  e->SetCaret({1, 12});
  QTest::keyClick(e.get(), Qt::Key_Left);
  ASSERT_TRUE(e->BracketHighlightActive());
  EXPECT_EQ(e->BracketHighlight()->second, (TextPos{1, 13}));
  QTest::keyClick(e.get(), 'z');
  EXPECT_FALSE(e->BracketHighlightActive());
}

TEST_F(EditorTest, PartnerOffScreenFlashesNothingButMatchBraceJumps) {
  std::string text = "{\n";
  for (int i = 0; i < 200; ++i) text += "  x;\n";
  text += "}\n";
  auto e = Make(text);
  e->HighlightBracketAt({1, 1});
  EXPECT_FALSE(e->BracketHighlightActive());
  e->SetCaret({1, 1});
  ASSERT_TRUE(e->MatchBrace(false));
  EXPECT_EQ(e->Caret(), (TextPos{202, 1}));
  e->SetCaret({1, 1});
  ASSERT_TRUE(e->MatchBrace(true));
  EXPECT_EQ(e->Selection().first, (TextPos{1, 1}));
  EXPECT_EQ(e->Selection().second, (TextPos{202, 2}));
  e->SetCaret({2, 3});
  EXPECT_FALSE(e->MatchBrace(false));
}

TEST_F(EditorTest, TypedClosingBraceIsPlaced) {
  EditorOptions spaces;
  auto e = Make("    if (a) {\n      x;\n        ", EditorForm::kSource, spaces);
  e->SetCaret({3, 9});
  QTest::keyClick(e.get(), '}');
  EXPECT_EQ(e->LineBytes(3), "    }");
  EXPECT_EQ(e->Caret(), (TextPos{3, 6}));
  EditorOptions tabs;
  tabs.real_tabs = true;
  auto t = Make("    if (a) {\n      x;\n        ", EditorForm::kSource, tabs);
  t->SetCaret({3, 9});
  QTest::keyClick(t.get(), '}');
  EXPECT_EQ(t->LineBytes(3), "\t }");
}

TEST_F(EditorTest, UpAndDownKeepTheColumnTheCaretWasPutAt) {
  auto e = Make("a long first line of text\nshort\nx\nanother long line of text\nlast line of the text\n");
  // The caret walks to column 20 of line 1 with the keys, so Down would aim at column 20 ...
  e->SetCaret({1, 1});
  for (int i = 0; i < 19; ++i) QTest::keyClick(e.get(), Qt::Key_Right);
  ASSERT_EQ(e->Caret(), (TextPos{1, 20}));
  // ... but after Go To Line (column 1) or a selected search hit, Up and Down go from there.
  e->SetCaret({4, 1});
  QTest::keyClick(e.get(), Qt::Key_Down);
  EXPECT_EQ(e->Caret(), (TextPos{5, 1}));
  QTest::keyClick(e.get(), Qt::Key_Up);
  QTest::keyClick(e.get(), Qt::Key_Up);
  EXPECT_EQ(e->Caret(), (TextPos{3, 1}));
  e->Select({4, 9}, {4, 13});
  QTest::keyClick(e.get(), Qt::Key_Down);
  EXPECT_EQ(e->Caret(), (TextPos{5, 13}));
}

TEST_F(EditorTest, TabKeysOnSelectedLines) {
  auto e = Make("a\nb\nc\nd\ne\n");
  e->Select({2, 1}, {5, 1});
  QTest::keyClick(e.get(), Qt::Key_Tab);
  EXPECT_EQ(Lines(*e), (std::vector<std::string>{"a", "   b", "   c", "   d", "e", ""}));
  EXPECT_EQ(e->Selection().first, (TextPos{2, 1}));
  EXPECT_EQ(e->Selection().second, (TextPos{5, 1}));
  QTest::keyClick(e.get(), Qt::Key_Backtab);
  EXPECT_EQ(Lines(*e), (std::vector<std::string>{"a", "b", "c", "d", "e", ""}));
  // One undo step takes an indent back.
  QTest::keyClick(e.get(), Qt::Key_Tab);
  e->undo();
  EXPECT_EQ(e->LineBytes(2), "b");
  // Shift+Tab without a selection moves the caret only.
  auto f = Make("x = 1;");
  f->SetCaret({1, 2});
  QTest::keyClick(f.get(), Qt::Key_Backtab);
  EXPECT_EQ(f->Caret(), (TextPos{1, 1}));
  EXPECT_EQ(f->LineBytes(1), "x = 1;");
}

TEST_F(EditorTest, DoubleClickSelectsTheWordUnderThePointer) {
  auto e = Make("#include <a.h> x.y");
  auto point = [&](int col) {
    long pos = col - 1;
    int x = static_cast<int>(e->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, pos));
    int y = static_cast<int>(e->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, pos));
    return QPoint(x + 2, y + 5);
  };
  QTest::mouseDClick(e->viewport(), Qt::LeftButton, Qt::NoModifier, point(3));
  EXPECT_EQ(e->SelectedText(), "#include");
  QTest::mouseDClick(e->viewport(), Qt::LeftButton, Qt::NoModifier, point(18));
  EXPECT_EQ(e->SelectedText(), "y");
}

TEST_F(EditorTest, ShiftDoubleClickExtendsTheSelection) {
  auto e = Make("alpha beta gamma\nline two\nthird\n");
  auto point = [&](int line, int col) {
    long pos = e->SendScintilla(Sci::SCI_FINDCOLUMN, static_cast<unsigned long>(line - 1), static_cast<long>(col - 1));
    int x = static_cast<int>(e->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, pos));
    int y = static_cast<int>(e->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, pos));
    return QPoint(x + 2, y + 5);
  };
  // From the anchor forward to the end of the word, and backward to its start.
  e->SetCaret({1, 1});
  QTest::mouseDClick(e->viewport(), Qt::LeftButton, Qt::ShiftModifier, point(1, 13));
  EXPECT_EQ(e->SelectedText(), "alpha beta gamma");
  e->SetCaret({2, 5});
  QTest::mouseDClick(e->viewport(), Qt::LeftButton, Qt::ShiftModifier, point(1, 8));
  EXPECT_EQ(e->SelectedText(), "beta gamma\r\nline");
  EXPECT_EQ(e->Caret().line, 1);
  EXPECT_EQ(e->Caret().col, 7);
  // In the margin: whole lines from the anchor's line.
  e->SetCaret({1, 3});
  const int margin_x = e->marginWidth(0) / 2 + 1;
  QTest::mouseDClick(e->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(margin_x, point(2, 1).y()));
  EXPECT_EQ(e->SelectedText(), "alpha beta gamma\r\nline two\r\n");
  QTest::mouseDClick(e->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(margin_x, point(3, 1).y()));
  EXPECT_EQ(e->SelectedText(), "third\r\n");
}

TEST_F(EditorTest, WordStarKeysMoveTheCaretAsTheTableSays) {
  EditorOptions options;
  options.wordstar = true;
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "word" + std::to_string(i) + " next(" + std::to_string(i) + ")\n";
  auto e = Make(text, EditorForm::kSource, options);
  e->SetCaret({5, 3});
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::ControlModifier) { QTest::keyClick(e.get(), k, m); };
  key(Qt::Key_D);
  EXPECT_EQ(e->Caret().col, 4);
  key(Qt::Key_S);
  key(Qt::Key_S);
  EXPECT_EQ(e->Caret().col, 2);
  key(Qt::Key_X);
  EXPECT_EQ(e->Caret().line, 6);
  key(Qt::Key_E);
  key(Qt::Key_E);
  EXPECT_EQ(e->Caret().line, 4);
  key(Qt::Key_F);
  EXPECT_EQ(e->Caret().col, 7);
  key(Qt::Key_A);
  EXPECT_EQ(e->Caret().col, 1);
  key(Qt::Key_Q);
  key(Qt::Key_D, Qt::NoModifier);
  EXPECT_EQ(e->Caret().col, static_cast<int>(e->LineBytes(4).size()) + 1);
  key(Qt::Key_Q);
  key(Qt::Key_S);
  EXPECT_EQ(e->Caret().col, 1);
  key(Qt::Key_Q);
  key(Qt::Key_C);
  EXPECT_EQ(e->Caret().line, e->LineTotal());
  key(Qt::Key_Q);
  key(Qt::Key_R, Qt::NoModifier);
  EXPECT_EQ(e->Caret().line, 1);
  key(Qt::Key_C);
  EXPECT_GT(e->Caret().line, 5);
  key(Qt::Key_R);
  EXPECT_EQ(e->Caret().line, 1);
  // The matching bracket, a bookmark set and gone back to.
  e->SetCaret({3, 11});
  key(Qt::Key_Q);
  key(Qt::Key_BracketLeft, Qt::NoModifier);
  EXPECT_EQ(e->Caret().col, 13);
  key(Qt::Key_K);
  key(Qt::Key_2, Qt::NoModifier);
  e->SetCaret({40, 1});
  key(Qt::Key_Q);
  key(Qt::Key_2);
  EXPECT_EQ(e->Caret().line, 3);
  EXPECT_EQ(e->Caret().col, 13);
  // Ctrl+Y deletes the line; a block is marked, copied and deleted.
  const int lines = e->LineTotal();
  key(Qt::Key_Y);
  EXPECT_EQ(e->LineTotal(), lines - 1);
  EXPECT_EQ(e->LineBytes(3), "word4 next(4)");
  e->SetCaret({1, 1});
  key(Qt::Key_K);
  key(Qt::Key_B);
  e->SetCaret({1, 6});
  key(Qt::Key_K);
  key(Qt::Key_K);
  EXPECT_EQ(e->SelectedText(), "word1");
  e->SetCaret({2, 1});
  key(Qt::Key_K);
  key(Qt::Key_C);
  EXPECT_EQ(e->LineBytes(2), "word1word2 next(2)");
  key(Qt::Key_K);
  key(Qt::Key_Y);
  EXPECT_EQ(e->LineBytes(2), "word2 next(2)");
  // The user commands go to the main window.
  std::vector<int> commands;
  e->on_user_command = [&](int c) { commands.push_back(c); };
  key(Qt::Key_K);
  key(Qt::Key_R);
  key(Qt::Key_K);
  key(Qt::Key_W, Qt::NoModifier);
  EXPECT_EQ(commands, (std::vector<int>{256, 257}));
  // Without the option the keys are the editor's own again.
  options.wordstar = false;
  e->ApplyEditorOptions(options);
  e->SetCaret({5, 3});
  key(Qt::Key_D);
  EXPECT_EQ(e->Caret().col, 3);
}

TEST_F(EditorTest, TheWheelScrollsTheLinesTheDesktopSays) {
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";
  auto e = Make(text);
  const int saved = QApplication::wheelScrollLines();
  QApplication::setWheelScrollLines(5);
  auto wheel = [&](int delta) {
    QWheelEvent event(QPointF(50, 50), e->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(e->viewport(), &event);
  };
  wheel(-120);
  EXPECT_EQ(e->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 5);
  wheel(-60);
  EXPECT_EQ(e->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 5);
  wheel(-60);
  EXPECT_EQ(e->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 10);
  wheel(240);
  EXPECT_EQ(e->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 0);
  QApplication::setWheelScrollLines(saved);
}

TEST_F(EditorTest, SavingKeepsABackupAndAFailingDiskLosesNothing) {
  const std::string dir = test::MakeTempDir("edsave");
  const std::string file = dir + "/prog.c";
  ASSERT_TRUE(WriteFileAtomic(file, "first version\n"));
  auto e = Make("");
  std::string error;
  ASSERT_TRUE(e->Load(file, &error));
  e->SetBytes("second version\n");
  ASSERT_TRUE(e->Save(file, &error)) << error;
  EXPECT_EQ(test::ReadText(file), "second version\n");
  EXPECT_EQ(test::ReadText(dir + "/prog.c.bak"), "first version\n");
  EXPECT_FALSE(e->Modified());
  // A disk that fills up while the new text is written: the save fails, the file and its
  // backup stay as they were, and the page keeps its changes.
  e->SetBytes(std::string(20000, 'x') + "\n");
  signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small{4096, old_limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = e->Save(file, &error);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(saved);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(e->Modified());
  EXPECT_EQ(test::ReadText(file), "second version\n");
  EXPECT_EQ(test::ReadText(dir + "/prog.c.bak"), "first version\n");
  int entries = 0;
  for (auto& f : std::filesystem::directory_iterator(dir)) entries += f.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 2);
}

TEST_F(EditorTest, GutterMarksAndMargins) {
  auto e = Make("a\nb\nc\nd\n");
  e->SetDebug(true);
  e->SetShowNewMargin(false);
  EXPECT_TRUE(e->ShowNewMargin());  // not while debugging
  int before = e->RepaintCount();
  e->SetExecutionLine(3);
  EXPECT_GT(e->RepaintCount(), before);
  before = e->RepaintCount();
  e->SetExecutionLine(3);
  EXPECT_EQ(e->RepaintCount(), before);
  EXPECT_EQ(e->markersAtLine(2), 2u);
  // On a breakpoint line the execution mark is drawn last (the higher marker number), on top.
  e->SetBreakpointMark(3, true);
  EXPECT_EQ(e->markersAtLine(2), 3u);
  e->SetBreakpointMark(3, false);
  // Without the debug display no mark is left in the text (it would paint the line's background).
  e->SetDebug(false);
  EXPECT_EQ(e->markersAtLine(2), 0u);
  EXPECT_EQ(e->ExecutionLine(), 3);
  e->SetDebug(true);
  EXPECT_EQ(e->markersAtLine(2), 2u);
  e->SetBreakpointMark(2, true);
  e->SetBreakpointMark(4, true);
  e->SetBreakpointMark(2, false);
  EXPECT_EQ(e->BreakpointLines(), (std::set<int>{4}));
  e->ClearBreakpointMarks();
  EXPECT_TRUE(e->BreakpointLines().empty());
  e->SetDebug(false);
  e->SetShowNewMargin(false);
  EXPECT_EQ(e->marginWidth(0), 0);
  EditorOptions numbers;
  numbers.line_numbers = true;
  e->ApplyEditorOptions(numbers);
  EXPECT_GT(e->marginWidth(1), 0);
  EXPECT_EQ(e->marginWidth(0), 25 + 4);
}

// A double-click in the gutter of a file being debugged is on the line under the pointer, also
// on the last rows the view shows: its first click selects the line (the caret goes below it), and
// the view scrolled to show the caret before the second click came, so the breakpoint went to a
// line further down; then the second click selected that other line. The view stays still.
TEST_F(EditorTest, AGutterDoubleClickOnTheLastRowsIsOnThatLine) {
  std::string text;
  for (int l = 1; l <= 200; ++l) text += "int v" + std::to_string(l) + ";\n";
  auto e = Make(text);
  e->SetDebug(true);
  std::vector<int> toggled;
  e->on_gutter_double_click = [&](int line) { toggled.push_back(line); };
  QApplication::processEvents();
  const int rows = static_cast<int>(e->SendScintilla(Sci::SCI_LINESONSCREEN));
  ASSERT_GT(rows, 4);
  const int x = e->marginWidth(0) / 2 + 1;
  for (const int from_bottom : {1, 2, 3}) {
    SCOPED_TRACE(from_bottom);
    e->SetTopLine(20);
    QApplication::processEvents();
    const int top = e->firstVisibleLine();
    const int line = top + rows - from_bottom + 1;  // the row's line (lines count from 1)
    const int y = static_cast<int>(e->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL,
                                                    e->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1)))) +
                  3;
    toggled.clear();
    // As a user's double-click comes: a click, then the second press as a double-click.
    QTest::mouseClick(e->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    QApplication::processEvents();
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(x, y), e->viewport()->mapToGlobal(QPointF(x, y)),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(e->viewport(), &second);
    QTest::mouseRelease(e->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    QApplication::processEvents();
    EXPECT_EQ(toggled, std::vector<int>{line});
    // The view did not move between the clicks, and the line stays selected, the caret with it.
    EXPECT_EQ(e->firstVisibleLine(), top);
    EXPECT_EQ(e->Selection(), (std::pair<TextPos, TextPos>{{line, 1}, {line + 1, 1}}));
    EXPECT_EQ(e->CaretLine(), line + 1);
  }
}

TEST_F(EditorTest, KeepsBytesLineEndsAndShowsLines) {
  std::string dir = test::MakeTempDir("jxeeditor");
  std::string file = dir + "/a.c";
  ASSERT_TRUE(WriteFileAtomic(file, "int a;\r\n// caf\xE9\r\nint b;\r\n"));
  auto e = Make("");
  ASSERT_TRUE(e->Load(file, nullptr));
  EXPECT_FALSE(e->Modified());
  e->SelectLineRange(2, 4, 8);
  EXPECT_EQ(e->SelectedText(), "caf\xE9");
  EXPECT_EQ(e->CaretColumn(), 8);
  e->SelectLineRange(3, -1, -1);
  e->InsertAtCaret("x\r\ny");
  EXPECT_TRUE(e->Modified());
  ASSERT_TRUE(e->Save(file, nullptr));
  EXPECT_EQ(test::ReadText(file), "int a;\r\n// caf\xE9\r\nx\r\ny\r\n");
  EXPECT_FALSE(e->Modified());
  e->ShowLine(2, false, true);
  EXPECT_EQ(e->SelectedText(), "// caf\xE9\r\n");
}

TEST_F(EditorTest, DroppedTextIsInsertedAndSelectedAndFilesAreLeftToTheNotebook) {
  auto e = Make("alpha beta gamma");
  e->Select({1, 1}, {1, 6});
  QMimeData text;
  text.setText("XY");
  long pos = 11;
  QPoint at(static_cast<int>(e->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, pos)) + 1,
            static_cast<int>(e->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, pos)) + 5);
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(e->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(e->viewport(), &drop);
  EXPECT_EQ(e->LineBytes(1), "alpha beta XYgamma");
  EXPECT_EQ(e->SelectedText(), "XY");

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/tmp/some.c")});
  files.setText("/tmp/some.c");
  QDragEnterEvent file_enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  file_enter.setAccepted(false);
  QApplication::sendEvent(e->viewport(), &file_enter);
  EXPECT_FALSE(file_enter.isAccepted());
}

TEST_F(EditorTest, DifferenceViewerAndTextEditorTypes) {
  auto d = Make("Comparing a and b\nD old\nI new\n  same", EditorForm::kCompare);
  EXPECT_EQ(d->Type(), EditorType::kDiffViewer);
  EXPECT_TRUE(d->ReadOnly());
  EXPECT_EQ(d->LineClasses(2)[0], 1);
  EXPECT_EQ(d->LineClasses(3)[0], 2);
  EXPECT_EQ(d->LineClasses(4)[0], 0);
  EXPECT_EQ(d->SendScintilla(Sci::SCI_STYLEGETBACK, 1UL), 0x0000FFL);
  auto t = Make("int x;", EditorForm::kText);
  t->SetEditorType(EditorType::kSyntaxColouring);
  EXPECT_EQ(t->Type(), EditorType::kText);
  EditorOptions plain;
  plain.syntax_highlighting = false;
  auto n = Make("int x;", EditorForm::kSource, plain);
  EXPECT_EQ(n->Type(), EditorType::kNormal);
  n->ApplyEditorOptions(EditorOptions());
  EXPECT_EQ(n->Type(), EditorType::kSyntaxColouring);
}

TEST_F(EditorTest, ReindentCommand) {
  auto e = Make("if (a)\nx = 1;\ny = 2;\n");
  e->IndentSelection();  // no selection: nothing
  EXPECT_EQ(e->LineBytes(2), "x = 1;");
  e->Select({1, 1}, {3, 7});
  e->IndentSelection();
  EXPECT_EQ(Lines(*e), (std::vector<std::string>{"if (a)", "   x = 1;", "y = 2;", ""}));
  // A macro whose continued lines end in operators: each continued line one level in, up to the
  // first line without a backslash.
  auto d = Make("#define SUM(a, b) \\\n      (a) + \\\n(b) * \\\n  2\nint z;\n");
  d->Select({1, 1}, {5, 7});
  d->IndentSelection();
  EXPECT_EQ(Lines(*d), (std::vector<std::string>{"#define SUM(a, b) \\", "   (a) + \\", "   (b) * \\", "   2", "int z;", ""}));
}

TEST_F(EditorTest, ScreenshotOfAColouredFile) {
  std::optional<std::string> blink = ReadFileBytes(test::SourcePath("tavc/examples/blink.c"));
  ASSERT_TRUE(blink.has_value());
  EditorOptions o;
  o.line_numbers = true;
  auto e = Make(*blink, EditorForm::kSource, o);
  e->resize(900, 620);
  e->SetDebug(true);
  e->SetExecutionLine(22);
  e->SetBreakpointMark(27, true);
  e->SetCaret({20, 10});
  e->HighlightBracketAt({17, 16});
  QApplication::processEvents();
  EXPECT_TRUE(e->grab().save(QString::fromStdString(ScreenshotPath("jxe_source_editor"))));
}

TEST_F(EditorTest, PropertiesDialogHoldsEveryOption) {
  ScriptedUi ui;
  EditorPropertiesDialog dialog(keywords_, ui, nullptr);
  EditorOptions o;
  o.tab_size = 5;
  o.real_tabs = true;
  o.line_numbers = true;
  o.font_size = 12;
  o.colour_preset = 2;
  o.colours = Preset(2).scheme;
  dialog.LoadOptions(o);
  EditorOptions back = dialog.Options();
  EXPECT_EQ(back.tab_size, 5);
  EXPECT_TRUE(back.real_tabs);
  EXPECT_TRUE(back.line_numbers);
  EXPECT_EQ(back.font_size, 12);
  EXPECT_EQ(back.colours, Preset(2).scheme);
  EXPECT_TRUE(ui.asked.empty());

  // "Automatic" for the Font foreground stores none.
  dialog.ElementList()->setCurrentRow(kElementFont);
  dialog.ForegroundList()->setCurrentIndex(0);
  emit dialog.ForegroundList()->activated(0);
  EXPECT_EQ(dialog.Options().colours.Fg(kElementFont), kNoColour);
  // A preset replaces the scheme.
  dialog.PresetList()->setCurrentIndex(3);
  emit dialog.PresetList()->activated(3);
  EXPECT_EQ(dialog.Options().colours, Preset(3).scheme);

  // Letters cannot be typed into the font size; a tab size that is no number is reported.
  dialog.FontSize()->lineEdit()->clear();
  QTest::keyClicks(dialog.FontSize()->lineEdit(), "1x2");
  EXPECT_EQ(dialog.FontSize()->currentText(), "12");
  dialog.TabSizeField()->setText("three");
  EXPECT_EQ(dialog.Options().tab_size, 1);
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text, "Error converting the value to integer in Tab size");

  dialog.Pages()->setCurrentIndex(2);
  dialog.show();
  QApplication::processEvents();
  EXPECT_TRUE(dialog.grab().save(QString::fromStdString(ScreenshotPath("jxe_editor_properties"))));
}

// The call tree's page: the file's code-page-437 box characters are painted as the box
// characters they are, where the file puts them, and the page gives the file's bytes back.
TEST_F(EditorTest, TheCallTreePagePaintsItsBoxCharacters) {
  const std::string tree = "\xC0\xC4tree\r\n   \xC0\xC4MAIN\r\n      \xC3\xC4MIDDLE\r\n      \xB3  \xC0\xC4LEAF\r\n      \xC0\xC4OTHER\r\n";
  EditorOptions ocean;
  ocean.colours = Preset(3).scheme;
  ocean.font_size = 13;
  // Read from its file, the page switched to the box characters before it was ever painted.
  const std::string file = test::MakeTempDir("calltree") + "/prog.tre";
  ASSERT_TRUE(WriteFileAtomic(file, tree));
  auto e = std::make_unique<SourceEditor>(EditorForm::kReadOnly, ocean, keywords_, nullptr);
  e->resize(700, 400);
  ASSERT_TRUE(e->Load(file, nullptr));
  e->SetTerminalFont();
  e->show();
  QApplication::processEvents();
  EXPECT_EQ(e->Bytes(), tree);
  EXPECT_EQ(e->LineBytes(4), "      \xB3  \xC0\xC4LEAF");
  EXPECT_EQ(e->text(3), QString::fromUtf8("      \u2502  \u2514\u2500LEAF\r\n"));
  EXPECT_FALSE(e->Modified());
  // The vertical line of line 4 stands in column 7: ink down the middle of that cell, which
  // line 3's branch has too.
  const QImage shown = e->viewport()->grab().toImage();
  const int cell = static_cast<int>(e->SendScintilla(Sci::SCI_TEXTWIDTH, 0UL, "x"));
  const int x = static_cast<int>(e->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, e->SendScintilla(Sci::SCI_POSITIONFROMLINE, 3UL))) + 6 * cell + cell / 2;
  const int height = static_cast<int>(e->SendScintilla(Sci::SCI_TEXTHEIGHT, 0UL));
  const QColor paper = shown.pixelColor(shown.width() - 5, shown.height() - 5);
  for (int line : {2, 3}) {
    int ink = 0;
    for (int dx = -1; dx <= 1; ++dx)
      for (int y = line * height; y < (line + 1) * height; ++y) ink += shown.pixelColor(x + dx, y) != paper ? 1 : 0;
    EXPECT_GT(ink, height / 2) << "no line drawn in line " << line + 1;
  }
  EXPECT_TRUE(shown.save(QString::fromStdString(ScreenshotPath("jxe_call_tree_box_characters"))));
}

}  // namespace
}  // namespace jx::ide
