#include "debuglib/sim/sim_user_stream.h"

#include <algorithm>
#include <cmath>

namespace jx::dbg::sim {
namespace {

constexpr uint8_t kStream = 0x08;

// The level at CYCLE: the last change at or before it (high before the first).
bool LevelAt(const std::vector<LineChange>& changes, uint64_t cycle) {
  const auto after = std::upper_bound(changes.begin(), changes.end(), cycle,
                                      [](uint64_t c, const LineChange& change) { return c < change.cycle; });
  return after == changes.begin() ? true : std::prev(after)->high;
}

}  // namespace

std::vector<LineByte> DecodeSerialLine(const std::vector<LineChange>& changes, uint64_t end_cycle, double bit_cycles) {
  std::vector<LineByte> bytes;
  if (bit_cycles < 1) return bytes;
  auto at = [&](uint64_t start, double bits) { return start + static_cast<uint64_t>(std::llround(bit_cycles * bits)); };
  bool high = true;
  uint64_t idle_from = 0;  // no start bit is looked for before this cycle
  for (const LineChange& change : changes) {
    const bool falling = high && !change.high;
    high = change.high;
    if (!falling || change.cycle < idle_from) continue;
    const uint64_t start = change.cycle;
    const uint64_t stop = at(start, 9.5);
    if (stop > end_cycle) break;
    // A start bit that is high again by its middle is a glitch.
    if (LevelAt(changes, at(start, 0.5))) continue;
    uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (LevelAt(changes, at(start, 1.5 + bit))) value |= static_cast<uint8_t>(1u << bit);
    idle_from = stop;
    if (LevelAt(changes, stop)) bytes.push_back({stop, value});
  }
  return bytes;
}

Bytes UserStreamMessage(uint8_t c, bool& pending_push) {
  if (pending_push) {
    pending_push = false;
    return {kStream, 0x02, kStream, c};
  }
  if (c == 0x02) {
    pending_push = true;
    return {};
  }
  return {kStream, c};
}

}  // namespace jx::dbg::sim
