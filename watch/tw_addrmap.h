// TAddrMap: (address, value) pairs kept in ascending address order, with a binary search that
// also tells where a missing address would go.
#pragma once

#include <cstdint>
#include <cstddef>
#include <utility>
#include <vector>

namespace jx::watch {

class TAddrMap {
 public:
  // An existing pair with that address takes the new value; otherwise the pair is inserted.
  void Add(uint32_t address, int32_t value);
  // True with the pair's index when present; otherwise false with the index of the last pair
  // below the address (-1 when there is none).
  bool Find(uint32_t address, int& index) const;
  int Count() const { return static_cast<int>(pairs_.size()); }
  void Get(int index, uint32_t& address, int32_t& value) const {
    address = pairs_[static_cast<size_t>(index)].address;
    value = pairs_[static_cast<size_t>(index)].value;
  }
  void Clear() { pairs_.clear(); }
  // Replaces the map by PAIRS as if each were added in turn (for equal addresses the later
  // value wins), in O(n log n).
  void Assign(std::vector<std::pair<uint32_t, int32_t>> pairs);

 private:
  struct Pair {
    uint32_t address;
    int32_t value;
  };
  std::vector<Pair> pairs_;
};

}  // namespace jx::watch
