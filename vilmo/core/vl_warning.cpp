/*
 * Goes on without asking while the warning is off; otherwise stores the check box even after Stop.
 */
#include "vilmo/core/vl_warning.h"

namespace jx::vilmo {

uint8_t AnswerLibraryWarning(TargetState& state, VilmoUi& ui, const std::string& text, const std::string& caption) {
  if (!state.CpuFuseWarning) return 0;
  bool show = true;
  const bool go_on = ui.WarningDialog(caption, text, show);
  state.SetCpuFuseWarning(show);
  return go_on ? 0 : 1;
}

}  // namespace jx::vilmo
