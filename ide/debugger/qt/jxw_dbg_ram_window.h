// The "RAM" window: the target's data RAM as bytes, bound to the session's RAM data, which is
// also the cache the watch library reads RAM through.
#pragma once

#include "ide/debugger/jxw_dbg_ram.h"
#include "ide/debugger/qt/jxw_dbg_memory_window.h"

namespace jx::ide {

class RamWindow final : public MemoryWindow {
 public:
  explicit RamWindow(DebugSession& session, QWidget* parent = nullptr);

  RamModel& Ram() { return ram_; }

  void Refresh() override;
  bool DebugStart() override;
  bool DebugStop() override;
  bool LoadSettings(IniFile& ini) override;
  bool SaveSettings(IniFile& ini) override;

 protected:
  void ReadNow() override;

 private:
  RamModel& ram_;
};

}  // namespace jx::ide
