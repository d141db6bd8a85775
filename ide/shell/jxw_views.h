// What the main window's logic asks of its widgets. The Qt program implements these thinly;
// tests implement them without a display.
#pragma once

#include <string>
#include <vector>

namespace jx::ide {

// The forms of an editor page.
enum class EditorForm {
  kSource,    // C and H files
  kText,      // text files and files of other extensions
  kCompare,   // compare results
  kReadOnly,  // views of output files
};

// The control on one notebook page: a source editor or a hex viewer. The editor is replaced
// by the syntax-colouring editor without changing this interface.
class PageView {
 public:
  virtual ~PageView() = default;

  virtual bool IsEditor() const = 0;
  // The file the page shows (empty before the first load).
  virtual std::string FileName() const = 0;
  virtual void SetFileName(const std::string& file) = 0;
  // Reads FILE into the page (an editor's text, a viewer's bytes). False (ERROR says why) when
  // it cannot be read.
  virtual bool Load(const std::string& file, std::string* error) = 0;
  // Editors: writes the text to FILE. False (ERROR says why) when it could not be written.
  virtual bool Save(const std::string& file, std::string* error) = 0;
  // A viewer lets go of its file (so the compiler can replace it); an editor keeps its text.
  virtual void ReleaseFile() = 0;

  virtual bool Modified() const = 0;
  virtual bool ReadOnly() const = 0;
  virtual bool HasSelection() const = 0;
  // The selected text, lines joined by CR LF.
  virtual std::string SelectedText() const = 0;
  virtual void InsertAtCaret(const std::string& text) = 0;
  virtual bool CanPaste() const = 0;

  // 1-based caret line and column.
  virtual int CaretLine() const = 0;
  virtual int CaretColumn() const = 0;
  // Selects columns START..END of LINE (1-based); a negative START means column 1, a negative
  // END the end of the line.
  virtual void SelectLineRange(int line, int start, int end) = 0;
  // Makes LINE (1-based) the first line shown.
  virtual void SetTopLine(int line) = 0;
  virtual void FocusView() = 0;
  // An editor's whole text as it stands in the page (unsaved changes included); empty for a
  // viewer.
  virtual std::string Text() const { return {}; }
  // The text of LINE (1-based) without its line end (CR LF, LF or CR); empty past the last line
  // and for a viewer.
  virtual std::string LineText(int line) const {
    const std::string text = Text();
    size_t start = 0;
    for (int n = 1; n < line && start < text.size(); ++n) {
      start = text.find_first_of("\r\n", start);
      if (start == std::string::npos) return {};
      start += text.compare(start, 2, "\r\n") == 0 ? 2 : 1;
    }
    if (line < 1 || start >= text.size()) return {};
    return text.substr(start, text.find_first_of("\r\n", start) - start);
  }
  // The call-tree view's fixed font, kept when editor options are applied.
  virtual void SetTerminalFont() {}
};

// The notebook widget: pages in tab order, each with its control.
class NotebookView {
 public:
  virtual ~NotebookView() = default;
  // Inserts a page at INDEX with a new editor of FORM (or a hex viewer) and returns its control.
  virtual PageView* InsertEditorPage(int index, const std::string& caption, EditorForm form) = 0;
  virtual PageView* InsertViewerPage(int index, const std::string& caption) = 0;
  // Deletes the page and its control.
  virtual void RemovePage(int index) = 0;
  // Moves a page (with its control) from FROM to TO.
  virtual void MovePage(int from, int to) = 0;
  virtual void SetPageCaption(int index, const std::string& caption) = 0;
  virtual int ActivePage() const = 0;  // -1 when there is none
  virtual void SetActivePage(int index) = 0;
  virtual void SetRepaintSuspended(bool suspended) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsShown() const = 0;
};

// Commands whose state the logic sets.
enum class Command {
  kFormatFile,
  kCompile,
  kProjectIncludeDirs,
  kOrderOpenFiles,
  kRecallOpenFiles,
  kSpecificToUser,
  kEditPaste,
  kEditCopy,
  kEditCut,
  kEditUndo,
  kEditSelectAll,
  kOutputMessages,
  kDbgEnable,
  kDbgDisable,
};

// The main window around the notebook.
class MainView {
 public:
  virtual ~MainView() = default;
  // Status bar panels 0..3; panel 2 in error style (red) when ERROR_STYLE.
  virtual void SetStatusText(int panel, const std::string& text) = 0;
  virtual void SetStatusErrorStyle(bool error_style) = 0;
  virtual void SetCommandEnabled(Command command, bool enabled) = 0;
  virtual void SetCommandChecked(Command command, bool checked) = 0;
  virtual void SetCommandVisible(Command command, bool visible) = 0;
  virtual void ShowRecentFiles(const std::vector<std::string>& paths) = 0;
  virtual void ShowRecentProjects(const std::vector<std::string>& paths) = 0;
  // The compiler-select list: descriptions in order and the selected index (-1: none).
  virtual void ShowCompilerList(const std::vector<std::string>& descriptions, int selected) = 0;
  // The Output pane's compiler messages and the selected line (-1: none).
  virtual void ShowErrorList(const std::vector<std::string>& lines, int selected) = 0;
  virtual void ShowOutputPane() = 0;
  virtual void HideOutputPane() = 0;
  virtual bool OutputPaneShown() const = 0;
  // Lets pending window events run (so an editor repaints at once).
  virtual void ProcessPendingEvents() = 0;
  // The hourglass cursor while a child program runs.
  virtual void SetBusyCursor(bool busy) {}
};

}  // namespace jx::ide
