#include "debuglib/sim/sim_user_stream.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace jx::dbg::sim {
namespace {

// The level at CYCLE: the last change at or before it (BEFORE_FIRST before the first).
bool LevelAt(const std::vector<LineChange>& changes, uint64_t cycle, bool before_first) {
  const auto after = std::upper_bound(changes.begin(), changes.end(), cycle,
                                      [](uint64_t c, const LineChange& change) { return c < change.cycle; });
  return after == changes.begin() ? before_first : std::prev(after)->high;
}

}  // namespace

std::vector<LineByte> SerialLineReceiver::Take(uint64_t end_cycle) {
  std::vector<LineByte> bytes;
  if (bit_cycles_ < 1) return bytes;
  auto at = [&](uint64_t start, double bits) { return start + static_cast<uint64_t>(std::llround(bit_cycles_ * bits)); };
  bool high = base_high_;
  // Changes before KEEP are done with: a character not finished by END_CYCLE keeps its own.
  size_t keep = changes_.size();
  for (size_t i = 0; i < changes_.size(); ++i) {
    const LineChange& change = changes_[i];
    const bool falling = high && !change.high;
    high = change.high;
    if (!falling || change.cycle < idle_from_) continue;
    const uint64_t start = change.cycle;
    const uint64_t stop = at(start, 9.5);
    if (stop > end_cycle) {
      keep = i;
      break;
    }
    // A start bit that is high again by its middle is a glitch.
    if (LevelAt(changes_, at(start, 0.5), base_high_)) continue;
    uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (LevelAt(changes_, at(start, 1.5 + bit), base_high_)) value |= static_cast<uint8_t>(1u << bit);
    idle_from_ = stop;
    if (LevelAt(changes_, stop, base_high_)) bytes.push_back({stop, value});
  }
  if (keep > 0) {
    base_high_ = changes_[keep - 1].high;
    changes_.erase(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(keep));
  }
  return bytes;
}

Bytes UserStreamMessage(uint8_t c, bool& pending_push) {
  if (pending_push) {
    pending_push = false;
    return {kUserStreamCode, 0x02, kUserStreamCode, c};
  }
  if (c == 0x02) {
    pending_push = true;
    return {};
  }
  return {kUserStreamCode, c};
}

}  // namespace jx::dbg::sim
