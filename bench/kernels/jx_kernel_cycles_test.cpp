// The bitwise CRC-16 loop on the PIC18 at optimizer level 9, counted pass by pass in gpsim:
// a pass costs at most 20 cycles when it tests a set bit (shift, then XOR with the polynomial)
// and at most 12 when the bit is clear (shift alone), loop test and counter step included, and
// the CRC is the host's. At level 0 the kernel gives the same CRC.
#include <gtest/gtest.h>

#include <algorithm>

#include "bench/kernels/jx_kernel_cycles.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"

namespace jx::bench {
namespace {

TEST(KernelCycles, Pic18CrcLoopPassesStayWithinTheirCycleBounds) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const Kernel* crc = FindKernel("crc16");
  ASSERT_NE(crc, nullptr);
  const KernelRun run = RunKernel(KernelCores().front(), *crc, 9);
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.result, HostCrc());
  ASSERT_EQ(run.passes.size(), 32u);
  const CrcPasses split = SplitCrcPasses(run);
  ASSERT_FALSE(split.bit_set.empty());
  ASSERT_FALSE(split.bit_clear.empty());
  EXPECT_LE(*std::max_element(split.bit_set.begin(), split.bit_set.end()), 20u);
  EXPECT_LE(*std::max_element(split.bit_clear.begin(), split.bit_clear.end()), 12u);
}

TEST(KernelCycles, EveryCoreGivesTheHostCrcAtLevelsZeroAndNine) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const Kernel* crc = FindKernel("crc16");
  ASSERT_NE(crc, nullptr);
  for (const KernelCore& core : KernelCores()) {
    for (int level : {0, 9}) {
      const KernelRun run = RunKernel(core, *crc, level);
      ASSERT_TRUE(run.ok) << core.name << " level " << level << ": " << run.error;
      EXPECT_EQ(run.result, HostCrc()) << core.name << " level " << level;
      EXPECT_EQ(run.passes.size(), 32u) << core.name << " level " << level;
    }
  }
}

}  // namespace
}  // namespace jx::bench
