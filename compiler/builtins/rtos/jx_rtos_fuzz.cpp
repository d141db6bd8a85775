// Fuzz target: the RTOS option lists, the schedule computed from them, its report and the timer
// choice. The input is lines: the first holds the #USE RTOS options, each further line one
// #TASK's options. A refusal must be an Ecerror; nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/builtins/rtos/jx_rtos_directives.h"
#include "compiler/builtins/rtos/jx_rtos_schedule.h"
#include "compiler/builtins/rtos/jx_rtos_scheduler.h"
#include "compiler/frontend/source/jx_diagnostics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace jx::builtins;
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') lines.emplace_back();
    else lines.back() += static_cast<char>(data[i]);
  }
  RtosOptions rtos;
  rtos.used = true;
  try {
    ParseRtosOptions(rtos, lines[0]);
  } catch (const jx::fe::Ecerror&) {
  }
  for (size_t k = 1; k < lines.size() && rtos.TaskCount() < kMaxTasks; ++k) {
    RtosTask task;
    task.function_id = static_cast<uint16_t>(k);
    try {
      ParseTaskOptions(rtos, task, lines[k]);
    } catch (const jx::fe::Ecerror&) {
    }
    rtos.tasks.push_back(task);
  }
  try {
    if (rtos.minor_cycle_auto) ComputeMinorCycle(rtos);
    ComputeTaskSchedule(rtos);
  } catch (const jx::fe::Ecerror&) {
    return 0;
  }
  (void)WriteTaskSchedule(rtos, [](uint16_t id) { return std::to_string(id); });
  for (uint32_t clock : {0u, 32768u, 4000000u, 20000000u, 40000000u, 64000000u}) {
    for (bool pic18 : {true, false}) {
      try {
        (void)ChooseRtosTimer(rtos.timer, rtos.minor_cycle, clock, pic18);
      } catch (const jx::fe::Ecerror&) {
      }
    }
  }
  return 0;
}
