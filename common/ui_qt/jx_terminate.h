// A request to end (SIGTERM from a session logout or a service manager, SIGINT from a terminal)
// ends a program with a display whatever box or dialog is open, as it ends one with none open:
// every box and dialog waiting for an answer ends as cancelled, none waits from then on, and the
// program then closes its windows the way the user would.
#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "common/ui/jx_ui_requests.h"

namespace jx {

// A program's answer to a request to end. Once requested, every modal box and dialog ends as
// cancelled (one that will not, because an operation of its own runs, is hidden, which ends its
// loop all the same), and so does each one that shows later, as soon as it shows; the boxes and
// file dialogs of QtAsk, QtOpenFile and QtSaveFile given this object show nothing then (a box
// takes the answer nobody clicks, UnattendedAnswer, and the program's standard error names it).
class EndRequest final : public QObject {
 public:
  EndRequest();
  ~EndRequest() override;

  void Request();
  bool Requested() const { return requested_; }
  // What a box asked while an end is requested is answered: nothing when none is requested.
  std::optional<BoxAnswer> AnswerUnasked(const MessageRequest& request) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool requested_ = false;
};

// A request to end ends the program also when its loop is held (a system call that waits, an
// operation that does not end): unless the loop takes the request within the first time, or the
// program has ended within the second, it ends without its loop (its temporary files removed,
// standard error saying why), as the signal's own action would end it.
inline constexpr int kEndTakenWithinSeconds = 10;
inline constexpr int kEndWithinSeconds = 30;

// Installs the handlers of SIGTERM and SIGINT. Each signal calls END.Request(); then, once the
// program is back in a loop of its own with no box open, FINISH runs in CONTEXT's thread (it
// closes the program's windows as the user would); while it returns false (an operation of the
// program's own runs and the windows may not close yet) it runs again a moment later. The times
// above hold whatever runs. Once per process.
void OnTerminateRequest(QObject* context, EndRequest& end, std::function<bool()> finish);

}  // namespace jx
