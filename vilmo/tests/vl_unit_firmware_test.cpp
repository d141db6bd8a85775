// A firmware archive built here updates the simulated unit through the staged USB library: the
// unit started from its loader takes the member, and the library reads every word back.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/ini/jx_ini.h"
#include "common/testsupport/jx_tools.h"
#include "vilmo/core/vl_library_binding.h"
#include "vilmo/core/vl_program.h"
#include "vilmo/core/vl_warning.h"
#include "vilmo/tests/vl_fakes.h"
#include "vilmo/tests/vl_unit_process.h"

namespace jx::vilmo::test {
namespace {

TEST(UnitFirmware, AnArchiveMemberUpdatesTheUnit) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable() || !jx::test::ToolOnPath("tar"))
    JX_MISSING_TOOL() << "pseudo-terminals or tar missing";
  SimulatedUnit unit({"--mode", "icd-boot", "--core", "pic16", "--device-id", "0x0E21"});
  ASSERT_FALSE(unit.unit.Path().empty());
  for (const std::string& e : unit.Environment()) {
    const size_t eq = e.find('=');
    setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
  const std::string dir = jx::test::MakeTempDir("vilmo_fw");
  std::filesystem::create_directories(dir + "/src");
  std::filesystem::create_directories(dir + "/dorn");
  std::ofstream(dir + "/jxw.ini") << "[ICD-K-DEBUGGER]\nICD-KIND=1\n[ICD-VLINK]\nPORT=ICD-V40\n";

  ScriptedUi ui;
  ui.interactive = false;
  TargetState state;
  Messages messages(ui);
  const std::string stage = std::string(JX_STAGE_DIR) + "/";
  DebuggerLibraries libraries(stage, stage + "dll/", [&](const std::string& t) { messages.Error(t); });
  libraries.SetWarningHandler(
      [&](const std::string& text, const std::string& caption) { return AnswerLibraryWarning(state, ui, text, caption); });
  ASSERT_TRUE(libraries.LoadAll());
  DeviceDb devices(StagedDatabase());
  TFWArchiveAccess archives;
  TFirmwareFinder finder(dir + "/dorn/", archives);
  VilmoPaths paths{stage, stage + "dll/", dir + "/", dir + "/dorn/", dir + "/jxw.ini", StagedDatabase(), dir + "/"};
  VilmoProgram program(libraries, state, messages, devices, archives, finder, paths, CommandLine{});
  MainController& main = program.Main();
  state.AddListener(&program.Selection());
  state.AddListener(&main);
  main.Create();
  ASSERT_TRUE(main.Connect(true)) << ::testing::PrintToString(ui.Texts());
  ASSERT_EQ(main.connection.IcdKind, kKindPacket) << main.connection.FirmwareText;
  uint8_t revision = 0;
  std::string err;
  ASSERT_TRUE(libraries.Api().ReadRevision(revision, err)) << err;
  const int code = main.connection.FirmwareV2 ? revision : (revision & 0xE0);

  // The archive: the firmware for this unit, one for another unit, and the version text.
  char types[8];
  std::snprintf(types, sizeof types, "%X", code);
  std::ofstream(dir + "/src/unit.hex") << ";$\n;FIRMWARE_MAJOR=x09\n;FIRMWARE_MINOR=x01\n;FIRMWARE_TYPES=" << types
                                       << "\n;TARGET_TYPES=3\n"
                                          ":1000000001000200030004000500060007000800CC\n"
                                          ":08020000AA00BB00CC00DD00E8\n:00000001FF\n";
  std::ofstream(dir + "/src/other.hex") << ";$\n;FIRMWARE_MAJOR=x0A\n;FIRMWARE_MINOR=x00\n;FIRMWARE_TYPES=E0\n"
                                           ";TARGET_TYPES=3\n:00000001FF\n";
  std::ofstream(dir + "/src/ver.txt") << "9.01";
  const jx::test::ToolRun tar = jx::test::RunTool(
      {"tar", "--format=ustar", "-cf", dir + "/dorn/units.fw", "other.hex", "unit.hex", "ver.txt"}, dir + "/tar.log",
      dir + "/src");
  ASSERT_TRUE(tar.ok) << tar.output;

  state.SetUpdateFirmwareMode(1);
  // No to the last question: nothing is sent, and the status bar says what it said before of the
  // unit and its link (it kept "Updating firmware" and the loader's rate 19200 for a link that
  // still runs at its own rate, also after Test Target).
  const std::string status_before = main.status[0], comm_before = main.status[4];
  ASSERT_NE(comm_before, "19200");
  ui.answers = {BoxAnswer::kNo};
  main.EnableControls(false);
  main.UpdateFirmwareCommand();
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Are you sure you want to update your firmware to: " + dir +
                                                 "/dorn/units.fw?"});
  EXPECT_EQ(main.status[0], status_before);
  EXPECT_EQ(main.status[4], comm_before);
  main.TestTargetCommand();
  EXPECT_EQ(main.status[4], comm_before);
  EXPECT_TRUE(ui.progress.empty());
  ui.messages.clear();

  ui.answers = {BoxAnswer::kYes};
  main.EnableControls(false);
  main.UpdateFirmwareCommand();
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Are you sure you want to update your firmware to: " + dir +
                                                 "/dorn/units.fw?"});
  // The progress went to the end and the library's read-back found every word.
  ASSERT_FALSE(ui.progress.empty());
  bool verified = false;
  int last = 0;
  for (const ProgressView& p : ui.progress) {
    if (p.caption.rfind("Verify Firmware", 0) == 0) verified = true;
    if (p.percent_shown) last = p.percent;
  }
  EXPECT_TRUE(verified);
  EXPECT_EQ(last, 100);
  EXPECT_EQ(archives.CacheSize(), 0u);
  // The unit answers again afterwards.
  EXPECT_TRUE(main.connection.Connected);
  EXPECT_EQ(main.connection.IcdKind, kKindPacket);
  std::string name;
  EXPECT_TRUE(libraries.Api().GetTargetName(name, err)) << err;
  libraries.Unload();
}

}  // namespace
}  // namespace jx::vilmo::test
