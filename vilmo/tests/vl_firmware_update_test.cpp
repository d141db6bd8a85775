// The firmware update procedure and its choice windows over the scripted library, with firmware
// archives built by GNU tar.
#include <gtest/gtest.h>

#include "common/testsupport/jx_tools.h"
#include "vilmo/tests/vl_fixture.h"

namespace jx::vilmo::test {
namespace {

// Builds an Intel HEX file whose leading ";" lines describe the firmware and the units it suits.
// The tests expect minor "x05" to be shown as v02.05, because the major is fixed at x02. Target
// value 1 is shown as PIC16, and 3 as PIC16 and PIC18. The types are a comma-separated list, and a
// file listing "40,41" fits the unit as the fixture sets it up. The data record must keep its
// checksum: 04+01+02+03+04 is 0E, whose two's complement is F2.
std::string Firmware(const std::string& minor, const std::string& types, const std::string& targets) {
  return ";Firmware for the test unit\n;$\n;FIRMWARE_MAJOR=x02\n;FIRMWARE_MINOR=" + minor + "\n;FIRMWARE_TYPES=" + types +
         "\n;TARGET_TYPES=" + targets + "\n:0400000001020304F2\n:00000001FF\n";
}

class FirmwareUpdate : public VilmoFixture {
 protected:
  // The sources get a folder beside dorn/, which the base constructor has already made, so loose
  // input files stay out of the folder given to the firmware finder.
  void SetUp() override {
    if (!jx::test::ToolOnPath("tar")) JX_MISSING_TOOL() << "tar missing";
    std::filesystem::create_directories(dir_ + "/src");
  }
  // Packs FILES of src/ into dorn/NAME.
  void Pack(const std::string& name, const std::vector<std::string>& files) {
    std::vector<std::string> argv{"tar", "--format=ustar", "-cf", dir_ + "/dorn/" + name};
    // The names are relative to src/, where tar runs, so the members carry no directory part.
    argv.insert(argv.end(), files.begin(), files.end());
    const jx::test::ToolRun run = jx::test::RunTool(argv, dir_ + "/tar.log", dir_ + "/src");
    // A failed ASSERT returns from this helper only; the calling test carries on without a usable
    // archive.
    ASSERT_TRUE(run.ok) << run.output;
  }
};

TEST_F(FirmwareUpdate, TheMakersNewestFileIsSentWithoutTheDialogWhenSoSet) {
  Write("src/pic16.hex", Firmware("x10", "40,41", "1"));
  Write("src/pic18.hex", Firmware("x20", "40,41", "2"));
  Write("src/old.hex", Firmware("x01", "40,41", "1"));
  Write("src/ver.txt", "2.20 spring");
  Pack("update.fw", {"old.hex", "pic16.hex", "pic18.hex", "ver.txt"});
  MainController& main = Connected();
  state_.SetUpdateFirmwareMode(1);
  ui_.answers = {BoxAnswer::kYes, BoxAnswer::kYes};
  main.UpdateFirmwareCommand();
  // The description is asked about, then the update itself.
  ASSERT_EQ(ui_.messages.size(), 2u) << ::testing::PrintToString(ui_.Texts());
  EXPECT_EQ(ui_.messages[0].text, "Firmware for the test unit\n\nAre you sure you want to continue?");
  EXPECT_EQ(ui_.messages[1].text, "Are you sure you want to update your firmware to: " + dir_ + "/dorn/update.fw?");
  ASSERT_EQ(api_.Count("DBG_UPDATE_FIRMWARE"), 1);
  // The member went out as a temporary copy, released afterwards.
  std::string sent;
  // The prefix with its trailing space is 20 characters long, so substr(20) leaves just the path.
  // The count of 1 asserted above means there is a single match.
  for (const std::string& c : api_.calls)
    if (c.rfind("DBG_UPDATE_FIRMWARE ", 0) == 0) sent = c.substr(20);
  EXPECT_NE(sent.find("/jxfw-"), std::string::npos) << sent;
  // An empty path would pass here too, which is why the name is checked first.
  EXPECT_FALSE(std::filesystem::exists(sent));
  EXPECT_EQ(archives_.CacheSize(), 0u);
  EXPECT_EQ(main.status[0], "PIC16F877A");
  EXPECT_FALSE(main.busy);
  // Reconnected before and after.
  EXPECT_EQ(api_.Count("DBG_ESTABLISH_COMMUNICATION"), 4);
}

TEST_F(FirmwareUpdate, TheChoiceListsTheCompatibleFilesAndTheLatestPerFamily) {
  Write("dorn/a.hex", Firmware("x05", "40,41", "1"));
  Write("dorn/b.hex", Firmware("x10", "40,41", "1"));
  Write("dorn/c.hex", Firmware("x07", "40,41", "2"));
  // It has the highest minor number but lists only type 20, so it must appear neither among the
  // files nor as a latest one.
  Write("dorn/d.hex", Firmware("x30", "20", "1"));
  MainController& main = Connected();
  bool shown = false;
  ui_.firmware_selection = [&](FirmwareSelection& s) {
    shown = true;
    EXPECT_EQ(s.files, (std::vector<std::string>{dir_ + "/dorn/a.hex", dir_ + "/dorn/b.hex", dir_ + "/dorn/c.hex"}));
    EXPECT_EQ(s.descriptions[0], "TAV ICDV for PIC16 targets v02.05");
    // These are indexes into files: b.hex (x10) beats a.hex (x05) for PIC16, and c.hex is the only
    // one for PIC18.
    EXPECT_EQ(s.latest, (std::vector<size_t>{1, 2}));
    EXPECT_TRUE(s.tav_enabled && !s.mplab_enabled && s.other_enabled);
    EXPECT_TRUE(s.tav_checked);
    EXPECT_EQ(s.latest_choice, 0);
    // Entry 1 of latest is file index 2, so c.hex is the path expected in the library call below.
    s.ClickLatest(1);
    EXPECT_FALSE(s.combo_enabled || s.tav_checked);
    return true;
  };
  ui_.answers = {BoxAnswer::kYes, BoxAnswer::kYes};
  main.UpdateFirmwareCommand();
  // Without this check, a choice window that never opened would skip the expectations inside the
  // callback unnoticed.
  EXPECT_TRUE(shown);
  EXPECT_TRUE(api_.Called("DBG_UPDATE_FIRMWARE " + dir_ + "/dorn/c.hex"));
}

TEST_F(FirmwareUpdate, AFileForAnotherUnitIsRefused) {
  Write("dorn/wrong.hex", Firmware("x05", "20", "1"));
  MainController& main = Connected();
  ui_.firmware_selection = [&](FirmwareSelection& s) {
    s.ClickOther();
    s.SetOtherFile(dir_ + "/dorn/wrong.hex");
    // The window accepts the file because it exists; the mismatch with the unit's type shows up as
    // the message checked after the command.
    EXPECT_TRUE(s.OkClicked());
    return true;
  };
  main.UpdateFirmwareCommand();
  EXPECT_TRUE(ui_.Shown("The hex file chosen is wrong for the ICD revision."));
  EXPECT_EQ(api_.Count("DBG_UPDATE_FIRMWARE"), 0);
  EXPECT_TRUE(main.enabled["downloadtotarget"]);
}

TEST_F(FirmwareUpdate, AnArchiveWhoseMembersFitAnotherUnitEndsTheCommand) {
  Write("src/other.hex", Firmware("x05", "60", "1"));
  Pack("other.fw", {"other.hex"});
  MainController& main = Connected();
  ui_.firmware_selection = [&](FirmwareSelection& s) {
    s.ClickOther();
    // Nothing is written at this path, so OK must keep the window open and show its message.
    s.SetOtherFile(dir_ + "/missing.fw");
    EXPECT_FALSE(s.OkClicked());
    EXPECT_TRUE(ui_.Shown("Please select a valid firmware file."));
    s.SetOtherFile(dir_ + "/dorn/other.fw");
    s.RefreshDescription();
    // This archive has no ver.txt, the member that supplies the description in the file dialog
    // test below.
    EXPECT_EQ(s.other_description, "");
    return s.OkClicked();
  };
  main.UpdateFirmwareCommand();
  ASSERT_EQ(ui_.member_lists.size(), 1u);
  // The member question is still asked, but its list is empty since the sole member is for type
  // 60.
  EXPECT_TRUE(ui_.member_lists[0].empty());
  EXPECT_EQ(api_.Count("DBG_UPDATE_FIRMWARE"), 0);
}

TEST_F(FirmwareUpdate, AnUnreadableRevisionAsksForTheUnitType) {
  Write("dorn/icdk.hex", Firmware("x05", "0", "1"));
  api_.revision = 0xE5;
  MainController& main = Connected();
  // The answer 0 stands in for the revision and matches the "0" in the file's types, so icdk.hex
  // is offered.
  ui_.icd_types = {std::optional<int>(0)};
  ui_.firmware_selection = [&](FirmwareSelection& s) {
    EXPECT_EQ(s.files, std::vector<std::string>{dir_ + "/dorn/icdk.hex"});
    return false;
  };
  main.UpdateFirmwareCommand();
  EXPECT_EQ(ui_.forms, std::vector<std::string>{"icd selection"});
  // Cancelled in the choice: nothing sent, and the member files are gone.
  EXPECT_EQ(api_.Count("DBG_UPDATE_FIRMWARE"), 0);
  // This time the type question itself is left without an answer.
  ui_.icd_types = {std::nullopt};
  main.UpdateFirmwareCommand();
  EXPECT_EQ(api_.Count("DBG_UPDATE_FIRMWARE"), 0);
}

TEST_F(FirmwareUpdate, TheOtherFileModeTakesAnArchiveMemberFromTheFileDialog) {
  Write("src/v.hex", Firmware("x05", "40,41", "3"));
  Write("src/ver.txt", "release 2.05");
  Pack("pick.fw", {"v.hex", "ver.txt"});
  MainController& main = Connected();
  state_.SetUpdateFirmwareMode(3);
  ui_.files = {dir_ + "/dorn/pick.fw"};
  ui_.members = {std::optional<size_t>(0)};
  ui_.answers = {BoxAnswer::kYes, BoxAnswer::kNo};
  main.UpdateFirmwareCommand();
  ASSERT_EQ(ui_.member_lists.size(), 1u);
  // Only the hex member is listed, not ver.txt, so the scripted index 0 means v.hex.
  EXPECT_EQ(ui_.member_lists[0], std::vector<std::string>{"TAV ICDV for PIC16, PIC18 targets v02.05"});
  // "No" to the last question: nothing is sent.
  EXPECT_EQ(api_.Count("DBG_UPDATE_FIRMWARE"), 0);
  EXPECT_EQ(ui_.file_requests[0].title, "Update ICD Firmware");
  FirmwareSelection& s = *main.firmware_selection;
  s.SetOtherFile(dir_ + "/dorn/pick.fw");
  s.RefreshDescription();
  EXPECT_EQ(s.other_description, "TAV Firmware release 2.05");
  // One file name with two empty companion lists must be rejected by an exception.
  EXPECT_THROW(s.UpdateTAVList({"a"}, {}, {}), std::logic_error);
}

TEST_F(FirmwareUpdate, AFailedUpdateShowsTheLibrarysText) {
  Write("dorn/f.hex", Firmware("x05", "40,41", "1"));
  MainController& main = Connected();
  state_.SetUpdateFirmwareMode(1);
  api_.fail["DBG_UPDATE_FIRMWARE"] = "Cannot start firmware reload: No response from the ICD";
  ui_.answers = {BoxAnswer::kYes, BoxAnswer::kYes};
  main.UpdateFirmwareCommand();
  EXPECT_TRUE(ui_.Shown("Cannot start firmware reload: No response from the ICD"));
  // A connection that cannot be made again ends the program.
  bool closed = false;
  main.request_close = [&] { closed = true; };
  // Set only now, because Connected() above expects its own connection to succeed.
  api_.fail["DBG_ESTABLISH_COMMUNICATION"] = "gone";
  ui_.interactive = false;
  main.UpdateFirmwareCommand();
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace jx::vilmo::test
