// The relocation patch tables of the three cores: how one relocation record of an imported
// module changes the instruction word it points at, given the value of its symbol. The type
// numbers are those of the COFF object format's relocation records (CALL 1, GOTO 2, HIGH 3,
// LOW 4, BANKSEL 6, ...). Program addresses in the values are byte addresses on the PIC18 core
// and word addresses on the 14-bit and 12-bit cores.
#pragma once

#include <cstdint>
#include <string>

namespace jx::formats {

// Core families as the device records number them.
inline constexpr uint8_t kFamily12Bit = 0;
inline constexpr uint8_t kFamily14Bit = 1;
inline constexpr uint8_t kFamilyPic18 = 3;

// What the patch of a module's part depends on.
struct PartFacts {
  uint8_t family = kFamilyPic18;
  uint32_t program_words = 0;
  uint32_t ram_banks = 1;        // data banks the bank-select code chooses between
  uint32_t access_split = 0x80;  // PIC18: the access bank's first banked address in bank 0
};

// Program pages of a part (page-select code): 0x8000, 0x800 and 0x200 words per page on the
// PIC18, 14-bit and 12-bit cores, at most 9, 4 and 8 pages.
uint32_t PageCount(uint8_t family, uint32_t program_words);

// One relocation record at work.
struct RelocationSite {
  uint16_t type = 0;
  int64_t value = 0;              // the symbol's value plus r_offset
  int16_t offset = 0;             // r_offset (section size types)
  uint32_t section_address = 0;  // s_paddr of the section being patched
  uint32_t section_size = 0;     // s_size of the section being patched
  uint32_t at = 0;               // r_vaddr: byte offset of the word in the section's data
};

enum class PatchStatus : uint8_t {
  kPatched,
  kUnsupported,       // warning 164: the relocation is skipped
  kNotWordAligned,    // error 166
  kOutOfRange,        // error 167
  kMovffDestination,  // error 168 (register names the register)
  kCallBeyondReach,   // error 172: a 12-bit CALL to the second half of a page
};

struct PatchResult {
  PatchStatus status = PatchStatus::kPatched;
  std::string register_name;
};

// How many consecutive words the relocation TYPE writes for PART (1, or 2 for the bank and page
// selection sequences; 0 when the part needs no such code).
uint32_t PatchWords(const PartFacts& part, uint16_t type);

// Patches WORDS[0 .. PatchWords - 1] for SITE on PART's core.
PatchResult ApplyRelocation(const PartFacts& part, const RelocationSite& site, uint16_t* words);

}  // namespace jx::formats
