// The CCP2 pin through the staged Tavc and gpsim: on the PIC18 parts whose CCP2 output can be
// moved from C1 to B3 by a configuration bit, #FUSES CCP2B3 clears that bit (srecord reads it from
// the HEX file) and setup_ccp2(CCP_PWM) then makes B3 the output; CCP2C1, and no routing fuse,
// keep C1, where the configuration bit is left set.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/directives/jx_tavc_compile_testing.h"

namespace jx::builtins {
namespace {

using jx::fe::testing::CompileWithTavc;
using jx::fe::testing::TavcCompile;

constexpr uint32_t kTrisB = 0xF93, kTrisC = 0xF94;

// The byte at ADDRESS of a HEX file as srecord reads it; -1 when it holds none.
int HexByte(const TavcCompile& c, const std::string& hex, uint32_t address) {
  const std::string start = std::to_string(address), end = std::to_string(address + 1);
  const jx::test::ToolRun run = jx::test::RunTool(
      {"srec_cat", hex, "-Intel", "-crop", start, end, "-Output", "-", "-HEX_Dump"}, c.dir + "/srec.txt", c.dir);
  if (run.exit_code != 0) return -1;
  std::smatch m;
  const std::string dump = jx::test::ReadText(c.dir + "/srec.txt");
  if (!std::regex_search(dump, m, std::regex(R"(^[0-9A-Fa-f]+:\s+([0-9A-Fa-f]{2}))"))) return -1;
  return static_cast<int>(std::stoul(m[1], nullptr, 16));
}

TEST(CcpPinsThroughTavc, TheRoutingFuseChoosesThePinSetupCcp2Drives) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  if (!jx::test::ToolOnPath("srec_cat")) JX_MISSING_TOOL() << "srecord is not installed";
  struct Case {
    const char* part;
    const char* processor;  // gpsim's name
    const char* fuse;       // the routing fuse, or none
    bool on_b3;
  } cases[] = {
      {"18F4520", "p18f4520", ",CCP2B3", true},  {"18F4520", "p18f4520", ",CCP2C1", false},
      {"18F4520", "p18f4520", "", false},        {"18F4620", "p18f4620", ",CCP2B3", true},
      {"18F4620", "p18f4620", ",CCP2C1", false}, {"18F452", "p18f452", ",CCP2B3", true},
      {"18F452", "p18f452", ",CCP2C1", false},
  };
  int n = 0;
  for (const Case& k : cases) {
    const std::string name = "ccp2_" + std::to_string(++n);
    SCOPED_TRACE(std::string(k.part) + k.fuse);
    const TavcCompile c = CompileWithTavc(name, "+FH",
                                          std::string("#include <") + k.part + ".h>\n"
                                              "#fuses HS,NOWDT,NOLVP" + k.fuse + "\n"
                                              "int8 o;\n"
                                              "#separate\nvoid finish(void) { o++; }\n"
                                              "void main() {\n"
                                              "   setup_ccp2(CCP_PWM);\n"
                                              "   finish();\n"
                                              "   while (1) ;\n"
                                              "}\n",
                                          {"+DC"});
    ASSERT_EQ(c.exit_code, 0) << c.err;
    // CONFIG3H bit 0 (CCP2MX): 0 routes CCP2 to B3.
    const int config3h = HexByte(c, c.dir + "/" + name + ".hex", 0x300005);
    ASSERT_GE(config3h, 0);
    EXPECT_EQ(config3h & 1, k.on_b3 ? 0 : 1);
    jx::test::GpsimRequest run;
    run.processor = k.processor;
    run.program = c.dir + "/" + name + ".cod";
    run.stop_label = "FINISH";
    run.ram = {kTrisB, kTrisC};
    const jx::test::GpsimResult result = jx::test::RunGpsim(run);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(result.reached_stop) << jx::test::ReadText(result.log_file).substr(0, 4000);
    EXPECT_EQ(result.ram.at(kTrisB) & 0x08, k.on_b3 ? 0 : 0x08) << "TRISB";
    EXPECT_EQ(result.ram.at(kTrisC) & 0x02, k.on_b3 ? 0x02 : 0) << "TRISC";
  }
}

}  // namespace
}  // namespace jx::builtins
