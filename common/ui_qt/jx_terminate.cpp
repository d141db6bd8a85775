#include "common/ui_qt/jx_terminate.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

namespace jx {

namespace {

int term_pipe[2] = {-1, -1};

void OnSignal(int) {
  char b = 1;
  ssize_t ignored = ::write(term_pipe[1], &b, 1);
  (void)ignored;
}

}  // namespace

void OnTerminateRequest(QObject* context, std::function<void()> action) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, term_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(term_pipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [action] {
    char b;
    ssize_t ignored = ::read(term_pipe[0], &b, 1);
    (void)ignored;
    action();
  });
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

void AfterModalWindowsClose(QObject* context, std::function<void()> action) {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
    // The dismissed window's loop ends first; then the next one open, if any, goes the same way.
    QTimer::singleShot(20, context, [context, action = std::move(action)]() mutable {
      AfterModalWindowsClose(context, std::move(action));
    });
    return;
  }
  action();
}

}  // namespace jx
