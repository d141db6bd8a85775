// A polite request to end (SIGTERM from a session logout or a service manager, SIGINT) runs
// ACTION on the Qt event loop, so a program closes its windows the way the user would.
#pragma once

#include <QObject>
#include <functional>

namespace jx {

// Installs the handlers; ACTION runs in CONTEXT's thread while CONTEXT lives. Once per process.
void OnTerminateRequest(QObject* context, std::function<void()> action);

// Dismisses every box or dialog waiting for an answer (as Escape would), and runs ACTION once the
// program is back in its own event loop with none open, so a request to end is not held by a
// window waiting for a click. A box ACTION itself opens (a question about unsaved work) is asked
// as usual. For a program whose boxes, dismissed, open no other in their place.
void AfterModalWindowsClose(QObject* context, std::function<void()> action);

}  // namespace jx
