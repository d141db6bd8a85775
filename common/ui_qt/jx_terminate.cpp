#include "common/ui_qt/jx_terminate.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "common/paths/jx_temporaries.h"

namespace jx {

namespace {

// How long a program that may not close yet is given before FINISH runs again.
constexpr int kFinishAgainMs = 200;

int term_pipe[2] = {-1, -1};
// The watchdog's own line from the signal handler.
int watch_pipe[2] = {-1, -1};
// The signal last received, and whether the program's loop has taken the request.
std::atomic<int> last_signal{0};
std::atomic<bool> request_taken{false};

void OnSignal(int sig) {
  const int saved = errno;
  last_signal.store(sig);
  char b = 1;
  ssize_t ignored = ::write(term_pipe[1], &b, 1);
  ignored = ::write(watch_pipe[1], &b, 1);
  (void)ignored;
  errno = saved;
}

// Ends the program at once, as the signal's own action would, after removing its temporary
// files: its loop cannot end it (it is held in a system call or a long operation).
[[noreturn]] void EndWithoutTheLoop(const std::string& why) {
  const int sig = last_signal.load() ? last_signal.load() : SIGTERM;
  std::fprintf(stderr, "%s: ending on request: %s\n", program_invocation_short_name, why.c_str());
  RemoveTemporaryFiles();
  std::signal(sig, SIG_DFL);
  ::pthread_kill(::pthread_self(), sig);
  std::_Exit(128 + sig);
}

// A request to end always ends the program, also when its loop is held: by a system call that
// waits (a read of a FIFO, a child that does not end), or by a long operation of its own. The
// loop is given kEndTakenWithinSeconds to take the request, and the program kEndWithinSeconds to end after it
// (a compile in progress ends first); past either the program ends here.
void Watch() {
  char b;
  while (::read(watch_pipe[0], &b, 1) < 0 && errno == EINTR) {
  }
  const auto asked = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto waited = std::chrono::steady_clock::now() - asked;
    if (!request_taken.load() && waited > std::chrono::seconds(kEndTakenWithinSeconds))
      EndWithoutTheLoop("the program did not take the request within " + std::to_string(kEndTakenWithinSeconds) + " s");
    if (waited > std::chrono::seconds(kEndWithinSeconds))
      EndWithoutTheLoop("the program had not ended " + std::to_string(kEndWithinSeconds) + " s after the request");
  }
}

bool IsModal(const QWidget* w) { return w->isWindow() && w->windowModality() != Qt::NonModal; }

// Ends one modal window as its Cancel or Escape would; one that refuses is hidden, which ends
// its loop all the same. A message box that nobody answered is named on standard error, as a
// box asked from then on is.
void CancelModal(QWidget* modal) {
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    std::string text = box->text().toLatin1().toStdString();
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
    std::fprintf(stderr, "%s: ending on request; not answered \"%s\"\n", program_invocation_short_name, text.c_str());
  }
  if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  else modal->close();
  if (modal->isVisible()) modal->hide();
}

const char* AnswerName(BoxAnswer answer) {
  switch (answer) {
    case BoxAnswer::kOk: return "OK";
    case BoxAnswer::kCancel: return "Cancel";
    case BoxAnswer::kNo: return "No";
    case BoxAnswer::kYes: return "Yes";
    case BoxAnswer::kRetry: return "Retry";
    case BoxAnswer::kOther: break;
  }
  return "closed";
}

// Runs FINISH once no box is open, and again a moment later while it returns false.
void Finish(QPointer<QObject> context, EndRequest* end, std::function<bool()> finish, int delay) {
  QTimer::singleShot(delay, context.data(), [context, end, finish = std::move(finish)]() mutable {
    if (QApplication::activeModalWidget()) {
      end->Request();
      Finish(context, end, std::move(finish), kFinishAgainMs);
      return;
    }
    if (!finish()) Finish(context, end, std::move(finish), kFinishAgainMs);
  });
}

}  // namespace

EndRequest::EndRequest() = default;

EndRequest::~EndRequest() {
  if (requested_ && qApp) qApp->removeEventFilter(this);
}

void EndRequest::Request() {
  if (!requested_) {
    requested_ = true;
    // Every modal window that shows from now on ends at once.
    qApp->installEventFilter(this);
  }
  for (int guard = 0; guard < 64; ++guard) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) break;
    CancelModal(modal);
  }
}

bool EndRequest::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if (IsModal(w)) {
      // Once its loop runs: ended before, the loop would start after and wait.
      QPointer<QWidget> modal(w);
      QTimer::singleShot(0, this, [modal] {
        if (modal && modal->isVisible()) CancelModal(modal);
      });
    }
  }
  return QObject::eventFilter(watched, event);
}

std::optional<BoxAnswer> EndRequest::AnswerUnasked(const MessageRequest& request) const {
  if (!requested_) return std::nullopt;
  const BoxAnswer answer = UnattendedAnswer(request.style);
  std::string text = request.text;
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  std::fprintf(stderr, "%s: ending on request; not asked \"%s\": %s\n", program_invocation_short_name, text.c_str(),
               AnswerName(answer));
  return answer;
}

void OnTerminateRequest(QObject* context, EndRequest& end, std::function<bool()> finish) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, term_pipe) != 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, watch_pipe) != 0) return;
  std::thread(Watch).detach();
  auto* notifier = new QSocketNotifier(term_pipe[0], QSocketNotifier::Read, context);
  QPointer<QObject> guard(context);
  EndRequest* request = &end;
  QObject::connect(notifier, &QSocketNotifier::activated, context, [guard, request, finish = std::move(finish)] {
    char b;
    ssize_t ignored = ::read(term_pipe[0], &b, 1);
    (void)ignored;
    request_taken.store(true);
    const bool first = !request->Requested();
    request->Request();
    // The windows dismissed end their loops first; a second signal finds the end under way.
    if (first) Finish(guard, request, finish, 0);
  });
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

}  // namespace jx
