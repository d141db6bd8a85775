#include "compiler/builtins/registry/jx_device_builtins.h"

#include <string>

#include "compiler/builtins/bits/jx_bit_builtins.h"
#include "compiler/builtins/memory/jx_memory_builtins.h"
#include "compiler/builtins/pins/jx_pin_builtins.h"
#include "compiler/builtins/services/jx_option_scanner.h"
#include "compiler/builtins/timers/jx_timer_builtins.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

namespace {

constexpr char kPortLetters[] = "ABCDEFGHJK";

bool HasPin(const DeviceModel& model, char letter, int bit) {
  const uint16_t address = model.PortAddressOfLetter(letter);
  return address != 0 && model.PortPinExists(address, bit);
}

void RegisterPorts(BuiltinLibrary& lib) {
  const DeviceModel& model = lib.Model();
  for (const char* l = kPortLetters; *l; ++l) {
    if (!HasPin(model, *l, 0)) continue;
    lib.RegisterBuiltinWithParam(BuiltinOutputPort, std::string("OUTPUT_") + *l, 1, "",
                                 static_cast<uint16_t>(*l));
  }
  for (const char* l = kPortLetters; *l; ++l) {
    if (!HasPin(model, *l, 0)) continue;
    lib.RegisterBuiltinWithParam(BuiltinInputPort, std::string("INPUT_") + *l, 0, "",
                                 static_cast<uint16_t>(*l));
  }
}

void RegisterTris(BuiltinLibrary& lib) {
  const DeviceModel& model = lib.Model();
  for (const char* l = kPortLetters; *l; ++l) {
    const char letter = *l;
    const std::string name = std::string("SET_TRIS_") + letter;
    const uint16_t param = static_cast<uint16_t>(letter);
    if (letter == 'B') {
      if (HasPin(model, 'B', 0) || HasPin(model, 'B', 7))
        lib.RegisterBuiltinWithParam(BuiltinSetTris, name, 1, "", param);
    } else if (letter == 'E') {
      if (HasPin(model, 'E', 0) && HasPin(model, 'E', 7))
        lib.RegisterBuiltinWithParam(BuiltinSetTris, name, 1, "", param);
      else if (HasPin(model, 'E', 0))
        lib.RegisterBuiltinWithParam(BuiltinSetTrisE, name, 1, "", param);
    } else if (HasPin(model, letter, 0)) {
      lib.RegisterBuiltinWithParam(BuiltinSetTris, name, 1, "", param);
    }
  }
}

}  // namespace

void RegisterDeviceBuiltins(BuiltinLibrary& lib, uint16_t line) {
  lib.ResetForDevice(line);
  const DeviceModel& model = lib.Model();
  const uint16_t any = kArityAny;

  lib.RegisterBuiltin(BuiltinOutputHigh, "OUTPUT_HIGH", 1);
  lib.RegisterBuiltin(BuiltinOutputLow, "OUTPUT_LOW", 1);
  lib.RegisterBuiltin(BuiltinInput, "INPUT", 1);
  lib.RegisterBuiltin(BuiltinInputState, "INPUT_STATE", 1);
  lib.RegisterBuiltin(BuiltinOutputFloat, "OUTPUT_FLOAT", 1);
  lib.RegisterBuiltin(BuiltinOutputBit, "OUTPUT_BIT", kArityOneAndCondition);
  lib.RegisterBuiltin(BuiltinOutputToggle, "OUTPUT_TOGGLE", 1);
  RegisterPorts(lib);
  lib.RegisterBuiltin(BuiltinRestartCause, "RESTART_CAUSE", 0);
  lib.RegisterBuiltin(BuiltinRestartWdt, "RESTART_WDT", 0);
  lib.RegisterBuiltin(BuiltinResetCpu, "RESET_CPU", 0);
  lib.RegisterBuiltin(BuiltinAbs, "ABS", 1);
  lib.RegisterBuiltin(BuiltinSleep, "SLEEP", 0);
  lib.RegisterBuiltinWithParam(BuiltinGetTimer, "GET_RTCC", 0, "", 0);
  lib.RegisterBuiltinWithParam(BuiltinSetTimer, "SET_RTCC", 1, "", 0);
  lib.RegisterBuiltinWithParam(BuiltinGetTimer, "GET_TIMER0", 0, "", 0);
  lib.RegisterBuiltinWithParam(BuiltinSetTimer, "SET_TIMER0", 1, "", 0);
  lib.RegisterBuiltin(BuiltinSetupCounters, "SETUP_COUNTERS", 2);
  lib.RegisterBuiltin(BuiltinSetupWdt, "SETUP_WDT", 1);
  lib.RegisterBuiltin(BuiltinReadBank, "READ_BANK", 2);
  lib.RegisterBuiltin(BuiltinWriteBank, "WRITE_BANK", 3);
  lib.RegisterBuiltinWithParam(BuiltinShift, "SHIFT_LEFT", kArityTwoAndCondition, "", 1);
  lib.RegisterBuiltinWithParam(BuiltinShift, "SHIFT_RIGHT", kArityTwoAndCondition, "", 0);
  lib.RegisterBuiltinWithParam(BuiltinRotate, "ROTATE_LEFT", 2, "", 1);
  lib.RegisterBuiltinWithParam(BuiltinRotate, "ROTATE_RIGHT", 2, "", 0);
  RegisterTris(lib);
  lib.RegisterBuiltin(BuiltinStrcpy, "STRCPY", 2);
  lib.RegisterBuiltin(BuiltinMemset, "MEMSET", 3);
  lib.RegisterBuiltin(BuiltinMemcpy, "MEMCPY", 3);
  lib.RegisterBuiltin(BuiltinIsAmong, "ISAMOUNG", 2);
  lib.RegisterBuiltin(BuiltinIsAmong, "ISAMONG", 2);
  lib.RegisterBuiltin(BuiltinBitSet, "BIT_SET", 2, "L");
  lib.RegisterBuiltin(BuiltinBitClear, "BIT_CLEAR", 2, "L");
  lib.RegisterBuiltin(BuiltinBitTest, "BIT_TEST", 2);
  lib.RegisterBuiltinWithParam(BuiltinToUpperLower, "TOUPPER", 1, "", 1);
  lib.RegisterBuiltinWithParam(BuiltinToUpperLower, "TOLOWER", 1, "", 0);
  lib.RegisterBuiltin(BuiltinSwap, "SWAP", 1);
  lib.RegisterBuiltin(BuiltinMake8, "MAKE8", 2);
  lib.RegisterBuiltin(BuiltinMake16, "MAKE16", 2);
  lib.RegisterBuiltin(BuiltinMake32, "MAKE32", any);
  lib.RegisterBuiltin(BuiltinLabelAddress, "LABEL_ADDRESS", kArityLabelOrTable);
  lib.RegisterBuiltin(BuiltinGotoAddress, "GOTO_ADDRESS", 1);
  lib.RegisterBuiltin(BuiltinSetupTimer0, "SETUP_TIMER_0", 1);
  lib.RegisterBuiltin(BuiltinOffsetOfBit, "OFFSETOFBIT", kArityTypeAndMember);
  lib.RegisterBuiltin(BuiltinEnableInterrupts, "ENABLE_INTERRUPTS", 1);
  lib.RegisterBuiltin(BuiltinDisableInterrupts, "DISABLE_INTERRUPTS", 1);
  lib.RegisterBuiltin(BuiltinClearInterrupt, "CLEAR_INTERRUPT", 1);
  lib.RegisterBuiltin(BuiltinJumpToIsr, "JUMP_TO_ISR", 1);
  if (HasPin(model, 'B', 0))
    lib.RegisterBuiltin(BuiltinPortPullups, "PORT_B_PULLUPS", 1);
  else
    lib.RegisterBuiltin(BuiltinPortPullups, "PORT_A_PULLUPS", 1);
  lib.RegisterBuiltin(BuiltinExtIntEdge, "EXT_INT_EDGE", 0x21);

  // The timer registers of the timers the part has.
  struct TimerNames {
    bool present;
    const char* get;
    const char* set;
    uint16_t n;
  };
  const TimerNames timers[] = {
      {model.DeviceHasTimer1(), "GET_TIMER1", "SET_TIMER1", 1},
      {model.DeviceHasTimer2(), "GET_TIMER2", "SET_TIMER2", 2},
      {model.DeviceHasTimer3(), "GET_TIMER3", "SET_TIMER3", 3},
      {model.DeviceHasTimer4(), "GET_TIMER4", "SET_TIMER4", 4},
      {model.DeviceHasTimer5() && lib.Core().pic18, "GET_TIMER5", "SET_TIMER5", 5},
  };
  for (const TimerNames& t : timers) {
    if (!t.present) continue;
    lib.RegisterBuiltinWithParam(BuiltinGetTimer, t.get, 0, "", t.n);
    lib.RegisterBuiltinWithParam(BuiltinSetTimer, t.set, 1, "", t.n);
  }
  for (uint16_t n = 1; n <= 5; ++n) {
    if (!model.DeviceHasCcp(n)) continue;
    lib.RegisterBuiltinWithParam(BuiltinSetPwmDuty,
                                 "SET_PWM" + std::to_string(n) + "_DUTY", 1, "", n);
  }
}

void DirectiveUse(BuiltinLibrary& lib, std::string& text, uint16_t line) {
  (void)line;
  char delimiter = 0;
  std::string name;
  NextOptionWord(text, "(", delimiter, name);
  if (name == "FIXED_IO" || name == "STANDARD_IO" || name == "FAST_IO") {
    lib.Ports().ParseUsePortIo(text, name);
    return;
  }
  if (name == "DYNAMIC_MEMORY") {
    if (lib.Hooks().declare_dynamic_memory_head) lib.Hooks().declare_dynamic_memory_head();
    return;
  }
  // DELAY, RS232, I2C and RTOS are libraries this compiler does not have yet.
  throw jx::fe::Ecerror(kErrLibraryNotFound, "\"" + name + "\"");
}

}  // namespace jx::builtins
