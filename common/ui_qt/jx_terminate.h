// A polite request to end (SIGTERM from a session logout or a service manager, SIGINT) runs
// ACTION on the Qt event loop, so a program closes its windows the way the user would. A box or
// dialog open at that moment is dismissed first, whichever it is, so the request is never held
// by a window waiting for a click.
#pragma once

#include <QObject>
#include <functional>

namespace jx {

// Installs the handlers; ACTION runs in CONTEXT's thread while CONTEXT lives. Once per process.
void OnTerminateRequest(QObject* context, std::function<void()> action);

}  // namespace jx
