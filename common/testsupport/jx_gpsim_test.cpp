/*
 * Tries the helpers end to end with programs small enough to work out by hand. The gpsim tests
 * assemble a source, run it and compare RAM bytes, once stopping at a breakpoint and once on the
 * cycle budget. The golden test makes comparisons fail on purpose and looks at the message.
 */
#include <gtest/gtest.h>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"

namespace jx::test {
namespace {

// A tiny PIC18 program computes two bytes; gpsim runs it to the loop and the helper reads them.
TEST(Gpsim, RunsAssembledProgramAndReadsRam) {
  if (!GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  std::string folder = MakeTempDir("gpsim-test");
  // W becomes 0x12 + 0x30 = 0x42 and is stored at 0x20; then 7 * 6 = 42 lands in the product
  // register, whose low byte 0xFF3 is copied to 0x21.
  const char* source =
      "  processor 18f452\n"
      "  org 0\n"
      "  movlw 0x12\n"
      "  addlw 0x30\n"
      "  movwf 0x20, 0\n"
      "  movlw 0x07\n"
      "  mullw 0x06\n"
      "  movff 0xFF3, 0x21\n"
      "done:\n"
      "  bra done\n"
      "  end\n";
  std::string error;
  std::string hex = AssembleWithGpasm("PIC18F452", source, folder, &error);
  ASSERT_FALSE(hex.empty()) << error;

  GpsimRequest by_address;
  by_address.processor = "18f452";
  by_address.program = hex;
  // The address of done: five one-word instructions take 10 bytes and the two-word movff takes 4,
  // so 14 = 0x0E.
  by_address.stop_address = 0x0E;
  by_address.ram = {0x20, 0x21};
  GpsimResult r = RunGpsim(by_address);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.reached_stop);
  EXPECT_EQ(r.ram[0x20], 0x42);
  EXPECT_EQ(r.ram[0x21], 42);

  GpsimRequest by_label;
  // No processor is given here, since RunGpsim passes none for a .cod file.
  by_label.program = folder + "/prog.cod";
  by_label.stop_label = "done";
  by_label.ram = {0x20};
  r = RunGpsim(by_label);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.reached_stop);
  EXPECT_EQ(r.ram[0x20], 0x42);
}

TEST(Gpsim, StopsAtTheCycleBudgetWhenTheStopIsNeverReached) {
  if (!GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  std::string folder = MakeTempDir("gpsim-test");
  std::string error;
  std::string hex = AssembleWithGpasm("18f452", "  org 0\nloop:\n  incf 0x20, f, 0\n  bra loop\n  end\n", folder, &error);
  ASSERT_FALSE(hex.empty()) << error;
  GpsimRequest request;
  request.processor = "p18f452";
  request.program = hex;
  // The loop fills only bytes 0 to 3, so this address is never reached.
  request.stop_address = 0x100;
  request.max_cycles = 300;
  request.ram = {0x20};
  GpsimResult r = RunGpsim(request);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.reached_stop);
  // Three cycles a round: about 100 increments within the budget.
  EXPECT_NEAR(r.ram[0x20], 100, 2);
}

TEST(Golden, ReportsTheFirstDifferingLine) {
  std::string folder = MakeTempDir("golden");
  std::string path = folder + "/g.txt";
  FILE* f = fopen(path.c_str(), "wb");
  fputs("one\ntwo\nthree\n", f);
  fclose(f);
  EXPECT_TRUE(MatchesGolden("one\ntwo\nthree\n", path));
  ::testing::AssertionResult r = MatchesGolden("one\nTWO\nthree\n", path);
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("line 2"), std::string::npos) << r.message();
  // The lines read the same but the bytes differ, which must still count as a mismatch.
  EXPECT_FALSE(MatchesGolden("one\r\ntwo\r\nthree\r\n", path));
}

}  // namespace
}  // namespace jx::test
