/*
 * Rebuilds a pin's level over time from logged register writes and decodes asynchronous serial
 * frames from it. LineLevels produces level changes stamped with cycles, and DecodeUart looks for
 * start edges in them, samples each bit at its middle and measures how far edges stray from the
 * bit grid. Events must be in cycle order, because both the sampling and the edge scan stop at the
 * first later one.
 */
#include "compiler/builtins/testing/jx_uart_decoder.h"

#include <algorithm>
#include <cmath>

namespace jx::builtins::test {

std::vector<LineEvent> LineLevels(const std::vector<RegisterWrite>& writes, uint32_t lat,
                                  uint32_t tris, int bit) {
  std::vector<LineEvent> events;
  // At reset the pin is an input: a line with a direction register to watch floats high.
  bool latched = true, released = tris != 0, level = true;
  for (const RegisterWrite& w : writes) {
    if (w.address == lat) latched = (w.value >> bit) & 1;
    else if (tris != 0 && w.address == tris) released = (w.value >> bit) & 1;
    else continue;
    const bool now = released || latched;
    // The first write to a watched register adds an event even if the level stays high, so the
    // list then begins with a known level.
    if (now != level || events.empty()) events.push_back({w.cycle, now});
    level = now;
  }
  return events;
}

namespace {

bool LevelAt(const std::vector<LineEvent>& line, double cycle) {
  bool level = true;
  for (const LineEvent& e : line) {
    // An event exactly at the asked cycle already counts; before the first event the line is taken
    // as high.
    if (static_cast<double>(e.cycle) > cycle) break;
    level = e.level;
  }
  return level;
}

}  // namespace

std::vector<DecodedFrame> DecodeUart(const std::vector<LineEvent>& line, const UartFrameFormat& f) {
  std::vector<DecodedFrame> frames;
  const bool idle = !f.inverted;
  const int bits = f.data_bits + (f.parity != 'N' ? 1 : 0);
  const double t = f.cycles_per_bit;
  size_t i = 0;
  while (i < line.size()) {
    // A frame starts only at a change from idle to active, or at a first event that is already
    // active.
    if (line[i].level == idle || (i > 0 && line[i - 1].level != idle)) {
      ++i;
      continue;
    }
    DecodedFrame frame;
    frame.start = line[i].cycle;
    const double t0 = static_cast<double>(frame.start);
    uint32_t all = 0;
    for (int k = 0; k < bits; ++k) {
      // The start bit fills the first bit time, so data bit k is centred at k + 1.5: with 100
      // cycles per bit, bit 0 is read at 150 and bit 7 at 850. The lowest bit comes first.
      const bool b = LevelAt(line, t0 + (k + 1.5) * t) != f.inverted;
      all |= uint32_t{b} << k;
    }
    frame.value = all & ((1u << f.data_bits) - 1);
    if (f.parity != 'N') {
      int ones = 0;
      // Runs up to and including data_bits, so the parity bit is counted too; any parity letter
      // other than N and E is checked as odd.
      for (int k = 0; k <= f.data_bits; ++k) ones += (all >> k) & 1;
      frame.parity_ok = (f.parity == 'E') == (ones % 2 == 0);
    }
    frame.stop_ok = LevelAt(line, t0 + (bits + 1.5) * t) == idle;
    const double end = t0 + (bits + 1) * t;
    size_t j = i + 1;
    for (; j < line.size() && static_cast<double>(line[j].cycle) < end + t / 2; ++j) {
      const double offset = static_cast<double>(line[j].cycle) - t0;
      const double k = std::round(offset / t);
      // The allowance is 3 percent of the time since the start edge. At 100 cycles per bit, an
      // edge at 310 is 10 from boundary 3 and may be 9 off, so the excess is 1.
      const double excess = std::fabs(offset - k * t) - 0.03 * k * t;
      frame.worst_excess = std::max(frame.worst_excess, excess);
    }
    frames.push_back(frame);
    // The next frame starts after this one's stop bit.
    while (j < line.size() && static_cast<double>(line[j].cycle) < end) ++j;
    i = j;
  }
  return frames;
}

}  // namespace jx::builtins::test
