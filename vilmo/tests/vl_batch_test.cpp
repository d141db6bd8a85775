// The staged programmer's batch operations against the simulated unit on a pseudo-terminal (a unit
// serves one host process, so every run has a unit of its own): a program compiled by our compiler
// is programmed, verified and started; corrupted files, a silent unit and a damaged cell end with
// their messages and exit code 1; the burn-time ID is counted on and logged; a second copy ends
// with exit code 5. The read-back of what the unit holds is in vl_unit_readback_test.cpp.
#include <gtest/gtest.h>
#include <sys/file.h>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_tools.h"
#include "vilmo/tests/vl_unit_process.h"

namespace jx::vilmo::test {
namespace {

constexpr const char* kProgram = R"(#include <18F452.h>
int counter;
long total;
void main() {
   counter = 0;
   total = 0;
   while (1) {
      counter++;
      total += counter;
   }
}
)";

bool ToolsPresent() {
  return jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable() && jx::test::ToolOnPath("srec_cmp") &&
         jx::test::ToolOnPath("gpsim");
}

class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolsPresent()) JX_MISSING_TOOL() << "pseudo-terminals, gpsim or srecord missing";
    dir_ = jx::test::MakeTempDir("vilmo_batch");
    config_ = dir_ + "/config";
    runtime_ = dir_ + "/run";
    std::filesystem::create_directories(config_);
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    // The USB build, remembered from an earlier run (the serial build comes first otherwise).
    std::ofstream(config_ + "/jxw.ini") << "[ICD-K-DEBUGGER]\nICD-KIND=1\n[ICD-VLINK]\nPORT=ICD-V40\n"
        // The simulated unit is an early 40 MHz unit: the supply warning would stop every download.
        "LOW_VOLTAGE_WARNING=False\n";
    std::string why;
    hex_ = CompileProgram(dir_, "count", kProgram, why);
    ASSERT_FALSE(hex_.empty()) << why;
  }
  ProgramRun Vilmo(const std::vector<std::string>& args, const SimulatedUnit& unit) {
    return RunVilmo(args, config_, runtime_, unit.Environment());
  }
  std::string dir_, config_, runtime_, hex_;
};

TEST_F(Batch, ACompiledProgramIsProgrammedVerifiedAndStarted) {
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  const ProgramRun run = Vilmo({"-T" + hex_}, unit);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Write Data: count.hex"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("The program should now be running"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
  // The connection was remembered for the next start.
  const std::string ini = jx::test::ReadText(config_ + "/jxw.ini");
  EXPECT_NE(ini.find("PORT=TAV ICD-V40"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ICD-KIND=1"), std::string::npos) << ini;
}

TEST_F(Batch, ACorruptedFileIsRefusedAndLogged) {
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  std::string text = jx::test::ReadText(hex_);
  // One data digit changed: the record's checksum no longer fits.
  const size_t record = text.find(":10");
  ASSERT_NE(record, std::string::npos);
  text[record + 9] = text[record + 9] == '0' ? '1' : '0';
  const std::string bad = dir_ + "/bad.hex";
  std::ofstream(bad) << text;
  const ProgramRun run = Vilmo({"-T" + bad}, unit);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("ICD Error: Bad file format or checksum"), std::string::npos) << run.err;
  // With +L the message goes to the batch error file instead.
  SimulatedUnit second({"--part", "PIC18F452", "--database", StagedDatabase()});
  const ProgramRun logged = Vilmo({"+L", "-T" + bad}, second);
  EXPECT_EQ(logged.status, 1);
  EXPECT_EQ(logged.err.find("Bad file format"), std::string::npos) << logged.err;
  EXPECT_NE(jx::test::ReadText(std::string(JX_STAGE_DIR) + "/vilmo/error.txt").find("Bad file format or checksum\n"),
            std::string::npos);
  // A file that is not there at all.
  SimulatedUnit third({"--part", "PIC18F452", "--database", StagedDatabase()});
  const ProgramRun missing = Vilmo({"-T" + dir_ + "/none.hex"}, third);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("ICD Error: "), std::string::npos) << missing.err;
}

TEST_F(Batch, AUnitThatDoesNotAnswerEndsTheRun) {
  SimulatedUnit unit({"--mode", "silent"});
  ASSERT_FALSE(unit.unit.Path().empty());
  const ProgramRun run = Vilmo({"-T" + hex_}, unit);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("Connection: Could not connect: No response from icd"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("should now be running"), std::string::npos);
}

TEST_F(Batch, ACellThatDoesNotTakeItsValueFailsTheVerification) {
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase(), "--damage-at", "0x0004"});
  ASSERT_FALSE(unit.unit.Path().empty());
  const ProgramRun run = Vilmo({"-T" + hex_}, unit);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("Verification Results\nProgram Memory Results: Address Actual Expected\n  00000004 "),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("should now be running"), std::string::npos);
}

TEST_F(Batch, TheBurnTimeIdIsProgrammedCountedOnAndLogged) {
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  const std::string hex = dir_ + "/serial.hex";
  std::ofstream(hex) << ";BURNTIME 1000,1003 BINARY NEXT=\"305419896\" LOG=serials.log\n" << jx::test::ReadText(hex_);
  const ProgramRun run = Vilmo({"-T" + hex}, unit);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(jx::test::ReadText(hex).find("NEXT=\"305419897\""), std::string::npos);
  const std::vector<std::string> log = SplitLines(jx::test::ReadText(dir_ + "/serials.log"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("\t" + hex + "\tID value: 305419896"), std::string::npos) << log[0];
}

TEST_F(Batch, ASecondCopyEndsAtOnce) {
  const std::string lock = runtime_ + "/vilmo-instance.lock";
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const ProgramRun run = RunVilmo({"-T" + hex_}, config_, runtime_, {});
  close(fd);
  EXPECT_EQ(run.status, 5);
  EXPECT_NE(run.err.find("A copy of the ICD Interface Program is already running."), std::string::npos) << run.err;
}

}  // namespace
}  // namespace jx::vilmo::test
