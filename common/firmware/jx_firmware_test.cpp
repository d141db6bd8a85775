/*
 * Exercises the firmware finder and the archive access against real files in a temporary folder,
 * with small HEX files written by helpers and archives packed by the tar tool. The fixture gives
 * each test fresh folders and its own archive access object, which the finder under test shares
 * with direct calls on it. Expected results are mostly exact texts and ordered lists, so changes
 * in wording, sort order or tie-breaking show up here. The version-text test at the end needs no
 * files and runs outside the fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/firmware/jx_firmware_finder.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx {
namespace {

// A current firmware file: its header, then one record.
std::string Firmware(const std::string& major, const std::string& minor, const std::string& types,
                     const std::string& targets) {
  // Only FIRMWARE_MAJOR has blanks around its equals sign, so both spellings of a header line are
  // read. The data record's checksum is right: 04+01+02+03+04 is 0E, and its two's complement is
  // F2.
  return ";TAV firmware\n;$\n;FIRMWARE_MAJOR = " + major + "\n;FIRMWARE_MINOR=" + minor + "\n;FIRMWARE_TYPES=" + types +
         "\n;TARGET_TYPES=" + targets + "\n:0400000001020304F2\n:00000001FF\n";
}

// Binary mode keeps the line ends as given. The temporary stream closes at the end of the
// statement, so the file is complete before the next line reads it.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Packs FILES of FOLDER into ARCHIVE with GNU tar, in the order given.
void Tar(const std::string& folder, const std::string& archive, const std::vector<std::string>& files) {
  // The ustar format is uncompressed, which the archive reader requires; compressed archives are
  // expected to fail further down.
  std::vector<std::string> argv{"tar", "--format=ustar", "-cf", archive};
  argv.insert(argv.end(), files.begin(), files.end());
  const test::ToolRun run = test::RunTool(argv, folder + "/tar.log", folder);
  // A fatal assertion returns only from this helper, so the calling test goes on after a failed
  // tar run and fails again on its own checks.
  ASSERT_TRUE(run.ok) << run.output;
}

class FirmwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::ToolOnPath("tar")) JX_MISSING_TOOL() << "tar missing";
    dir_ = test::MakeTempDir("firmware");
    src_ = dir_ + "/src";
    // The trailing slash lets tests build paths by appending a name, and those paths equal the
    // ones the finder lists.
    folder_ = dir_ + "/dorn/";
    std::filesystem::create_directories(src_);
    std::filesystem::create_directories(folder_);
  }
  std::string dir_, src_, folder_;
  TFWArchiveAccess access_;
};

TEST_F(FirmwareTest, ArchiveMembersAreListedInArchiveOrderAndExtractedOnce) {
  Write(src_ + "/B.HEX", Firmware("x02", "x05", "40", "1"));
  Write(src_ + "/a.hex", Firmware("x02", "x10", "40", "2"));
  Write(src_ + "/ver.txt", "2.10 release");
  const std::string archive = folder_ + "Pack.fw";
  // The order is deliberately unsorted and mixes letter cases, with a text file in between, so the
  // checks tell archive order from sorted order and show the HEX filter at work.
  Tar(src_, archive, {"B.HEX", "ver.txt", "a.hex"});
  const test::ToolRun listed = test::RunTool({"tar", "tf", archive}, dir_ + "/tf.log");
  ASSERT_TRUE(listed.ok);
  std::vector<std::string> all, hex;
  ASSERT_TRUE(access_.ListMembers(archive, all, false));
  ASSERT_TRUE(access_.ListMembers(archive, hex, true));
  // The tar tool's own listing serves as the expected value, so the reader is checked against an
  // independent one.
  EXPECT_EQ(SplitLines(listed.output), all);
  EXPECT_EQ(hex, (std::vector<std::string>{"B.HEX", "a.hex"}));

  // A reference in another letter case finds the same cache entry.
  const std::string temp = access_.GetLocalFile(archive + "|b.hex");
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(test::ReadText(temp), Firmware("x02", "x05", "40", "1"));
  EXPECT_EQ(access_.GetLocalFile(archive + "|B.HEX"), temp);
  EXPECT_EQ(access_.CacheSize(), 1u);
  EXPECT_EQ(access_.ArchiveOfTempFile(temp), archive);
  // The cache entry keeps the spelling of the first request, "b.hex", although the archive stores
  // the member as "B.HEX".
  EXPECT_EQ(access_.CacheEntryOfTempFile(temp), archive + "|b.hex|" + temp);
  EXPECT_EQ(RefTempPart(access_.CacheEntryOfTempFile(temp)), temp);
  EXPECT_EQ(RefMemberPart(access_.CacheEntryOfTempFile(temp)), "b.hex");
  // A plain path comes back unchanged even though no such file exists, so a non-empty result does
  // not prove that the file is there.
  EXPECT_EQ(access_.GetLocalFile("/plain/file.hex"), "/plain/file.hex");
  // Releasing through a third spelling still finds the entry, and it deletes the temporary file
  // along with it.
  access_.ReleaseRef(archive + "|B.hex");
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_EQ(access_.CacheSize(), 0u);
  EXPECT_TRUE(access_.GetLocalFile(archive + "|missing.hex").empty());
  access_.GetLocalFile(archive + "|a.hex");
  access_.ReleaseAll();
  EXPECT_EQ(access_.CacheSize(), 0u);
}

TEST_F(FirmwareTest, ADamagedOrForeignArchiveListsNothing) {
  Write(folder_ + "bad.fw", "this is no archive at all");
  std::vector<std::string> list;
  EXPECT_FALSE(access_.ListMembers(folder_ + "bad.fw", list, true));
  EXPECT_FALSE(access_.ListMembers(folder_ + "missing.fw", list, true));
  // Failed listings must add nothing, because ScanFirmwareFiles ignores the return value and uses
  // whatever members it received.
  EXPECT_TRUE(list.empty());
  // Compressed archives are not firmware archives.
  Write(src_ + "/x.hex", Firmware("x01", "x00", "40", "1"));
  const test::ToolRun run = test::RunTool({"tar", "-czf", folder_ + "zipped.fw", "x.hex"}, dir_ + "/z.log", src_);
  ASSERT_TRUE(run.ok) << run.output;
  EXPECT_FALSE(access_.ListMembers(folder_ + "zipped.fw", list, true));
}

TEST_F(FirmwareTest, DescriptionsOfEveryKind) {
  TFirmwareFinder finder(folder_, access_);
  // Single-digit values show the padding to v02.0A. The 80 at the end of the list is a second ICDK
  // code and must not repeat the name.
  Write(folder_ + "cur.hex", Firmware("x2", "xA", "40,60,0,80", "3"));
  // There is no type list, so the upper-case name has to identify the file, and the absent minor
  // number is shown as 00.
  Write(folder_ + "TAVICD20.HEX", ";TAV\n;$\n;FIRMWARE_MAJOR=x01\n:00000001FF\n");
  Write(folder_ + "mpl876.hex", ":00000001FF\n");
  Write(folder_ + "other.hex", ":00000001FF\n");
  EXPECT_EQ(finder.DescribeFirmwareFile(folder_ + "cur.hex"), "TAV ICDV or ICDV-40 or ICDK for PIC16, PIC18 targets v02.0A");
  EXPECT_EQ(finder.DescribeFirmwareFile(folder_ + "TAVICD20.HEX"), "TAV ICDK-20 or ICDV Firmware v01.00");
  EXPECT_EQ(finder.DescribeFirmwareFile(folder_ + "mpl876.hex"), "Microchip MPLAB Firmware");
  EXPECT_EQ(finder.DescribeFirmwareFile(folder_ + "other.hex"), "");
  const TFirmwareInfo legacy = finder.ReadFirmwareInfo(folder_ + "TAVICD20.HEX");
  EXPECT_TRUE(legacy.IsMakerFirmware && legacy.IsLegacy);
  EXPECT_EQ(legacy.TypesText, "20,40");
  EXPECT_EQ(legacy.TargetMask, 3);
  TFirmwareInfo untouched;
  // A marker value shows that a file of no kind leaves the caller's structure alone.
  untouched.Version = "kept";
  finder.ReadFirmwareInfo(folder_ + "other.hex", untouched);
  EXPECT_EQ(untouched.Version, "kept");
  EXPECT_EQ(FirmwareTargetsText(7), "PIC16, PIC18, DSPIC");
  // 0x16 is 0x02 + 0x04 + 0x10, the three supported-target bits; 0x01 on the next line is none of
  // them.
  EXPECT_EQ(SupportedTargetsText(0x16), " for PIC16 PIC18 DSPIC");
  EXPECT_EQ(SupportedTargetsText(0x01), "");
  // The items are hexadecimal: A0 is 160, 63 is 99 and 20 is 32. The names come out in list order,
  // not in code order.
  EXPECT_EQ(IcdTypesText("2,A0,63,0,20"), "KORVO or ICDK-40 or ICDV-40 or ICDK or ICDK-20");
}

TEST_F(FirmwareTest, NewestAndLatestPerTarget) {
  Write(folder_ + "a.hex", Firmware("x02", "x05", "40", "1"));
  Write(folder_ + "b.hex", Firmware("x02", "x10", "40", "1"));
  // The same version as b.hex, so b.hex has to win by coming first in the sorted folder.
  Write(folder_ + "c.hex", Firmware("x02", "x10", "40", "1"));
  Write(folder_ + "d.hex", Firmware("x03", "x00", "20", "1"));  // another unit
  Write(folder_ + "e.hex", Firmware("x01", "x00", "40", "4"));  // dsPIC only
  TFirmwareFinder finder(folder_, access_);
  EXPECT_EQ(finder.NewestCompatible(64, 0xFFFF), folder_ + "b.hex");
  EXPECT_EQ(finder.NewestCompatible(64, 1), folder_ + "b.hex");
  // Mask 4 rules out the PIC16 files, so the older 1.00 file is the newest one left.
  EXPECT_EQ(finder.NewestCompatible(64, 4), folder_ + "e.hex");
  EXPECT_EQ(finder.NewestCompatible(99, 0xFFFF), "");
  // The minor numbers are hexadecimal: 2.10 has minor 16 against 5 for 2.05. Equal and higher
  // versions on the unit give false.
  EXPECT_TRUE(finder.IsNewerAvailable(64, 0xFFFF, "2.05"));
  EXPECT_FALSE(finder.IsNewerAvailable(64, 0xFFFF, "2.10"));
  EXPECT_FALSE(finder.IsNewerAvailable(64, 0xFFFF, "3.00"));
  std::vector<std::string> latest;
  finder.LatestPerTarget(64, latest);
  // Slot 0 passes from a.hex to b.hex and c.hex only ties. The dsPIC file sits in the slot of bit
  // 2, so it comes second.
  EXPECT_EQ(latest, (std::vector<std::string>{folder_ + "b.hex", folder_ + "e.hex"}));
}

// The 3.00 file holds slot 0, so the 2.00 file with mask 3 loses there and moves on to slot 1.
// Once the first file is gone, it wins slot 0 and stops, and is listed once.
TEST_F(FirmwareTest, AFileForBothFamiliesTakesTheSecondSlotOnlyBehindANewerFirst) {
  Write(folder_ + "a.hex", Firmware("x03", "x00", "40", "1"));
  Write(folder_ + "b.hex", Firmware("x02", "x00", "40", "3"));
  TFirmwareFinder finder(folder_, access_);
  std::vector<std::string> latest;
  finder.LatestPerTarget(64, latest);
  EXPECT_EQ(latest, (std::vector<std::string>{folder_ + "a.hex", folder_ + "b.hex"}));
  // With slot 0 empty the same file fills it.
  std::filesystem::remove(folder_ + "a.hex");
  latest.clear();
  finder.LatestPerTarget(64, latest);
  EXPECT_EQ(latest, (std::vector<std::string>{folder_ + "b.hex"}));
}

TEST_F(FirmwareTest, ArchiveMembersAreFoundBesideFolderFiles) {
  Write(src_ + "/icdv.hex", Firmware("x02", "x20", "40", "2"));
  Write(src_ + "/notes.hex", "no firmware\n");
  Tar(src_, folder_ + "update.fw", {"icdv.hex", "notes.hex"});
  Write(folder_ + "old.hex", Firmware("x01", "x00", "40", "2"));
  TFirmwareFinder finder(folder_, access_);
  std::vector<std::string> scanned, listed;
  finder.ScanFirmwareFiles(folder_, scanned);
  // The scan goes by file extension alone, so notes.hex appears here and drops out of the firmware
  // list below, where a description is needed.
  EXPECT_EQ(scanned, (std::vector<std::string>{folder_ + "old.hex", folder_ + "update.fw|icdv.hex",
                                               folder_ + "update.fw|notes.hex"}));
  finder.ListFirmwareFiles(listed);
  EXPECT_EQ(listed, (std::vector<std::string>{folder_ + "old.hex", folder_ + "update.fw|icdv.hex"}));
  EXPECT_EQ(finder.NewestCompatible(64, 0xFFFF), folder_ + "update.fw|icdv.hex");
  EXPECT_TRUE(finder.IsFileForUnit(folder_ + "update.fw|icdv.hex", 64, false, 0xFFFF));
  EXPECT_FALSE(finder.IsFileForUnit(folder_ + "update.fw|icdv.hex", 96, false, 0xFFFF));
  // The member targets family 2, which mask 1 does not include, so it is refused although the unit
  // code fits.
  EXPECT_FALSE(finder.IsFileForUnit(folder_ + "update.fw|icdv.hex", 64, false, 1));
}

TEST_F(FirmwareTest, CompatibilityMessages) {
  Write(folder_ + "cur.hex", Firmware("x02", "x00", "40", "3"));
  Write(folder_ + "tavicd40.hex", ":00000001FF\n");
  Write(folder_ + "mpl876.hex", ":00000001FF\n");
  TFirmwareFinder finder(folder_, access_);
  // The flag full is passed as keep_full_revision and mc as connected_to_mc_firmware. Rows that
  // differ only in these flags show their effect: 0x41 accepts cur.hex when masked to 0x40 and
  // refuses it as a whole byte.
  struct Case {
    int revision;
    std::string file;
    bool full;
    bool mc;
    std::string message;
    bool ask;
  } cases[] = {
      {0x41, "cur.hex", false, false, "", false},
      {0x61, "cur.hex", false, false, "The hex file chosen is wrong for the ICD revision.", false},
      {0x41, "cur.hex", true, false, "The hex file chosen is wrong for the ICD revision.", false},
      {0x62, "tavicd40.hex", false, false, "", false},
      {0x41, "tavicd40.hex", false, false, "The hex file chosen is wrong for the ICD revision, use: tavicd20.hex", false},
      // Version-2 firmware keeps the whole byte: no legacy file is named for 0x61.
      {0x61, "tavicd40.hex", true, false, "The hex file chosen is wrong for the ICD revision.", false},
      {32, "mpl876.hex", false, false, "MPLAB firmware is not supported on this ICD.", false},
      {0, "mpl876.hex", false, false,
       "You are about to download MPLAB firmware. This firmware is for use with MPLAB and will not work with the TAV "
       "Debugger. *****NOTE: The MPLAB firmware can only connect at 19200 or 57600 baud rates.***** Are you sure you "
       "want to continue?",
       true},
      {0, "mpl876.hex", false, true, "The connected ICD has Microchip firmware. Please update to TAV firmware", false},
  };
  for (const Case& c : cases) {
    std::string message;
    // Starts as true so that a row expecting false proves the function clears it.
    bool ask = true;
    CheckFirmwareCompatibility(finder, c.revision, folder_ + c.file, c.full, c.mc, message, ask);
    EXPECT_EQ(message, c.message) << c.revision << " " << c.file;
    EXPECT_EQ(ask, c.ask) << c.revision << " " << c.file;
  }
  EXPECT_EQ(LegacyFirmwareFileName(0x61, true), "");
  EXPECT_EQ(LegacyFirmwareFileName(0x61, false), "tavicd40.hex");
  EXPECT_EQ(LegacyFirmwareFileName(255, false), "");
  EXPECT_TRUE(IsLegacyFileForRevision(255, "/x/TAVICD20.HEX", false));
  // 0xE5 is 229, inside the unreadable range of 192 to 255; 0x41 is 65 and lies below it.
  EXPECT_FALSE(IsRevisionReadable(0xE5));
  EXPECT_TRUE(IsRevisionReadable(0x41));
}

TEST_F(FirmwareTest, TheOtherMakersFirmwareComesOnlyFromTheSettings) {
  const std::string ini = dir_ + "/jxw.ini";
  // The settings file does not exist yet, so the lookup must give an empty path instead of
  // failing.
  EXPECT_EQ(GetMplabFirmwarePath(0, ini), "");
  // The file lies outside the firmware folder, so its path can come only from the settings entry.
  Write(dir_ + "/MPL876.HEX", ":00000001FF\n");
  Write(ini, "[ICD Paths]\nMPLAB Firmware=" + dir_ + "/MPL876.HEX\n");
  EXPECT_EQ(GetMplabFirmwarePath(0, ini), dir_ + "/MPL876.HEX");
  EXPECT_TRUE(IsMplabFirmwareAvailable(ini));
  // Revision 64 is not below 32, so the result is empty although the setting names an existing
  // file.
  EXPECT_EQ(GetMplabFirmwarePath(64, ini), "");
}

}  // namespace
}  // namespace jx

namespace jx {
namespace {

// The short texts cover the bounds: "TAV" has no fifth character, and "TAV K" ends exactly where
// the version would start. "TAV Kx 3.1" has the K but not the whole word, so only the K is
// dropped.
TEST(FirmwareVersionText, OneRuleForTheIdeAndTheProgrammer) {
  const struct {
    const char* text;
    const char* version;
  } cases[] = {
      {"TAV 2.15", "2.15"},          {"TAV KORVO 1.02", "1.02"}, {"TAV KORVO 1.02 ", "1.02"},
      {"TAV 2.05 ", "2.05"},         {"TAV ", ""},              {"TAV", ""},
      {"", ""},                      {"TAV K", ""},
      {"TAV KORVO", ""},             {"TAV Kx 3.1", "x 3.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(FirmwareVersionText(c.text), c.version) << '"' << c.text << '"';
}

}  // namespace
}  // namespace jx
