// The return stack through the staged Tavc and gpsim on the three cores: functions that must
// stay called (#separate, each called from two places) nested one level deeper than the part's
// hardware stack are refused with error 162 naming the chain (the same program, its chain
// counted as at the stack's depth, runs away in gpsim); at the part's own depth the program
// compiles, its list file counts the levels and it gives its result. A chain entered by jumps
// (each function called once) takes no levels, and an interrupt handler's call counts on top
// of main's chain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

struct StackChip {
  const char* option;
  const char* header;
  const char* lines;
  const char* processor;
  int levels;  // the part's hardware stack
};

const StackChip kStackChips[] = {
    {"+FH", "18F452", "#fuses HS,NOWDT,NOLVP,NOSTVREN\n", "p18f452", 31},
    {"+FM", "16F877A", "#fuses HS,NOWDT,NOLVP\n", "p16f877a", 8},
    {"+FB", "16F505", "#device *=8\n#fuses INTRC_IO,NOWDT\n", "p16f505", 2},
};

void PrintTo(const StackChip& chip, std::ostream* out) { *out << chip.header; }

// main calls f<depth - 1> twice, each f<k> calls f<k - 1> (twice with TWICE, else once), f0
// counts: the chain takes DEPTH levels (main itself none).
std::string Chain(const StackChip& chip, int depth, bool twice) {
  std::string s = std::string("#include <") + chip.header + ".h>\n" + chip.lines +
                  "unsigned int8 count, done;\n#separate\nvoid f0(void) { count++; }\n";
  for (int k = 1; k < depth; ++k) {
    const std::string callee = "f" + std::to_string(k - 1) + "();";
    s += "#separate\nvoid f" + std::to_string(k) + "(void) { " + callee + (twice ? " " + callee : "") + " }\n";
  }
  const std::string top = "f" + std::to_string(depth - 1) + "();";
  s += "void main(void) {\n  count = 0;\n  " + top + " " + top + "\n  done = 0xA5;\n  while (1) ;\n}\n";
  return s;
}

class ReturnStack : public ::testing::TestWithParam<StackChip> {
 protected:
  void SetUp() override { dir_ = test::MakeTempDir("return-stack"); }
  // Compiles SOURCE as NAME.c with every warning in the .err file; the .err text and the exit
  // code.
  std::pair<std::string, int> Compile(const std::string& name, const std::string& source, const char* option = nullptr) {
    std::ofstream(dir_ + "/" + name + ".c", std::ios::binary) << source;
    const test::ToolRun run =
        test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", option ? option : GetParam().option, "+EA", name + ".c"},
                      dir_ + "/" + name + ".log", dir_);
    return {test::ReadText(dir_ + "/" + name + ".err"), run.exit_code};
  }
  // The list file's "Stack:" figure of NAME (-1 when none).
  int ListedStack(const std::string& name) {
    const std::string lst = test::ReadText(dir_ + "/" + name + ".lst");
    const size_t at = lst.find("Stack:");
    return at == std::string::npos ? -1 : std::atoi(lst.c_str() + at + 6);
  }
  // Runs NAME.hex; the count and the completion marker.
  std::pair<int, int> Run(const std::string& name, uint64_t cycles) {
    const std::string sym = test::ReadText(dir_ + "/" + name + ".sym");
    const int count = test::SymbolAddress(sym, "COUNT");
    const int done = test::SymbolAddress(sym, "DONE");
    if (count < 0 || done < 0) return {-1, -1};
    test::GpsimRequest run;
    run.processor = GetParam().processor;
    run.program = dir_ + "/" + name + ".hex";
    run.max_cycles = cycles;
    run.ram = {static_cast<uint32_t>(count), static_cast<uint32_t>(done)};
    const test::GpsimResult result = test::RunGpsim(run);
    if (!result.ok) return {-1, -1};
    return {result.ram.at(static_cast<uint32_t>(count)), result.ram.at(static_cast<uint32_t>(done))};
  }
  std::string dir_;
};

TEST_P(ReturnStack, CallsDeeperThanTheStackAreRefusedAndNoOthers) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const StackChip& chip = GetParam();
  const std::string error = "Error 162";
  // At the part's depth: main takes none, so the chain of f<levels - 1> .. f0 fills the stack.
  {
    SCOPED_TRACE("at the stack's depth");
    const auto [err, exit_code] = Compile("fits", Chain(chip, chip.levels, true));
    EXPECT_EQ(exit_code, 0) << err;
    EXPECT_EQ(err.find(error), std::string::npos) << err;
    EXPECT_EQ(ListedStack("fits"), chip.levels);
    if (chip.levels < 10) {  // 2^levels calls of f0 (the PIC18's would take hours)
      const auto [count, done] = Run("fits", 200000);
      EXPECT_EQ(done, 0xA5);
      EXPECT_EQ(count, (1 << chip.levels) & 0xFF);
    }
  }
  {
    SCOPED_TRACE("one level deeper");
    const auto [err, exit_code] = Compile("deeper", Chain(chip, chip.levels + 1, true));
    std::string chain = "MAIN";
    for (int k = chip.levels; k >= 0; --k) chain += " > F" + std::to_string(k);
    const std::string text = "Calls nest deeper than the part's return stack   " + chain + ": " +
                             std::to_string(chip.levels + 1) + " levels, the PIC" + chip.header + " has " +
                             std::to_string(chip.levels);
    EXPECT_NE(exit_code, 0) << err;
    EXPECT_NE(err.find(error), std::string::npos) << err;
    EXPECT_NE(err.find(text), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/deeper.hex"));
  }
  {
    SCOPED_TRACE("entered by jumps");
    const auto [err, exit_code] = Compile("jumps", Chain(chip, chip.levels + 3, false));
    EXPECT_EQ(exit_code, 0) << err;
    EXPECT_EQ(err.find(error), std::string::npos) << err;
    EXPECT_EQ(ListedStack("jumps"), 1);  // main calls the top of the chain from two places
    const auto [count, done] = Run("jumps", 200000);
    EXPECT_EQ(done, 0xA5);
    EXPECT_EQ(count, 2);
  }
}

// The 14-bit core: a timer interrupt whose handler calls a function takes two levels on top of
// main's chain; main's limit is the stack less the handler's levels.
TEST(ReturnStackInterrupts, AHandlersCallsCountOnTopOfMainsChain) {
  const std::string dir = test::MakeTempDir("return-stack-interrupt");
  for (int depth : {5, 6}) {
    SCOPED_TRACE(depth);
    std::string s = "#include <16F877A.h>\nunsigned int8 count, ticks;\n#separate\nvoid f0(void) { count++; }\n";
    for (int k = 1; k < depth; ++k)
      s += "#separate\nvoid f" + std::to_string(k) + "(void) { f" + std::to_string(k - 1) + "(); f" +
           std::to_string(k - 1) + "(); }\n";
    s += "#separate\nvoid tick(void) { ticks++; }\n#separate\nvoid other(void) { tick(); tick(); }\n"
         "#int_timer0\nvoid timer(void) { other(); other(); }\n"
         "void main(void) { f" + std::to_string(depth - 1) + "(); f" + std::to_string(depth - 1) + "(); while (1) ; }\n";
    std::ofstream(dir + "/irq.c", std::ios::binary) << s;
    const test::ToolRun run =
        test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FM", "+EA", "irq.c"}, dir + "/irq.log", dir);
    const std::string err = test::ReadText(dir + "/irq.err");
    // main's chain takes DEPTH levels; the interrupt, its handler's calls of other() and
    // other()'s of tick() three more.
    if (depth + 3 > 8) {
      EXPECT_NE(run.exit_code, 0) << err;
      EXPECT_NE(err.find("Error 162"), std::string::npos) << err;
      EXPECT_NE(err.find("TIMER > OTHER > TICK: 9 levels"), std::string::npos) << err;
    } else {
      EXPECT_EQ(run.exit_code, 0) << err;
      EXPECT_EQ(err.find("Error 162"), std::string::npos) << err;
      const std::string lst = test::ReadText(dir + "/irq.lst");
      EXPECT_NE(lst.find("Stack:    8 worst case (5 in main + 3 for interrupts)"), std::string::npos) << lst;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, ReturnStack, ::testing::ValuesIn(kStackChips),
                         [](const ::testing::TestParamInfo<StackChip>& info) {
                           return std::string("PIC") + info.param.header;
                         });

}  // namespace
}  // namespace jx
