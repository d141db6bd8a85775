// Test support: a serial line as the logged register writes show it, and the characters a
// receiver sampling at the nominal bit times reads from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/builtins/testing/jx_program_trace.h"

namespace jx::builtins::test {

struct LineEvent {
  uint64_t cycle;
  bool level;
};

// The level of pin BIT driven through the latch at LAT (and, when TRIS is not 0, released to
// its pull-up while its direction bit is set, as it is at reset), from WRITES; only changes are
// kept. The line starts high.
std::vector<LineEvent> LineLevels(const std::vector<RegisterWrite>& writes, uint32_t lat,
                                  uint32_t tris, int bit);

struct UartFrameFormat {
  double cycles_per_bit;
  int data_bits = 8;
  char parity = 'N';     // 'N', 'E', 'O'
  bool inverted = false;
};

struct DecodedFrame {
  uint64_t start;       // cycle of the start edge
  uint32_t value;       // data bits, least significant first
  bool parity_ok = true;
  bool stop_ok = true;
  // The largest distance of an edge inside the frame from its nominal bit boundary, less the
  // allowance of 3 % of the boundary's bit count, in cycles (positive: beyond it).
  double worst_excess = 0;
};

// Frames as a receiver sampling at mid-bit reads them.
std::vector<DecodedFrame> DecodeUart(const std::vector<LineEvent>& line, const UartFrameFormat& f);

}  // namespace jx::builtins::test
