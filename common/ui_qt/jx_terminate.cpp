#include "common/ui_qt/jx_terminate.h"

#include <errno.h>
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
#include <cstdio>
#include <string>
#include <utility>

namespace jx {

namespace {

// How long a program that may not close yet is given before FINISH runs again.
constexpr int kFinishAgainMs = 200;

int term_pipe[2] = {-1, -1};

void OnSignal(int) {
  const int saved = errno;
  char b = 1;
  ssize_t ignored = ::write(term_pipe[1], &b, 1);
  (void)ignored;
  errno = saved;
}

bool IsModal(const QWidget* w) { return w->isWindow() && w->windowModality() != Qt::NonModal; }

// Ends one modal window as its Cancel or Escape would; one that refuses is hidden, which ends
// its loop all the same. A box ended so is named on standard error, as one never shown is.
void CancelModal(QWidget* modal) {
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    std::string text = box->text().toStdString();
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
  auto* notifier = new QSocketNotifier(term_pipe[0], QSocketNotifier::Read, context);
  QPointer<QObject> guard(context);
  EndRequest* request = &end;
  QObject::connect(notifier, &QSocketNotifier::activated, context, [guard, request, finish = std::move(finish)] {
    char b;
    ssize_t ignored = ::read(term_pipe[0], &b, 1);
    (void)ignored;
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
