// The linker's allocation tools: the used-range list (taken ranges in address order) and the
// gap list (free ranges ordered by size, smallest first) made from a memory map of one byte per
// address (0 = free). Data placement uses both over the RAM map; code placement uses the gap
// list over the free words of the program segments.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/lists/jx_priority_list.h"

namespace jx::formats {

// `TMemoryBlock`.
struct TMemoryBlock {
  uint32_t Start = 0;
  uint32_t Size = 0;
  uint32_t Segment = 0;  // program-memory gaps only: the segment the gap belongs to
};

// `TMemoryList`: taken ranges in address order. A key matches the block its Start lies in.
class TMemoryList : public TPriorityList {
 public:
  int Compare(const void* key, const void* item) const override;

  // One block per run of taken bytes of MAP[0 .. SCAN_END - 1], in address order.
  static std::unique_ptr<TMemoryList> MakeUsedList(const std::vector<uint8_t>& map,
                                                   uint32_t scan_end);
  // False when START lies inside a taken block or the next block begins before START + SIZE;
  // otherwise the range is inserted in address order.
  bool Reserve(uint32_t start, uint32_t size);

  const TMemoryBlock& Block(int index) const { return *static_cast<TMemoryBlock*>(Get(index)); }

 private:
  std::vector<std::unique_ptr<TMemoryBlock>> blocks_;
};

// `TMemoryGabList`: free gaps ordered by Size, smallest first.
class TMemoryGabList : public TPriorityList {
 public:
  int Compare(const void* key, const void* item) const override;

  // One gap per run of free bytes of MAP inside LOW..HIGH (both included); LOW equal to HIGH
  // takes the whole scanned range 0 .. SCAN_END - 1.
  static std::unique_ptr<TMemoryGabList> MakeGapList(const std::vector<uint8_t>& map,
                                                     uint32_t scan_end, uint32_t low,
                                                     uint32_t high);
  // A new gap {START, SIZE} (and its segment); returns its index.
  int AddGap(uint32_t size, uint32_t start, bool sorted, uint32_t segment = 0);
  // Best fit: a gap of exactly SIZE is removed whole; otherwise the gap after the last smaller
  // one gives its first SIZE units and moves to its place by its new size (the list stays
  // sorted). False (nothing changed) when no gap holds SIZE. COPY (may be null) receives the
  // chosen gap as it was.
  bool TakeGap(uint32_t size, uint32_t& start, TMemoryBlock* copy);
  // Best fit among the gaps FITS accepts (it sees each gap as it is): the smallest that holds
  // SIZE gives its first SIZE units, as TakeGap's does.
  bool TakeGapWhere(uint32_t size, const std::function<bool(const TMemoryBlock&)>& fits, uint32_t& start,
                    TMemoryBlock* copy);
  // Removes START .. START + SIZE - 1 from every gap that overlaps it (a range another list
  // handed out is never handed out again from this one).
  void RemoveRange(uint32_t start, uint32_t size);

  const TMemoryBlock& Block(int index) const { return *static_cast<TMemoryBlock*>(Get(index)); }

 private:
  TMemoryBlock* NewBlock(uint32_t start, uint32_t size, uint32_t segment);
  uint32_t TakeFront(int index, uint32_t size, TMemoryBlock* copy);

  std::vector<std::unique_ptr<TMemoryBlock>> blocks_;
};

}  // namespace jx::formats
