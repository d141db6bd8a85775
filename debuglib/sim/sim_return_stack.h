// The return stack of a 12-bit or 14-bit program running in gpsim, which has no command that
// shows it: the unit follows the calls, returns and interrupts in gpsim's trace of what the
// program executed since it last looked. The trace holds only the last 4096 entries (some 1,500
// instructions); when more ran since, the frames made in the traced part are exact and the older
// ones are the stack the unit knew before, less those the traced part returned from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "debuglib/sim/sim_gpsim.h"

namespace jx::dbg::sim {

class ReturnStackTracker {
 public:
  enum class Core { Pic12, Pic14 };
  using Entry = GpsimSession::TraceEntry;
  // The last COUNT entries of the trace, oldest first.
  using TraceReader = std::function<std::vector<Entry>(size_t count)>;
  // The program's word at program counter PC.
  using WordReader = std::function<uint16_t(uint32_t pc)>;

  ReturnStackTracker(Core core, size_t levels) : core_(core), levels_(levels) {}

  // The program starts again at instruction cycle CYCLE with an empty stack.
  void Reset(uint64_t cycle);
  // The return addresses now, at instruction cycle CYCLE, bottom first.
  const std::vector<uint32_t>& Update(uint64_t cycle, const TraceReader& trace, const WordReader& word_at);

 private:
  bool IsCall(uint16_t word) const;
  bool IsReturn(uint16_t word) const;
  // The stack after the executed entries ENTRIES, starting from the known stack.
  void Follow(const std::vector<Entry>& entries, size_t from, const WordReader& word_at);

  Core core_;
  size_t levels_;
  std::vector<uint32_t> stack_;
  // The cycle and the trace entry up to which the stack is known (no entry: none yet).
  uint64_t mark_cycle_ = 0;
  bool mark_known_ = false;
  uint16_t mark_index_ = 0;
};

}  // namespace jx::dbg::sim
