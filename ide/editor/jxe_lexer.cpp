#include "ide/editor/jxe_lexer.h"

#include <Qsci/qsciscintilla.h>

#include <utility>

namespace jx::ide {

QColor ToQColor(uint32_t c) { return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)); }

namespace {

using Sci = QsciScintillaBase;

// The longest piece: under the 30 characters whose widths the editor keeps.
constexpr size_t kLongestPiece = 24;

// What a piece is made of: word characters, blanks, or one other character alone.
enum PieceKind { kWordPiece, kBlankPiece, kOtherPiece };

PieceKind KindOf(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '#' || c >= 0x80)
    return kWordPiece;
  return c == ' ' ? kBlankPiece : kOtherPiece;
}

// The text of LINE into TEXT (its memory used again: a line of megabytes is read at every
// change); START and NEXT receive the positions of its start and of the next line.
void LineText(QsciScintilla* ed, long line, std::string& text, long* start, long* next) {
  *start = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
  long end = ed->SendScintilla(Sci::SCI_GETLINEENDPOSITION, line);
  long count = ed->SendScintilla(Sci::SCI_GETLINECOUNT);
  *next = line + 1 < count ? ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, line + 1) : ed->SendScintilla(Sci::SCI_GETLENGTH);
  // A copy, with room for the terminating zero: a pointer into the document would move its gap,
  // which costs the next typed key a move of the text.
  text.resize(static_cast<size_t>(end - *start) + 1);
  ed->SendScintilla(Sci::SCI_GETTEXTRANGE, *start, end, text.data());
  text.resize(static_cast<size_t>(end - *start));
}

// Sets STYLES from document position START on.
void SetStyles(QsciScintilla* ed, long start, const std::string& styles) {
  if (styles.empty()) return;
  ed->SendScintilla(Sci::SCI_STARTSTYLING, static_cast<uintptr_t>(start), 0L);
  ed->SendScintilla(Sci::SCI_SETSTYLINGEX, static_cast<uintptr_t>(styles.size()), styles.data());
}

// The lines from the one holding START to the one holding END.
std::pair<long, long> LinesOf(QsciScintilla* ed, int start, int end) {
  return {ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start)),
          ed->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end))};
}

// Gives STYLE and its alias the font, colours and line-end filling.
void SetLook(QsciLexerCustom& lexer, int style, const QFont& font, const QColor& fg, const QColor& bg, bool eol_fill) {
  for (int s : {style, style | kStyleAlias}) {
    lexer.setFont(font, s);
    lexer.setColor(fg, s);
    lexer.setPaper(bg, s);
    lexer.setEolFill(eol_fill, s);
  }
}

// The description of an alias style is its class's.
QString AliasDescription(int style, QString (*of)(int)) { return of(ClassOfStyle(style)); }

QString ColourDescription(int style) {
  switch (style) {
    case kClassFont: return "Font";
    case kClassComment: return "Comments";
    case kClassKeyword: return "Keywords";
    case kClassPreprocessor: return "Preprocessors";
    default: return {};
  }
}

QString DiffDescription(int style) {
  switch (style) {
    case 0: return "Font";
    case 1: return "Deleted";
    case 2: return "Inserted";
    default: return {};
  }
}

QString PlainDescription(int style) { return style == 0 ? QString("Font") : QString(); }

}  // namespace

void AppendPieceStyles(std::string& styles, std::string_view text, const std::vector<uint8_t>* classes, uint8_t cls) {
  bool alias = true;
  size_t length = 0;
  PieceKind kind = kOtherPiece;
  uint8_t previous = 0;
  styles.reserve(styles.size() + text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const PieceKind k = KindOf(static_cast<unsigned char>(text[i]));
    const uint8_t c = classes && i < classes->size() ? (*classes)[i] : cls;
    if (i == 0 || k != kind || k == kOtherPiece || length >= kLongestPiece || c != previous) {
      alias = !alias;
      length = 0;
      kind = k;
    }
    ++length;
    previous = c;
    styles.push_back(static_cast<char>(alias ? c | kStyleAlias : c));
  }
}

ColourLexer::ColourLexer(Keywords& keywords, QObject* parent) : QsciLexerCustom(parent), keywords_(keywords) {}

QString ColourLexer::description(int style) const { return AliasDescription(style, ColourDescription); }

void ColourLexer::Apply(const ColourScheme& r, const QFont& font) {
  setDefaultFont(font);
  setDefaultColor(ToQColor(r.Fg(kElementFont)));
  setDefaultPaper(ToQColor(r.Bg(kElementFont)));
  for (int cls : {int(kClassFont), int(kClassComment), int(kClassKeyword), int(kClassPreprocessor)}) {
    int element = cls == kClassFont ? kElementFont : cls;
    SetLook(*this, cls, font, ToQColor(r.Fg(element)), ToQColor(r.Bg(element)), false);
  }
}

const HiddenEffect& ColourLexer::EffectOf(const LineStretch& hidden, int next, long line_length, const ColourState& entry) {
  // The effect depends on the stretch's characters (its id), the character after it and the
  // state it is entered with; not on where it stands, as hidden text never ends a line.
  for (const KnownEffect& k : effects_)
    if (k.id == hidden.id && k.next == next && k.entry == entry) return k.effect;
  // Kept for the stretches of the lines last coloured: a few states each.
  if (effects_.size() >= 64) effects_.erase(effects_.begin(), effects_.begin() + 32);
  const std::string_view text = stretches_->WholeText(hidden.text, hidden.text + hidden.length);
  effects_.push_back({hidden.id, next, entry, PassHidden(keywords_, text, hidden.at, next, line_length, entry)});
  return effects_.back().effect;
}

void ColourLexer::ColourStretches(const std::string& text, const std::vector<LineStretch>& stretches, bool open,
                                  LineColours& colours) {
  const LineStretch& last = stretches.back();
  const long line_length = last.at + last.length;
  LineColourer colourer(keywords_, line_length, LineStartState(open));
  colours.classes.clear();
  size_t shown = 0;
  for (size_t i = 0; i < stretches.size(); ++i) {
    const LineStretch& s = stretches[i];
    int next = -1;
    if (i + 1 < stretches.size()) {
      const std::string_view after = stretches_->WholeText(stretches[i + 1].text, stretches[i + 1].text + 1);
      if (!after.empty()) next = static_cast<unsigned char>(after[0]);
    }
    if (s.shown) {
      colourer.Shown(std::string_view(text).substr(shown, static_cast<size_t>(s.length)), s.at, next, colours.classes);
      shown += static_cast<size_t>(s.length);
    } else {
      colourer.Hidden(EffectOf(s, next, line_length, colourer.State()), colours.classes);
    }
  }
  colours.comment_open = colourer.CommentOpen();
}

namespace {

// The characters the widget holds of a line with hidden stretches (they differ only while the
// editor is changing the widget's text, which styles it again afterwards).
long ShownCharacters(const std::vector<LineStretch>& stretches) {
  long length = 0;
  for (const LineStretch& s : stretches)
    if (s.shown) length += s.length;
  return length;
}

}  // namespace

void ColourLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed) return;
  keywords_.Refresh();
  auto [first, last] = LinesOf(ed, start, end);
  bool open = first > 0 && ed->SendScintilla(Sci::SCI_GETLINESTATE, static_cast<unsigned long>(first - 1)) != 0;
  long from = -1;
  std::string& styles = buffers_.styles;
  std::string& text = buffers_.text;
  LineColours& colours = buffers_.colours;
  styles.clear();
  for (long line = first; line <= last; ++line) {
    long line_start = 0, next = 0;
    LineText(ed, line, text, &line_start, &next);
    if (from < 0) from = line_start;
    if (stretches_ && stretches_->Stretches(line, line_stretches_) && ShownCharacters(line_stretches_) == static_cast<long>(text.size()))
      ColourStretches(text, line_stretches_, open, colours);
    else
      ColourLine(text, open, keywords_, colours);
    AppendPieceStyles(styles, text, &colours.classes, kClassFont);
    const long eol = next - line_start - static_cast<long>(text.size());
    if (eol > 0) styles.append(static_cast<size_t>(eol), static_cast<char>(colours.comment_open ? kClassComment : kClassFont));
    ed->SendScintilla(Sci::SCI_SETLINESTATE, static_cast<unsigned long>(line), colours.comment_open ? 1L : 0L);
    open = colours.comment_open;
  }
  SetStyles(ed, from, styles);
}

DiffLexer::DiffLexer(QObject* parent) : QsciLexerCustom(parent) {}

QString DiffLexer::description(int style) const { return AliasDescription(style, DiffDescription); }

void DiffLexer::Apply(const ColourScheme& r, const QFont& font) {
  setDefaultFont(font);
  setDefaultColor(ToQColor(r.Fg(kElementFont)));
  setDefaultPaper(ToQColor(r.Bg(kElementFont)));
  SetLook(*this, 0, font, ToQColor(r.Fg(kElementFont)), ToQColor(r.Bg(kElementFont)), true);
  SetLook(*this, 1, font, ToQColor(0xFFFFFF), ToQColor(0x0000FF), true);
  SetLook(*this, 2, font, ToQColor(0xFFFFFF), ToQColor(0x008000), true);
}

void DiffLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed) return;
  auto [first, last] = LinesOf(ed, start, end);
  long from = -1;
  std::string& styles = buffers_.styles;
  std::string& text = buffers_.text;
  styles.clear();
  for (long line = first; line <= last; ++line) {
    long line_start = 0, next = 0;
    LineText(ed, line, text, &line_start, &next);
    if (from < 0) from = line_start;
    const uint8_t kind = text.starts_with("D") ? 1 : text.starts_with("I") ? 2 : 0;
    AppendPieceStyles(styles, text, nullptr, kind);
    styles.append(static_cast<size_t>(next - line_start) - text.size(), static_cast<char>(kind));
  }
  SetStyles(ed, from, styles);
}

PlainLexer::PlainLexer(QObject* parent) : QsciLexerCustom(parent) {}

QString PlainLexer::description(int style) const { return AliasDescription(style, PlainDescription); }

void PlainLexer::Apply(const ColourScheme& r, const QFont& font) {
  setDefaultFont(font);
  setDefaultColor(ToQColor(r.Fg(kElementFont)));
  setDefaultPaper(ToQColor(r.Bg(kElementFont)));
  SetLook(*this, 0, font, ToQColor(r.Fg(kElementFont)), ToQColor(r.Bg(kElementFont)), false);
}

void PlainLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed) return;
  auto [first, last] = LinesOf(ed, start, end);
  long from = -1;
  std::string& styles = buffers_.styles;
  std::string& text = buffers_.text;
  styles.clear();
  for (long line = first; line <= last; ++line) {
    long line_start = 0, next = 0;
    LineText(ed, line, text, &line_start, &next);
    if (from < 0) from = line_start;
    AppendPieceStyles(styles, text, nullptr, 0);
    styles.append(static_cast<size_t>(next - line_start) - text.size(), '\0');
  }
  SetStyles(ed, from, styles);
}

}  // namespace jx::ide
