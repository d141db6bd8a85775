/*
 * Turns a memory map of one byte per address into lists of taken or free runs and carves
 * allocations out of them. The base list holds plain pointers in sorted order while blocks_ owns
 * the blocks, so a pointer stays valid as long as its list. Each Compare decides what a search
 * means: an address inside a block for taken ranges, a size for gaps. The makers add runs unsorted
 * and sort once; later changes insert in place.
 */
#include "compiler/formats/coffimport/jx_memory_lists.h"

#include <algorithm>

namespace jx::formats {

namespace {

int Sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

const TMemoryBlock& AsBlock(const void* p) { return *static_cast<const TMemoryBlock*>(p); }

}  // namespace

// ---- TMemoryList

int TMemoryList::Compare(const void* key, const void* item) const {
  const TMemoryBlock& k = AsBlock(key);
  const TMemoryBlock& i = AsBlock(item);
  // The 64-bit end keeps a block at the top of the address range from wrapping to 0. A block at
  // 0x20 of size 0x10 matches 0x2F but not 0x30.
  if (k.Start >= i.Start && uint64_t{k.Start} < uint64_t{i.Start} + i.Size) return 0;
  return Sign(int64_t{k.Start} - int64_t{i.Start});
}

std::unique_ptr<TMemoryList> TMemoryList::MakeUsedList(const std::vector<uint8_t>& map,
                                                       uint32_t scan_end) {
  auto list = std::make_unique<TMemoryList>();
  const uint32_t end = std::min<uint32_t>(scan_end, static_cast<uint32_t>(map.size()));
  for (uint32_t a = 0; a < end;) {
    if (map[a] == 0) {
      ++a;
      continue;
    }
    const uint32_t start = a;
    while (a < end && map[a] != 0) ++a;
    list->blocks_.push_back(std::make_unique<TMemoryBlock>(TMemoryBlock{start, a - start, 0}));
    list->Add(list->blocks_.back().get(), false);
  }
  list->Sort();
  return list;
}

bool TMemoryList::Reserve(uint32_t start, uint32_t size) {
  TMemoryBlock key{start, size, 0};
  int index = -1;
  if (Find(&key, index)) return false;
  const uint64_t end = uint64_t{start} + size;
  // A failed Find is taken to leave the last block below START, or -1, so only the next block can
  // collide. With 0x20..0x2F taken, start 0x1E and size 4 end at 0x22 and are refused; start 0x1C
  // ends at 0x20 and fits.
  if (index + 1 < Count() && Block(index + 1).Start < end) return false;
  blocks_.push_back(std::make_unique<TMemoryBlock>(key));
  Insert(index + 1, blocks_.back().get());
  return true;
}

// ---- TMemoryGabList

int TMemoryGabList::Compare(const void* key, const void* item) const {
  return Sign(int64_t{AsBlock(key).Size} - int64_t{AsBlock(item).Size});
}

TMemoryBlock* TMemoryGabList::NewBlock(uint32_t start, uint32_t size, uint32_t segment) {
  blocks_.push_back(std::make_unique<TMemoryBlock>(TMemoryBlock{start, size, segment}));
  return blocks_.back().get();
}

std::unique_ptr<TMemoryGabList> TMemoryGabList::MakeGapList(const std::vector<uint8_t>& map,
                                                            uint32_t scan_end, uint32_t low,
                                                            uint32_t high) {
  auto list = std::make_unique<TMemoryGabList>();
  uint32_t end = std::min<uint32_t>(scan_end, static_cast<uint32_t>(map.size()));
  uint32_t first = 0;
  if (low != high) {
    first = low;
    end = std::min<uint32_t>(end, high + 1);
  }
  for (uint32_t a = first; a < end;) {
    if (map[a] != 0) {
      ++a;
      continue;
    }
    const uint32_t start = a;
    while (a < end && map[a] == 0) ++a;
    list->AddGap(a - start, start, false);
  }
  list->Sort();
  return list;
}

int TMemoryGabList::AddGap(uint32_t size, uint32_t start, bool sorted, uint32_t segment) {
  return Add(NewBlock(start, size, segment), sorted);
}

// The gap at INDEX gives its first SIZE units: it is removed when nothing is left of it, else it
// moves to its place by its new size, so that the next search halves a sorted list.
uint32_t TMemoryGabList::TakeFront(int index, uint32_t size, TMemoryBlock* copy) {
  auto* gap = static_cast<TMemoryBlock*>(Get(index));
  if (copy) *copy = *gap;
  const uint32_t start = gap->Start;
  // Size is the sort key, so the gap leaves the list before it shrinks; blocks_ still owns it in
  // between.
  Delete(index);
  if (gap->Size > size) {
    gap->Start += size;
    gap->Size -= size;
    Add(gap, true);
  }
  return start;
}

bool TMemoryGabList::TakeGap(uint32_t size, uint32_t& start, TMemoryBlock* copy) {
  TMemoryBlock key{0, size, 0};
  int index = -1;
  if (!Find(&key, index)) ++index;  // the first gap larger than SIZE
  // With gaps of 4, 10 and 16, a request of 6 takes the 10 and leaves 4 of it.
  if (index >= Count() || Block(index).Size < size) return false;
  start = TakeFront(index, size, copy);
  return true;
}

bool TMemoryGabList::TakeGapWhere(uint32_t size, const std::function<bool(const TMemoryBlock&)>& fits,
                                  uint32_t& start, TMemoryBlock* copy) {
  int best = -1;
  for (int i = 0; i < Count(); ++i) {
    const TMemoryBlock& gap = Block(i);
    if (gap.Size < size || !fits(gap)) continue;
    // FITS need not follow the size order, so every gap is tested; the strict comparison keeps the
    // first of equal sizes.
    if (best < 0 || gap.Size < Block(best).Size) best = i;
  }
  if (best < 0) return false;
  start = TakeFront(best, size, copy);
  return true;
}

void TMemoryGabList::RemoveRange(uint32_t start, uint32_t size) {
  const uint64_t end = uint64_t{start} + size;
  std::vector<TMemoryBlock> cut;
  // Walking down keeps the indexes still to visit valid after a Delete, and the remainders are
  // added only after the walk, so it does not meet them.
  for (int i = Count() - 1; i >= 0; --i) {
    const TMemoryBlock& gap = Block(i);
    if (uint64_t{gap.Start} + gap.Size <= start || gap.Start >= end) continue;
    cut.push_back(gap);
    Delete(i);
  }
  for (const TMemoryBlock& gap : cut) {
    const uint64_t gap_end = uint64_t{gap.Start} + gap.Size;
    // Removing 0x28..0x2F from a gap 0x20..0x3F leaves 0x20 with size 8 and 0x30 with size 0x10.
    if (gap.Start < start) AddGap(start - gap.Start, gap.Start, true, gap.Segment);
    if (gap_end > end)
      AddGap(static_cast<uint32_t>(gap_end - end), static_cast<uint32_t>(end), true, gap.Segment);
  }
}

}  // namespace jx::formats
