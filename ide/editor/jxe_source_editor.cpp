#include "ide/editor/jxe_source_editor.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "ide/editor/jxe_codepage.h"
#include "ide/editor/jxe_reindent.h"
#include "ide/shell/jxw_file_kinds.h"

namespace jx::ide {

namespace {

using Sci = QsciScintillaBase;
// Scintilla draws a line's markers in the order of their numbers: the execution mark comes after
// the breakpoint so it stays visible on a breakpoint line.
constexpr int kBreakpointMarker = 0;
constexpr int kExecutionMarker = 1;
// Bookmark n is marker kFirstBookmarkMarker + n.
constexpr int kFirstBookmarkMarker = 2;
constexpr int kBookmarks = 10;
constexpr int kBookmarkMask = ((1 << kBookmarks) - 1) << kFirstBookmarkMarker;
// The marks stand left of the line numbers.
constexpr int kMarkMargin = 0;
constexpr int kLineNumberMargin = 1;
// The words whose measured widths the editor keeps.
constexpr unsigned long kMeasuredWords = 16384;
// A caret on a longer line does not blink: the editing component goes through the whole line
// for each repaint of it, and a blinking caret repaints it twice a second.
constexpr long kSteadyCaretLineLength = 65536;

std::string DetectLineEnd(const std::string& text) {
  size_t at = text.find_first_of("\r\n");
  if (at == std::string::npos || text[at] == '\n') return "\n";
  return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

// The gutter glyph of bookmark N: its digit on a small tag.
QImage BookmarkGlyph(int n) {
  QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0, 0, 128));
  p.setBrush(QColor(255, 255, 160));
  p.drawRoundedRect(QRectF(0.5, 0.5, 11, 11), 2, 2);
  QFont font = p.font();
  font.setPixelSize(10);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(0, 0, 12, 12), Qt::AlignCenter, QString::number(n));
  return image;
}

bool IsBracketChar(int c) { return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}'; }

bool IsCaretMovement(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return !(e->modifiers() & Qt::ShiftModifier) || e->key() == Qt::Key_Up;
    default:
      return false;
  }
}

// The key of a key event as the key tables name it: a letter (upper case), a digit, '[' or ']'
// whatever the modifiers; 0 for any other key.
char TableKey(const QKeyEvent* e) {
  const int k = e->key();
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<char>('A' + (k - Qt::Key_A));
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<char>('0' + (k - Qt::Key_0));
  if (k == Qt::Key_BracketLeft) return '[';
  if (k == Qt::Key_BracketRight) return ']';
  return 0;
}

bool IsModifierKey(int key) {
  return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta;
}

}  // namespace

QFont EditorFont(const EditorOptions& o) {
  QFont font(QString::fromStdString(o.font_name), o.font_size);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  if (!QFontInfo(font).fixedPitch() ||
      QFontInfo(font).family().compare(QString::fromStdString(o.font_name), Qt::CaseInsensitive) != 0) {
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(o.font_size);
  }
  font.setBold(o.bold);
  font.setItalic(o.italic);
  font.setUnderline(o.underline);
  return font;
}

SourceEditor::SourceEditor(EditorForm form, const EditorOptions& options, Keywords& keywords, QWidget* parent,
                           LongLineLimits limits)
    : QsciScintilla(parent), limits_(limits), options_(options), keywords_(keywords) {
  setUtf8(false);
  SendScintilla(Sci::SCI_SETCODEPAGE, 0L);
  colour_lexer_ = new ColourLexer(keywords_, this);
  diff_lexer_ = new DiffLexer(this);
  plain_lexer_ = new PlainLexer(this);
  SetUpWholeText();
  // A long line is laid out once and kept while it is on screen or holds the caret, not again
  // at each caret move or repaint; the widths of the words measured (the lexers cut lines into
  // words, see jxe_lexer.h) are kept for many words.
  SendScintilla(Sci::SCI_SETLAYOUTCACHE, static_cast<unsigned long>(Sci::SC_CACHE_PAGE));
  SendScintilla(Sci::SCI_SETPOSITIONCACHE, kMeasuredWords);
  flash_.setSingleShot(true);
  flash_.setInterval(400);
  connect(&flash_, &QTimer::timeout, this, [this] { ClearHighlight(); });
  caret_period_ = SendScintilla(Sci::SCI_GETCARETPERIOD);
  connect(this, &QsciScintilla::cursorPositionChanged, this, [this](int, int) {
    UpdateCaretBlink();
    NoteCaretMoved();
  });
  connect(this, &QsciScintilla::textChanged, this, [this] {
    ClearHighlight();
    if (!block_edit_ && view_only_ == 0) block_begin_ = block_end_ = -1;
  });
  connect(this, &QsciScintillaBase::SCN_CHARADDED, this, [this](int c) {
    SyncSelectionFromView();
    AutoIndent(c);
    if (c == '}' && options_.auto_place_brace && !isReadOnly()) PlaceTypedBrace();
  });
  // Ctrl+] and Ctrl+Shift+] are the main window's Match Brace keys; the editor's own paragraph
  // commands would otherwise take them first.
  for (int key : {(Qt::CTRL | Qt::Key_BracketRight).toCombined(), (Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight).toCombined()}) {
    if (QsciCommand* command = standardCommands()->boundTo(key)) {
      if (command->key() == key) command->setKey(0);
      else command->setAlternateKey(0);
    }
  }
  markerDefine(QsciScintilla::RightArrow, kExecutionMarker);
  markerDefine(QsciScintilla::Circle, kBreakpointMarker);
  setMarkerBackgroundColor(QColor(Qt::red), kBreakpointMarker);
  setMarkerBackgroundColor(QColor(Qt::yellow), kExecutionMarker);
  for (int n = 0; n < kBookmarks; ++n) markerDefine(BookmarkGlyph(n), kFirstBookmarkMarker + n);
  SendScintilla(Sci::SCI_SETMARGINTYPEN, kLineNumberMargin, static_cast<long>(Sci::SC_MARGIN_NUMBER));
  SendScintilla(Sci::SCI_SETMARGINTYPEN, kMarkMargin, static_cast<long>(Sci::SC_MARGIN_SYMBOL));
  setMarginMarkerMask(kLineNumberMargin, 0);
  setWrapMode(QsciScintilla::WrapNone);
  switch (form) {
    case EditorForm::kSource: type_ = EditorType::kNormal; break;
    case EditorForm::kText: type_ = EditorType::kText; break;
    case EditorForm::kCompare: type_ = EditorType::kDiffViewer; break;
    case EditorForm::kReadOnly: type_ = EditorType::kAdvancedViewer; break;
  }
  EditorType initial = type_;
  type_ = EditorType::kNormal;
  SetEditorType(initial);
  ApplyEditorOptions(options_);
}

SourceEditor::~SourceEditor() { setLexer(nullptr); }

void SourceEditor::SetEditorType(EditorType type) {
  if (type_ == EditorType::kText) return;
  type_ = type;
  switch (type) {
    case EditorType::kSyntaxColouring:
      setLexer(colour_lexer_);
      setReadOnly(false);
      break;
    case EditorType::kDiffViewer:
      setLexer(diff_lexer_);
      setReadOnly(true);
      break;
    case EditorType::kAdvancedViewer:
      setLexer(plain_lexer_);
      setReadOnly(true);
      break;
    case EditorType::kNormal:
    case EditorType::kText:
      setLexer(plain_lexer_);
      setReadOnly(false);
      break;
  }
  ApplyColours();
}

void SourceEditor::SetTerminalFont() {
  if (!terminal_font_) {
    // The font's character set is code page 437: the page holds the file's characters as
    // Unicode, and gives its bytes back as the file has them.
    const std::string bytes = Bytes();
    const bool modified = Modified();
    terminal_font_ = true;
    setUtf8(true);
    whole_->SendScintilla(Sci::SCI_SETCODEPAGE, static_cast<long>(Sci::SC_CP_UTF8));
    SetBytes(bytes);
    undo_.Clear();
    // The page keeps saying whether it holds changes.
    if (modified) undo_.ForgetSavePoint();
  }
  ApplyColours();
}

void SourceEditor::ApplyColours() {
  ColourScheme r = options_.colours.Resolved();
  QFont font = EditorFont(options_);
  if (terminal_font_) {
    // The call-tree view's fixed font, plain, at the editor's size.
    QFont terminal("Terminal", font.pointSize());
    terminal.setStyleHint(QFont::TypeWriter);
    terminal.setFixedPitch(true);
    // Where the system has no such font, its fixed font (which has the box-drawing characters).
    if (QFontInfo(terminal).family().compare("Terminal", Qt::CaseInsensitive) != 0) {
      terminal = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      terminal.setPointSize(font.pointSize());
    }
    font = terminal;
  }
  colour_lexer_->Apply(r, font);
  diff_lexer_->Apply(r, font);
  plain_lexer_->Apply(r, font);
  if (!lexer()) {
    setFont(font);
    setColor(ToQColor(r.Fg(kElementFont)));
    setPaper(ToQColor(r.Bg(kElementFont)));
  } else {
    // QScintilla copies a lexer's styles when it is set.
    QsciLexer* current = lexer();
    setLexer(nullptr);
    setLexer(current);
  }
  setSelectionForegroundColor(ToQColor(r.Fg(kElementSelection)));
  setSelectionBackgroundColor(ToQColor(r.Bg(kElementSelection)));
  setCaretForegroundColor(ToQColor(r.Fg(kElementFont)));
  SendScintilla(Sci::SCI_STYLESETFORE, static_cast<unsigned long>(Sci::STYLE_BRACELIGHT), ToQColor(r.Fg(kElementBraceMatching)));
  SendScintilla(Sci::SCI_STYLESETBACK, static_cast<unsigned long>(Sci::STYLE_BRACELIGHT), ToQColor(r.Bg(kElementBraceMatching)));
  UpdateMargins();
}

void SourceEditor::ApplyEditorOptions(const EditorOptions& o) {
  options_ = o;
  SendScintilla(Sci::SCI_SETHSCROLLBAR, o.hscroll ? 1UL : 0UL);
  SendScintilla(Sci::SCI_SETVSCROLLBAR, o.vscroll ? 1UL : 0UL);
  setIndentationsUseTabs(o.real_tabs);
  setTabWidth(o.tab_size);
  whole_->SendScintilla(Sci::SCI_SETTABWIDTH, static_cast<unsigned long>(o.tab_size));
  whole_->SendScintilla(Sci::SCI_SETUSETABS, o.real_tabs ? 1UL : 0UL);
  // The editor indents a new line itself, from the whole text (see AutoIndent).
  setAutoIndent(false);
  if (type_ == EditorType::kNormal || type_ == EditorType::kSyntaxColouring)
    SetEditorType(o.syntax_highlighting ? EditorType::kSyntaxColouring : EditorType::kNormal);
  line_numbers_ = o.line_numbers;
  SetShowNewMargin(o.left_margin_visible);
  if (show_new_margin_) left_margin_ = o.left_margin_width;
  if (o.right_margin_visible) {
    setEdgeMode(QsciScintilla::EdgeLine);
    setEdgeColumn(o.right_margin);
    setEdgeColor(palette().color(QPalette::Button));
  } else {
    setEdgeMode(QsciScintilla::EdgeNone);
  }
  ApplyColours();
}

void SourceEditor::UpdateMargins() {
  QFontMetrics metrics(EditorFont(options_));
  int w = metrics.horizontalAdvance('H');
  setMarginWidth(kLineNumberMargin, line_numbers_ ? 5 * w + 5 : 0);
  setMarginWidth(kMarkMargin, show_new_margin_ ? left_margin_ + 4 : 0);
  setMarginsBackgroundColor(show_new_margin_ ? palette().color(QPalette::Button)
                                             : ToQColor(options_.colours.Resolved().Bg(kElementFont)));
  UpdateMarkers();
}

void SourceEditor::UpdateMarkers() {
  // The marks show while the margin is shown and the debugger works on this file. Hidden marks
  // are taken out of the text: Scintilla paints a marker that no margin shows as the line's
  // background.
  bool show = show_new_margin_ && debug_ && left_margin_ + 4 > 3;
  // Bookmarks show whenever the margin does.
  int bookmarks = show_new_margin_ ? kBookmarkMask : 0;
  setMarginMarkerMask(kMarkMargin, (1 << kExecutionMarker) | (1 << kBreakpointMarker) | bookmarks);
  if (show != marks_shown_) {
    marks_shown_ = show;
    markerDeleteAll(kExecutionMarker);
    markerDeleteAll(kBreakpointMarker);
    if (show) {
      if (execution_line_ > 0) markerAdd(execution_line_ - 1, kExecutionMarker);
      for (int line : breakpoints_) markerAdd(line - 1, kBreakpointMarker);
    }
  }
  ++repaints_;
}

void SourceEditor::SetShowNewMargin(bool show) {
  if (!show && debug_) return;
  show_new_margin_ = show;
  if (!show) left_margin_ = 0;
  UpdateMargins();
}

void SourceEditor::SetDebug(bool debug) {
  if (debug == debug_) return;
  debug_ = debug;
  show_new_margin_ = true;
  UpdateMargins();
}

void SourceEditor::SetExecutionLine(int line) {
  if (line == execution_line_) return;
  markerDeleteAll(kExecutionMarker);
  execution_line_ = line;
  if (line > 0 && marks_shown_) markerAdd(line - 1, kExecutionMarker);
  ++repaints_;
}

void SourceEditor::SetBreakpointMark(int line, bool on) {
  bool present = breakpoints_.count(line) != 0;
  if (on && !present) {
    breakpoints_.insert(line);
    if (marks_shown_) markerAdd(line - 1, kBreakpointMarker);
  } else if (!on && present) {
    breakpoints_.erase(line);
    markerDelete(line - 1, kBreakpointMarker);
  }
  ++repaints_;
}

void SourceEditor::SetBookmark(int n, int line, int column) {
  if (n < 0 || n >= kBookmarks) return;
  markerDeleteAll(kFirstBookmarkMarker + n);
  bookmark_columns_[n] = 0;
  if (line < 1 || line > LineTotal()) return;
  markerAdd(line - 1, kFirstBookmarkMarker + n);
  bookmark_columns_[n] = std::max(1, column);
}

std::pair<int, int> SourceEditor::Bookmark(int n) const {
  if (n < 0 || n >= kBookmarks) return {0, 1};
  long line = SendScintilla(Sci::SCI_MARKERNEXT, 0UL, static_cast<long>(1 << (kFirstBookmarkMarker + n)));
  if (line < 0) return {0, 1};
  return {static_cast<int>(line) + 1, bookmark_columns_[n]};
}


void SourceEditor::ClearBreakpointMarks() {
  breakpoints_.clear();
  markerDeleteAll(kBreakpointMarker);
  ++repaints_;
}

// --- text -----------------------------------------------------------------------------------

int SourceEditor::LineTotal() const { return static_cast<int>(whole_->SendScintilla(Sci::SCI_GETLINECOUNT)); }

std::string SourceEditor::TextRange(long from, long to) const {
  const std::string text = WholeRange(from, to);
  return terminal_font_ ? Utf8ToCp437(text) : text;
}

std::string SourceEditor::Bytes() const { return TextRange(0, WholeLength()); }

std::string SourceEditor::LineBytes(int line) const {
  if (line < 1 || line > LineTotal()) return {};
  long start = whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
  long end = whole_->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line - 1));
  return TextRange(start, end);
}

void SourceEditor::SetBytes(const std::string& bytes) {
  const std::string text = terminal_font_ ? Cp437ToUtf8(bytes) : bytes;
  // One step of the history, as the text it replaced can be had back.
  undo_.BeginGroup();
  if (WholeLength() > 0) undo_.Record({false, 0, WholeRange(0, WholeLength())}, true);
  if (!text.empty()) undo_.Record({true, 0, text}, true);
  undo_.EndGroup();
  SetWholeText(text);
  UpdateCaretBlink();
}

void SourceEditor::UpdateCaretBlink() {
  const long line = whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret_text_));
  const bool steady = whole_->SendScintilla(Sci::SCI_LINELENGTH, static_cast<unsigned long>(line)) > kSteadyCaretLineLength;
  const long period = steady ? 0 : caret_period_;
  if (SendScintilla(Sci::SCI_GETCARETPERIOD) != period) SendScintilla(Sci::SCI_SETCARETPERIOD, static_cast<unsigned long>(period));
}

bool SourceEditor::Load(const std::string& file, std::string* error) {
  std::string why;
  std::optional<std::string> bytes = ReadNamedFile(file, bounds::kSource, &why);
  if (!bytes) {
    if (error) *error = "the file cannot be read: " + why;
    return false;
  }
  std::string eol = DetectLineEnd(*bytes);
  setEolMode(eol == "\r\n" ? EolWindows : eol == "\r" ? EolMac : EolUnix);
  int top = firstVisibleLine();
  SetBytes(*bytes);
  undo_.Clear();
  undo_.SetSavePoint();
  SendScintilla(Sci::SCI_SETSAVEPOINT);
  setFirstVisibleLine(top);
  file_ = file;
  return true;
}

bool SourceEditor::Save(const std::string& file, std::string* error) {
  // A file marked read-only (when it was opened or since) is not replaced, though its folder
  // would let a new file take its name.
  if (FileMarkedReadOnly(file)) {
    if (error) *error = kReadOnlyMark;
    return false;
  }
  // The file's previous version is kept as its backup; a failure leaves both whole.
  if (!WriteFileWithBackup(file, Bytes(), BackupFileName(file), error)) return false;
  undo_.SetSavePoint();
  SendScintilla(Sci::SCI_SETSAVEPOINT);
  return true;
}

bool SourceEditor::Modified() const { return !undo_.AtSavePoint(); }

bool SourceEditor::CanPaste() const { return !isReadOnly() && SendScintilla(Sci::SCI_CANPASTE) != 0; }

std::string SourceEditor::SelectedText() const {
  const long from = SendScintilla(Sci::SCI_GETSELECTIONSTART), to = SendScintilla(Sci::SCI_GETSELECTIONEND);
  const auto [a, b] = shown_.TextOfRange(from, to);
  const std::string raw = TextRange(a, b);
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' || raw[i] == '\n') {
      out += "\r\n";
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      out.push_back(raw[i]);
    }
  }
  return out;
}

void SourceEditor::InsertAtCaret(const std::string& text) {
  std::string eol = eolMode() == EolWindows ? "\r\n" : eolMode() == EolMac ? "\r" : "\n";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += eol;
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  if (terminal_font_) out = Cp437ToUtf8(out);
  const CommandStart start = BeginViewCommand(Sci::SCI_PASTE, false);
  SendScintilla(Sci::SCI_REPLACESEL, out.c_str());
  EndViewCommand(Sci::SCI_PASTE, start);
}

long SourceEditor::PositionOf(TextPos pos) const {
  int line = std::clamp(pos.line, 1, LineTotal());
  long start = whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
  long end = whole_->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line - 1));
  if (!terminal_font_) return std::clamp(start + pos.col - 1, start, end);
  // Columns count characters, which the document holds as several bytes each.
  const long characters = whole_->SendScintilla(Sci::SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), end);
  const long column = std::clamp(static_cast<long>(pos.col) - 1, 0L, characters);
  return column == characters ? end : whole_->SendScintilla(Sci::SCI_POSITIONRELATIVE, static_cast<unsigned long>(start), column);
}

TextPos SourceEditor::TextPosOf(long position) const {
  long line = whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
  long start = whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  const long column = terminal_font_ ? whole_->SendScintilla(Sci::SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), position)
                                     : position - start;
  return TextPos{static_cast<int>(line) + 1, static_cast<int>(column) + 1};
}

TextPos SourceEditor::PosOf(long view_position) const { return TextPosOf(shown_.TextOf(view_position)); }

TextPos SourceEditor::Caret() const { return TextPosOf(CurrentCaret()); }

void SourceEditor::SetCaret(TextPos pos) {
  const long at = PositionOf(pos);
  SetTextSelection(at, at, true);
  // Up and Down keep to the column the caret was put at, not the one it came from.
  SendScintilla(Sci::SCI_CHOOSECARETX);
  SetGoalHere();
}

void SourceEditor::Select(TextPos anchor, TextPos caret) {
  SetTextSelection(PositionOf(anchor), PositionOf(caret), true);
  SendScintilla(Sci::SCI_CHOOSECARETX);
  SetGoalHere();
}

std::pair<TextPos, TextPos> SourceEditor::Selection() const { return {TextPosOf(CurrentAnchor()), TextPosOf(CurrentCaret())}; }

void SourceEditor::SelectLineRange(int line, int start, int end) {
  if (line < 1 || line > LineTotal()) return;
  // The line's length in columns, without copying a long line.
  int length = TextPosOf(whole_->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line - 1))).col - 1;
  int first = start < 0 ? 1 : start;
  int to = end < 0 ? length + 1 : end;
  Select({line, first}, {line, to});
}

void SourceEditor::SetTopLine(int line) { setFirstVisibleLine(std::max(0, line - 1)); }

void SourceEditor::ShowLine(int line, bool focus, bool select_line) {
  if (line <= 0 || line > LineTotal()) return;
  int rows = std::max(1, static_cast<int>(SendScintilla(Sci::SCI_LINESONSCREEN)) - 1);
  int top = firstVisibleLine() + 1;
  if (line < top || line > top + rows) SetTopLine(std::max(1, line - rows / 2));
  if (select_line) {
    long start = whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
    long next = line < LineTotal() ? whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)) : WholeLength();
    SetTextSelection(next, start, true);
  } else {
    SetCaret({line, 1});
  }
  if (focus) setFocus();
}

std::vector<uint8_t> SourceEditor::LineClasses(int line) {
  long start = SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
  long end = SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line - 1));
  SendScintilla(Sci::SCI_COLOURISE, 0UL, end);
  std::vector<uint8_t> out;
  std::vector<LineStretch> stretches;
  if (Stretches(line - 1, stretches)) {
    // A line with hidden text: its hidden characters take the class the rules give them, its
    // shown ones the class they are painted in.
    const bool open = line > 1 && SendScintilla(Sci::SCI_GETLINESTATE, static_cast<unsigned long>(line - 2)) != 0;
    out = ColourLine(WholeRange(whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1)),
                                whole_->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line - 1))),
                     open, keywords_)
              .classes;
    for (const LineStretch& s : stretches) {
      if (!s.shown) continue;
      for (long i = 0; i < s.length; ++i)
        out[static_cast<size_t>(s.at + i)] =
            ClassOfStyle(static_cast<int>(SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(s.view + i))));
    }
    return out;
  }
  for (long p = start; p < end; ++p)
    out.push_back(ClassOfStyle(static_cast<int>(SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(p)))));
  return out;
}

// --- brackets and commands --------------------------------------------------------------------

void SourceEditor::ClearHighlight() {
  if (!highlight_) return;
  highlight_.reset();
  flash_.stop();
  SendScintilla(Sci::SCI_BRACEHIGHLIGHT, static_cast<unsigned long>(-1), -1L);
}

void SourceEditor::HighlightBracketAt(TextPos pos) {
  ClearHighlight();
  const long at = PositionOf(pos);
  if (pos.col < 1 || TextPosOf(at) != pos) return;
  const std::string_view bracket = WholeText(at, at + 1);
  if (bracket.empty() || !IsBracketChar(bracket[0])) return;
  bool backward = bracket[0] == ')' || bracket[0] == ']' || bracket[0] == '}';
  std::optional<TextPos> partner;
  std::vector<LineStretch> stretches;
  if (Stretches(pos.line - 1, stretches)) {
    // On a line with hidden text the flash looks for the partner in the shown stretch that
    // holds the bracket: a partner anywhere else is not on screen.
    for (const LineStretch& s : stretches) {
      if (!s.shown || at < s.text || at >= s.text + s.length) continue;
      VectorLines shown({std::string(WholeText(s.text, s.text + s.length))});
      if (auto p = FindPartner(shown, {1, static_cast<int>(at - s.text) + 1}, 1)) partner = TextPosOf(s.text + p->col - 1);
    }
  } else {
    EditorLines text(*this);
    int top = firstVisibleLine() + 1;
    int bottom = std::min(LineTotal(), top + static_cast<int>(SendScintilla(Sci::SCI_LINESONSCREEN)) - 1);
    partner = FindPartner(text, pos, backward ? top : bottom);
  }
  if (!partner) return;
  const long partner_at = PositionOf(*partner);
  const std::optional<long> shown = shown_.ShownOf(partner_at);
  if (!shown || *shown >= shown_.ShownLength() || shown_.TextOfChar(*shown) != partner_at) return;
  highlight_ = {pos, *partner};
  SendScintilla(Sci::SCI_BRACEHIGHLIGHT, static_cast<unsigned long>(ViewOf(at)), *shown);
  flash_.start();
}

void SourceEditor::HighlightFromCaret() {
  // The bracket at the caret or before it, read without copying the caret's line.
  const long at = caret_text_;
  const long line_start = whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE,
                                                static_cast<unsigned long>(whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(at))));
  const long line_end = whole_->SendScintilla(Sci::SCI_GETLINEENDPOSITION,
                                              static_cast<unsigned long>(whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(at))));
  const TextPos caret = Caret();
  if (at < line_end) {
    const std::string_view c = WholeText(at, at + 1);
    if (!c.empty() && IsBracketChar(c[0])) return HighlightBracketAt(caret);
  }
  if (at > line_start && at - 1 < line_end) {
    const std::string_view c = WholeText(at - 1, at);
    if (!c.empty() && IsBracketChar(c[0])) return HighlightBracketAt(TextPosOf(at - 1));
  }
}

bool SourceEditor::MatchBrace(bool extended) {
  EditorLines text(*this);
  auto move = ::jx::ide::MatchBrace(text, Caret(), extended);
  if (!move) return false;
  Select(move->anchor, move->caret);
  ensureCursorVisible();
  return true;
}

void SourceEditor::ReplaceLine(int line, const std::string& bytes) {
  const std::string text = terminal_font_ ? Cp437ToUtf8(bytes) : bytes;
  const long start = whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
  const long end = whole_->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line - 1));
  const std::string old = WholeRange(start, end);
  // Only what differs changes: a long line keeps its text and what the widget shows of it.
  size_t prefix = 0;
  while (prefix < old.size() && prefix < text.size() && old[prefix] == text[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < old.size() - prefix && suffix < text.size() - prefix &&
         old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix])
    ++suffix;
  if (prefix == old.size() && prefix == text.size()) return;
  EditWhole(start + static_cast<long>(prefix), end - static_cast<long>(suffix),
            std::string_view(text).substr(prefix, text.size() - prefix - suffix), true);
}

void SourceEditor::PlaceTypedBrace() {
  const long brace = caret_text_ - 1;
  const long line_start = whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE,
                                                static_cast<unsigned long>(whole_->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(brace))));
  // Only blanks before the "}" have it placed; most lines say no at their first character.
  const std::string_view head = WholeText(line_start, std::min(brace, line_start + 4096));
  if (head.find_first_not_of(' ') != std::string_view::npos) return;
  TextPos caret = Caret();
  EditorLines text(*this);
  auto placed = PlaceClosingBrace(text, caret.line, caret.col - 1, options_.Tabs(), options_.tab_size);
  if (!placed) return;
  // The "}" and whatever follows it stay; only the blanks before the "}" change.
  undo_.BeginGroup();
  ReplaceLine(caret.line, *placed);
  undo_.EndGroup();
  size_t at = placed->find('}');
  SetCaret({caret.line, static_cast<int>(at) + 2});
}

void SourceEditor::IndentSelectedLines(bool unindent) {
  auto [anchor, caret] = Selection();
  auto [first, last] = SelectedLineRange(anchor, caret);
  EditorLines text(*this);
  std::vector<std::string> lines = IndentLines(text, first, last, unindent, options_.Tabs(), options_.tab_size);
  undo_.BeginGroup();
  for (int l = first; l <= last; ++l) ReplaceLine(l, lines[static_cast<size_t>(l - first)]);
  undo_.EndGroup();
  long from = whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(first - 1));
  long to = last < LineTotal() ? whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(last)) : WholeLength();
  SetTextSelection(from, to, true);
}

void SourceEditor::IndentSelection() {
  if (!HasSelection()) return;
  auto [anchor, caret] = Selection();
  int first = std::min(anchor.line, caret.line);
  int last = std::max(anchor.line, caret.line);
  EditorLines text(*this);
  std::vector<std::string> lines = ReindentLines(text, first, last, options_.tab_size);
  SyncSelectionFromView();
  undo_.BeginGroup();
  for (int l = first; l <= last && static_cast<size_t>(l - first) < lines.size(); ++l) ReplaceLine(l, lines[static_cast<size_t>(l - first)]);
  undo_.EndGroup();
  PlaceWindows();
  ApplySelectionToView(false);
}

bool SourceEditor::event(QEvent* e) {
  // The WordStar keys go before the main window's shortcuts while this editor has the focus.
  if (e->type() == QEvent::ShortcutOverride && options_.wordstar) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (!IsModifierKey(k->key()) && wordstar_.Takes(TableKey(k), k->modifiers() & Qt::ControlModifier)) {
      e->accept();
      return true;
    }
  }
  return QsciScintilla::event(e);
}

void SourceEditor::wheelEvent(QWheelEvent* e) {
  // Each notch scrolls the lines the desktop's wheel setting names.
  const int vertical = e->angleDelta().y();
  if (vertical == 0 || (e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
    QsciScintilla::wheelEvent(e);
    return;
  }
  wheel_rest_ += vertical;
  const int notches = wheel_rest_ / 120;
  wheel_rest_ -= notches * 120;
  const int lines = QApplication::wheelScrollLines() > 0 ? QApplication::wheelScrollLines() : 3;
  if (notches) SendScintilla(Sci::SCI_LINESCROLL, 0UL, static_cast<long>(-notches * lines));
  e->accept();
}

void SourceEditor::RunCommand(EditorCommand c, int argument) {
  auto send = [this](unsigned int message) {
    const CommandStart start = BeginViewCommand(static_cast<int>(message), false);
    SendScintilla(message);
    EndViewCommand(static_cast<int>(message), start);
  };
  // The display column of the whole line (a line with hidden text shows another).
  auto keep_column_on = [this](long line) {
    line = std::clamp(line, 0L, static_cast<long>(LineTotal() - 1));
    const long column = whole_->SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(caret_text_));
    const long at = whole_->SendScintilla(Sci::SCI_FINDCOLUMN, static_cast<unsigned long>(line), column);
    SetTextSelection(at, at, true);
  };
  const long first_visible =
      SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE)));
  switch (c) {
    case EditorCommand::kNone: return;
    case EditorCommand::kLeft: send(Sci::SCI_CHARLEFT); break;
    case EditorCommand::kRight: send(Sci::SCI_CHARRIGHT); break;
    case EditorCommand::kUp: send(Sci::SCI_LINEUP); break;
    case EditorCommand::kDown: send(Sci::SCI_LINEDOWN); break;
    case EditorCommand::kWordLeft: send(Sci::SCI_WORDLEFT); break;
    case EditorCommand::kWordRight: send(Sci::SCI_WORDRIGHT); break;
    case EditorCommand::kPageUp: send(Sci::SCI_PAGEUP); break;
    case EditorCommand::kPageDown: send(Sci::SCI_PAGEDOWN); break;
    case EditorCommand::kScrollUp: send(Sci::SCI_LINESCROLLUP); break;
    case EditorCommand::kScrollDown: send(Sci::SCI_LINESCROLLDOWN); break;
    case EditorCommand::kLineStart: send(Sci::SCI_HOME); break;
    case EditorCommand::kLineEnd: send(Sci::SCI_LINEEND); break;
    case EditorCommand::kTopOfWindow: keep_column_on(first_visible); break;
    case EditorCommand::kBottomOfWindow: keep_column_on(first_visible + SendScintilla(Sci::SCI_LINESONSCREEN) - 1); break;
    case EditorCommand::kTopOfFile: send(Sci::SCI_DOCUMENTSTART); break;
    case EditorCommand::kEndOfFile: send(Sci::SCI_DOCUMENTEND); break;
    case EditorCommand::kDeleteChar: send(Sci::SCI_CLEAR); break;
    case EditorCommand::kBackspace: send(Sci::SCI_DELETEBACK); break;
    case EditorCommand::kDeleteWordRight: send(Sci::SCI_DELWORDRIGHT); break;
    case EditorCommand::kDeleteLine: send(Sci::SCI_LINEDELETE); break;
    case EditorCommand::kDeleteToLineEnd: send(Sci::SCI_DELLINERIGHT); break;
    case EditorCommand::kToggleInsert: send(Sci::SCI_EDITTOGGLEOVERTYPE); break;
    case EditorCommand::kBlockBegin:
    case EditorCommand::kBlockEnd: {
      SyncSelectionFromView();
      (c == EditorCommand::kBlockBegin ? block_begin_ : block_end_) = caret_text_;
      if (block_begin_ >= 0 && block_end_ > block_begin_) SetTextSelection(block_begin_, block_end_, true);
      break;
    }
    case EditorCommand::kBlockHide:
      SyncSelectionFromView();
      block_begin_ = block_end_ = -1;
      SetTextSelection(caret_text_, caret_text_);
      break;
    case EditorCommand::kBlockCopy:
    case EditorCommand::kBlockMove:
    case EditorCommand::kBlockDelete: {
      if (isReadOnly() || block_begin_ < 0 || block_end_ <= block_begin_) break;
      if (block_end_ > WholeLength()) break;
      const std::string block = WholeRange(block_begin_, block_end_);
      SyncSelectionFromView();
      long at = caret_text_;
      // Copying or moving a block into itself changes nothing.
      if (c != EditorCommand::kBlockDelete && at > block_begin_ && at < block_end_) break;
      block_edit_ = true;
      undo_.BeginGroup();
      long begin = block_begin_, end = block_end_;
      if (c != EditorCommand::kBlockDelete) {
        EditWhole(at, at, block, true);
        if (at <= begin) {
          begin += static_cast<long>(block.size());
          end += static_cast<long>(block.size());
        }
      }
      if (c != EditorCommand::kBlockCopy) {
        EditWhole(begin, end, {}, true);
        if (at > begin) at -= static_cast<long>(block.size());
      }
      undo_.EndGroup();
      block_edit_ = false;
      if (c == EditorCommand::kBlockDelete) {
        block_begin_ = block_end_ = -1;
        PlaceWindows();
        ApplySelectionToView(false);
      } else {
        // The copy (or the moved text) is the block now.
        block_begin_ = at;
        block_end_ = at + static_cast<long>(block.size());
        SetTextSelection(block_begin_, block_end_, true);
      }
      break;
    }
    case EditorCommand::kMatchBrace: MatchBrace(false); break;
    case EditorCommand::kSetBookmark: SetBookmark(argument, Caret().line, Caret().col); break;
    case EditorCommand::kGotoBookmark: {
      auto [line, col] = Bookmark(argument);
      if (line > 0) SetCaret({line, col});
      break;
    }
    case EditorCommand::kUserCommand:
      if (on_user_command) on_user_command(argument);
      break;
  }
  if (IsCaretMovement(c) && type_ == EditorType::kSyntaxColouring && options_.auto_highlight_brackets)
    HighlightFromCaret();
}

void SourceEditor::keyPressEvent(QKeyEvent* e) {
  if (options_.wordstar && !IsModifierKey(e->key())) {
    const WordStarKeys::Result r = wordstar_.Feed(TableKey(e), e->modifiers() & Qt::ControlModifier);
    if (r.consumed) {
      RunCommand(r.command, r.argument);
      e->accept();
      return;
    }
  }
  bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
  bool shift = (e->modifiers() & Qt::ShiftModifier) || e->key() == Qt::Key_Backtab;
  if (tab && !isReadOnly() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    if (HasSelection() && type_ == EditorType::kSyntaxColouring) {
      IndentSelectedLines(shift);
      e->accept();
      return;
    }
    if (!HasSelection() && shift) {
      TextPos c = Caret();
      SetCaret({c.line, std::max(1, c.col - options_.tab_size)});
      e->accept();
      return;
    }
    if (!shift && TypeTabAsBlanks()) {
      e->accept();
      return;
    }
  }
  // Undo and redo are the whole text's; every other key runs on the widget and its changes go
  // to the whole text.
  const int command = CommandOfKey(e);
  if (command == Sci::SCI_UNDO || command == Sci::SCI_REDO) {
    command == Sci::SCI_UNDO ? undo() : redo();
    e->accept();
    return;
  }
  QString typed = e->text();
  const bool types = command == 0 && !typed.isEmpty() && typed[0].isPrint();
  const CommandStart start = BeginViewCommand(command, types);
  QsciScintilla::keyPressEvent(e);
  EndViewCommand(command, start);
  if (type_ != EditorType::kSyntaxColouring || !options_.auto_highlight_brackets) return;
  if (typed.size() == 1 && IsBracketChar(typed[0].toLatin1())) {
    TextPos c = Caret();
    HighlightBracketAt({c.line, c.col - 1});
  } else if (IsCaretMovement(e)) {
    HighlightFromCaret();
  }
}

int SourceEditor::GutterWidth() {
  int margins = 0;
  for (int m = 0; m < 5; ++m) margins += marginWidth(m);
  return margins;
}

int SourceEditor::LineAtPoint(QPoint p) {
  const long position = SendScintilla(Sci::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(std::max(p.x(), GutterWidth())),
                                      static_cast<long>(p.y()));
  return PosOf(position).line;
}

void SourceEditor::KeepGutterView() {
  if (gutter_top_ >= 0 && firstVisibleLine() != gutter_top_) setFirstVisibleLine(gutter_top_);
}

void SourceEditor::mousePressEvent(QMouseEvent* e) {
  gutter_press_ = 0;
  gutter_top_ = -1;
  const QPoint p = e->position().toPoint();
  if (e->button() == Qt::LeftButton && p.x() < GutterWidth()) {
    gutter_press_ = LineAtPoint(p);
    gutter_top_ = firstVisibleLine();
  }
  QsciScintilla::mousePressEvent(e);
  KeepGutterView();
  // What a long line shows moves when the button is let go, not under a dragging pointer.
  SyncSelectionFromView();
  if (e->button() == Qt::LeftButton) HighlightFromCaret();
}

void SourceEditor::mouseReleaseEvent(QMouseEvent* e) {
  QsciScintilla::mouseReleaseEvent(e);
  KeepGutterView();
  ViewCommandDone();
  // A click chooses the column Up and Down aim at.
  if (!SendScintilla(Sci::SCI_SELECTIONISRECTANGLE)) SetGoalHere();
}

void SourceEditor::mouseDoubleClickEvent(QMouseEvent* e) {
  // The selection's anchor before the platform's own double-click moves it.
  const long anchor = shown_.TextOf(SendScintilla(Sci::SCI_GETANCHOR));
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  const QPoint p = e->position().toPoint();
  const int margins = GutterWidth();
  // A double-click in the gutter is on the line its first click was on.
  const int press = p.x() < margins ? gutter_press_ : 0;
  gutter_press_ = 0;
  QsciScintilla::mouseDoubleClickEvent(e);
  if (e->button() != Qt::LeftButton) return;
  long position = SendScintilla(Sci::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(std::max(p.x(), margins)), static_cast<long>(p.y()));
  TextPos at = PosOf(position);
  if (press > 0) at = {press, 1};
  auto line_start = [this](int line) {
    return whole_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line - 1));
  };
  // Past the line's end: the next line's start, or the end of the text.
  auto line_after = [this, &line_start](int line) { return line < LineTotal() ? line_start(line + 1) : WholeLength(); };
  if (p.x() < margins) {
    // Neither click moves the view: the selection stays on the line the first click chose.
    struct ViewKept {
      SourceEditor& editor;
      ~ViewKept() { editor.KeepGutterView(); }
    } kept{*this};
    if (gutter_top_ < 0) gutter_top_ = firstVisibleLine();
    // In the gutter of a file being debugged: the breakpoint of that line.
    if (debug_ && on_gutter_double_click) {
      SetTextSelection(line_start(at.line), line_after(at.line), false);
      on_gutter_double_click(at.line);
      return;
    }
    // In the margin: the whole line; with Shift the lines from the anchor's on.
    if (shift) {
      const int anchor_line = TextPosOf(anchor).line;
      if (at.line >= anchor_line) SetTextSelection(line_start(anchor_line), line_after(at.line), true);
      else SetTextSelection(line_after(anchor_line), line_start(at.line), true);
    } else {
      SetTextSelection(line_start(at.line), line_after(at.line), true);
    }
    return;
  }
  auto [from, to] = WordAt(LineBytes(at.line), at.col);
  if (from == to) return;
  if (!shift) {
    Select({at.line, from}, {at.line, to});
    return;
  }
  // With Shift the selection reaches from its anchor to the far side of the word.
  const long word_start = PositionOf({at.line, from});
  const long word_end = PositionOf({at.line, to});
  SetTextSelection(anchor, word_start >= anchor ? word_end : word_start, true);
}

void SourceEditor::mouseMoveEvent(QMouseEvent* e) {
  QsciScintilla::mouseMoveEvent(e);
  if (e->buttons() != Qt::NoButton) SyncSelectionFromView();
  // Every move counts, also one onto blank space past a line's end or below the text: a hint
  // shown for a word goes when the mouse leaves it.
  if (on_mouse_moved) on_mouse_moved(e->position().toPoint());
}

std::optional<TextPos> SourceEditor::TextPosAt(QPoint point) const {
  auto* self = const_cast<SourceEditor*>(this);
  // The character the point lies on, not the gap between two characters nearest to it (which
  // is the next character's from the middle of one on).
  const long position = self->SendScintilla(Sci::SCI_CHARPOSITIONFROMPOINTCLOSE, static_cast<unsigned long>(point.x()),
                                            static_cast<long>(point.y()));
  if (position < 0) return std::nullopt;
  // The character itself: right after hidden text that is the one after it.
  if (position < SendScintilla(Sci::SCI_GETLENGTH)) return TextPosOf(shown_.TextOfChar(position));
  return PosOf(position);
}

void SourceEditor::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createStandardContextMenu();
  if (!menu) return;
  // Undo and Redo are the whole text's history's (the widget's own one is not kept).
  for (QAction* a : menu->actions()) {
    if (a->text() == QsciScintilla::tr("&Undo")) a->setEnabled(undo_.CanUndo());
    if (a->text() == QsciScintilla::tr("&Redo")) a->setEnabled(undo_.CanRedo());
  }
  if (on_context_menu) on_context_menu(menu);
  menu->exec(e->globalPos());
  delete menu;
}

namespace {

// Files dragged from the desktop: the notebook opens them; the editor does not paste their names.
bool OnlyFiles(const QMimeData* source) {
  if (!source->hasUrls() || source->urls().isEmpty()) return false;
  for (const QUrl& u : source->urls())
    if (!u.isLocalFile()) return false;
  return true;
}

}  // namespace

bool SourceEditor::canInsertFromMimeData(const QMimeData* source) const {
  if (OnlyFiles(source)) return false;
  if (type_ != EditorType::kSyntaxColouring && type_ != EditorType::kNormal) return false;
  return source->hasText();
}

void SourceEditor::dragEnterEvent(QDragEnterEvent* event) {
  if (!canInsertFromMimeData(event->mimeData())) {
    event->ignore();
    return;
  }
  QsciScintilla::dragEnterEvent(event);
}

void SourceEditor::dragMoveEvent(QDragMoveEvent* event) {
  if (!canInsertFromMimeData(event->mimeData())) {
    event->ignore();
    return;
  }
  QsciScintilla::dragMoveEvent(event);
}

void SourceEditor::dropEvent(QDropEvent* event) {
  if (!canInsertFromMimeData(event->mimeData())) {
    event->ignore();
    return;
  }
  ++in_command_;
  QsciScintilla::dropEvent(event);
  --in_command_;
  ViewCommandDone();
}

}  // namespace jx::ide
