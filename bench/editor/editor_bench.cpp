// Times the source editor on a generated C file of 20,000 lines: loading it, showing the first
// screen, scrolling to the end (which colours every line), an edit at the top that opens a
// block comment (the recolouring of what is on screen) and its undo, and colouring the whole
// text from scratch. A pause a user notices starts at about 100 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <string>

#include "ide/editor/jxe_source_editor.h"

namespace {

using Sci = QsciScintillaBase;

std::string MakeSource(int lines) {
  std::string s = "#include <18F452.h>\n";
  int n = 1;
  for (int f = 0; n < lines; ++f) {
    s += "/* function " + std::to_string(f) + "\n   keeps a count */\n";
    s += "int count" + std::to_string(f) + "(int a, long b) {\n";
    s += "   char* text = \"value /* not a comment */\"; // note\n";
    s += "   while (a > 0) { b += a--; }\n";
    s += "   return (int)b;\n}\n\n";
    n += 8;
  }
  return s;
}

double Ms(QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  jx::ide::Keywords keywords;
  jx::ide::SourceEditor editor(jx::ide::EditorForm::kSource, jx::ide::EditorOptions(), keywords, nullptr);
  editor.resize(1000, 700);
  editor.show();
  std::string text = MakeSource(20000);
  QElapsedTimer t;

  t.start();
  editor.SetBytes(text);
  editor.repaint();
  QApplication::processEvents();
  double open = Ms(t);

  t.restart();
  editor.SendScintilla(Sci::SCI_DOCUMENTEND);
  editor.repaint();
  QApplication::processEvents();
  double scroll = Ms(t);

  editor.SendScintilla(Sci::SCI_DOCUMENTSTART);
  editor.repaint();
  QApplication::processEvents();
  t.restart();
  editor.SendScintilla(Sci::SCI_INSERTTEXT, 0UL, "/*");
  editor.repaint();
  QApplication::processEvents();
  double edit = Ms(t);

  t.restart();
  editor.undo();
  editor.repaint();
  QApplication::processEvents();
  double undo = Ms(t);

  t.restart();
  editor.SendScintilla(Sci::SCI_CLEARDOCUMENTSTYLE);
  editor.SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
  double whole = Ms(t);

  std::printf("lines: %d\n", editor.LineTotal());
  std::printf("open and show the first screen: %8.1f ms\n", open);
  std::printf("scroll to the end (colours all): %8.1f ms\n", scroll);
  std::printf("open a comment at the top:       %8.1f ms\n", edit);
  std::printf("undo it:                         %8.1f ms\n", undo);
  std::printf("colour the whole text:           %8.1f ms\n", whole);
  bool ok = open < 100 && scroll < 100 && edit < 100 && undo < 100;
  std::printf("%s\n", ok ? "no step over 100 ms" : "a step took over 100 ms");
  return ok ? 0 : 1;
}
