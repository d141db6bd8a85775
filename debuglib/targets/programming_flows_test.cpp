// The programming flows' rules against the simulated unit: what is written for each memory
// flag, the PIC18 word padding, progress and cancel, blank checks, erase, the checksum, the
// calibration word, and the factory's keeping of its current object.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "debuglib/targets/family_pic16.h"
#include "debuglib/targets/target_sequences.h"
#include "debuglib/targets/target_test_fixture.h"

namespace jx::dbg {
namespace {

using test::TargetFixture;

// Binary mode keeps the line ends exactly as TEXT has them, so a "\r\n" in a test's records is not
// translated on any platform.
std::string WriteHex(const std::string& text) {
  const std::string path = jx::test::MakeTempDir("flows") + "/p.hex";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Program writes (command 0x42) the unit accepted, by address.
std::vector<uint32_t> ProgramWrites(const sim::SimUnit& unit) {
  // Addresses stay in the order of the unit's log, so a test can compare both which writes were
  // made and their sequence.
  std::vector<uint32_t> out;
  for (const auto& a : unit.ProgrammingLog())
    if (a.command == 0x42 && a.accepted) out.push_back(a.address);
  return out;
}

TEST(ProgrammingFlows, Pic18BlocksArePaddedToWholeWords) {
  TargetFixture fx("PIC18F452", {}, false);
  // A block with an odd start gets an 0xFF in front, and one that then ends inside a word gets an
  // 0xFF behind. The five bytes at 0x101 become six from 0x100, the four at 0x201 become six from
  // 0x200, and the five at 0x300 only need one at the end.
  TFPIC& target = fx.Target("PIC18F452");
  // Five bytes at 0x101, four at 0x201, five at 0x300.
  target.ProgramBlocks = {{0x101, {1, 2, 3, 4, 5}}, {0x201, {6, 7, 8, 9}}, {0x300, {10, 11, 12, 13, 14}}};
  target.MemoryFlags = kMemProgram;
  target.Program({}, true, true, false);
  // One write per block, each starting at an even address; an unpadded block would show up here as
  // 0x101 or 0x201.
  EXPECT_EQ(ProgramWrites(*fx.unit), (std::vector<uint32_t>{0x100, 0x200, 0x300}));
  EXPECT_EQ(fx.part->ReadProgram(0x100, 8), (Bytes{0xFF, 1, 2, 3, 4, 5, 0xFF, 0xFF}));
  EXPECT_EQ(fx.part->ReadProgram(0x200, 6), (Bytes{0xFF, 6, 7, 8, 9, 0xFF}));
  EXPECT_EQ(fx.part->ReadProgram(0x300, 6), (Bytes{10, 11, 12, 13, 14, 0xFF}));
  EXPECT_EQ(fx.factory.Environment().Results.GetText(), "") << "the image verifies as loaded";
}

TEST(ProgrammingFlows, MemoryFlagsChooseWhatIsWrittenAndVerified) {
  // Three memories in one file: four bytes at 0, then upper address 0x00F0 puts AA BB at 0xF00000
  // in the data EEPROM, and upper address 0x0030 with offset 1 puts 22 at 0x300001 in the
  // configuration.
  const std::string hex = WriteHex(
      ":0400000001020304F2\r\n:0200000400F00A\r\n:02000000AABB99\r\n"
      ":020000040030CA\r\n:0100010022DC\r\n:00000001FF\r\n");
  TargetFixture fx("PIC18F452", {}, false);
  TFPIC& target = fx.Target("PIC18F452");
  // Set after the target was obtained on purpose: the next check needs an object that already
  // existed when the flags changed.
  fx.factory.SetMemoryFlags(kMemEEPROM);
  EXPECT_EQ(target.MemoryFlags, kMemEEPROM) << "the factory's flags reach the current object at once";
  auto loaders = TGetFileLoader::WithStandardLoaders(nullptr);
  uint8_t debug_option = 0;
  DownloadToTarget(*loaders, target, hex, debug_option, true, {});
  EXPECT_EQ(fx.part->ReadEeprom(0, 2), (Bytes{0xAA, 0xBB}));
  // The file has 01 02 03 04 here, so the erased bytes prove that the program records were
  // skipped.
  EXPECT_EQ(fx.part->ReadProgram(0, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(fx.part->ReadProgram(0x300001, 1), (Bytes{0xFF})) << "no configuration without its flag";
  EXPECT_TRUE(ProgramWrites(*fx.unit).empty());
  EXPECT_EQ(fx.factory.Environment().Results.GetText(), "");
}

TEST(ProgrammingFlows, AnEmptyImageWritesNothingAndReportsNoProgress) {
  TargetFixture fx("PIC16F877A", {}, false);
  TFPIC& target = fx.Target("PIC16F877A");
  int calls = 0;
  target.MemoryFlags = kMemProgram | kMemEEPROM;
  // The comma expression counts the call and then answers true, so the flow is never asked to
  // stop.
  target.ProgramImage([&](int, uint8_t, const std::string&) { return ++calls, true; }, true, true, 0, 50, 51, 100,
                      false);
  EXPECT_TRUE(ProgramWrites(*fx.unit).empty());
  EXPECT_EQ(calls, 1) << "only the verification's first report";
}

TEST(ProgrammingFlows, CancelStopsAWriteOnlyWhenCancelIsAllowed) {
  TargetFixture fx("PIC16F877A", {}, false);
  TFPIC& target = fx.Target("PIC16F877A");
  // 200 bytes fill 100 program words, 0 to 99. The read at word 99 below therefore looks at the
  // last word, which is only written if the flow ran to its end.
  target.ProgramBlocks = {{0, Bytes(200, 0x11)}};
  target.MemoryFlags = kMemProgram;
  // A false answer from the progress callback is the request to cancel; the same callback serves
  // all three runs.
  const auto refuse = [](int, uint8_t, const std::string&) { return false; };
  target.Program(refuse, false, false, false);
  EXPECT_EQ(fx.part->ReadProgram(99, 2), (Bytes{0x11, 0x11})) << "a false answer without cancel runs it all";

  TargetFixture fx2("PIC16F877A", {}, false);
  TFPIC& target2 = fx2.Target("PIC16F877A");
  target2.ProgramBlocks = {{0, Bytes(200, 0x11)}};
  target2.MemoryFlags = kMemProgram;
  try {
    target2.Program(refuse, true, true, false);
    // Reached only if Program returns normally, which would mean that the false answer had been
    // ignored.
    ADD_FAILURE() << "not cancelled";
  } catch (const EICDMemoryWriteFailed& e) {
    EXPECT_EQ(e.Message(), "Canceled by the user");
  }
  // The programming voltage must be off after the exception too, not just after a completed run.
  EXPECT_FALSE(fx2.unit->VppOn());

  // A cancelled verification fails as well: the part was not shown to hold the image.
  TargetFixture fx3("PIC16F877A", {}, false);
  TFPIC& target3 = fx3.Target("PIC16F877A");
  // Verification needs an image to compare with; a blank one is enough, since the callback refuses
  // before the result matters.
  target3.MakeBlankProgramImage();
  EXPECT_THROW(target3.Verify(refuse, true, false, true), EICDMemoryVerifyFailed);
  EXPECT_FALSE(fx3.unit->VppOn());
}

TEST(ProgrammingFlows, ProgressCaptionsNameTheImage) {
  const std::string hex = WriteHex(":0400000001020304F2\r\n:00000001FF\r\n");
  TargetFixture fx("PIC18F452", {}, false);
  std::vector<std::string> captions;
  std::vector<int> percents;
  auto loaders = TGetFileLoader::WithStandardLoaders(nullptr);
  uint8_t debug_option = 0;
  DownloadToTarget(*loaders, fx.Target("PIC18F452"), hex, debug_option, true,
                   [&](int percent, uint8_t cancel, const std::string& caption) {
                     EXPECT_EQ(cancel, 1);
                     captions.push_back(caption);
                     percents.push_back(percent);
                     return true;
                   });
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions.front(), "Write Data: p.hex");
  EXPECT_EQ(captions.back(), "Verify Data: p.hex");
  // The last two reports are left out of the order check, because verification follows the writes
  // and its percentages need not continue theirs.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end() - 2)) << "writes count up to 100";
}

TEST(ProgrammingFlows, BlankCheckEraseAndEEPROMDifferences) {
  TargetFixture fx("PIC16F877A", {}, false);
  TFPIC& target = fx.Target("PIC16F877A");
  // The middle byte equals the erased value, so the report must list 0010 and 0012 but not 0011.
  fx.part->WriteEeprom(0x10, {0x12, 0xFF, 0x34});
  VerifyBlank(target, 3, true, {});
  // Two differing bytes of one block are both recorded; the read value comes first.
  EXPECT_EQ(fx.factory.Environment().Results.GetText(), "\r\n0010\t12\tFF\t\r\n0012\t34\tFF\t\r\n\r\n");
  // Results accumulate in the environment, so the first report has to go before the second check
  // can expect an empty text.
  fx.factory.Environment().Results.Clear();
  fx.Target("PIC16F877A");
  EraseChip(target, 1);
  VerifyBlank(target, 3, true, {});
  EXPECT_EQ(fx.factory.Environment().Results.GetText(), "");
  EXPECT_FALSE(fx.unit->VppOn());
}

TEST(ProgrammingFlows, ChecksumSumsTheProgramWordsAndTheConfiguration) {
  const std::string hex = WriteHex(":0400000001020304F2\r\n:00000001FF\r\n");
  TargetFixture fx("PIC18F452", {}, false);
  TFPIC& target = fx.Target("PIC18F452");
  auto loaders = TGetFileLoader::WithStandardLoaders(nullptr);
  uint8_t debug_option = 0;
  DownloadToTarget(*loaders, target, hex, debug_option, true, {});
  fx.Target("PIC18F452");
  // Erased words are 0xFFFF: the rest of program memory and the four ID words; then the two
  // written words and the seven configuration words.
  uint32_t expected = 0x0201 + 0x0403 + (32768 / 2 - 2 + 4) * 0xFFFFu;
  const Bytes config = fx.part->ReadProgram(0x300000, 14);
  // Words are stored low byte first: bytes 01 02 add 0x0201. Before this loop the sum's low 16
  // bits are 0xC602, from 0x0604 for the written words and 0xBFFE for 16386 erased ones. Only the
  // low 16 bits are compared, so the carries above them drop out.
  for (size_t i = 0; i < config.size(); i += 2) expected += config[i] | config[i + 1] << 8;
  EXPECT_EQ(CalcChecksum(target, {}), static_cast<uint16_t>(expected));

  // The calculation leaves its own caption in ImageName, replacing the file name that the download
  // used.
  EXPECT_EQ(target.ImageName, "Checksum");
}

TEST(ProgrammingFlows, ReadTargetWithoutARecordReadsNoProgramMemory) {
  TTargetEnvironment env;
  // Built directly on an environment, without the factory, so no device record has been looked up
  // for it.
  TFPIC chip(env);
  std::vector<int> percents;
  chip.MemoryFlags = kMemProgram;
  chip.ReadTarget([&](int p, uint8_t, const std::string&) { return percents.push_back(p), true; }, true, false);
  EXPECT_TRUE(chip.ProgramBlocks.empty());
  EXPECT_TRUE(percents.empty());
}

TEST(ProgrammingFlows, CalibrationWordIsRestoredOnlyOverAnErasedWord) {
  TargetFixture fx("PIC12F675", {}, false);
  // The calibration members belong to TFPIC16, and the reference cast throws if the factory made
  // another class.
  auto& target = dynamic_cast<TFPIC16&>(fx.Target("PIC12F675"));
  const uint32_t last = target.DeviceRecord.ProgramWords() - 1;
  fx.part->WriteProgram(last, {0x48, 0x34});  // RETLW 0x48
  target.SaveCalibrationWord();
  EXPECT_EQ(target.CalibrationWord, 0x3448);
  // 0x3000 is neither the erased word nor the saved 0x3448, so a restore that ignored the current
  // content would be noticed.
  fx.part->WriteProgram(last, {0x00, 0x30});
  target.RestoreCalibrationWord();
  EXPECT_EQ(fx.part->ReadProgram(last, 2), (Bytes{0x00, 0x30})) << "a word that is not erased stays";
  fx.part->Erase(2);
  // The saved word has to survive this call, because the restore below still expects to write
  // 0x3448.
  fx.Target("PIC12F675");
  target.RestoreCalibrationWord();
  EXPECT_EQ(fx.part->ReadProgram(last, 2), (Bytes{0x48, 0x34}));
}

TEST(TargetFactory, KeepsTheObjectOfTheSamePartAndReplacesItForAnother) {
  TargetFixture fx("PIC18F452", {}, false);
  TGetPic& factory = fx.factory;
  const uint16_t id = fx.part->Part().device_id;
  TFPIC* first = factory.TargetByDeviceID(id, FamilyBit(kFamilyPic18));
  ASSERT_NE(first, nullptr);
  auto* debug = dynamic_cast<TDebugCapable*>(first);
  // The breakpoint and the program block serve as markers: finding both after the second lookup
  // shows that the object kept its state, not just its address.
  ASSERT_TRUE(debug->AddBreakpoint(0x40));
  first->ProgramBlocks = {{0, {1}}};
  EXPECT_EQ(factory.TargetByDeviceID(id, FamilyBit(kFamilyPic18)), first);
  EXPECT_EQ(first->Breakpoints.Count(), 1);
  EXPECT_EQ(first->ProgramBlocks.size(), 1u);
  EXPECT_EQ(factory.TargetByDeviceID(id, FamilyBit(kFamily14Bit)), nullptr) << "not a part of that family";
  EXPECT_EQ(factory.CurrentTarget(), first);
  EXPECT_EQ(factory.TargetByName("PIC99X000"), nullptr);
  EXPECT_EQ(factory.CurrentTarget(), first) << "an unknown forced name keeps the current part";
  factory.SetMemoryFlags(2);
  // From here on the factory's current object is another one, so the checks below use other and no
  // longer touch first.
  TFPIC* other = factory.TargetByName("PIC16F877A");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->GetPartName(), "PIC18F452");
  EXPECT_EQ(other->MemoryFlags, 2) << "a later object gets the flags";
  EXPECT_EQ(other->Breakpoints.Count(), 0);
  EXPECT_EQ(factory.TargetByDeviceID(0, 0xFF), nullptr) << "no record's ID and mask give 0";
  EXPECT_EQ(factory.TargetByName("@ICDA 16F 8K"), nullptr);
  EXPECT_EQ(TGetPic::ClassOfAlgorithm(0), 0);
  EXPECT_EQ(TGetPic::ClassOfAlgorithm(36), 0);
}

}  // namespace
}  // namespace jx::dbg
