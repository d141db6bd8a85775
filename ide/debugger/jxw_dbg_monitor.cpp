#include "ide/debugger/jxw_dbg_monitor.h"

namespace jx::ide {

namespace {

// The library's callback carries no context: it reaches the Monitor whose start handed it over.
MonitorModel* g_monitor = nullptr;

}  // namespace

MonitorModel::~MonitorModel() {
  if (g_monitor == this) g_monitor = nullptr;
}

void MonitorModel::TargetOutputReceived(uint8_t ch) {
  // Runs inside a library call: it only shows the character.
  if (g_monitor && g_monitor->append) g_monitor->append(static_cast<char>(ch));
}

bool MonitorModel::DebugStart(DebugSession& session) {
  active_ = false;
  DbgLibrary* dbg = session.GetDbgProxy();
  if (!dbg) return false;
  g_monitor = this;
  try {
    if (!dbg->SetTargetOutput(&MonitorModel::TargetOutputReceived)) return false;
  } catch (const RequestUnloadError&) {
    return false;
  }
  active_ = true;
  return true;
}

void MonitorModel::DebugStop() { active_ = false; }

bool MonitorModel::KeyTyped(DebugSession& session, int code) {
  if (!active_ || session.State() == dsReady) return false;
  DbgLibrary* dbg = session.GetDbgProxy();
  if (!dbg) return false;
  std::string err;
  try {
    if (!dbg->SendTargetInput(code, err)) {
      session.ReportError(err);
      return false;
    }
  } catch (const RequestUnloadError&) {
    return false;
  }
  if ((session.Options().EchoOnMonitor || code < '0' || code > 128) && append) append(static_cast<char>(code));
  return true;
}

}  // namespace jx::ide
