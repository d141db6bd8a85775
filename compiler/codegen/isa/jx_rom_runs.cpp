/*
 * Collects ROM bytes into runs of consecutive addresses, kept in the order they arrive, and
 * records the taken addresses in a second structure of separate ranges. Adding a byte updates
 * both, while the range query reads only the second. Sorting leaves the runs in place and writes
 * the address order into them, so it has to follow the last addition.
 */
#include "compiler/codegen/isa/jx_rom_runs.h"

#include <iterator>
#include <utility>

namespace jx::codegen {

void RomByteRuns::AddRomByteRun(uint32_t address, uint8_t value, IsaStatus& status) {
  if (!runs_.empty()) {
    RomByteRun& last = runs_.back();
    // In 64 bits a run ending at 0xFFFFFFFF is followed by 0x100000000, so address 0 does not pass
    // as its continuation.
    if (uint64_t{last.Address} + last.Data.size() == address) {
      last.Data.push_back(value);
      Hold(address);
      return;
    }
  }
  if (runs_.size() >= kMaxRuns) {
    status.code = kErrorLimitReached;
    return;
  }
  RomByteRun run;
  run.Address = address;
  run.Data.push_back(value);
  run.Order = static_cast<uint16_t>(runs_.size());
  runs_.push_back(std::move(run));
  Hold(address);
}

void RomByteRuns::Hold(uint32_t address) {
  const uint64_t a = address;
  auto next = held_.upper_bound(a);
  if (next != held_.begin()) {
    auto before = std::prev(next);
    if (before->second > a) return;  // held already
    if (before->second == a) {
      before->second = a + 1;
      // The new byte may close a one-byte gap: with 4..5 and 7..8 held, adding 6 leaves the single
      // range 4..8.
      if (next != held_.end() && next->first == a + 1) {
        before->second = next->second;
        held_.erase(next);
      }
      return;
    }
  }
  if (next != held_.end() && next->first == a + 1) {
    const uint64_t end = next->second;
    held_.erase(next);
    held_.emplace(a, end);
    return;
  }
  held_.emplace(a, a + 1);
}

uint64_t RomByteRuns::FirstHeldByte(uint64_t first, uint64_t end) const {
  if (first >= end) return kNoByte;
  auto next = held_.upper_bound(first);
  if (next != held_.begin()) {
    auto before = std::prev(next);
    if (before->second > first) return first;
  }
  if (next != held_.end() && next->first < end) return next->first;
  return kNoByte;
}

void RomByteRuns::Sort() {
  const size_t count = runs_.size();
  std::vector<uint16_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint16_t>(i);
  // Shell sort with halving gaps, swapping only when strictly out of order.
  for (size_t gap = count / 2; gap > 0; gap /= 2) {
    for (size_t i = gap; i < count; ++i) {
      for (size_t j = i; j >= gap && runs_[order[j - gap]].Address > runs_[order[j]].Address;
           j -= gap)
        std::swap(order[j - gap], order[j]);
    }
  }
  // Runs at 0x30, 0x10 and 0x20 get Order 1, 2 and 0.
  for (size_t i = 0; i < count; ++i) runs_[i].Order = order[i];
}

}  // namespace jx::codegen
