#include "compiler/builtins/rtos/jx_rtos_scheduler.h"

#include "compiler/builtins/services/jx_builtin_errors.h"

namespace jx::builtins {

namespace {

constexpr uint64_t kHundredNsPerSecond = 10000000;

uint32_t Log2(uint32_t power) {
  uint32_t n = 0;
  while (power > 1) {
    power >>= 1;
    ++n;
  }
  return n;
}

// The largest prescale of FIRST, FIRST / 2, ... LAST for which COUNT (minor cycles per timer
// range) is at least half of it; LAST when none is.
uint32_t Prescale(uint64_t count, uint32_t first, uint32_t last) {
  for (uint32_t p = first; p > last; p /= 2)
    if (count >= p / 2) return p;
  return last;
}

}  // namespace

RtosTimerSetup ChooseRtosTimer(uint8_t timer, uint32_t minor_cycle, uint32_t clock, bool pic18) {
  RtosTimerSetup setup;
  if (timer > 3) return setup;
  if (clock == 0) RefuseUseValue("No #USE DELAY before RTOS_RUN");
  // Instruction cycles (four oscillator periods) per minor cycle, exact for every clock.
  const uint64_t cycles = uint64_t{minor_cycle} * clock / (4 * kHundredNsPerSecond);
  const bool eight_bit_timer0 = timer == 0 && !pic18;
  const uint64_t range = timer == 2 || eight_bit_timer0 ? 255 : 65535;
  const uint64_t count = cycles / range;
  if (count == 0) RefuseUseValue("Minor cycle too short for this timer");
  setup.timer = timer;
  if (timer == 0) {
    setup.prescale = Prescale(count, 256, 2);
    setup.mode = Log2(setup.prescale) - 1;
  } else if (timer == 2) {
    setup.prescale = count >= 8 ? 16 : count >= 2 ? 4 : 1;
    setup.mode = count >= 8 ? 6 : count >= 2 ? 5 : 4;
  } else {
    setup.prescale = Prescale(count, 8, 1);
    setup.mode = (Log2(setup.prescale) << 4) | 0x85;
  }
  const uint64_t ticks = cycles / setup.prescale;
  const uint64_t most = range + 1;
  if (ticks > most) RefuseUseValue("Minor cycle too long for this timer");
  setup.ticks = static_cast<uint32_t>(ticks);
  if (timer == 2) {
    // The timer counts 0 .. period, so the period register holds one less than the ticks.
    setup.period = static_cast<uint16_t>(ticks - 1);
  } else {
    setup.reload = static_cast<uint16_t>(most - ticks);
  }
  return setup;
}

}  // namespace jx::builtins
