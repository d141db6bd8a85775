// The batch download against the simulated unit through the staged USB library, in this process
// so that the same unit session can be read back: the unit then holds the compiled HEX file (and
// the burn-time ID), read back through the library and compared with srecord.
#include <gtest/gtest.h>

#include "vilmo/tests/vl_in_process.h"
#include "common/testsupport/jx_tools.h"

namespace jx::vilmo::test {
namespace {

constexpr const char* kReadbackProgram = R"(#include <18F452.h>
int counter;
void main() {
   while (1)
      counter++;
}
)";

// The target's memories read back through the library equal FILE over FILE's addresses.
void ExpectTargetHolds(DebuggerLibraries& libraries, const std::string& dir, const std::string& file) {
  const std::string back = dir + "/back.hex";
  std::string err;
  ASSERT_TRUE(libraries.Api().Upload(back, nullptr, err)) << err;
  const jx::test::ToolRun cmp =
      jx::test::RunTool({"srec_cmp", file, "-intel", back, "-intel", "-crop", "-within", file, "-intel"}, dir + "/cmp.log");
  EXPECT_TRUE(cmp.ok) << cmp.output << jx::test::RunTool({"srec_cmp", file, "-intel", back, "-intel", "-crop", "-within",
                                                          file, "-intel", "-v"}, dir + "/cmpv.log").output;
}

class Readback : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable() || !jx::test::ToolOnPath("srec_cmp"))
      JX_MISSING_TOOL() << "pseudo-terminals or srecord missing";
    dir_ = jx::test::MakeTempDir("vilmo_readback");
    std::string why;
    hex_ = CompileProgram(dir_, "count", kReadbackProgram, why);
    ASSERT_FALSE(hex_.empty()) << why;
  }
  std::string dir_, hex_;
};

TEST_F(Readback, TheUnitHoldsTheCompiledProgramAfterABatchDownload) {
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  UseUnit(unit);
  InProcessProgrammer vilmo(dir_);
  EXPECT_EQ(vilmo.Download(hex_), kExitOk) << ::testing::PrintToString(vilmo.ui.Texts());
  EXPECT_EQ(vilmo.ui.status_texts.back(), "The program should now be running");
  ExpectTargetHolds(vilmo.libraries, dir_, hex_);
}

TEST_F(Readback, TheBurnTimeIdIsMergedIntoTheProgram) {
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  UseUnit(unit);
  const std::string hex = dir_ + "/serial.hex";
  std::ofstream(hex) << ";BURNTIME 1000,1003 BINARY NEXT=\"305419896\"\n" << jx::test::ReadText(hex_);
  InProcessProgrammer vilmo(dir_);
  EXPECT_EQ(vilmo.Download(hex), kExitOk) << ::testing::PrintToString(vilmo.ui.Texts());
  // The program and the ID, 0x12345678 low byte first, at 0x1000.
  const std::string expected = dir_ + "/expected.hex";
  std::ofstream(expected) << ":0410000078563412D8\n" << jx::test::ReadText(hex_);
  ExpectTargetHolds(vilmo.libraries, dir_, expected);
}

}  // namespace
}  // namespace jx::vilmo::test
