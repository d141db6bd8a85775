/*
 * Connects the EEPROM model to the memory table window, passing on refreshes, settings and full
 * reads.
 */
#include "ide/debugger/qt/jxw_dbg_eedata_window.h"

#include "ide/debugger/qt/jxw_dbg_text.h"

namespace jx::ide {

EeDataWindow::EeDataWindow(DebugSession& session, QWidget* parent)
    : EeDataHolder(session), MemoryWindow(session, ee_, "Data EE", parent) {}

void EeDataWindow::Refresh() {
  // The model is refreshed only when PutOffRefresh does not postpone it.
  if (!PutOffRefresh(this, session_)) ee_.Refresh();
}

bool EeDataWindow::DebugStart() {
  const bool ok = DebugDockWindow::DebugStart();
  ee_.DebugStart();
  // Asked after the model's own start; the memo appears when there is no EEPROM.
  ShowMemo(!ee_.HasEE());
  return ok;
}

bool EeDataWindow::LoadSettings(IniFile& ini) {
  ee_.LoadSettings(ini);
  AutoRead()->setChecked(ee_.auto_read);
  return true;
}

bool EeDataWindow::SaveSettings(IniFile& ini) {
  ee_.SaveSettings(ini);
  return true;
}

void EeDataWindow::ReadNow() { ee_.ReadAll(true); }

}  // namespace jx::ide
