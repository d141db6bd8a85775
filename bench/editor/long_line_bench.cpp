// Times the source editor on a file of one long line, of 1 MB and of 10 MB, as a C page with
// syntax colouring and bracket flashing: opening the file and showing it, End, Home, Ctrl+End,
// Ctrl+Home, a character typed at the line's end, at its start and in its middle, Backspace and
// Delete, a typed bracket, a paste, an undo, saving the file, and the processor time the idle
// editor takes while it stays open. Every key goes through the editor's own key handling, as a
// user's does. The line ends with a bracket without a partner, so End puts the caret at a
// bracket whose partner is looked for over the whole line.
//
// Targets (Release build, build/release), for both lines: the caret keys under 500 ms, a typed
// key (typing, Backspace, Delete, paste, undo) shown within 50 ms, the idle editor under 5 % of
// a processor. Opening and saving are reported.
//
// --whole-lines lays every line out whole, as the editor did before it showed a long line
// through stretches of it, for comparison.
//
//   jx_long_line_bench [--megabytes N ...] [--idle-seconds S] [--whole-lines]
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ide/editor/jxe_source_editor.h"

namespace {

constexpr double kCaretTargetMs = 500;
constexpr double kTypedTargetMs = 50;
constexpr double kIdleTarget = 0.05;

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

struct Row {
  const char* name;
  bool typed;  // a typed key (else a caret key, or the opening)
  std::vector<double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::vector<size_t> sizes;
  double idle_seconds = 3;
  jx::ide::LongLineLimits limits;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--whole-lines") == 0) limits.threshold = limits.window = 1L << 40;
    if (i + 1 >= argc) continue;
    if (std::strcmp(argv[i], "--megabytes") == 0) sizes.push_back(std::strtoul(argv[++i], nullptr, 10));
    else if (std::strcmp(argv[i], "--idle-seconds") == 0) idle_seconds = std::strtod(argv[++i], nullptr);
  }
  if (sizes.empty()) sizes = {1, 10};
  QApplication app(argc, argv);
  jx::ide::Keywords keywords;
  jx::ide::EditorOptions options;
  options.syntax_highlighting = true;
  options.auto_highlight_brackets = true;

  std::vector<Row> rows = {{"open and show", false, {}}, {"End", false, {}},
                           {"type at the end", true, {}}, {"Home", false, {}},
                           {"type at the start", true, {}}, {"type in the middle", true, {}},
                           {"Backspace", true, {}}, {"Delete", true, {}},
                           {"Ctrl+End", false, {}}, {"Ctrl+Home", false, {}},
                           {"type a bracket", true, {}}, {"paste (Ctrl+V)", true, {}},
                           {"undo (Ctrl+Z)", true, {}}, {"save", false, {}}};
  const std::string folder = QDir::tempPath().toStdString() + "/jx_long_line_bench_" + std::to_string(QCoreApplication::applicationPid());
  QDir().mkpath(QString::fromStdString(folder));
  bool saved_whole = true;
  std::vector<double> idle_shares;
  for (size_t megabytes : sizes) {
    jx::ide::SourceEditor editor(jx::ide::EditorForm::kSource, options, keywords, nullptr, limits);
    editor.resize(1000, 700);
    editor.show();
    // The caret blinks in the editor that has the keys.
    editor.activateWindow();
    editor.setFocus();
    std::string text = LongLine(megabytes << 20);
    const std::string file = folder + "/line" + std::to_string(megabytes) + ".c";
    std::ofstream(file, std::ios::binary) << text;
    QElapsedTimer t;
    t.start();
    std::string error;
    if (!editor.Load(file, &error)) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
      return 2;
    }
    Settle(editor);
    size_t r = 0;
    rows[r++].ms.push_back(Ms(t));
    rows[r++].ms.push_back(TimeKey(editor, Qt::Key_End, Qt::NoModifier));
    rows[r++].ms.push_back(TimeKey(editor, Qt::Key_X, Qt::NoModifier, "x"));
    text += "x";
    rows[r++].ms.push_back(TimeKey(editor, Qt::Key_Home, Qt::NoModifier));
    rows[r++].ms.push_back(TimeKey(editor, Qt::Key_X, Qt::NoModifier, "x"));
    text.insert(0, "x");
    // The caret put in the middle of the line, as Go To Line or a search hit does.
    const int middle = static_cast<int>(text.size() / 2);
    editor.SetCaret({1, middle});
    Settle(editor);
    rows[r++].ms.push_back(TimeKey(editor, Qt::Key_X, Qt::NoModifier, "x"));
    text.insert(static_cast<size_t>(middle - 1), "x");
    rows[r++].ms.push_back(TimeKey(editor, Qt::Key_Backspace, Qt::NoModifier));
    text.erase(static_cast<size_t>(middle - 1), 1);
    rows[r++].ms.push_back(TimeKey(editor, Qt::Key_Delete, Qt::NoModifier));
    text.erase(static_cast<size_t>(middle - 1), 1);
    rows[r++].ms.push_back(TimeKey(editor, Qt::Key_End, Qt::ControlModifier));
    rows[r++].ms.push_back(TimeKey(editor, Qt::Key_Home, Qt::ControlModifier));
    rows[r++].ms.push_back(TimeKey(editor, Qt::Key_ParenLeft, Qt::NoModifier, "("));
    text.insert(0, "(");
    editor.SetCaret({1, middle});
    Settle(editor);
    QApplication::clipboard()->setText("pasted");
    rows[r++].ms.push_back(TimeKey(editor, Qt::Key_V, Qt::ControlModifier));
    rows[r++].ms.push_back(TimeKey(editor, Qt::Key_Z, Qt::ControlModifier));
    t.restart();
    if (!editor.Save(file, &error)) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
      return 2;
    }
    rows[r++].ms.push_back(Ms(t));
    // The file holds the text as edited, byte for byte.
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    saved_whole = saved_whole && written == text;

    // The idle editor: its event loop runs with nothing to do.
    const double cpu_before = CpuSeconds();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < static_cast<qint64>(idle_seconds * 1000)) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(10);
    }
    idle_shares.push_back((CpuSeconds() - cpu_before) / idle_seconds);
  }

  std::printf("%-24s", "line of");
  for (size_t megabytes : sizes) std::printf("%10zu MB", megabytes);
  std::printf("\n");
  bool ok = true;
  for (const Row& row : rows) {
    std::printf("%-24s", (std::string(row.name) + ":").c_str());
    for (double ms : row.ms) std::printf("%10.1f ms", ms);
    std::printf("\n");
    if (std::string(row.name) == "open and show" || std::string(row.name) == "save") continue;
    const double target = row.typed ? kTypedTargetMs : kCaretTargetMs;
    ok = ok && std::all_of(row.ms.begin(), row.ms.end(), [target](double ms) { return ms < target; });
  }
  std::printf("%-24s", "idle processor time:");
  for (double share : idle_shares) std::printf("%11.1f %%", share * 100);
  std::printf("\n");
  ok = ok && std::all_of(idle_shares.begin(), idle_shares.end(), [](double s) { return s < kIdleTarget; });
  QDir(QString::fromStdString(folder)).removeRecursively();
  if (!saved_whole) std::printf("a saved file differs from the text as edited\n");
  ok = ok && saved_whole;
  std::printf("%s\n", ok ? "caret keys under 500 ms, typed keys within 50 ms, idle under 5 %"
                          : "a key or the idle editor missed its target (caret keys 500 ms, typed keys 50 ms, idle 5 %)");
  return ok ? 0 : 1;
}
