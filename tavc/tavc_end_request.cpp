/*
 * Turns SIGTERM and SIGINT into a callback run by Qt's event loop. The handler writes a byte to
 * one end of a socket pair, and a notifier on the other end reads it and calls back.
 */
#include "tavc/tavc_end_request.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <utility>

namespace jx::tavc {

namespace {

// The signal handler only writes a byte; the window's event loop reads it.
int end_request_pipe[2] = {-1, -1};

void OnEndRequest(int) {
  char b = 1;
  ssize_t ignored = ::write(end_request_pipe[1], &b, 1);
  (void)ignored;
}

}  // namespace

void CallOnEndRequest(QObject* owner, std::function<void()> on_end) {
  // The pair is made once and reused by later calls; if it can't be made, the signals keep their
  // present handling.
  if (end_request_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, end_request_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(end_request_pipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [on_end = std::move(on_end)] {
    char b;
    // An unread byte would make the notifier fire again.
    ssize_t ignored = ::read(end_request_pipe[0], &b, 1);
    (void)ignored;
    on_end();
  });
  struct sigaction action = {};
  action.sa_handler = OnEndRequest;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace jx::tavc
