// A file of 512-byte blocks built in memory: blocks are appended in order and earlier ones
// (directories) may be patched, so the whole file is written at once at the end.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace jx::formats {

inline constexpr size_t kBlockSize = 512;
using Block = std::array<uint8_t, kBlockSize>;

void PutU16(uint8_t* at, uint32_t value);    // little-endian, low 16 bits
void PutU16Be(uint8_t* at, uint32_t value);  // big-endian, low 16 bits
// A length byte and at most MAX_CHARS characters of TEXT; returns the bytes used.
size_t PutCounted(uint8_t* at, std::string_view text, size_t max_chars);

class BlockFile {
 public:
  uint16_t Count() const { return static_cast<uint16_t>(blocks_.size()); }
  // Appends BLOCK and returns its number.
  uint16_t Append(const Block& block);
  uint16_t AppendEmpty() { return Append(Block{}); }
  Block& At(uint16_t number) { return blocks_[number]; }
  std::vector<uint8_t> Bytes() const;

 private:
  std::vector<Block> blocks_;
};

// Records of varying length packed into blocks, none crossing a block (nor the first CAPACITY
// bytes of it); the last partial block is written when it holds anything. First and last stay 0
// when nothing was written.
class RecordBlocks {
 public:
  explicit RecordBlocks(BlockFile& file, size_t capacity = kBlockSize) : file_(file), capacity_(capacity) {}
  void Add(const uint8_t* data, size_t size);
  void Finish();
  uint16_t first = 0;
  uint16_t last = 0;

 private:
  BlockFile& file_;
  size_t capacity_;
  Block block_{};
  size_t used_ = 0;
  bool any_ = false;
  void Flush();
};

}  // namespace jx::formats
