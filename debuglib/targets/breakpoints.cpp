/*
 * Keeps breakpoints in the order they were added and finds them by a linear search on the address;
 * Add asks Find first and refuses an address already listed.
 */
#include "debuglib/targets/breakpoints.h"

#include <algorithm>

namespace jx::dbg {

bool TBreakPointList::Add(int address) {
  if (Find(address) != nullptr) return false;
  auto breakpoint = std::make_unique<TBreakPoint>();
  breakpoint->Address = address;
  items_.push_back(std::move(breakpoint));
  return true;
}

bool TBreakPointList::Remove(int address) {
  auto it = std::find_if(items_.begin(), items_.end(), [address](const auto& b) { return b->Address == address; });
  if (it == items_.end()) return false;
  // Destroys the breakpoint, so a pointer Find returned for it dangles; pointers to the others
  // stay valid.
  items_.erase(it);
  return true;
}

TBreakPoint* TBreakPointList::Find(int address) {
  for (auto& b : items_) {
    if (b->Address == address) return b.get();
  }
  return nullptr;
}

}  // namespace jx::dbg
