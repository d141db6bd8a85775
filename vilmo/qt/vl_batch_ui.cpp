#include "vilmo/qt/vl_batch_ui.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <cstring>

#include "vilmo/qt/vl_small_windows.h"

namespace jx::vilmo {

BatchWindowUi::BatchWindowUi() : status_(std::make_unique<StatusWindow>()) {}

BatchWindowUi::~BatchWindowUi() = default;

void BatchWindowUi::ShowStatusText(const std::string& caption, const std::string& text) {
  ConsoleUi::ShowStatusText(caption, text);
  status_->ShowText(caption, text);
  QApplication::processEvents();
}

void BatchWindowUi::HideStatusText() {
  status_->hide();
  QApplication::processEvents();
}

void BatchWindowUi::Wait(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

void BatchWindowUi::ProcessEvents() { QApplication::processEvents(); }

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
