#include "vilmo/qt/vl_batch_ui.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ui_qt/jx_qt_dialogs.h"
#include "common/verification/jx_verification_view.h"
#include "common/verification_qt/jx_warning_dialog.h"
#include "vilmo/core/vl_warning.h"
#include "vilmo/qt/vl_small_windows.h"

namespace jx::vilmo {

namespace {

// The first lines of TEXT, at most MAX of them; "..." stands for the rest.
std::string FirstLines(const std::string& text, int max) {
  size_t end = 0;
  for (int line = 0; line < max; ++line) {
    end = text.find('\n', end);
    if (end == std::string::npos) return text;
    ++end;
  }
  return end < text.size() ? text.substr(0, end) + "..." : text;
}

}  // namespace

BatchWindowUi::BatchWindowUi(int hold_ms) : status_(std::make_unique<StatusWindow>()), hold_ms_(hold_ms) {}

BatchWindowUi::~BatchWindowUi() = default;

BoxAnswer BatchWindowUi::Ask(const MessageRequest& request) {
  // A message with only OK is part of the outcome: it stays in the status window for a moment.
  // Inside a question (the burn-time prompt refusing a number) it is the question's own box.
  if (request.style == BoxStyle::kOk && !QApplication::activeModalWidget()) {
    const BoxAnswer answer = ConsoleUi::Ask(request);
    if (!end_.Requested()) HoldInStatus(request.caption, request.text);
    return answer;
  }
  std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
  std::fflush(stderr);
  const BoxAnswer answer = QtAsk(nullptr, request, &end_);
  if (request.style != BoxStyle::kOk) {
    std::fprintf(stderr, "  (answered %s)\n",
                 answer == BoxAnswer::kYes  ? "Yes"
                 : answer == BoxAnswer::kNo ? "No"
                 : answer == BoxAnswer::kOk ? "OK"
                                            : "Cancel");
    std::fflush(stderr);
  }
  return answer;
}

void BatchWindowUi::ShowStatusText(const std::string& caption, const std::string& text) {
  ConsoleUi::ShowStatusText(caption, text);
  status_->ShowText(caption, text);
  QApplication::processEvents();
}

void BatchWindowUi::HideStatusText() {
  // The status window is the run's only window: once shown it stays up to the end of the run
  // (the program's end closes it), the last step standing until the next one replaces it, so
  // the screen is never left empty while the part is written and verified.
  QApplication::processEvents();
}

void BatchWindowUi::Wait(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms && !end_.Requested()) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

void BatchWindowUi::ProcessEvents() { QApplication::processEvents(); }

void BatchWindowUi::ProgressChanged(const ProgressView& view) {
  ConsoleUi::ProgressChanged(view);
  // The step as the progress window shows it (its caption) and how far it is; the last step
  // stays until the next text replaces it.
  if (!view.visible || view.caption.empty()) return;
  status_->ShowText(view.caption, "Percentage Done: " + (view.percent_shown ? std::to_string(view.percent) + "%" : ""));
  QApplication::processEvents();
}

void BatchWindowUi::ShowVerification(const std::string& text) {
  ConsoleUi::ShowVerification(text);
  if (end_.Requested()) return;
  HoldInStatus("Verification Results", FirstLines(VerificationAsText(LayOutVerification(text)), 8));
}

bool BatchWindowUi::WarningDialog(const std::string& caption, const std::string& text, bool& show_warnings) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  bool go_on = false;
  if (!end_.Requested()) {
    jx::WarningDialog dialog(nullptr, [this] {
      return Ask(MessageRequest{kDisableWarningsQuestion, "ICD Warning", BoxStyle::kYesNo, BoxIcon::kWarning}) ==
             BoxAnswer::kYes;
    });
    dialog.SetMessage(caption, text, show_warnings);
    go_on = dialog.exec() == QDialog::Accepted && !end_.Requested();
    show_warnings = dialog.ShowWarnings();
  }
  std::fprintf(stderr, "  (answered %s)\n", go_on ? "Continue" : "Stop");
  std::fflush(stderr);
  return go_on;
}

std::optional<std::string> BatchWindowUi::PromptBurnCode(const std::string& message, const std::string& value,
                                                         bool decimal_check) {
  std::fprintf(stderr, "Download to Taget Prompt: %s\n", message.c_str());
  std::fflush(stderr);
  if (end_.Requested()) return std::nullopt;
  BurnCodeDialog dialog(message, value, decimal_check, *this, nullptr);
  dialog.exec();
  // A prompt ended by a request to end gives no value.
  if (end_.Requested()) return std::nullopt;
  std::fprintf(stderr, "  (answered %s)\n", dialog.Answer().c_str());
  std::fflush(stderr);
  return dialog.Answer();
}

void BatchWindowUi::HoldInStatus(const std::string& caption, const std::string& text) {
  status_->ShowText(caption, text);
  Wait(hold_ms_);
}

namespace {

// Whether a stream socket at PATH (a leading '@' for the abstract namespace) takes a connection.
bool SocketAnswers(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  if (path[0] == '@') {
    address.sun_path[0] = '\0';
  } else {
    ++length;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
  close(fd);
  return answers;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

bool DisplayReachable() {
  if (Env("QT_QPA_PLATFORM").rfind("offscreen", 0) == 0) return true;
  const std::string wayland = Env("WAYLAND_DISPLAY");
  if (!wayland.empty()) {
    const std::string path = wayland[0] == '/' ? wayland : Env("XDG_RUNTIME_DIR") + "/" + wayland;
    if (SocketAnswers(path)) return true;
  }
  // ":N" or ":N.S" (or "unix:N"): the local server's socket, in the file system or abstract.
  std::string display = Env("DISPLAY");
  if (display.rfind("unix:", 0) == 0) display.erase(0, 4);
  if (display.empty() || display[0] != ':') return false;
  const std::string number = display.substr(1, display.find('.') - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::string socket = "/tmp/.X11-unix/X" + number;
  return SocketAnswers(socket) || SocketAnswers("@" + socket);
}

}  // namespace jx::vilmo
