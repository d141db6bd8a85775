// The settings of the cooperative RTOS of one compile: what #USE RTOS chose, one record per
// #TASK, and what RTOS_RUN settled (the minor cycle, the schedule, the timer). Times are counts
// of 100-ns units, as the option scanner returns them (10,000 is 1 ms).
#pragma once

#include <cstdint>
#include <vector>

namespace jx::builtins {

inline constexpr uint16_t kUnboundTask = 0xFFFF;

// One #TASK, numbered from 1 in the order of the directives.
struct RtosTask {
  uint16_t function_id = kUnboundTask;  // name id of the task's function; 65535 until bound
  uint32_t rate = 10000;                // period
  uint32_t max = 0;                     // longest run expected per call
  uint16_t first_cycle = 0;             // minor cycle of the first run in the schedule
  uint16_t task_info = 0;               // identifier of the task's @TASKINFO array
  bool rate_default = true;             // RATE was not given
  bool max_default = true;              // MAX was not given
  bool pending = false;                 // not yet placed by the schedule computation
  uint16_t queue = 0;                   // message queue bytes, 0 = none
};

struct RtosOptions {
  bool used = false;          // a #USE RTOS with options was read
  uint16_t current_task = 0;  // task whose body is being compiled; 0 outside task functions
  uint8_t timer = 1;          // 0 = timer 0, 1, 2 or 3; any other value: no timer
  uint8_t timer_bytes = 2;    // width of each cycle counter in @TASKINFO
  uint32_t minor_cycle = 10000;
  bool minor_cycle_auto = true;  // MINOR_CYCLE was not given
  bool statistics = false;
  uint16_t task_return_label = 0;  // a task that yields or ends goes here
  uint16_t next_task_label = 0;    // a blocked task goes here (no statistics taken)
  uint16_t exit_label = 0;         // RTOS_TERMINATE goes here
  uint16_t current_task_var = 0;   // identifier of @CURRENT_TASK
  uint16_t hns_per_tick_var = 0;   // identifier of @HNS_PER_TICK (statistics mode)
  uint16_t cycles_per_schedule = 0;
  uint16_t timer_reload = 0;
  uint16_t prescale = 1;
  bool scheduler_made = false;  // an RTOS_RUN call generated the scheduler (its labels are taken)
  std::vector<RtosTask> tasks;  // task n at index n - 1

  uint16_t TaskCount() const { return static_cast<uint16_t>(tasks.size()); }
  RtosTask& Task(uint16_t n) { return tasks[n - 1u]; }
  const RtosTask& Task(uint16_t n) const { return tasks[n - 1u]; }
};

}  // namespace jx::builtins
