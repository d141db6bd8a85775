/*
 * Holds the debug file's program memory as separate runs of bytes and reads constant tables from
 * it. Read turns a table address into a byte address, and ImageByte finds the run that holds it.
 */
#include "watch/tw_program.h"

#include <cstdio>
#include <iterator>

#include "watch/tw_memory.h"

namespace jx::watch {

void ProgramImage::Reset() {
  runs_.clear();
  two_per_word_ = false;
}

void ProgramImage::Add(uint32_t address, const uint8_t* bytes, size_t size) {
  if (size == 0) return;
  runs_[address].assign(bytes, bytes + size);
}

uint32_t ProgramImage::TableAddress(uint16_t word) const {
  if (word == 0xFFFF) return kNoTable;
  return two_per_word_ ? 2u * word : word;
}

bool ProgramImage::ImageByte(uint64_t byte_address, uint8_t& value) const {
  // Doubling a word address can pass 32 bits: 0x80000000 becomes 0x100000000, which the cast below
  // would turn into 0.
  if (byte_address > 0xFFFFFFFFu) return false;
  // The last run starting at or before the address is the only candidate. With runs at 0 (16
  // bytes) and 0x40, address 0x12 picks run 0, and offset 18 is past its end.
  auto it = runs_.upper_bound(static_cast<uint32_t>(byte_address));
  if (it == runs_.begin()) return false;
  it = std::prev(it);
  const uint64_t offset = byte_address - it->first;
  if (offset >= it->second.size()) return false;
  value = it->second[static_cast<size_t>(offset)];
  return true;
}

uint8_t ProgramImage::Read(uint32_t address) const {
  if (address == kNoTable) throw MemoryError("The constant has no table in program memory");
  uint8_t value = 0;
  const uint64_t byte_address = two_per_word_ ? uint64_t{address} : 2 * uint64_t{address};
  if (!ImageByte(byte_address, value)) {
    char text[96];
    std::snprintf(text, sizeof text, "The program address 0x%X is not within the debug file's program memory",
                  address);
    throw MemoryError(text);
  }
  return value;
}

void ProgramImage::ReadOnly(uint32_t address) {
  char text[80];
  std::snprintf(text, sizeof text, "The program memory at 0x%X cannot be changed", address);
  throw MemoryError(text);
}

}  // namespace jx::watch
