// The state of #USE DELAY: the clock every timed generator reads and the delay routines of
// the last directive.
#pragma once

#include <cstdint>

namespace jx::builtins {

struct DelayOptions {
  // Oscillator frequency in Hz; 0: no #USE DELAY since the last #DEVICE.
  uint32_t clock = 0;
  bool restart_wdt = false;
  // The routines of the last #USE DELAY (name ids; 0 none).
  uint16_t ms_routine = 0;
  uint16_t us_routine = 0;
  // Whether this device's first #USE DELAY has been seen (it may set the internal oscillator).
  bool seen_since_device = false;
  // Number appended to the routine names. It rises with every #USE DELAY of the compile and
  // does not restart at #DEVICE, so a routine made for other settings is never reused.
  uint16_t delay_number = 1;

  void ResetForDevice() {
    clock = 0;
    restart_wdt = false;
    ms_routine = us_routine = 0;
    seen_since_device = false;
  }
  void ResetForCompile() {
    ResetForDevice();
    delay_number = 1;
  }
};

}  // namespace jx::builtins
