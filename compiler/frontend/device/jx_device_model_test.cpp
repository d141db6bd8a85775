// Device model tests over a small database made here: one part of each core, a PIC18 part whose
// bank 15 holds RAM, a 65536-word part, a part whose debugger style is missing, and one style.
#include "compiler/frontend/device/jx_device_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/testsupport/jx_golden.h"
#include "devicedb/jx_devfields.h"

namespace jx {
namespace {

// Each position must be 0 to 63. The 1 is widened to 64 bits before the shift, so positions from
// 32 up do not overflow an int. Bits({2, 3, 12, 13}) is 4 + 8 + 4096 + 8192 = 0x300C; a repeated
// position changes nothing because the bits are ORed.
constexpr uint64_t Bits(std::initializer_list<int> positions) {
  uint64_t set = 0;
  for (int p : positions) set |= uint64_t{1} << p;
  return set;
}

// The record stores a choice as its index in one of the database's text lists, so the fixtures
// name the text and let ListIndex find the number. A change in the order of a list then does not
// disturb the test parts.
void SetChoice(TDeviceRecord& rec, int offset, const char* list, const char* text) {
  const int index = ListIndex(list, text);
  // A negative index means the text is not in the list. The assertion leaves just this helper, so
  // the field keeps its earlier value and the building of the record goes on; the printed text
  // tells which choice was missing.
  ASSERT_GE(index, 0) << text;
  rec.SetU8(offset, static_cast<uint8_t>(index));
}

// All tests read one database file, built once for the suite, while each test gets a DeviceDb of
// its own because GoogleTest makes a new fixture object per test. Tests change the model's copy of
// a record, not the file, so their order does not matter.
class DeviceModelTest : public ::testing::Test {
 protected:
  // The file has to exist before the writing DeviceDb is opened on it. Parts with fuses, and the
  // debugger style, take that same DeviceDb because their names go into its name table and the
  // records hold just the entry numbers; a number from another database would point at the wrong
  // name.
  static void SetUpTestSuite() {
    path_ = new std::string(test::MakeTempDir("devmodel") + "/devices.dat");
    DeviceDb::CreateDatabase(*path_, false);
    DeviceDb db(*path_);
    db.WriteNewDeviceRecord(Pic18(db));
    db.WriteNewDeviceRecord(Pic18Bank15());
    db.WriteNewDeviceRecord(Pic18Big());
    db.WriteNewDeviceRecord(Pic18NoStyle());
    db.WriteNewDeviceRecord(Pic14(db));
    db.WriteNewDeviceRecord(Pic12());
    db.WriteNewDeviceRecord(Style(db));
  }
  // Frees the path string; the temporary directory and its database file are not removed here.
  static void TearDownTestSuite() { delete path_; }

  void SetUp() override { db_.SetDeviceFileName(*path_); }

  // A PIC18F452-like part: banks 0-5, access split 0x7F, 16384 words, ports A-E.
  static TDeviceRecord Pic18(DeviceDb& db) {
    TDeviceRecord r;
    r.SetName("PIC18T452");
    r.SetU8(devrec::kFamily, kFamilyPic18);
    r.SetU16(devrec::kCDeviceId, 2452);
    r.SetU16(devrec::kMplabId, 0x452);
    // One byte per 256-byte bank: 0 marks a bank with RAM, 0xFF one without. Banks 0 to 5 give the
    // free range 0x000-0x5FF that the RAM map test expects.
    for (int bank = 0; bank < 16; ++bank) r.SetU8(devrec::kRamBanks + bank, bank < 6 ? 0 : 0xFF);
    // The last access-bank offset also fixes where the special registers begin in bank 15: 0xF00 +
    // 0x7F + 1 = 0xF80. ReserveRamByte is therefore expected to refuse 0xF7F and accept 0xF80.
    r.SetU8(devrec::kLastAccessLoc, 0x7F);
    r.SetU8(devrec::kScratchRam, 0x00);
    r.SetProgramWords(16384);
    r.SetU8(devrec::kStack, 31);
    r.SetU8(devrec::kIcdStyle, 1);
    r.SetU8(devrec::kUart1, 1);
    // A pin code is 1 + 8 x port index + bit, with port A as index 0. C6 is 1 + 16 + 6 = 23, and
    // A0 would be 1, so 0 is not the code of a pin.
    r.SetU8(devrec::kXmit1, 1 + 8 * 2 + 6);  // C6
    r.SetU8(devrec::kRcv1, 1 + 8 * 2 + 7);   // C7
    r.SetU8(devrec::kCcpUnits, 2);
    // One enhanced unit out of two: CcpAndDerivedValues expects it to be the last one, unit 2, and
    // not unit 1.
    r.SetU8(devrec::kEccpCount, 1);
    r.SetU8(devrec::kPowerPwm, 1);
    // One field per CCP unit, with a slash between alternative pins. The list names a pin for unit
    // 3 although the part has two units, which lets the test show that the pin text does not
    // depend on the unit count.
    SetChoice(r, devrec::kCcpPins, kCcpPinsList, "C2,C1/B3,B5");
    SetChoice(r, devrec::kSspPins, kSspPinsList, "C5/D3,C4/D2,C7/D1,C6,SSP_RC/SSP_RD");
    // The fields are read by position: ADCON0, ADCON1, ADCON2, ADRESL, ADRESH, and a sixth that
    // GetAdcRegister('s') returns. The 14-bit part below uses a five-field entry to cover the
    // absent sixth.
    SetChoice(r, devrec::kAdcRegs, kAdcRegsList, "FC2,FC1,FC0,FC3,FC4,FB9");
    // Each item is a register digit and its bits, and the last item becomes byte 0 of the mask.
    // Here C0 bits 6-7 give 0xC0 in byte 0 and C1 bit 6 gives 0x40 in byte 1, so the mask is
    // 0x40C0 and the code "10".
    SetChoice(r, devrec::kClockSelect, kClockSelectList, "C1:6,C0:6-7");
    // The last item is byte 0 again: C1 bits 0-6 give 0x7F and C0 bits 6-7 give 0xC0 above it, so
    // the expected mask is 0xC07F with code "01". The item with the tilde is the one
    // GetAdcPinSelectMask returns, as 0x7F.
    SetChoice(r, devrec::kPinsSelect, kPinsSelectList, "C0:6-7,~C1:0-6");
    SetChoice(r, devrec::kVoltageRef, kVoltageRefList, "FB5 w/OE,A2");
    r.SetU8(devrec::kGoDoneBit, 2);
    r.SetU8(devrec::kResultFormat, 2);
    r.SetU8(devrec::kFlashAccess, 4);
    // One mask per port from A to E, a set bit being a pin that exists. 0x7F leaves out A7; 0x87
    // keeps E0-E2 and E7, and E7 is what the parallel slave port address depends on. Port F and
    // later stay 0, so PortPinExists must refuse them.
    const uint8_t masks[] = {0x7F, 0xFF, 0xFF, 0xFF, 0x87};
    for (int i = 0; i < 5; ++i) r.SetU8(devrec::kPortMaskA + i, masks[i]);
    // Errata are single bits numbered from 0. Bit 31 is the highest one tested as present, next to
    // the query for 32 that must answer false.
    r.SetBit(devrec::kErrata, 3, true);
    r.SetBit(devrec::kErrata, 31, true);
    const uint64_t ints = Bits({2, 3, 12, 13});
    // The 64-bit interrupt set is stored as two 32-bit halves, the low one first, and
    // GetDeviceInterruptSet must join them again. With positions 2, 3, 12 and 13 the high half is
    // 0.
    r.SetU32(devrec::kInterrupts, static_cast<uint32_t>(ints));
    r.SetU32(devrec::kInterrupts + 4, static_cast<uint32_t>(ints >> 32));
    // Fuses: word 1 oscillator (two values), a reserved bit, the debug fuse in word 5, a fuse
    // in a word numbered 255 (ignored by the count), then an unnamed slot and a hidden one.
    SetFuse(db, r, 1, 0x07, 0x02, "HS", 1);
    // Shares mask 0x07 with HS, so the two are values of a single three-bit field and not separate
    // switches. A word value of 0x22 has 2 in that field and reads as HS; 0x06 has 6 and reads as
    // H4.
    SetFuse(db, r, 2, 0x07, 0x06, "H4", 1);
    SetFuse(db, r, 3, 0x20, 0x20, "RESERVED", 1);
    SetFuse(db, r, 4, 0x80, 0x00, "DEBUG", 5);
    SetFuse(db, r, 5, 0x01, 0x01, "ODD", 255);
    // Slot 6 is deliberately left without a name. The model's list of fuse names ends at the first
    // unnamed slot, so FindFuse, the word count and the word masks must all behave as if this fuse
    // were absent.
    SetFuse(db, r, 7, 0x10, 0x10, "HIDDEN", 6);  // after the unnamed slot 6
    return r;
  }

  // Puts the name in the database's name table and stores the entry number, cut to 16 bits, with
  // the mask, value and word. Slots count from 1. Names must be added through the database the
  // record will be written to, or the number will not lead back to them.
  static void SetFuse(DeviceDb& db, TDeviceRecord& r, int slot, uint16_t mask, uint16_t value,
                      const char* name, int word) {
    ASSERT_TRUE(SetFuseSlot(r, slot, mask, value, static_cast<uint16_t>(db.AddNameTableEntry(name)), word));
  }

  // PIC18F8722-like: all 16 banks, GPRs F00-F5F.
  static TDeviceRecord Pic18Bank15() {
    // The bank bytes are left at their default of 0, which marks all 16 banks as holding RAM. Free
    // RAM then runs up to 0xF5F, where the access split of 0x5F hands the rest of bank 15 to the
    // special registers.
    TDeviceRecord r;
    r.SetName("PIC18T8722");
    r.SetU8(devrec::kFamily, kFamilyPic18);
    r.SetU8(devrec::kLastAccessLoc, 0x5F);
    r.SetProgramWords(65536);
    return r;
  }

  static TDeviceRecord Pic18Big() {
    TDeviceRecord r;
    r.SetName("PIC18TBIG");
    r.SetU8(devrec::kFamily, kFamilyPic18);
    r.SetU8(devrec::kLastAccessLoc, 0x5F);
    // 65536 words are 131072 bytes, which reaches past the debugger's ROM start at byte 130432.
    // That makes this the PIC18 part on which the ICD option visibly shortens program memory.
    r.SetProgramWords(65536);
    r.SetU8(devrec::kIcdStyle, 1);
    // With this byte set, the size given to SetExternalMemory replaces the part's own in
    // GetRomSize. RomPagesPerCore depends on it to try many sizes with one record.
    r.SetU8(devrec::kExternalMem, 1);
    return r;
  }

  static TDeviceRecord Pic18NoStyle() {
    TDeviceRecord r;
    r.SetName("PIC18TNOICD");
    r.SetU8(devrec::kFamily, kFamilyPic18);
    r.SetProgramWords(16384);
    // Style numbers map to letters counted from A: 1 looks for the "@ICDA" record, 9 for "@ICDI".
    r.SetU8(devrec::kIcdStyle, 9);  // there is no "@ICDI" record
    return r;
  }

  // PIC16F877A-like: GPRs 20-7F, A0-EF, 110-16F, 190-1EF; common 70-7F.
  static TDeviceRecord Pic14(DeviceDb& db) {
    TDeviceRecord r;
    r.SetName("PIC16T877");
    r.SetU8(devrec::kFamily, kFamily14Bit);
    for (int a = 0; a < 512; ++a) {
      const int offset = a % 128;
      // Banks are 128 bytes. Bank 0 offers offsets 0x20-0x7F, the others stop at 0x6F because
      // their top 16 bytes show the common RAM at 0x70-0x7F again. Address 0xF0 has offset 0x70 in
      // bank 1 and is marked taken, so the same cell cannot be handed out twice.
      const bool gpr = (a < 128 && offset >= 0x20) || (a >= 128 && offset >= 0x20 && offset < 0x70);
      r.SetU8(devrec::kRamMap + a, gpr ? 0 : 0xFF);
    }
    r.SetProgramWords(8192);
    // The normal scratch area is two bytes, so it covers 0x77 and 0x78, inside the common RAM.
    r.SetU8(devrec::kScratchRam, 0x77);
    r.SetU8(devrec::kIcdStyle, 1);
    r.SetU8(devrec::kUart1, 1);
    r.SetU8(devrec::kXmit1, 1 + 8 * 2 + 6);
    r.SetU8(devrec::kRcv1, 1 + 8 * 2 + 7);
    SetChoice(r, devrec::kAdcRegs, kAdcRegsList, "1F,9F,9D,9E,1E");
    SetChoice(r, devrec::kVoltageRef, kVoltageRefList, "9D w/OE,A2");
    for (int i = 0; i < 5; ++i) r.SetU8(devrec::kPortMaskA + i, i == 4 ? 0x07 : 0xFF);
    SetFuse(db, r, 1, 0x03, 0x02, "HS", 1);
    SetFuse(db, r, 2, 0x04, 0x04, "WDT", 2);
    return r;
  }

  // PIC16F57-like: GPRs 08-1F in bank 0 and 30-3F, 50-5F, 70-7F.
  static TDeviceRecord Pic12() {
    TDeviceRecord r;
    r.SetName("PIC16T57");
    r.SetU8(devrec::kFamily, kFamily12Bit);
    for (int a = 0; a < 512; ++a) {
      // Banks are 32 bytes and the first 16 addresses of each show bank 0 again, so above 0x1F
      // just the upper half of a bank is new RAM. For example 0x45 % 32 is 5 and is taken, while
      // 0x55 % 32 is 0x15 and is free.
      const bool gpr = (a >= 0x08 && a < 0x20) || (a < 0x80 && a >= 0x20 && (a % 32) >= 0x10);
      r.SetU8(devrec::kRamMap + a, gpr ? 0 : 0xFF);
    }
    r.SetU8(devrec::kRamMap + 0x1F0, 0);  // beyond one-byte pointers, kept on this core
    r.SetProgramWords(2048);
    r.SetU8(devrec::kScratchRam, 0x08);
    // This flag is inverted: a nonzero value means the part has no readable TRIS registers, so
    // DeviceHasTris must answer false.
    r.SetU8(devrec::kTrisInv, 1);
    // Ports D and E keep mask 0, so DeviceHasPortE is false and the scratch area of this core
    // stays at its smaller size.
    for (int i = 0; i < 3; ++i) r.SetU8(devrec::kPortMaskA + i, i == 0 ? 0x0F : 0xFF);
    return r;
  }

  // Style A: ROM from byte 0x7DC0 (PIC18) / word 0x7DC0 (14-bit), RAM 0x5F4 and 0x70, forced
  // fuse DEBUG plus a fuse the parts do not have.
  static TIcdStyleRecord Style(DeviceDb& db) {
    TIcdStyleRecord s;
    s.SetName("@ICDA test");
    s.SetU8(devrec::kSecondBlockFlag, 1);
    // The same number is read in the unit of each core. On the PIC18 core it is a byte address, so
    // the debugger starts at word 130432 / 2 = 65216; on the 14-bit core it is a word address, far
    // above the 8192 words of the test part.
    s.SetU32(devrec::kIcdRomStart, 130432);
    // 0xFFFF marks an unused entry. An entry left at 0 would name RAM address 0 as belonging to
    // the debugger. IcdReservesRamAndForcesFuses checks that 0xFFFF itself does not count as
    // reserved.
    for (int i = 0; i < devrec::kIcdRamCount; ++i) s.SetU16(devrec::kIcdRam + 2 * i, 0xFFFF);
    s.SetU16(devrec::kIcdRam + 0, 0x5F4);
    s.SetU16(devrec::kIcdRam + 2, 0x70);
    // The fuse the parts lack comes first, so the expected ",DEBUG" also proves that an unknown
    // name is skipped and does not end the list.
    s.SetU16(devrec::kIcdForcedFuses + 0, static_cast<uint16_t>(db.AddNameTableEntry("NOLVP")));
    s.SetU16(devrec::kIcdForcedFuses + 2, static_cast<uint16_t>(db.AddNameTableEntry("DEBUG")));
    return s;
  }

  static std::string* path_;
  DeviceDb db_;
};

std::string* DeviceModelTest::path_ = nullptr;

// A model brought to the state a compile has after its #device line. The model keeps a pointer to
// the clock member of this same object, so a copy would go on writing to the original's clock; the
// tests build each one in place. The DeviceDb passed in must outlive it.
struct Selected {
  DeviceModel model;
  uint32_t clock = 0;
  Selected(const CoreTraits& traits, DeviceDb& db, const char* part, std::initializer_list<const char*> options = {})
      : model(traits, db) {
    // The sink is set before the selection because SelectDevice is what writes the default clock
    // through it; set later, clock would still be 0.
    model.SetDelayClockSink(&clock);
    model.ResetDeviceState();
    EXPECT_TRUE(model.SelectDevice(part)) << part;
    // Every word given here must apply. Tests that expect a refusal call ApplyDeviceOptions
    // themselves and check the result.
    for (const char* word : options) EXPECT_TRUE(model.ApplyDeviceOptions(word).applied) << word;
  }
};

// ----- Selection

TEST_F(DeviceModelTest, SelectionPerCore) {
  struct Case {
    const CoreTraits* traits;
    const char* part;
    uint8_t pointer_bits, pointer_bytes, build_family;
  };
  // Without options the pointer size follows the core: 16 bits take two bytes, while 8 and 5 bits
  // both fit in one.
  const Case cases[] = {
      {&JxhTraits(), "PIC18T452", 16, 2, 3},
      {&JxmTraits(), "PIC16T877", 8, 1, 1},
      {&JxbTraits(), "PIC16T57", 5, 1, 0},
  };
  for (const Case& c : cases) {
    Selected s(*c.traits, db_, c.part);
    EXPECT_EQ(s.clock, 4000000u);
    EXPECT_TRUE(s.model.IsDeviceSelected());
    EXPECT_FALSE(s.model.IsDeviceLocked());
    EXPECT_EQ(s.model.PointerBits(), c.pointer_bits) << c.part;
    EXPECT_EQ(s.model.PointerBytes(), c.pointer_bytes) << c.part;
    EXPECT_EQ(s.model.GetBuildFamily(), c.build_family);
    EXPECT_EQ(s.model.GetDeviceName(), c.part);
  }
}

TEST_F(DeviceModelTest, UnknownAndNonDeviceNamesAreRefused) {
  // Names must match a record exactly, including case, so the lower-case form of an existing part
  // fails. "@ICDA test" is a real record of this database, which shows that it is refused for its
  // '@' and not because it is absent.
  for (const char* name : {"PIC18F999", "", "pic18t452", "@ICDA test", "@ICDA", "@#2", "@#abc", "@UNUSED",
                           "@CONT", "@EOF"}) {
    DeviceModel model(JxhTraits(), db_);
    model.ResetDeviceState();
    EXPECT_FALSE(model.SelectDevice(name)) << name;
    EXPECT_FALSE(model.IsDeviceSelected()) << name;
  }
  // No database is created in this directory, so SelectDevice has to report failure when there is
  // no device file to read, just as it does for an unknown name.
  DeviceDb missing(test::MakeTempDir("devmodel-missing") + "/devices.dat");
  DeviceModel model(JxhTraits(), missing);
  EXPECT_FALSE(model.SelectDevice("PIC18T452"));
}

TEST_F(DeviceModelTest, StateFlagsAndFamilyNames) {
  Selected s(JxhTraits(), db_, "PIC18T452");
  EXPECT_EQ(s.model.StackLimit(), 31);
  EXPECT_EQ(s.model.GetCDeviceId(), 2452);
  EXPECT_EQ(s.model.GetMplabDeviceId(), 0x452);
  EXPECT_TRUE(s.model.IsFamily14Or16());
  s.model.LockDevice();
  EXPECT_TRUE(s.model.IsDeviceLocked());
  // The large scratch area raises the size from 2 to 5 bytes on this core. It is a request of one
  // compile, so the reset below has to drop it.
  s.model.UseLargeScratch();
  EXPECT_EQ(s.model.GetScratchSize(), 5);
  s.model.ResetDeviceState();
  EXPECT_FALSE(s.model.IsDeviceLocked());
  EXPECT_FALSE(s.model.IsDeviceSelected());
  EXPECT_FALSE(s.model.IsLargeScratch());
  EXPECT_EQ(s.model.PointerBytes(), 1);
  // Nothing of the earlier device shows through in the next compile.
  EXPECT_EQ(s.model.GetDeviceName(), "");
  EXPECT_EQ(s.model.GetRomSize(), 0u);
  // After a reset the whole map reads as taken, so nothing can be allocated before a device is
  // selected. Address 0x100 was free on the part selected before.
  EXPECT_EQ(s.model.RamMapByte(0x100), 0xFF);
  uint16_t mask, value;
  uint8_t word;
  EXPECT_FALSE(s.model.FindFuse("HS", mask, value, word));
  const char* names[] = {"JXB", "JXM", "UVQ", "JXH", "SQT", "JXA", "JXDSP"};
  // The text starts as "x" so that a code FamilyName failed to handle would show. 7 is the first
  // code past the list and must leave the text as it was.
  for (uint8_t family = 0; family < 7; ++family) {
    std::string text = "x";
    DeviceModel::FamilyName(family, text);
    EXPECT_EQ(text, names[family]);
  }
  std::string text = "kept";
  DeviceModel::FamilyName(7, text);
  EXPECT_EQ(text, "kept");
}

// ----- Options

TEST_F(DeviceModelTest, OptionWords) {
  // The expected values are the state after all words of a row. Several rows pin down which
  // spellings and cores count: HIGH_INTS takes 1 but not TRUE and is refused on the 14-bit core,
  // EMULATOR takes both, and a pointer size the core does not offer leaves the old size in place.
  struct Case {
    const CoreTraits* traits;
    const char* part;
    std::vector<const char*> words;
    bool last_applied;
    uint8_t pointer_bits, adc;
    bool high_ints, async, emulator;
  };
  const Case cases[] = {
      {&JxhTraits(), "PIC18T452", {"*=16", "ADC=12"}, true, 16, 10, false, false, false},
      {&JxhTraits(), "PIC18T452", {"*=8"}, true, 8, 8, false, false, false},
      {&JxhTraits(), "PIC18T452", {"ADC=16"}, true, 16, 16, false, false, false},
      {&JxhTraits(), "PIC18T452", {"ADC=11"}, true, 16, 10, false, false, false},
      {&JxhTraits(), "PIC18T452", {"ADC=16", "ADC=8"}, true, 16, 8, false, false, false},
      {&JxhTraits(), "PIC18T452", {"HIGH_INTS=TRUE"}, false, 16, 8, false, false, false},
      {&JxhTraits(), "PIC18T452", {"HIGH_INTS=1"}, true, 16, 8, true, false, false},
      {&JxhTraits(), "PIC18T452", {"WRITE_EEPROM=ASYNC"}, true, 16, 8, false, true, false},
      {&JxhTraits(), "PIC18T452", {"EMULATOR=TRUE"}, true, 16, 8, false, false, true},
      {&JxhTraits(), "PIC18T452", {"EMULATOR=1"}, true, 16, 8, false, false, true},
      {&JxhTraits(), "PIC18T452", {"*=5"}, false, 16, 8, false, false, false},
      {&JxhTraits(), "PIC18T452", {"NOLVP"}, false, 16, 8, false, false, false},
      {&JxmTraits(), "PIC16T877", {"*=16"}, true, 16, 8, false, false, false},
      {&JxmTraits(), "PIC16T877", {"HIGH_INTS=1"}, false, 8, 8, false, false, false},
      {&JxbTraits(), "PIC16T57", {"*=16"}, false, 5, 8, false, false, false},
      {&JxbTraits(), "PIC16T57", {"*=8"}, true, 8, 8, false, false, false},
      {&JxbTraits(), "PIC16T57", {"*=8", "*=5"}, true, 5, 8, false, false, false},
      {&JxbTraits(), "PIC16T57", {"WRITE_EEPROM=ASYNC"}, true, 5, 8, false, true, false},
  };
  for (const Case& c : cases) {
    DeviceModel model(*c.traits, db_);
    model.ResetDeviceState();
    ASSERT_TRUE(model.SelectDevice(c.part));
    DeviceOptionResult result;
    // Each pass overwrites the result, so last_applied speaks of the final word only, while the
    // model carries the effect of all of them. "*=8" followed by "*=5" must end with 5-bit
    // pointers.
    for (const char* word : c.words) result = model.ApplyDeviceOptions(word);
    const std::string label = std::string(c.traits->name) + " " + c.words.back();
    EXPECT_EQ(result.applied, c.last_applied) << label;
    EXPECT_EQ(result.error, 0) << label;
    EXPECT_EQ(model.PointerBits(), c.pointer_bits) << label;
    EXPECT_EQ(model.PointerBytes(), c.pointer_bits <= 8 ? 1 : 2) << label;
    EXPECT_EQ(model.GetAdcResolution(), c.adc) << label;
    EXPECT_EQ(model.HighInts(), c.high_ints) << label;
    EXPECT_EQ(model.IsEepromWriteAsync(), c.async) << label;
    EXPECT_EQ(model.IsEmulatorMode(), c.emulator) << label;
  }
}

TEST_F(DeviceModelTest, GieBitPerCore) {
  // Bit addresses are register x 8 + bit: 0xFF2 x 8 + 7 = 32663, and 0x0B x 8 + 7 = 95 on the
  // 14-bit core. With high-priority interrupts on, bit 6 is used instead, giving 32662.
  EXPECT_EQ(Selected(JxhTraits(), db_, "PIC18T452").model.GetGieBitAddress(), 32663);
  EXPECT_EQ(Selected(JxhTraits(), db_, "PIC18T452", {"HIGH_INTS=1"}).model.GetGieBitAddress(), 32662);
  EXPECT_EQ(Selected(JxmTraits(), db_, "PIC16T877").model.GetGieBitAddress(), 95);
  EXPECT_EQ(Selected(JxbTraits(), db_, "PIC16T57").model.GetGieBitAddress(), 0);
}

// ----- Debugger

TEST_F(DeviceModelTest, IcdLimitsProgramMemory) {
  struct Case {
    const CoreTraits* traits;
    const char* part;
    const char* word;
    uint32_t words;
  };
  // The program size becomes the smaller of the part's own and the debugger's start. For PIC18T452
  // the 16384 words end at byte 32768, below 130432, so the size must not grow to the debugger's
  // address.
  const Case cases[] = {
      {&JxhTraits(), "PIC18TBIG", "ICD=TRUE", 65216},   // 65536 words, ROM start byte 130432
      {&JxhTraits(), "PIC18T452", "ICD=1", 16384},      // executive above the part's memory
      {&JxmTraits(), "PIC16T877", "ICD=TRUE", 8192},    // word 130432 is beyond 8192 words
  };
  for (const Case& c : cases) {
    Selected s(*c.traits, db_, c.part);
    const DeviceOptionResult result = s.model.ApplyDeviceOptions(c.word);
    EXPECT_TRUE(result.applied) << c.part;
    EXPECT_TRUE(s.model.IsIcdMode()) << c.part;
    EXPECT_EQ(s.model.GetRomSize(), c.words) << c.part;
  }
  // The record bytes hold the new size split into the low word and the high byte.
  Selected big(JxhTraits(), db_, "PIC18TBIG", {"ICD=TRUE"});
  // 65536 words are stored as low word 0 and high byte 1. The limit has to rewrite both fields:
  // changing the low word alone would read back as 65536 + 65216 words.
  EXPECT_EQ(big.model.CurrentDevice().U16(devrec::kProgramLow), 65216);
  EXPECT_EQ(big.model.CurrentDevice().U8(devrec::kProgramHigh), 0);
  // A later "*=" word reloads the record but keeps the debugger's ROM out of program memory.
  EXPECT_TRUE(big.model.ApplyDeviceOptions("*=16").applied);
  EXPECT_EQ(big.model.GetRomSize(), 65216u);
}

TEST_F(DeviceModelTest, IcdWithoutStyleRecordChangesNothing) {
  Selected s(JxhTraits(), db_, "PIC18TNOICD");
  // Support is judged by the style number alone, so it is true here although the style record
  // cannot be loaded. The missing record shows up when the ICD option is applied, and mode and ROM
  // size must then stay as they were.
  EXPECT_TRUE(s.model.DeviceHasIcdSupport());
  const DeviceOptionResult result = s.model.ApplyDeviceOptions("ICD=TRUE");
  EXPECT_FALSE(result.applied);
  EXPECT_EQ(result.error, kErrorNoIcdCapability);
  EXPECT_FALSE(s.model.IsIcdMode());
  EXPECT_EQ(s.model.GetRomSize(), 16384u);
  // A part without a style: nothing applies and no error (the handler reports it first).
  Selected pic12(JxbTraits(), db_, "PIC16T57");
  const DeviceOptionResult none = pic12.model.ApplyDeviceOptions("ICD=TRUE");
  EXPECT_FALSE(none.applied);
  EXPECT_EQ(none.error, 0);
  EXPECT_FALSE(pic12.model.IsIcdMode());
}

TEST_F(DeviceModelTest, IcdReservesRamAndForcesFuses) {
  Selected s(JxhTraits(), db_, "PIC18T452");
  // The style's addresses count as reserved once the ICD option has been applied; until then the
  // byte is ordinary free RAM.
  EXPECT_FALSE(s.model.IsIcdReservedRam(0x5F4));
  EXPECT_EQ(s.model.RamMapByte(0x5F4), 0);
  EXPECT_EQ(s.model.GetIcdForcedFuses(), "");
  s.model.ApplyDeviceOptions("ICD=TRUE");
  EXPECT_TRUE(s.model.IsIcdReservedRam(0x5F4));
  EXPECT_FALSE(s.model.IsIcdReservedRam(0xFFFF));
  EXPECT_EQ(s.model.RamMapByte(0x5F4), 0xFF);
  EXPECT_EQ(s.model.RamMapByte(0x5F3), 0);
  // NOLVP is not a fuse of the part; DEBUG is, in word 5.
  EXPECT_EQ(s.model.GetIcdForcedFuses(), ",DEBUG");
  // The debugger's byte is already marked in the map, so the refused reservation adds nothing to
  // the count of reserved bytes.
  EXPECT_EQ(s.model.ReserveRamByte(0x5F4), kReserveIcdConflict);
  EXPECT_EQ(s.model.GetReservedRamCount(), 0);
}

// ----- RAM map

std::vector<std::pair<int, int>> FreeRanges(const DeviceModel& model) {
  // CopyRamMap writes ram_map_size bytes whatever the part, so the buffer must be sized by the
  // core and not by the RAM the part has.
  std::vector<uint8_t> map(model.Traits().ram_map_size);
  model.CopyRamMap(map.data());
  std::vector<std::pair<int, int>> ranges;
  for (int a = 0; a < static_cast<int>(map.size()); ++a) {
    if (map[a] != 0) continue;
    if (!ranges.empty() && ranges.back().second == a - 1)
      ranges.back().second = a;
    else
      ranges.push_back({a, a});
  }
  return ranges;
}

TEST_F(DeviceModelTest, RamMapPerCoreAndPointerSize) {
  using R = std::vector<std::pair<int, int>>;
  struct Case {
    const CoreTraits* traits;
    const char* part;
    std::vector<const char*> words;
    R free;
  };
  // The scratch area is still shown as free in these ranges, for example 0x000 on the PIC18 and
  // 0x77 on the 14-bit part. The map does not mark it; ReserveRamByte checks for it separately.
  // Code that allocates from a copied map has to keep out of it.
  const Case cases[] = {
      {&JxhTraits(), "PIC18T452", {}, R{{0x000, 0x5FF}}},
      {&JxhTraits(), "PIC18T452", {"*=8"}, R{{0x000, 0x0FF}}},
      // Bank 15 holds RAM below the access split; its special registers are never offered.
      {&JxhTraits(), "PIC18T8722", {}, R{{0x000, 0xF5F}}},
      {&JxmTraits(), "PIC16T877", {}, R{{0x20, 0x7F}, {0xA0, 0xEF}}},  // 8-bit pointers: 0-FF
      {&JxmTraits(), "PIC16T877", {"*=16"}, R{{0x20, 0x7F}, {0xA0, 0xEF}, {0x120, 0x16F}, {0x1A0, 0x1EF}}},
      {&JxbTraits(), "PIC16T57", {}, R{{0x08, 0x1F}}},
      {&JxbTraits(), "PIC16T57", {"*=8"}, R{{0x08, 0x1F}, {0x30, 0x3F}, {0x50, 0x5F}, {0x70, 0x7F}, {0x1F0, 0x1F0}}},
      {&JxbTraits(), "PIC16T57", {"*=8", "*=5"}, R{{0x08, 0x1F}}},
  };
  for (const Case& c : cases) {
    Selected s(*c.traits, db_, c.part, {});
    for (const char* word : c.words) s.model.ApplyDeviceOptions(word);
    EXPECT_EQ(FreeRanges(s.model), c.free) << c.traits->name << " " << c.part;
    std::vector<uint8_t> initial(c.traits->ram_map_size), current(c.traits->ram_map_size);
    s.model.CopyInitialRamMap(initial.data());
    s.model.CopyRamMap(current.data());
    // The initial map is the state before any reservation, so the two must agree right after
    // selection and after each pointer option, which builds both again.
    EXPECT_EQ(initial, current);
  }
}

TEST_F(DeviceModelTest, OneBytePointersClearTheUnusedRecordBytes) {
  DeviceDb db(db_.GetDeviceFileName());
  Selected s(JxhTraits(), db, "PIC18T452");
  EXPECT_EQ(s.model.PointerBytes(), 2);
  s.model.ApplyDeviceOptions("*=8");
  // 1021 and 1022 are raw byte offsets in the record, used here without a field name.
  EXPECT_EQ(s.model.CurrentDevice().U8(1021), 0);
  EXPECT_EQ(s.model.CurrentDevice().U8(1022), 0);
}

TEST_F(DeviceModelTest, ReserveRamByte) {
  Selected s(JxhTraits(), db_, "PIC18T452");
  struct Step {
    uint32_t address;
    uint8_t result;
    uint16_t count;
  };
  // The steps run in order on one model, and each count is the total so far. Only a byte that was
  // free raises it, which is why the repeated 0x002 and the special register 0xF80 succeed without
  // changing the number.
  const Step steps[] = {
      {0x000, kReserveOutOfRange, 0},  // scratch area 0-1
      {0x001, kReserveOutOfRange, 0},
      {0x002, kReserveOk, 1},
      {0x002, kReserveOk, 1},          // already taken: the count stays
      {0xF80, kReserveOk, 1},          // not free: taken without counting
      {0x5FF, kReserveOk, 2},
      {0x600, kReserveOutOfRange, 2},  // the part has RAM in banks 0 to 5 only
      {0xF7F, kReserveOutOfRange, 2},  // and no RAM below its special registers
      {0xFFF, kReserveOk, 2},
      {0x1000, kReserveOutOfRange, 2},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(s.model.ReserveRamByte(step.address), step.result) << step.address;
    EXPECT_EQ(s.model.GetReservedRamCount(), step.count) << step.address;
  }
  // Reserving RAM locks the device, since the addresses given out belong to this part's map.
  EXPECT_TRUE(s.model.IsDeviceLocked());
  EXPECT_EQ(s.model.RamMapByte(0x002), 0xFF);
  std::vector<uint8_t> initial(4096);
  s.model.CopyInitialRamMap(initial.data());
  // A reservation marks the current map alone. The initial map keeps showing the byte as free, so
  // a caller can still tell the part's layout from what has been allocated.
  EXPECT_EQ(initial[0x002], 0);
  s.model.UseLargeScratch();
  // The large scratch area covers 0x000-0x004, so its last byte is refused now though it lay
  // outside the normal two bytes.
  EXPECT_EQ(s.model.ReserveRamByte(0x004), kReserveOutOfRange);
  // A new selection starts the count again.
  EXPECT_TRUE(s.model.SelectDevice("PIC18T452"));
  EXPECT_EQ(s.model.GetReservedRamCount(), 0);
  // The four banks of 128 bytes of a 14-bit part (the map covers 1024 addresses).
  Selected pic14(JxmTraits(), db_, "PIC16T877", {"*=16"});
  // 0x1FF is not general-purpose RAM but is a register address of the fourth bank, so it may be
  // reserved. 0x200 lies inside the 1024-byte map yet beyond the four banks of the part: the limit
  // comes from the part's data memory, not from the size of the map.
  EXPECT_EQ(pic14.model.ReserveRamByte(0x1FF), kReserveOk);
  EXPECT_EQ(pic14.model.ReserveRamByte(0x200), kReserveOutOfRange);
  EXPECT_EQ(pic14.model.ReserveRamByte(0x3FF), kReserveOutOfRange);
  EXPECT_EQ(pic14.model.ReserveRamByteOrSayWhy(0x200), "200 is out of the RAM range");
  EXPECT_EQ(pic14.model.ReserveRamByteOrSayWhy(0x77), "077 is reserved by the compiler");  // scratch
}

TEST_F(DeviceModelTest, GeneralPurposeRam) {
  Selected s(JxmTraits(), db_, "PIC16T877", {"ICD=TRUE"});
  struct Case {
    uint32_t address;
    bool gpr;
  };
  // 0x70 is kept for the debugger; 0x0C is a special register; 0x120 is beyond 8-bit pointers.
  for (const Case& c : {Case{0x20, true}, Case{0x6F, true}, Case{0x70, false}, Case{0x0C, false},
                        Case{0xA0, true}, Case{0x120, false}, Case{0x400, false}})
    EXPECT_EQ(s.model.IsGeneralPurposeRam(c.address), c.gpr) << c.address;
  // Marks the byte in the current map, so the check below fails if IsGeneralPurposeRam ever takes
  // its answer from that map and not from the part's layout.
  s.model.ReserveRamByte(0x21);  // a variable there is still general-purpose RAM
  EXPECT_TRUE(s.model.IsGeneralPurposeRam(0x21));
}

TEST(CoreRules, BankGprStart) {
  struct Case {
    const CoreTraits* traits;
    uint16_t id;
    int bank;
    uint8_t start;
  };
  // The low 7 bits hold the offset in the bank: 0xA0 stands for 0x20 and 0x90 for 0x10. PIC 877
  // therefore starts bank 2 at offset 0x10, which is address 0x110, while bank 1 starts at 0x20.
  const Case cases[] = {
      {&JxhTraits(), 877, 1, 0},       {&JxmTraits(), 71, 0, 0xFF},    {&JxmTraits(), 2509, 1, 0xFF},
      {&JxmTraits(), 877, 0, 0xA0},    {&JxmTraits(), 877, 1, 0xA0},   {&JxmTraits(), 877, 2, 0x90},
      {&JxmTraits(), 66, 3, 0x90},     {&JxmTraits(), 917, 2, 0xA0},   {&JxbTraits(), 57, 0, 0xA0},
      {&JxmTraits(), 887, 1, 0xA0},    {&JxmTraits(), 887, 3, 0x90},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.traits->bank_gpr_start(c.bank, c.id), c.start) << c.traits->name << " " << c.id << " " << c.bank;
}

TEST(CoreRules, CcpControlRegisters) {
  struct Case {
    const CoreTraits* traits;
    int n;
    uint16_t id;
    uint16_t address;
  };
  // 0xBEEF is the fallback argument, chosen so that it cannot be taken for one of the register
  // addresses in the table. It must come back for units outside the core's range: 0 and 6 on the
  // 16-bit core, 4 on the 14-bit core.
  const Case cases[] = {
      {&JxhTraits(), 1, 452, 0xFBD}, {&JxhTraits(), 5, 8722, 0xF70}, {&JxhTraits(), 6, 8722, 0xBEEF},
      {&JxhTraits(), 0, 8722, 0xBEEF}, {&JxmTraits(), 1, 877, 0x17}, {&JxmTraits(), 1, 684, 0x15},
      {&JxmTraits(), 1, 683, 0x15},  {&JxmTraits(), 2, 877, 0x1D},  {&JxmTraits(), 3, 777, 0x97},
      {&JxmTraits(), 4, 877, 0xBEEF}, {&JxbTraits(), 1, 57, 0x17},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.traits->ccp_control(c.n, c.id, 0xBEEF), c.address) << c.traits->name << " " << c.n << " " << c.id;
}

TEST(CoreRules, ScratchSize) {
  struct Case {
    const CoreTraits* traits;
    bool large;
    uint8_t pointer_bits;
    bool port_e;
    uint8_t size;
  };
  // On the 12-bit core the rows fit a base of 2 bytes, 3 with 8-bit pointers, or 4 with port E,
  // plus 3 for the large area. Port E and 8-bit pointers do not add up: the last row is 4 + 3 = 7,
  // not 8. The other cores ignore both.
  const Case cases[] = {
      {&JxhTraits(), false, 16, true, 2}, {&JxhTraits(), true, 8, true, 5},
      {&JxmTraits(), false, 8, true, 2},  {&JxbTraits(), false, 5, false, 2},
      {&JxbTraits(), true, 5, false, 5},  {&JxbTraits(), false, 8, false, 3},
      {&JxbTraits(), true, 8, false, 6},  {&JxbTraits(), false, 5, true, 4},
      {&JxbTraits(), true, 8, true, 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.traits->scratch_size(c.large, c.pointer_bits, c.port_e), c.size)
        << c.traits->name << " " << c.large << " " << int(c.pointer_bits) << " " << c.port_e;
}

// ----- Program memory

TEST_F(DeviceModelTest, RomPagesPerCore) {
  struct Case {
    const CoreTraits* traits;
    uint32_t words;
    uint8_t pages;
  };
  // Pages are rounded up and then capped. A page is 32768 words on the 16-bit core, 2048 on the
  // 14-bit and 512 on the 12-bit. So 2049 words need 2 pages on the 14-bit core, while 16384 would
  // need 8 and is held at 4; the 16-bit cap shown is 9 and the 12-bit one 8.
  const Case cases[] = {
      {&JxhTraits(), 0, 1},       {&JxhTraits(), 32766, 1},  {&JxhTraits(), 32768, 1},
      {&JxhTraits(), 32769, 2},   {&JxhTraits(), 65536, 2},  {&JxhTraits(), 2000000, 9},
      {&JxmTraits(), 2048, 1},    {&JxmTraits(), 2049, 2},   {&JxmTraits(), 8192, 4},
      {&JxmTraits(), 16384, 4},   {&JxbTraits(), 512, 1},    {&JxbTraits(), 2048, 4},
      {&JxbTraits(), 8192, 8},
  };
  for (const Case& c : cases) {
    // The same PIC18 record is used with all three cores, because the page rule comes from the
    // traits and the word count from SetExternalMemory.
    Selected s(*c.traits, db_, "PIC18TBIG");
    s.model.SetExternalMemory(c.words, 0);  // byte 939 is set: the build's size counts
    // A size of 0 means no external memory, so the part's own 65536 words count again. The page
    // check is skipped for that row because its page number would belong to another size.
    EXPECT_EQ(s.model.GetRomSize(), c.words ? c.words : 65536u);
    if (c.words) {
      EXPECT_EQ(s.model.GetRomPageCount(), c.pages) << c.traits->name << " " << c.words;
    }
  }
  // A program address is a DWord once the part's highest one needs more than 16 bits: byte
  // addresses on the PIC18 core, word addresses on the others.
  Selected big(JxhTraits(), db_, "PIC18TBIG");
  EXPECT_EQ(big.model.GetRomAddressType(), 12);  // 65536 words: byte addresses up to 0x1FFFF
  big.model.SetExternalMemory(32768, 0);
  // 32768 words end at byte address 0xFFFF, which still fits a Word. One word more needs a 17th
  // bit on this core, whereas the 14-bit core reaches that point only at 65537 words.
  EXPECT_EQ(big.model.GetRomAddressType(), 10);
  big.model.SetExternalMemory(32769, 0);
  EXPECT_EQ(big.model.GetRomAddressType(), 12);
  Selected words(JxmTraits(), db_, "PIC18TBIG");
  words.model.SetExternalMemory(65536, 0);
  EXPECT_EQ(words.model.GetRomAddressType(), 10);
  words.model.SetExternalMemory(65537, 0);
  EXPECT_EQ(words.model.GetRomAddressType(), 12);
  EXPECT_EQ(big.model.GetExternalRomStart(), 0u);  // the part has internal memory
  Selected pic14(JxmTraits(), db_, "PIC16T877");
  EXPECT_TRUE(pic14.model.IsLargeRom14Bit());  // 8192 words: four 2048-word pages
  pic14.model.SetExternalMemory(8192, 0);  // byte 939 clear: ignored
  EXPECT_EQ(pic14.model.GetRomSize(), 8192u);
}

TEST_F(DeviceModelTest, FlashBlockSizes) {
  // Flash access kind -> write size, erase size.
  const uint16_t write[] = {0, 2, 8, 8, 8, 0, 64, 8, 32, 0, 0};
  const uint16_t erase[] = {0, 2, 8, 64, 64, 0, 64, 32, 64, 0, 0};
  for (uint8_t kind = 0; kind <= 10; ++kind) {
    DeviceDb db(db_.GetDeviceFileName());
    DeviceModel model(JxhTraits(), db);
    ASSERT_TRUE(model.SelectDevice("PIC18T452"));
    // Changes the model's own copy of the record, so the database file and other tests are
    // untouched. The cast is well defined because the model itself is not const. It lets one part
    // stand in for each flash kind without a record per kind.
    const_cast<TDeviceRecord&>(model.CurrentDevice()).SetU8(devrec::kFlashAccess, kind);
    EXPECT_EQ(model.GetFlashWriteSize(), write[kind]) << int(kind);
    EXPECT_EQ(model.GetFlashEraseSize(), erase[kind]) << int(kind);
  }
}

// ----- Peripherals

TEST_F(DeviceModelTest, CcpAndDerivedValues) {
  Selected s(JxhTraits(), db_, "PIC18T452");
  const DeviceModel& m = s.model;
  struct Case {
    int n;
    bool has;
    uint16_t control;
    const char* pins;
    bool enhanced;
  };
  // Units 3 to 5 have a control address, and unit 3 a pin text, although the part has two units.
  // Only DeviceHasCcp looks at the count, so a caller has to ask it before using the other two.
  const Case cases[] = {
      {0, false, 0, "", false},       {1, true, 4029, "C2", false}, {2, true, 4026, "C1/B3", true},
      {3, false, 4023, "B5", false},  {4, false, 3955, "", false},  {5, false, 3952, "", false},
      {6, false, 0, "", false},       {9, false, 0, "", false},     {-1, false, 0, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m.DeviceHasCcp(c.n), c.has) << c.n;
    EXPECT_EQ(m.GetCcpControlAddress(c.n), c.control) << c.n;
    EXPECT_EQ(m.GetCcpPinText(c.n), c.pins) << c.n;
    EXPECT_EQ(m.IsEnhancedCcp(c.n), c.enhanced) << c.n;
  }
  EXPECT_EQ(m.GetPowerPwmChannels(), 6);  // C device id 2452: thousands digit 2
  EXPECT_TRUE(m.DeviceHasErratum(3));
  EXPECT_TRUE(m.DeviceHasErratum(31));
  EXPECT_FALSE(m.DeviceHasErratum(4));
  EXPECT_FALSE(m.DeviceHasErratum(32));
  EXPECT_EQ(m.GetDeviceInterruptSet(), Bits({2, 3, 12, 13}));
  EXPECT_EQ(m.GetVrefConAddress(), 0xFB5);
  EXPECT_EQ(m.GetVrefKindText(), "FB5 w/OE,A2");
  EXPECT_EQ(m.GetPspControlAddress(), 4016);  // port E has pin 7
  EXPECT_TRUE(m.DeviceHasPortE());
  EXPECT_TRUE(m.DeviceHasTris());
  EXPECT_EQ(m.GetCmconAddress(), 4020);
  EXPECT_EQ(m.GetLvdconAddress(), 4050);
  struct Lcd {
    char letter;
    int n;
    uint16_t address;
  };
  // The data registers lie in two runs with a gap: 3936 + n up to n = 10, then 3941 + n from n =
  // 11, which gives 3952. The rows on both sides of the gap guard that step. The number has no
  // effect on 'P'.
  for (const Lcd& c : {Lcd{'C', 0, 3929}, Lcd{'P', 5, 3928}, Lcd{'S', 2, 3932}, Lcd{'D', 0, 3936},
                       Lcd{'D', 10, 3946}, Lcd{'D', 11, 3952}, Lcd{'D', 23, 3964}, Lcd{'X', 0, 0}})
    EXPECT_EQ(m.GetLcdRegister(c.letter, c.n), c.address) << c.letter << c.n;
  Selected pic14(JxmTraits(), db_, "PIC16T877");
  EXPECT_EQ(pic14.model.GetVrefConAddress(), 0x9D);
  EXPECT_EQ(pic14.model.GetPspControlAddress(), 0x89);  // TRISE
  // Placed by comparator kind: this test part names none (kind 0), which takes 0x1F as the
  // kinds without an address of their own do.
  EXPECT_EQ(pic14.model.GetComparatorKind(), 0);
  EXPECT_EQ(pic14.model.GetCmconAddress(), 0x1F);
  EXPECT_EQ(pic14.model.GetLvdconAddress(), 0x109);  // LVDCON of the PIC16F91x parts
  EXPECT_EQ(pic14.model.GetPowerPwmChannels(), 0);
  Selected pic12(JxbTraits(), db_, "PIC16T57");
  EXPECT_EQ(pic12.model.GetVrefConAddress(), 0);
  EXPECT_EQ(pic12.model.GetVrefKindText(), "None");
  EXPECT_FALSE(pic12.model.DeviceHasTris());
  EXPECT_EQ(pic12.model.GetCmconAddress(), 7);
}

TEST_F(DeviceModelTest, SspPins) {
  Selected s(JxhTraits(), db_, "PIC18T452");
  // Bit addresses of bit 0 of ports C and D, so portc + 5 is pin C5.
  const uint16_t portc = 3970 * 8, portd = 3971 * 8;
  struct Case {
    char signal;
    uint16_t bit;
  };
  // In each field the pin before the slash answers the upper-case letter and the one after it the
  // lower-case letter. The select field names just C6, so 's' must fall back to that pin and not
  // to 0.
  const Case cases[] = {
      {'C', portc + 5}, {'c', portd + 3}, {'I', portc + 4}, {'i', portd + 2}, {'O', portc + 7},
      {'o', portd + 1}, {'S', portc + 6}, {'s', portc + 6}, {'X', 0},
  };
  for (const Case& c : cases) EXPECT_EQ(s.model.GetSspPin(c.signal), c.bit) << c.signal;
  EXPECT_EQ(s.model.GetSspPinText(0), "SSP_RC");
  EXPECT_EQ(s.model.GetSspPinText(1), "SSP_RD");
  // "None": no pins.
  Selected pic12(JxbTraits(), db_, "PIC16T57");
  EXPECT_EQ(pic12.model.GetSspPin('C'), 0);
  EXPECT_EQ(pic12.model.GetSspPinText(0), "");
}

TEST_F(DeviceModelTest, AdcRegistersAndBits) {
  Selected s(JxhTraits(), db_, "PIC18T452");
  const DeviceModel& m = s.model;
  struct Case {
    char selector;
    uint16_t address;
  };
  // The digits 0 to 2, L, H and 's' take their addresses from the record's register list. 'G' and
  // '3' give 0xF99 and 0xF9A, which are not in that list, and 'S' gives the same register as '2'.
  for (const Case& c : {Case{'0', 0xFC2}, Case{'1', 0xFC1}, Case{'2', 0xFC0}, Case{'L', 0xFC3},
                        Case{'H', 0xFC4}, Case{'s', 0xFB9}, Case{'S', 0xFC0}, Case{'G', 3993},
                        Case{'3', 3994}, Case{'x', 0}})
    EXPECT_EQ(m.GetAdcRegister(c.selector), c.address) << c.selector;
  EXPECT_EQ(m.GetAdcon0Address(), 0xFC2);
  EXPECT_EQ(m.GetAdreshAddress(), 0xFC4);
  EXPECT_EQ(m.GetAdcGoDoneBit(), 0xFC2 * 8 + 2);
  EXPECT_EQ(m.GetAdcResultFormatBit(), 0xFC1 * 8 + 7);  // "C1:7"
  std::string code;
  EXPECT_EQ(m.GetAdcClockSelectBits(code), 0x40C0u);  // ADCON1 bit 6, ADCON0 bits 6-7
  EXPECT_EQ(code, "10");
  EXPECT_EQ(m.GetAdcPinSelectBits(code), 0xC07Fu);
  EXPECT_EQ(code, "01");
  EXPECT_EQ(m.GetAdcPinSelectMask(), 0x7Fu);
  EXPECT_EQ(m.GetAdcPortConfigRange(), 0);  // kind 2
  // 14-bit part: ADC Regs "1F,9F,9D,9E,1E" has no sixth field; no bit descriptions.
  Selected pic14(JxmTraits(), db_, "PIC16T877");
  EXPECT_EQ(pic14.model.GetAdcRegister('s'), 0);
  EXPECT_EQ(pic14.model.GetAdreslAddress(), 0x9E);
  EXPECT_EQ(pic14.model.GetAdcClockSelectBits(code), 0u);
  // The string still holds "01" from the call before, so this also checks that a part without a
  // bit description clears the caller's code.
  EXPECT_EQ(code, "");
  EXPECT_EQ(pic14.model.GetAdcResultFormatBit(), 0);
}

TEST_F(DeviceModelTest, AdcPortConfigRange) {
  // Indexed by the pin-select choice of the record. The results 3, 7 and 15 are runs of low bits,
  // and 0 is returned for the other choices.
  const uint16_t expected[] = {0, 15, 0, 15, 15, 0, 7, 7, 3, 0, 7, 0, 0, 0, 15, 0, 0, 0};
  DeviceModel model(JxhTraits(), db_);
  ASSERT_TRUE(model.SelectDevice("PIC18T452"));
  for (uint8_t kind = 0; kind < std::size(expected); ++kind) {
    const_cast<TDeviceRecord&>(model.CurrentDevice()).SetU8(devrec::kPinsSelect, kind);
    EXPECT_EQ(model.GetAdcPortConfigRange(), expected[kind]) << int(kind);
  }
}

// ----- Ports and pins

TEST_F(DeviceModelTest, PortsPerCore) {
  struct Case {
    const CoreTraits* traits;
    const char* part;
    char letter;
    uint16_t port, tris, lat;
  };
  // The 16-bit core keeps port, latch and TRIS in separate registers; for K they sit side by side
  // at 3965, 3966 and 3967. The 14-bit and 12-bit rows repeat the port in the latch column because
  // a pin is written through the port itself there. No core has a port I.
  const Case cases[] = {
      {&JxhTraits(), "PIC18T452", 'A', 3968, 3986, 3977}, {&JxhTraits(), "PIC18T452", 'H', 3975, 3993, 3984},
      {&JxhTraits(), "PIC18T452", 'J', 3976, 3994, 3985}, {&JxhTraits(), "PIC18T452", 'K', 3965, 3967, 3966},
      {&JxhTraits(), "PIC18T452", 'I', 0, 0, 0},          {&JxhTraits(), "PIC18T452", 'Z', 0, 144, 0},
      {&JxmTraits(), "PIC16T877", 'A', 5, 0x85, 5},       {&JxmTraits(), "PIC16T877", 'E', 9, 0x89, 9},
      {&JxmTraits(), "PIC16T877", 'F', 10, 0x8A, 10},     {&JxmTraits(), "PIC16T877", 'J', 13, 0x8D, 13},
      {&JxmTraits(), "PIC16T877", 'K', 3965, 3967, 3965}, {&JxmTraits(), "PIC16T877", 'Z', 0, 0x90, 0},
      {&JxmTraits(), "PIC16T877", 'z', 0, 0, 0},          {&JxmTraits(), "PIC16T877", 'I', 0, 0, 0},
      {&JxbTraits(), "PIC16T57", 'B', 6, 0, 6},           {&JxbTraits(), "PIC16T57", 'C', 7, 0, 7},
      {&JxbTraits(), "PIC16T57", 'Z', 0, 0x90, 0},        {&JxbTraits(), "PIC16T57", 'z', 0, 0x90, 0},
  };
  for (const Case& c : cases) {
    Selected s(*c.traits, db_, c.part);
    const DeviceModel& m = s.model;
    const std::string label = std::string(c.traits->name) + " " + c.letter;
    EXPECT_EQ(m.PortAddressOfLetter(c.letter), c.port) << label;
    EXPECT_EQ(m.TrisAddressOfLetter(c.letter), c.tris) << label;
    // A letter without a port has nothing to look up backwards, so the latch column of those rows
    // is not used. 'Z' still has a TRIS address on these cores.
    if (c.port) {
      EXPECT_EQ(m.PortLetterOfAddress(c.port), c.letter) << label;
      EXPECT_EQ(m.LatAddressOfPort(c.port), c.lat) << label;
      // Only the register part of a bit address moves to the latch; the bit number stays. For A3
      // on the 16-bit core, 3968 x 8 + 3 becomes 3977 x 8 + 3.
      EXPECT_EQ(m.LatBitOfPin(c.port * 8u + 3), c.lat * 8u + 3) << label;
    }
  }
  Selected pic18(JxhTraits(), db_, "PIC18T452");
  EXPECT_EQ(pic18.model.PortLetterOfAddress(3977), '@');
  // An address that is no port gives 0 on the core with latches but comes back unchanged on a core
  // without them, so 0 cannot be used as a general test for "not a port".
  EXPECT_EQ(pic18.model.LatAddressOfPort(0x20), 0);
  Selected pic14(JxmTraits(), db_, "PIC16T877");
  EXPECT_EQ(pic14.model.PortLetterOfAddress(3968), '@');
  EXPECT_EQ(pic14.model.LatAddressOfPort(0x20), 0x20);  // no latches: the address itself
}

TEST_F(DeviceModelTest, PinNamesAreValidated) {
  struct Case {
    const CoreTraits* traits;
    const char* text;
    uint16_t bit;
  };
  // The refused names sit at the edges of the accepted ranges: '/' is the character just before
  // '0' and '@' the one just before 'A'. Names that are too short, too long or reversed must give
  // 0 too, since a wrong bit address would drive another pin.
  const Case cases[] = {
      {&JxhTraits(), "C6", 3970 * 8 + 6}, {&JxhTraits(), "c6", 3970 * 8 + 6},
      {&JxhTraits(), "K0", 3965 * 8},     {&JxhTraits(), "J7", 3976 * 8 + 7},
      {&JxhTraits(), "I0", 0},            {&JxhTraits(), "C8", 0},
      {&JxhTraits(), "C", 0},             {&JxhTraits(), "C66", 0},
      {&JxhTraits(), "", 0},              {&JxhTraits(), "6C", 0},
      {&JxhTraits(), "C/", 0},            {&JxhTraits(), "@0", 0},
      {&JxmTraits(), "B3", 6 * 8 + 3},    {&JxmTraits(), "J7", 13 * 8 + 7},
      {&JxmTraits(), "I0", 0},            {&JxbTraits(), "A0", 40},
      {&JxbTraits(), "I1", 0},            {&JxbTraits(), "C9", 0},
  };
  for (const Case& c : cases) {
    // No device is selected, so a pin name must resolve from the core's port table alone, without
    // looking at which pins a part has.
    DeviceModel model(*c.traits, db_);
    EXPECT_EQ(model.PinNameToBitAddress(c.text), c.bit) << c.traits->name << " '" << c.text << "'";
  }
}

TEST_F(DeviceModelTest, PinExistenceAndHardwareUart) {
  Selected s(JxhTraits(), db_, "PIC18T452");
  const DeviceModel& m = s.model;
  struct Case {
    uint32_t port;
    int bit;
    bool exists;
  };
  // Covers a masked-out pin (A7, E3), a port whose mask is 0 (3973, port F), bit numbers outside
  // 0-7 and an address that is no port. The bit range has to be checked before the mask is
  // shifted.
  for (const Case& c : {Case{3968, 6, true}, Case{3968, 7, false}, Case{3972, 7, true}, Case{3972, 3, false},
                        Case{3973, 0, false}, Case{3969, 8, false}, Case{3969, -1, false}, Case{4000, 0, false}})
    EXPECT_EQ(m.PortPinExists(c.port, c.bit), c.exists) << c.port << "." << c.bit;
  const uint32_t c6 = 3970 * 8 + 6, c7 = 3970 * 8 + 7;
  EXPECT_TRUE(m.PinsAreHardwareUart(c6, c7));
  // Transmit and receive have fixed roles, so the right pins in the wrong order are not the
  // hardware UART.
  EXPECT_FALSE(m.PinsAreHardwareUart(c7, c6));
  EXPECT_FALSE(m.PinsAreHardwareUart(0, 0));
  EXPECT_FALSE(m.PinsAreHardwareUart(3968 * 8 - 1, c7));  // below port A: no pin code
  Selected pic14(JxmTraits(), db_, "PIC16T877");
  EXPECT_TRUE(pic14.model.PinsAreHardwareUart(7 * 8 + 6, 7 * 8 + 7));
  EXPECT_TRUE(pic14.model.PortPinExists(9, 2));
  EXPECT_FALSE(pic14.model.PortPinExists(9, 3));
}

// ----- Fuses

TEST_F(DeviceModelTest, FuseLookup) {
  Selected s(JxhTraits(), db_, "PIC18T452");
  const DeviceModel& m = s.model;
  struct Case {
    const char* name;
    bool found;
    uint16_t mask, value;
    uint8_t word;
  };
  const Case cases[] = {
      {"HS", true, 0x07, 0x02, 1},      {"H4", true, 0x07, 0x06, 1},  {"DEBUG", true, 0x80, 0x00, 5},
      {"ODD", true, 0x01, 0x01, 255},   {"HIDDEN", false, 0, 0, 0},   {"hs", false, 0, 0, 0},
      {"", false, 0, 0, 0},             {"NOLVP", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint16_t mask = 0, value = 0;
    uint8_t word = 0;
    EXPECT_EQ(m.FindFuse(c.name, mask, value, word), c.found) << c.name;
    // A failed lookup promises nothing about the output values, so they are compared only for
    // fuses that were found.
    if (!c.found) continue;
    EXPECT_EQ(mask, c.mask) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(word, c.word) << c.name;
  }
  EXPECT_EQ(m.GetConfigWordCount(), 5);  // 255 ignored; slot 7 is hidden
  // 0x22 & 0x07 is 2, the value of HS, and 0x22 & 0x20 is 0x20, the value of RESERVED. Each name
  // is preceded by a space, so the text can be appended to a message directly.
  EXPECT_EQ(m.GetFuseNamesOfWord(1, 0x22), " HS RESERVED");
  EXPECT_EQ(m.GetFuseNamesOfWord(1, 0x06), " H4");
  EXPECT_EQ(m.GetFuseNamesOfWord(5, 0x00), " DEBUG");
  EXPECT_EQ(m.GetFuseNamesOfWord(6, 0x10), "");
  // Word 1: masks 07 | 20, then the RESERVED bits take their value (20).
  EXPECT_EQ(m.GetConfigWordMask(1), 0x27);
  EXPECT_EQ(m.GetConfigWordMask(5), 0x80);
  // The fuse of word 6 stands after the unnamed slot, so no mask is collected for that word.
  EXPECT_EQ(m.GetConfigWordMask(6), 0x00);
  // 14-bit core: the configuration word comes from the set at 815.
  Selected pic14(JxmTraits(), db_, "PIC16T877");
  uint16_t mask, value;
  uint8_t word;
  ASSERT_TRUE(pic14.model.FindFuse("WDT", mask, value, word));
  EXPECT_EQ(word, 2);
  ASSERT_TRUE(pic14.model.FindFuse("HS", mask, value, word));
  EXPECT_EQ(word, 1);
  EXPECT_EQ(pic14.model.GetConfigWordCount(), 2);
  Selected pic12(JxbTraits(), db_, "PIC16T57");
  // A part without fuses still counts one configuration word.
  EXPECT_EQ(pic12.model.GetConfigWordCount(), 1);
  EXPECT_FALSE(pic12.model.FindFuse("HS", mask, value, word));
}

}  // namespace
}  // namespace jx
