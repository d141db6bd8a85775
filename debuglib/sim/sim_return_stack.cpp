#include "debuglib/sim/sim_return_stack.h"

#include <algorithm>

namespace jx::dbg::sim {
namespace {

// gpsim's trace buffer, and how much of it is read at most.
constexpr size_t kTraceEntries = 4096;
constexpr size_t kTraceRead = 4000;
// An instruction takes one or two cycles and leaves one to eight entries (the instruction, the
// registers it read and wrote, an interrupt).
constexpr uint64_t kMostEntriesPerCycle = 8;
constexpr uint64_t kMostCyclesPerEntry = 2;

// Entry codes: 0x03 in the top byte is an executed instruction (its address in the low 16 bits);
// 0x02 is an interrupt, whose next entry carries the address it will return to.
constexpr uint32_t kInstruction = 0x03;
constexpr uint32_t kInterrupt = 0x02;

}  // namespace

void ReturnStackTracker::Reset(uint64_t cycle) {
  stack_.clear();
  mark_cycle_ = cycle;
  mark_known_ = false;
}

bool ReturnStackTracker::IsCall(uint16_t word) const {
  return core_ == Core::Pic14 ? (word & 0x3800) == 0x2000 : (word & 0x0F00) == 0x0900;
}

bool ReturnStackTracker::IsReturn(uint16_t word) const {
  if (core_ == Core::Pic12) return (word & 0x0F00) == 0x0800;         // RETLW
  return word == 0x0008 || word == 0x0009 || (word & 0x3C00) == 0x3400;  // RETURN, RETFIE, RETLW
}

void ReturnStackTracker::Follow(const std::vector<Entry>& entries, size_t from, const WordReader& word_at) {
  std::vector<uint32_t> made;  // frames made in the traced part and still there
  size_t left = 0;             // older frames the traced part returned from
  bool interrupt = false;
  for (size_t i = from; i < entries.size(); ++i) {
    const uint32_t kind = entries[i].code >> 24;
    if (kind == kInterrupt) {
      interrupt = true;
      continue;
    }
    if (kind != kInstruction) continue;
    const uint32_t pc = entries[i].code & 0xFFFF;
    if (interrupt) {
      interrupt = false;
      made.push_back(pc);
      continue;
    }
    const uint16_t word = word_at(pc);
    if (IsCall(word)) {
      made.push_back(pc + 1);
    } else if (IsReturn(word)) {
      if (!made.empty()) made.pop_back();
      else ++left;
    }
  }
  stack_.resize(stack_.size() - std::min(left, stack_.size()));
  stack_.insert(stack_.end(), made.begin(), made.end());
  // The hardware stack is a ring: a call beyond its depth overwrites the oldest level.
  if (stack_.size() > levels_) stack_.erase(stack_.begin(), stack_.end() - static_cast<std::ptrdiff_t>(levels_));
}

const std::vector<uint32_t>& ReturnStackTracker::Update(uint64_t cycle, const TraceReader& trace,
                                                       const WordReader& word_at) {
  const uint64_t cycles = cycle - std::min(cycle, mark_cycle_);
  std::vector<Entry> entries;
  size_t from = 0;
  bool exact = false;
  if (mark_known_ && cycles * kMostEntriesPerCycle < kTraceRead) {
    // Everything since the mark is still in the buffer: go on from the marked entry.
    entries = trace(kTraceRead);
    for (size_t i = entries.size(); i-- > 0;) {
      if (entries[i].index == mark_index_) {
        from = i + 1;
        exact = true;
        break;
      }
    }
  }
  if (!exact) {
    // Only the newest entries are surely later than the mark.
    const size_t surely_later = static_cast<size_t>(std::min<uint64_t>(cycles / kMostCyclesPerEntry, kTraceRead));
    entries = trace(surely_later);
    from = 0;
  }
  Follow(entries, from, word_at);
  mark_cycle_ = cycle;
  if (!entries.empty()) {
    mark_index_ = entries.back().index;
    mark_known_ = true;
  }
  static_assert(kTraceRead < kTraceEntries, "a read of the trace never wraps round onto itself");
  return stack_;
}

}  // namespace jx::dbg::sim
