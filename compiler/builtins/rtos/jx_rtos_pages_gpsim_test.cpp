// 12-bit RTOS programs whose task and scheduler stand in different program pages, through the
// staged Tavc and gpsim: every way back from a task to the scheduler (the task's end,
// rtos_yield, rtos_await, rtos_wait, rtos_terminate) is a jump into the other page, and the
// scheduler enters the task in its own page. The task stands in page 1 under an #ORG, or the
// scheduler does, pushed there by main's own code. printf after rtos_run and inside a task, whose
// routines call each other as deep as the part's two-level stack allows, compile and run; a
// task's chain of calls that is deeper is refused naming it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

struct RtosChip {
  const char* header;
  const char* fuses;
  const char* processor;  // gpsim's name
};

const RtosChip kRtosChips[] = {
    {"12F509", "INTRC,NOWDT", "p12f509"},
    {"16F505", "INTRC_IO,NOWDT", "p16f505"},
};

void PrintTo(const RtosChip& chip, std::ostream* out) { *out << chip.header; }

// Each program counts in n; main stores n into r once the scheduler has ended.
struct TaskProgram {
  const char* what;
  const char* uses;   // lines after #use delay
  const char* tasks;  // "ORG" marks where the first task's #ORG goes
  const char* after;  // main's code after rtos_run
  int expected;
};

const TaskProgram kTaskPrograms[] = {
    {"the task's end", "",
     "ORG#task(rate=10ms)\nvoid t1(void) { n++; if (n == 4) rtos_terminate(); }\n", "", 4},
    {"rtos_yield", "",
     "ORG#task(rate=10ms)\nvoid t1(void) { n++; rtos_yield(); n += 10; if (n >= 33) rtos_terminate(); }\n", "", 33},
    {"rtos_await", "",
     "ORG#task(rate=10ms)\nvoid t1(void) { rtos_await(flag); n++; flag = 0; if (n == 3) rtos_terminate(); }\n"
     "#task(rate=20ms)\nvoid t2(void) { flag = 1; }\n",
     "", 3},
    {"rtos_wait", "",
     "ORG#task(rate=10ms)\nvoid t1(void) { rtos_wait(sem); n++; if (n == 3) rtos_terminate(); }\n"
     "#task(rate=20ms)\nvoid t2(void) { rtos_signal(sem); }\n",
     "", 3},
    {"printf after rtos_run", "#use rs232(baud=9600, xmit=PIN_B0, rcv=PIN_B1)\n",
     "ORG#task(rate=10ms)\nvoid t1(void) { n++; if (n == 2) rtos_terminate(); }\n", "  printf(\"%lu\", big);\n", 2},
    {"printf in a task", "#use rs232(baud=9600, xmit=PIN_B0, rcv=PIN_B1)\n",
     "ORG#task(rate=10ms)\nvoid t1(void) { printf(\"%lu\", big); n++; if (n == 2) rtos_terminate(); }\n", "", 2},
};

std::string Repeat(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += "  pad += " + std::to_string(i) + "; " + line + "\n";
  return out;
}

std::string Program(const RtosChip& chip, const TaskProgram& p, bool task_in_page_1) {
  std::string tasks = p.tasks;
  tasks.replace(tasks.find("ORG"), 3, task_in_page_1 ? "#org 0x200, 0x2FF\n" : "");
  // Otherwise a called function and main's own code take more than page 0 leaves main, which
  // holds the scheduler.
  const std::string filler = task_in_page_1 ? "" : "#separate\nvoid filler(void) {\n" + Repeat("pad ^= r;", 60) + "}\n";
  return std::string("#include <") + chip.header + ".h>\n#device *=8\n#fuses " + chip.fuses +
         "\n#use delay(clock=4000000)\n" + p.uses + "#use rtos(timer=0, minor_cycle=10ms)\n"
         "unsigned int8 r, done, n, flag, sem, pad;\nunsigned int16 big;\n" + tasks + filler +
         "void main(void) {\n  n = 0; flag = 0; sem = 0; big = 12345;\n" +
         (task_in_page_1 ? "" : Repeat("pad ^= n;", 60) + "  filler();\n") + "  rtos_run();\n" + p.after +
         "  r = n;\n  done = 0xA5;\n  while (1) ;\n}\n";
}

class RtosOnTwoPages : public ::testing::TestWithParam<RtosChip> {};

TEST_P(RtosOnTwoPages, TaskAndSchedulerInDifferentPagesRun) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const RtosChip& chip = GetParam();
  const std::string dir = test::MakeTempDir(std::string("rtos-pages-") + chip.header);
  for (const TaskProgram& p : kTaskPrograms) {
    for (bool task_in_page_1 : {true, false}) {
      SCOPED_TRACE(std::string(chip.header) + ", " + p.what + (task_in_page_1 ? ", the task" : ", the scheduler") +
                   " in page 1");
      const std::string program = Program(chip, p, task_in_page_1);
      std::ofstream(dir + "/prog.c", std::ios::binary) << program;
      std::remove((dir + "/prog.hex").c_str());
      const test::ToolRun compiled =
          test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FB", "prog.c"}, dir + "/tavc.txt", dir);
      const std::string err = test::ReadText(dir + "/prog.err");
      ASSERT_EQ(compiled.exit_code, 0) << err << program;
      const std::string sym = test::ReadText(dir + "/prog.sym");
      const int task = test::SymbolAddress(sym, "T1");
      const int main = test::SymbolAddress(sym, "MAIN");
      ASSERT_TRUE(task >= 0 && main >= 0) << sym;
      EXPECT_EQ(task / 0x200, task_in_page_1 ? 1 : 0) << sym;
      EXPECT_EQ(main / 0x200, task_in_page_1 ? 0 : 1) << sym;

      const int r = test::SymbolAddress(sym, "R");
      const int done = test::SymbolAddress(sym, "DONE");
      ASSERT_TRUE(r >= 0 && done >= 0) << sym;
      test::GpsimRequest run;
      run.processor = chip.processor;
      run.program = dir + "/prog.hex";
      run.max_cycles = 2000000;
      run.ram = {static_cast<uint32_t>(r), static_cast<uint32_t>(done)};
      const test::GpsimResult result = test::RunGpsim(run);
      ASSERT_TRUE(result.ok) << result.error;
      EXPECT_EQ(result.ram.at(static_cast<uint32_t>(done)), 0xA5) << "the program did not finish";
      EXPECT_EQ(result.ram.at(static_cast<uint32_t>(r)), p.expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, RtosOnTwoPages, ::testing::ValuesIn(kRtosChips),
                         [](const ::testing::TestParamInfo<RtosChip>& info) {
                           return std::string("PIC") + info.param.header;
                         });

// The scheduler runs inside go(), which main calls twice (a real call): a task that calls
// show() from two places, which calls out() from two places, then needs three levels of the
// two the part has. The message names the chain. A task that prints takes two (printf's
// routine is called, its output routine, called once, entered by a jump): that one compiles
// and its list file counts the two.
TEST(RtosOnTwoPages, ATasksChainDeeperThanTheStackIsNamed) {
  const std::string dir = test::MakeTempDir("rtos-pages-deep");
  const std::string head =
      "#include <12F509.h>\n#device *=8\n#fuses INTRC,NOWDT\n#use delay(clock=4000000)\n"
      "#use rs232(baud=9600, xmit=PIN_B0, rcv=PIN_B1)\n#use rtos(timer=0, minor_cycle=10ms)\n"
      "unsigned int8 n;\nunsigned int16 big;\n";
  const std::string tail = "#separate\nvoid go(void) { rtos_run(); }\nvoid main(void) { go(); go(); }\n";
  auto compile = [&](const std::string& name, const std::string& program) {
    std::ofstream(dir + "/" + name + ".c", std::ios::binary) << program;
    return test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FB", name + ".c"}, dir + "/" + name + ".txt", dir);
  };
  const test::ToolRun deep = compile(
      "deep", head + "#separate\nvoid out(void) { big++; }\n#separate\nvoid show(void) { out(); out(); }\n"
                     "#task(rate=10ms)\nvoid t1(void) { show(); show(); n++; if (n == 2) rtos_terminate(); }\n" + tail);
  const std::string err = test::ReadText(dir + "/deep.err");
  EXPECT_NE(deep.exit_code, 0) << err;
  EXPECT_NE(err.find("Calls below a task or an uncalled function nest deeper than the part's return stack"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("GO > T1 > SHOW > OUT: 3 levels, the stack has 2"), std::string::npos) << err;
  EXPECT_EQ(err.find("Interrupt handler"), std::string::npos) << err;

  const test::ToolRun prints = compile(
      "prints", head + "#task(rate=10ms)\nvoid t1(void) { printf(\"%lu\", big); n++; if (n == 2) rtos_terminate(); }\n" + tail);
  EXPECT_EQ(prints.exit_code, 0) << test::ReadText(dir + "/prints.err");
  EXPECT_NE(test::ReadText(dir + "/prints.lst").find("Stack:    2 locations"), std::string::npos);
}

}  // namespace
}  // namespace jx
