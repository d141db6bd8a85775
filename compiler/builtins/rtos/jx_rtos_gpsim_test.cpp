// RTOS programs compiled by the staged Tavc and run in gpsim: the minor cycle measured with
// gpsim's cycle counter for each timer, the task runs against the schedule's prediction, the
// @TASKINFO bytes the debugger's RTOS window reads, the symbol file's schedule report, and the
// refusals of bad RTOS input.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/builtins/rtos/jx_rtos_schedule.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx::builtins {
namespace {

using test::SymbolAddress;

struct Build {
  std::string error;  // empty when Tavc compiled the program
  std::string dir, name;
  std::string Read(const std::string& extension) const { return test::ReadText(dir + "/" + name + extension); }
};

Build Compile(const std::string& name, const std::string& source, int level, const std::string& family = "+FH") {
  Build build;
  build.name = name;
  build.dir = test::MakeTempDir("rtos_" + name + "_" + std::to_string(level));
  std::ofstream(build.dir + "/" + name + ".c", std::ios::binary) << source;
  const test::ToolRun run = test::RunTool(
      {std::string(JX_STAGE_DIR) + "/tavc/tavc", family, "+Y=" + std::to_string(level), name + ".c"},
      build.dir + "/tavc.txt", build.dir);
  if (run.exit_code != 0) build.error = "Tavc: " + build.Read(".err") + test::ReadText(build.dir + "/tavc.txt");
  return build;
}

// The program address of the first instruction the list file shows after the source line that
// contains TEXT; -1 when there is none.
long CodeAfter(const std::string& lst, const std::string& text) {
  std::istringstream in(lst);
  std::string line;
  bool seen = false;
  static const std::regex code(R"(^([0-9A-F]{4,5}):  )");
  while (std::getline(in, line)) {
    if (!seen) {
      seen = line.rfind("....", 0) == 0 && line.find(text) != std::string::npos;
      continue;
    }
    std::smatch m;
    if (std::regex_search(line, m, code)) return std::stol(m[1].str(), nullptr, 16);
  }
  return -1;
}

// One stop at a program address: gpsim's cycle counter and the RAM bytes asked for.
struct Stop {
  uint64_t cycle = 0;
  std::map<uint32_t, uint8_t> ram;
};

// Runs HEX in gpsim to ADDRESS HITS times; after each hit the cycle counter and RAM are read.
std::vector<Stop> RunToAddress(const std::string& hex, const std::string& processor, long address,
                               int hits, const std::vector<uint32_t>& ram, std::string& error) {
  const std::string dir = test::MakeTempDir("rtos_gpsim");
  char at[32];
  std::snprintf(at, sizeof at, "0x%lx", address);
  std::string script = std::string("break c 20000000\nbreak e ") + at + "\n";
  for (int k = 0; k < hits; ++k) {
    script += "run\ncycles\n";
    for (uint32_t a : ram) script += "reg(" + std::to_string(a) + ")\n";
  }
  script += "quit\n";
  std::ofstream(dir + "/run.stc") << script;
  const test::ToolRun run =
      test::RunTool({"gpsim", "-i", "-S", "disable", "-p", processor, "-c", dir + "/run.stc", hex},
                    dir + "/gpsim.log", dir);
  std::vector<Stop> stops;
  static const std::regex cycles(R"(gpsim> (\d+) = 0x[0-9A-Fa-f]+)");
  static const std::regex value(R"(\] = \$([0-9A-Fa-f]+) = 0b)");
  size_t next_ram = 0;
  for (const std::string& line : [&] {
         std::vector<std::string> lines;
         std::istringstream in(run.output);
         for (std::string l; std::getline(in, l);) lines.push_back(l);
         return lines;
       }()) {
    std::smatch m;
    if (std::regex_search(line, m, cycles)) {
      stops.push_back({std::stoull(m[1].str()), {}});
      next_ram = 0;
    } else if (std::regex_search(line, m, value) && !stops.empty() && next_ram < ram.size()) {
      stops.back().ram[ram[next_ram++]] = static_cast<uint8_t>(std::stoul(m[1].str(), nullptr, 16));
    }
  }
  if (stops.size() != static_cast<size_t>(hits) || (!stops.empty() && stops.back().ram.size() != ram.size()))
    error = "gpsim stopped " + std::to_string(stops.size()) + " of " + std::to_string(hits) + " times:\n" + run.output;
  return stops;
}

// ---- The minor cycle and the task runs -------------------------------------------------------

struct TimerCase {
  const char* name;
  const char* part;  // header name; "18F..." parts compile with the JXH library, others with JXM
  int timer;
  uint32_t clock;
  uint32_t minor_us;  // the minor cycle in microseconds
};

void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.name; }

// Three tasks: FAST every minor cycle, MID every second, SLOW every fourth; each counts its runs.
std::string RatesProgram(const TimerCase& c) {
  const uint32_t mc = c.minor_us;
  auto time = [](uint32_t us) { return std::to_string(us) + "us"; };
  return std::string("#include <") + c.part + ".h>\n#fuses HS,NOWDT,NOLVP\n#use delay(clock=" + std::to_string(c.clock) +
         ")\n#use rtos(timer=" + std::to_string(c.timer) + ", minor_cycle=" + time(mc) +
         ")\nunsigned int8 fast_runs, mid_runs, slow_runs;\n"
         "#task(rate=" + time(mc) + ", max=" + time(mc / 10) + ")\nvoid fast(void) { fast_runs++; }\n"
         "#task(rate=" + time(2 * mc) + ", max=" + time(3 * mc / 10) + ")\nvoid mid(void) { mid_runs++; }\n"
         "#task(rate=" + time(4 * mc) + ", max=" + time(2 * mc / 10) + ")\nvoid slow(void) { slow_runs++; }\n"
         "void main() {\n  fast_runs = mid_runs = slow_runs = 0;\n  rtos_run();\n}\n";
}

// Passes before pass J in which task TASK runs, by the cycles the symbol file's schedule report
// lists for it (TaskRunsInCycle): the run must follow the schedule the user is shown.
unsigned RunsBefore(const RtosOptions& rtos, unsigned j, uint16_t task) {
  unsigned runs = 0;
  for (unsigned k = 0; k < j; ++k)
    if (TaskRunsInCycle(rtos, task, k % rtos.cycles_per_schedule)) ++runs;
  return runs;
}

class RtosTimer : public ::testing::TestWithParam<TimerCase> {};

TEST_P(RtosTimer, PassesComeEveryMinorCycleAndTasksRunAsScheduled) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const TimerCase& c = GetParam();
  // The schedule's prediction of each task's first cycle.
  RtosOptions rtos;
  rtos.used = true;
  rtos.minor_cycle = c.minor_us * 10;
  rtos.minor_cycle_auto = false;
  for (uint32_t factor : {1u, 2u, 4u}) {
    RtosTask t;
    t.rate = factor * rtos.minor_cycle;
    t.rate_default = false;
    t.max = (factor == 1 ? 1 : factor == 2 ? 3 : 2) * rtos.minor_cycle / 10;
    t.max_default = false;
    rtos.tasks.push_back(t);
  }
  ComputeTaskSchedule(rtos);
  const uint64_t cycles_per_minor = uint64_t{c.minor_us} * c.clock / 4000000;
  constexpr int kPasses = 9;
  for (int level : {0, 9}) {
    SCOPED_TRACE("optimizer level " + std::to_string(level));
    const bool pic18 = std::string(c.part).rfind("18F", 0) == 0;
    const Build build = Compile(std::string("rates_") + c.name, RatesProgram(c), level, pic18 ? "+FH" : "+FM");
    ASSERT_EQ(build.error, "");
    const std::string sym = build.Read(".sym");
    const int fast = SymbolAddress(sym, "FAST_RUNS"), mid = SymbolAddress(sym, "MID_RUNS"),
              slow = SymbolAddress(sym, "SLOW_RUNS");
    ASSERT_GE(fast, 0) << sym;
    const long entry = CodeAfter(build.Read(".lst"), "void fast(void)");
    ASSERT_GT(entry, 0);
    std::string error;
    std::string processor = std::string("p") + c.part;
    for (char& ch : processor) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::vector<Stop> stops = RunToAddress(build.dir + "/" + build.name + ".hex", processor, entry,
                                                 kPasses, {uint32_t(fast), uint32_t(mid), uint32_t(slow)}, error);
    ASSERT_EQ(error, "");
    for (int j = 0; j < kPasses; ++j) {
      SCOPED_TRACE("pass " + std::to_string(j));
      EXPECT_EQ(stops[j].ram.at(fast), j);
      EXPECT_EQ(stops[j].ram.at(mid), RunsBefore(rtos, j, 2));
      EXPECT_EQ(stops[j].ram.at(slow), RunsBefore(rtos, j, 3));
      if (j == 0) continue;
      const uint64_t period = stops[j].cycle - stops[j - 1].cycle;
      if (c.timer == 2) {
        // The timer restarts itself: the period is exact up to the wait loop's few cycles.
        EXPECT_NEAR(static_cast<double>(period), static_cast<double>(cycles_per_minor), 6.0);
      } else {
        // The reload at the tick loses the few cycles between the timer's overflow and it.
        EXPECT_GE(period, cycles_per_minor);
        EXPECT_LE(period, cycles_per_minor + 40);
      }
    }
    if (c.timer == 2) {
      const uint64_t span = stops[kPasses - 1].cycle - stops[0].cycle;
      EXPECT_NEAR(static_cast<double>(span), static_cast<double>((kPasses - 1) * cycles_per_minor), 6.0);
    }
  }
}

const TimerCase kTimerCases[] = {
    {"timer0_20MHz_20ms", "18F452", 0, 20000000, 20000},
    {"timer1_20MHz_20ms", "18F452", 1, 20000000, 20000},
    {"timer2_4MHz_1ms", "18F452", 2, 4000000, 1000},
    // 32 MHz does not divide 40 MHz: the minor cycle is still 80,000 instruction cycles.
    {"timer3_32MHz_10ms", "18F452", 3, 32000000, 10000},
    // The 14-bit core: timer 0 has 8 bits there.
    {"pic14_timer0_4MHz_1ms", "16F877A", 0, 4000000, 1000},
    {"pic14_timer1_20MHz_20ms", "16F877A", 1, 20000000, 20000},
    {"pic14_timer2_4MHz_1ms", "16F887", 2, 4000000, 1000},
};

INSTANTIATE_TEST_SUITE_P(Timers, RtosTimer, ::testing::ValuesIn(kTimerCases),
                         [](const ::testing::TestParamInfo<TimerCase>& info) { return std::string(info.param.name); });

// ---- The @TASKINFO bytes the debugger reads ----------------------------------------------------

// FIRST runs every second pass: it yields halfway, so it alternates between its entry and the
// statement after the yield; SECOND disables it in pass 4.
constexpr const char* kLayoutProgram =
    "#include <18F452.h>\n#use delay(clock=4000000)\n#use rtos(timer=2, minor_cycle=1ms)\n"
    "unsigned int8 n, m;\n"
    "#task(rate=2ms, max=100us)\nvoid first(void) {\n  n++;\n  rtos_yield();\n  n += 2;\n}\n"
    "#task(rate=1ms, max=100us)\nvoid second(void) {\n  m++;\n  if (m == 5) rtos_disable(first);\n}\n"
    "void main() {\n  rtos_run();\n}\n";

TEST(RtosTaskInfo, BytesZeroToSixHoldStateCyclesCounterAndResumeAddress) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  for (int level : {0, 9}) {
    SCOPED_TRACE("optimizer level " + std::to_string(level));
    const Build build = Compile("layout", kLayoutProgram, level);
    ASSERT_EQ(build.error, "");
    const std::string sym = build.Read(".sym"), lst = build.Read(".lst");
    const int first = SymbolAddress(sym, "@TASKINFO1_2_2_0_0"), second = SymbolAddress(sym, "@TASKINFO2_2_2_0_0");
    const int current = SymbolAddress(sym, "@CURRENT_TASK");
    ASSERT_GE(first, 0) << sym;
    ASSERT_GE(second, 0) << sym;
    ASSERT_GE(current, 0) << sym;
    const long first_entry = CodeAfter(lst, "void first(void)"), after_yield = CodeAfter(lst, "n += 2;");
    const long second_entry = CodeAfter(lst, "void second(void)");
    ASSERT_GT(first_entry, 0);
    ASSERT_GT(after_yield, first_entry);
    std::vector<uint32_t> ram;
    for (int k = 0; k < 7; ++k) ram.push_back(static_cast<uint32_t>(first + k));
    for (int k = 0; k < 7; ++k) ram.push_back(static_cast<uint32_t>(second + k));
    ram.push_back(static_cast<uint32_t>(current));
    std::string error;
    const std::vector<Stop> stops =
        RunToAddress(build.dir + "/layout.hex", "p18f452", second_entry, 7, ram, error);
    ASSERT_EQ(error, "");
    // FIRST at SECOND's entry in passes 0..6: state, counter, resume address.
    struct Expected {
      uint8_t state, counter;
      long resume;
    };
    // FIRST is placed in cycle 0 of its two (the report's line), so its counter starts at 1
    // and reaches its cycles per run in pass 0.
    const Expected expected[] = {
        {0, 0, after_yield}, {0, 1, after_yield}, {0, 0, first_entry}, {0, 1, first_entry},
        {0, 0, after_yield}, {0x80, 1, after_yield}, {0x80, 0, after_yield},
    };
    for (size_t j = 0; j < std::size(expected); ++j) {
      SCOPED_TRACE("pass " + std::to_string(j));
      auto byte = [&](int base, int k) { return stops[j].ram.at(static_cast<uint32_t>(base + k)); };
      EXPECT_EQ(byte(first, 0), expected[j].state);
      EXPECT_EQ(byte(first, 1), 2);  // cycles per run, low byte first
      EXPECT_EQ(byte(first, 2), 0);
      EXPECT_EQ(byte(first, 3), expected[j].counter);
      EXPECT_EQ(byte(first, 4), 0);
      EXPECT_EQ(byte(first, 5), expected[j].resume & 0xFF);  // the program byte address
      EXPECT_EQ(byte(first, 6), expected[j].resume >> 8);
      EXPECT_EQ(byte(second, 0), 0);
      EXPECT_EQ(byte(second, 1), 1);
      EXPECT_EQ(byte(second, 3), 0);  // due: the counter starts again before the task runs
      EXPECT_EQ(byte(second, 5), second_entry & 0xFF);
      EXPECT_EQ(byte(second, 6), second_entry >> 8);
      EXPECT_EQ(stops[j].ram.at(static_cast<uint32_t>(current)), 1);  // 0-based
    }
  }
}

// ---- Without a timer, and with 3-byte resume addresses ---------------------------------------------

// A TIMER beyond 3 sets up no timer: one pass over the tasks, then the scheduler ends.
TEST(RtosWithoutTimer, OnePassRunsEveryDueTaskThenTheSchedulerEnds) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  for (int level : {0, 9}) {
    SCOPED_TRACE("optimizer level " + std::to_string(level));
    const Build build = Compile("one_pass",
                                "#include <18F452.h>\n#use rtos(timer=4, minor_cycle=10ms)\n"
                                "unsigned int8 a, b, done;\n"
                                "#task(rate=10ms)\nvoid ta(void) { a++; }\n"
                                "#task(rate=20ms)\nvoid tb(void) { b++; }\n"
                                "void main() {\n  a = b = 0;\n  rtos_run();\n  done = 0xA5;\n  while (1) ;\n}\n",
                                level);
    ASSERT_EQ(build.error, "");
    const std::string sym = build.Read(".sym");
    test::GpsimRequest request;
    request.processor = "p18f452";
    request.program = build.dir + "/one_pass.hex";
    request.max_cycles = 20000;
    for (const char* name : {"A", "B", "DONE", "@CURRENT_TASK"})
      request.ram.push_back(static_cast<uint32_t>(SymbolAddress(sym, name)));
    const test::GpsimResult run = test::RunGpsim(request);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.ram.at(request.ram[0]), 1);    // due in the first pass
    EXPECT_EQ(run.ram.at(request.ram[1]), 1);    // placed in cycle 0 of its two: due in the first too
    EXPECT_EQ(run.ram.at(request.ram[2]), 0xA5);
    EXPECT_EQ(run.ram.at(request.ram[3]), 255);  // the scheduler has ended
  }
}

// Beyond 32,768 words of program memory the resume address has 3 bytes, and entering a task sets
// the upper latch of the program counter too.
TEST(RtosLongAddresses, ResumeAddressesTakeThreeBytes) {
  const Build build = Compile("long_address",
                              "#include <18F8722.h>\n#use rtos(timer=4, minor_cycle=10ms)\nunsigned int8 n;\n"
                              "#task(rate=10ms)\nvoid t(void) {\n  n++;\n  rtos_yield();\n  n += 2;\n}\n"
                              "void main() {\n  rtos_run();\n}\n",
                              0);
  ASSERT_EQ(build.error, "");
  const std::string sym = build.Read(".sym");
  std::string lst = build.Read(".lst");
  lst.erase(std::remove(lst.begin(), lst.end(), '\r'), lst.end());
  const int info = SymbolAddress(sym, "@TASKINFO1_2_3_0_0");
  ASSERT_GE(info, 0) << sym;
  const long entry = CodeAfter(lst, "void t(void)"), resume = CodeAfter(lst, "n += 2;");
  ASSERT_GT(entry, 0);
  // Each resume address is stored byte by byte, low byte first, into bytes 5, 6 and 7.
  auto stores = [&](long address) {
    char text[200];
    std::snprintf(text, sizeof text, "MOVLW  %02lX\n\\S+:  MOVWF  %02X\n\\S+:  MOVLW  %02lX\n\\S+:  MOVWF  %02X\n"
                  "\\S+:  MOVLW  %02lX\n\\S+:  MOVWF  %02X",
                  address & 0xFF, info + 5, (address >> 8) & 0xFF, info + 6, address >> 16, info + 7);
    return std::regex(text);
  };
  EXPECT_TRUE(std::regex_search(lst, stores(entry))) << lst;
  EXPECT_TRUE(std::regex_search(lst, stores(resume))) << lst;
  EXPECT_NE(lst.find("MOVFF  FEC,FFB"), std::string::npos);  // PCLATU from byte 7
}

// ---- Statistics ------------------------------------------------------------------------------

class RtosStatistics : public ::testing::TestWithParam<const char*> {};

// BUSY's runs grow with N % 4; each run adds its ticks to the total and bounds the shortest and
// longest run, read at BUSY's entry in every pass.
TEST_P(RtosStatistics, EachRunAddsToTheTotalAndBoundsTheShortestAndLongest) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const std::string part = GetParam();
  const bool pic18 = part.rfind("18F", 0) == 0;
  const std::string program = "#include <" + part + ".h>\n#fuses HS,NOWDT,NOLVP\n#use delay(clock=20000000)\n"
                              "#use rtos(timer=1, minor_cycle=20ms, statistics)\nunsigned int8 n, k, j;\n"
                              "#task(rate=20ms, max=1ms)\nvoid busy(void) {\n  n++;\n"
                              "  for (j = 0; j < (n & 3) * 40; j++) k++;\n}\nvoid main() {\n  rtos_run();\n}\n";
  for (int level : {0, 9}) {
    SCOPED_TRACE(part + ", optimizer level " + std::to_string(level));
    const Build build = Compile("statistics", program, level, pic18 ? "+FH" : "+FM");
    ASSERT_EQ(build.error, "");
    const std::string sym = build.Read(".sym");
    const int info = SymbolAddress(sym, "@TASKINFO1_2_2_8_0"), hns = SymbolAddress(sym, "@HNS_PER_TICK");
    ASSERT_GE(info, 0) << sym;
    ASSERT_GE(hns, 0) << sym;
    std::vector<uint32_t> ram;
    for (int k = 7; k < 15; ++k) ram.push_back(static_cast<uint32_t>(info + k));
    ram.push_back(static_cast<uint32_t>(hns));
    ram.push_back(static_cast<uint32_t>(hns + 1));
    std::string processor = "p" + part;
    for (char& ch : processor) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string error;
    const std::vector<Stop> stops =
        RunToAddress(build.dir + "/statistics.hex", processor, CodeAfter(build.Read(".lst"), "void busy(void)"), 9, ram, error);
    ASSERT_EQ(error, "");
    auto word = [&](const Stop& stop, int offset) {
      return stop.ram.at(ram[offset]) | stop.ram.at(ram[offset + 1]) << 8;
    };
    std::vector<uint32_t> runs;
    uint32_t previous_total = 0;
    for (size_t j = 0; j < stops.size(); ++j) {
      SCOPED_TRACE("pass " + std::to_string(j));
      const uint32_t total = static_cast<uint32_t>(word(stops[j], 0)) | static_cast<uint32_t>(word(stops[j], 2)) << 16;
      if (j > 0) runs.push_back(total - previous_total);
      previous_total = total;
      const uint32_t shortest = runs.empty() ? 0xFFFF : *std::min_element(runs.begin(), runs.end());
      const uint32_t longest = runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end());
      EXPECT_EQ(word(stops[j], 4), shortest);
      EXPECT_EQ(word(stops[j], 6), longest);
      EXPECT_EQ(word(stops[j], 8), 4);  // 20 MHz, prescale 2: 0.4 us per tick
    }
    // Run r has N = r + 1: the loop runs (N % 4) x 40 times.
    ASSERT_EQ(runs.size(), 8u);
    for (size_t r = 0; r + 4 < runs.size(); ++r) EXPECT_EQ(runs[r], runs[r + 4]) << r;
    EXPECT_LT(runs[3], runs[0]);
    EXPECT_LT(runs[0], runs[1]);
    EXPECT_LT(runs[1], runs[2]);
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, RtosStatistics, ::testing::Values("18F452", "16F877A"));

// ---- Task data beyond RAM banks 0 and 1 -----------------------------------------------------

// The RTOS programs of the corpus on the 16F887 with 2-byte pointers, once as they are and once
// after arrays that fill banks 0 and 1, so that every @TASKINFO array lies in bank 2. Code that
// the scheduler enters (a task's resume point, the scheduler's own labels) starts in an unknown
// bank and must select both bank bits: both builds compute the same bytes.
class RtosUpperBanks : public ::testing::TestWithParam<const char*> {};

TEST_P(RtosUpperBanks, TasksWhoseDataLiesInBankTwoComputeWhatTheyDoInBankZero) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const std::string name = GetParam();
  const std::string program = test::ReadText(test::SourcePath("tests/programs/" + name + ".c"));
  ASSERT_FALSE(program.empty());
  auto source = [&](bool padded) {
    return std::string("#include <16F887.h>\n#device *=16\n#fuses HS,NOWDT,NOLVP\n#define JX_PIC 1\n"
                       "typedef unsigned int8 u8;\ntypedef signed int8 s8;\ntypedef unsigned int16 u16;\n"
                       "typedef signed int16 s16;\ntypedef unsigned int32 u32;\ntypedef signed int32 s32;\n"
                       "u8 done;\n") +
           (padded ? "u8 pad_a[86];\nu8 pad_b[78];\n" : "") + program +
           "\nvoid main() {\n  done = 0;\n  test_main();\n  done = 0xA5;\n  while (1)\n    ;\n}\n";
  };
  for (int level : {0, 9}) {
    SCOPED_TRACE(name + ", optimizer level " + std::to_string(level));
    std::vector<uint8_t> results[2];
    for (bool padded : {false, true}) {
      SCOPED_TRACE(padded ? "task data in bank 2" : "task data in banks 0 and 1");
      const Build build = Compile(padded ? "upper" : "lower", source(padded), level, "+FM");
      ASSERT_EQ(build.error, "");
      const std::string sym = build.Read(".sym");
      const test::SymbolRange out = test::FindSymbol(sym, "OUT");
      std::smatch first_task;
      ASSERT_TRUE(std::regex_search(sym, first_task, std::regex("@TASKINFO1_[0-9_]+"))) << sym;
      const int done = SymbolAddress(sym, "DONE"), info = SymbolAddress(sym, first_task.str());
      ASSERT_GE(out.first, 0) << sym;
      ASSERT_GE(done, 0) << sym;
      ASSERT_GE(info, 0) << sym;
      if (padded) {
        EXPECT_GE(info, 0x110) << sym;
      } else {
        EXPECT_LT(info, 0x100) << sym;
      }
      test::GpsimRequest request;
      request.processor = "p16f887";
      request.program = build.dir + "/" + build.name + ".hex";
      request.max_cycles = 400000;
      request.ram.push_back(static_cast<uint32_t>(done));
      for (int a = out.first; a <= out.last; ++a) request.ram.push_back(static_cast<uint32_t>(a));
      const test::GpsimResult run = test::RunGpsim(request);
      ASSERT_TRUE(run.ok) << run.error;
      EXPECT_EQ(run.ram.at(request.ram[0]), 0xA5) << "the program did not end";
      for (size_t k = 1; k < request.ram.size(); ++k) results[padded].push_back(run.ram.at(request.ram[k]));
    }
    EXPECT_EQ(results[1], results[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, RtosUpperBanks,
                         ::testing::Values("rtos_rates", "rtos_queue", "rtos_await", "rtos_enable", "rtos_overrun"));

// ---- Tasks and scheduler in different program pages ---------------------------------------

// FIRST and SECOND yield, block on a message, a semaphore and a condition, and return; BIG
// (called only when X is 99, which it never is) has LINES statements. With many, BIG fills the
// first program page of the 16F877A and pushes main, and so the scheduler, into the second: every
// jump from a task back to the scheduler then crosses a page.
std::string PagesProgram(int lines) {
  std::string big;
  for (int k = 0; k < lines; ++k) big += "  sink += x * " + std::to_string(k % 7 + 1) + "; x ^= sink;\n";
  return "#include <16F877A.h>\n#fuses HS,NOWDT,NOLVP\n#use delay(clock=4000000)\n"
         "#use rtos(timer=2, minor_cycle=1ms)\n"
         "unsigned int8 sink, x, n, m, done, sem, flag, len, log[16];\n"
         "void big(void) {\n" + big + "}\n"
         "#task(rate=1ms, max=100us, queue=4)\nvoid first(void) {\n  n++;\n  flag++;\n  rtos_yield();\n"
         "  n += rtos_msg_read();\n  rtos_wait(sem);\n  log[len++ & 15] = n;\n"
         "  if (n > 60) {\n    done = 0xA5;\n    rtos_terminate();\n  }\n}\n"
         "#task(rate=2ms, max=100us)\nvoid second(void) {\n  m++;\n  rtos_msg_send(first, 2);\n"
         "  rtos_signal(sem);\n  rtos_await(flag & 1);\n  log[len++ & 15] = m;\n  if (x == 99) big();\n}\n"
         "void main() {\n  n = m = done = sem = flag = len = 0;\n  if (x == 99) big();\n  rtos_run();\n"
         "  while (1)\n    ;\n}\n";
}

TEST(RtosProgramPages, TasksComeBackToASchedulerInAnotherPage) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  constexpr long kPageWords = 2048;
  for (int level : {0, 9}) {
    SCOPED_TRACE("optimizer level " + std::to_string(level));
    std::vector<uint8_t> results[2];
    for (bool far : {false, true}) {
      SCOPED_TRACE(far ? "scheduler in page 1" : "one page");
      const Build build = Compile(far ? "far" : "near", PagesProgram(far ? 230 : 1), level, "+FM");
      ASSERT_EQ(build.error, "");
      const std::string sym = build.Read(".sym"), lst = build.Read(".lst");
      const long scheduler = CodeAfter(lst, "rtos_run();"), first = CodeAfter(lst, "void first(void)"),
                 second = CodeAfter(lst, "void second(void)");
      ASSERT_GT(scheduler, 0);
      ASSERT_GT(first, 0);
      ASSERT_GT(second, 0);
      EXPECT_EQ(scheduler / kPageWords, far ? 1 : 0) << lst;
      if (far) {
        EXPECT_TRUE(first / kPageWords == 0 || second / kPageWords == 0) << lst;
      }
      test::GpsimRequest request;
      request.processor = "p16f877a";
      request.program = build.dir + "/" + build.name + ".hex";
      request.max_cycles = 400000;
      for (const char* name : {"DONE", "N", "M", "LEN"}) {
        const int address = SymbolAddress(sym, name);
        ASSERT_GE(address, 0) << name;
        request.ram.push_back(static_cast<uint32_t>(address));
      }
      const test::SymbolRange log = test::FindSymbol(sym, "LOG");
      ASSERT_GE(log.first, 0) << sym;
      for (int a = log.first; a <= log.last; ++a) request.ram.push_back(static_cast<uint32_t>(a));
      const test::GpsimResult run = test::RunGpsim(request);
      ASSERT_TRUE(run.ok) << run.error;
      EXPECT_EQ(run.ram.at(request.ram[0]), 0xA5) << "the scheduler did not end";
      for (uint32_t a : request.ram) results[far].push_back(run.ram.at(a));
    }
    EXPECT_EQ(results[1], results[0]);
  }
}

// ---- The symbol file's schedule ----------------------------------------------------------------

TEST(RtosSymbolFile, TaskScheduleMatchesTheHandCheckedReport) {
  const Build build = Compile("schedule",
                              "#include <18F452.h>\n#use delay(clock=20000000)\n"
                              "#use rtos(timer=1, minor_cycle=20ms)\n"
                              "#task(rate=80ms, max=1ms)\nvoid blink(void) { }\n"
                              "#task(rate=160ms, max=2ms)\nvoid report(void) { }\n"
                              "#task(rate=160ms)\nvoid log(void) { }\n"
                              "void main() {\n  rtos_run();\n}\n",
                              0);
  ASSERT_EQ(build.error, "");
  const std::string sym = build.Read(".sym");
  const size_t start = sym.find("\r\nTask Schedule:"), end = sym.find("\r\nOutput Files:");
  ASSERT_NE(start, std::string::npos) << sym;
  ASSERT_NE(end, std::string::npos) << sym;
  EXPECT_TRUE(test::MatchesGolden(sym.substr(start, end - start),
                                  test::SourcePath("compiler/builtins/rtos/testdata/task_schedule.txt")));
}

// ---- Bad input ---------------------------------------------------------------------------------

struct Refusal {
  const char* name;
  const char* program;  // after the device and the clock
  const char* error;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

const Refusal kRefusals[] = {
    {"rate_zero", "#use rtos(timer=1)\n#task(rate=0)\nvoid t(void) { }\nvoid main() { rtos_run(); }\n",
     "RATE must be above 0"},
    {"minor_cycle_zero", "#use rtos(timer=1, minor_cycle=0)\nvoid main() { }\n", "MINOR_CYCLE must be above 0"},
    {"no_task", "#use rtos(timer=1)\nvoid main() { rtos_run(); }\n", "No #TASK before RTOS_RUN"},
    {"queue_too_large",
     "#use rtos(timer=1, statistics)\n#task(rate=20ms, queue=250)\nvoid t(void) { }\nvoid main() { rtos_run(); }\n",
     "Queue too large: the task's data would take 267 bytes (at most 255)"},
    {"incompatible_rates",
     "#use rtos(timer=1)\n#task(rate=30ms)\nvoid a(void) { }\n#task(rate=50ms)\nvoid b(void) { }\n"
     "void main() { rtos_run(); }\n",
     "Incompatible rates"},
    {"rtos_run_without_use", "void main() { rtos_run(); }\n", "Undefined identifier"},
    {"yield_outside_a_task", "#use rtos(timer=1)\n#task(rate=20ms)\nvoid t(void) { }\nvoid main() { rtos_yield(); }\n",
     "RTOS call only allowed inside task functions"},
    {"second_rtos_run",
     "#use rtos(timer=1)\n#task(rate=20ms)\nvoid t(void) { }\nvoid main() { rtos_run(); rtos_run(); }\n",
     "Only one RTOS_RUN allowed"},
    {"minor_cycle_too_short",
     "#use rtos(timer=1, minor_cycle=10ms)\n#task(rate=10ms)\nvoid t(void) { }\nvoid main() { rtos_run(); }\n",
     "Minor cycle too short for this timer"},
    {"task_twice",
     "#use rtos(timer=1)\n#task(rate=20ms)\nvoid t(void);\n#task(rate=20ms)\nvoid t(void) { }\n"
     "void main() { rtos_run(); }\n",
     "#task has already been used on this function"},
    {"task_never_defined",
     "#use rtos(timer=1)\n#task(rate=20ms)\nvoid t(void);\nvoid main() { rtos_run(); }\n",
     "Function used but not defined"},
    {"no_queue",
     "#use rtos(timer=1)\n#task(rate=20ms)\nvoid t(void) { }\nvoid main() { rtos_msg_send(t, 1); }\n",
     "Message Queue not defined for this task"},
    {"overrun_without_statistics",
     "#use rtos(timer=1)\n#task(rate=20ms)\nvoid t(void) { }\nint8 x;\nvoid main() { x = rtos_overrun(t); }\n",
     "requires statistics mode"},
    {"unknown_option", "#use rtos(timer=1, speed=9)\nvoid main() { }\n", "\"SPEED\""},
};

class RtosRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(RtosRefusal, IsReportedWithItsDetail) {
  const Refusal& r = GetParam();
  const Build build = Compile(r.name,
                              std::string("#include <18F452.h>\n#use delay(clock=20000000)\n") + r.program, 0);
  EXPECT_NE(build.error.find(r.error), std::string::npos) << build.error;
  EXPECT_FALSE(std::ifstream(build.dir + "/" + r.name + ".hex").good());
}

TEST(RtosRefusal, TheFourteenBitCoreHasNoTimerThreeSetUp) {
  const Build build = Compile("timer3_pic14",
                              "#include <16F877A.h>\n#use delay(clock=20000000)\n#use rtos(timer=3)\n"
                              "#task(rate=20ms)\nvoid t(void) { }\nvoid main() { rtos_run(); }\n",
                              0, "+FM");
  EXPECT_NE(build.error.find("TIMER=3 is not available on this part"), std::string::npos) << build.error;
}

TEST(RtosRefusal, RtosRunNeedsTheClockOfUseDelay) {
  const Build build = Compile("no_clock",
                              "#include <18F452.h>\n#use rtos(timer=1)\n#task(rate=20ms)\nvoid t(void) { }\n"
                              "void main() { rtos_run(); }\n",
                              0);
  EXPECT_NE(build.error.find("No #USE DELAY before RTOS_RUN"), std::string::npos) << build.error;
}

// One argument more than a built-in takes is "Expecting a close paren" on every core, also
// when it is a function's name; a function's name where RTOS_MSG_SEND takes its byte is no
// value, and RTOS_ENABLE of a function that is no task is "Expecting function name".
TEST(RtosRefusal, AnArgumentTooManyIsACloseParenOnEveryCore) {
  struct Core {
    const char* family;
    const char* part;
    bool overrun;  // the 12-bit build has no RTOS_OVERRUN
  } cores[] = {{"+FH", "18F452", true}, {"+FM", "16F877A", true}, {"+FB", "16F505", false}};
  struct Call {
    const char* call;
    const char* error;
    bool needs_overrun;
  } calls[] = {
      {"rtos_enable(ta, ta);", "Expecting a close paren", false},
      {"rtos_disable(ta, f);", "Expecting a close paren", false},
      {"rtos_enable(ta, 5);", "Expecting a close paren", false},
      {"rtos_msg_send(ta, 5, ta);", "Expecting a close paren", false},
      {"rtos_stats(ta, st, ta);", "Expecting a close paren", false},
      {"rtos_overrun(ta, ta);", "Expecting a close paren", true},
      {"rtos_overrun(ta, 1);", "Expecting a close paren", true},
      {"rtos_yield(ta);", "Expecting a close paren", false},
      {"rtos_wait(s, ta);", "Expecting a close paren", false},
      {"rtos_signal(s, ta);", "Expecting a close paren", false},
      {"rtos_await(s, ta);", "Expecting a close paren", false},
      {"rtos_terminate(ta);", "Expecting a close paren", false},
      {"rtos_msg_read(ta);", "Expecting a close paren", false},
      {"rtos_msg_poll(ta);", "Expecting a close paren", false},
      {"rtos_msg_send(ta, ta);", "A numeric expression must appear here", false},
      {"rtos_enable(f);", "Expecting function name", false},
      // A function's name after a format is still no value.
      {"x = make32(1, f);", "A numeric expression must appear here", false},
  };
  for (const Core& core : cores) {
    for (const Call& c : calls) {
      if (c.needs_overrun && !core.overrun) continue;
      SCOPED_TRACE(std::string(core.part) + " " + c.call);
      const Build build = Compile(
          "extra", std::string("#include <") + core.part + ".h>\n#use delay(clock=4000000)\n"
                       "#use rtos(timer=0, minor_cycle=100ms, statistics)\n"
                       "int8 s; int8 st[10]; int32 x;\n"
                       "void f(void) { }\n"
                       "#task(rate=100ms, queue=4)\n"
                       "void ta() {\n" + c.call + "\nrtos_yield(); }\n"
                       "void main() { f(); rtos_run(); }\n",
          0, core.family);
      EXPECT_NE(build.error.find("extra.c 8 : " + std::string(c.error)), std::string::npos) << build.error;
    }
  }
  // The calls as the built-ins take them compile.
  const Build good = Compile("extra_good",
                             "#include <18F452.h>\n#use delay(clock=4000000)\n"
                             "#use rtos(timer=0, minor_cycle=100ms, statistics)\n"
                             "int8 st[10];\n#task(rate=100ms, queue=4)\nvoid ta() { rtos_yield(); }\n"
                             "#task(rate=100ms)\nvoid tb() { rtos_enable(ta); rtos_disable(ta); rtos_msg_send(ta, 5);\n"
                             "rtos_stats(ta, st); if (rtos_overrun(ta) || rtos_overrun()) rtos_yield(); }\n"
                             "void main() { rtos_run(); }\n",
                             0);
  EXPECT_EQ(good.error, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RtosRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx::builtins
