/*
 * Passes the start, stop, settings and reads of the RAM window on to the session's RamModel, which
 * ram_ refers to without copying, so window and session work on the same data.
 */
#include "ide/debugger/qt/jxw_dbg_ram_window.h"

#include "ide/debugger/qt/jxw_dbg_text.h"

namespace jx::ide {

RamWindow::RamWindow(DebugSession& session, QWidget* parent)
    : MemoryWindow(session, session.Ram(), "RAM", parent), ram_(session.Ram()) {}

void RamWindow::Refresh() {
  if (!PutOffRefresh(this, session_)) ram_.Refresh();
}

// The model starts first; if it fails, the dock window's own start is not run.
bool RamWindow::DebugStart() {
  if (!ram_.DebugStart()) return false;
  return DebugDockWindow::DebugStart();
}

bool RamWindow::DebugStop() {
  ram_.DebugStop();
  return DebugDockWindow::DebugStop();
}

bool RamWindow::LoadSettings(IniFile& ini) {
  ram_.LoadSettings(ini);
  AutoRead()->setChecked(ram_.auto_read);
  return true;
}

bool RamWindow::SaveSettings(IniFile& ini) {
  ram_.SaveSettings(ini);
  return true;
}

void RamWindow::ReadNow() { ram_.ReadAll(true); }

}  // namespace jx::ide
