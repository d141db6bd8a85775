/*
 * Works on plain values passed in, with no access to the window; the only state kept between calls
 * is the Escape latch's held flag.
 */
#include "ide/shell/jxw_command_states.h"

#include <cmath>

#include "ide/shell/jxw_notebook.h"

namespace jx::ide {

CommandStates ComputeCommandStates(const IdleInput& in) {
  CommandStates s;
  bool editor = in.has_active_page && (in.active_flags & kPageEditor);
  bool read_only = (in.active_flags & kPageReadOnly) != 0;
  bool selection = in.has_active_page && in.selection;
  s.paste = editor && !read_only && in.clipboard_text;
  s.copy_cut = selection;
  s.goto_line = in.page_count > 0 && !(in.active_flags & kPageHex);
  s.page_commands = in.page_count > 0;
  s.indent = selection && editor && !read_only;
  s.undo_replace = editor;
  return s;
}

bool EscapeLatch::OnEscape(bool down, bool main_window_active, bool pane_shown) {
  // The latch closes even when the result is false, so a press that began with the pane hidden
  // cannot hide it through a later auto-repeat.
  if (!held_ && down) {
    held_ = true;
    return main_window_active && pane_shown;
  }
  if (held_ && !down) held_ = false;
  return false;
}

int StatusPanel2Width(int bar_width, int panel0, int panel1) {
  // A bar of 475 with two panels of 75 gives 0.75 * 292 = 219.
  return static_cast<int>(std::lround(0.75 * (bar_width - panel0 - panel1 - 33)));
}

}  // namespace jx::ide
