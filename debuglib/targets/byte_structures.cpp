/*
 * Both containers append at the back; the stack pops there and the queue pops at the front, so
 * index 0 is the oldest byte in either. Clone copies the cells, so later pushes and pops leave the
 * copy alone.
 */
#include "debuglib/targets/byte_structures.h"

#include <string>

namespace jx::dbg {
namespace {

[[noreturn]] void IndexOutOfBounds(int index) {
  throw EByteStructureException("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

uint8_t TByteStack::Pop() {
  if (cells_.empty()) throw EBSStructEmpty("The TByteStack was empty");
  const uint8_t b = cells_.back();
  cells_.pop_back();
  return b;
}

std::unique_ptr<TByteStructure> TByteStack::Clone() const {
  auto copy = std::make_unique<TByteStack>();
  copy->cells_ = cells_;
  return copy;
}

uint8_t TByteStack::Item(int index) const {
  if (index < 0 || index >= Count()) IndexOutOfBounds(index);
  return cells_[static_cast<size_t>(index)];
}

void TByteStack::Limit(int max_count) {
  // A negative limit empties the stack; unclamped, end() - max_count would point past the end.
  // With bytes 1, 2 and a limit of 1, the erase drops 1.
  if (max_count < 0) max_count = 0;
  if (Count() > max_count) cells_.erase(cells_.begin(), cells_.end() - max_count);
}

uint8_t TByteQueue::Pop() {
  if (cells_.empty()) throw EBSStructEmpty("The TByteQueue was empty");
  const uint8_t b = cells_.front();
  cells_.pop_front();
  return b;
}

std::unique_ptr<TByteStructure> TByteQueue::Clone() const {
  auto copy = std::make_unique<TByteQueue>();
  copy->cells_ = cells_;
  return copy;
}

uint8_t TByteQueue::Item(int index) const {
  if (index < 0 || index >= Count()) IndexOutOfBounds(index);
  return cells_[static_cast<size_t>(index)];
}

}  // namespace jx::dbg
