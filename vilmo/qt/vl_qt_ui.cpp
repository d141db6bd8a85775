#include "vilmo/qt/vl_qt_ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>
#include <filesystem>

#include "common/ui_qt/jx_qt_dialogs.h"
#include "vilmo/core/vl_warning.h"
#include "vilmo/qt/vl_connection_window.h"
#include "vilmo/qt/vl_firmware_window.h"

namespace jx::vilmo {

QtVilmoUi::QtVilmoUi()
    : status_(std::make_unique<StatusWindow>()),
      progress_(std::make_unique<ProgressWindow>([this] {
        if (cancel_) cancel_();
      })) {}

QtVilmoUi::~QtVilmoUi() = default;

void QtVilmoUi::SetProgressCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }

void QtVilmoUi::RequestEnd() {
  ending_ = true;
  // A modal window is cancelled (a dialog that refuses, because an operation of its own runs, is
  // hidden, which ends its event loop all the same); the next one below comes up.
  for (int guard = 0; guard < 64; ++guard) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) break;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    if (modal->isVisible()) modal->hide();
  }
}

BoxAnswer QtVilmoUi::Ask(const MessageRequest& request) {
  if (ending_) return UnattendedAnswer(request.style);
  return QtAsk(owner_, request);
}

std::optional<FileDialogAnswer> QtVilmoUi::OpenFile(const FileDialogRequest& request) {
  if (ending_) return std::nullopt;
  return QtOpenFile(owner_, request);
}

std::optional<std::string> QtVilmoUi::SaveFile(const FileDialogRequest& request) {
  if (ending_) return std::nullopt;
  return QtSaveFile(owner_, request);
}

void QtVilmoUi::ShowStatusText(const std::string& caption, const std::string& text) {
  status_->ShowText(caption, text);
  QApplication::processEvents();
}

void QtVilmoUi::HideStatusText() { status_->hide(); }

void QtVilmoUi::Wait(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms && !ending_) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

void QtVilmoUi::ProcessEvents() { QApplication::processEvents(); }

void QtVilmoUi::PostToWindowThread(std::function<void()> task) {
  QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
}

void QtVilmoUi::ProgressChanged(const ProgressView& view) { progress_->Follow(view); }

void QtVilmoUi::ShowVerification(const std::string& text) {
  if (ending_) return;
  VerificationDisplay display(owner_);
  display.ShowResults(text);
}

bool QtVilmoUi::WarningDialog(const std::string& caption, const std::string& text, bool& show_warnings) {
  if (ending_) return false;
  jx::WarningDialog dialog(owner_, [this] {
    return Ask(MessageRequest{kDisableWarningsQuestion, "ICD Warning", BoxStyle::kYesNo, BoxIcon::kWarning}) ==
           BoxAnswer::kYes;
  });
  dialog.SetMessage(caption, text, show_warnings);
  const bool go_on = dialog.exec() == QDialog::Accepted;
  show_warnings = dialog.ShowWarnings();
  return go_on;
}

std::optional<std::string> QtVilmoUi::PromptBurnCode(const std::string& message, const std::string& value,
                                                     bool decimal_check) {
  if (ending_) return std::nullopt;
  BurnCodeDialog dialog(message, value, decimal_check, *this, owner_);
  dialog.exec();
  // A prompt ended by a request to end gives no value.
  if (ending_) return std::nullopt;
  return dialog.Answer();
}

bool QtVilmoUi::RunConnectionDialog(ConnectionDialog& dialog) {
  if (ending_) return false;
  ConnectionWindow window(dialog, nullptr);
  return window.exec() == QDialog::Accepted;
}

std::optional<int> QtVilmoUi::SelectIcdType() {
  if (ending_) return std::nullopt;
  IcdSelectionDialog dialog(*this, owner_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.SelectedCode();
}

bool QtVilmoUi::RunFirmwareSelection(FirmwareSelection& selection) {
  if (ending_) return false;
  FirmwareWindow window(selection, owner_);
  return window.exec() == QDialog::Accepted;
}

std::optional<size_t> QtVilmoUi::SelectArchiveMember(const std::vector<std::string>& descriptions) {
  if (ending_) return std::nullopt;
  ArchiveSelectDialog dialog(descriptions, owner_);
  if (dialog.exec() != QDialog::Accepted || dialog.Chosen() < 0) return std::nullopt;
  return static_cast<size_t>(dialog.Chosen());
}

void QtVilmoUi::ShowSplitFirmwareNotice(bool& show_again) {
  if (!split_ || ending_) return;
  SplitNoticeDialog dialog(*split_, show_again, owner_);
  dialog.exec();
  show_again = dialog.ShowAgain();
}

void QtVilmoUi::ConfigurePicture() {
  if (!picture_ || ending_) return;
  PictureDialog dialog(*picture_, *this, owner_);
  dialog.exec();
}

void QtVilmoUi::OpenHelp(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    Ask(MessageRequest{"Cannot find the help file " + path, "ICD Error", BoxStyle::kOk, BoxIcon::kError});
    return;
  }
  // The desktop's handler shows the page; without one the user learns where the pages are.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Latin1(path))))
    Ask(MessageRequest{"No program is set up to show the help page " + path, "ICD Error", BoxStyle::kOk,
                       BoxIcon::kError});
}

void QtVilmoUi::Beep() { QApplication::beep(); }

void QtVilmoUi::ShowAdvanced() {
  if (show_advanced && !ending_) show_advanced();
}

void QtVilmoUi::ShowProductionTest() {
  if (show_production_test && !ending_) show_production_test();
}

void QtVilmoUi::ShowWriteOne() {
  if (show_write_one && !ending_) show_write_one();
}

void QtVilmoUi::ShowConfigurationFuses(const std::string& raw, const std::string& fuses) {
  if (show_configuration_fuses && !ending_) show_configuration_fuses(raw, fuses);
}

void QtVilmoUi::ShowTroubleshooter() {
  if (show_troubleshooter && !ending_) show_troubleshooter();
}

}  // namespace jx::vilmo
