// Times the source editor on a file of one 10 MB line, as a C page with syntax colouring and
// bracket flashing: opening and showing it, End, Home, Ctrl+End, Ctrl+Home, a character typed
// at the line's end and at its start, a typed bracket, and the processor time the idle editor
// takes while it stays open. Every key goes through the editor's own key handling, as a user's
// does. The line ends with a bracket without a partner, so End puts the caret at a bracket whose
// partner is looked for over the whole line.
//
// Targets (Release build, build/release): the caret keys under 500 ms, a typed key under 2 s (the
// editing component lays the changed line out again, in pieces it has mostly measured before),
// the idle editor under 5 % of a processor. Before the long-line work End took seconds growing
// with the square of the line's length and a typed key took tens of seconds.
//
//   jx_long_line_bench [--megabytes N] [--idle-seconds S]
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "ide/editor/jxe_source_editor.h"

namespace {

using Sci = QsciScintillaBase;

// One line of C text of about SIZE bytes: declarations with brackets, strings, keywords and
// comments, so the colouring and the bracket matching have work on it.
std::string LongLine(size_t size) {
  static const char kPiece[] = "int v = (a[3] + f(b, \"s(\")) * c; /* note */ while (x) { y--; } ";
  std::string s;
  s.reserve(size + sizeof kPiece);
  while (s.size() < size) s += kPiece;
  // It ends with a bracket that has no partner, so End puts the caret at one whose partner is
  // looked for over the whole line.
  s.back() = ')';
  return s;
}

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Lets the editor do everything a key or a change leaves for later (painting, styling).
void Settle(QWidget& w) {
  w.repaint();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

double TimeKey(jx::ide::SourceEditor& editor, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
  QElapsedTimer t;
  t.start();
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(&editor, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(&editor, &release);
  Settle(editor);
  return Ms(t);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  size_t megabytes = 10;
  double idle_seconds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--idle-seconds") == 0) idle_seconds = std::strtod(argv[i + 1], nullptr);
  }
  QApplication app(argc, argv);
  jx::ide::Keywords keywords;
  jx::ide::EditorOptions options;
  options.syntax_highlighting = true;
  options.auto_highlight_brackets = true;
  jx::ide::SourceEditor editor(jx::ide::EditorForm::kSource, options, keywords, nullptr);
  editor.resize(1000, 700);
  editor.show();
  // The caret blinks in the editor that has the keys.
  editor.activateWindow();
  editor.setFocus();
  const std::string text = LongLine(megabytes << 20);

  QElapsedTimer t;
  t.start();
  editor.SetBytes(text);
  Settle(editor);
  const double open = Ms(t);

  const double end = TimeKey(editor, Qt::Key_End, Qt::NoModifier);
  const long at_end = editor.SendScintilla(Sci::SCI_GETCURRENTPOS);
  const double type_end = TimeKey(editor, Qt::Key_X, Qt::NoModifier, "x");
  const double home = TimeKey(editor, Qt::Key_Home, Qt::NoModifier);
  const double type_home = TimeKey(editor, Qt::Key_X, Qt::NoModifier, "x");
  const double doc_end = TimeKey(editor, Qt::Key_End, Qt::ControlModifier);
  const double doc_home = TimeKey(editor, Qt::Key_Home, Qt::ControlModifier);
  const double bracket = TimeKey(editor, Qt::Key_ParenLeft, Qt::NoModifier, "(");

  // The idle editor: its event loop runs with nothing to do.
  const double cpu_before = CpuSeconds();
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < static_cast<qint64>(idle_seconds * 1000)) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  const double idle_share = (CpuSeconds() - cpu_before) / idle_seconds;

  std::printf("line of %zu bytes (caret at the end: %ld)\n", text.size(), at_end);
  std::printf("open and show:            %9.1f ms\n", open);
  std::printf("End:                      %9.1f ms\n", end);
  std::printf("type at the end:          %9.1f ms\n", type_end);
  std::printf("Home:                     %9.1f ms\n", home);
  std::printf("type at the start:        %9.1f ms\n", type_home);
  std::printf("Ctrl+End:                 %9.1f ms\n", doc_end);
  std::printf("Ctrl+Home:                %9.1f ms\n", doc_home);
  std::printf("type a bracket:           %9.1f ms\n", bracket);
  std::printf("idle processor time:      %9.1f %%\n", idle_share * 100);
  const bool caret_ok = end < 500 && home < 500 && doc_end < 500 && doc_home < 500;
  const bool typing_ok = type_end < 2000 && type_home < 2000 && bracket < 2000;
  const bool ok = caret_ok && typing_ok && idle_share < 0.05;
  std::printf("%s\n", ok ? "caret keys under 500 ms, typed keys under 2 s, idle under 5 %"
                          : "a key or the idle editor missed its target");
  return ok ? 0 : 1;
}
