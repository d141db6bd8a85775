// The cases of each family that decide an address or a preserved value: software breakpoint
// alignment and pages, erase decisions, the processor-mode warning, the oscillator calibration,
// the dsPIC file layout, and the unit firmware image.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "common/hex/jx_hex_file.h"
#include "common/testsupport/jx_golden.h"
#include "debuglib/targets/family_dspic.h"
#include "debuglib/targets/family_pic16.h"
#include "debuglib/targets/family_pic18.h"
#include "debuglib/targets/target_sequences.h"
#include "debuglib/targets/target_test_fixture.h"
#include "debuglib/targets/unit_firmware.h"

namespace jx::dbg {
namespace {

using test::TargetFixture;

// Lists the address and byte count of each logged debug ROM access with this command, in log
// order. The tests use 0x65 for reads and 0x64 for writes, so an exact list also proves that no
// further access took place.
std::vector<std::pair<int, size_t>> DebugRom(const sim::SimUnit& unit, uint8_t command) {
  std::vector<std::pair<int, size_t>> out;
  for (const auto& a : unit.DebugRomLog())
    if (a.command == command) out.emplace_back(static_cast<int>(a.address), a.count);
  return out;
}

// Counts the erase commands the simulated unit accepted; a refused one adds nothing, as the
// comparison contributes 0 or 1.
int Erases(const sim::SimUnit& unit) {
  int n = 0;
  for (const auto& a : unit.ProgrammingLog()) n += a.command == 0x43 && a.accepted;
  return n;
}

// Parts that write four words at a time break on the whole group of four; the others on one.
TEST(Pic16Breakpoints, FourWordPartsReadAndWriteTheirAlignedGroup) {
  struct Case {
    const char* part;
    int base;
    size_t bytes;
  };
  // The breakpoint goes to word 5. Where four words are written together, the group starts at 5 &
  // ~3 = 4 and takes 4 * 2 = 8 bytes; the PIC16F887 handles word 5 alone, in 2 bytes.
  for (const Case& c : {Case{"PIC16F877A", 4, 8}, Case{"PIC16F628A", 4, 8}, Case{"PIC16F887", 5, 2}}) {
    SCOPED_TRACE(c.part);
    TargetFixture fx(c.part, {}, false);
    auto& target = dynamic_cast<TFPIC16&>(fx.Target(c.part));
    // Words 4 to 7 hold 0x3001 to 0x3004, low byte first, so a neighbour damaged by the group
    // write would show up.
    fx.part->WriteProgram(4, {0x01, 0x30, 0x02, 0x30, 0x03, 0x30, 0x04, 0x30});
    target.SetBreakMode(1);
    ASSERT_TRUE(target.AddBreakpoint(5));
    EXPECT_EQ(DebugRom(*fx.unit, 0x65), (std::vector<std::pair<int, size_t>>{{c.base, c.bytes}}));
    EXPECT_EQ(DebugRom(*fx.unit, 0x64), (std::vector<std::pair<int, size_t>>{{c.base, c.bytes}}));
    EXPECT_EQ(fx.part->ReadProgram(4, 8), (Bytes{0x01, 0x30, 0x61, 0x00, 0x03, 0x30, 0x04, 0x30}));
    EXPECT_EQ(target.Breakpoints.Find(5)->SavedWords, (Bytes{0x02, 0x30}));
    // A second breakpoint at the same address is refused; accepting it would save the break
    // instruction as if it were the program's word.
    EXPECT_FALSE(target.AddBreakpoint(5));
    ASSERT_TRUE(target.RemoveBreakpoint(5));
    EXPECT_EQ(fx.part->ReadProgram(4, 8), (Bytes{0x01, 0x30, 0x02, 0x30, 0x03, 0x30, 0x04, 0x30}));
    EXPECT_FALSE(target.RemoveBreakpoint(5));
  }
}

// The breakpoint is added in hardware mode and has no saved word yet. The switch to software mode
// must therefore read 0x3055 from the chip before writing the break, and the switch back must put
// it in place again.
TEST(Pic16Breakpoints, BreakModeSwitchesWriteAndRestoreTheBreakInstructions) {
  TargetFixture fx("PIC16F887", {}, false);
  auto& target = dynamic_cast<TFPIC16&>(fx.Target("PIC16F887"));
  fx.part->WriteProgram(9, {0x55, 0x30});
  ASSERT_TRUE(target.AddBreakpoint(9));
  EXPECT_EQ(target.MaxBreakpoints(), 1);
  EXPECT_TRUE(DebugRom(*fx.unit, 0x64).empty()) << "a hardware breakpoint writes nothing";
  target.SetBreakMode(1);
  EXPECT_EQ(fx.part->ReadProgram(9, 2), (Bytes{0x61, 0x00}));
  target.SetBreakMode(0);
  EXPECT_EQ(fx.part->ReadProgram(9, 2), (Bytes{0x55, 0x30}));
}

TEST(Pic16Calibration, BinarySearchForFourMegahertz) {
  sim::SimConfig config;
  config.hardware_revision = 0x41;  // factor 20: MHz = 640 / count
  // The target's clock rises with OSCCAL (RAM 0x90): 4 MHz exactly at 0x40.
  config.target_speed = [](const Bytes& ram) { return static_cast<uint16_t>(160 + 0x40 - ram[0x90]); };
  TargetFixture fx("PIC12F675", config, false);
  auto& target = dynamic_cast<TFPIC16&>(fx.Target("PIC12F675"));
  TIcdStyleRecord style{};
  style.SetName("@ICDz test");
  // Blank all 48 entries first, so that entry 1, set next to address 0x90, is the one usable
  // register entry the calibration finds.
  for (int e = 1; e <= 48; ++e) style.SetReadEntry(e, 0, 0, 0);
  style.SetReadEntry(1, 0x90, 1, 1);
  target.SetIcdRecord(style);
  // At 0x80 the count is 160 + 64 - 128 = 96, and 640 / 96 is about 6.67 MHz, so the search has to
  // move down.
  fx.unit->Memory().ram[0x90] = 0x80;  // the register starts above: the clock is fast
  uint16_t cal = 0;
  double mhz = 0;
  target.CalibrateOscillator(cal, mhz);
  // The low byte is the OSCCAL value found, 0x40; with 0x34 above it the word is the instruction
  // RETLW 0x40, the form in which these parts hold their calibration.
  EXPECT_EQ(cal, 0x3440);
  EXPECT_DOUBLE_EQ(mhz, 4.0);
  EXPECT_EQ(target.CalibrationWord, 0x3440);

  // This part is given no register entry, and calibrating it must throw instead of returning a
  // made-up value.
  TargetFixture none("PIC16F877A", {}, false);
  uint16_t c = 0;
  double m = 0;
  EXPECT_THROW(dynamic_cast<TFPIC16&>(none.Target("PIC16F877A")).CalibrateOscillator(c, m), EICDException);
}

TEST(Pic16Configuration, DebugFuseAndReservedBitsFollowThePartsSlots) {
  TargetFixture fx("PIC16F887", {}, false);
  TFPIC& target = fx.Target("PIC16F887");
  // The bytes form the words 0x0FF2 and 0x00FF, low byte first. Bit 13 of the first is clear,
  // which enables debugging; setting it turns the high byte 0x0F into 0x2F.
  target.ConfigBlock.Data = {0xF2, 0x0F, 0xFF, 0x00};
  EXPECT_TRUE(target.CanDebugWithConfig()) << "DEBUG is bit 13 on this part";
  target.DisableDebugFuse();
  EXPECT_EQ(target.ConfigBlock.Data[1], 0x2F) << "bit 13 set, bit 11 (FCMEN) untouched";
  EXPECT_FALSE(target.CanDebugWithConfig());
  target.MaskConfigBits();
  // Masking sets bits 11 to 13 of the second word, so 0x00FF becomes 0x38FF.
  EXPECT_EQ(target.ConfigBlock.Data, (Bytes{0xF2, 0x2F, 0xFF, 0x38})) << "the reserved bits of the second word";

  TargetFixture fx675("PIC12F675", {}, false);
  TFPIC& pic675 = fx675.Target("PIC12F675");
  pic675.ConfigBlock.Data = {0xC4, 0x01};
  pic675.MaskConfigBits();
  // 0x01C4 becomes 0x0FC4: bits 9 to 11 are set, while bits 12 and 13, the band-gap bits, stay as
  // they were.
  EXPECT_EQ(pic675.ConfigBlock.Data, (Bytes{0xC4, 0x0F})) << "the band-gap bits are not reserved bits";
}

TEST(Pic18Breakpoints, PagesOfSixtyFourBytesWithReadBackChecks) {
  TargetFixture fx("PIC18F452", {}, false);
  auto& target = dynamic_cast<TFPIC18&>(fx.Target("PIC18F452"));
  Bytes page(64);
  // Each byte holds its own offset, so a byte that ends up in the wrong place can be told from its
  // neighbours.
  for (size_t i = 0; i < 64; ++i) page[i] = static_cast<uint8_t>(i);
  fx.part->WriteProgram(0x1C0, page);
  target.SetBreakMode(1);
  // 0x1FE lies 62 bytes into the page at 0x1C0, so the two-byte break just fits and no second page
  // is written.
  ASSERT_TRUE(target.AddBreakpoint(0x1FE));
  Bytes expected = page;
  expected[62] = 0xE0;
  expected[63] = 0x00;
  EXPECT_EQ(fx.part->ReadProgram(0x1C0, 64), expected);
  // Checked before the next breakpoint adds its own write to the log.
  EXPECT_EQ(DebugRom(*fx.unit, 0x64), (std::vector<std::pair<int, size_t>>{{0x1C0, 64}}));
  // An odd address replaces the byte there and the next one.
  ASSERT_TRUE(target.AddBreakpoint(0x1C3));
  EXPECT_EQ(fx.part->ReadProgram(0x1C3, 2), (Bytes{0xE0, 0x00}));
  // Switching to hardware breakpoints puts the program's words back and keeps the breakpoints
  // (as hardware ones); back in software mode they are break instructions again.
  target.SetBreakMode(0);
  // Both breaks share the page, so each restore must leave the other's bytes alone for the whole
  // page to match.
  EXPECT_EQ(fx.part->ReadProgram(0x1C0, 64), page);
  EXPECT_EQ(target.Breakpoints.Count(), 2);
  target.SetBreakMode(1);
  EXPECT_EQ(fx.part->ReadProgram(0x1FE, 2), (Bytes{0xE0, 0x00}));
  EXPECT_EQ(fx.part->ReadProgram(0x1C3, 2), (Bytes{0xE0, 0x00}));
  ASSERT_TRUE(target.RemoveBreakpoint(0x1FE));
  ASSERT_TRUE(target.RemoveBreakpoint(0x1C3));
  EXPECT_EQ(fx.part->ReadProgram(0x1C0, 64), page);
}

TEST(Pic18Breakpoints, APageThatWillNotTakeTheBreakIsRestoredAndTheBreakpointDropped) {
  TargetFixture fx("PIC18F452", {}, false);
  auto& target = dynamic_cast<TFPIC18&>(fx.Target("PIC18F452"));
  fx.part->WriteProgram(0x100, Bytes(64, 0x12));
  target.SetBreakMode(1);
  // Exactly as many writes are ignored as there are tries, so all ten fail and the eleventh, which
  // puts the original page back, is the first to take effect.
  fx.unit->Faults().ignore_debug_rom_writes = 10;
  EXPECT_FALSE(target.AddBreakpoint(0x110));
  EXPECT_EQ(target.Breakpoints.Count(), 0);
  EXPECT_EQ(DebugRom(*fx.unit, 0x64).size(), 11u) << "ten tries, then the page as it was";
  EXPECT_EQ(fx.part->ReadProgram(0x100, 64), Bytes(64, 0x12));
}

TEST(Pic18Erase, AlwaysModeErasesWithoutTheEraseFlagAndLimitedModeOnlyWithIt) {
  struct Case {
    uint8_t erase_kind;
    bool flag;
    bool erases;
  };
  // Kind 0 erases even with the flag off, kind 1 does not without it, and kind 2 leaves an
  // unprotected part alone even with the flag on.
  for (const Case& c : {Case{0, false, true}, Case{1, false, false}, Case{2, true, false}}) {
    SCOPED_TRACE(static_cast<int>(c.erase_kind));
    TargetFixture fx("PIC18F452", {}, false);
    fx.factory.SetEraseKind(c.erase_kind);
    TFPIC& target = fx.Target("PIC18F452");
    target.EraseBeforeWrite(c.flag);
    EXPECT_EQ(Erases(*fx.unit) > 0, c.erases);
  }
  // A code-protected part is erased when the flag asks for it, whatever the erase kind.
  TargetFixture fx("PIC18F452", {}, false);
  fx.factory.SetEraseKind(2);
  TFPIC& target = fx.Target("PIC18F452");
  // 0x300008 is the configuration register that holds the code protection bits, and a zero bit
  // means protected. The same kind 2 that erased nothing above must now erase.
  fx.part->WriteProgram(0x300008, {0x00, 0x00});
  target.EraseBeforeWrite(true);
  EXPECT_GT(Erases(*fx.unit), 0);
}

TEST(Pic18ProcessorMode, TheWarningCanCancelOrClearTheProgram) {
  struct Case {
    uint8_t mode_bits;
    uint8_t answer;
    bool cancelled;
    bool program_kept;
  };
  // Mode 3 asks nothing. Mode 1 asks and, on answer 0, keeps the program; mode 2 with answer 0
  // drops it from the image, and with answer 1 cancels and leaves the image as it was.
  for (const Case& c : {Case{1, 0, false, true}, Case{2, 0, false, false}, Case{2, 1, true, true}, Case{3, 0, false, true}}) {
    SCOPED_TRACE(static_cast<int>(c.mode_bits));
    TargetFixture fx("PIC18F452", {}, false);
    auto& target = dynamic_cast<TFPIC18&>(fx.Target("PIC18F452"));
    TDeviceRecord rec = target.DeviceRecord;
    // The warning belongs to parts with this programming code, so the record is changed and set
    // again before the erase.
    rec.SetU8(devrec::kProgramming, 4);  // PIC18FXX20
    target.SetDeviceRecord(rec, target.NameTable);
    std::vector<std::string> asked;
    fx.factory.Environment().Warning = [&](const std::string& text, const std::string& caption) {
      asked.push_back(caption + ": " + text);
      return c.answer;
    };
    target.ConfigBlock.Data = Bytes(14, 0xFF);
    // The mode sits in the low two bits of byte 4; 0xFC leaves the other six set.
    target.ConfigBlock.Data[4] = static_cast<uint8_t>(0xFC | c.mode_bits);
    target.ProgramBlocks = {{0, {1, 2}}};
    bool cancelled = false;
    try {
      target.EraseBeforeWrite(true);
    } catch (const EICDException& e) {
      // The message is compared as well, so an exception for another reason does not pass as a
      // cancellation.
      cancelled = e.Message() == "Canceled by the user";
    }
    EXPECT_EQ(cancelled, c.cancelled);
    EXPECT_EQ(!target.ProgramBlocks.empty(), c.program_kept);
    EXPECT_EQ(asked.size(), c.mode_bits == 3 ? 0u : 1u);
    if (!asked.empty()) {
      // Finding the text at position 0 tests the prefix, which leaves the rest of the wording
      // open.
      EXPECT_EQ(asked[0].rfind("ICD Warning: The file being downloaded is for Microprocessor", 0), 0u);
    }
  }
}

TEST(Pic18Stack, HardwareStackBytesGoThroughTheDebugStackCommands) {
  TargetFixture fx("PIC18F452", {}, false);
  TFPIC& target = fx.Target("PIC18F452");
  // Three bytes hold one 21-bit return address, the width of a PIC18 stack entry.
  const uint8_t bytes[3] = {0x34, 0x12, 0x00};
  EXPECT_EQ(target.WriteStack(3, 3, bytes), 3);
  uint8_t back[3] = {};
  target.ReadStack(3, 3, back);
  EXPECT_EQ(Bytes(back, back + 3), (Bytes{0x34, 0x12, 0x00}));
}

TEST(DsPicLayout, FileRecordsLandInTheirMemories) {
  TargetFixture fx("DSPIC30F2010", {}, false);
  auto& target = dynamic_cast<Tfdspic&>(fx.Target("DSPIC30F2010"));
  EXPECT_TRUE(target.DsPicLayout);
  // The loader has dropped the phantom bytes: three of every four remain.
  target.StoreFileRecord(memdata{0xFFE000, {0x11, 0x22, 0x00, 0x33, 0x44, 0x00}, 0}, nullptr);
  // The address is halved and the third byte of each group dropped, so six bytes become the two
  // words 0x2211 and 0x4433.
  ASSERT_EQ(target.EEPROMBlocks.size(), 1u);
  EXPECT_EQ(target.EEPROMBlocks[0].Address, 0x7FF000);
  EXPECT_EQ(target.EEPROMBlocks[0].Data, (Bytes{0x11, 0x22, 0x33, 0x44}));
  target.StoreFileRecord(memdata{0x1F00004, {0xAA, 0xBB, 0xCC}, 0}, nullptr);
  target.AfterLoad();
  // Seven words of three bytes, read from the chip by AfterLoad. The file's record lies four
  // addresses in, so its bytes land at offset 3.
  ASSERT_EQ(target.ConfigBlock.Data.size(), 21u);
  EXPECT_EQ(Bytes(target.ConfigBlock.Data.begin() + 3, target.ConfigBlock.Data.begin() + 6), (Bytes{0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(target.ConfigBlock.Address, 0x1F00000);
  EXPECT_EQ(target.DeviceToFileAddress(0xF80000), 0x1F00000);
  // The last address that is doubled on the program side. From 0x18000 the address passes through
  // unchanged, until 0xF80000, where doubling starts again.
  EXPECT_EQ(target.DeviceToFileAddress(0x17FFF), 0x2FFFE);
  EXPECT_EQ(target.DeviceToFileAddress(0x18000), 0x18000);
  EXPECT_EQ(target.FileToDeviceAddress(0x1F00000), 0xF80000);
  // The reverse of the EEPROM load: the address is doubled again and two zero bytes follow the
  // word.
  const memdata hex = target.EEPROMBlockToHex(memdata{0x7FF000, {0x11, 0x22}, 0});
  EXPECT_EQ(hex.Address, 0xFFE000);
  EXPECT_EQ(hex.Data, (Bytes{0x11, 0x22, 0x00, 0x00}));
}

TEST(DsPicErase, OnlyTheWholeChipAndOnlyWhenAskedAlways) {
  struct Case {
    uint8_t erase_kind;
    uint8_t flags;
    bool erases;
  };
  // Flags 3 leave one of the three memories out, so it is not a whole-chip erase. Kind 1 erases
  // later, memory by memory, and not in EraseBeforeWrite.
  for (const Case& c : {Case{0, 7, true}, Case{0, 3, false}, Case{1, 7, false}}) {
    TargetFixture fx("DSPIC30F2010", {}, false);
    fx.factory.SetEraseKind(c.erase_kind);
    fx.factory.SetMemoryFlags(c.flags);
    fx.factory.SetProgramEraseMode(0);
    TFPIC& target = fx.Target("DSPIC30F2010");
    target.EraseBeforeWrite(true);
    EXPECT_EQ(Erases(*fx.unit) > 0, c.erases) << int(c.erase_kind) << " " << int(c.flags);
  }
}

TEST(DsPicBreakpoints, SecondBreakpointInAPageKeepsTheFirst) {
  TargetFixture fx("DSPIC30F2010", {}, false);
  fx.factory.SetProgramEraseMode(0);
  auto& target = dynamic_cast<Tfdspic&>(fx.Target("DSPIC30F2010"));
  Bytes page(96);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(0x80 + i);
  fx.part->WriteProgram(0x40, page);
  target.SetBreakMode(1);
  ASSERT_TRUE(target.AddBreakpoint(0x44));  // instruction 2 of the page
  ASSERT_TRUE(target.AddBreakpoint(0x48));  // instruction 4
  // Address 0x44 is byte 4 / 2 * 3 = 6 of the page, which held 0x86, 0x87 and 0x88. The break
  // takes the first two and the third stays.
  EXPECT_EQ(fx.part->ReadProgram(0x44, 3), (Bytes{0xE0, 0x00, 0x88}));
  EXPECT_EQ(fx.part->ReadProgram(0x48, 3), (Bytes{0xE0, 0x00, 0x8E}));
  ASSERT_TRUE(target.RemoveBreakpoint(0x44));
  // The page is written once more after the removal; one built from an outdated copy would bring
  // the break at 0x44 back.
  ASSERT_TRUE(target.AddBreakpoint(0x4A));
  EXPECT_EQ(fx.part->ReadProgram(0x44, 2), (Bytes{0x86, 0x87})) << "the removed break is gone from the page";
  EXPECT_EQ(fx.part->ReadProgram(0x48, 2), (Bytes{0xE0, 0x00}));
  // Four page writes succeeded, yet one page leaves one copy.
  EXPECT_EQ(target.PageCopies.size(), 1u);
}

// Firmware images of the unit.
std::string WriteText(const std::string& folder, const std::string& name, const std::string& text) {
  // Binary mode keeps the line ends as given, and the temporary stream closes at the end of the
  // statement, so the file is complete before its path is returned.
  std::ofstream(folder + "/" + name, std::ios::binary) << text;
  return folder + "/" + name;
}

std::string FirmwareHex(int blocks, bool with_config, const std::string& comment) {
  hex::THEXWriter writer;
  // Each block is filled with the low byte of its index, so the data read back tells which block
  // was written there.
  for (int b = 0; b < blocks; ++b) writer.AddBlock({static_cast<uint32_t>(0x1000 + 64 * b), Bytes(64, static_cast<uint8_t>(b)), 0});
  if (with_config) {
    // In a 14-bit part's file, where addresses are doubled, these are the configuration word at
    // 0x2007 and the EEPROM at 0x2100.
    writer.AddBlock({0x400E, {0x3A, 0x3F}, 0});
    writer.AddBlock({0x4200, {0x01, 0x00}, 0});
  }
  return writer.Format(comment, false);
}

TEST(UnitFirmware, LoaderModeErasesInBlocksWritesAndVerifies) {
  sim::SimConfig config;
  config.mode = sim::UnitMode::IcdBootloader;
  config.unit_rom_unit = 1;  // a unit built on a PIC18
  TargetFixture fx("PIC16F877A", config, false);
  fx.holder.ResetLink();
  ASSERT_EQ(fx.link.ProbeFirmwareMode(), 0x90);
  fx.commands.UnitKind = ikIcd;
  auto* writer = dynamic_cast<TFTAVICD*>(fx.factory.FirmwareWriter(1));
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(fx.factory.FirmwareWriter(1), writer) << "the same object while its class fits";
  const std::string folder = jx::test::MakeTempDir("firmware");
  // 300 blocks of 64 bytes from 0x1000, for a PIC18-based unit (the last line names the part).
  std::vector<int> percents;
  UpdateUnitFirmware(*writer, WriteText(folder, "fw.hex", FirmwareHex(300, false, ";PIC18F452")),
                     [&](int p, uint8_t, const std::string&) { return percents.push_back(p), true; });
  EXPECT_TRUE(writer->Pic18Layout);
  // One erase command covers at most 255 blocks: 255 * 64 = 0x3FC0 bytes, and then the remaining
  // 45.
  EXPECT_EQ(fx.unit->UnitRomErases(), (std::vector<std::pair<uint32_t, int>>{{0x1000, 255}, {0x1000 + 0x3FC0, 45}}));
  EXPECT_EQ(writer->ProgramImageSize(), 300 * 64);
  EXPECT_EQ(fx.commands.CmdReadICDROM(0x1000 + 64 * 7, 4).Data, (Bytes{7, 7, 7, 7}));
  EXPECT_EQ(percents.back(), 100);
  // A file for a 14-bit unit: device addresses are half the file's, the configuration and
  // EEPROM records are dropped. Written into a unit whose ROM takes byte addresses, its blocks
  // overlap and the read-back fails the update.
  EXPECT_THROW(UpdateUnitFirmware(*writer, WriteText(folder, "fw14.hex", FirmwareHex(2, true, ";PIC16F877A")), {}),
               EICDMemoryVerifyFailed);
  // The layout is decided anew for each file. Halved, the two 64-byte blocks start at 0x800 and
  // 0x820, and with byte addresses the second overwrites the latter half of the first.
  EXPECT_FALSE(writer->Pic18Layout);
  EXPECT_EQ(writer->ProgramImageSize(), 2 * 64);
  EXPECT_EQ(writer->ProgramBlocks.front().Address, 0x800);

  config.unit_rom_unit = 2;
  TargetFixture fx14("PIC16F877A", config, false);
  fx14.holder.ResetLink();
  ASSERT_EQ(fx14.link.ProbeFirmwareMode(), 0x90);
  fx14.commands.UnitKind = ikIcd;
  auto* writer14 = dynamic_cast<TFTAVICD*>(fx14.factory.FirmwareWriter(1));
  ASSERT_NE(writer14, nullptr);
  UpdateUnitFirmware(*writer14, folder + "/fw14.hex", {});
  // File address 0x1040 is word 0x820, the start of the second block. In a ROM with word addresses
  // its 64 bytes fill 32 words, so the blocks no longer overlap.
  EXPECT_EQ(fx14.commands.CmdReadICDROM(0x820, 2).Data, (Bytes{1, 1}));
}

TEST(UnitFirmware, ApplicationModeReloadsAndAnEmptyImageWritesNothing) {
  TargetFixture fx("PIC16F877A", {}, false);
  fx.holder.ResetLink();
  ASSERT_EQ(fx.link.ProbeFirmwareMode(), 0x90);
  fx.commands.UnitKind = ikIcd;
  auto* writer = dynamic_cast<TFTAVICD*>(fx.factory.FirmwareWriter(1));
  ASSERT_NE(writer, nullptr);
  const std::string folder = jx::test::MakeTempDir("firmware_app");
  int calls = 0;
  const TDbgProgressCallback count = [&](int, uint8_t, const std::string&) { return ++calls, true; };
  // The file holds nothing but the end-of-file record. Loading it is no error, and Program then
  // returns without a progress call.
  const std::string empty = WriteText(folder, "empty.hex", ":00000001FF\r\n");
  std::string chip_name, err;
  writer->LoadHexFile(empty, chip_name, err);
  ASSERT_EQ(err, "");
  writer->Program(count, true, true, true);
  EXPECT_EQ(calls, 0);
  // The update does not take such a file for one: it says so and writes nothing.
  try {
    UpdateUnitFirmware(*writer, empty, count);
    ADD_FAILURE() << "an empty firmware file was taken";
  } catch (const EICDException& e) {
    EXPECT_EQ(e.Message(), "There is no data to write in " + empty);
  }
  EXPECT_EQ(calls, 0);
  // Marks where the update's commands begin, so that those from the probe are left out of the
  // search.
  const size_t before = fx.unit->Commands().size();
  UpdateUnitFirmware(*writer, WriteText(folder, "fw.hex", FirmwareHex(2, false, "")), {});
  const std::vector<uint8_t> sent(fx.unit->Commands().begin() + static_cast<long>(before), fx.unit->Commands().end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), 0x31), sent.end()) << "the reload starts";
  EXPECT_EQ(sent.back(), 0x33) << "and finishes";
  // In application mode the update must not send the loader's block erases.
  EXPECT_TRUE(fx.unit->UnitRomErases().empty());
  // When no unit answers there is no writer to hand out, and the factory also lets go of the one
  // it made before, so the earlier pointer is not used from here on.
  fx.commands.UnitKind = ikNoAnswer;
  EXPECT_EQ(fx.factory.FirmwareWriter(3), nullptr);
  EXPECT_EQ(fx.factory.FirmwareWriterObject, nullptr);
}

}  // namespace
}  // namespace jx::dbg
