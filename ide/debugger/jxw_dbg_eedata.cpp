/*
 * Keeps a copy of the target's data EEPROM and a flag telling whether that copy is current.
 * DebugStart sizes and zeroes the copy and drops the flag, ReadAll fills it and sets the flag, and
 * Edit changes one byte in the copy and then on the target.
 */
#include "ide/debugger/jxw_dbg_eedata.h"


namespace jx::ide {

EeDataModel::EeDataModel(MemoryTarget& target) : MemoryTable(2), target_(target) {}

void EeDataModel::SetEESize(int size) { Resize(size); }

bool EeDataModel::ReadAll(bool force) {
  if (!HasEE()) return false;
  if (!force && cache_valid_) return true;
  DbgLibrary* dbg = target_.Library();
  if (!dbg) return false;
  target_.SetWaitCursor(true);
  // Saved before the read overwrites values_ in place.
  previous_ = values_;
  std::string err;
  bool ok = false;
  try {
    ok = dbg->ReadEEPROM(0, static_cast<uint16_t>(values_.size()), values_.data(), err);
  } catch (const RequestUnloadError&) {
    // An unload request ends the read quietly, without Failed, but the wait cursor must still be
    // taken back.
    target_.SetWaitCursor(false);
    return false;
  }
  target_.SetWaitCursor(false);
  if (!ok) {
    // The flag stays as it was, so after a start the next automatic Refresh tries again.
    Failed(target_, err.empty() ? "The target's data EEPROM could not be read" : err);
    return false;
  }
  cache_valid_ = true;
  error_text_.clear();
  ValuesChanged();
  return true;
}

bool EeDataModel::CanEdit() const { return HasEE() && target_.TargetState() == dsReady && target_.Library(); }

bool EeDataModel::Edit(int address, uint8_t value) {
  if (!CanEdit() || address < 0 || address >= Size()) return false;
  const auto a = static_cast<size_t>(address);
  values_[a] = value;
  ValuesChanged();
  std::string err;
  try {
    if (target_.Library()->WriteEEPROM(static_cast<uint16_t>(address), 1, &values_[a], err)) return true;
  } catch (const RequestUnloadError&) {
    return false;
  }
  Failed(target_, err.empty() ? "The byte could not be written to the target" : err);
  return false;
}

void EeDataModel::Refresh() {
  if (auto_read) ReadAll(false);
  else ValuesChanged();
}

bool EeDataModel::DebugStart() {
  const std::vector<uint8_t>& record = target_.DeviceRecord();
  // A size byte of 16 gives 256 bytes, and the largest, 255, gives 4080, which fits ReadAll's
  // 16-bit count. A record too short to hold the byte counts as no EEPROM.
  SetEESize(record.size() > kDeviceRecordEeSize ? 16 * record[kDeviceRecordEeSize] : 0);
  Zero();
  cache_valid_ = false;
  ValuesChanged();
  return true;
}

void EeDataModel::LoadSettings(const IniFile& ini) { auto_read = ini.ReadBool("debugeedata", "autoread", true); }

void EeDataModel::SaveSettings(IniFile& ini) const { ini.WriteBool("debugeedata", "autoread", auto_read); }

}  // namespace jx::ide
