// The user interface of a batch run started where there is a display (the IDE's Program Chip
// runs -T so): everything as without windows (messages to standard error, questions answered
// unattended, nothing waits for a click), and each status text also in the status message window
// for as long as it stands, so the user sees what the run did, its success included.
#pragma once

#include <memory>
#include <string>

#include "vilmo/core/vl_console_ui.h"

namespace jx::vilmo {

class StatusWindow;

class BatchWindowUi final : public ConsoleUi {
 public:
  BatchWindowUi();
  ~BatchWindowUi() override;

  void ShowStatusText(const std::string& caption, const std::string& text) override;
  void HideStatusText() override;
  void Wait(int ms) override;
  void ProcessEvents() override;

 private:
  std::unique_ptr<StatusWindow> status_;
};

// True when the display the environment names can be reached: the offscreen platform, a local X
// server's socket or the Wayland compositor's (a window system that is not there would end the
// program when the toolkit starts; a run over a remote display stays without windows).
bool DisplayReachable();

}  // namespace jx::vilmo
