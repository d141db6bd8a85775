// The "Data EE" window: the target's data EEPROM as bytes, or a note that the part has none.
#pragma once

#include "ide/debugger/jxw_dbg_eedata.h"
#include "ide/debugger/qt/jxw_dbg_memory_window.h"

namespace jx::ide {

// The window's data, made before the table window that binds it.
struct EeDataHolder {
  explicit EeDataHolder(DebugSession& session) : ee_(session.Target()) {}
  EeDataModel ee_;
};

class EeDataWindow final : private EeDataHolder, public MemoryWindow {
 public:
  explicit EeDataWindow(DebugSession& session, QWidget* parent = nullptr);

  EeDataModel& EeData() { return ee_; }

  void Refresh() override;
  bool DebugStart() override;
  bool LoadSettings(IniFile& ini) override;
  bool SaveSettings(IniFile& ini) override;

 protected:
  void ReadNow() override;
};

}  // namespace jx::ide
