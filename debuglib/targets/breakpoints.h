// The breakpoints the host set, in the order it set them, with the program bytes a software
// breakpoint's break instruction replaced.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "debuglib/protocol/icd_bytes.h"

namespace jx::dbg {

struct TBreakPoint {
  static constexpr uint8_t kHardware = 0;
  static constexpr uint8_t kSoftware = 1;

  int Address = 0;
  // kSoftware once the family has written a break instruction for it.
  uint8_t Kind = kHardware;
  Bytes SavedWords;
};

class TBreakPointList {
 public:
  // False when a breakpoint at ADDRESS exists; otherwise appends a new one.
  bool Add(int address);
  // Removes the first breakpoint at ADDRESS; false when there is none.
  bool Remove(int address);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  // The breakpoint at position I (0 is the first added, the one a continue command carries).
  TBreakPoint& Items(int i) { return *items_.at(static_cast<size_t>(i)); }
  const TBreakPoint& Items(int i) const { return *items_.at(static_cast<size_t>(i)); }
  // The breakpoint at ADDRESS, or none.
  TBreakPoint* Find(int address);
  // Removes every software breakpoint for which AFFECTED answers true (its break instruction and
  // the words it saved no longer stand in the part's memory); how many went.
  template <typename Pred>
  int RemoveSoftware(Pred&& affected) {
    const size_t before = items_.size();
    std::erase_if(items_, [&](const auto& b) { return b->Kind == TBreakPoint::kSoftware && affected(*b); });
    return static_cast<int>(before - items_.size());
  }
  void SetSavedWords(TBreakPoint& breakpoint, Bytes bytes) { breakpoint.SavedWords = std::move(bytes); }

  // A copy of the break mode (0 hardware, 1 software) that the families keep current.
  uint8_t Mode = 0;

 private:
  std::vector<std::unique_ptr<TBreakPoint>> items_;
};

}  // namespace jx::dbg
