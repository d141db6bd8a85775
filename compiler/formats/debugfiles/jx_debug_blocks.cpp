/*
 * Builds a block file in memory from byte-order helpers, counted strings and packed records.
 * RecordBlocks gathers records in its own block and appends that block to the shared BlockFile
 * when the next record does not fit. Finish must follow the last Add, or the pending records never
 * reach the file.
 */
#include "compiler/formats/debugfiles/jx_debug_blocks.h"

#include <algorithm>
#include <cstring>

namespace jx::formats {

void PutU16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU16Be(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

size_t PutCounted(uint8_t* at, std::string_view text, size_t max_chars) {
  // The count must fit one byte, so 255 caps even a larger MAX_CHARS.
  const size_t n = std::min({text.size(), max_chars, size_t{255}});
  at[0] = static_cast<uint8_t>(n);
  if (n) std::memcpy(at + 1, text.data(), n);
  return n + 1;
}

uint16_t BlockFile::Append(const Block& block) {
  blocks_.push_back(block);
  return static_cast<uint16_t>(blocks_.size() - 1);
}

std::vector<uint8_t> BlockFile::Bytes() const {
  std::vector<uint8_t> out;
  out.reserve(blocks_.size() * kBlockSize);
  for (const Block& b : blocks_) out.insert(out.end(), b.begin(), b.end());
  return out;
}

void RecordBlocks::Flush() {
  const uint16_t n = file_.Append(block_);
  if (!any_) first = n;
  last = n;
  any_ = true;
  block_.fill(0);
  used_ = 0;
}

void RecordBlocks::Add(const uint8_t* data, size_t size) {
  // With 500 of 512 bytes used, a 16-byte record starts a new block.
  if (used_ + size > capacity_) Flush();
  std::memcpy(block_.data() + used_, data, size);
  used_ += size;
}

void RecordBlocks::Finish() {
  if (used_ > 0) Flush();
}

}  // namespace jx::formats
