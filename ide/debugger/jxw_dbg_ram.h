// The RAM window's data (`TDebugFormRAM` without its widgets): the target's RAM as the table
// shows it, which addresses exist, and the byte cache through which the watch library reads
// target RAM for every evaluation, with per-byte access counts so the table shows afterwards the
// bytes an evaluation read.
#pragma once

#include <cstdint>
#include <vector>

#include "common/ini/jx_ini.h"
#include "ide/debugger/jxw_dbg_memory_table.h"

namespace jx::ide {

class RamModel final : public MemoryTable {
 public:
  explicit RamModel(MemoryTarget& target);

  // -1 until the session sets it after connecting.
  int HighestAddress() const { return Size() - 1; }
  // Sizes every array for addresses 0..HIGHEST (the cache's data pointers stay valid until then).
  void SetRamSize(int highest);
  // After a run or step: the next refresh reads again; with CLEAR_COUNTS the watch cache too.
  void InvalidateCache(bool clear_counts);
  bool CacheValid() const { return cache_valid_; }
  // Reads the whole RAM unless the copy is valid and not FORCE; the state shows "Reading RAM"
  // meanwhile. A failure is reported; the values read so far stay.
  bool ReadAll(bool force);
  // The watch library's reader (`TWatchReadMemory`): DATA points into the watch cache at
  // ADDRESS; a byte never loaded is read with the 16 after it (up to the last address). False
  // for an empty or out-of-range request, for one that meets an address the part has no register
  // for (as the library's valid RAM flags say), and when the target does not answer.
  bool ReadTargetMemory(uint16_t address, uint16_t count, uint8_t** data);
  // Before and after every evaluation: the bytes an evaluation read since the last full read
  // go into the table. True when one did.
  void BeginWatchReads() {}
  bool EndWatchReads();

  bool Implemented(int address) const override;
  bool CanEdit() const override;
  bool Edit(int address, uint8_t value) override;

  // The Debug form's contract.
  void Refresh();
  bool DebugStart();
  void DebugStop();
  void LoadSettings(const IniFile& ini);
  void SaveSettings(IniFile& ini) const;

  const std::vector<uint8_t>& ValidFlags() const { return valid_; }
  const std::vector<uint8_t>& WatchCache() const { return watch_cache_; }
  const std::vector<uint8_t>& AccessCounts() const { return counts_; }

 private:
  MemoryTarget& target_;
  std::vector<uint8_t> valid_;
  // The flags came from the target (DebugStart read them).
  bool valid_known_ = false;
  std::vector<uint8_t> watch_cache_;
  std::vector<uint8_t> counts_;
  bool cache_valid_ = false;
};

}  // namespace jx::ide
