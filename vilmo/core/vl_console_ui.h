// The user interface of a run without windows (a batch operation, or no display): messages go to
// standard error, status texts to standard output, questions get their unattended answer and no
// window is ever waited for.
#pragma once

#include <cstdio>
#include <mutex>

#include "vilmo/core/vl_ui.h"

namespace jx::vilmo {

class ConsoleUi : public VilmoUi {
 public:
  ConsoleUi(std::FILE* out = stdout, std::FILE* err = stderr) : out_(out), err_(err) {}

  bool Interactive() const override { return false; }
  BoxAnswer Ask(const MessageRequest& request) override;
  std::optional<FileDialogAnswer> OpenFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(const FileDialogRequest&) override { return std::nullopt; }
  void ShowStatusText(const std::string& caption, const std::string& text) override;
  void HideStatusText() override {}
  void Wait(int) override {}
  void ProcessEvents() override {}
  // No window thread: the task runs at once, one at a time.
  void PostToWindowThread(std::function<void()> task) override {
    const std::lock_guard<std::mutex> lock(post_mutex_);
    task();
  }
  void ProgressChanged(const ProgressView& view) override;
  void ShowVerification(const std::string& text) override;
  bool WarningDialog(const std::string& caption, const std::string& text, bool& show_warnings) override;
  std::optional<std::string> PromptBurnCode(const std::string&, const std::string&, bool) override {
    return std::nullopt;
  }
  bool RunConnectionDialog(ConnectionDialog&) override { return false; }
  std::optional<int> SelectIcdType() override { return std::nullopt; }
  bool RunFirmwareSelection(FirmwareSelection&) override { return false; }
  std::optional<size_t> SelectArchiveMember(const std::vector<std::string>&) override { return std::nullopt; }
  void ShowSplitFirmwareNotice(bool&) override {}
  void ConfigurePicture() override {}
  void OpenHelp(const std::string&) override {}
  void Beep() override {}
  void ShowAdvanced() override {}
  void ShowProductionTest() override {}
  void ShowWriteOne() override {}
  void ShowConfigurationFuses(const std::string& raw, const std::string& fuses) override;
  void ShowTroubleshooter() override {}

 private:
  std::FILE* out_;
  std::FILE* err_;
  std::string last_caption_;
  std::mutex post_mutex_;
};

}  // namespace jx::vilmo
