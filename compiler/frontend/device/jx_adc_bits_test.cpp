/*
 * Checks how the text fields of a device description are split and how ADC bit specifications
 * become register masks. A specification names registers and bits, and a code string says which
 * byte of the 64-bit mask belongs to which register, its last character standing for byte 0. The
 * tables give the expected mask for entries of the real lists, for malformed text and for the
 * compaction that follows decoding. Expected masks are built with Byte(), so a row reads as
 * register byte and bits.
 */
#include "compiler/frontend/device/jx_adc_bits.h"

#include <gtest/gtest.h>

#include "devicedb/jx_devfields.h"

namespace jx {
namespace {

// An index past either end gives an empty field. A hex field must be hex throughout: "9D w" gives
// 0, not 0x9D.
TEST(DescriptionFields, SplitAndParse) {
  EXPECT_EQ(GetCommaField("C3,C4,C5,A5", 0), "C3");
  EXPECT_EQ(GetCommaField("C3,C4,C5,A5", 3), "A5");
  EXPECT_EQ(GetCommaField("C3,C4,C5,A5", 4), "");
  EXPECT_EQ(GetCommaField("C3,C4", -1), "");
  EXPECT_EQ(GetCommaField("", 0), "");
  EXPECT_EQ(GetBarField("None|Low|High/Low", 2), "High/Low");
  EXPECT_EQ(GetSlashField("C6/D0", 0), "C6");
  EXPECT_EQ(GetSlashField("C6/D0", 1), "D0");
  EXPECT_EQ(GetSlashField("C6", 1), "C6");  // no '/': the whole text
  EXPECT_EQ(GetSlashField("B3/B0/B2", 2), "B2");
  EXPECT_EQ(ParseHexField("FC2"), 0xFC2u);
  EXPECT_EQ(ParseHexField("11e"), 0x11Eu);
  EXPECT_EQ(ParseHexField("n/a"), 0u);
  EXPECT_EQ(ParseHexField(""), 0u);
  EXPECT_EQ(ParseHexField("9D w"), 0u);
}

// The value is widened before the shift, since byte 4 moves it by 32 bits, beyond the range of an
// int.
uint64_t Byte(int byte, uint8_t value) { return uint64_t{value} << (byte * 8); }

// With only_inverted set, items without "~" are left out: entry 2 of the pins list then loses its
// ADCON0 bits and keeps 0x7F in ADCON1.
TEST(BitSpec, DecodesEveryListEntry) {
  struct Case {
    const char* list;
    int index;
    const char* code;
    bool only_inverted;
    uint64_t mask;
  };
  // Code "3S210": byte 0 = ADCON0, 1 = ADCON1, 2 = ADCON2, 3 = channel select, 4 = ADCON3.
  // Code "s201S": byte 0 = channel select, 1 = ADCON1, 2 = ADCON0, 3 = ADCON2, 4 = second select.
  const Case cases[] = {
      {kClockSelectList, 0, "3S210", false, 0},
      {kClockSelectList, 1, "3S210", false, Byte(0, 0xC0)},
      {kClockSelectList, 2, "3S210", false, Byte(1, 0x40) | Byte(0, 0xC0)},
      {kClockSelectList, 3, "3S210", false, Byte(1, 0x70) | Byte(0, 0xC0)},
      {kClockSelectList, 4, "3S210", false, Byte(2, 0x07)},
      {kClockSelectList, 6, "3S210", false, Byte(3, 0x70)},
      {kClockSelectList, 10, "3S210", false, Byte(0, 0x3C) | Byte(2, 0x7F) | Byte(4, 0xFF)},
      {kPinsSelectList, 1, "s201S", false, Byte(1, 0x7F)},
      {kPinsSelectList, 2, "s201S", false, Byte(2, 0xC0) | Byte(1, 0x7F)},
      {kPinsSelectList, 2, "s201S", true, Byte(1, 0x7F)},  // only the '~' item
      {kPinsSelectList, 3, "s201S", false, Byte(1, 0x3F)},  // "_AFH" suffix ignored
      {kPinsSelectList, 5, "s201S", false, Byte(0, 0xFF) | Byte(2, 0x40)},
      {kPinsSelectList, 15, "s201S", false, Byte(0, 0xFF) | Byte(4, 0x01) | Byte(1, 0xC0)},
      {kPinsSelectList, 17, "s201S", false, Byte(0, 0xFF) | Byte(4, 0x0F) | Byte(2, 0x40)},
      {kPinsSelectList, 5, "s201S", true, 0},
  };
  for (const Case& c : cases) {
    const std::string entry = ListEntry(c.list, c.index);
    EXPECT_EQ(DecodeBitSpec(entry, c.code, c.only_inverted), c.mask) << entry;
  }
}

// A bad item is skipped whole and its neighbours still count: "X:1,C0:1" gives just bit 1 of byte
// 0, which is 0x02. A range with one bad end, such as "0-9", does not add its valid part.
TEST(BitSpec, MalformedItemsAddNothing) {
  struct Case {
    const char* entry;
    uint64_t mask;
  };
  const Case cases[] = {
      {"n/a", 0},
      {"", 0},
      {"C1:8", 0},            // not a bit digit
      {"C1:0-9", 0},
      {"C1:", 0},
      {"C7:0", 0},            // register not in the code
      {"X:1,C0:1", Byte(0, 0x02)},
      {"C0:1,,C0:2", Byte(0, 0x06)},
      {"C0:3-1", 0},          // an empty range
      {"~", 0},
      {"C0:1_C1:2", Byte(0, 0x02)},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeBitSpec(c.entry, "3S210", false), c.mask) << c.entry;
}

// Bytes that are zero are closed up and their characters leave the code, so mask and code still
// match. In the third row bytes 0, 2 and 4 hold 0xFF, 0x40 and 0x0F; they become 0x0F40FF and
// "s201S" becomes "s0S".
TEST(BitSpec, CompactionDropsEmptyRegisters) {
  struct Case {
    uint64_t mask;
    const char* code;
    uint64_t compact;
    const char* kept;
  };
  const Case cases[] = {
      {Byte(1, 0x7F), "3S210", 0x7F, "1"},
      {Byte(2, 0xC0) | Byte(1, 0x7F), "s201S", 0xC07F, "01"},
      {Byte(0, 0xFF) | Byte(4, 0x0F) | Byte(2, 0x40), "s201S", 0x0F40FF, "s0S"},
      {0, "3S210", 0, ""},
  };
  for (const Case& c : cases) {
    // CompactBitSpec changes both arguments in place, so it works on copies of the constant row.
    uint64_t mask = c.mask;
    std::string code = c.code;
    CompactBitSpec(mask, code);
    EXPECT_EQ(mask, c.compact) << c.code;
    EXPECT_EQ(code, c.kept) << c.code;
  }
}

}  // namespace
}  // namespace jx
