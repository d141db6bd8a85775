/*
 * Keeps two copies of the target's RAM, the table's values and a cache for watch reads, tied
 * together by a count per byte: 0 is not loaded into the cache, 1 is loaded, 2 or more is asked
 * for by a watch. A full read fills both copies and sets the counts to 1. A watch read fetches a
 * block when a byte is missing and raises the counts, and the end of an evaluation copies bytes
 * counted above 1 into the table. SetRamSize must come first; DebugStart then loads the flags that
 * editing depends on.
 */
#include "ide/debugger/jxw_dbg_ram.h"

#include <algorithm>

#include "common/ini/jx_ini.h"

namespace jx::ide {

RamModel::RamModel(MemoryTarget& target) : MemoryTable(3), target_(target) {}

// HIGHEST is an address, so 1535 gives 1536 entries and -1 gives empty arrays. The flags start at
// 0 and count as unknown, which bars edits but not watch reads until DebugStart.
void RamModel::SetRamSize(int highest) {
  const size_t n = highest >= 0 ? static_cast<size_t>(highest) + 1 : 0;
  valid_.assign(n, 0);
  valid_known_ = false;
  watch_cache_.assign(n, 0);
  counts_.assign(n, 0);
  cache_valid_ = false;
  Resize(static_cast<int>(n));
}

void RamModel::InvalidateCache(bool clear_counts) {
  cache_valid_ = !clear_counts;
  if (clear_counts) std::fill(counts_.begin(), counts_.end(), 0);
}

bool RamModel::ReadAll(bool force) {
  // A part whose RAM map is unknown has no table to fill.
  if (values_.empty()) return false;
  // This state is put back after success, failure and an unload alike.
  const TDebuggerState was = target_.TargetState();
  target_.ShowTargetState(dsReadingRAM);
  bool ok = true;
  if (force || !cache_valid_) {
    target_.SetWaitCursor(true);
    previous_ = values_;
    std::string err;
    DbgLibrary* dbg = target_.Library();
    try {
      ok = dbg && dbg->ReadRAM(0, static_cast<uint16_t>(values_.size()), values_.data(), err);
    } catch (const RequestUnloadError&) {
      target_.SetWaitCursor(false);
      target_.ShowTargetState(was);
      return false;
    }
    if (ok) {
      cache_valid_ = true;
      error_text_.clear();
      std::fill(counts_.begin(), counts_.end(), 1);
      watch_cache_ = values_;
      ValuesChanged();
    } else if (dbg) {
      Failed(target_, err.empty() ? "The target's RAM could not be read" : err);
    }
    target_.SetWaitCursor(false);
  }
  target_.ShowTargetState(was);
  return ok;
}

bool RamModel::ReadTargetMemory(uint16_t address, uint16_t count, uint8_t** data) {
  // The sum is taken in size_t, so an address and count that pass 65535 together fail the size
  // check instead of wrapping.
  const size_t first = address;
  if (count == 0 || first + count > watch_cache_.size()) return false;
  const size_t last = first + count - 1;
  // A register the part lacks holds no value of the program's: the read fails as the library
  // refuses a write there, instead of showing what the unit answers for it.
  if (valid_known_ && std::any_of(valid_.begin() + static_cast<long>(first), valid_.begin() + static_cast<long>(last) + 1,
                                  [](uint8_t v) { return v == 0; }))
    return false;
  const bool missing = std::any_of(counts_.begin() + static_cast<long>(first), counts_.begin() + static_cast<long>(last) + 1,
                                   [](uint8_t c) { return c == 0; });
  if (missing) {
    // One block from the first byte asked for to 16 bytes beyond it, or to the last address.
    const size_t end = std::min(first + 16, watch_cache_.size() - 1);
    // With 1536 bytes of RAM, a miss at 100 reads 100 to 116, 17 bytes; a miss at 1530 stops at
    // 1535 and reads 6.
    const auto n = static_cast<uint16_t>(end - first + 1);
    DbgLibrary* dbg = target_.Library();
    std::string err;
    try {
      // A value the target did not give is never shown to a watch as if it were the target's.
      if (!dbg || !dbg->ReadRAM(address, n, &watch_cache_[first], err)) return false;
    } catch (const RequestUnloadError&) {
      return false;
    }
    for (size_t a = first; a <= end; ++a)
      if (counts_[a] == 0) counts_[a] = 1;
  }
  // The count stops at 255 because a wrap to 0 would mark a loaded byte as missing.
  for (size_t a = first; a <= last; ++a)
    if (counts_[a] < 255) ++counts_[a];
  *data = &watch_cache_[first];
  return true;
}

bool RamModel::EndWatchReads() {
  bool copied = false;
  for (size_t a = 0; a < counts_.size(); ++a) {
    // A count of 1 is a byte loaded by a full read or as a neighbour in a block, which no watch
    // asked for.
    if (counts_[a] <= 1) continue;
    previous_[a] = values_[a];
    values_[a] = watch_cache_[a];
    copied = true;
  }
  if (copied) ValuesChanged();
  return copied;
}

bool RamModel::Implemented(int address) const {
  return address >= 0 && address < Size() && valid_[static_cast<size_t>(address)] != 0;
}

bool RamModel::CanEdit() const { return target_.TargetState() == dsReady && target_.Library(); }

bool RamModel::Edit(int address, uint8_t value) {
  if (!CanEdit() || !Implemented(address)) return false;
  const auto a = static_cast<size_t>(address);
  values_[a] = value;
  // The cache takes the byte too, so a watch on a loaded address sees the edit without another
  // target read.
  watch_cache_[a] = value;
  ValuesChanged();
  std::string err;
  try {
    if (target_.Library()->WriteRAM(static_cast<uint16_t>(address), 1, &values_[a], err)) return true;
  } catch (const RequestUnloadError&) {
    return false;
  }
  Failed(target_, err.empty() ? "The byte could not be written to the target" : err);
  return false;
}

void RamModel::Refresh() {
  if (auto_read) ReadAll(false);
  else ValuesChanged();
}

bool RamModel::DebugStart() {
  DbgLibrary* dbg = target_.Library();
  if (!dbg) return false;
  if (valid_.empty()) return true;
  std::string err;
  try {
    if (!dbg->ValidRAM(0, static_cast<uint16_t>(valid_.size()), valid_.data(), err)) {
      target_.ReportError(err);
      return false;
    }
    valid_known_ = true;
  } catch (const RequestUnloadError&) {
    return false;
  }
  // The table and counts are cleared only once the flags have been read; a failure above leaves
  // both as they were.
  Zero();
  std::fill(counts_.begin(), counts_.end(), 0);
  cache_valid_ = false;
  ValuesChanged();
  return true;
}

void RamModel::DebugStop() { cache_valid_ = false; }

void RamModel::LoadSettings(const IniFile& ini) { auto_read = ini.ReadBool("debugram", "autoread", true); }

void RamModel::SaveSettings(IniFile& ini) const { ini.WriteBool("debugram", "autoread", auto_read); }

}  // namespace jx::ide
