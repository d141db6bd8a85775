// Views without a display for the shell's tests: pages hold their text in memory, the
// notebook and the main window record what they were told.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/compdriver/jx_compile_driver.h"
#include "common/paths/jx_paths.h"
#include "ide/shell/jxw_help.h"
#include "ide/shell/jxw_source_tools.h"
#include "ide/shell/jxw_views.h"

namespace jx::ide::fakes {

// Tests set the public fields to stage a situation and read them to see what was done to the page.
// The file name changes only through SetFileName; Load and Save leave it alone.
class FakePage : public PageView {
 public:
  explicit FakePage(bool editor, EditorForm form) : editor_(editor), form_(form) {}
  bool IsEditor() const override { return editor_; }
  std::string FileName() const override { return file_; }
  void SetFileName(const std::string& file) override { file_ = file; }
  bool Load(const std::string& file, std::string* error) override {
    // The file is read before any field is touched, so a failed load keeps the old text and flags,
    // and loads counts only the successful ones.
    auto bytes = ReadFileBytes(file);
    if (!bytes) {
      if (error) *error = "cannot read";
      return false;
    }
    text = *bytes;
    modified = false;
    released = false;
    ++loads;
    return true;
  }
  bool Save(const std::string& file, std::string* error) override {
    // A viewer refuses without setting an error. Only the page kind is asked here, not ReadOnly,
    // so an editor page of the read-only form still saves.
    if (!editor_) return false;
    // Fails before the disk is touched: the file keeps its old content and the page stays
    // modified.
    if (fail_saves) {
      if (error) *error = "disk full";
      return false;
    }
    if (!WriteFileAtomic(file, text, error)) return false;
    modified = false;
    return true;
  }
  // Only the flag changes; the text stays, and the next successful Load clears the flag.
  void ReleaseFile() override { released = true; }
  bool Modified() const override { return modified; }
  bool ReadOnly() const override { return !editor_ || form_ == EditorForm::kReadOnly; }
  bool HasSelection() const override { return !selection.empty(); }
  std::string SelectedText() const override { return selection; }
  void InsertAtCaret(const std::string& t) override {
    // Goes to the end of the text wherever caret_line and caret_column stand, and leaves the
    // selection as it is.
    text += t;
    modified = true;
  }
  bool CanPaste() const override { return editor_ && !ReadOnly(); }
  int CaretLine() const override { return caret_line; }
  int CaretColumn() const override { return caret_column; }
  // Records the range and moves the caret line, but does not fill selection: HasSelection and
  // SelectedText answer only from what a test put there.
  void SelectLineRange(int line, int start, int end) override {
    selected_line = line;
    selected_start = start;
    selected_end = end;
    caret_line = line;
  }
  void SetTopLine(int line) override { top_line = line; }
  void FocusView() override { focused = true; }
  // A viewer page gives no text here even after a load; a test that wants it reads the text field.
  std::string Text() const override { return editor_ ? text : std::string(); }
  void SetTerminalFont() override { terminal_font = true; }

  EditorForm Form() const { return form_; }

  std::string text;
  std::string selection;
  bool modified = false;
  bool released = false;
  bool fail_saves = false;
  bool focused = false;
  bool terminal_font = false;
  int loads = 0;
  int caret_line = 1, caret_column = 1;
  int selected_line = 0, selected_start = 0, selected_end = 0;
  int top_line = 1;

 private:
  bool editor_;
  EditorForm form_;
  std::string file_;
};

// The vectors pages and captions run in parallel, so every insert, removal and move is done on
// both at the same index. The notebook owns the pages; the pointers it hands out stay good while
// the vector grows or a page moves, because only the unique_ptr changes place, and end with
// RemovePage.
class FakeNotebook : public NotebookView {
 public:
  PageView* InsertEditorPage(int index, const std::string& caption, EditorForm form) override {
    return Insert(index, caption, std::make_unique<FakePage>(true, form));
  }
  PageView* InsertViewerPage(int index, const std::string& caption) override {
    return Insert(index, caption, std::make_unique<FakePage>(false, EditorForm::kReadOnly));
  }
  void RemovePage(int index) override {
    pages.erase(pages.begin() + index);
    captions.erase(captions.begin() + index);
    // Keeps active on the same page when an earlier one goes: with active 2, removing page 0 gives
    // 1. Removing the active page selects the one that slides into its place, or the new last page
    // when it was the last. Removing the only page gives -1.
    if (index < active || active >= static_cast<int>(pages.size())) --active;
  }
  void MovePage(int from, int to) override {
    auto p = std::move(pages[static_cast<size_t>(from)]);
    auto c = captions[static_cast<size_t>(from)];
    pages.erase(pages.begin() + from);
    captions.erase(captions.begin() + from);
    // The target index counts after the removal: moving 0 to 2 in A, B, C leaves B, C and then
    // inserts A at the end, giving B, C, A.
    pages.insert(pages.begin() + to, std::move(p));
    captions.insert(captions.begin() + to, c);
  }
  void SetPageCaption(int index, const std::string& caption) override { captions[static_cast<size_t>(index)] = caption; }
  int ActivePage() const override { return active; }
  void SetActivePage(int index) override { active = index; }
  void SetRepaintSuspended(bool) override {}
  void SetEnabled(bool e) override { enabled = e; }
  bool IsShown() const override { return true; }

  // A wrong index throws from at(), so the test fails there instead of reading past the vector.
  FakePage* Page(int index) { return pages.at(static_cast<size_t>(index)).get(); }

  std::vector<std::unique_ptr<FakePage>> pages;
  std::vector<std::string> captions;
  // -1 while there are no pages.
  int active = -1;
  bool enabled = true;

 private:
  PageView* Insert(int index, const std::string& caption, std::unique_ptr<FakePage> page) {
    // Taken before the move below, which leaves page null.
    PageView* raw = page.get();
    pages.insert(pages.begin() + index, std::move(page));
    captions.insert(captions.begin() + index, caption);
    // A page put at or before the active one pushes it along: active 1 with an insert at 0 becomes
    // 2. This comes before the check for -1; the other way round, the first page would be made
    // active as 0 and then pushed to 1, where no page is.
    if (active >= index) ++active;
    if (active < 0) active = 0;
    return raw;
  }
};

// The maps keep the last value told for each panel or command; a key that is absent was never set.
// Busy cursor calls are kept as a sequence instead, so a test can check that each switch on is
// followed by a switch off.
class FakeMainView : public MainView {
 public:
  void SetStatusText(int panel, const std::string& text) override { status[panel] = text; }
  void SetStatusErrorStyle(bool e) override { status_error = e; }
  void SetCommandEnabled(Command c, bool e) override { enabled[c] = e; }
  void SetCommandChecked(Command c, bool e) override { checked[c] = e; }
  void SetCommandVisible(Command c, bool e) override { visible[c] = e; }
  void ShowRecentFiles(const std::vector<std::string>& p) override { recent_files = p; }
  void ShowRecentProjects(const std::vector<std::string>& p) override { recent_projects = p; }
  void ShowCompilerList(const std::vector<std::string>& d, int s) override {
    compilers = d;
    selected_compiler = s;
  }
  void ShowErrorList(const std::vector<std::string>& l, int s) override {
    error_lines = l;
    selected_error = s;
  }
  void ShowOutputPane() override { output_shown = true; }
  void HideOutputPane() override { output_shown = false; }
  bool OutputPaneShown() const override { return output_shown; }
  void ProcessPendingEvents() override {}
  void SetBusyCursor(bool busy) override { busy_cursor_calls.push_back(busy); }

  std::map<int, std::string> status;
  std::vector<bool> busy_cursor_calls;
  bool status_error = false;
  std::map<Command, bool> enabled, checked, visible;
  std::vector<std::string> recent_files, recent_projects, compilers, error_lines;
  int selected_compiler = -1, selected_error = -1;
  bool output_shown = false;
};

// Nothing is drawn and nothing waits: WaitSeconds returns at once, and ShowModal counts the call
// and answers false, so a compile in a test is not held up.
class FakeCompileWindow : public CompileWindow {
 public:
  void Show() override {}
  void Hide() override {}
  void Refresh(const CompileStatusModel&) override {}
  void PumpMessages() override {}
  bool ShowModal(int) override {
    ++modal_shows;
    return false;
  }
  void WaitSeconds(int) override {}
  void SavePosition() override {}
  int modal_shows = 0;
};

class RecordingOpener : public HelpOpener {
 public:
  bool OpenPage(const std::string& file, const std::string& fragment) override {
    // Pages and URLs share one list in the order opened; file "a.htm" with fragment "x" is kept as
    // "a.htm#x".
    opened.push_back(fragment.empty() ? file : file + "#" + fragment);
    return true;
  }
  bool OpenUrl(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<std::string> opened;
};

// Tools that say what they were asked: the dump is one line naming the COD file, the scrambled
// copy the lines joined by '|'.
class FakeSourceTools : public SourceTools {
 public:
  std::string CodDumpTextName(const std::string& cod_file) const override { return cod_file + ".txt"; }
  CodDumpOutcome DumpCod(const std::string& cod_file, const std::string& text_file) override {
    dumped.push_back(cod_file);
    // Setting dump_written to false has an effect only together with a dump_problem. A problem
    // alone stands for a damaged file whose dump is still made.
    if (!dump_problem.empty() && !dump_written) return {false, dump_problem};
    WriteFileAtomic(text_file, "dump of " + cod_file + "\n");
    return {true, dump_problem};
  }
  std::string EncryptedFileName(const std::string& file) const override { return file + ".encrypted"; }
  std::string Encrypt(const std::vector<std::string>& lines) override {
    std::string out;
    // The bar follows every line, the last included: "a" and "b" give "a|b|", and no lines give an
    // empty string.
    for (const std::string& l : lines) out += l + "|";
    return out;
  }
  std::vector<std::string> dumped;
  std::string dump_problem;
  bool dump_written = true;
};

}  // namespace jx::ide::fakes
