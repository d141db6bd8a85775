/*
 * Keeps code ranges in the order they were added and finds them by function or by address. Both
 * indexes hold positions in that one list instead of copies, so a symbol index stored in a record
 * later is seen through either. The address tree relies on ranges that nest or stay apart, and
 * Insert builds the nesting whatever order they arrive in.
 */
#include "compiler/formats/coffdebug/jx_coff_func_index.h"

#include <algorithm>
#include <iterator>

namespace jx::formats {

void CoffFunctionIndex::Add(const CoffRangeRecord& record) {
  const size_t position = records_.size();
  records_.push_back(record);
  std::vector<size_t>& same = by_id_[record.Identifier];
  // Among equal starts the earlier range stays first, since upper_bound places the new one behind
  // them.
  auto at = std::upper_bound(same.begin(), same.end(), position, [this](size_t a, size_t b) {
    return records_[a].Start < records_[b].Start;
  });
  same.insert(at, position);
  if (record.Start == 0xFFFF || record.Start == 0xFFFE) return;  // never placed
  Insert(roots_, position);
}

void CoffFunctionIndex::Insert(std::vector<Node>& level, size_t record) {
  const CoffRangeRecord& r = records_[record];
  // Inside an existing node: among its children.
  auto first_after = std::upper_bound(level.begin(), level.end(), r.Start, [this](uint32_t s, const Node& n) {
    return s < records_[n.record].Start;
  });
  for (auto it = first_after; it != level.begin();) {
    --it;
    if (Contains(records_[it->record], r)) {
      Insert(it->children, record);
      return;
    }
    if (records_[it->record].End < r.Start) break;
  }
  // Around existing nodes: they become its children, and it takes their place.
  Node node{record, {}};
  auto lo = std::lower_bound(level.begin(), level.end(), r.Start, [this](const Node& n, uint32_t s) {
    return records_[n.record].Start < s;
  });
  // lower_bound includes nodes with the same start, so a range 10 to 30 added after 10 to 20
  // becomes its parent.
  auto hi = lo;
  while (hi != level.end() && Contains(r, records_[hi->record])) ++hi;
  node.children.assign(std::make_move_iterator(lo), std::make_move_iterator(hi));
  // The place is kept as an index, because the erase and the insert invalidate iterators.
  const size_t at = static_cast<size_t>(lo - level.begin());
  level.erase(lo, hi);
  level.insert(level.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
}

std::vector<size_t> CoffFunctionIndex::FindById(uint16_t identifier) const {
  auto it = by_id_.find(identifier);
  return it == by_id_.end() ? std::vector<size_t>{} : it->second;
}

int64_t CoffFunctionIndex::FindByAddress(uint32_t address) const {
  int64_t found = -1;
  const std::vector<Node>* level = &roots_;
  while (!level->empty()) {
    auto it = std::upper_bound(level->begin(), level->end(), address, [this](uint32_t a, const Node& n) {
      return a < records_[n.record].Start;
    });
    if (it == level->begin()) break;
    --it;
    const CoffRangeRecord& r = records_[it->record];
    // End belongs to the range. With 0 to 100 around 20 to 40, address 30 finds the inner range
    // and 50 stops here with the outer one.
    if (address > r.End) break;
    found = static_cast<int64_t>(it->record);
    level = &it->children;
  }
  return found;
}

}  // namespace jx::formats
