// The unit's side of the user stream: the target program writes its characters as a serial line
// (2400 baud, 8 data bits, no parity, one stop bit) on its port B pin 3, which the unit receives
// and hands to the host as user-stream messages.
#pragma once

#include <cstdint>
#include <vector>

#include "debuglib/sim/sim_memory.h"

namespace jx::dbg::sim {

// The line level from instruction cycle CYCLE on (the line idles high).
struct LineChange {
  uint64_t cycle = 0;
  bool high = true;
};

struct LineByte {
  uint64_t end_cycle = 0;  // where its stop bit was sampled
  uint8_t value = 0;
};

inline constexpr int kUserStreamBaud = 2400;
// The byte that leads a user-stream byte between unit and host, either way.
inline constexpr uint8_t kUserStreamCode = 0x08;

// The unit's receiver on the line, fed as the program runs: each falling edge on an idle line
// starts a character sampled in the middle of its bits, one bit lasting BIT_CYCLES. A character
// whose stop bit is low is a framing error and dropped. It keeps only the changes of a character
// not yet finished, so a run of any length takes memory for one character.
class SerialLineReceiver {
 public:
  explicit SerialLineReceiver(double bit_cycles) : bit_cycles_(bit_cycles) {}
  // A change of the line's level, later than every change before.
  void Add(const LineChange& change) { changes_.push_back(change); }
  // The characters whose stop bit has come by END_CYCLE and were not taken before.
  std::vector<LineByte> Take(uint64_t end_cycle);

 private:
  double bit_cycles_;
  bool base_high_ = true;  // the level before the first kept change (the line idles high)
  uint64_t idle_from_ = 0;  // no start bit is looked for before this cycle
  std::vector<LineChange> changes_;
};

// The unit's message to the host for the target's character C: 1 asks for a character, 2 and
// the next character push that character on the stack record, 3 pops one, any other is shown.
// PENDING_PUSH carries a 2 to the character after it (empty message until then).
Bytes UserStreamMessage(uint8_t c, bool& pending_push);

}  // namespace jx::dbg::sim
