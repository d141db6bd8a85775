// Everything Vilmo asks of its user or shows outside its main window goes through this interface:
// message boxes, file dialogs, the small windows and the modal forms. The program answers with Qt
// windows; a batch run (a command-line operation) and the tests answer without a display, so
// nothing ever waits for a click.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/ui/jx_ui_requests.h"

namespace jx::vilmo {

class ConnectionDialog;
struct PictureSettings;
class FirmwareSelection;

// The progress window: its texts and its two flags.
struct ProgressView {
  std::string caption = "Download";
  int percent = 0;
  bool percent_shown = false;  // the percentage label has text
  bool cancel_enabled = true;
  bool visible = false;
  bool active = false;
  bool cancelled = false;
};

class VilmoUi {
 public:
  virtual ~VilmoUi() = default;

  // False for a batch run and the tests without a display: questions get their unattended answer.
  virtual bool Interactive() const = 0;

  virtual BoxAnswer Ask(const MessageRequest& request) = 0;
  virtual std::optional<FileDialogAnswer> OpenFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> SaveFile(const FileDialogRequest& request) = 0;

  // The status message window (no border icons): shown without waiting, hidden again.
  virtual void ShowStatusText(const std::string& caption, const std::string& text) = 0;
  virtual void HideStatusText() = 0;
  // Keeps the windows alive for MS milliseconds.
  virtual void Wait(int ms) = 0;
  // Processes pending window events once.
  virtual void ProcessEvents() = 0;
  // Hands TASK to the window's thread, without waiting for it; safe to call from any thread.
  // The task runs when the window's thread next serves its events (Wait, ProcessEvents).
  virtual void PostToWindowThread(std::function<void()> task) = 0;

  // The progress window follows VIEW.
  virtual void ProgressChanged(const ProgressView& view) = 0;
  // The verification results window, modal; TEXT is the library's report.
  virtual void ShowVerification(const std::string& text) = 0;
  // The warning dialog: CAPTION, TEXT and the "Show Warnings" box (in and out); true for
  // "Continue", false for "Stop" or closing.
  virtual bool WarningDialog(const std::string& caption, const std::string& text, bool& show_warnings) = 0;
  // The burn-time prompt ("Download to Taget Prompt"): the answer typed (it only closes with Ok);
  // nothing when there is nobody to ask.
  virtual std::optional<std::string> PromptBurnCode(const std::string& message, const std::string& value, bool decimal_check) = 0;
  // The connection dialog, modal: true when it closed with a connection, false for Abort.
  virtual bool RunConnectionDialog(ConnectionDialog& dialog) = 0;
  // The unit-type question of the firmware update: the chosen hardware code, nothing for Cancel.
  virtual std::optional<int> SelectIcdType() = 0;
  // The firmware choice dialog, modal: true for "Ok".
  virtual bool RunFirmwareSelection(FirmwareSelection& selection) = 0;
  // The archive member dialog: the index of the chosen description, nothing for Cancel.
  virtual std::optional<size_t> SelectArchiveMember(const std::vector<std::string>& descriptions) = 0;
  // The start-up firmware notice; SHOW_AGAIN is its check box (in and out).
  virtual void ShowSplitFirmwareNotice(bool& show_again) = 0;
  // The picture configuration dialog.
  virtual void ConfigurePicture() = 0;
  // Opens a help file with the desktop's handler.
  virtual void OpenHelp(const std::string& path) = 0;
  // The exclamation beep.
  virtual void Beep() = 0;
  // The windows of issue-specific forms, modal.
  virtual void ShowAdvanced() = 0;
  virtual void ShowProductionTest() = 0;
  virtual void ShowWriteOne() = 0;
  virtual void ShowConfigurationFuses(const std::string& raw, const std::string& fuses) = 0;
  virtual void ShowTroubleshooter() = 0;
};

}  // namespace jx::vilmo
