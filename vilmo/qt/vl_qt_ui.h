// The programmer's user interface with a display: message boxes, file dialogs and the small and
// modal windows as Qt windows over the main window.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "common/ui_qt/jx_terminate.h"
#include "common/verification_qt/jx_verification_display.h"
#include "common/verification_qt/jx_warning_dialog.h"
#include "vilmo/core/vl_firmware_update.h"
#include "vilmo/core/vl_picture_config.h"
#include "vilmo/core/vl_ui.h"
#include "vilmo/qt/vl_small_windows.h"

namespace jx::vilmo {

class QtVilmoUi : public VilmoUi {
 public:
  QtVilmoUi();
  ~QtVilmoUi() override;

  // The windows the interface needs, once the logic exists.
  void SetOwner(QWidget* owner) { owner_ = owner; }
  void SetProgressCancel(std::function<void()> cancel);
  void SetPictureConfig(PictureConfig* config) { picture_ = config; }
  void SetSplitNotice(SplitFirmwareNotice* notice) { split_ = notice; }
  // The modal forms of the Advanced window and the others.
  std::function<void()> show_advanced, show_production_test, show_write_one, show_troubleshooter;
  std::function<void(const std::string&, const std::string&)> show_configuration_fuses;

  // A request to end the program (SIGTERM, SIGINT): every modal window ends as if cancelled, and
  // from now on no window waits for an answer (each gets the unattended one).
  void RequestEnd() { end_.Request(); }
  bool EndRequested() const { return end_.Requested(); }
  jx::EndRequest& End() { return end_; }

  bool Interactive() const override { return true; }
  BoxAnswer Ask(const MessageRequest& request) override;
  std::optional<FileDialogAnswer> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
  void ShowStatusText(const std::string& caption, const std::string& text) override;
  void HideStatusText() override;
  void Wait(int ms) override;
  void ProcessEvents() override;
  void PostToWindowThread(std::function<void()> task) override;
  void ProgressChanged(const ProgressView& view) override;
  void ShowVerification(const std::string& text) override;
  bool WarningDialog(const std::string& caption, const std::string& text, bool& show_warnings) override;
  std::optional<std::string> PromptBurnCode(const std::string& message, const std::string& value,
                                            bool decimal_check) override;
  bool RunConnectionDialog(ConnectionDialog& dialog) override;
  std::optional<int> SelectIcdType() override;
  bool RunFirmwareSelection(FirmwareSelection& selection) override;
  std::optional<size_t> SelectArchiveMember(const std::vector<std::string>& descriptions) override;
  void ShowSplitFirmwareNotice(bool& show_again) override;
  void ConfigurePicture() override;
  void OpenHelp(const std::string& path) override;
  void Beep() override;
  void ShowAdvanced() override;
  void ShowProductionTest() override;
  void ShowWriteOne() override;
  void ShowConfigurationFuses(const std::string& raw, const std::string& fuses) override;
  void ShowTroubleshooter() override;

  StatusWindow& Status() { return *status_; }
  ProgressWindow& Progress() { return *progress_; }

 private:
  QWidget* owner_ = nullptr;
  std::unique_ptr<StatusWindow> status_;
  std::unique_ptr<ProgressWindow> progress_;
  std::function<void()> cancel_;
  PictureConfig* picture_ = nullptr;
  SplitFirmwareNotice* split_ = nullptr;
  jx::EndRequest end_;
};

}  // namespace jx::vilmo
