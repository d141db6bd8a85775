// What the search commands ask of the user and show: the Find / Find in Files dialog, the
// replace dialog, Go To Line and its status-bar prompt, the folder choice, and the Output
// pane's Find tab. The program answers with Qt dialogs; tests answer without a display.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ide/shell/jxw_ui_service.h"

namespace jx::ide {

// The one Find / Find in Files dialog of the program: its fields keep their values from one
// showing to the next.
struct FindDialogState {
  enum class Form { kFindInFiles, kFind };
  static constexpr int kProject = 0, kGivenDirectory = 1, kIncludeDirectories = 2;
  static constexpr int kBackward = 0, kEntireFile = 1, kForward = 2;

  Form form = Form::kFindInFiles;
  std::string caption = "Find in Files";
  std::string key;                   // the text to find
  std::vector<std::string> history;  // the key's drop-down list, newest first
  bool ignore_case = true;
  int search_in = kProject;          // "Search all files in"
  int direction = kForward;          // "Direction from cursor"
  std::string directory;             // "Given Directory Options"
  bool include_subdirs = false;
  bool search_in_shown = true;       // Find in files: where; Find: the direction
  bool direction_shown = false;
  bool find_button_shown = false;

  // The dialog is taller while "Given directory" is chosen, to show that group's fields.
  int Height() const { return search_in == kGivenDirectory ? 250 : 170; }
};

// The replace dialog's fields (no whole-word choice).
struct ReplaceDialogState {
  std::string find_text;
  std::string replace_text;
  bool up = false;  // direction: up (backward) or down
  bool match_case = false;
};

// The dialogs' buttons, run while they are shown.
class SearchDialogEvents {
 public:
  virtual ~SearchDialogEvents() = default;
  // Find dialog: "Find" and "Find All"; each returns true when the dialog is to close (OK).
  virtual bool FindButton() = 0;
  virtual bool FindAllButton() = 0;
  // "..." of the given directory: a folder was chosen.
  virtual void ChooseDirectory() = 0;
  // Replace dialog: "Find Next", "Replace" and "Replace All".
  virtual void ReplaceDialogFindNext() = 0;
  virtual void ReplaceDialogReplace(bool all) = 0;
};

class SearchUi {
 public:
  virtual ~SearchUi() = default;
  // Shows the Find / Find in Files dialog over STATE until it closes; its buttons run EVENTS
  // (the dialog's fields are in STATE whenever an event runs). True when it closed with OK.
  virtual bool ShowFindDialog(FindDialogState& state, SearchDialogEvents& events) = 0;
  // Shows the replace dialog without waiting: its buttons run EVENTS while it is open.
  virtual void ShowReplaceDialog(ReplaceDialogState& state, SearchDialogEvents& events) = 0;
  // "Goto Line": the number entered (the field starts at 0); nothing on Cancel.
  virtual std::optional<long> AskGotoLine() = 0;
  // A one-line prompt; nothing on Cancel.
  virtual std::optional<std::string> Prompt(const std::string& caption, const std::string& label) = 0;
  // "Select a Folder": the folder chosen, nothing on Cancel.
  virtual std::optional<std::string> ChooseFolder(const std::string& caption, const std::string& start) = 0;
};

// The Output pane's Find tab.
class FindResultsView {
 public:
  virtual ~FindResultsView() = default;
  virtual void ClearHits() = 0;
  // Appends LINES (already shown form) after the lines listed so far.
  virtual void AddHits(const std::vector<std::string>& lines) = 0;
  virtual void SelectHit(int index) = 0;
  // Brings the Output pane into view with its Find tab selected.
  virtual void ShowFindTab() = 0;
  // A search is running (a way to stop it is offered) or has ended; STATUS tells its progress.
  virtual void ShowSearching(bool running, const std::string& status) = 0;
};

}  // namespace jx::ide
