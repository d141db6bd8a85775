/*
 * Fills the built-in table for the selected part and hands each #USE directive to the parser of
 * its library. Registration starts from a library reset, adds the general built-ins and then asks
 * the device model, feature by feature, which further names the part gets; a name left out is an
 * undefined identifier to programs for that part. Many names share one handler and differ in the
 * param stored with them, such as a port letter or a timer number. After the table is filled, some
 * of the same handlers are run once more to generate start-up code. Since the reset also drops
 * earlier #USE settings, #USE directives must follow the #DEVICE they are meant for.
 */
#include "compiler/builtins/registry/jx_device_builtins.h"

#include <string>
#include <vector>

#include "compiler/builtins/bits/jx_bit_builtins.h"
#include "compiler/builtins/delay/jx_delay.h"
#include "compiler/builtins/eeprom/jx_eeprom_builtins.h"
#include "compiler/builtins/i2c/jx_i2c.h"
#include "compiler/builtins/memory/jx_memory_builtins.h"
#include "compiler/builtins/peripherals/jx_analog_builtins.h"
#include "compiler/builtins/peripherals/jx_lcd_builtins.h"
#include "compiler/builtins/peripherals/jx_peripheral_builtins.h"
#include "compiler/builtins/pins/jx_pin_builtins.h"
#include "compiler/builtins/printf/jx_printf.h"
#include "compiler/builtins/serial/jx_serial.h"
#include "compiler/builtins/rtos/jx_rtos_directives.h"
#include "compiler/builtins/services/jx_option_scanner.h"
#include "compiler/builtins/timers/jx_ccp_builtins.h"
#include "compiler/builtins/timers/jx_timer_builtins.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

constexpr char kPortLetters[] = "ABCDEFGHJK";

// An address of 0 means that the part has no port of that letter; it is tested first so that the
// pin query runs only with a real port address.
bool HasPin(const DeviceModel& model, char letter, int bit) {
  const uint16_t address = model.PortAddressOfLetter(letter);
  return address != 0 && model.PortPinExists(address, bit);
}

// Pin 0 stands for the whole port here: a port B that has only pin 7 gets neither OUTPUT_B nor
// INPUT_B. The letter itself is the param, so OUTPUT_D reaches the shared handler with 'D'.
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

// The direction built-ins follow looser or stricter pin rules than the port built-ins for B and E,
// so a port can have SET_TRIS without OUTPUT and INPUT.
void RegisterTris(BuiltinLibrary& lib) {
  const DeviceModel& model = lib.Model();
  for (const char* l = kPortLetters; *l; ++l) {
    const char letter = *l;
    const std::string name = std::string("SET_TRIS_") + letter;
    const uint16_t param = static_cast<uint16_t>(letter);
    // Either end of port B is enough: with pin 7 alone SET_TRIS_B is registered although
    // RegisterPorts left out OUTPUT_B and INPUT_B.
    if (letter == 'B') {
      if (HasPin(model, 'B', 0) || HasPin(model, 'B', 7))
        lib.RegisterBuiltinWithParam(BuiltinSetTris, name, 1, "", param);
    } else if (letter == 'E') {
      // With both pin 0 and pin 7, port E is treated like any other port. With pin 0 but no pin 7,
      // the upper direction bits belong to the parallel slave port, so the separate handler is
      // registered. Without pin 0, as on the PIC18F2550 with its single pin RE3, there is no
      // SET_TRIS_E.
      if (HasPin(model, 'E', 0) && HasPin(model, 'E', 7))
        lib.RegisterBuiltinWithParam(BuiltinSetTris, name, 1, "", param);
      else if (HasPin(model, 'E', 0))
        lib.RegisterBuiltinWithParam(BuiltinSetTrisE, name, 1, "", param);
    } else if (HasPin(model, letter, 0)) {
      lib.RegisterBuiltinWithParam(BuiltinSetTris, name, 1, "", param);
    }
  }
}

// The peripherals the part has: ADC, EEPROM, program memory, timers 1 to 5, CCP, power PWM,
// references, oscillator, PSP, SPI, LCD.
void RegisterPeripherals(BuiltinLibrary& lib) {
  const DeviceModel& model = lib.Model();
  const bool pic18 = lib.Core().pic18;
  const uint8_t adc_channels = model.GetAdcChannelCount();
  if (adc_channels > 0) {
    // SETUP_PORT_A and SETUP_ADC_PORTS are two names for one handler.
    lib.RegisterBuiltin(BuiltinSetupAdcPorts, "SETUP_PORT_A", 1);
    lib.RegisterBuiltin(BuiltinSetupAdcPorts, "SETUP_ADC_PORTS", 1);
    lib.RegisterBuiltin(BuiltinSetupAdc, "SETUP_ADC", 1);
    // The argument form depends on where the channel field starts: 0x41 when its lowest bit is 5,
    // otherwise one plain argument.
    lib.RegisterBuiltin(BuiltinSetAdcChannel, "SET_ADC_CHANNEL", model.GetAdcChannelLsb() == 5 ? 0x41 : 1);
    lib.RegisterBuiltin(BuiltinReadAdc, "READ_ADC", 0x10);
  }
  if (model.GetDataEepromKind() > 0) {
    lib.RegisterBuiltin(BuiltinReadEeprom, "READ_EEPROM", 1);
    lib.RegisterBuiltin(BuiltinWriteEeprom, "WRITE_EEPROM", 2);
  }
  const uint8_t flash = model.GetFlashAccessKind();
  // Kind 0 has no program-memory access, and kinds 5 and 9 can be read but not written. A part of
  // kind 5 thus gets READ_PROGRAM_EEPROM and READ_PROGRAM_MEMORY but none of the names guarded by
  // this flag.
  const bool writable = flash > 0 && flash != 5 && flash != 9;
  if (flash > 0) lib.RegisterBuiltin(BuiltinReadProgramEeprom, "READ_PROGRAM_EEPROM", 1);
  if (writable) {
    lib.RegisterBuiltin(BuiltinWriteProgramEeprom, "WRITE_PROGRAM_EEPROM", 2);
    lib.RegisterBuiltin(BuiltinWriteProgramMemory, "WRITE_PROGRAM_MEMORY", 3);
  }
  if (flash > 0) lib.RegisterBuiltin(BuiltinReadProgramMemory, "READ_PROGRAM_MEMORY", 3);
  // A separate erase is offered only where the erase block is larger than the write block. With
  // 8-byte writes and 64-byte erases the name is registered; with 8 and 8 it is not.
  if (flash > 0 && model.GetFlashEraseSize() > model.GetFlashWriteSize())
    lib.RegisterBuiltin(BuiltinEraseProgramEeprom, "ERASE_PROGRAM_EEPROM", 1);
  // On the PIC18 the external read is the program-memory read under a second name, while the
  // external write below has a handler of its own.
  if (pic18 && flash > 0) lib.RegisterBuiltin(BuiltinReadProgramMemory, "READ_EXTERNAL_MEMORY", 3);
  if (pic18 && writable) lib.RegisterBuiltin(BuiltinWriteExternalMemory, "WRITE_EXTERNAL_MEMORY", 3);
  if (pic18 && flash > 0) lib.RegisterBuiltin(BuiltinSetupExternalMemory, "SETUP_EXTERNAL_MEMORY", 1);
  // This tests the write block size instead of the writable flag, so a part whose write size is 0
  // does not get the name.
  if (pic18 && flash > 0 && model.GetFlashWriteSize() > 0)
    lib.RegisterBuiltin(BuiltinWriteConfigurationMemory, "WRITE_CONFIGURATION_MEMORY", 0x32);

  // The timers the part has: set-up and registers.
  struct TimerNames {
    // A row with this false registers nothing: set-up, get and set come or go together.
    bool present;
    BuiltinHandler setup;
    const char* setup_name;
    uint16_t setup_arity;
    const char* get;
    const char* set;
    // Passed as the param to the shared get and set handlers, which tell the timers apart by it.
    // Timer 0 is not in this table; RegisterDeviceBuiltins registers it with param 0.
    uint16_t n;
  };
  // Timers 2 and 4 take three set-up arguments, mode, period and postscale, and the others take
  // one. Timer 5 also needs a PIC18 core, so a 14-bit part does not get it even if its record
  // lists the timer.
  const TimerNames timers[] = {
      {model.DeviceHasTimer1(), BuiltinSetupTimer1, "SETUP_TIMER_1", 1, "GET_TIMER1", "SET_TIMER1", 1},
      {model.DeviceHasTimer2(), BuiltinSetupTimer2, "SETUP_TIMER_2", 3, "GET_TIMER2", "SET_TIMER2", 2},
      {model.DeviceHasTimer3(), BuiltinSetupTimer3, "SETUP_TIMER_3", 1, "GET_TIMER3", "SET_TIMER3", 3},
      {model.DeviceHasTimer4(), BuiltinSetupTimer4, "SETUP_TIMER_4", 3, "GET_TIMER4", "SET_TIMER4", 4},
      {model.DeviceHasTimer5() && pic18, BuiltinSetupTimer5, "SETUP_TIMER_5", 1, "GET_TIMER5",
       "SET_TIMER5", 5},
  };
  for (const TimerNames& t : timers) {
    if (!t.present) continue;
    lib.RegisterBuiltin(t.setup, t.setup_name, t.setup_arity);
    lib.RegisterBuiltinWithParam(BuiltinGetTimer, t.get, 0, "", t.n);
    lib.RegisterBuiltinWithParam(BuiltinSetTimer, t.set, 1, "", t.n);
  }
  // The unit number goes into both names and into the param: n = 2 gives SETUP_CCP2 and
  // SET_PWM2_DUTY with param 2. A new unit beyond 5 needs this bound raised as well as the device
  // data.
  for (uint16_t n = 1; n <= 5; ++n) {
    if (!model.DeviceHasCcp(n)) continue;
    lib.RegisterBuiltinWithParam(BuiltinSetupCcp, "SETUP_CCP" + std::to_string(n), 1, "", n);
    lib.RegisterBuiltinWithParam(BuiltinSetPwmDuty, "SET_PWM" + std::to_string(n) + "_DUTY", 1, "", n);
  }
  if (pic18 && model.GetPowerPwmChannels() > 0) {
    lib.RegisterBuiltin(BuiltinSetupPowerPwm, "SETUP_POWER_PWM", 7);
    // The param is the entry of this table, not the number in the name. Names count in steps of
    // two, so k = 0 gives SET_POWER_PWM0_DUTY with 0xF79 and k = 3 gives SET_POWER_PWM6_DUTY with
    // 0xF73. The order of the entries must therefore match the names.
    const uint16_t duty[] = {0xF79, 0xF77, 0xF75, 0xF73};
    for (int k = 0; k < 4; ++k)
      lib.RegisterBuiltinWithParam(BuiltinSetPowerPwmDuty,
                                   "SET_POWER_PWM" + std::to_string(2 * k) + "_DUTY", 1, "", duty[k]);
    lib.RegisterBuiltin(BuiltinSetPowerPwmOverride, "SET_POWER_PWM_OVERRIDE", 3);
    lib.RegisterBuiltin(BuiltinSetupPowerPwmPins, "SETUP_POWER_PWM_PINS", 4);
  }
  if (model.GetVrefKindText() != "None") lib.RegisterBuiltin(BuiltinSetupVref, "SETUP_VREF", 1);
  if (model.DeviceHasVoltageDetect())
    lib.RegisterBuiltin(BuiltinSetupLowVoltDetect, "SETUP_LOW_VOLT_DETECT", 1);
  if (model.GetOscconKind() > 0) lib.RegisterBuiltin(BuiltinSetupOscillator, "SETUP_OSCILLATOR", 0x21);
  if (model.DeviceHasPsp()) {
    lib.RegisterBuiltin(BuiltinSetupPsp, "SETUP_PSP", 1);
    // One handler serves the three status names, and the param 6, 7 or 5 selects the flag.
    lib.RegisterBuiltinWithParam(BuiltinPspStatus, "PSP_OUTPUT_FULL", 0, "", 6);
    lib.RegisterBuiltinWithParam(BuiltinPspStatus, "PSP_INPUT_FULL", 0, "", 7);
    lib.RegisterBuiltinWithParam(BuiltinPspStatus, "PSP_OVERFLOW", 0, "", 5);
  }
  if (model.DeviceHasSpi()) {
    lib.RegisterBuiltin(BuiltinSetupSpi, "SETUP_SPI", 1);
    lib.RegisterBuiltin(BuiltinSpiRead, "SPI_READ", 0x10);
    lib.RegisterBuiltin(BuiltinSpiWrite, "SPI_WRITE", 1);
    lib.RegisterBuiltin(BuiltinSpiDataIsIn, "SPI_DATA_IS_IN", 0);
    // Two differing pin answers alone do not prove a second SSP, because a fuse may merely move
    // the first unit to other pins. The text must be empty, meaning no such fuse, before the
    // second set of names is registered. Their param is 2, while the names of the first unit carry
    // the default 0.
    if (model.GetSspPin('S') != model.GetSspPin('s') && model.GetSspPinText(1).empty()) {
      lib.RegisterBuiltinWithParam(BuiltinSetupSpi, "SETUP_SPI2", 1, "", 2);
      lib.RegisterBuiltinWithParam(BuiltinSpiRead, "SPI_READ2", 0x10, "", 2);
      lib.RegisterBuiltinWithParam(BuiltinSpiWrite, "SPI_WRITE2", 1, "", 2);
      lib.RegisterBuiltinWithParam(BuiltinSpiDataIsIn, "SPI_DATA_IS_IN2", 0, "", 2);
    }
  }
  if (model.GetLcdKind() > 0) {
    lib.RegisterBuiltin(BuiltinSetupLcd, "SETUP_LCD", 0x32);
    lib.RegisterBuiltin(BuiltinLcdLoad, "LCD_LOAD", 3);
    lib.RegisterBuiltin(BuiltinLcdSymbol, "LCD_SYMBOL", 0x112);
  }
  // Calibration data is offered for a single device id, not by a feature field.
  if (model.GetCDeviceId() == 14000) lib.RegisterBuiltin(BuiltinReadCalibration, "READ_CALIBRATION", 1);

}

}  // namespace

// The reset comes first so that nothing of a previous device survives: names, port modes and the
// #USE DELAY clock all start afresh. Registering the same part twice therefore gives the same
// number of entries, not duplicates.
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
  // The RTCC names are aliases of the timer 0 names below: same handlers, same param 0.
  lib.RegisterBuiltinWithParam(BuiltinGetTimer, "GET_RTCC", 0, "", 0);
  lib.RegisterBuiltinWithParam(BuiltinSetTimer, "SET_RTCC", 1, "", 0);
  lib.RegisterBuiltinWithParam(BuiltinGetTimer, "GET_TIMER0", 0, "", 0);
  lib.RegisterBuiltinWithParam(BuiltinSetTimer, "SET_TIMER0", 1, "", 0);
  lib.RegisterBuiltin(BuiltinDelayCycles, "DELAY_CYCLES", 1);
  lib.RegisterBuiltin(BuiltinSetupCounters, "SETUP_COUNTERS", 2);
  lib.RegisterBuiltin(BuiltinSetupWdt, "SETUP_WDT", 1);
  lib.RegisterBuiltin(BuiltinReadBank, "READ_BANK", 2);
  lib.RegisterBuiltin(BuiltinWriteBank, "WRITE_BANK", 3);
  // For shifts and rotates the param is the direction, 1 for left and 0 for right.
  lib.RegisterBuiltinWithParam(BuiltinShift, "SHIFT_LEFT", kArityTwoAndCondition, "", 1);
  lib.RegisterBuiltinWithParam(BuiltinShift, "SHIFT_RIGHT", kArityTwoAndCondition, "", 0);
  lib.RegisterBuiltinWithParam(BuiltinRotate, "ROTATE_LEFT", 2, "", 1);
  lib.RegisterBuiltinWithParam(BuiltinRotate, "ROTATE_RIGHT", 2, "", 0);
  RegisterTris(lib);
  lib.RegisterBuiltin(BuiltinStrcpy, "STRCPY", 2);
  lib.RegisterBuiltin(BuiltinMemset, "MEMSET", 3);
  lib.RegisterBuiltin(BuiltinMemcpy, "MEMCPY", 3);
  // Both spellings are accepted and lead to the same handler.
  lib.RegisterBuiltin(BuiltinIsAmong, "ISAMOUNG", 2);
  lib.RegisterBuiltin(BuiltinIsAmong, "ISAMONG", 2);
  // BIT_SET and BIT_CLEAR change their first operand and carry the mode "L"; BIT_TEST only reads
  // its operand and has no mode.
  lib.RegisterBuiltin(BuiltinBitSet, "BIT_SET", 2, "L");
  lib.RegisterBuiltin(BuiltinBitClear, "BIT_CLEAR", 2, "L");
  lib.RegisterBuiltin(BuiltinBitTest, "BIT_TEST", 2);
  // Param 1 converts to upper case, 0 to lower case.
  lib.RegisterBuiltinWithParam(BuiltinToUpperLower, "TOUPPER", 1, "", 1);
  lib.RegisterBuiltinWithParam(BuiltinToUpperLower, "TOLOWER", 1, "", 0);
  lib.RegisterBuiltin(BuiltinSwap, "SWAP", 1);
  lib.RegisterBuiltin(BuiltinPrintf, "PRINTF", any);
  lib.RegisterBuiltin(BuiltinFprintf, "FPRINTF", any);
  lib.RegisterBuiltin(BuiltinSprintf, "SPRINTF", any);
  lib.RegisterBuiltin(BuiltinMake8, "MAKE8", 2);
  lib.RegisterBuiltin(BuiltinMake16, "MAKE16", 2);
  lib.RegisterBuiltin(BuiltinMake32, "MAKE32", any);
  lib.RegisterBuiltin(BuiltinLabelAddress, "LABEL_ADDRESS", kArityLabelOrTable);
  lib.RegisterBuiltin(BuiltinGotoAddress, "GOTO_ADDRESS", 1);
  lib.RegisterBuiltin(BuiltinSetupTimer0, "SETUP_TIMER_0", 1);
  lib.RegisterBuiltin(BuiltinOffsetOfBit, "OFFSETOFBIT", kArityTypeAndMember);
  // This stands before the 12-bit check, so a 12-bit part with a comparator gets the built-in too.
  if (model.GetComparatorKind() > 0) lib.RegisterBuiltin(BuiltinSetupComparator, "SETUP_COMPARATOR", 1);
  // The 12-bit core has no interrupts, no pull-up or edge control outside OPTION, no ADC, EEPROM,
  // program-memory access, SSP, CCP, LCD or timers beyond timer 0: its list ends here.
  const bool twelve_bit = lib.Core().traits->build == CoreBuild::kJxb;
  if (!twelve_bit) {
    lib.RegisterBuiltin(BuiltinEnableInterrupts, "ENABLE_INTERRUPTS", 1);
    lib.RegisterBuiltin(BuiltinDisableInterrupts, "DISABLE_INTERRUPTS", 1);
    lib.RegisterBuiltin(BuiltinClearInterrupt, "CLEAR_INTERRUPT", 1);
    lib.RegisterBuiltin(BuiltinJumpToIsr, "JUMP_TO_ISR", 1);
    // One handler is registered under the name of the port the part has. The PIC12F675 has no port
    // B and gets PORT_A_PULLUPS; a port B without pin 0 leads to that name as well.
    if (HasPin(model, 'B', 0))
      lib.RegisterBuiltin(BuiltinPortPullups, "PORT_B_PULLUPS", 1);
    else
      lib.RegisterBuiltin(BuiltinPortPullups, "PORT_A_PULLUPS", 1);
    lib.RegisterBuiltin(BuiltinExtIntEdge, "EXT_INT_EDGE", 0x21);
    RegisterPeripherals(lib);
  }

  // Start-up code: the analog inputs and the comparators in a defined state before main.
  if (lib.Hooks().add_startup_code) {
    // Arguments are counted from 1, hence the extra element. The array is shared by the start-up
    // calls, each of which overwrites element 1.
    std::vector<OPERAND> array(kMaxArguments + 1);
    // Runs a built-in's handler as if the program had called it with one constant, collecting the
    // code in a fresh record for the hook. Start-up code is thus generated by the same path as a
    // call in the source, and a change to either handler changes both.
    auto startup = [&lib, &array](BuiltinHandler handler, uint32_t value) {
      EXPR_RECORD code;
      InitExprRecord(code);
      // The constant takes the smallest fitting type: 0 becomes a byte, 0xFF07 a word.
      array[1] = NewOpConstTyped(value, value > 0xFF ? kTypeWord : kTypeByte);
      handler(lib, code, BuiltinArgs(array, 1), 0);
      lib.Hooks().add_startup_code(code);
    };
    if (!twelve_bit && model.GetAdcChannelCount() > 0) startup(BuiltinSetupAdcPorts, model.GetAdcPortConfigRange());
    // Comparators off: CM = 111 on the parts with a CMCON; on those with a control register
    // per comparator (68x/690, 88x), every register 0.
    const uint8_t comparators = model.GetComparatorKind();
    // Kinds 1 to 13 get 0xFF07, whose low three bits are the 111 named above; kinds from 14 up get
    // 0. Kind 0 has no comparators and adds no code.
    if (comparators > 0) startup(BuiltinSetupComparator, comparators >= 14 ? 0 : 0xFF07);
  }
}

// The word before the parenthesis selects the library, and the rest of the text stays for the
// chosen parser, so the caller's string is consumed on the way. Names match in either case:
// fast_io(c) is accepted like FAST_IO(B).
void DirectiveUse(BuiltinLibrary& lib, std::string& text, uint16_t line) {
  char delimiter = 0;
  std::string name;
  NextOptionWord(text, "(", delimiter, name);
  // The three port modes share one parser, which needs the name to tell them apart.
  if (name == "FIXED_IO" || name == "STANDARD_IO" || name == "FAST_IO") {
    lib.Ports().ParseUsePortIo(text, name);
    return;
  }
  if (name == "DYNAMIC_MEMORY") {
    // Without the hook the directive is accepted and has no effect.
    if (lib.Hooks().declare_dynamic_memory_head) lib.Hooks().declare_dynamic_memory_head();
    return;
  }
  if (name == "DELAY") {
    ParseUseDelay(lib, text, line);
    return;
  }
  if (name == "RS232") {
    ParseUseRs232(lib, text, line);
    return;
  }
  if (name == "I2C") {
    ParseUseI2c(lib, text, line);
    return;
  }
  if (name == "RTOS") {
    ParseUseRtos(lib, text);
    return;
  }
  // Each known name has returned by now, so this is reached only for an unknown one: SPEEDY(1)
  // raises the error with "SPEEDY" in quotes as its detail.
  throw jx::fe::Ecerror(kErrLibraryNotFound, "\"" + name + "\"");
}

}  // namespace jx::builtins
