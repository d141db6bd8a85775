/*
 * Writes the value of a symbol into the instruction words a relocation points at, for one of three
 * core families. ApplyRelocation picks the patch function by family. Most types OR bits of the
 * value into the operand field, which must therefore be zero beforehand; the bank and page
 * selection types of the 14-bit and 12-bit cores replace whole words instead. PatchWords gives the
 * length of such a sequence, and the select loops here use the same count. A result other than
 * kPatched leaves the words as they were.
 */
#include "compiler/formats/coffimport/jx_relocations.h"

#include <algorithm>

namespace jx::formats {

namespace {

// Number of select bits for COUNT banks or pages (1 -> 0, 2 -> 1, 3..4 -> 2, 5..8 -> 3).
uint32_t SelectBits(uint32_t count) {
  uint32_t bits = 0;
  while ((uint32_t{1} << bits) < count && bits < 8) ++bits;
  return bits;
}

bool Bit(uint32_t value, int n) { return ((value >> n) & 1) != 0; }

// Bit clear / set of register F, bit B, in the 14-bit and 12-bit encodings.
uint16_t Bit14(bool set, uint16_t f, uint16_t b) {
  // F and B are not masked, so they must fit 7 and 3 bits. Setting bit 5 of register 3 gives
  // 0x1400 | 0x280 | 3 = 0x1683.
  return static_cast<uint16_t>((set ? 0x1400 : 0x1000) | b << 7 | f);
}
uint16_t Bit12(bool set, uint16_t f, uint16_t b) {
  return static_cast<uint16_t>((set ? 0x500 : 0x400) | b << 5 | f);
}

PatchResult Patched() { return {}; }
PatchResult Status(PatchStatus s) { return {s, {}}; }

// A relative branch of the PIC18 core: the distance in bytes from the word after the branch.
PatchResult RelativeBranch(const RelocationSite& s, int64_t low, int64_t high, uint32_t wrap,
                           uint32_t mask, uint16_t& w) {
  // Adding WRAP turns a negative distance into the two's complement of the field. For type 19, a
  // section at 0x100, a branch at byte 0x10 and a target of 0x100 give -18, then 4078, halved to
  // 0x7F7, which is -9 words in 11 bits. The range is tested first, so a target both odd and too
  // far counts as out of range.
  int64_t d = s.value - int64_t{s.section_address} - int64_t{s.at} - 2;
  if (d < low || d > high) return Status(PatchStatus::kOutOfRange);
  if (d < 0) d += wrap;
  if (d % 2 != 0) return Status(PatchStatus::kNotWordAligned);
  w |= static_cast<uint16_t>((d / 2) & mask);
  return Patched();
}

PatchResult PatchPic18(const PartFacts& part, const RelocationSite& s, uint16_t& w) {
  const uint32_t v = static_cast<uint32_t>(s.value);
  // Types 25 to 27 store bytes of this sum and ignore the symbol's value; types 28 to 32 use the
  // value plus the size less one, so 0x200 with size 0x10 gives 0x20F.
  const uint32_t size_plus = static_cast<uint32_t>(int64_t{s.section_size} + s.offset);
  const uint32_t end = static_cast<uint32_t>(s.value + s.section_size - 1);
  switch (s.type) {
    case 1:
    case 2:
      // The instruction holds a word address: 0x12346 halves to 0x91A3, of which 0xA3 goes here
      // and type 14 stores the rest, 0x091.
      if (s.value % 2 != 0) return Status(PatchStatus::kNotWordAligned);
      w |= static_cast<uint16_t>((s.value / 2) & 0xFF);
      return Patched();
    case 3: case 6: case 9: case 13: w |= static_cast<uint16_t>((v >> 8) & 0xFF); return Patched();
    case 4: case 10: case 18: w |= static_cast<uint16_t>(v & 0xFF); return Patched();
    case 8: w |= static_cast<uint16_t>(v & 0xFFFF); return Patched();
    case 14: w |= static_cast<uint16_t>((static_cast<uint32_t>(s.value / 2) >> 8) & 0xFFF); return Patched();
    case 15: w |= static_cast<uint16_t>(v & 0xFFF); return Patched();
    case 16:
      // MOVFF cannot have these four registers as its destination, so the result names the one
      // that was hit.
      switch (s.value) {
        case 0xFFF: return {PatchStatus::kMovffDestination, "TOSU"};
        case 0xFFE: return {PatchStatus::kMovffDestination, "TOSH"};
        case 0xFFD: return {PatchStatus::kMovffDestination, "TOSL"};
        case 0xFF9: return {PatchStatus::kMovffDestination, "PCL"};
        default: w |= static_cast<uint16_t>(v & 0xFFF); return Patched();
      }
    case 17: w |= static_cast<uint16_t>((v >> 8) & 0xF); return Patched();
    case 19: return RelativeBranch(s, -2048, 2047, 0x1000, 0x7FF, w);
    case 20: return RelativeBranch(s, -256, 254, 0x200, 0xFF, w);
    case 21: w |= static_cast<uint16_t>((v >> 16) & 0xFF); return Patched();
    case 22: {
      // The access bit: clear for an address of the access bank (the low part of bank 0 and
      // the special registers from 0xF00 + the split on), set for any other bank.
      const bool access = s.value < part.access_split ||
                          (s.value >= 0xF00 + int64_t{part.access_split} && s.value <= 0xFFF);
      // The bit is written both ways, whatever its state on arrival. With a split of 0x80, 0x7F
      // and 0xF80 clear it, 0x80 and 0xF7F set it.
      if (access) w = static_cast<uint16_t>(w & ~0x100);
      else w |= 0x100;
      return Patched();
    }
    case 25: w |= static_cast<uint16_t>(size_plus & 0xFF); return Patched();
    case 26: w |= static_cast<uint16_t>((size_plus >> 8) & 0xFF); return Patched();
    case 27: w |= static_cast<uint16_t>((size_plus >> 16) & 0xFF); return Patched();
    case 28: case 32: w |= static_cast<uint16_t>(end & 0xFF); return Patched();
    case 29: w |= static_cast<uint16_t>((end >> 8) & 0xFF); return Patched();
    case 30: w |= static_cast<uint16_t>((end >> 16) & 0xFF); return Patched();
    case 31: w |= static_cast<uint16_t>((end >> 8) & 0xF); return Patched();
    default: return Status(PatchStatus::kUnsupported);
  }
}

PatchResult Patch14(const PartFacts& part, const RelocationSite& s, uint16_t* w) {
  constexpr uint16_t kStatus = 0x03, kPclath = 0x0A;
  const uint32_t v = static_cast<uint32_t>(s.value);
  switch (s.type) {
    case 1: case 2: w[0] |= static_cast<uint16_t>(v & 0x7FF); return Patched();
    case 3: w[0] |= static_cast<uint16_t>((v >> 8) & 0xFF); return Patched();
    case 4: w[0] |= static_cast<uint16_t>(v & 0xFF); return Patched();
    case 6:
      // RP0 and, on parts with four banks, RP1 (STATUS bits 5 and 6) from the address's bank.
      w[0] = Bit14(Bit(v, 7), kStatus, 5);
      // Each bank bit takes its own instruction: 0x1A0 has bits 7 and 8 set and gives 0x1683 and
      // 0x1703. With two banks or fewer the second word is outside the sequence and must stay
      // untouched.
      if (PatchWords(part, 6) > 1) w[1] = Bit14(Bit(v, 8), kStatus, 6);
      return Patched();
    case 7: case 23:
      // This form loads all of PCLATH through W and so overwrites W, while type 24 changes single
      // bits and keeps it. 0x0A34 gives 0x300A, then 0x008A.
      w[0] = static_cast<uint16_t>(0x3000 | ((v >> 8) & 0xFF));  // MOVLW high(v)
      w[1] = 0x008A;                                             // MOVWF PCLATH
      return Patched();
    case 8: w[0] |= static_cast<uint16_t>(v & 0xFFFF); return Patched();
    case 9: w[0] = Bit14(Bit(v, 8), kStatus, 7); return Patched();  // IRP
    case 10: w[0] |= static_cast<uint16_t>(v & 0x7F); return Patched();
    case 24: {
      // With more than two pages, 0x1234 has bit 11 clear and bit 12 set and gives 0x118A, then
      // 0x160A. A one-page part gets no words.
      const uint32_t words = PatchWords(part, 24);
      for (uint32_t k = 0; k < words; ++k)
        w[k] = Bit14(Bit(v, 11 + static_cast<int>(k)), kPclath, static_cast<uint16_t>(3 + k));
      return Patched();
    }
    default: return Status(PatchStatus::kUnsupported);
  }
}

PatchResult Patch12(const PartFacts& part, const RelocationSite& s, uint16_t* w) {
  constexpr uint16_t kStatus = 0x03, kFsr = 0x04;
  const uint32_t v = static_cast<uint32_t>(s.value);
  switch (s.type) {
    case 1:
      // CALL carries 8 address bits: the target stands in the first half of its page.
      if ((v & 0x100) != 0) return Status(PatchStatus::kCallBeyondReach);
      w[0] |= static_cast<uint16_t>(v & 0xFF);
      return Patched();
    case 2: w[0] |= static_cast<uint16_t>(v & 0x1FF); return Patched();
    case 3: w[0] |= static_cast<uint16_t>((v >> 8) & 0xFF); return Patched();
    case 4: w[0] |= static_cast<uint16_t>(v & 0xFF); return Patched();
    case 8: w[0] |= static_cast<uint16_t>(v & 0xFFFF); return Patched();
    case 10: w[0] |= static_cast<uint16_t>(v & 0x1F); return Patched();
    case 11: w[0] |= static_cast<uint16_t>(v & 7); return Patched();
    case 6:
    case 9: {
      // The bank of a 12-bit part is chosen by FSR bits 5 and up (32-byte banks).
      const uint32_t words = PatchWords(part, s.type);
      // With four banks, 0x50 has bit 5 clear and bit 6 set and gives 0x4A4, then 0x5C4.
      for (uint32_t k = 0; k < words; ++k)
        w[k] = Bit12(Bit(v, 5 + static_cast<int>(k)), kFsr, static_cast<uint16_t>(5 + k));
      return Patched();
    }
    case 7:
    case 24: {
      // The page of a CALL or GOTO is chosen by STATUS bits 5 and up (512-word pages).
      const uint32_t words = PatchWords(part, s.type);
      for (uint32_t k = 0; k < words; ++k)
        w[k] = Bit12(Bit(v, 9 + static_cast<int>(k)), kStatus, static_cast<uint16_t>(5 + k));
      return Patched();
    }
    default: return Status(PatchStatus::kUnsupported);
  }
}

}  // namespace

uint32_t PageCount(uint8_t family, uint32_t program_words) {
  uint32_t page = 0, most = 0;
  switch (family) {
    case kFamilyPic18: page = 0x8000; most = 9; break;
    case kFamily14Bit: page = 0x800; most = 4; break;
    case kFamily12Bit: page = 0x200; most = 8; break;
    default: return 0;
  }
  // A part smaller than a page counts as one page, even with 0 words, which the rounding below
  // would turn into 0. Above that a started page counts whole: 0x1001 words on the 14-bit core
  // make 3 pages.
  if (program_words < page - 1) return 1;
  return std::min<uint32_t>(most, static_cast<uint32_t>((uint64_t{program_words} + page - 1) / page));
}

uint32_t PatchWords(const PartFacts& part, uint16_t type) {
  const uint32_t pages = PageCount(part.family, part.program_words);
  switch (part.family) {
    case kFamily14Bit:
      switch (type) {
        case 6: return part.ram_banks > 2 ? 2 : 1;
        case 7: case 23: return 2;
        case 24: return pages > 2 ? 2 : (pages > 1 ? 1 : 0);
        default: return 1;
      }
    case kFamily12Bit:
      switch (type) {
        // One bank needs no words, four need two and eight need three, so the room kept at the
        // site must follow this count.
        case 6: case 9: return SelectBits(part.ram_banks);
        case 7: case 24: return SelectBits(pages);
        default: return 1;
      }
    default: return 1;
  }
}

PatchResult ApplyRelocation(const PartFacts& part, const RelocationSite& site, uint16_t* words) {
  switch (part.family) {
    case kFamilyPic18: return PatchPic18(part, site, words[0]);
    case kFamily14Bit: return Patch14(part, site, words);
    case kFamily12Bit: return Patch12(part, site, words);
    default: return Status(PatchStatus::kUnsupported);
  }
}

}  // namespace jx::formats
