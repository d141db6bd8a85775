// The source editor of every editor page, on QScintilla: the file's bytes (Latin-1, line ends
// kept), colouring by the editor's own rules, the bracket flash and Match Brace, the automatic
// placing of a typed "}", Tab and Shift+Tab on selected lines, word selection by double-click,
// the gutter with line numbers and the execution and breakpoint marks, the right margin, the
// selection re-indent, and the editor options.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QTimer>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "ide/editor/jxe_brackets.h"
#include "ide/editor/jxe_keymap.h"
#include "ide/editor/jxe_lexer.h"
#include "ide/editor/jxe_options.h"
#include "ide/editor/jxe_page_widget.h"

class QMenu;

namespace jx::ide {

enum class EditorType { kNormal, kSyntaxColouring, kDiffViewer, kText, kAdvancedViewer };

class SourceEditor final : public QsciScintilla, public PageWidget {
 public:
  SourceEditor(EditorForm form, const EditorOptions& options, Keywords& keywords, QWidget* parent);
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
  bool HasSelection() const override { return hasSelectedText(); }
  std::string SelectedText() const override;
  void InsertAtCaret(const std::string& text) override;
  bool CanPaste() const override;
  int CaretLine() const override { return Caret().line; }
  int CaretColumn() const override { return Caret().col; }
  void SelectLineRange(int line, int start, int end) override;
  void SetTopLine(int line) override;
  void FocusView() override { setFocus(); }
  std::string Text() const override { return Bytes(); }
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
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  long PositionOf(TextPos pos) const;
  // The text from document position FROM to TO, as the file's bytes.
  std::string TextRange(long from, long to) const;
  TextPos PosOf(long position) const;
  void HighlightFromCaret();
  void ClearHighlight();
  void PlaceTypedBrace();
  void IndentSelectedLines(bool unindent);
  void UpdateMargins();
  void UpdateMarkers();
  // The caret blinks unless its line is very long.
  void UpdateCaretBlink();
  void ApplyColours();

  EditorType type_ = EditorType::kNormal;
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
