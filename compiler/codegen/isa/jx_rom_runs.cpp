#include "compiler/codegen/isa/jx_rom_runs.h"

#include <utility>

namespace jx::codegen {

void RomByteRuns::AddRomByteRun(uint32_t address, uint8_t value, IsaStatus& status) {
  if (!runs_.empty()) {
    RomByteRun& last = runs_.back();
    if (uint64_t{last.Address} + last.Data.size() == address) {
      last.Data.push_back(value);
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
  for (size_t i = 0; i < count; ++i) runs_[i].Order = order[i];
}

}  // namespace jx::codegen
