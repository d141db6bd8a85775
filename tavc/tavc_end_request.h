// A request to end the program (SIGTERM from a session logout, SIGINT from a caller giving up)
// reaches a window of Tavc as an event, so it closes the way the user would close it.
#pragma once

#include <functional>

class QObject;

namespace jx::tavc {

// From now on SIGTERM and SIGINT call ON_END in the event loop, as long as OWNER lives.
void CallOnEndRequest(QObject* owner, std::function<void()> on_end);

}  // namespace jx::tavc
