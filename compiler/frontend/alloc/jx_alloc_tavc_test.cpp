// The start-up code and the symbol file of real compiles: the staged Tavc compiles small
// programs, gpsim runs them, and the symbol file is read back against the list file and
// gputils' COD viewer.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"

namespace jx {
namespace {

class AllocOfACompile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTempDir("alloc-tavc"); }

  // Compiles SOURCE as NAME.c with Tavc and OPTIONS (the core's option first); Tavc's output.
  test::ToolRun Compile(const std::string& name, const std::string& source,
                        const std::vector<std::string>& options) {
    std::ofstream(dir_ + "/" + name + ".c", std::ios::binary) << source;
    std::vector<std::string> argv = {std::string(JX_STAGE_DIR) + "/tavc/tavc"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(name + ".c");
    test::ToolRun run = test::RunTool(argv, dir_ + "/" + name + ".log", dir_);
    EXPECT_EQ(run.exit_code, 0) << run.output << test::ReadText(dir_ + "/" + name + ".err");
    return run;
  }

  std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    for (std::string line : SplitLines(test::ReadText(dir_ + "/" + file))) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  // The RAM section of a symbol file in the normal form: name -> first address.
  std::map<std::string, uint32_t> Variables(const std::string& name) {
    std::map<std::string, uint32_t> variables;
    const std::regex entry(R"(([0-9A-F]{3})(?:-[0-9A-F]{3}|\.\d)? +(\S+))");
    for (const std::string& line : Lines(name + ".sym")) {
      if (line.empty()) break;
      std::smatch m;
      if (std::regex_match(line, m, entry)) variables[m[2]] = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
    }
    return variables;
  }

  std::string dir_;
};

// With HIGH_INTS the start-up code sets each handler's priority bit and then IPEN: the
// high-priority handler (timer 0, through the vector at 0x08) and the low-priority one (timer 1,
// through the dispatcher at 0x18) both run; with both interrupts pending at once the
// high-priority one is served first; and while the low-priority handler runs, GIEH stays set
// with timer 0's priority bit high, so the part lets the high-priority interrupt in. (gpsim
// itself takes no interrupt before a RETFIE, so the nesting is shown by the part's settings.)
TEST_F(AllocOfACompile, InterruptPrioritiesAreSetUpSoBothHandlersRunTheHighOneFirst) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  Compile("prio",
          "#include <18F452.h>\n"
          "#device HIGH_INTS=TRUE\n"
          "#fuses HS,NOWDT,NOLVP\n"
          "#byte INTCON = 0xFF2\n"
          "#byte PIR1 = 0xF9E\n"
          "int8 hi, lo, first, intcon_in_lo;\n"
          "#int_timer0 FAST\n"
          "void fast_tick(void) {\n"
          "   if (hi != 255) hi++;\n"
          "   if (first == 0) first = 1;\n"
          "}\n"
          "#int_timer1\n"
          "void slow_tick(void) {\n"
          "   lo++;\n"
          "   if (first == 0) first = 2;\n"
          "   intcon_in_lo = INTCON;\n"
          "}\n"
          "#separate\n"
          "void finish(void) { first |= 0x80; }\n"
          "void main() {\n"
          "   setup_timer_0(RTCC_INTERNAL | RTCC_DIV_1 | RTCC_8_BIT);\n"
          "   setup_timer_1(T1_INTERNAL | T1_DIV_BY_1);\n"
          "   enable_interrupts(INT_TIMER0);\n"
          "   enable_interrupts(INT_TIMER1);\n"
          "   bit_set(INTCON, 2);\n"
          "   bit_set(PIR1, 0);\n"
          "   enable_interrupts(GLOBAL);\n"
          "   while (lo < 3) ;\n"
          "   finish();\n"
          "   while (1) ;\n"
          "}\n",
          {"+FH", "+DC"});
  const std::map<std::string, uint32_t> vars = Variables("prio");
  for (const char* name : {"HI", "LO", "FIRST", "INTCON_IN_LO"})
    ASSERT_TRUE(vars.count(name)) << name << "\n" << test::ReadText(dir_ + "/prio.sym");
  constexpr uint32_t kRcon = 0xFD0, kIntcon2 = 0xFF1, kIpr1 = 0xF9F;
  test::GpsimRequest run;
  run.processor = "p18f452";
  run.program = dir_ + "/prio.cod";
  run.stop_label = "FINISH";
  run.max_cycles = 3'000'000;
  run.ram = {vars.at("HI"), vars.at("LO"), vars.at("FIRST"), vars.at("INTCON_IN_LO"), kRcon, kIntcon2, kIpr1};
  const test::GpsimResult result = test::RunGpsim(run);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_TRUE(result.reached_stop) << test::ReadText(result.log_file).substr(0, 4000);
  EXPECT_EQ(result.ram.at(vars.at("LO")), 3);
  EXPECT_GE(result.ram.at(vars.at("HI")), 3);
  EXPECT_EQ(result.ram.at(vars.at("FIRST")), 1);
  EXPECT_TRUE(result.ram.at(vars.at("INTCON_IN_LO")) & 0x80) << "GIEH inside the low-priority handler";
  EXPECT_TRUE(result.ram.at(kRcon) & 0x80) << "IPEN";
  EXPECT_TRUE(result.ram.at(kIntcon2) & 0x04) << "TMR0IP";
  EXPECT_FALSE(result.ram.at(kIpr1) & 0x01) << "TMR1IP";
}

}  // namespace
}  // namespace jx
