// The timing of the RTOS tasks, settled when RTOS_RUN is compiled: the minor cycle (the
// scheduler's tick) when #USE RTOS gave none, the schedule period in minor cycles, the rate and
// run-time budget of tasks that gave none, and the minor cycle of each task's first run, spread
// so that the budgets of tasks sharing a cycle stay small. The symbol file reports the result.
//
// Every loop here is bounded by the task count and the 16-bit schedule period: configurations
// that would make a period 0 or a schedule longer than 65,535 minor cycles are refused with
// error 87 and a detail that names the cause.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "compiler/builtins/rtos/jx_rtos_state.h"

namespace jx::builtins {

// MinorCycle from the task rates (only when #USE RTOS gave no MINOR_CYCLE). Raises Ecerror 87
// "Rate not valid: ..." for rates no common minor cycle divides.
void ComputeMinorCycle(RtosOptions& rtos);

// CyclesPerSchedule, the defaulted Rate and Max values and every FirstCycle. Raises Ecerror
// 87 when there is no task, a rate is not a whole multiple of the minor cycle, the rates need
// a schedule beyond 65,535 minor cycles, or more tasks lack RATE than the schedule has cycles.
void ComputeTaskSchedule(RtosOptions& rtos);

// Task TASK (from 1) runs in minor cycle CYCLE (from 0) of the schedule period.
bool TaskRunsInCycle(const RtosOptions& rtos, uint16_t task, uint32_t cycle);

// The smallest Rate among pending tasks; 0 when none is pending.
uint32_t ShortestPendingRate(const RtosOptions& rtos);

// The first of the cycles 0 .. COUNT - 1 whose sum of Max over the placed tasks that run in it
// is smallest.
uint16_t LeastLoadedCycle(const RtosOptions& rtos, uint32_t count);

// The "Task Schedule:" section of the symbol file (CR LF line ends); empty without #USE RTOS.
// NAME_TEXT gives the text of a task function's name id.
std::string WriteTaskSchedule(const RtosOptions& rtos,
                              const std::function<std::string(uint16_t name_id)>& name_text);

// A time of T 100-ns units as a number, a blank and its unit: "500 ns", "1.5 us", "2 ms",
// "2.5 s" (no locale).
std::string FormatRtosTime(uint32_t t);

}  // namespace jx::builtins
