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
#include <vector>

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

// Compiles SOURCE with OPTION (and more options) in DIR as NAME.c; the exit code. The .err
// text in ERR.
int CompileIn(const std::string& dir, const std::string& name, const std::string& source,
              std::vector<std::string> options, std::string& err) {
  std::ofstream(dir + "/" + name + ".c", std::ios::binary) << source;
  std::vector<std::string> argv = {std::string(JX_STAGE_DIR) + "/tavc/tavc"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(name + ".c");
  const test::ToolRun run = test::RunTool(argv, dir + "/" + name + ".log", dir);
  err = test::ReadText(dir + "/" + name + ".err");
  return run.exit_code;
}

// The list file's "Stack:" line of NAME in DIR.
std::string StackLine(const std::string& dir, const std::string& name) {
  const std::string lst = test::ReadText(dir + "/" + name + ".lst");
  const size_t at = lst.find("Stack:");
  if (at == std::string::npos) return {};
  std::string line = lst.substr(at, lst.find('\n', at) - at);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Reads BYTES bytes of each named variable of NAME.hex after the run (0x10000 when the symbol
// is missing or the run failed).
std::vector<int> RunAndRead(const std::string& dir, const std::string& name, const char* processor,
                            const std::vector<std::pair<const char*, int>>& names, uint64_t cycles) {
  const std::string sym = test::ReadText(dir + "/" + name + ".sym");
  test::GpsimRequest run;
  run.processor = processor;
  run.program = dir + "/" + name + ".hex";
  run.max_cycles = cycles;
  for (const auto& [symbol, bytes] : names) {
    const int at = test::SymbolAddress(sym, symbol);
    if (at < 0) return std::vector<int>(names.size(), 0x10000);
    for (int k = 0; k < bytes; ++k) run.ram.push_back(static_cast<uint32_t>(at + k));
  }
  const test::GpsimResult result = test::RunGpsim(run);
  std::vector<int> values;
  size_t next = 0;
  for (const auto& [symbol, bytes] : names) {
    int v = 0;
    for (int k = 0; k < bytes; ++k, ++next) v |= (result.ok ? result.ram.at(run.ram[next]) : 0) << (8 * k);
    values.push_back(result.ok ? v : 0x10000);
  }
  return values;
}

// A chain of nine functions, each called from two places (one of them taken), with a multiply
// below, fits the PIC16F877A's eight levels once the compiler expands some of it in line: main
// takes it so, and an RTOS task now does too (its callees were still undecided when its depth
// was counted, and the task was refused). Both give the host's value in gpsim.
TEST(ReturnStackRoots, ATaskTakesTheChainMainTakesByInlining) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const std::string dir = test::MakeTempDir("return-stack-task");
  std::string chain = "unsigned int16 g9(unsigned int16 x) { return x * r; }\n";
  for (int k = 8; k >= 1; --k)
    chain += "unsigned int16 g" + std::to_string(k) + "(unsigned int16 x) { if (x & 1) return g" + std::to_string(k + 1) +
             "(x) + 1; return g" + std::to_string(k + 1) + "(x + 1) + 2; }\n";
  const std::string head = "#include <16F877A.h>\n#fuses HS,NOWDT,NOLVP\n#use delay(clock=20000000)\n";
  const std::string globals = "unsigned int16 r;\nunsigned int8 k, done;\n";
  const std::string step = "r = g1(r + 3); k++;";
  const std::string task = head + "#use rtos(timer=0, minor_cycle=1ms)\n" + globals + chain +
                           "#task(rate=1ms)\nvoid t1(void) { " + step + " if (k == 2) { done = 0xA5; rtos_terminate(); } }\n"
                           "void main(void) { r = 2; rtos_run(); while (1) ; }\n";
  const std::string plain = head + globals + chain + "void main(void) { r = 2; " + step + " " + step +
                            " done = 0xA5; while (1) ; }\n";
  // The host's value of the same steps.
  auto g = [](auto& self, int level, uint16_t x, uint16_t r) -> uint16_t {
    if (level == 9) return static_cast<uint16_t>(x * r);
    return (x & 1) ? static_cast<uint16_t>(self(self, level + 1, x, r) + 1)
                   : static_cast<uint16_t>(self(self, level + 1, static_cast<uint16_t>(x + 1), r) + 2);
  };
  uint16_t r = 2;
  for (int turn = 0; turn < 2; ++turn) r = g(g, 1, static_cast<uint16_t>(r + 3), r);
  for (const auto& [name, source] : {std::pair<std::string, std::string>{"plain", plain}, {"task", task}}) {
    SCOPED_TRACE(name);
    std::string err;
    ASSERT_EQ(CompileIn(dir, name, source, {"+FM"}, err), 0) << err;
    const std::string line = StackLine(dir, name);
    ASSERT_FALSE(line.empty());
    EXPECT_LE(std::atoi(line.c_str() + 6), 8) << line;
    const std::vector<int> v = RunAndRead(dir, name, "p16f877a", {{"R", 2}, {"DONE", 1}}, 2000000);
    EXPECT_EQ(v[1], 0xA5);
    EXPECT_EQ(v[0], r);
  }
}

// The routine a call through a pointer goes through is no interrupt: on the PIC12F509, which
// has none, the list file counts the call's one level as main's.
TEST(ReturnStackRoots, APointerCallIsMainsLevelNotAnInterrupt) {
  const std::string dir = test::MakeTempDir("return-stack-pointer");
  const std::string source =
      "#include <12F509.h>\n#device *=8\n#fuses INTRC,NOWDT\nunsigned int8 r, done;\n"
      "unsigned int8 a1(unsigned int8 x) { return x + 1; }\nunsigned int8 a2(unsigned int8 x) { return x + 2; }\n"
      "unsigned int8 (*fp)(unsigned int8);\n"
      "void main(void) { fp = a1; r = fp(3); fp = a2; r += fp(4); done = 0xA5; while (1) ; }\n";
  std::string err;
  ASSERT_EQ(CompileIn(dir, "pointer", source, {"+FB"}, err), 0) << err;
  EXPECT_EQ(StackLine(dir, "pointer"), "Stack:    1 locations");
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const std::vector<int> v = RunAndRead(dir, "pointer", "p12f509", {{"R", 1}, {"DONE", 1}}, 20000);
  EXPECT_EQ(v[0], 10);
  EXPECT_EQ(v[1], 0xA5);
}

// At optimizer levels 15 and 16 the PIC18 code calls shared instruction sequences, one level
// below the function: a sequence never calls another (nor a function), so a chain of 30 levels
// takes 31, as the list file says, and still returns; at level 9 it takes 30.
TEST(ReturnStackRoots, SharedSequencesTakeOneLevelAndAreCounted) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const std::string dir = test::MakeTempDir("return-stack-sequences");
  const int n = 30;
  const std::string block = "g1 = x + g2; g3 ^= g1; g4 += g3; ";
  std::string s = "#include <18F452.h>\n#fuses HS,NOWDT,NOLVP\nunsigned int16 g1, g2, g3, g4, g5;\nunsigned int8 done;\n";
  s += "#separate\nunsigned int16 f" + std::to_string(n) + "(unsigned int16 x) { " + block + "g5 = g4; " + block +
       "g5 ^= g1; " + block + "g3 ^= g1; g4 += g3; g3 ^= g1; g4 += g3; g1 = x + g2; g3 ^= g1; return g4; }\n";
  for (int k = n - 1; k >= 1; --k)
    s += "#separate\nunsigned int16 f" + std::to_string(k) + "(unsigned int16 x) { if (x & 1) x = f" + std::to_string(k + 1) +
         "(x); else x = f" + std::to_string(k + 1) + "(x + 1); return x; }\n";
  s += "void main(void) { g2 = 5; f1(3); f1(4); done = 0xA5; while (1) ; }\n";
  for (const auto& [level, listed] : {std::pair<const char*, int>{"+Y=9", 30}, {"+Y=15", 31}, {"+Y=16", 31}}) {
    SCOPED_TRACE(level);
    const std::string name = std::string("y") + (level + 3);
    std::string err;
    ASSERT_EQ(CompileIn(dir, name, s, {"+FH", level}, err), 0) << err;
    EXPECT_EQ(StackLine(dir, name), "Stack:    " + std::to_string(listed) + " locations");
    const std::vector<int> v = RunAndRead(dir, name, "p18f452", {{"DONE", 1}}, 100000);
    EXPECT_EQ(v[0], 0xA5) << "the chain should have returned";
  }
}

// A high-priority (FAST) handler interrupts a low-priority one: their levels add up.
TEST(ReturnStackRoots, AFastHandlersLevelsComeOnTopOfTheLowPriorityOnes) {
  const std::string dir = test::MakeTempDir("return-stack-priorities");
  const std::string source =
      "#include <18F452.h>\n#device HIGH_INTS=TRUE\n#fuses HS,NOWDT,NOLVP\nunsigned int8 x;\n"
      "#separate\nvoid l2(void) { x++; }\n#separate\nvoid l1(void) { l2(); l2(); }\n"
      "#separate\nvoid h1(void) { x += 2; }\n"
      "#int_timer1 FAST\nvoid high(void) { h1(); h1(); }\n"
      "#int_timer0\nvoid low(void) { l1(); l1(); }\n"
      "void main(void) { enable_interrupts(INT_TIMER0); enable_interrupts(INT_TIMER1); enable_interrupts(GLOBAL); while (1) ; }\n";
  std::string err;
  ASSERT_EQ(CompileIn(dir, "prio", source, {"+FH"}, err), 0) << err;
  EXPECT_EQ(StackLine(dir, "prio"), "Stack:    5 worst case (0 in main + 5 for interrupts)");
}

INSTANTIATE_TEST_SUITE_P(Cores, ReturnStack, ::testing::ValuesIn(kStackChips),
                         [](const ::testing::TestParamInfo<StackChip>& info) {
                           return std::string("PIC") + info.param.header;
                         });

}  // namespace
}  // namespace jx
