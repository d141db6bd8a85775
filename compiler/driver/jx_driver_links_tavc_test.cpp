// What the compile driver hands from one unit to another, seen in real compiles through the
// staged Tavc: the #ID words reach GETENV("ID"), and a function declared under #ORG stays in
// its segment however deep the calls to it go.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_hex_size.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

class DriverLinks : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTempDir("driver-links"); }

  void Compile(const std::string& name, const std::string& source, const std::string& core) {
    std::ofstream(dir_ + "/" + name + ".c", std::ios::binary) << source;
    const test::ToolRun run = test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", core, "+DC", name + ".c"},
                                            dir_ + "/" + name + ".log", dir_);
    ASSERT_EQ(run.exit_code, 0) << run.output << test::ReadText(dir_ + "/" + name + ".err");
  }

  std::string dir_;
};

// GETENV("ID") answers with the #ID words, in the preprocessor and in an expression.
TEST_F(DriverLinks, GetenvIdIsTheValueOfTheIdWords) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  Compile("idv",
          "#include <18F452.h>\n"
          "#fuses HS,NOWDT,NOLVP\n"
          "#id 0x1234\n"
          "int16 idv;\n"
          "int8 matched;\n"
          "#separate\n"
          "void finish(void) { matched |= 0x80; }\n"
          "void main() {\n"
          "#if getenv(\"ID\") == 0x1234\n"
          "   matched = 1;\n"
          "#else\n"
          "   matched = 2;\n"
          "#endif\n"
          "   idv = getenv(\"ID\");\n"
          "   finish();\n"
          "   while (1) ;\n"
          "}\n",
          "+FH");
  const std::string sym = test::ReadText(dir_ + "/idv.sym");
  const int idv = test::SymbolAddress(sym, "IDV"), matched = test::SymbolAddress(sym, "MATCHED");
  ASSERT_GE(idv, 0);
  ASSERT_GE(matched, 0);
  test::GpsimRequest run;
  run.processor = "p18f452";
  run.program = dir_ + "/idv.cod";
  run.stop_label = "FINISH";
  run.ram = {static_cast<uint32_t>(idv), static_cast<uint32_t>(idv + 1), static_cast<uint32_t>(matched)};
  const test::GpsimResult result = test::RunGpsim(run);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_TRUE(result.reached_stop);
  EXPECT_EQ(result.ram.at(static_cast<uint32_t>(idv)), 0x34);
  EXPECT_EQ(result.ram.at(static_cast<uint32_t>(idv + 1)), 0x12);
  EXPECT_EQ(result.ram.at(static_cast<uint32_t>(matched)), 1);
}

// A function declared in an #ORG segment is kept out of line: at the bottom of a call chain
// as deep as the PIC16F877A's stack, where a function called once is otherwise expanded in
// line, its code is still at the segment's start (INCF 0x20,F at word 0x800).
TEST_F(DriverLinks, AFunctionUnderOrgStaysInItsSegment) {
  std::string source =
      "#include <16F877A.h>\n"
      "int8 x;\n"
      "#org 0x800, 0x8FF\n"
      "void deep(void) { x++; }\n";
  std::string previous = "deep";
  for (int k = 1; k <= 8; ++k) {
    source += "void f" + std::to_string(k) + "(void) { " + previous + "(); x += " + std::to_string(k) + "; }\n";
    previous = "f" + std::to_string(k);
  }
  source += "void main() { " + previous + "(); while (1) ; }\n";
  Compile("deep", source, "+FM");
  const std::string sym = test::ReadText(dir_ + "/deep.sym");
  ASSERT_EQ(test::SymbolAddress(sym, "X"), 0x20) << sym;
  const std::map<uint32_t, uint8_t> hex = test::HexBytes(test::ReadText(dir_ + "/deep.hex")).value_or(std::map<uint32_t, uint8_t>{});
  ASSERT_TRUE(hex.count(0x1000) && hex.count(0x1001));
  EXPECT_EQ(hex.at(0x1000) | hex.at(0x1001) << 8, 0x0AA0);  // INCF 0x20,F
}

}  // namespace
}  // namespace jx
