// Text conversions between the debugger's byte strings and Qt's strings.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <string>

#include "ide/debugger/jxw_dbg_watches.h"
#include "ide/debugger/qt/jxw_dbg_dock_window.h"

namespace jx::ide {

inline QString DbgText(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string DbgBytes(const QString& s) {
  const QByteArray b = s.toLatin1();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// A refresh that arrives while a library call is on the stack (through the events the library
// lets through while it waits) runs once the call has returned; true when it was put off.
inline bool PutOffRefresh(DebugDockWindow* window, DebugSession& session) {
  if (!DebugLibrariesBusy(session)) return false;
  QPointer<DebugDockWindow> guard(window);
  QTimer::singleShot(50, window, [guard, &session] {
    if (guard && session.IsDebuggerLoaded() && session.IsHalted()) guard->Refresh();
  });
  return true;
}

}  // namespace jx::ide
