/*
 * Answers the program's requests to the user with Qt windows. Each modal request builds its dialog
 * on the stack, runs it and turns the outcome into a plain value, with false or an empty optional
 * for a cancelled one. The shared end_ flag runs through them: once an end is requested, the
 * dialogs are skipped and the cancelled answer is returned. Windows owned elsewhere are reached
 * through the show_ hooks, which may be empty.
 */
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
        // cancel_ is looked up at the click, so the progress window can be built before
        // SetProgressCancel is called.
        if (cancel_) cancel_();
      })) {}

QtVilmoUi::~QtVilmoUi() = default;

void QtVilmoUi::SetProgressCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }

// end_ goes along with the shared dialogs here and in the file dialogs, so that a request to end
// reaches them too.
BoxAnswer QtVilmoUi::Ask(const MessageRequest& request) { return QtAsk(owner_, request, &end_); }

std::optional<FileDialogAnswer> QtVilmoUi::OpenFile(const FileDialogRequest& request) {
  return QtOpenFile(owner_, request, &end_);
}

std::optional<std::string> QtVilmoUi::SaveFile(const FileDialogRequest& request) {
  return QtSaveFile(owner_, request, &end_);
}

void QtVilmoUi::ShowStatusText(const std::string& caption, const std::string& text) {
  status_->ShowText(caption, text);
  // Lets the window paint now; a caller that goes straight on with long work would leave it blank.
  QApplication::processEvents();
}

void QtVilmoUi::HideStatusText() { status_->hide(); }

// Keeps the windows alive while waiting. Each turn handles events and then sleeps 5 ms, so the
// wait can overrun by about one turn; a request to end cuts it short, and 0 returns at once
// without handling events.
void QtVilmoUi::Wait(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms && !end_.Requested()) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

void QtVilmoUi::ProcessEvents() { QApplication::processEvents(); }

void QtVilmoUi::PostToWindowThread(std::function<void()> task) {
  // Queued, so the task runs later from the event loop of the application object's thread, even
  // when the caller is already on that thread.
  QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
}

void QtVilmoUi::ProgressChanged(const ProgressView& view) { progress_->Follow(view); }

void QtVilmoUi::ShowVerification(const std::string& text) {
  if (end_.Requested()) return;
  VerificationDisplay display(owner_);
  display.ShowResults(text);
}

bool QtVilmoUi::WarningDialog(const std::string& caption, const std::string& text, bool& show_warnings) {
  if (end_.Requested()) return false;
  jx::WarningDialog dialog(owner_, [this] {
    return Ask(MessageRequest{kDisableWarningsQuestion, "ICD Warning", BoxStyle::kYesNo, BoxIcon::kWarning}) ==
           BoxAnswer::kYes;
  });
  dialog.SetMessage(caption, text, show_warnings);
  const bool go_on = dialog.exec() == QDialog::Accepted;
  // Taken over whatever the answer was, so the choice about further warnings holds after a cancel
  // too.
  show_warnings = dialog.ShowWarnings();
  return go_on;
}

std::optional<std::string> QtVilmoUi::PromptBurnCode(const std::string& message, const std::string& value,
                                                     bool decimal_check) {
  if (end_.Requested()) return std::nullopt;
  BurnCodeDialog dialog(message, value, decimal_check, *this, owner_);
  dialog.exec();
  // A prompt ended by a request to end gives no value.
  if (end_.Requested()) return std::nullopt;
  return dialog.Answer();
}

bool QtVilmoUi::RunConnectionDialog(ConnectionDialog& dialog) {
  if (end_.Requested()) return false;
  ConnectionWindow window(dialog, nullptr);
  return window.exec() == QDialog::Accepted;
}

std::optional<int> QtVilmoUi::SelectIcdType() {
  if (end_.Requested()) return std::nullopt;
  IcdSelectionDialog dialog(*this, owner_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.SelectedCode();
}

bool QtVilmoUi::RunFirmwareSelection(FirmwareSelection& selection) {
  if (end_.Requested()) return false;
  // The window works directly on the caller's selection; the result tells just whether it was
  // accepted.
  FirmwareWindow window(selection, owner_);
  return window.exec() == QDialog::Accepted;
}

std::optional<size_t> QtVilmoUi::SelectArchiveMember(const std::vector<std::string>& descriptions) {
  if (end_.Requested()) return std::nullopt;
  ArchiveSelectDialog dialog(descriptions, owner_);
  // A negative choice is turned away before the cast, which would make a huge index of -1.
  if (dialog.exec() != QDialog::Accepted || dialog.Chosen() < 0) return std::nullopt;
  return static_cast<size_t>(dialog.Chosen());
}

void QtVilmoUi::ShowSplitFirmwareNotice(bool& show_again) {
  // split_ is null until SetSplitNotice is called; show_again then keeps the caller's value.
  if (!split_ || end_.Requested()) return;
  SplitNoticeDialog dialog(*split_, show_again, owner_);
  dialog.exec();
  show_again = dialog.ShowAgain();
}

void QtVilmoUi::ConfigurePicture() {
  if (!picture_ || end_.Requested()) return;
  PictureDialog dialog(*picture_, *this, owner_);
  dialog.exec();
}

void QtVilmoUi::OpenHelp(const std::string& path) {
  std::error_code ec;
  // With the error_code a path that cannot be examined counts as missing instead of throwing.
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
  // The hook is empty before VilmoForms sets it and after its destructor clears it; the request
  // then does nothing. The other hooks below work the same way.
  if (show_advanced && !end_.Requested()) show_advanced();
}

void QtVilmoUi::ShowProductionTest() {
  if (show_production_test && !end_.Requested()) show_production_test();
}

void QtVilmoUi::ShowWriteOne() {
  if (show_write_one && !end_.Requested()) show_write_one();
}

void QtVilmoUi::ShowConfigurationFuses(const std::string& raw, const std::string& fuses) {
  if (show_configuration_fuses && !end_.Requested()) show_configuration_fuses(raw, fuses);
}

void QtVilmoUi::ShowTroubleshooter() {
  if (show_troubleshooter && !end_.Requested()) show_troubleshooter();
}

}  // namespace jx::vilmo
