// The program memory a loaded debug file carries (the COD file's code blocks, the COFF file's
// code sections): a constant table lives there, not in RAM, and is read from here. On the PIC18
// a table packs two bytes into each program word and a table address is a byte address; on the
// 14-bit and 12-bit cores each byte is the value of one RETLW word and a table address is a
// word address, as the list file shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace jx::watch {

class ProgramImage {
 public:
  static constexpr uint32_t kNoTable = 0xFFFFFFFF;

  void Reset();
  // BYTES of the file's image from byte address ADDRESS on (a word w is at 2w, low byte first).
  void Add(uint32_t address, const uint8_t* bytes, size_t size);
  // Whether a table packs two bytes into a word (the PIC18).
  void SetTwoBytesPerWord(bool two) { two_per_word_ = two; }

  // The table address of a table whose first data word is WORD (0xFFFF: no table, kNoTable).
  uint32_t TableAddress(uint16_t word) const;
  // The table byte at table address ADDRESS; MemoryError when the image does not hold it.
  uint8_t Read(uint32_t address) const;
  // The error for a write into program memory at ADDRESS.
  [[noreturn]] static void ReadOnly(uint32_t address);

 private:
  bool ImageByte(uint64_t byte_address, uint8_t& value) const;

  std::map<uint32_t, std::vector<uint8_t>> runs_;  // by byte address
  bool two_per_word_ = false;
};

}  // namespace jx::watch
