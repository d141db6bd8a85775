// The Data EE window's data (`TDebugFormDataEE` without its widgets): the target's data EEPROM
// as the table shows it, read once after each start (or at Refresh) and written a byte at a
// time when the user edits a cell.
#pragma once

#include "common/ini/jx_ini.h"
#include "ide/debugger/jxw_dbg_memory_table.h"

namespace jx::ide {

class EeDataModel final : public MemoryTable {
 public:
  explicit EeDataModel(MemoryTarget& target);

  int EESize() const { return Size(); }
  bool HasEE() const { return Size() > 0; }
  // Sizes the table for SIZE bytes (none: the window says the part has no data EEPROM).
  void SetEESize(int size);
  bool CacheValid() const { return cache_valid_; }
  // Reads the whole data EEPROM unless the copy is valid and not FORCE; false without one.
  bool ReadAll(bool force);

  bool CanEdit() const override;
  bool Edit(int address, uint8_t value) override;

  // The Debug form's contract.
  void Refresh();
  bool DebugStart();
  void LoadSettings(const IniFile& ini);
  void SaveSettings(IniFile& ini) const;

 private:
  MemoryTarget& target_;
  bool cache_valid_ = false;
};

// The device record's data EEPROM size byte, in units of 16 bytes.
inline constexpr size_t kDeviceRecordEeSize = 536;

}  // namespace jx::ide
