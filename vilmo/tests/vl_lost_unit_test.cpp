// A unit that goes away in the middle of an operation (its program ends and its terminal with it,
// as when the cable is pulled), through both debugger libraries: the staged programmer ends a
// batch download or read-back with the library's text and exit code 1 wherever the unit went, and
// a host that has the library loaded in its own process, as the IDE has, gets the failed
// verification's text and goes on using the library.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testsupport/jx_tools.h"
#include "vilmo/tests/vl_in_process.h"

namespace jx::vilmo::test {
namespace {

// A program of some size (a table of 1 KiB), so that writing and verifying it take many packets.
std::string TableProgram() {
  std::string values;
  for (int i = 0; i < 1024; ++i) values += (i ? "," : "") + std::to_string((i * 37 + 11) & 0xFF);
  return "#include <18F452.h>\nconst int8 table[1024] = {" + values +
         "};\nint counter;\nlong total;\nvoid main() {\n   counter = 0;\n   total = 0;\n   while (1) {\n"
         "      counter++;\n      total += table[counter & 0x3FF];\n   }\n}\n";
}

enum class Link { kUsb, kSerial };

const char* Name(Link link) { return link == Link::kUsb ? "USB" : "serial"; }

// The settings that make the programmer use UNIT's terminal through LINK's library.
std::string Settings(Link link, const std::string& terminal) {
  const std::string common = "LOW_VOLTAGE_WARNING=False\nCPU_FUSE_WARNING=False\n";
  if (link == Link::kUsb) return "[ICD-K-DEBUGGER]\nICD-KIND=1\n[ICD-VLINK]\nPORT=ICD-V40\n" + common;
  return "[ICD-K-DEBUGGER]\nICD-KIND=0\n[ICD-KLINK]\nPORT=" + terminal + "\n" + common;
}

// The simulated unit for LINK with a PIC18F452 behind it and EXTRA options.
struct LinkedUnit {
  LinkedUnit(Link link, std::vector<std::string> extra) : link(link) {
    std::vector<std::string> args{"--part", "PIC18F452", "--database", StagedDatabase()};
    args.insert(args.end(), extra.begin(), extra.end());
    if (link == Link::kUsb) usb = std::make_unique<SimulatedUnit>(args);
    else serial = std::make_unique<jx::dbg::sim::UnitProcess>(UnitProgram(), SerialUnitArguments(args));
  }
  jx::dbg::sim::UnitProcess& Process() { return usb ? usb->unit : *serial; }
  std::vector<std::string> Environment() const { return usb ? usb->Environment() : std::vector<std::string>{}; }
  std::string SettingsText() { return Settings(link, Process().Path()); }
  Link link;
  std::unique_ptr<SimulatedUnit> usb;
  std::unique_ptr<jx::dbg::sim::UnitProcess> serial;
};

class LostUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
    dir_ = jx::test::MakeTempDir("vilmo_lost");
    std::string why;
    hex_ = CompileProgram(dir_, "table", TableProgram(), why);
    ASSERT_FALSE(hex_.empty()) << why;
  }
  std::string dir_, hex_;
};

// One batch run: the operation (-T download, verified and started; /RA and /RD read-back) and
// the number of packets the unit still takes before it goes away; whether a read-back file of an
// earlier run is there.
struct BatchCase {
  Link link;
  const char* operation;
  int packets;
  const char* during;
  bool earlier_file = true;
};

std::string What(const BatchCase& c) {
  return std::string(Name(c.link)) + " " + c.operation + " after " + std::to_string(c.packets) + " packets (" +
         c.during + ")" + (c.earlier_file ? "" : ", no file before");
}

// The unit goes away while the part is identified, during the write, during the verification
// and as the download ends; while program memory and while the data EEPROM are read back, also
// into a file that was not there before (which a failed read-back leaves not there: it left an
// empty file).
const BatchCase kBatchCases[] = {
    {Link::kUsb, "-T", 45, "identification"},      {Link::kUsb, "-T", 64, "write"},
    {Link::kUsb, "-T", 84, "verification"},        {Link::kUsb, "-T", 96, "configuration"},
    {Link::kUsb, "/RA", 40, "program memory"},     {Link::kUsb, "/RA", 2100, "data EEPROM"},
    {Link::kSerial, "-T", 45, "identification"},   {Link::kSerial, "-T", 64, "write"},
    {Link::kSerial, "-T", 84, "verification"},     {Link::kSerial, "-T", 96, "configuration"},
    {Link::kSerial, "/RA", 40, "program memory"},  {Link::kSerial, "/RA", 1000, "program memory"},
    {Link::kUsb, "/RA", 40, "program memory", false},     {Link::kSerial, "/RA", 1000, "program memory", false},
    {Link::kUsb, "/RD", 55, "data EEPROM", false},         {Link::kSerial, "/RD", 55, "data EEPROM", false},
};

constexpr const char* kNoFile = "(no file)";

struct BatchResult {
  ProgramRun run;
  std::string back_before, back_after;
};

// Runs case C with its own unit and its own settings, state and runtime folders below DIR.
BatchResult RunCase(const BatchCase& c, const std::string& dir, const std::string& hex) {
  const std::string config = dir + "/config", runtime = dir + "/run", back = dir + "/back.hex";
  std::filesystem::create_directories(config);
  std::filesystem::create_directories(runtime);
  chmod(runtime.c_str(), 0700);
  BatchResult result;
  // A read-back file from an earlier run: a failed read-back must leave it as it was, and leave
  // nothing where there was none.
  if (c.earlier_file) {
    result.back_before = ":020000040000FA\n:0400000001020304F2\n:00000001FF\n";
    std::ofstream(back) << result.back_before;
  }
  LinkedUnit unit(c.link, {"--exit-after", std::to_string(c.packets)});
  if (unit.Process().Path().empty()) return result;
  std::ofstream(config + "/jxw.ini") << unit.SettingsText();
  const std::string argument = std::string(c.operation) + (std::string(c.operation) == "-T" ? hex : back);
  result.run = RunVilmo({argument}, config, runtime, unit.Environment());
  std::error_code ec;
  result.back_after = std::filesystem::exists(std::filesystem::symlink_status(back, ec)) ? jx::test::ReadText(back) : kNoFile;
  if (!c.earlier_file) result.back_before = kNoFile;
  return result;
}

TEST_F(LostUnit, ABatchRunEndsWithTheLibrarysTextWhereverTheUnitWent) {
  // The cases run four at a time: each has a unit, a programmer and folders of its own.
  constexpr size_t kAtOnce = 4;
  const size_t count = std::size(kBatchCases);
  for (size_t first = 0; first < count; first += kAtOnce) {
    std::vector<std::future<BatchResult>> runs;
    for (size_t i = first; i < std::min(count, first + kAtOnce); ++i) {
      const std::string dir = dir_ + "/case" + std::to_string(i);
      runs.push_back(std::async(std::launch::async, [&, i, dir] { return RunCase(kBatchCases[i], dir, hex_); }));
    }
    for (size_t i = first; i < std::min(count, first + kAtOnce); ++i) {
      const BatchCase& c = kBatchCases[i];
      SCOPED_TRACE(What(c));
      const BatchResult result = runs[i - first].get();
      const ProgramRun& run = result.run;
      EXPECT_EQ(run.status, 1) << run.out << run.err;
      // The failure is the library's text, as the programmer shows every library failure.
      EXPECT_NE(run.err.find("ICD Error: "), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << run.err;
      EXPECT_EQ(run.out.find("should now be running"), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("The device is read"), std::string::npos) << run.out;
      EXPECT_EQ(result.back_after, result.back_before);
    }
  }
}

// A host with the library in its own process connects, then verifies the part against the file
// while the unit goes away at PERCENT of the verification.
void VerifyWhileTheUnitGoes(Link link, int percent, const std::string& dir, const std::string& hex) {
  SCOPED_TRACE(Name(link));
  std::filesystem::create_directories(dir);
  LinkedUnit unit(link, {});
  ASSERT_FALSE(unit.Process().Path().empty());
  if (unit.usb) UseUnit(*unit.usb);
  InProcessProgrammer vilmo(dir);
  std::ofstream(dir + "/jxw.ini") << unit.SettingsText();
  bool ran = false;
  vilmo.Interactive([&](VilmoProgram&) {
    ran = true;
    Debugger& api = vilmo.libraries.Api();
    bool gone = false;
    const ProgressFn progress = [&](int at, bool, const std::string&) {
      if (at >= percent && !gone) {
        gone = true;
        kill(unit.Process().Pid(), SIGKILL);
        unit.Process().Wait();
      }
      return true;
    };
    std::string err;
    EXPECT_FALSE(api.VerifyHexFile(hex, progress, err));
    EXPECT_TRUE(gone) << "the verification reported no progress";
    EXPECT_FALSE(err.empty());
    // The library still answers, with the link's failure and not with a busy lock.
    std::string again;
    EXPECT_FALSE(api.Upload(dir + "/again.hex", nullptr, again));
    EXPECT_FALSE(again.empty());
    EXPECT_EQ(again.find("still executing"), std::string::npos) << again;
  });
  EXPECT_TRUE(ran) << ::testing::PrintToString(vilmo.ui.Texts());
}

TEST_F(LostUnit, AHostWithTheLibraryLoadedGetsTheFailedVerificationsTextAndGoesOn) {
  VerifyWhileTheUnitGoes(Link::kUsb, 20, dir_ + "/usb", hex_);
  VerifyWhileTheUnitGoes(Link::kSerial, 60, dir_ + "/serial", hex_);
}

}  // namespace
}  // namespace jx::vilmo::test
