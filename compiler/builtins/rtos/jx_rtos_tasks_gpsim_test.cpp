// RTOS programs compiled by the staged Tavc and run in gpsim, whose tasks give the processor back
// in the middle of their work: a task's locals, and what an expression computed before a read
// that waits for a message, keep their values while the other tasks run and call the same
// functions; a task without RATE runs as often as the schedule shares the period out; a
// prototype before a #TASK leaves the task to the definition after it; and the code the
// scheduler enters again at a resume point selects the RAM bank it uses. Every expected value is
// worked out by hand from the schedule and the task built-ins.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

struct Core {
  const char* part;      // header name
  const char* option;    // Tavc's core option
  const char* processor; // gpsim's name
  const char* lines;     // after the #include
  int timer;             // a timer that ticks a 1 ms minor cycle at 4 MHz
};

const Core kPic18 = {"18F452", "+FH", "p18f452", "#fuses XT,NOWDT,NOLVP\n", 2};
const Core kPic14 = {"16F877A", "+FM", "p16f877a", "#fuses XT,NOWDT,NOLVP\n", 2};
const Core kPic12 = {"16F505", "+FB", "p16f505", "#device *=8\n#fuses INTRC_IO,NOWDT\n", 0};

std::string Head(const Core& core, const std::string& rtos_options) {
  return std::string("#include <") + core.part + ".h>\n" + core.lines + "#use delay(clock=4000000)\n#use rtos(" +
         rtos_options + ")\n";
}

std::string TimerOption(const Core& core) { return "timer=" + std::to_string(core.timer); }

struct Build {
  std::string error;  // empty when Tavc compiled the program
  std::string dir, sym;
  std::string Hex() const { return dir + "/prog.hex"; }
};

Build Compile(const std::string& tag, const Core& core, const std::string& source, int level) {
  Build build;
  build.dir = test::MakeTempDir("rtos_tasks_" + tag + "_" + core.part + "_" + std::to_string(level));
  std::ofstream(build.dir + "/prog.c", std::ios::binary) << source;
  std::remove((build.dir + "/prog.hex").c_str());
  const test::ToolRun run =
      test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", core.option, "+Y=" + std::to_string(level), "prog.c"},
                    build.dir + "/tavc.txt", build.dir);
  if (run.exit_code != 0)
    build.error = "Tavc: " + test::ReadText(build.dir + "/prog.err") + test::ReadText(build.dir + "/tavc.txt");
  build.sym = test::ReadText(build.dir + "/prog.sym");
  return build;
}

// Runs the program until it has long stood in main's closing loop and reads the named
// variables: name -> value, low byte first over SIZE bytes.
std::map<std::string, uint32_t> RunProgram(const Core& core, const Build& build,
                                    const std::vector<std::pair<std::string, int>>& names, std::string& error) {
  test::GpsimRequest request;
  request.processor = core.processor;
  request.program = build.Hex();
  request.max_cycles = 400000;
  std::map<std::string, int> at;
  for (const auto& [name, size] : names) {
    const int address = test::SymbolAddress(build.sym, name);
    if (address < 0) {
      error = name + " is not in the symbol file";
      return {};
    }
    at[name] = address;
    for (int k = 0; k < size; ++k) request.ram.push_back(static_cast<uint32_t>(address + k));
  }
  const test::GpsimResult run = test::RunGpsim(request);
  if (!run.ok) {
    error = run.error;
    return {};
  }
  std::map<std::string, uint32_t> values;
  for (const auto& [name, size] : names) {
    uint32_t v = 0;
    for (int k = size - 1; k >= 0; --k) v = (v << 8) | run.ram.at(static_cast<uint32_t>(at[name] + k));
    values[name] = v;
  }
  return values;
}

// The RAM addresses the symbol file gives the variables of each function ("055-056 TASK2.X",
// "057     TASK2.@SCRATCH"): function -> addresses.
std::map<std::string, std::set<int>> FrameAddresses(const std::string& sym) {
  std::map<std::string, std::set<int>> frames;
  static const std::regex line(R"(^([0-9A-F]{3})(?:-([0-9A-F]{3}))?\s+([^.\s]+)\.\S+\s*$)");
  std::istringstream in(sym);
  for (std::string text; std::getline(in, text);) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    const int first = std::stoi(m[1], nullptr, 16);
    const int last = m[2].matched ? std::stoi(m[2], nullptr, 16) : first;
    for (int a = first; a <= last; ++a) frames[m[3]].insert(a);
  }
  return frames;
}

// The addresses of TASK's frame that a variable of another function also takes.
std::set<int> SharedWithOthers(const std::string& sym, const std::string& task) {
  const auto frames = FrameAddresses(sym);
  std::set<int> shared;
  const auto own = frames.find(task);
  if (own == frames.end()) return shared;
  for (const auto& [function, addresses] : frames) {
    if (function == task) continue;
    for (int a : addresses)
      if (own->second.count(a)) shared.insert(a);
  }
  return shared;
}

// ---- A task's locals across a yield ------------------------------------------------------------

struct FrameCase {
  Core core;
  int pad;               // bytes of a global array before the tasks' data: where the frames cross a bank
  const char* product;   // TASK1's product (the 12-bit part's 72 bytes take no 32-bit one)
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.core.part << " pad " << c.pad; }

// TASK2 keeps x across its yield; TASK3 calls mixA meanwhile, and TASK1's product (and the
// multiplication routine's frame) pushes the frames over a bank boundary. x must be TASK2's
// alone.
std::string YieldProgram(const FrameCase& c) {
  const std::string pad = std::to_string(c.pad);
  return Head(c.core, TimerOption(c.core) + ", minor_cycle=1ms") +
         "unsigned int8 done, runs, pad[" + pad + "];\nunsigned int16 acc, r1, r2;\n"
         "unsigned int16 mixA(unsigned int16 a, unsigned int8 b) {\n  unsigned int16 t;\n  t = a * 7 + b;\n"
         "  return t ^ 0x55;\n}\n"
         "#task(rate=1ms, max=100us)\nvoid task1(void) {\n  " + c.product + " big;\n  big = r1;\n  big = big * 3;\n"
         "  r1 = (unsigned int16)big + 1;\n}\n"
         "#task(rate=1ms, max=100us)\nvoid task2(void) {\n  unsigned int16 x;\n  x = acc * 3 + runs;\n  rtos_yield();\n"
         "  acc += x;\n  runs++;\n  if (runs == 10) rtos_terminate();\n}\n"
         "#task(rate=1ms, max=100us)\nvoid task3(void) {\n  r2 = mixA(r2, 9);\n}\n"
         "void main() {\n  acc = 1; r1 = 0; r2 = 0; runs = 0; pad[" + std::to_string(c.pad - 1) + "] = 1;\n"
         "  rtos_run();\n  done = 0xA5;\n  while (1) ;\n}\n";
}

class RtosTaskFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(RtosTaskFrame, ALocalKeptAcrossAYieldIsTheTasksAlone) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const FrameCase& c = GetParam();
  // Each of TASK2's ten runs (yield to yield): acc := acc + 3 acc + runs.
  uint32_t acc = 1;
  for (uint32_t k = 0; k < 10; ++k) acc = (4 * acc + k) & 0xFFFF;
  for (int level : {0, 9}) {
    SCOPED_TRACE("optimizer level " + std::to_string(level));
    const Build build = Compile("yield", c.core, YieldProgram(c), level);
    ASSERT_EQ(build.error, "");
    EXPECT_TRUE(SharedWithOthers(build.sym, "TASK2").empty()) << build.sym;
    std::string error;
    const auto values = RunProgram(c.core, build, {{"DONE", 1}, {"ACC", 2}, {"RUNS", 1}}, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(values.at("DONE"), 0xA5u);
    EXPECT_EQ(values.at("RUNS"), 10u);
    EXPECT_EQ(values.at("ACC"), acc);
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, RtosTaskFrame,
                         ::testing::Values(FrameCase{kPic18, 204, "unsigned int32"}, FrameCase{kPic14, 46, "unsigned int32"},
                                           FrameCase{kPic12, 1, "unsigned int16"}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                           return std::string("PIC") + info.param.core.part + "_pad" + std::to_string(info.param.pad);
                         });

// ---- A read that waits for a message inside an expression ----------------------------------------

class RtosReadInExpression : public ::testing::TestWithParam<Core> {};

// READER adds mixA's result to the byte it reads, and waits for the byte with that result in
// hand while CALLER calls mixA every minor cycle; it then stores the next byte at buf[idx++ & 3].
// WRITER sends 1, 2, 3 ... every fourth cycle. What READER computed before each wait counts once:
// got is mixA(1, 5) = 105 plus the byte, and idx moves one place per store.
TEST_P(RtosReadInExpression, WhatWasComputedBeforeTheReadIsKept) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const Core& core = GetParam();
  const std::string program =
      Head(core, TimerOption(core) + ", minor_cycle=1ms") +
      "unsigned int16 got, other, sum;\nunsigned int8 c2, k, k2, done, n, idx, buf[4];\n"
      "unsigned int16 mixA(unsigned int8 a, unsigned int8 b) { return a * 100 + b; }\n"
      "#task(rate=1ms, max=100us)\nvoid caller(void) { k++; other = mixA(k, 9); }\n"
      "#task(rate=1ms, max=100us, queue=4)\nvoid reader(void) {\n  got = mixA(c2, 5) + rtos_msg_read();\n"
      "  sum += got;\n  buf[idx++ & 3] = rtos_msg_read();\n  n++;\n  if (n == 3) rtos_terminate();\n}\n"
      "#task(rate=4ms, max=100us)\nvoid writer(void) { k2++; rtos_msg_send(reader, k2); }\n"
      "void main() {\n  c2 = 1;\n  rtos_run();\n  done = 0xA5;\n  while (1) ;\n}\n";
  for (int level : {0, 9}) {
    SCOPED_TRACE("optimizer level " + std::to_string(level));
    const Build build = Compile("read", core, program, level);
    ASSERT_EQ(build.error, "");
    EXPECT_TRUE(SharedWithOthers(build.sym, "READER").empty()) << build.sym;
    std::string error;
    const auto values = RunProgram(core, build, {{"DONE", 1}, {"GOT", 2}, {"SUM", 2}, {"IDX", 1}, {"BUF", 4}, {"N", 1}},
                            error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(values.at("DONE"), 0xA5u);
    EXPECT_EQ(values.at("N"), 3u);
    EXPECT_EQ(values.at("GOT"), 105u + 5u);
    EXPECT_EQ(values.at("SUM"), (105u + 1u) + (105u + 3u) + (105u + 5u));
    EXPECT_EQ(values.at("IDX"), 3u);
    EXPECT_EQ(values.at("BUF"), 0x00060402u);  // 2, 4, 6 at buf[0..2]
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, RtosReadInExpression, ::testing::Values(kPic18, kPic14, kPic12),
                         [](const ::testing::TestParamInfo<Core>& info) {
                           return std::string("PIC") + info.param.part;
                         });

// ---- A task without RATE -------------------------------------------------------------------

class RtosTaskWithoutRate : public ::testing::TestWithParam<Core> {};

// TICKER's 2.5 ms is the minor cycle. The schedule period is doubled until it is a whole
// number of every task's period, SPARE's included with the 1 ms it holds: 2 cycles, which
// SPARE (the one task without RATE) then gets as its period, first run in cycle 0 (the cycles
// tie). TICKER ends the scheduler in its sixth run (pass 5), before SPARE's turn: SPARE ran
// in passes 0, 2 and 4.
TEST_P(RtosTaskWithoutRate, RunsAtThePeriodTheScheduleSharesOut) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const Core& core = GetParam();
  const std::string program = Head(core, TimerOption(core)) +
                              "unsigned int8 done, a_runs, b_runs;\n"
                              "#task(rate=2500us, max=100us)\nvoid ticker(void) {\n  a_runs++;\n"
                              "  if (a_runs == 6) rtos_terminate();\n}\n"
                              "#task(max=100us)\nvoid spare(void) { b_runs++; }\n"
                              "void main() {\n  rtos_run();\n  done = 0xA5;\n  while (1) ;\n}\n";
  const Build build = Compile("no_rate", core, program, 9);
  ASSERT_EQ(build.error, "");
  const size_t report = build.sym.find("Task Schedule:");
  ASSERT_NE(report, std::string::npos) << build.sym;
  EXPECT_EQ(build.sym.substr(report, build.sym.find("\r\n\r\n", report) - report),
            "Task Schedule:\r\n"
            "     100 us  TICKER\r\n"
            "     100 us  SPARE\r\n"
            "    Sync to next 2.5 ms\r\n"
            "     100 us  TICKER\r\n"
            "    Sync to next 2.5 ms");
  std::string error;
  const auto values =
      RunProgram(core, build, {{"DONE", 1}, {"A_RUNS", 1}, {"B_RUNS", 1}, {"@TASKINFO2_2_2_0_0", 5}}, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(values.at("DONE"), 0xA5u);
  EXPECT_EQ(values.at("A_RUNS"), 6u);
  EXPECT_EQ(values.at("B_RUNS"), 3u);
  // SPARE's state byte 0, cycles per run 2 and its counter: started at 2 - 1 - 0, due (and
  // back to 0) in pass 4, not advanced in pass 5, which ended before SPARE's turn.
  EXPECT_EQ(values.at("@TASKINFO2_2_2_0_0"), 0x0000000200u);
}

INSTANTIATE_TEST_SUITE_P(Cores, RtosTaskWithoutRate, ::testing::Values(kPic18, kPic14, kPic12),
                         [](const ::testing::TestParamInfo<Core>& info) {
                           return std::string("PIC") + info.param.part;
                         });

// A minor cycle no power of two times of which is a whole number of the 1 ms a task without
// RATE holds has no schedule period: refused, naming the task's missing RATE.
TEST(RtosTaskWithoutRate, AMinorCycleThatNeverFitsItsMillisecondIsRefused) {
  for (const Core& core : {kPic18, kPic14, kPic12}) {
    SCOPED_TRACE(core.part);
    const Build build = Compile("no_rate_refused", core,
                                Head(core, "timer=4, minor_cycle=300us") +
                                    "#task(rate=300us)\nvoid a(void) { }\n#task(max=100us)\nvoid b(void) { }\n"
                                    "void main() { rtos_run(); }\n",
                                0);
    EXPECT_NE(build.error.find("Incompatible rates: no schedule of up to 65535 minor cycles of 300 us fits the "
                               "1 ms of a task without RATE (give it a RATE)"),
              std::string::npos)
        << build.error;
  }
}

// ---- A prototype before #TASK -----------------------------------------------------------------

// helper's prototype stands before the #TASK of t1: the #TASK is t1's. Reading the prototype's
// ";" reads the #TASK line after it, which must not be offered to the prototype.
TEST(RtosTaskBinding, APrototypeBeforeATaskLeavesTheTaskToTheDefinitionAfterIt) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  for (const Core& core : {kPic18, kPic14, kPic12}) {
    SCOPED_TRACE(core.part);
    const std::string program = Head(core, TimerOption(core) + ", minor_cycle=1ms") +
                                "unsigned int8 done, a, b;\nvoid helper(void);\n"
                                "#task(rate=1ms)\nvoid t1(void) {\n  a++;\n  rtos_yield();\n  a += 10;\n"
                                "  if (a >= 33) rtos_terminate();\n}\n"
                                "void helper(void) { b += 7; }\n"
                                "void main() {\n  helper();\n  rtos_run();\n  done = 0xA5;\n  while (1) ;\n}\n";
    const Build build = Compile("prototype", core, program, 9);
    ASSERT_EQ(build.error, "");
    EXPECT_NE(build.sym.find("Task Schedule:\r\n       1 ms  T1\r\n"), std::string::npos) << build.sym;
    std::string error;
    const auto values = RunProgram(core, build, {{"DONE", 1}, {"A", 1}, {"B", 1}}, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(values.at("DONE"), 0xA5u);
    EXPECT_EQ(values.at("A"), 33u);  // 1, 11, 12, 22, 23, 33
    EXPECT_EQ(values.at("B"), 7u);
  }
}

// ---- The bank after a resume point ------------------------------------------------------------

struct BankCase {
  Core core;
  int pad;     // bytes that push the @TASKINFO arrays out of bank 0
  int bank;    // bytes of a RAM bank
};

void PrintTo(const BankCase& c, std::ostream* os) { *os << c.core.part; }

class RtosResumeBank : public ::testing::TestWithParam<BankCase> {};

// The @TASKINFO arrays stand in bank 1. Each resume point of RTOS_WAIT, RTOS_AWAIT and
// RTOS_MSG_READ is entered by the scheduler in whatever bank it left selected; the test that
// follows it branches to code that clears the task's state bit in bank 1. FEEDER (every second
// cycle, first in cycle 0) signals, sets the flag and sends k = 1, 2, 3; the others take them in
// the passes after: w = 3 x 3, a = 3 x 5, r = 1 + 2 + 3. STOPPER ends the scheduler in pass 6.
TEST_P(RtosResumeBank, TheCodeAfterAResumePointSelectsItsBank) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const Core& core = GetParam().core;
  const int pad = GetParam().pad;
  const std::string program =
      Head(core, TimerOption(core) + ", minor_cycle=1ms") + "unsigned int8 done, stop, s1, f1, k, pad[" +
      std::to_string(pad) + "];\nunsigned int8 w, a, r;\n"
      "#task(rate=1ms)\nvoid stopper(void) { stop++; if (stop == 7) rtos_terminate(); }\n"
      "#task(rate=1ms)\nvoid waiter(void) { rtos_wait(s1); w += 3; }\n"
      "#task(rate=1ms)\nvoid awaiter(void) { rtos_await(f1 != 0); f1 = 0; a += 5; }\n"
      "#task(rate=1ms, queue=3)\nvoid reader(void) { r += rtos_msg_read(); }\n"
      "#task(rate=2ms)\nvoid feeder(void) { k++; rtos_signal(s1); f1 = 1; rtos_msg_send(reader, k); }\n"
      "void main() {\n  pad[" + std::to_string(pad - 1) + "] = 1;\n  rtos_run();\n  done = 0xA5;\n  while (1) ;\n}\n";
  // From level 7 a jump keeps the bank known before it for its label.
  for (int level : {0, 9}) {
    SCOPED_TRACE("optimizer level " + std::to_string(level));
    const Build build = Compile("resume_bank", core, program, level);
    ASSERT_EQ(build.error, "");
    ASSERT_GE(test::SymbolAddress(build.sym, "@TASKINFO2_2_2_0_0"), GetParam().bank) << build.sym;
    std::string error;
    const auto values =
        RunProgram(core, build, {{"DONE", 1}, {"W", 1}, {"A", 1}, {"R", 1}, {"S1", 1}, {"F1", 1}, {"K", 1}}, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(values.at("DONE"), 0xA5u);
    EXPECT_EQ(values.at("W"), 9u);
    EXPECT_EQ(values.at("A"), 15u);
    EXPECT_EQ(values.at("R"), 6u);
    EXPECT_EQ(values.at("S1"), 0u);
    EXPECT_EQ(values.at("F1"), 0u);
    EXPECT_EQ(values.at("K"), 3u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, RtosResumeBank,
                         ::testing::Values(BankCase{kPic18, 250, 256}, BankCase{kPic14, 80, 128},
                                           BankCase{kPic12, 4, 32}),
                         [](const ::testing::TestParamInfo<BankCase>& info) {
                           return std::string("PIC") + info.param.core.part;
                         });

}  // namespace
}  // namespace jx
