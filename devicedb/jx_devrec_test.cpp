/*
 * Checks the record accessors against literal byte offsets, so a slip in an offset formula shows
 * up even when reading and writing agree with each other. The fuse tests build records of a chosen
 * family, with or without the second block, and then read, store and clear slots. The field tests
 * look fields up by caption and go through the field tables, comparing the stored bytes with the
 * value or text shown again. The last two cover debugger style numbers, image offsets and pin
 * codes at the edges of their ranges.
 */
#include "devicedb/jx_devrec.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicedb/jx_devfields.h"

namespace jx {
namespace {

// Builds a record that is zero except for name, family, marker and, on request, byte 1023. Family
// and flag are what the slot functions look at to decide which slots exist.
TDeviceRecord Record(uint8_t family, bool second = false) {
  TDeviceRecord r;
  r.SetName("X");
  r.SetU8(devrec::kFamily, family);
  if (second) r.SetU8(devrec::kSecondBlockFlag, 1);
  r.MarkContinuation();
  return r;
}

// Each slot range at its documented offsets, with the family and second-block rules.
TEST(FuseSlots, OffsetsPerRange) {
  struct Case {
    int slot;
    uint8_t family;
    bool second;
    int mask_at;  // -1: the slot reads as empty
    int name_at;
  };
  // The rows take the first and last slot of each range, where a wrong base or stride shows: slot
  // 80 has its mask at 162 + 320 = 482, and slot 130 at 538 + 780 = 1318. The last rows are slots
  // that must not exist, including slot 81 of a family other than 3 that does have its second
  // block.
  const Case cases[] = {
      {1, kFamily14Bit, false, 615, 865},       {50, kFamily14Bit, false, 811, 914},
      {51, kFamily14Bit, false, -1, -1},        {1, kFamilyPic18, false, 615, 865},
      {51, kFamilyPic18, false, 366, 336},      {80, kFamilyPic18, false, 482, 365},
      {81, kFamilyPic18, true, 1024, 1028},     {130, kFamilyPic18, true, 1318, 1322},
      {81, kFamilyPic18, false, -1, -1},        {131, kFamilyPic18, true, -1, -1},
      {0, kFamilyPic18, true, -1, -1},          {81, kFamilyDsPic, true, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " family " << int(c.family));
    TDeviceRecord r = Record(c.family, c.second);
    // Fill every candidate offset so an accessor reading the wrong place shows.
    for (int off : {615, 811, 366, 482, 1024, 1318}) r.SetU16(off, 0xA5C3), r.SetU16(off + 2, 0x1234);
    for (int off : {865, 914, 336, 365, 1028, 1322}) r.SetU8(off, 0x42);
    // The high name bit is set even for absent slots, so a reader that skipped the existence check
    // would return at least 256 instead of 0. Slots outside the 136-bit set fall back to bit 0 to
    // keep the write inside it.
    r.SetBit(devrec::kFuseNameHigh, c.slot >= 0 && c.slot < 136 ? c.slot : 0, true);
    if (c.mask_at < 0) {
      EXPECT_EQ(GetFuseMask(r, c.slot), 0);
      EXPECT_EQ(GetFuseValue(r, c.slot), 0);
      EXPECT_EQ(GetFuseNameIndex(r, c.slot), 0);
    } else {
      EXPECT_EQ(GetFuseMask(r, c.slot), 0xA5C3);
      EXPECT_EQ(GetFuseValue(r, c.slot), 0x1234);
      EXPECT_EQ(GetFuseNameIndex(r, c.slot), 0x42 + 256) << "bit n of the set at 557 adds 256";
    }
  }
}

TEST(FuseSlots, SecondBlockBytesIgnoredWithoutTheFlag) {
  TDeviceRecord r = Record(kFamilyPic18, false);
  // Fills all 300 bytes of slots 81-130 while byte 1023 stays 0, so a nonzero result can only come
  // from reading the block without checking the flag.
  for (int i = 1024; i < 1324; ++i) r.bytes[i] = 0xEE;
  for (int n = 81; n <= 130; ++n) {
    EXPECT_EQ(GetFuseMask(r, n), 0);
    EXPECT_EQ(GetFuseNameIndex(r, n), 0);
    EXPECT_EQ(GetFuseConfigWord(r, n, FuseWordRule::k16BitCore), 0);
  }
}

TEST(FuseSlots, ConfigWordRules) {
  TDeviceRecord r = Record(kFamilyPic18, true);
  r.SetU8(255 + 7, 4);
  r.SetU8(255 + 80, 7);
  // Slot 90 keeps its configuration byte at 543 + 540 = 1083, in the second block, which is why
  // the record is made with the flag set.
  r.SetU8(543 + 6 * 90, 6);
  r.SetBit(devrec::kConfigWord2Set, 7, true);
  r.SetBit(devrec::kConfigWord2Set, 55, true);
  EXPECT_EQ(GetFuseConfigWord(r, 7, FuseWordRule::k16BitCore), 4);
  EXPECT_EQ(GetFuseConfigWord(r, 80, FuseWordRule::k16BitCore), 7);
  EXPECT_EQ(GetFuseConfigWord(r, 90, FuseWordRule::k16BitCore), 6);
  EXPECT_EQ(GetFuseConfigWord(r, 131, FuseWordRule::k16BitCore), 0);
  // The 14-bit and 12-bit rule reads the word-2 set whatever the family.
  EXPECT_EQ(GetFuseConfigWord(r, 7, FuseWordRule::k14And12BitCore), 2);
  // Slot 55 is the last bit of the 7-byte set at 815; slot 90 lies past it and gets the default of
  // 1 without a read.
  EXPECT_EQ(GetFuseConfigWord(r, 55, FuseWordRule::k14And12BitCore), 2);
  EXPECT_EQ(GetFuseConfigWord(r, 8, FuseWordRule::k14And12BitCore), 1);
  EXPECT_EQ(GetFuseConfigWord(r, 90, FuseWordRule::k14And12BitCore), 1);
}

TEST(FuseSlots, SetFuseSlotRefusesWhatCannotBeStored) {
  TDeviceRecord mid = Record(kFamily14Bit);
  // A full copy taken before the refused calls; the comparison covers all 2048 bytes, so even a
  // partial store would be noticed.
  const TDeviceRecord untouched = mid;
  EXPECT_FALSE(SetFuseSlot(mid, 51, 1, 1, 1, 1)) << "slot past 50 outside family 3";
  EXPECT_FALSE(SetFuseSlot(mid, 3, 1, 1, 512, 1)) << "name index needs 10 bits";
  EXPECT_FALSE(SetFuseSlot(mid, 3, 1, 1, 5, 3)) << "only words 1 and 2";
  EXPECT_TRUE(mid == untouched);
  // Name index 300 does not fit the name byte: it is stored as 44 plus bit 3 of the set at 557,
  // and reading must join both again.
  ASSERT_TRUE(SetFuseSlot(mid, 3, 0x0800, 0, 300, 2));
  EXPECT_EQ(GetFuseNameIndex(mid, 3), 300);
  EXPECT_EQ(GetFuseConfigWord(mid, 3), 2);
  EXPECT_EQ(GetFuseMask(mid, 3), 0x0800);
  TDeviceRecord pic18 = Record(kFamilyPic18, false);
  EXPECT_FALSE(SetFuseSlot(pic18, 81, 1, 1, 1, 1)) << "slot 81 needs the second block";
  // The flag alone makes slots 81-130 available; no other byte has to change first.
  pic18.SetU8(devrec::kSecondBlockFlag, 1);
  // The highest slot with the largest name index, 511 = 255 + 256, exercises the upper end of both
  // the slot area and the 9-bit index.
  ASSERT_TRUE(SetFuseSlot(pic18, 130, 0x8000, 0x8000, 511, 7));
  EXPECT_EQ(GetFuseConfigWord(pic18, 130), 7);
  EXPECT_EQ(GetFuseNameIndex(pic18, 130), 511);
  // Clearing leaves byte 1023 set, so slot 130 still exists and the zeros below come from erased
  // bytes, not from the rule for absent slots.
  ClearFuseSlots(pic18);
  EXPECT_EQ(GetFuseMask(pic18, 130), 0);
  EXPECT_EQ(GetFuseNameIndex(pic18, 130), 0);
}

TEST(RecordFields, ProgramSizeSplit) {
  const DeviceField* f = FindDeviceField("Program (words)");
  ASSERT_NE(f, nullptr);
  struct Case {
    uint32_t words;
    uint16_t low;
    uint8_t high;
  };
  // The pairs sit around the 16-bit boundary: 65535 leaves the high byte 0, while 65536 leaves the
  // low word 0 and puts 1 in byte 931.
  for (const Case& c : {Case{65536, 0, 1}, Case{16384, 16384, 0}, Case{65535, 65535, 0},
                        Case{0x1FFFF, 0xFFFF, 1}, Case{0xFFFFFF, 0xFFFF, 0xFF}}) {
    TDeviceRecord r;
    ASSERT_TRUE(SetFieldValue(r, *f, c.words));
    EXPECT_EQ(r.U16(532), c.low);
    EXPECT_EQ(r.U8(931), c.high);
    EXPECT_EQ(r.ProgramWords(), c.words);
    EXPECT_EQ(GetFieldValue(r, *f), c.words);
  }
  TDeviceRecord r;
  // 0x1000000 needs a 25th bit, one more than the low word and the high byte hold together.
  EXPECT_FALSE(SetFieldValue(r, *f, 0x1000000));
}

// Values that do not fit a field are refused instead of stored truncated.
TEST(RecordFields, RangesAreTheFieldWidths) {
  struct Case {
    const char* caption;
    uint32_t value;
    bool ok;
    int offset;
    uint32_t stored;
  };
  // Data EEPROM is kept in units of 16 bytes: 100 / 16 is stored as 6, 4080 as 255, and 4096 would
  // need 256, which the byte cannot hold. For refused rows the stored column is 0, the untouched
  // content of a fresh record.
  const Case cases[] = {
      {"C Scratch RAM", 300, false, 531, 0},     {"C Scratch RAM", 255, true, 531, 255},
      {"Last access loc", 256, false, 932, 0},   {"OSCCAL location", 4095, false, 826, 0},
      {"ID Location", 0x10000, false, 601, 0},   {"ID Location", 0x2000, true, 601, 0x2000},
      {"Data EE (bytes)", 100, true, 536, 6},    {"Data EE (bytes)", 4080, true, 536, 255},
      {"Data EE (bytes)", 4096, false, 536, 0},  {"C Device ID", 10000, false, 528, 0},
      {"Stack", 129, false, 830, 0},             {"ICD", 53, false, 554, 0},
      {"DIP Pins", 100, false, 915, 0},          {"Number of ECCP", 8, false, 948, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.caption << " = " << c.value);
    const DeviceField* f = FindDeviceField(c.caption);
    ASSERT_NE(f, nullptr);
    TDeviceRecord r;
    std::string error;
    EXPECT_EQ(SetFieldValue(r, *f, c.value, &error), c.ok) << error;
    EXPECT_EQ(f->width == 1 ? r.U8(c.offset) : r.U16(c.offset), c.stored);
    if (!c.ok) {
      // A refusal has to name the field, so the message must contain its caption.
      EXPECT_NE(error.find(c.caption), std::string::npos);
    }
  }
  // "Data EE (bytes)" 100 is stored as 6 and shown again as 96.
  TDeviceRecord r;
  const DeviceField* ee = FindDeviceField("Data EE (bytes)");
  ASSERT_TRUE(SetFieldText(r, *ee, "100"));
  EXPECT_EQ(FieldText(r, *ee), "96");
}

TEST(RecordFields, TextForms) {
  struct Case {
    const char* caption;
    const char* text;
    int offset;
    uint8_t stored;
  };
  // Some flags are stored inverted: "True" for TRIS is byte 0 and "False" for Perif Interrupts is
  // 1. Port masks are written with bit 7 first, so "00000111" means pins 0-2 and stores 7. Pin
  // "J0" is 1 + 8 x 8 + 0 = 65, since J directly follows H.
  const Case cases[] = {
      {"Xmit #1", "J0", 940, 65},      {"Rcv #2", "na", 943, 0},       {"Xmit #2", "A0", 942, 1},
      {"TRIS", "True", 546, 0},        {"Perif Interrupts", "False", 537, 1},
      {"Data EE type", "84 Sytle", 934, 1}, {"Comparator", "68x/690", 539, 14},
      {"Programming", "PIC12F509", 553, 35}, {"Port E", "00000111", 607, 7},
      {"Port K", "10000001", 933, 0x81}, {"Pinout", "A", 916, 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const DeviceField* f = FindDeviceField(c.caption);
    ASSERT_NE(f, nullptr);
    TDeviceRecord r;
    ASSERT_TRUE(SetFieldText(r, *f, c.text));
    EXPECT_EQ(r.U8(c.offset), c.stored);
    // The text must come back exactly as entered, which also proves that the inverted flags are
    // turned round in both directions.
    EXPECT_EQ(FieldText(r, *f), c.text);
  }
  const Case refused[] = {
      {"Xmit #1", "I0", 940, 0}, {"Xmit #1", "A8", 940, 0}, {"TRIS", "yes", 546, 0},
      {"Comparator", "none", 539, 0}, {"Port A", "0011", 603, 0}, {"Pinout", "AB", 916, 0},
      {"C Scratch RAM", "0x100", 531, 0}, {"C Scratch RAM", "-1", 531, 0},
  };
  for (const Case& c : refused) {
    const DeviceField* f = FindDeviceField(c.caption);
    TDeviceRecord r;
    EXPECT_FALSE(SetFieldText(r, *f, c.text)) << c.caption << " " << c.text;
    EXPECT_EQ(r.U8(c.offset), 0);
  }
  // A stored value outside the field's list has no text, so it is never written as another value.
  TDeviceRecord r;
  r.SetU8(539, 200);
  EXPECT_EQ(FieldText(r, *FindDeviceField("Comparator")), "");
}

// No two fields share a byte, none touches the continuation marker, and every field lies
// inside the record.
TEST(RecordFields, LayoutHasNoOverlaps) {
  for (const auto* table : {&DeviceRecordFields(), &IcdStyleFields(), &MemoryDeviceFields()}) {
    // Holds, for each record byte, the caption of the field that claimed it. It starts afresh for
    // each table, because the three record kinds reuse the same offsets.
    std::vector<std::string> owner(kDeviceRecordSize);
    for (const DeviceField& f : *table) {
      int size = f.width;
      // A text field's width counts characters only; the length byte in front adds one.
      if (f.kind == FieldKind::kText) size = f.width + 1;
      std::vector<int> bytes;
      for (int i = 0; i < size; ++i) bytes.push_back(f.offset + i);
      // The program size is the one kind with a byte away from its offset, so byte 931 is added by
      // hand.
      if (f.kind == FieldKind::kProgramSize) bytes.push_back(devrec::kProgramHigh);
      for (int b : bytes) {
        ASSERT_LT(b, kDeviceRecordSize) << f.caption;
        // The marker takes six bytes, 1536-1541: a length byte and the five characters of "@CONT".
        EXPECT_FALSE(b >= devrec::kContMarker && b < devrec::kContMarker + 6) << f.caption;
        EXPECT_TRUE(owner[b].empty()) << f.caption << " overlaps " << owner[b] << " at " << b;
        owner[b] = f.caption;
      }
    }
  }
  // The fuse-slot areas do not overlap any device field either.
  std::vector<int> slot_bytes;
  // A slot in 1-50 owns two mask bytes, two value bytes and a separate name byte; slots 81-130 own
  // six bytes in a row.
  for (int n = 1; n <= 50; ++n) slot_bytes.insert(slot_bytes.end(), {611 + 4 * n, 612 + 4 * n, 613 + 4 * n, 614 + 4 * n, 864 + n});
  for (int n = 81; n <= 130; ++n)
    for (int k = 0; k < 6; ++k) slot_bytes.push_back(538 + 6 * n + k);
  for (const DeviceField& f : DeviceRecordFields())
    for (int b : slot_bytes) EXPECT_FALSE(b >= f.offset && b < f.offset + f.width) << f.caption << " " << b;
}

TEST(Styles, NumbersLettersAndImage) {
  EXPECT_EQ(IcdStyleLetter(1), 'A');
  EXPECT_EQ(IcdStyleLetter(26), 'Z');
  EXPECT_EQ(IcdStyleLetter(27), 'a');
  EXPECT_EQ(IcdStyleLetter(28), 'b');
  EXPECT_EQ(IcdStyleLetter(52), 'z');
  EXPECT_EQ(IcdStyleLetter(53), 0);
  EXPECT_EQ(IcdStyleKey(28), "@ICDb");
  TIcdStyleRecord s;
  s.SetName("@ICDb 18F");
  EXPECT_EQ(s.StyleNumber(), 28);
  // Four characters leave no style letter, so the number must be 0.
  s.SetName("@ICD");
  EXPECT_EQ(s.StyleNumber(), 0);
  // Image bytes from 512 on skip the 384 record bytes 512-895, where the name and the style's
  // fields lie: 600 + 384 = 984. The checks at 511 and 512 pin down both sides of that gap.
  EXPECT_EQ(TIcdStyleRecord::ImageOffset(600), 984);
  EXPECT_EQ(TIcdStyleRecord::ImageOffset(511), 511);
  EXPECT_EQ(TIcdStyleRecord::ImageOffset(512), 896);
  EXPECT_EQ(TIcdStyleRecord::ImageOffset(895), 1279);
  s.SetReadEntry(3, 0x0F80, 16, 6);
  // Entry 3 starts at 604 + 12 = 616.
  EXPECT_EQ(s.U16(616), 0x0F80);
  EXPECT_EQ(s.ReadLength(3), 16);
  EXPECT_EQ(s.ReadHow(3), 6);
}

TEST(PinCodes, TextAndBack) {
  EXPECT_EQ(PinCodeText(0), "na");
  EXPECT_EQ(PinCodeText(1), "A0");
  EXPECT_EQ(PinCodeText(65), "J0");
  EXPECT_EQ(PinCodeText(72), "J7");
  EXPECT_EQ(PinCodeText(73), "");
  // Parsing must undo every valid code from 0 to 72, with "na" as 0.
  for (int code = 0; code <= 72; ++code) EXPECT_EQ(ParsePinCode(PinCodeText(static_cast<uint8_t>(code))), code);
  EXPECT_EQ(ParsePinCode("I0"), -1);
  // Port K has a port mask but no pin code, so its pins are refused like those of port I.
  EXPECT_EQ(ParsePinCode("K0"), -1);
}

}  // namespace
}  // namespace jx
