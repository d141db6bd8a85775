// The source editor of every editor page, on QScintilla: the file's bytes (Latin-1, line ends
// kept), colouring by the editor's own rules, the bracket flash and Match Brace, the automatic
// placing of a typed "}", Tab and Shift+Tab on selected lines, word selection by double-click,
// the gutter with line numbers and the execution and breakpoint marks, the right margin, the
// selection re-indent, and the editor options.
//
// The whole text lives in a document of its own with its undo history; the widget shows it, a
// very long line through stretches of it (jxe_shown_text.h), since the editing component lays a
// line out whole after every change to it. Positions, lines and columns that the editor gives
// and takes (TextPos, the text positions of the search commands) are the whole text's.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "ide/editor/jxe_brackets.h"
#include "ide/editor/jxe_keymap.h"
#include "ide/editor/jxe_lexer.h"
#include "ide/editor/jxe_options.h"
#include "ide/editor/jxe_page_widget.h"
#include "ide/editor/jxe_shown_text.h"
#include "ide/editor/jxe_undo_log.h"

class QMenu;

namespace jx::ide {

enum class EditorType { kNormal, kSyntaxColouring, kDiffViewer, kText, kAdvancedViewer };

// How very long lines show. A line of more than THRESHOLD characters shows its first and last
// EDGE characters and WINDOW characters around the caret (and around the selection's other end);
// the caret keeps MARGIN characters away from hidden text (nearer, the stretch moves), and
// hidden stretches shorter than JOIN show. Typing on a shown line costs about a millisecond for
// each 20,000 characters it shows.
struct LongLineLimits {
  long threshold = 131072;
  long window = 65536;
  long edge = 256;
  long margin = 8192;
  long join = 4096;
};

class SourceEditor final : public QsciScintilla, public PageWidget, private LineStretches {
 public:
  SourceEditor(EditorForm form, const EditorOptions& options, Keywords& keywords, QWidget* parent,
               LongLineLimits limits = {});
  ~SourceEditor() override;

  // PageView
  QWidget* Widget() override { return this; }
  bool IsEditor() const override { return true; }
  std::string FileName() const override { return file_; }
  void SetFileName(const std::string& file) override { file_ = file; }
  bool Load(const std::string& file, std::string* error) override;
  bool Save(const std::string& file, std::string* error) override;
  void ReleaseFile() override {}
  bool Modified() const override;
  bool ReadOnly() const override { return isReadOnly(); }
  // Asked of the widget each time (QScintilla's own flag lags behind some commands).
  bool HasSelection() const override { return SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEMPTY) == 0; }
  std::string SelectedText() const override;
  void InsertAtCaret(const std::string& text) override;
  bool CanPaste() const override;
  int CaretLine() const override { return Caret().line; }
  int CaretColumn() const override { return Caret().col; }
  void SelectLineRange(int line, int start, int end) override;
  void SetTopLine(int line) override;
  void FocusView() override { setFocus(); }
  std::string Text() const override { return Bytes(); }
  std::string LineText(int line) const override { return LineBytes(line); }
  void SetTerminalFont() override;

  // The whole text as bytes, and the text of one line (1-based, without its line end).
  std::string Bytes() const;
  std::string LineBytes(int line) const;
  void SetBytes(const std::string& bytes);
  int LineTotal() const;
  TextPos Caret() const;
  void SetCaret(TextPos pos);
  // Selects from ANCHOR to CARET (1-based positions).
  void Select(TextPos anchor, TextPos caret);
  std::pair<TextPos, TextPos> Selection() const;

  void ApplyEditorOptions(const EditorOptions& options);
  // Once the type is kText it does not change.
  void SetEditorType(EditorType type);
  EditorType Type() const { return type_; }
  bool TerminalFont() const { return terminal_font_; }

  // The whole text for the search commands: its characters (as the widget holds them), the
  // selection's ends as text positions, selecting and replacing by text positions, and undo
  // groups (the changes between Begin and End are undone together).
  std::string_view TextView() const;
  long TextAnchor() const { return CurrentAnchor(); }
  long TextCaret() const { return CurrentCaret(); }
  void SelectText(long anchor, long caret);
  void ReplaceText(long from, long to, std::string_view text);
  void BeginUndoGroup() { undo_.BeginGroup(); }
  void EndUndoGroup() { undo_.EndGroup(); }

  // Undo and redo of the whole text (the keys, the pop-up menu and the Edit menu come here).
  void undo() override;
  void redo() override;
  void setText(const QString& text) override;
  void clear() override;

  // The Match Brace commands; false when nothing happened.
  bool MatchBrace(bool extended);
  // Re-indents the selected lines.
  void IndentSelection();
  // Shows LINE: scrolls it into view, selects it or puts the caret at its start.
  void ShowLine(int line, bool focus, bool select_line);

  // Gutter marks.
  void SetExecutionLine(int line);
  int ExecutionLine() const { return execution_line_; }
  void SetBreakpointMark(int line, bool on);
  void ClearBreakpointMarks();
  const std::set<int>& BreakpointLines() const { return breakpoints_; }
  void SetDebug(bool debug);
  bool Debug() const { return debug_; }
  void SetShowNewMargin(bool show);
  bool ShowNewMargin() const { return show_new_margin_; }
  // Bookmarks 0..9: a numbered mark in the gutter that moves with its line as the text
  // changes; the column is kept beside it. Line 0 clears a bookmark, and is what an unset one
  // reports.
  void SetBookmark(int n, int line, int column);
  std::pair<int, int> Bookmark(int n) const;
  int RepaintCount() const { return repaints_; }

  // The bracket flash: active for 400 ms after a highlight.
  bool BracketHighlightActive() const { return highlight_.has_value(); }
  std::optional<std::pair<TextPos, TextPos>> BracketHighlight() const { return highlight_; }
  // Highlights the bracket at POS and its partner when both are on screen.
  void HighlightBracketAt(TextPos pos);

  // The debugger's hooks: a double-click in the gutter of LINE, every move of the mouse over the
  // viewport (its point there, in pixels, over text or blank space), and the editor's pop-up menu
  // before it shows.
  std::function<void(int line)> on_gutter_double_click;
  std::function<void(QPoint point)> on_mouse_moved;
  std::function<void(QMenu* menu)> on_context_menu;
  // The position of the character under a point of the viewport (the whole width of the
  // character, both its halves); nothing outside the text.
  std::optional<TextPos> TextPosAt(QPoint point) const;

  // The colour class of every character of LINE (1-based), as painted.
  std::vector<uint8_t> LineClasses(int line);
  const EditorOptions& Options() const { return options_; }

  // Runs an editor command of the key tables (the WordStar table's commands).
  void RunCommand(EditorCommand command, int argument = 0);
  // The user commands of the key tables: 256 "Copy from file", 257 "Paste to file".
  std::function<void(int)> on_user_command;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Text copied or dragged from a selection over hidden text is the whole text's.
  QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;

 private:
  // The whole-text position of TextPos POS (clamped to its line).
  long PositionOf(TextPos pos) const;
  // The whole text from position FROM to TO, as the file's bytes.
  std::string TextRange(long from, long to) const;
  // The TextPos of a widget position, and of a whole-text position.
  TextPos PosOf(long view_position) const;
  TextPos TextPosOf(long position) const;
  // The whole text's characters from FROM to TO as the widget holds them.
  std::string WholeRange(long from, long to) const;
  long WholeLength() const;
  // The widget position of whole-text position POSITION (which shows).
  long ViewOf(long position) const;

  // --- the whole text and the widget in step (jxe_source_editor_text.cpp) ---
  void SetUpWholeText();
  // A change the widget made, made to the whole text too.
  void ViewModified(int position, int type, const char* text, int length, int lines_added);
  // Changes the whole text: erases [FROM, TO) and inserts TEXT there; the widget follows.
  // RECORD: the undo history keeps the change (in the open group, else as a step).
  void EditWhole(long from, long to, std::string_view text, bool record);
  // Applies a change to the widget while keeping it out of the whole text.
  class ViewSync;
  // The widget's selection as whole-text positions; at a joint (jxe_shown_text.h) the side the
  // end came from.
  void SyncSelectionFromView();
  // Gives each long line whose layout no longer fits (a changed line, the caret's and the
  // anchor's lines) the stretches it shows; true when a line changed.
  bool PlaceWindows();
  bool LayoutLine(long line);
  // The stretches the line whose whole text is [FROM, TO) should show; nothing when its layout
  // holds.
  std::optional<std::vector<TextSpan>> WantedLayout(long from, long to) const;
  // Marks the first character after each hidden stretch in widget range [FROM, TO).
  void MarkJoints(long from, long to);
  // Replaces the whole text (and what the widget shows of it).
  void SetWholeText(const std::string& text);
  // Sets the widget's selection from the whole-text one.
  void ApplySelectionToView(bool scroll);
  // Selects whole-text positions and shows them.
  void SetTextSelection(long anchor, long caret, bool scroll = false);
  // After a command, key or click: the selection taken over, stretches moved where needed.
  void ViewCommandDone();
  // Tidies the stretches once the event loop is back (after changes made from outside).
  void ScheduleTidy();
  // Shows lines FIRST..LAST (0-based) whole; APPLY_SELECTION: sets the widget's selection again
  // (from the whole text's) afterwards.
  void ExposeLines(long first, long last, bool apply_selection = true);
  bool LineHasHidden(long line) const;
  // Before and after a command of the editing component run on the widget.
  struct CommandStart {
    long caret = 0, anchor = 0;     // whole-text positions
    long view_caret = 0, view_anchor = 0;
    long line = 0;
    bool typed = false;
  };
  CommandStart BeginViewCommand(int command, bool typed);
  void EndViewCommand(int command, const CommandStart& start);
  // The editing component's command bound to a key, or 0.
  int CommandOfKey(const QKeyEvent* e) const;
  void MarkChanged(long first_line, long last_line);
  // The caret's place becomes where Up and Down aim; FreezeGoal keeps that place's column
  // before a change that does not choose it again.
  void SetGoalHere();
  void FreezeGoal();
  void AutoIndent(int c);
  // Tab on a line with hidden text before the caret, with blanks for tabs: as many blanks as
  // the whole line's column calls for. False when the component's own Tab does.
  bool TypeTabAsBlanks();
  // Tells the page's owner (the status bar) when the caret's place in the whole text changed:
  // on a long line it moves with the widget's caret standing still when the shown text moves.
  void NoteCaretMoved();
  TextPos reported_caret_{0, 0};
  // The selection's ends as the widget has them now, in the whole text.
  long CurrentCaret() const;
  long CurrentAnchor() const;
  // LineStretches
  bool Stretches(long line, std::vector<LineStretch>& out) const override;
  std::string_view WholeText(long from, long to) const override;
  void HighlightFromCaret();
  void ClearHighlight();
  void PlaceTypedBrace();
  void IndentSelectedLines(bool unindent);
  // Replaces line LINE (1-based) by TEXT, changing only what differs.
  void ReplaceLine(int line, const std::string& text);
  void UpdateMargins();
  void UpdateMarkers();
  // The caret blinks unless its line is very long.
  void UpdateCaretBlink();
  void ApplyColours();

  EditorType type_ = EditorType::kNormal;
  LongLineLimits limits_;
  // The whole text (never shown), what of it the widget shows, and its undo history.
  std::unique_ptr<QsciScintillaBase> whole_;
  ShownText shown_;
  UndoLog undo_;
  // Above zero while the editor itself changes the widget's text (kept out of the whole text);
  // VIEW_ONLY_ while only what it shows changes.
  int syncing_ = 0;
  int view_only_ = 0;
  // The selection's ends in the whole text, as last taken from the widget or set.
  long caret_text_ = 0, anchor_text_ = 0;
  // Lines (0-based) changed since the stretches were last placed.
  long changed_from_ = -1, changed_to_ = -1;
  // Inside a command, key or click: the widget's changes are tidied at its end.
  int in_command_ = 0;
  bool tidy_pending_ = false;
  // Where Up and Down aim: the caret's place when the editing component last chose the column
  // to keep (typing, a sideways move, a click), that place's display column once the text
  // changed, and whether the widget's own aim is off there (hidden text before the caret).
  long goal_position_ = 0;
  std::optional<long> goal_column_;
  bool goal_skewed_ = false;
  // The shown text moved since the last change: the next change joins the open undo step by
  // the whole text's positions (the widget's history saw other ones).
  bool view_moved_ = false;
  // An undo or redo came since the last change: the widget's history is empty, the whole
  // text's says whether the next change joins the step it came back to.
  bool history_moved_ = false;
  // The command under way changes text as typing and erasing do (the component joins such
  // changes into one undo step; a group such as a paste it does not).
  bool command_joins_ = false;
  EditorOptions options_;
  Keywords& keywords_;
  ColourLexer* colour_lexer_;
  DiffLexer* diff_lexer_;
  PlainLexer* plain_lexer_;
  std::string file_;
  QTimer flash_;
  std::optional<std::pair<TextPos, TextPos>> highlight_;
  int execution_line_ = 0;
  bool marks_shown_ = false;
  std::set<int> breakpoints_;
  int bookmark_columns_[10] = {};
  bool debug_ = false;
  bool terminal_font_ = false;
  bool show_new_margin_ = true;
  bool line_numbers_ = false;
  int left_margin_ = 25;
  int repaints_ = 0;
  WordStarKeys wordstar_;
  // The WordStar block: its start and end positions (-1 when not marked); any other change of
  // the text unmarks it.
  long block_begin_ = -1, block_end_ = -1;
  bool block_edit_ = false;
  int wheel_rest_ = 0;
  long caret_period_ = 500;  // ms, as the editing component blinks the caret
  // The line under the last press in the gutter. The press selects that line and the view may
  // scroll to the caret below it before a second click comes: a double-click means the line the
  // first click was on (0: none).
  int gutter_press_ = 0;
  // The first line the view showed when that press came (-1: no press in the gutter). A press
  // there selects its line and puts the caret at the next line's start, which the view scrolled
  // to on its last row; the view stays where the press found it.
  int gutter_top_ = -1;
  void KeepGutterView();
  // The width of the margins left of the text (the gutter) and the text line at POINT's height.
  int GutterWidth();
  int LineAtPoint(QPoint point);
};

// A SourceEditor's lines for the editor's algorithms.
class EditorLines final : public TextLines {
 public:
  explicit EditorLines(const SourceEditor& editor) : editor_(editor) {}
  int LineCount() const override { return editor_.LineTotal(); }
  std::string Line(int line) const override { return editor_.LineBytes(line); }

 private:
  const SourceEditor& editor_;
};

// The editor font of the options; a font the system lacks (such as "Fixedsys") falls back to
// the system's fixed font of the same size.
QFont EditorFont(const EditorOptions& options);

}  // namespace jx::ide
