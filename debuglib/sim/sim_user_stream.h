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

// The characters on a line whose level changed at CHANGES (in cycle order) until END_CYCLE, one
// bit lasting BIT_CYCLES: each falling edge on an idle line starts a character sampled in the
// middle of its bits. A character whose stop bit is low is a framing error and dropped; one not
// finished by END_CYCLE is left out.
std::vector<LineByte> DecodeSerialLine(const std::vector<LineChange>& changes, uint64_t end_cycle, double bit_cycles);

// The unit's message to the host for the target's character C: 1 asks for a character, 2 and
// the next character push that character on the stack record, 3 pops one, any other is shown.
// PENDING_PUSH carries a 2 to the character after it (empty message until then).
Bytes UserStreamMessage(uint8_t c, bool& pending_push);

}  // namespace jx::dbg::sim
