// The programmer's start, library choice, connection, state model, messages and main-window logic
// over the scripted library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_files_read.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_file_events.h"
#include "common/testsupport/jx_tools.h"
#include "vilmo/core/vl_command_line.h"
#include "vilmo/core/vl_instance.h"
#include "vilmo/core/vl_warning.h"
#include "vilmo/tests/vl_fixture.h"

namespace jx::vilmo::test {
namespace {

TEST(CommandLine, SwitchesInTheirOrderAndLaterOnesWin) {
  const CommandLine cl = ParseCommandLine({"/raall.hex", "/RDee.hex", "-Tfirst.hex", "\\tsecond.hex", "+debuglog",
                                           "+s", "+U", "+t", "+L", "+SERIALCHECK7", "/R", "-T", "other"});
  EXPECT_EQ(cl.read_all_file, "all.hex");
  EXPECT_EQ(cl.read_eeprom_file, "ee.hex");
  EXPECT_EQ(cl.download_file, "second.hex");
  EXPECT_TRUE(cl.debug_log && cl.force_serial && cl.force_usb && cl.troubleshooter && cl.batch_log);
  EXPECT_EQ(cl.serial_check_port, 7);
  EXPECT_TRUE(cl.IsBatch());
  EXPECT_EQ(ParseCommandLine({"+serialcheckX"}).serial_check_port, 0);
  EXPECT_EQ(ParseCommandLine({"/T\"quoted\""}).download_file, "\"quoted\"");
  EXPECT_FALSE(ParseCommandLine({"+S", "+T"}).IsBatch());
}

TEST(SingleInstance, ThePrivateFolderIsUsedOnlyWhenItIsTheUsersOwnAndClosed) {
  // Without XDG_RUNTIME_DIR the folder is <tmp>/vilmo-<uid>; another user can plant something
  // there first (a folder of his own with a lock he holds kept the program from ever starting).
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = runtime ? runtime : "";
  unsetenv("XDG_RUNTIME_DIR");
  const std::string tmp = jx::test::MakeTempDir("vilmoruntime");
  const std::string folder = tmp + "/vilmo-" + std::to_string(getuid());
  const bool root = getuid() == 0;
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string why;  // empty: the folder is used
  };
  const Case cases[] = {
      {"none yet: made private", [] {}, ""},
      {"none yet, under a umask that takes the owner's bits", [] { umask(0277); }, ""},
      {"the user's own, private", [&] { mkdir(folder.c_str(), 0700); }, ""},
      {"the user's own, open to all",
       [&] {
         mkdir(folder.c_str(), 0700);
         chmod(folder.c_str(), 0777);
       },
       "The folder " + folder + " is open to other users (mode 0777, not 0700)"},
      {"a link to a private folder",
       [&] {
         mkdir((tmp + "/elsewhere").c_str(), 0700);
         symlink((tmp + "/elsewhere").c_str(), folder.c_str());
       },
       folder + " is not a folder (a link or a file stands there)"},
      {"a file", [&] { std::ofstream(folder) << "x"; }, folder + " is not a folder (a link or a file stands there)"},
      {"another user's, private, with his lock in it",
       [&] {
         mkdir(folder.c_str(), 0700);
         std::ofstream(folder + "/vilmo-instance.lock") << "";
         if (chown((folder + "/vilmo-instance.lock").c_str(), 65534, 65534) != 0 ||
             chown(folder.c_str(), 65534, 65534) != 0)
           std::filesystem::remove_all(folder);
       },
       root ? "The folder " + folder + " belongs to another user (user id 65534)" : ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(tmp + "/elsewhere");
    const mode_t mask = umask(022);
    umask(mask);
    c.plant();
    std::string why;
    const std::string got = InstanceGuard::RuntimeDir(why, tmp);
    umask(mask);
    EXPECT_EQ(why, c.why) << c.what;
    EXPECT_EQ(got, c.why.empty() ? folder : std::string()) << c.what;
    if (!c.why.empty()) continue;
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0) << c.what;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
    // The first copy holds the lock there; a second finds it held.
    InstanceGuard first, second;
    EXPECT_TRUE(first.Acquire(got)) << c.what;
    EXPECT_FALSE(second.Acquire(got)) << c.what;
  }
  std::filesystem::remove_all(tmp);
  if (runtime) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

struct Recorder : TargetStateListener {
  std::vector<std::string> events;
  void RunningChanged(bool r) override { events.push_back(r ? "running" : "stopped"); }
  void StatusMessageChanged(const std::string& t) override { events.push_back("status " + t); }
  void OptionsChanged() override { events.push_back("options"); }
  void ModesChanged() override { events.push_back("modes"); }
  void AppearanceChanged() override { events.push_back("appearance"); }
};

TEST(TargetStateModel, ListenersHearWhatChanged) {
  TargetState state;
  state.SetRunning(true);
  Recorder r;
  state.AddListener(&r);
  EXPECT_EQ(r.events, std::vector<std::string>{"running"});
  r.events.clear();
  state.SetEraseMode(state.EraseMode);
  state.SetBackgroundPicture(state.BackgroundPicture);
  state.SetTargetMessagePos(state.TargetMessageX, 5);
  state.SetStatusMessage("a");
  state.SetStatusMessage("a");
  state.SetCpuFuseWarning(false);
  EXPECT_EQ(r.events, (std::vector<std::string>{"modes", "appearance", "status a", "options"}));
  EXPECT_EQ(ConnectionSection("COM2"), "ICD-KLINK");
  EXPECT_EQ(ConnectionSection("TAV ICD-V40"), "ICD-VLINK");
}

TEST(RecentFiles, FiveNewestFirst) {
  MruList mru;
  for (const char* f : {"a", "b", "c", "d", "e"}) mru.Add(f);
  mru.Add("f");
  EXPECT_EQ(mru.Items(), (std::vector<std::string>{"f", "e", "d", "c", "b"}));
  mru.Add("C");
  EXPECT_EQ(mru.Items(), (std::vector<std::string>{"C", "f", "e", "d", "b"}));
  const std::string dir = jx::test::MakeTempDir("mru");
  {
    std::ofstream(dir + "/jxw.ini") << "[ICDMRU]\nCount=2\nItem0=x.hex\n[Big]\nCount=99\nItem0=1\n";
  }
  IniFile ini(dir + "/jxw.ini");
  mru.LoadFromIni(ini, "ICDMRU");
  EXPECT_EQ(mru.Items(), (std::vector<std::string>{"x.hex", ""}));
  mru.LoadFromIni(ini, "Big");
  EXPECT_EQ(mru.Count(), 5u);
  mru.LoadFromIni(ini, "Missing");
  EXPECT_EQ(mru.Count(), 5u);
  // Saved over the list the file holds (another copy's entry, x.hex, stays): each entry once,
  // never more than the list holds.
  ASSERT_TRUE(mru.SaveToIni(ini, "ICDMRU"));
  EXPECT_EQ(IniFile(dir + "/jxw.ini").ReadString("ICDMRU", "Count", ""), "3");
  EXPECT_EQ(IniFile(dir + "/jxw.ini").ReadString("ICDMRU", "Item0", ""), "x.hex");
  // A file name with a line break (which would add lines to the settings file) is used but not
  // remembered; other bytes are kept as they are.
  mru.Add("/w/a\n[ICD-KLINK]\nPORT=/dev/evil\n.hex");
  mru.Add("/w/[ICD-KLINK]=\xe9.hex");
  ASSERT_TRUE(mru.SaveToIni(ini, "ICDMRU"));
  IniFile back(dir + "/jxw.ini");
  EXPECT_EQ(back.ReadSections(), (std::vector<std::string>{"Big", "ICDMRU"}));
  EXPECT_EQ(back.ReadString("ICDMRU", "Item0", ""), "/w/[ICD-KLINK]=\xe9.hex");
}

class Programmer : public VilmoFixture {
 protected:
  // The stand-in is an early 40 MHz unit, which the supply warning (on by default) asks about
  // before every download; the tests of other checks switch it off.
  void NoSupplyWarning() { state_.SetLowVoltageWarning(false); }
};

TEST_F(Programmer, TheBatchLogTakesErrorMessagesButStillAsksQuestions) {
  messages_.SetBatchLog(true);
  ASSERT_TRUE(messages_.OpenBatchErrorFile(dir_ + "/vilmo", FilesRead("download")));
  messages_.Error("Bad file format or checksum");
  messages_.Box("Target test passed", "ICD");
  ui_.answers.push_back(BoxAnswer::kYes);
  EXPECT_TRUE(messages_.YesNo("Continue?", "ICD Error"));
  EXPECT_EQ(jx::test::ReadText(dir_ + "/vilmo/error.txt"), "Bad file format or checksum\n");
  EXPECT_EQ(ui_.Texts(), (std::vector<std::string>{"Target test passed", "Continue?"}));
  // Without +L the file is made empty and the message is shown.
  Messages plain(ui_);
  ASSERT_TRUE(plain.OpenBatchErrorFile(dir_ + "/vilmo", FilesRead("download")));
  plain.Error("shown");
  EXPECT_EQ(jx::test::ReadText(dir_ + "/vilmo/error.txt"), "");
  EXPECT_TRUE(ui_.Shown("shown"));
}

TEST_F(Programmer, AnAutomaticConnectionRemembersThePortAndReadsTheUnit) {
  WriteIni("[ICD-K-DEBUGGER]\nICD-KIND=0\n[ICD-VLINK]\nPORT=nothing like it\n");
  libs_.loaded[LibrarySet::kSerial] = false;
  MainController& main = Connected();
  EXPECT_EQ(libs_.Active(), LibrarySet::kUsb);
  // The remembered library (0, serial) was tried first, then the USB build.
  EXPECT_EQ(libs_.selections, (std::vector<int>{0, 1}));
  EXPECT_TRUE(api_.Called("DBG_SET_DIRECTORY " + std::string(JX_STAGE_DIR) + "/utils/devices.dat"));
  const IniFile ini(dir_ + "/jxw.ini");
  EXPECT_EQ(ini.ReadString("ICD-VLINK", "PORT", ""), "TAV ICD-V40");
  EXPECT_EQ(ini.ReadString("ICD-VLINK", "BAUD_RATE", ""), "250000");
  EXPECT_EQ(ini.ReadString("ICD-K-DEBUGGER", "ICD-KIND", ""), "1");
  EXPECT_EQ(main.connection.IcdKind, kKindPacket);
  EXPECT_TRUE(main.connection.FirmwareV2);
  EXPECT_EQ(main.status[0], "PIC16F877A");
  EXPECT_EQ(main.status[3], "TAV 2.15 Rev #65 for PIC16 PIC18 DSPIC");
  EXPECT_EQ(main.status[4], "USB - 250000");
  EXPECT_EQ(main.label_text, "Targets Supported: PIC16 and PIC18");
  EXPECT_TRUE(main.enabled["runprogram"]);
  EXPECT_FALSE(main.enabled["checkcomm"]);
}

TEST_F(Programmer, FirmwareTextsGiveTheConnectionKind) {
  struct Case {
    const char* text;
    uint8_t kind;
    bool production, v2;
  } cases[] = {{"TAV 2.15", kKindPacket, false, true}, {"TAV 1.05", kKindPacket, false, false},
               {"MC 1.0", kKindMc, false, false},      {"Unknown", kKindReload, false, false},
               {"TAV KORVO 1.0", kKindPacket, true, false}, {"", kKindReload, false, false}};
  for (const Case& c : cases) {
    ConnectionInfo info;
    ClassifyFirmware(c.text, info);
    EXPECT_EQ(info.IcdKind, c.kind) << c.text;
    EXPECT_EQ(info.ProductionUnit, c.production) << c.text;
    EXPECT_EQ(info.FirmwareV2, c.v2) << c.text;
  }
  EXPECT_EQ(FirmwareVersionText("TAV 2.15"), "2.15");
  EXPECT_EQ(FirmwareVersionText("TAV KORVO 1.02 "), "1.02");
  EXPECT_EQ(LibrarySection("ICD-K LINK"), "ICD-K_LINK");
}

TEST_F(Programmer, AUnitAskingForItsFirmwareConnectsAt19200AndOffersOnlyTheUpdate) {
  api_.options = {"ICD F/W;SR;;Unknown;", "Processor;SR;;;", "Baud Rate;IR;;250000;"};
  MainController& main = Connected();
  EXPECT_EQ(main.connection.IcdKind, kKindReload);
  EXPECT_EQ(main.connection.BaudRate, 19200);
  EXPECT_EQ(main.status[3], "TAV");
  EXPECT_EQ(main.status[0], "Reload firmware");
  main.EnableControls(true);
  EXPECT_TRUE(ui_.Shown("Current TAV firmware needs reloading"));
  for (const auto& [name, on] : main.enabled) {
    const bool expected = name == "downloadnewfirmware" || name == "configureserialport" || name == "Panel1";
    EXPECT_EQ(on, expected) << name;
  }
}

TEST_F(Programmer, WithoutAUsbBuildTheConnectionFindsNoDebugger) {
  WriteIni("[ICD-K-DEBUGGER]\nICD-KIND=0\n");
  libs_.loaded[LibrarySet::kUsb] = false;
  libs_.loaded[LibrarySet::kSerial] = false;
  CommandLine args;
  args.force_usb = true;
  VilmoProgram& p = Program(args);
  p.Main().Create();
  EXPECT_FALSE(p.Main().Connect(true));
  EXPECT_TRUE(ui_.Shown("Cannot find debuggers"));
  EXPECT_EQ(libs_.selections, (std::vector<int>{1, 0, 1}));
}

TEST_F(Programmer, AFailedAutomaticConnectionShowsTheDialogOrFailsInABatchRun) {
  api_.fail["DBG_ESTABLISH_COMMUNICATION"] = "No ICD found";
  libs_.serial_ports = {2};
  VilmoProgram& p = Program();
  p.Main().Create();
  bool shown = false;
  ui_.connection_dialog = [&](ConnectionDialog& dialog) {
    shown = true;
    EXPECT_EQ(dialog.port_items, (std::vector<std::string>{"TAV ICD-V40", "COM2"}));
    // A USB unit: the rate is an edit box showing 250000, disabled.
    dialog.port_text = "TAV ICD-V40";
    dialog.PortChanged();
    EXPECT_EQ(dialog.baud_text, "250000");
    EXPECT_FALSE(dialog.baud_enabled);
    dialog.port_text = "COM2";
    dialog.PortChanged();
    EXPECT_EQ(dialog.baud_text, "115200");
    EXPECT_TRUE(dialog.baud_enabled);
    dialog.baud_text = "fast";
    EXPECT_FALSE(dialog.ConnectClicked());
    dialog.baud_text = "115200";
    EXPECT_FALSE(dialog.ConnectClicked());
    api_.fail.erase("DBG_ESTABLISH_COMMUNICATION");
    EXPECT_TRUE(dialog.ConnectClicked());
    return true;
  };
  EXPECT_TRUE(p.Main().Connect(true));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(ui_.Shown("Invalid Baud Rate"));
  EXPECT_TRUE(ui_.Shown("Could not connect: No ICD found"));
  EXPECT_EQ(libs_.Active(), LibrarySet::kSerial);
  EXPECT_EQ(p.Main().status[4], "250000 - COM2");
  EXPECT_EQ(IniFile(dir_ + "/jxw.ini").ReadString("ICD-KLINK", "PORT", ""), "COM2");

  // Nobody can pick a port in a batch run.
  ui_.interactive = false;
  ui_.messages.clear();
  api_.fail["DBG_ESTABLISH_COMMUNICATION"] = "No ICD found";
  EXPECT_FALSE(p.Main().Connect(true));
  EXPECT_TRUE(ui_.Shown("Could not connect: No ICD found"));
}

TEST_F(Programmer, AReadOnlySettingsFileLeavesTheProgramUnconnected) {
  // A folder in the settings file's place cannot be written, even by root.
  std::filesystem::remove(dir_ + "/jxw.ini");
  std::filesystem::create_directories(dir_ + "/jxw.ini");
  VilmoProgram& p = Program();
  p.Main().Create();
  EXPECT_FALSE(p.Main().Connect(true));
  EXPECT_TRUE(ui_.Shown("Could not write to the ini file. Make sure " + dir_ + "/jxw.ini is not read-only."));
}

TEST_F(Programmer, UnreadableSupportedTargetsCountAsBothFamilies) {
  api_.fail["DBG_GET_SUPPORTED_TARGETS"] = "no";
  MainController& main = Connected();
  EXPECT_EQ(api_.Count("DBG_GET_SUPPORTED_TARGETS"), 2);
  EXPECT_EQ(main.connection.SupportedTargets, 6);
  EXPECT_EQ(main.connection.SupportedTargets2, 3);
}

TEST_F(Programmer, AProductionProgrammerIsRefused) {
  api_.options = {"ICD F/W;SR;;TAV KORVO 1.0;", "Processor;SR;;;", "Baud Rate;IR;;250000;"};
  VilmoProgram& p = Program();
  p.Main().Create();
  int shown = 0;
  ui_.connection_dialog = [&](ConnectionDialog& dialog) {
    dialog.closed_ok = true;
    return ++shown < 2;
  };
  EXPECT_FALSE(p.Main().Connect(true));
  EXPECT_TRUE(ui_.Shown("ICD software will not connect to Korvo unit Choose a icd unit"));
  EXPECT_EQ(shown, 2);
}

TEST_F(Programmer, AMcp250xxPartForcesItsModesAndCannotRun) {
  api_.options[1] = "Processor;SR;;MCP250XX;";
  api_.target = "MCP250XX";
  MainController& main = Connected();
  EXPECT_EQ(state_.ProgramMode, 0);
  EXPECT_EQ(state_.EraseMode, 2);
  EXPECT_FALSE(main.enabled["runprogram"]);
  EXPECT_TRUE(main.enabled["testtarget"]);
  EXPECT_EQ(main.status[1], "Fast (5V only)");
  EXPECT_EQ(main.status[2], "No Erase");
  // The forced modes are the part's own: the library is not asked to switch to them.
  EXPECT_FALSE(api_.Called("DBG_SET_ERASE_MODE 2 0"));
}

TEST_F(Programmer, ARefusedModeFallsBackAndIsStored) {
  api_.accepts_modes = [](int erase, int program) { return !(erase == 2 && program == 1); };
  WriteIni("[EraseSettings]\nEraseMode=deNoErase\n[ProgramSettings]\nProgramMode=pmEraseProgram\n");
  MainController& main = Connected();
  state_.SetEraseMode(2);
  state_.SetProgramMode(1);
  main.ApplyTargetModes();
  EXPECT_TRUE(api_.Called("DBG_SET_ERASE_MODE 2 1"));
  EXPECT_TRUE(api_.Called("DBG_SET_ERASE_MODE 0 0"));
  EXPECT_EQ(state_.EraseMode, 0);
  EXPECT_EQ(state_.ProgramMode, 0);
  struct Case {
    int erase, program, fallback_erase, fallback_program;
  } cases[] = {{2, 0, 0, 0}, {2, 1, 0, 0}, {0, 1, 0, 0}, {1, 0, 1, 1}};
  for (const Case& c : cases) {
    int e = c.erase, p = c.program;
    EraseModeFallback(e, p);
    EXPECT_EQ(e, c.fallback_erase);
    EXPECT_EQ(p, c.fallback_program);
  }
  EXPECT_EQ(ParseEraseMode("DENOERASE"), 2);
  EXPECT_EQ(ParseEraseMode("anything"), 0);
  EXPECT_EQ(ParseProgramMode("pmProgramOnly"), 0);
}

TEST_F(Programmer, ADownloadWithDifferencesShowsThemAndFails) {
  MainController& main = Connected();
  NoSupplyWarning();
  const std::string hex = Write("prog.hex", ":020000000028D6\n:00000001FF\n;PIC16F877A\n");
  api_.verification = "000002C3\t5A\tA5\t\r\n";
  EXPECT_FALSE(main.DownloadFile(hex));
  ASSERT_EQ(ui_.verifications.size(), 1u);
  EXPECT_EQ(ui_.verifications[0], api_.verification);
  EXPECT_FALSE(ui_.Shown("Download completed. 100% success."));
  api_.verification.clear();
  state_.SetDownloadCompleteMessage(true);
  EXPECT_TRUE(main.DownloadFile(hex));
  EXPECT_TRUE(ui_.Shown("Download completed. 100% success."));
  EXPECT_EQ(main.mru.Item(0), hex);
  EXPECT_FALSE(main.busy);
}

TEST_F(Programmer, CancelInTheProgressWindowStopsTheDownload) {
  MainController& main = Connected();
  NoSupplyWarning();
  const std::string hex = Write("prog.hex", ":020000000028D6\n:00000001FF\n");
  // The first report shows the window; Cancel is pressed before the second.
  EXPECT_TRUE(main.ShowDownloadProgress(0, true, "Write Data: prog.hex"));
  EXPECT_TRUE(main.progress.visible);
  main.CancelProgress();
  EXPECT_FALSE(main.ShowDownloadProgress(10, true, "Write Data: prog.hex"));
  EXPECT_FALSE(main.progress.visible);
  main.progress = ProgressView();
  api_.fail["DBG_DOWNLOAD_TO_TARGET"] = "Canceled by the user";
  EXPECT_FALSE(main.DownloadFile(hex));
  EXPECT_TRUE(ui_.Shown("Canceled by the user"));
}

TEST_F(Programmer, CodeTargetsAreCheckedBeforeTheDownload) {
  MainController& main = Connected();
  NoSupplyWarning();
  // No part named in the file: nothing is detected.
  const std::string plain = Write("plain.hex", ":020000000028D6\n:00000001FF\n");
  const size_t before = api_.Count("DBG_GET_TARGET_NAME");
  EXPECT_TRUE(main.DownloadFile(plain));
  EXPECT_EQ(api_.Count("DBG_GET_TARGET_NAME"), static_cast<int>(before));
  // Another part than the one detected: asked, and No stops.
  const std::string other = Write("other.hex", ":020000000028D6\n:00000001FF\n;PIC16F877\n");
  ui_.answers.push_back(BoxAnswer::kNo);
  EXPECT_FALSE(main.DownloadFile(other));
  EXPECT_TRUE(ui_.Shown("The detected target name: PIC16F877A does not match the code's target: PIC16F877. Do you want to "
                        "continue anyway?"));
  EXPECT_EQ(api_.Count("DBG_DOWNLOAD_TO_TARGET"), 1);
  // A part without a device ID is assigned by its database name.
  const std::string no_id = Write("noid.hex", ":020000000028D6\n:00000001FF\n;PIC16F84\n");
  ui_.answers.push_back(BoxAnswer::kYes);
  EXPECT_TRUE(main.DownloadFile(no_id)) << ::testing::PrintToString(ui_.Texts());
  EXPECT_TRUE(api_.Called("DBG_FORCE_CHIP PIC16F84") || ui_.Shown("Code's target not valid"));
  EXPECT_TRUE(ChipHasNoDeviceId("PIC16C74"));
  EXPECT_FALSE(ChipHasNoDeviceId("PIC16F877"));
  EXPECT_FALSE(ChipHasNoDeviceId("C16F877"));
  EXPECT_TRUE(ChipHasNoDeviceId("PIC12F508"));
  // Detection failing names the firmware's families.
  api_.fail["DBG_GET_TARGET_NAME"] = "Could not detect target chip";
  EXPECT_FALSE(main.DownloadFile(other));
  const std::string text = ui_.messages.back().text;
  EXPECT_EQ(text.rfind("Could not detect target chip\n\nTarget detection problems", 0), 0u) << text;
  EXPECT_NE(text.find("following targets:\nPIC16 PIC18 \n\nTo use firmware"), std::string::npos) << text;
}

TEST_F(Programmer, TheSupplyIsMeasuredOnlyInFastModeWithTheWarningOn) {
  // A 40 MHz USB unit of revision 5 measures its supply.
  api_.revision = 0x65;
  MainController& main = Connected();
  const std::string hex = Write("prog.hex", ":020000000028D6\n:00000001FF\n");
  state_.SetLowVoltageWarning(false);
  state_.SetProgramMode(0);
  EXPECT_TRUE(main.DownloadFile(hex)) << ::testing::PrintToString(ui_.Texts());
  EXPECT_EQ(api_.Count("DBG_READ_VDD"), 0);
  state_.SetLowVoltageWarning(true);
  state_.SetProgramMode(1);
  EXPECT_TRUE(main.DownloadFile(hex));
  EXPECT_EQ(api_.Count("DBG_READ_VDD"), 0);
  state_.SetProgramMode(0);
  api_.vdd = 4.2;
  EXPECT_TRUE(main.DownloadFile(hex));
  EXPECT_EQ(api_.Count("DBG_READ_VDD"), 1);
  EXPECT_TRUE(ui_.messages.empty());
  api_.vdd = 3.9;
  ui_.answers = {BoxAnswer::kYes, BoxAnswer::kYes};
  EXPECT_TRUE(main.DownloadFile(hex));
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_NE(ui_.messages[0].text.find("erased at using bulk erase"), std::string::npos);
  EXPECT_NE(ui_.messages[1].text.find("The current voltage level is: 3.90\n"), std::string::npos) << ui_.messages[1].text;
  EXPECT_EQ(ui_.messages[1].caption, "ICD Warning");
  ui_.answers = {BoxAnswer::kNo};
  EXPECT_FALSE(main.DownloadFile(hex));
  // An early 40 MHz unit cannot measure: it is warned about without a measurement.
  api_.revision = 0x62;
  ui_.messages.clear();
  ui_.answers = {BoxAnswer::kYes, BoxAnswer::kNo};
  const int reads = api_.Count("DBG_READ_VDD");
  EXPECT_FALSE(main.DownloadFile(hex));
  EXPECT_EQ(api_.Count("DBG_READ_VDD"), reads);
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_EQ(ui_.messages[1].text.rfind("**WARNING**\nThe current program mode is set to fast.\nFast mode only works with 5V devices. \n", 0), 0u);
}

TEST_F(Programmer, TheBurnTimeIdGoesIntoTheImageAndTheLogAfterTheDownload) {
  MainController& main = Connected();
  NoSupplyWarning();
  const std::string hex =
      Write("serial.hex", ";BURNTIME 10,11 BINARY NEXT=\"258\" LOG=burn.log\n:020000000028D6\n:00000001FF\n;PIC16F877A\n");
  EXPECT_TRUE(main.DownloadFile(hex));
  // The field at byte 0x10 of a 14-bit part's HEX file is its program word 8.
  EXPECT_TRUE(api_.Called("DBG_MODIFY_ROM 8 02340134")) << ::testing::PrintToString(api_.calls);
  EXPECT_NE(jx::test::ReadText(hex).find("NEXT=\"259\""), std::string::npos);
  const std::vector<std::string> lines = SplitLines(jx::test::ReadText(dir_ + "/burn.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\t" + hex + "\tID value: 258"), std::string::npos) << lines[0];
  // A failed download still uses the value up, and its line says so.
  api_.fail["DBG_DOWNLOAD_TO_TARGET"] = "No response from the ICD";
  EXPECT_FALSE(main.DownloadFile(hex));
  const std::vector<std::string> more = SplitLines(jx::test::ReadText(dir_ + "/burn.log"));
  ASSERT_EQ(more.size(), 2u);
  EXPECT_NE(more[1].find("ID value: 259\tNOT PROGRAMMED"), std::string::npos) << more[1];
  EXPECT_NE(jx::test::ReadText(hex).find("NEXT=\"260\""), std::string::npos);
}

TEST_F(Programmer, AMissingIdIsAskedForUntilItFits) {
  MainController& main = Connected();
  NoSupplyWarning();
  Write("list.txt", "");
  const std::string hex = Write("list.hex", ";BURNTIME 0,0 BINARY LISTFILE=list.txt\n:020000000028D6\n:00000001FF\n");
  ui_.burn_answers = {std::string("300"), std::string("7")};
  EXPECT_TRUE(main.DownloadFile(hex));
  ASSERT_EQ(ui_.burn_prompts.size(), 2u);
  EXPECT_EQ(ui_.burn_prompts[0], "There is a missing or invalid ID code. Please provide one.||decimal");
  EXPECT_TRUE(ui_.Shown("The ID code is too big for the memory location"));
  EXPECT_TRUE(api_.Called("DBG_MODIFY_ROM 0 0734"));
  // Without anybody to ask, the download does not go on.
  ui_.burn_answers.clear();
  EXPECT_FALSE(main.DownloadFile(hex));
  EXPECT_EQ(api_.Count("DBG_DOWNLOAD_TO_TARGET"), 1);
}

TEST_F(Programmer, RunHaltAndTheTests) {
  MainController& main = Connected();
  main.RunCommand();
  EXPECT_TRUE(state_.Running);
  EXPECT_EQ(main.run_caption, "Stop Program");
  main.RunCommand();
  EXPECT_FALSE(state_.Running);
  EXPECT_TRUE(api_.Called("DBG_HALT"));
  api_.fail["DBG_RUN"] = "Could not run";
  main.RunCommand();
  EXPECT_FALSE(state_.Running);
  EXPECT_TRUE(ui_.Shown("Could not run"));
  main.TestTargetCommand();
  EXPECT_TRUE(ui_.Shown("Target test passed"));
  api_.fail["DBG_TEST_TARGET"] = "Could not detect target chip";
  main.TestTargetCommand();
  EXPECT_EQ(main.status[0], "Not Detected");
  main.TestIcdCommand();
  EXPECT_TRUE(ui_.Shown("ICD test passed"));
  main.CheckCommCommand();
  EXPECT_TRUE(api_.Called("DBG_TEST_COMM 0"));
  EXPECT_TRUE(ui_.Shown("Port result: ok"));
  main.HelpCommand();
  EXPECT_EQ(ui_.forms.back(), "help " + dir_ + "/dorn/vilmo/index.html");
}

TEST_F(Programmer, ThePictureSettingsFollowTheConnection) {
  WriteIni("[ICD-VLINK]\nTarget Message Text=For %T and %t\nTarget Message X=10\nLeft=5\n");
  MainController& main = Connected();
  EXPECT_EQ(main.label_text, "For PIC16 and PIC18 and PIC16 and PIC18");
  EXPECT_EQ(main.label_x, 10);
  EXPECT_EQ(main.label_y, 114);
  EXPECT_EQ(main.window_left, 5);
  EXPECT_EQ(state_.BackgroundPicture, dir_ + "/vilmo/spbu.bmp");
  EXPECT_TRUE(main.label_visible);
  main.busy = false;
  main.Close();
  const IniFile ini(dir_ + "/jxw.ini");
  EXPECT_EQ(ini.ReadString("ICD-VLINK", "Target Message Text", ""), "For %T and %t");
  // The Advanced window's options are kept with the connection too.
  EXPECT_EQ(ini.ReadString("ICD-VLINK", "CPU_FUSE_WARNING", ""), "True");
  // The install tree's folders are stored relative to it, so a moved or copied tree opens its own.
  EXPECT_EQ(ini.ReadString("ICD Paths", "Last Path", ""), "vilmo/");
  EXPECT_EQ(ini.ReadString("ICD-VLINK", "BMP", ""), "vilmo/spbu.bmp");
  EXPECT_TRUE(api_.Called("DBG_DISCONNECT"));
}

// Vilmo reads its settings once, at its start; another program (the IDE, a second Vilmo) may
// store settings of its own while it runs. Its close writes what Vilmo changed over the file as
// it is then: the other program's folder, list entries, picture text and keys stay, and the file
// Vilmo used goes to the top of the list.
TEST_F(Programmer, TheCloseKeepsWhatAnotherProgramStoredMeanwhile) {
  WriteIni("[ICD-VLINK]\nTarget Message Text=old\n[ICD Paths]\nLast Path=/first/\n[ICDMRU]\nCount=1\nItem0=/w/old.hex\n");
  MainController& main = Connected();
  main.mru.Add("/w/mine.hex");
  {
    IniFile other(dir_ + "/jxw.ini");
    MruList theirs;
    theirs.LoadFromIni(other, "ICDMRU");
    theirs.Add("/w/theirs.hex");
    ASSERT_TRUE(theirs.SaveToIni(other, "ICDMRU"));
    ASSERT_TRUE(other.WriteString("ICD Paths", "Last Path", "/second/"));
    ASSERT_TRUE(other.WriteString("ICD-VLINK", "Target Message Text", "theirs"));
    ASSERT_TRUE(other.WriteString("jxwform", "top", "77"));
  }
  main.busy = false;
  main.Close();
  const IniFile ini(dir_ + "/jxw.ini");
  EXPECT_EQ(ini.ReadString("ICD Paths", "Last Path", ""), "/second/");
  EXPECT_EQ(ini.ReadString("ICD-VLINK", "Target Message Text", ""), "theirs");
  EXPECT_EQ(ini.ReadString("jxwform", "top", ""), "77");
  MruList after;
  after.LoadFromIni(ini, "ICDMRU");
  EXPECT_EQ(after.Items(), (std::vector<std::string>{"/w/mine.hex", "/w/theirs.hex", "/w/old.hex"}));
  // What Vilmo changed itself is written over the other program's value.
  EXPECT_EQ(ini.ReadString("ICD-VLINK", "PORT", ""), "TAV ICD-V40");
}

// Each save of Vilmo's settings writes the settings file once, whole (one replacement, never
// one per key nor a write in place), over the file as it is then: what another program stored
// stays.
TEST_F(Programmer, EachSaveOfTheSettingsReplacesTheFileOnceAndKeepsWhatAnotherProgramStored) {
  const std::string settings = dir_ + "/jxw.ini";
  jx::test::FileEvents events(dir_);
  ASSERT_TRUE(events.Watching());
  MainController* main = &Connected();
  struct SaveCase {
    const char* name;
    std::function<void()> save;
    std::vector<std::vector<std::string>> stored;  // section, key, value
  };
  const std::vector<SaveCase> cases = {
      {"connection choice",
       [&] {
         ConnectionDialog& dialog = main->Dialog();
         dialog.port_text = "TAV ICD-V41";
         dialog.baud_text = "125000";
         EXPECT_TRUE(dialog.ConnectClicked());
       },
       {{"ICD-VLINK", "PORT", "TAV ICD-V41"}, {"ICD-VLINK", "BAUD_RATE", "125000"}, {"ICD-K-DEBUGGER", "ICD-KIND", "1"}}},
      {"target settings",
       [&] {
         state_.SetTargetMessageText("For %t");
         main->SaveTargetSettings();
       },
       {{"ICD-VLINK", "Target Message Text", "For %t"}, {"ICD-VLINK", "Target Message X", "208"},
        {"ICD-VLINK", "CPU_FUSE_WARNING", "True"}, {"ICD-VLINK", "Download Complete Message", "False"}}},
      {"close",
       [&] {
         main->mru.Add("/w/mine.hex");
         state_.SetTargetMessageText("Mine: %t");
         main->busy = false;
         main->Close();
       },
       {{"ICDMRU", "Item0", "/w/mine.hex"}, {"ICD Paths", "Last Path", "vilmo/"},
        {"ICD-VLINK", "Target Message Text", "Mine: %t"}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const SaveCase& save = cases[i];
    SCOPED_TRACE(save.name);
    const std::string theirs = "key" + std::to_string(i);
    ASSERT_TRUE(IniFile(settings).WriteString("other program", theirs, "kept"));
    events.Take("jxw.ini");
    save.save();
    EXPECT_EQ(events.Take("jxw.ini"), (jx::test::FileEvents::Counts{1, 0}));
    const IniFile now(settings);
    EXPECT_EQ(now.ReadString("other program", theirs, ""), "kept");
    for (const std::vector<std::string>& key : save.stored)
      EXPECT_EQ(now.ReadString(key[0], key[1], ""), key[2]) << key[0] << "/" << key[1];
  }
}

TEST_F(Programmer, TheLibrarysWarningsFollowTheSetting) {
  state_.CpuFuseWarning = false;
  EXPECT_EQ(AnswerLibraryWarning(state_, ui_, "CPU mode", "Warning"), 0);
  EXPECT_TRUE(ui_.warnings.empty());
  state_.SetCpuFuseWarning(true);
  ui_.warning_answers = {false};
  EXPECT_EQ(AnswerLibraryWarning(state_, ui_, "CPU mode", "Warning"), 1);
  ui_.warning_answers = {true};
  ui_.warning_show_answers = {false};
  EXPECT_EQ(AnswerLibraryWarning(state_, ui_, "CPU mode", "Warning"), 0);
  EXPECT_FALSE(state_.CpuFuseWarning);
  EXPECT_EQ(ui_.warnings.size(), 2u);
}

TEST_F(Programmer, ASerialPortGivenAsADevicePathIsKeptAndListed) {
  // The serial build, remembered with its port as a device path (a pseudo-terminal here).
  const std::string path = "/dev/null";
  WriteIni("[ICD-K-DEBUGGER]\nICD-KIND=0\n[ICD-KLINK]\nPORT=" + path + "\nBAUD_RATE=57600\n");
  api_.name = "ICD-KLINK";
  libs_.usb.clear();
  MainController& main = Connected();
  EXPECT_EQ(libs_.Active(), LibrarySet::kSerial);
  EXPECT_EQ(main.Dialog().port_items, std::vector<std::string>{path});
  EXPECT_EQ(main.connection.PortName, path);
  // The port stays as it was given, in the serial library's section.
  const IniFile ini(dir_ + "/jxw.ini");
  EXPECT_EQ(ini.ReadString("ICD-KLINK", "PORT", ""), path);
  EXPECT_EQ(main.status[4], "250000 - " + path);
  EXPECT_TRUE(main.enabled["checkcomm"]);
  EXPECT_EQ(ConnectionSection(path), "ICD-KLINK");
  EXPECT_TRUE(IsSerialPortName(path));
  EXPECT_TRUE(IsSerialPortName("com3"));
  EXPECT_FALSE(IsSerialPortName("TAV ICD-V40"));
  // Check COMM tests the link port (-1) of a port named by its device.
  main.CheckCommCommand();
  EXPECT_TRUE(api_.Called("DBG_TEST_COMM -1"));
}

TEST_F(Programmer, ADevicePathTheListLacksIsKeptAfterTheConnection) {
  // The serial library opens the device its settings name even when the list could not show it
  // (a device that appeared after the list was made).
  const std::string dir = dir_ + "/dev";
  WriteIni("[ICD-K-DEBUGGER]\nICD-KIND=0\n[ICD-KLINK]\nPORT=" + dir + "/later\n");
  api_.name = "ICD-KLINK";
  libs_.usb.clear();
  libs_.serial_ports = {1};
  MainController& main = Connected();
  EXPECT_EQ(main.connection.PortName, dir + "/later");
  EXPECT_EQ(IniFile(dir_ + "/jxw.ini").ReadString("ICD-KLINK", "PORT", ""), dir + "/later");
}

TEST_F(Programmer, TheRememberedPortIsTheOneTheLibraryOpened) {
  // Which port an automatic connection keeps: the list holds USB units first, then the serial
  // ports present, and the item chosen by name may be of the other library's kind.
  struct Case {
    int kind;              // the remembered library
    const char* port;      // its PORT setting ("" for none)
    std::set<int> serial;  // the serial ports present
    const char* kept;
  } cases[] = {
      {1, "", {1}, "TAV ICD-V40"},  // a clean settings file on a machine with COM1: not COM1
      {1, "COM1", {1, 2}, "TAV ICD-V401"},  // the unit the USB build opens for that setting
      {1, "TAV ICD-V401", {1}, "TAV ICD-V401"},  // the second unit
      {1, "ICD-V40", {}, "TAV ICD-V40"},
      {0, "", {}, "COM1"},  // the serial build without a port setting opens COM1: not the USB unit
      {0, "COM3", {1}, "COM3"},
      {0, "com2", {1, 2}, "COM2"},
  };
  libs_.usb = {{"TAV ICD-V40", "FAKE0001", 0}, {"TAV ICD-V40", "FAKE0002", 1}};
  for (const Case& c : cases) {
    const std::string section = c.kind == 1 ? "ICD-VLINK" : "ICD-KLINK";
    WriteIni("[ICD-K-DEBUGGER]\nICD-KIND=" + std::to_string(c.kind) + "\n[" + section + "]\n" +
             (*c.port ? "PORT=" + std::string(c.port) + "\n" : std::string()));
    api_.name = section;
    libs_.serial_ports = c.serial;
    MainController& main = Connected();
    EXPECT_EQ(libs_.Active(), c.kind) << c.port;
    EXPECT_EQ(main.connection.PortName, c.kept) << c.port;
    EXPECT_EQ(IniFile(dir_ + "/jxw.ini").ReadString(section, "PORT", ""), c.kept) << c.port;
  }
}

TEST_F(Programmer, BatchRunsEndWithTheirExitCode) {
  // The stand-in is an early 40 MHz unit: the supply warning would stop the unattended download.
  WriteIni("[ICD-VLINK]\nLOW_VOLTAGE_WARNING=False\n");
  const std::string hex = Write("prog.hex", ":020000000028D6\n:00000001FF\n;PIC16F877A\n");
  ui_.interactive = false;
  CommandLine args;
  args.download_file = hex;
  EXPECT_EQ(Program(args).Run(true), kExitOk);
  EXPECT_TRUE(api_.Called("DBG_RUN"));
  // The verified download says so before the program starts.
  EXPECT_EQ(ui_.status_texts, (std::vector<std::string>{"Connecting to ICD", "Download completed. 100% success.",
                                                        "The program should now be running"}));
  // The batch error file is in the user's state folder, not beside the program.
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/state/error.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/vilmo/error.txt"));
  api_.fail["DBG_DOWNLOAD_TO_TARGET"] = "Bad file format or checksum";
  EXPECT_EQ(Program(args).Run(true), kExitFailed);
  EXPECT_EQ(Program(args).Run(false), kExitFailed);
  EXPECT_TRUE(ui_.Shown("Error loading: TAVICD library"));
  // Read-back switches.
  CommandLine read;
  read.read_eeprom_file = dir_ + "/ee.hex";
  EXPECT_EQ(Program(read).Run(true), kExitOk);
  EXPECT_TRUE(api_.Called("DBG_SET_BURN_MODE 2"));
  EXPECT_TRUE(api_.Called("DBG_SET_BURN_MODE 7"));
  EXPECT_TRUE(ui_.status_texts.back() == "The device data eeprom is read to the supplied file");
  api_.fail["DBG_UPLOAD_FROM_TARGET"] = "Could not read";
  read.read_eeprom_file.clear();
  read.read_all_file = dir_ + "/all.hex";
  EXPECT_EQ(Program(read).Run(true), kExitFailed);
  // The link test.
  CommandLine check;
  check.serial_check_port = 3;
  EXPECT_EQ(Program(check).Run(true), kExitOk);
  EXPECT_TRUE(api_.Called("DBG_TEST_COMM 3"));
  // The report of a test that passed is shown; one that found a fault ends the run with it.
  EXPECT_EQ(ui_.status_texts.back(), "Port result: ok");
  api_.comm_result = "Port result: ok\r\nReset result: No response from the device.\r\n";
  EXPECT_EQ(Program(check).Run(true), kExitFailed);
  EXPECT_TRUE(ui_.Shown(api_.comm_result));
  libs_.loaded[LibrarySet::kSerial] = false;
  EXPECT_EQ(Program(check).Run(true), kExitFailed);
}

// A device database whose size is no whole number of blocks is named, and a batch run ends
// with its exit code before any form reads the database (it once ended the program with an
// uncaught exception).
TEST_F(Programmer, ADamagedDeviceDatabaseIsNamedAndEndsTheRun) {
  const std::string damaged = Write("devices.dat", std::string(1000, '\0'));
  devices_.SetDeviceFileName(damaged);
  const std::string text = damaged + " is damaged: its size (1000 bytes) is not a whole number of 1024-byte blocks";
  ui_.interactive = false;
  CommandLine download;
  download.download_file = Write("prog.hex", ":020000000028D6\n:00000001FF\n");
  CommandLine check;
  check.serial_check_port = 3;
  for (const CommandLine& args : {download, check}) {
    ui_.messages.clear();
    EXPECT_EQ(Program(args).Run(true), kExitFailed);
    EXPECT_TRUE(ui_.Shown(text));
  }
  EXPECT_TRUE(api_.calls.empty()) << "nothing reaches the library";
}

TEST(SerialCheck, AReportPassesWhenEveryStepSaysOk) {
  EXPECT_TRUE(SerialCheckPassed(
      "Port result: ok\r\nReset result: ok\r\nPacket result: ok\r\nBaud result: ok for all rates\r\n"));
  EXPECT_FALSE(SerialCheckPassed("Port result: ok\r\nBaud result: Baud rates that failed: 9600\r\n"));
  EXPECT_FALSE(SerialCheckPassed("Port result: Port number: 1 is not avalible\r\n"));
  EXPECT_FALSE(SerialCheckPassed(""));
}

TEST_F(Programmer, AnInteractiveStartConnectsAndOffersNewerFirmware) {
  const std::string firmware =
      ";TAV\n;$\n;FIRMWARE_MAJOR=x02\n;FIRMWARE_MINOR=x20\n;FIRMWARE_TYPES=41\n;TARGET_TYPES=3\n:00000001FF\n";
  Write("dorn/new.hex", firmware);
  VilmoProgram& p = Program();
  bool ran = false;
  p.run_main_window = [&] { ran = true; };
  EXPECT_EQ(p.Run(true), kExitOk);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(ui_.Shown("The connected ICD has an older version of the firmware. It is recomended that you update."));
  EXPECT_EQ(ui_.split_notices, 1);
  // The notice writes its setting.
  EXPECT_EQ(IniFile(dir_ + "/jxw.ini").ReadString("Global Warnings", "SplitFW", ""), "True");
  EXPECT_EQ(state_.ListenerCount(), 0u);
}

TEST_F(Programmer, TheStartUpNoticeAsksToBeReadOnce) {
  VilmoProgram& p = Program();
  SplitFirmwareNotice& notice = p.SplitNotice();
  notice.Start();
  EXPECT_FALSE(notice.CanClose());
  EXPECT_TRUE(ui_.Shown(
      "This is an important message. Please read it entirely, or deselect the option that shows this message on start "
      "up."));
  EXPECT_TRUE(notice.CanClose());
  // A 40 MHz unit carries both families: no notice.
  api_.revision = 0x61;
  notice.ShowIfNeeded();
  EXPECT_EQ(ui_.split_notices, 0);
  api_.revision = 0x41;
  WriteIni("[Global Warnings]\nSplitFW=false\n");
  notice.ShowIfNeeded();
  EXPECT_EQ(ui_.split_notices, 0);
}

}  // namespace
}  // namespace jx::vilmo::test
