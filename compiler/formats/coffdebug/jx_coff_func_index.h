// The placed code ranges of all functions with two indexes over them: by function (each
// function's own range and the ranges of its inlined copies, lowest start first) and by address
// (a containment tree: a range that lies inside another is its child, so a lookup finds the
// innermost range that holds an address).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace jx::formats {

struct CoffRangeRecord {
  uint16_t Identifier = 0;
  uint16_t Flags = 0;
  uint16_t Owner = 0;       // the function an inlined or GOTO copy belongs to
  uint32_t SymbolIndex = 0; // 0 until the function's symbol is written
  uint32_t Start = 0;
  uint32_t End = 0;
};

class CoffFunctionIndex {
 public:
  // Adds a range to both indexes (ranges that were never placed only to the first).
  void Add(const CoffRangeRecord& record);

  size_t Count() const { return records_.size(); }
  CoffRangeRecord& Record(size_t i) { return records_[i]; }
  const CoffRangeRecord& Record(size_t i) const { return records_[i]; }

  // `FindById`: positions of every range of IDENTIFIER, lowest start first.
  std::vector<size_t> FindById(uint16_t identifier) const;
  // `FindByAddress`: the position of the innermost range that holds ADDRESS; -1 when none.
  int64_t FindByAddress(uint32_t address) const;

 private:
  struct Node {
    size_t record;
    std::vector<Node> children;  // ordered by Start
  };
  static bool Contains(const CoffRangeRecord& outer, const CoffRangeRecord& inner) {
    return outer.Start <= inner.Start && outer.End >= inner.End;
  }
  void Insert(std::vector<Node>& level, size_t record);

  std::vector<CoffRangeRecord> records_;
  std::unordered_map<uint16_t, std::vector<size_t>> by_id_;
  std::vector<Node> roots_;
};

}  // namespace jx::formats
