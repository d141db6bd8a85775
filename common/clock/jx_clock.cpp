/*
 * Time is read from the standard steady clock, so setting the system's date or time does not move
 * it; waits block the calling thread.
 */
#include "common/clock/jx_clock.h"

#include <chrono>
#include <thread>

namespace jx {

int64_t SystemClock::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SystemClock::SleepMs(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

SystemClock& SystemClock::Instance() {
  static SystemClock clock;
  return clock;
}

}  // namespace jx
