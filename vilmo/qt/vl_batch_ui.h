// The user interface of a batch run started where there is a display (the IDE's Program Chip
// runs -T so). What the run reports goes to standard output and standard error as without
// windows, and the status message window shows it too as the run goes: each status text, each
// step of an operation as its caption with the percentage done ("Write Data", "Verify Data"),
// and each message of the outcome (a warning, an error, the verification's differences), held a
// moment so it can be read; nothing there waits for a click. Once shown the window stays up to
// the end of the run. The questions a run asks are shown
// as the windows of the program ask them: the burn-time prompt, the part-mismatch and assign
// questions, the supply warnings and the library's warning dialog; standard error names each
// with its answer. A remembered port that does not connect ends the run as without a display.
#pragma once

#include <memory>
#include <string>

#include "common/ui_qt/jx_terminate.h"
#include "vilmo/core/vl_console_ui.h"

namespace jx::vilmo {

class StatusWindow;

class BatchWindowUi final : public ConsoleUi {
 public:
  // How long a message of the outcome stays in the status window before the run goes on.
  static constexpr int kMessageHoldMs = 3000;

  // HOLD_MS: how long each message of the outcome is held (tests shorten it).
  explicit BatchWindowUi(int hold_ms = kMessageHoldMs);
  ~BatchWindowUi() override;

  BoxAnswer Ask(const MessageRequest& request) override;
  void ShowStatusText(const std::string& caption, const std::string& text) override;
  void HideStatusText() override;
  void Wait(int ms) override;
  void ProcessEvents() override;
  void ProgressChanged(const ProgressView& view) override;
  void ShowVerification(const std::string& text) override;
  bool WarningDialog(const std::string& caption, const std::string& text, bool& show_warnings) override;
  std::optional<std::string> PromptBurnCode(const std::string& message, const std::string& value,
                                            bool decimal_check) override;

  StatusWindow& Status() { return *status_; }
  // A request to end the program (SIGTERM, SIGINT): the question shown ends with the answer
  // nobody clicks, and none is shown from then on.
  jx::EndRequest& End() { return end_; }

 private:
  // Shows CAPTION and TEXT in the status window and keeps the windows alive for the hold.
  void HoldInStatus(const std::string& caption, const std::string& text);

  std::unique_ptr<StatusWindow> status_;
  int hold_ms_;
  jx::EndRequest end_;
};

// True when the display the environment names can be reached: the offscreen platform, a local X
// server's socket or the Wayland compositor's (a window system that is not there would end the
// program when the toolkit starts; a run over a remote display stays without windows).
bool DisplayReachable();

}  // namespace jx::vilmo
