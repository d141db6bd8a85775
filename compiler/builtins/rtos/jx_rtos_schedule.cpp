#include "compiler/builtins/rtos/jx_rtos_schedule.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "compiler/builtins/services/jx_builtin_errors.h"

namespace jx::builtins {

namespace {

constexpr uint32_t kOneSecond = 10000000;
constexpr uint32_t kLongestSchedule = 0xFFFF;
constexpr const char* kEol = "\r\n";

// T 100-ns units in microseconds with one decimal ("1234.5").
std::string Microseconds(uint32_t t) { return std::to_string(t / 10) + "." + std::to_string(t % 10); }

// T in units of 1/(1000 x UNITS_PER_THOUSANDTH) of a unit, rounded half up to thousandths, without
// trailing zeros.
std::string Thousandths(uint64_t t, uint64_t units_per_thousandth) {
  const uint64_t thousandths = (t + units_per_thousandth / 2) / units_per_thousandth;
  std::string text = std::to_string(thousandths / 1000);
  std::string fraction = std::to_string(1000 + thousandths % 1000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

// Cycles per run of a task: its rate in minor cycles.
uint32_t Period(const RtosOptions& rtos, const RtosTask& task) {
  return rtos.minor_cycle == 0 ? 0 : task.rate / rtos.minor_cycle;
}

// Every rate a task gave is a whole multiple of the minor cycle, so each task's period is a
// whole number of cycles.
void CheckGivenRates(const RtosOptions& rtos) {
  for (const RtosTask& task : rtos.tasks) {
    if (task.rate_default) continue;
    if (task.rate == 0 || task.rate % rtos.minor_cycle != 0)
      RefuseUseValue("Rate not valid: " + std::to_string(task.rate / 10));
  }
}

// Doubles the schedule period until it is (within 0.01) a whole multiple of every task's
// period, a task without RATE counted with the rate it holds (1 ms until the schedule shares
// the period out). A minor cycle that no power of two times makes a whole number of that 1 ms
// (300 us, say) has no such period: it is refused, naming the task's missing RATE.
void FitSchedulePeriod(RtosOptions& rtos, uint32_t& cycles) {
  bool doubled = true;
  while (doubled) {
    doubled = false;
    for (const RtosTask& task : rtos.tasks) {
      const double runs = static_cast<double>(uint64_t{cycles} * rtos.minor_cycle) / task.rate;
      if (runs - std::floor(runs) <= 0.01) continue;
      cycles *= 2;
      doubled = true;
      if (cycles <= kLongestSchedule) continue;
      if (task.rate_default)
        RefuseUseValue("Incompatible rates: no schedule of up to 65535 minor cycles of " +
                       FormatRtosTime(rtos.minor_cycle) + " fits the " + FormatRtosTime(task.rate) +
                       " of a task without RATE (give it a RATE)");
      RefuseUseValue("Incompatible rates: no schedule of up to 65535 minor cycles fits RATE=" +
                     FormatRtosTime(task.rate));
    }
  }
}

// Adds task T's Max to LOAD at every cycle of the schedule it runs in.
void AddLoad(const RtosOptions& rtos, uint16_t t, std::vector<uint64_t>& load) {
  const RtosTask& task = rtos.Task(t);
  const uint32_t period = std::max<uint32_t>(Period(rtos, task), 1);
  for (uint32_t c = task.first_cycle; c < load.size(); c += period) load[c] += task.max;
}

// The first of cycles 0 .. COUNT - 1 with the smallest LOAD.
uint16_t LeastLoaded(const std::vector<uint64_t>& load, uint32_t count) {
  uint16_t best = 0;
  for (uint32_t c = 1; c < count && c < load.size(); ++c)
    if (load[c] < load[best]) best = static_cast<uint16_t>(c);
  return best;
}

}  // namespace

void ComputeMinorCycle(RtosOptions& rtos) {
  uint32_t mc = kOneSecond;
  for (const RtosTask& task : rtos.tasks)
    if (!task.rate_default && task.rate < mc) mc = task.rate;
  if (mc == 0) RefuseUseValue("Rate not valid: 0");
  for (const RtosTask& task : rtos.tasks) {
    if (task.rate_default || task.rate % mc == 0) continue;
    const uint32_t r = task.rate % mc;
    if (r == 0)
      RefuseUseValue("Rate not valid: " + Microseconds(task.rate) + " MC: " + Microseconds(mc));
    if (mc % r == 0) {
      mc = r;
      continue;
    }
    const uint32_t r2 = mc % r;
    if (mc % r2 != 0) RefuseUseValue("Rate not valid: " + std::to_string(task.rate / 10));
    mc = r2;
  }
  if (mc == kOneSecond) {
    bool any_max = false;
    mc = 1;
    for (const RtosTask& task : rtos.tasks) {
      if (task.max_default) continue;
      any_max = true;
      mc = std::max(mc, task.max);
    }
    if (!any_max) mc = 100000;
  }
  rtos.minor_cycle = mc;
}

void ComputeTaskSchedule(RtosOptions& rtos) {
  if (rtos.tasks.empty()) RefuseUseValue("No #TASK before RTOS_RUN");
  if (rtos.minor_cycle == 0) RefuseUseValue("MINOR_CYCLE must be above 0");
  CheckGivenRates(rtos);

  uint32_t largest = 0;
  for (const RtosTask& task : rtos.tasks)
    if (!task.rate_default) largest = std::max(largest, task.rate);
  uint32_t cycles = largest / rtos.minor_cycle;
  if (cycles > kLongestSchedule)
    RefuseUseValue("Schedule longer than 65535 minor cycles: RATE=" + FormatRtosTime(largest));
  FitSchedulePeriod(rtos, cycles);
  rtos.cycles_per_schedule = static_cast<uint16_t>(cycles);

  const auto without_rate = static_cast<uint32_t>(
      std::count_if(rtos.tasks.begin(), rtos.tasks.end(), [](const RtosTask& t) { return t.rate_default; }));
  if (without_rate > 0) {
    const uint32_t share = cycles / without_rate;
    if (cycles == 0) RefuseUseValue("No task gives a RATE");
    if (share == 0)
      RefuseUseValue("Too many tasks without RATE: " + std::to_string(without_rate) + " for " +
             std::to_string(cycles) + " minor cycles");
    for (RtosTask& task : rtos.tasks)
      if (task.rate_default) task.rate = rtos.minor_cycle * share;
  }
  const auto without_max = static_cast<uint32_t>(
      std::count_if(rtos.tasks.begin(), rtos.tasks.end(), [](const RtosTask& t) { return t.max_default; }));
  if (without_max > 0)
    for (RtosTask& task : rtos.tasks)
      if (task.max_default) task.max = rtos.minor_cycle / without_max;

  for (RtosTask& task : rtos.tasks) task.pending = true;
  // The load of every cycle from the tasks placed so far (what LeastLoadedCycle sums).
  std::vector<uint64_t> load(std::max<uint32_t>(cycles, 1), 0);
  // Shortest period first; each pass places at least one task.
  for (uint32_t shortest = ShortestPendingRate(rtos); shortest != 0; shortest = ShortestPendingRate(rtos)) {
    const uint32_t count = shortest / rtos.minor_cycle;
    for (uint16_t t = 1; t <= rtos.TaskCount(); ++t) {
      RtosTask& task = rtos.Task(t);
      if (!task.pending || task.rate != shortest) continue;
      task.first_cycle = LeastLoaded(load, count);
      task.pending = false;
      AddLoad(rtos, t, load);
    }
  }
}

bool TaskRunsInCycle(const RtosOptions& rtos, uint16_t task, uint32_t cycle) {
  if (task == 0 || task > rtos.TaskCount()) return false;
  const RtosTask& t = rtos.Task(task);
  if (cycle >= rtos.cycles_per_schedule || cycle < t.first_cycle) return false;
  const uint32_t period = Period(rtos, t);
  if (period == 0) return cycle == t.first_cycle;
  return (cycle - t.first_cycle) % period == 0;
}

uint32_t ShortestPendingRate(const RtosOptions& rtos) {
  uint32_t shortest = 0;
  for (const RtosTask& task : rtos.tasks)
    if (task.pending && (shortest == 0 || task.rate < shortest)) shortest = task.rate;
  return shortest;
}

uint16_t LeastLoadedCycle(const RtosOptions& rtos, uint32_t count) {
  std::vector<uint64_t> load(std::max<uint32_t>(rtos.cycles_per_schedule, 1), 0);
  for (uint16_t t = 1; t <= rtos.TaskCount(); ++t)
    if (!rtos.Task(t).pending) AddLoad(rtos, t, load);
  return LeastLoaded(load, count);
}

std::string WriteTaskSchedule(const RtosOptions& rtos,
                              const std::function<std::string(uint16_t)>& name_text) {
  if (!rtos.used) return {};
  std::string out = std::string(kEol) + "Task Schedule:" + kEol;
  uint32_t waits = 0;
  auto write_wait = [&] {
    if (waits == 0) return;
    out += "    Wait " + FormatRtosTime(static_cast<uint32_t>(
                             std::min<uint64_t>(uint64_t{waits} * rtos.minor_cycle, UINT32_MAX))) +
           kEol;
    waits = 0;
  };
  for (uint32_t c = 0; c < rtos.cycles_per_schedule; ++c) {
    bool ran = false;
    for (uint16_t n = 1; n <= rtos.TaskCount(); ++n) {
      if (!TaskRunsInCycle(rtos, n, c)) continue;
      write_wait();
      std::string max = FormatRtosTime(rtos.Task(n).max);
      if (max.size() < 7) max.insert(0, 7 - max.size(), ' ');
      out += "    " + max + "  " + (name_text ? name_text(rtos.Task(n).function_id) : std::string()) + kEol;
      ran = true;
    }
    if (ran) out += "    Sync to next " + FormatRtosTime(rtos.minor_cycle) + kEol;
    else ++waits;
  }
  write_wait();
  return out;
}

std::string FormatRtosTime(uint32_t t) {
  if (t < 10) return std::to_string(t * 100) + " ns";
  if (t < 10000) {
    if (t % 10 == 0) return std::to_string(t / 10) + " us";
    return std::to_string(t / 10) + "." + std::to_string(t % 10) + " us";
  }
  if (t < kOneSecond) return Thousandths(t, 10) + " ms";
  return Thousandths(t, 10000) + " s";
}

}  // namespace jx::builtins
