// The minor cycle, the schedule period, the placement of the tasks' first cycles, the report and
// the refusals of configurations no schedule fits.
#include "compiler/builtins/rtos/jx_rtos_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {
namespace {

constexpr uint32_t kMs = 10000;  // 100-ns units

struct TaskSpec {
  uint32_t rate = 0;  // 0: no RATE
  uint32_t max = 0;   // 0: no MAX
  uint16_t function_id = 0;
};

RtosOptions Options(const std::vector<TaskSpec>& specs, uint32_t minor_cycle = 0) {
  RtosOptions rtos;
  rtos.used = true;
  if (minor_cycle != 0) {
    rtos.minor_cycle = minor_cycle;
    rtos.minor_cycle_auto = false;
  }
  uint16_t n = 0;
  for (const TaskSpec& s : specs) {
    RtosTask t;
    t.function_id = s.function_id != 0 ? s.function_id : static_cast<uint16_t>(++n);
    if (s.rate != 0) {
      t.rate = s.rate;
      t.rate_default = false;
    }
    if (s.max != 0) {
      t.max = s.max;
      t.max_default = false;
    }
    rtos.tasks.push_back(t);
  }
  return rtos;
}

// The schedule as RTOS_RUN settles it; "error <detail>" when it is refused.
std::string Settle(RtosOptions& rtos) {
  try {
    if (rtos.minor_cycle_auto) ComputeMinorCycle(rtos);
    ComputeTaskSchedule(rtos);
  } catch (const fe::Ecerror& e) {
    EXPECT_EQ(e.Code(), 87);
    return std::string("error ") + e.what();
  }
  return "";
}

std::string Names(uint16_t id) { return "TASK" + std::to_string(id); }

TEST(RtosSchedule, MinorCycleAndPeriodFromTheRates) {
  // 20 ms and 30 ms: the minor cycle becomes 10 ms, the period 3 cycles doubled once.
  RtosOptions rtos = Options({{20 * kMs}, {30 * kMs}});
  ASSERT_EQ(Settle(rtos), "");
  EXPECT_EQ(rtos.minor_cycle, 10 * kMs);
  EXPECT_EQ(rtos.cycles_per_schedule, 6);

  // 1.5 ms against the 1 ms minor cycle of the shortest rate leaves 0.5 ms, which divides it.
  rtos = Options({{1 * kMs}, {15000}});
  ASSERT_EQ(Settle(rtos), "");
  EXPECT_EQ(rtos.minor_cycle, 5000u);
  EXPECT_EQ(rtos.cycles_per_schedule, 6);

  // No rate below one second: the largest MAX, else 10 ms.
  rtos = Options({{2 * 10000000u, 3 * kMs}, {4 * 10000000u, 5 * kMs}});
  ASSERT_EQ(Settle(rtos), "");
  EXPECT_EQ(rtos.minor_cycle, 5 * kMs);
  rtos = Options({{2 * 10000000u}});
  ASSERT_EQ(Settle(rtos), "");
  EXPECT_EQ(rtos.minor_cycle, 10 * kMs);
  EXPECT_EQ(rtos.cycles_per_schedule, 200);
}

TEST(RtosSchedule, TasksArePlacedInTheLeastLoadedCycle) {
  // 1 ms and 4 ms: the 1 ms task runs in every cycle, so all four tie and the 4 ms task takes 0.
  RtosOptions rtos = Options({{1 * kMs, 200}, {4 * kMs, 300}});
  ASSERT_EQ(Settle(rtos), "");
  EXPECT_EQ(rtos.cycles_per_schedule, 4);
  EXPECT_EQ(rtos.Task(1).first_cycle, 0);
  EXPECT_EQ(rtos.Task(2).first_cycle, 0);
  for (uint32_t c = 0; c < 4; ++c) EXPECT_TRUE(TaskRunsInCycle(rtos, 1, c)) << c;
  EXPECT_TRUE(TaskRunsInCycle(rtos, 2, 0));
  EXPECT_FALSE(TaskRunsInCycle(rtos, 2, 1));

  // Equal periods one after the other, each seeing the ones placed before it; the shorter
  // period is placed first whatever the #TASK order.
  rtos = Options({{40 * kMs, 2 * kMs}, {20 * kMs, 1 * kMs}, {40 * kMs, 1 * kMs}, {40 * kMs, 1 * kMs}},
                 10 * kMs);
  ASSERT_EQ(Settle(rtos), "");
  EXPECT_EQ(rtos.cycles_per_schedule, 4);
  EXPECT_EQ(rtos.Task(2).first_cycle, 0);  // runs in 0 and 2
  EXPECT_EQ(rtos.Task(1).first_cycle, 1);
  EXPECT_EQ(rtos.Task(3).first_cycle, 3);
  EXPECT_EQ(rtos.Task(4).first_cycle, 0);  // 0 (1 ms) ties with 2 and 3 and comes first

  // Tasks without RATE share the schedule period; without MAX they share one minor cycle.
  rtos = Options({{60 * kMs}, {}, {}}, 10 * kMs);
  ASSERT_EQ(Settle(rtos), "");
  EXPECT_EQ(rtos.Task(2).rate, 30 * kMs);
  EXPECT_EQ(rtos.Task(3).rate, 30 * kMs);
  EXPECT_EQ(rtos.Task(1).max, 10 * kMs / 3);
  // The period is fitted to the 1 ms a task without RATE holds too: against a 0.5 ms minor
  // cycle it doubles to two cycles, which the two tasks without RATE then share.
  rtos = Options({{5000}, {}, {}});
  ASSERT_EQ(Settle(rtos), "");
  EXPECT_EQ(rtos.minor_cycle, 5000u);
  EXPECT_EQ(rtos.cycles_per_schedule, 2);
  EXPECT_EQ(rtos.Task(2).rate, 5000u);
  EXPECT_EQ(rtos.Task(3).rate, 5000u);
  // One task without RATE beside it gets the whole period of two cycles.
  rtos = Options({{5000}, {}});
  ASSERT_EQ(Settle(rtos), "");
  EXPECT_EQ(rtos.cycles_per_schedule, 2);
  EXPECT_EQ(rtos.Task(2).rate, 10000u);
  // A period of 256 cycles or more is placed over all its cycles.
  rtos = Options({{1 * kMs, 5 * 1000}, {300 * kMs, 1 * 1000}, {300 * kMs, 1000}});
  ASSERT_EQ(Settle(rtos), "");
  EXPECT_EQ(rtos.Task(2).first_cycle, 0);
  EXPECT_EQ(rtos.Task(3).first_cycle, 1);
  EXPECT_LT(rtos.Task(3).first_cycle, rtos.cycles_per_schedule);
}

TEST(RtosSchedule, ConfigurationsNoScheduleFitsAreRefused) {
  struct Case {
    std::vector<TaskSpec> tasks;
    uint32_t minor_cycle;
    const char* error;
  };
  const Case cases[] = {
      {{}, 10 * kMs, "error No #TASK before RTOS_RUN"},
      // 8 ms and 11 ms leave a 2 ms minor cycle that 11 ms is no multiple of.
      {{{8 * kMs}, {11 * kMs}}, 0, "error Rate not valid: 11000"},
      // 3 ms and 5 ms: a schedule of 5 cycles never doubles into a multiple of 3.
      {{{3 * kMs}, {5 * kMs}}, 0, "error Incompatible rates: no schedule of up to 65535 minor cycles fits RATE=3 ms"},
      {{{1 * kMs}, {70 * 10000000u}}, 0, "error Schedule longer than 65535 minor cycles: RATE=70 s"},
      {{{}, {}}, 10 * kMs, "error No task gives a RATE"},
      {{{20 * kMs}, {}, {}, {}}, 10 * kMs, "error Too many tasks without RATE: 3 for 2 minor cycles"},
      {{{5 * kMs}}, 10 * kMs, "error Rate not valid: 5000"},
      // No power of two times 300 us is a whole number of the 1 ms a task without RATE holds.
      {{{3000}, {}},
       3000,
       "error Incompatible rates: no schedule of up to 65535 minor cycles of 300 us fits the 1 ms of a task "
       "without RATE (give it a RATE)"},
  };
  for (const Case& c : cases) {
    RtosOptions rtos = Options(c.tasks, c.minor_cycle);
    EXPECT_EQ(Settle(rtos), c.error);
  }
}

TEST(RtosSchedule, ReportShowsEveryCycleAndCollapsesEmptyOnes) {
  RtosOptions rtos = Options({{20 * kMs, 1 * kMs, 40}, {40 * kMs, 2 * kMs, 41}}, 5 * kMs);
  ASSERT_EQ(Settle(rtos), "");
  EXPECT_EQ(rtos.Task(1).first_cycle, 0);
  EXPECT_EQ(rtos.Task(2).first_cycle, 1);
  EXPECT_EQ(WriteTaskSchedule(rtos, Names),
            "\r\nTask Schedule:\r\n"
            "       1 ms  TASK40\r\n"
            "    Sync to next 5 ms\r\n"
            "       2 ms  TASK41\r\n"
            "    Sync to next 5 ms\r\n"
            "    Wait 10 ms\r\n"
            "       1 ms  TASK40\r\n"
            "    Sync to next 5 ms\r\n"
            "    Wait 15 ms\r\n");
  // Both tasks in the one cycle of a 10 ms schedule.
  rtos = Options({{10 * kMs, 2 * kMs, 7}, {10 * kMs, 3 * kMs, 8}});
  ASSERT_EQ(Settle(rtos), "");
  EXPECT_EQ(WriteTaskSchedule(rtos, Names),
            "\r\nTask Schedule:\r\n       2 ms  TASK7\r\n       3 ms  TASK8\r\n    Sync to next 10 ms\r\n");
  // Without #USE RTOS there is no section; before RTOS_RUN the schedule has no cycles.
  rtos.used = false;
  EXPECT_EQ(WriteTaskSchedule(rtos, Names), "");
  EXPECT_EQ(WriteTaskSchedule(Options({{10 * kMs}}), Names), "\r\nTask Schedule:\r\n");
}

TEST(RtosSchedule, TimesAreWrittenWithTheirUnit) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "0 ns"},         {5, "500 ns"},       {9, "900 ns"},       {10, "1 us"},
      {15, "1.5 us"},      {20, "2 us"},        {9999, "999.9 us"},  {10000, "1 ms"},
      {15000, "1.5 ms"},   {15005, "1.501 ms"}, {12345, "1.235 ms"}, {123450, "12.345 ms"},
      {9999999, "1000 ms"}, {10000000, "1 s"},  {25000000, "2.5 s"}, {4294967295u, "429.497 s"},
  };
  for (const auto& [t, text] : cases) EXPECT_EQ(FormatRtosTime(t), text) << t;
}

}  // namespace
}  // namespace jx::builtins
