// The timer that ticks the RTOS's minor cycle, chosen by RTOS_RUN from the #USE DELAY clock.
#pragma once

#include <cstdint>

#include "compiler/builtins/rtos/jx_rtos_state.h"

namespace jx::builtins {

struct RtosTimerSetup {
  uint8_t timer = 0xFF;   // 0..3; 0xFF: no timer (the scheduler makes one pass and ends)
  uint32_t prescale = 1;  // timer ticks per prescaled tick
  uint32_t mode = 0;      // the SETUP_TIMER_n argument
  uint32_t ticks = 0;     // timer ticks per minor cycle
  uint16_t reload = 0;    // written to timers 0, 1 and 3 at each tick
  uint16_t period = 0;    // timer 2's period register (ticks - 1)
};

// The set-up of TIMER for a minor cycle of MINOR_CYCLE 100-ns units at CLOCK Hz; PIC18 tells the
// core (the 14-bit core's timer 0 has 8 bits). Raises Ecerror 87 "Minor cycle too short for this
// timer" or "Minor cycle too long for this timer", and 87 without a clock.
RtosTimerSetup ChooseRtosTimer(uint8_t timer, uint32_t minor_cycle, uint32_t clock, bool pic18);

}  // namespace jx::builtins
