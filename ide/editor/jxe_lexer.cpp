#include "ide/editor/jxe_lexer.h"

#include <Qsci/qsciscintilla.h>

#include <vector>

namespace jx::ide {

QColor ToQColor(uint32_t c) { return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)); }

namespace {

std::string LineText(QsciScintilla* ed, long line, long* start, long* next) {
  *start = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
  long end = ed->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
  long count = ed->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
  *next = line + 1 < count ? ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line + 1)
                           : ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  std::vector<char> buffer(static_cast<size_t>(end - *start) + 1, 0);
  ed->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, *start, end, buffer.data());
  return std::string(buffer.data(), static_cast<size_t>(end - *start));
}

}  // namespace

ColourLexer::ColourLexer(Keywords& keywords, QObject* parent) : QsciLexerCustom(parent), keywords_(keywords) {}

QString ColourLexer::description(int style) const {
  switch (style) {
    case kClassFont: return "Font";
    case kClassComment: return "Comments";
    case kClassKeyword: return "Keywords";
    case kClassPreprocessor: return "Preprocessors";
    default: return {};
  }
}

void ColourLexer::Apply(const ColourScheme& r, const QFont& font) {
  setDefaultFont(font);
  setDefaultColor(ToQColor(r.Fg(kElementFont)));
  setDefaultPaper(ToQColor(r.Bg(kElementFont)));
  for (int cls : {int(kClassFont), int(kClassComment), int(kClassKeyword), int(kClassPreprocessor)}) {
    int element = cls == kClassFont ? kElementFont : cls;
    setFont(font, cls);
    setColor(ToQColor(r.Fg(element)), cls);
    setPaper(ToQColor(r.Bg(element)), cls);
  }
}

void ColourLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed) return;
  keywords_.Refresh();
  long first = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
  long last = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end));
  bool open = first > 0 && ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, static_cast<unsigned long>(first - 1)) != 0;
  for (long line = first; line <= last; ++line) {
    long line_start = 0, next = 0;
    std::string text = LineText(ed, line, &line_start, &next);
    LineColours colours = ColourLine(text, open, keywords_);
    startStyling(static_cast<int>(line_start));
    size_t i = 0;
    while (i < colours.classes.size()) {
      size_t j = i;
      while (j < colours.classes.size() && colours.classes[j] == colours.classes[i]) ++j;
      setStyling(static_cast<int>(j - i), colours.classes[i]);
      i = j;
    }
    long eol = next - line_start - static_cast<long>(text.size());
    if (eol > 0) setStyling(static_cast<int>(eol), colours.comment_open ? kClassComment : kClassFont);
    ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(line), colours.comment_open ? 1L : 0L);
    open = colours.comment_open;
  }
}

DiffLexer::DiffLexer(QObject* parent) : QsciLexerCustom(parent) {}

QString DiffLexer::description(int style) const {
  switch (style) {
    case 0: return "Font";
    case 1: return "Deleted";
    case 2: return "Inserted";
    default: return {};
  }
}

void DiffLexer::Apply(const ColourScheme& r, const QFont& font) {
  setDefaultFont(font);
  setDefaultColor(ToQColor(r.Fg(kElementFont)));
  setDefaultPaper(ToQColor(r.Bg(kElementFont)));
  for (int s = 0; s < 3; ++s) {
    setFont(font, s);
    setEolFill(true, s);
  }
  setColor(ToQColor(r.Fg(kElementFont)), 0);
  setPaper(ToQColor(r.Bg(kElementFont)), 0);
  setColor(ToQColor(0xFFFFFF), 1);
  setPaper(ToQColor(0x0000FF), 1);
  setColor(ToQColor(0xFFFFFF), 2);
  setPaper(ToQColor(0x008000), 2);
}

void DiffLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed) return;
  long first = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
  long last = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end));
  for (long line = first; line <= last; ++line) {
    long line_start = 0, next = 0;
    std::string text = LineText(ed, line, &line_start, &next);
    int style = text.starts_with("D") ? 1 : text.starts_with("I") ? 2 : 0;
    startStyling(static_cast<int>(line_start));
    setStyling(static_cast<int>(next - line_start), style);
  }
}

}  // namespace jx::ide
