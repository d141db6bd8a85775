/*
 * A sorted vector of pairs holding each address at most once; Find's binary search depends on that
 * order, and Add and Assign keep it.
 */
#include "watch/tw_addrmap.h"

#include <algorithm>

namespace jx::watch {

bool TAddrMap::Find(uint32_t address, int& index) const {
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), address,
                             [](const Pair& p, uint32_t a) { return p.address < a; });
  if (it != pairs_.end() && it->address == address) {
    index = static_cast<int>(it - pairs_.begin());
    return true;
  }
  // With addresses 10, 20 and 30, a search for 25 stops at position 2, so index becomes 1 and Add
  // inserts at 2.
  index = static_cast<int>(it - pairs_.begin()) - 1;
  return false;
}

void TAddrMap::Add(uint32_t address, int32_t value) {
  int index = 0;
  if (Find(address, index)) {
    pairs_[static_cast<size_t>(index)].value = value;
    return;
  }
  pairs_.insert(pairs_.begin() + (index + 1), Pair{address, value});
}

void TAddrMap::Assign(std::vector<std::pair<uint32_t, int32_t>> pairs) {
  // Stability keeps equal addresses in their given order, which lets the last one win below.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  pairs_.clear();
  pairs_.reserve(pairs.size());
  for (const auto& [address, value] : pairs) {
    if (!pairs_.empty() && pairs_.back().address == address) {
      pairs_.back().value = value;
    } else {
      pairs_.push_back({address, value});
    }
  }
}

}  // namespace jx::watch
