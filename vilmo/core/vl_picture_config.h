// The picture configuration dialog ("Configure"): the main window's picture and the position,
// visibility and text of its "targets supported" message, applied to the target state at once
// and restored on Cancel.
#pragma once

#include <string>

#include "vilmo/core/vl_messages.h"
#include "vilmo/core/vl_target_state.h"

namespace jx::vilmo {

struct PictureSettings {
  std::string picture;
  bool visible = false;
  int x = 0, y = 0;
  std::string text;
};

class PictureConfig {
 public:
  PictureConfig(TargetState& state, Messages& messages) : state_(state), messages_(messages) {}

  // Fills the controls from the state and remembers them.
  void Begin();
  // "Apply": the values go to the state when the picture file exists; else the message.
  bool Apply();
  // "Ok": as Apply; true when the dialog may close.
  bool Ok() { return Apply(); }
  // "Cancel" or closing: the remembered values go back to the state.
  void Cancel();

  PictureSettings values;  // the controls

 private:
  void Store(const PictureSettings& settings);

  TargetState& state_;
  Messages& messages_;
  PictureSettings remembered_;
};

}  // namespace jx::vilmo
