// Small pieces of the main window's behaviour that run all the time: the command states the
// idle handler sets, the Escape key latch that hides the Output pane once per key press, and
// the width rule of the status bar.
#pragma once

#include <cstdint>

namespace jx::ide {

struct IdleInput {
  int page_count = 0;
  bool has_active_page = false;
  uint8_t active_flags = 0;     // page flags of the active page
  bool selection = false;       // the active page's control has a selection
  bool clipboard_text = false;  // the clipboard holds text
};

struct CommandStates {
  bool paste = false;
  bool copy_cut = false;
  bool goto_line = false;
  bool page_commands = false;   // next/previous window, match brace, select all, find
  bool indent = false;
  bool undo_replace = false;
};

CommandStates ComputeCommandStates(const IdleInput& in);

// Escape hides the Output pane once per key press however long it is held.
class EscapeLatch {
 public:
  // An Escape key event: DOWN for a press (auto-repeats included), false for the release.
  // Returns true when the pane is to be hidden now.
  bool OnEscape(bool down, bool main_window_active, bool pane_shown);

 private:
  bool held_ = false;
};

// The width of status panel 2 for a bar of BAR_WIDTH with panels 0 and 1 of the given widths.
int StatusPanel2Width(int bar_width, int panel0 = 75, int panel1 = 75);

}  // namespace jx::ide
