// The main window's search and navigation commands: Find, Replace and Find Next in the active
// page, all hits of the active page, Find in Files over the project's files, a folder tree or
// the include folders (on a thread of its own), the hits in the Output pane's Find tab and the
// jump from a hit, the editor's pop-up menu around the word at the caret, keyword help, the ten
// bookmarks, Go To Line and the switch between pages. No toolkit: the window binds it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ide/search/jxs_file_search.h"
#include "ide/search/jxs_find_history.h"
#include "ide/search/jxs_find_results.h"
#include "ide/search/jxs_search_page.h"
#include "ide/search/jxs_search_ui.h"
#include "ide/shell/jxw_help.h"
#include "ide/shell/jxw_main_controller.h"

namespace jx::ide {

struct SearchServices {
  MainController& main;
  UiService& ui;
  SearchUi& dialogs;
  HelpService& help;
  FindResultsView& results;
  // The search view of notebook page INDEX; null for a page that has none (a hex viewer).
  std::function<SearchPage*(int index)> page_at;
  // The settings file the find history is kept in.
  std::function<std::string()> settings_file;
};

// What the editor's pop-up menu shows around the word at the caret.
struct PopupMenuState {
  bool pages = false;            // without pages only "Format File" stays
  std::string word;              // the pop-up word; empty hides its three entries
  std::string include_file;      // the file an #include on the caret line names; empty hides "Open"
  std::string find_next_caption;        // Find next "word"
  std::string find_in_project_caption;  // Find "word" in project
  std::string help_caption;             // Help on "word"
  std::string open_caption;             // Open "file"
};

class SearchCommands final : public SearchDialogEvents {
 public:
  explicit SearchCommands(SearchServices services);
  ~SearchCommands() override;

  // Program start: the find history from the settings file. Close: the history written back.
  void LoadHistory();
  bool SaveHistory();

  // --- the active page ------------------------------------------------------------------
  void Find();             // Ctrl+F: the dialog's "Find" form for the word at the caret
  void Replace();          // Ctrl+R: the replace dialog on a page that can be changed
  bool FindNext();         // F3: repeats the last find or replace
  // One search in the active page: DIRECTION -1 backward from the caret, 0 the whole text,
  // 1 forward from the caret. True when a match was found (and selected).
  bool SearchInEditor(const std::string& text, bool match_case, int direction);
  // A find-results entry for each line of the active page holding TEXT (the first occurrence),
  // lines taken in DIRECTION's order.
  void FindAllInFile(const std::string& text, bool match_case, int direction);
  // The caret line of the active page and the identifier at the caret (digits allowed first).
  bool IdentifierAtCaret(std::string& line, std::string& word) const;

  // --- navigation -----------------------------------------------------------------------
  void ToggleBookmark(int n);
  void GotoBookmark(int n);
  void GotoLine();                       // Ctrl+G: the Goto Line dialog
  void StatusGotoLine();                 // a click on status panel 0: the prompt
  void NextWindow();
  void PreviousWindow();
  void SelectAll();
  void KeywordAtCursor();                // F1

  // --- the editor's pop-up menu ---------------------------------------------------------
  // Takes the word at the caret and the include file of the caret line as the menu opens.
  PopupMenuState PreparePopup();
  void PopupFindNext();
  void PopupFindInProject();
  void PopupHelp();
  void PopupOpenInclude();

  // --- Find in Files ----------------------------------------------------------------------
  void FindInFilesDialog();              // the dialog's "Find in files" form
  void FindDialogFor(const std::string& text);
  // Searches the project for TEXT (case ignored) without showing the dialog.
  void FindInFilesPreset(const std::string& text);

  // --- the Find tab ---------------------------------------------------------------------------
  const FindResults& Results() const { return results_; }
  // Opens the file of entry INDEX at its hit (the first hit when INDEX is no entry).
  void JumpToHit(int index);
  void NextHit();      // F4
  void PreviousHit();  // F5
  bool Searching() const { return session_ != nullptr; }
  // Takes what the running search has found; the window calls it while a search runs.
  void PumpSearch();
  void StopSearch();
  // Stops the running search and drops what it found (the window is closing).
  void AbandonSearch();
  // Waits for the running search to end and takes everything it found.
  void WaitForSearch();

  // --- state ----------------------------------------------------------------------------------
  FindDialogState& FindDialog() { return find_dialog_; }
  ReplaceDialogState& ReplaceDialog() { return replace_dialog_; }
  const FindHistory& History() const { return history_; }
  char LastOperation() const { return last_operation_; }
  uint8_t FindOptions() const { return find_options_; }
  uint8_t ReplaceOptions() const { return replace_options_; }
  const std::string& LastFindText() const { return last_find_text_; }
  // What the last Find in Files went through.
  const FileSearchStats& LastSearchStats() const { return last_stats_; }

  // SearchDialogEvents
  bool FindButton() override;
  bool FindAllButton() override;
  void ChooseDirectory() override;
  void ReplaceDialogFindNext() override;
  void ReplaceDialogReplace(bool all) override;

 private:
  SearchPage* ActivePage() const;
  bool ActiveIsEditor() const;
  uint8_t OptionsFor(bool match_case, int direction) const;
  void AddHistory();
  void NotFound(bool warning);
  // The searches of Find in Files; false when one could not start (the user was told).
  bool StartFileSearch();
  std::optional<std::vector<SearchRoot>> ProjectRoots();
  std::optional<SearchRoot> DirectoryRoot(const std::string& folder, bool recursive);
  std::string ResolveFolder(std::string folder) const;
  TextOverrides EditedPages() const;
  void TakeEvents(std::vector<SearchEvent> events);
  void FinishSearch(const FileSearchStats& stats);
  void ShowFirstHit();
  void ActivatePage(int index);
  void PopupHelpFor(const std::string& word);

  SearchServices s_;
  FindResults results_;
  FindHistory history_;
  FindDialogState find_dialog_;
  ReplaceDialogState replace_dialog_;
  char last_operation_ = ' ';
  uint8_t find_options_ = 0;
  uint8_t replace_options_ = 0;
  std::string last_find_text_;
  std::string popup_word_;
  std::string popup_include_;
  std::unique_ptr<SearchSession> session_;
  int search_length_ = 0;
  FileSearchStats last_stats_;
  bool first_hit_shown_ = false;
};

}  // namespace jx::ide
