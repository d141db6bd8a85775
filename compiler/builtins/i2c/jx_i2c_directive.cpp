// #USE I2C: the bus's options, the choice between the SSP module and software, the SSP's
// start-up code and the registration of the I2C built-ins.
#include <cmath>

#include "compiler/builtins/delay/jx_delay.h"
#include "compiler/builtins/i2c/jx_i2c.h"
#include "compiler/builtins/i2c/jx_i2c_bus.h"
#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/builtins/services/jx_option_scanner.h"
#include "compiler/builtins/writer/jx_routine_support.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;
using jx::fe::Ecerror;
using i2c::Options;

namespace {

// The delimiter after the value replaces the "=" in the caller's variable, which is how
// ParseOptions sees the closing parenthesis after a last option such as SDA=41.
uint32_t OptionValue(std::string& text, char& delimiter) {
  std::string word;
  NextOptionWord(text, ",)", delimiter, word);
  return ParseOptionNumber(word, "");
}

// A pin number is the port's register address times eight plus the bit: 41 is register 5, bit 1.
uint16_t PinValue(BuiltinLibrary& lib, uint32_t pin) {
  const DeviceModel& model = lib.Model();
  const uint32_t reg = pin / 8;
  // The range test guards the narrowing below: 65576 would otherwise be cut to 40 and pass as
  // another pin.
  if (pin > 0xFFFF || model.PortLetterOfAddress(reg) == '@' ||
      !model.PortPinExists(reg, static_cast<int>(pin & 7)))
    throw Ecerror(kErrUseRange, "Not a valid pin: " + Dec(pin));
  return static_cast<uint16_t>(pin);
}

// A bus clock of 0 Hz has no bit time.
uint32_t SpeedValue(uint32_t speed) {
  if (speed == 0) throw Ecerror(kErrUseRange, "Bad speed: 0");
  return speed;
}

void RegisterI2cBuiltins(BuiltinLibrary& lib) {
  // One handler stands for all five, since they are registered together. A later directive needs
  // no new registration, because the handlers look up the current options at each call.
  if (lib.IsBuiltinHandlerRegistered(BuiltinI2cRead)) return;
  lib.RegisterBuiltin(BuiltinI2cRead, "I2C_READ", 0x10);
  lib.RegisterBuiltin(BuiltinI2cWrite, "I2C_WRITE", 1);
  lib.RegisterBuiltin(BuiltinI2cStart, "I2C_START", 0x10);
  lib.RegisterBuiltin(BuiltinI2cStop, "I2C_STOP", 0);
  lib.RegisterBuiltin(BuiltinI2cPoll, "I2C_POLL", 0);
}

// Returns whether the options ask for the SSP module.
bool ParseOptions(BuiltinLibrary& lib, I2cOptions& o, std::string& text) {
  // Later options win: "SLAVE, FORCE_SW" ends with a software slave, "FORCE_SW, SLAVE" with a
  // request for the SSP.
  bool use_ssp = false;
  while (!text.empty()) {
    std::string word;
    char delimiter = 0;
    NextOptionWord(text, "=,)", delimiter, word);
    // FAST and SLOW exist in both forms: bare they choose 400000 or 100000 Hz, with a value both
    // simply set that speed.
    const bool valued = delimiter == '=';
    if (valued && word == "SCL") o.scl_pin = PinValue(lib, OptionValue(text, delimiter));
    else if (valued && word == "SDA") o.sda_pin = PinValue(lib, OptionValue(text, delimiter));
    else if (valued && word == "ADDRESS") o.slave_address = static_cast<uint16_t>(OptionValue(text, delimiter));
    else if (valued && word == "FAST") o.speed = SpeedValue(OptionValue(text, delimiter));
    else if (valued && word == "SLOW") o.speed = SpeedValue(OptionValue(text, delimiter));
    else if (valued) throw Ecerror(kErrOptionInvalid, "Bad Option: " + word);
    else if (word == "RESTART_WDT") o.restart_wdt = true;
    else if (word == "MASTER") o.master = true;
    else if (word == "NOFLOAT_HIGH") o.float_high = false;
    else if (word == "SMBUS") o.smbus = true;
    else if (word == "MULTI_MASTER") o.master = o.multi_master = true;
    else if (word == "SLAVE") o.master = false, use_ssp = true;
    else if (word == "FAST") o.speed = 400000;
    else if (word == "SLOW") o.speed = 100000;
    else if (word == "NO_STRETCH") o.clock_stretch = false;
    else if (word == "NOFORCE_SW" || word == "FORCE_HW") use_ssp = true;
    else if (word == "FORCE_SW") use_ssp = false;
    else if (word.empty() && delimiter == ')') {}
    else throw Ecerror(kErrOptionInvalid, "Bad Option: " + word);
    // Text behind the parenthesis stays in place for CheckEndOfDirective.
    if (delimiter == ')') break;
  }
  return use_ssp;
}

// The SSP runs the bus: both pins inputs, then slave address or master baud and mode.
void SetUpSsp(BuiltinLibrary& lib, I2cOptions& o, uint16_t line) {
  const bool pic18 = lib.Core().pic18;
  // The second module is chosen by its SDA pin, and only if that pin differs from the first
  // module's; where both lookups give the same pin, the first register set is used.
  const bool second = pic18 && o.sda_pin == lib.Model().GetSspPin('i') &&
                      lib.Model().GetSspPin('i') != lib.Model().GetSspPin('I');
  if (!pic18) {
    o.sspcon1 = 0x14, o.sspcon2 = 0x91, o.sspstat = 0x94, o.sspbuf = 0x13, o.sspadd = 0x93;
  } else if (second) {
    o.sspcon1 = 0xF63, o.sspcon2 = 0xF62, o.sspstat = 0xF64, o.sspbuf = 0xF66, o.sspadd = 0xF65;
  } else {
    o.sspcon1 = 0xFC6, o.sspcon2 = 0xFC5, o.sspstat = 0xFC7, o.sspbuf = 0xFC9, o.sspadd = 0xFC8;
  }
  o.hardware_ssp = true;
  // A slave needs no routines here, as I2C_READ and I2C_WRITE emit its code inline.
  if (o.master) {
    i2c::MakeI2cWriteHwRoutine(lib, line);
    i2c::MakeI2cReadHwRoutine(lib, line);
  }
  EXPR_RECORD startup;
  InitExprRecord(startup);
  lib.Ports().SetPinInput(startup, o.scl_pin);
  lib.Ports().SetPinInput(startup, o.sda_pin);
  if (o.multi_master) i2c::BusCollisionVariable(lib);
  const uint32_t stat = o.sspstat * 8u;
  const LibraryCore& core = lib.Core();
  if (!o.master) {
    // The register takes the low eight bits of the address, so 0x1A0 is stored as 0xA0.
    EmitMove(startup, NewOpAddr8(o.sspadd), NewOpConst8(o.slave_address & 0xFF));
    EmitMove(startup, NewOpAddr8(o.sspcon1), NewOpConst8(0x36));
  } else {
    // The module divides the clock by 4 * (SSPADD + 1): 20 MHz at 100000 Hz gives 50, stored as
    // 49.
    uint32_t v = static_cast<uint32_t>(Nearest(lib.Use().delay.clock / (4.0 * o.speed)));
    // A quotient rounded to 0 must stay 0; decrementing it would wrap the unsigned value, and the
    // limit below would turn that into 127, the slowest rate.
    if (v != 0) --v;
    // The divider is limited to seven bits. At 20 MHz a speed of 10000 Hz gives 499, which becomes
    // 127 and a bus of about 39 kHz.
    if (v > 127) v = 127;
    EmitMove(startup, NewOpAddr8(o.sspadd), NewOpConst8(v));
    EmitMove(startup, NewOpAddr8(o.sspcon1), NewOpConst8(0x28));
    // A set bit turns slew rate control off, as suits 100 kHz; the fast bus needs it on.
    EmitBit(startup, o.speed > 200000 ? core.in.bcf : core.in.bsf, stat + 7);  // slew rate
    // Clears the SMBus input levels first; the SMBUS option sets the same bit again at the end, so
    // the order matters.
    EmitBit(startup, core.in.bcf, stat + 6);
    if (lib.Model().GetCDeviceId() == 14000)
      EmitBit(startup, o.scl_pin == lib.Model().GetSspPin('c') ? core.in.bsf : core.in.bcf, 0x4F4);
    if (o.smbus) EmitBit(startup, core.in.bsf, stat + 6);
  }
  // The code is handed over to run at program start, not where the directive stands. Without a
  // hook it is dropped.
  if (lib.Hooks().add_startup_code) lib.Hooks().add_startup_code(startup);
}

}  // namespace

void ParseUseI2c(BuiltinLibrary& lib, std::string& text, uint16_t line) {
  I2cOptions& o = Options(lib);
  // Nothing carries over from an earlier #USE I2C except the collision byte and the device count.
  // The start state is cleared too, so the next I2C_START is a first start.
  o.Defaults();
  const DeviceModel& model = lib.Model();
  // The default pins A0 and A1 of the 14-bit core name no pin on the 16-bit core: there SCL and
  // SDA must be given.
  o.scl_pin = lib.Core().pic18 ? 0 : 40;
  o.sda_pin = lib.Core().pic18 ? 0 : 41;
  const bool use_ssp = ParseOptions(lib, o, text);
  CheckEndOfDirective(text);
  // Every bit delay and the SSP's baud divide the clock.
  if (lib.Use().delay.clock == 0)
    throw Ecerror(kErrUseRange, "Must have a #USE DELAY before a #USE I2C");
  // ParseOptions checks just the pins that were given; this also covers defaults left in place.
  RequirePinsOfThePart(lib, {{"SCL", o.scl_pin}, {"SDA", o.sda_pin}});
  RegisterI2cBuiltins(lib);
  // Both pins must belong to the same module: SDA of one with SCL of the other does not count.
  const bool ssp_pins = (o.sda_pin == model.GetSspPin('I') && o.scl_pin == model.GetSspPin('C')) ||
                        (o.sda_pin == model.GetSspPin('i') && o.scl_pin == model.GetSspPin('c'));
  // Asking for the SSP is a request, not a demand. If the part or the pins do not allow it, the
  // bus is built in software without an error, hardware_ssp stays false and I2C_POLL is then
  // rejected.
  if (use_ssp && model.DeviceHasI2cSlave() && !model.DeviceHasErratum(2) && ssp_pins) {
    SetUpSsp(lib, o, line);
    return;
  }
  if (o.multi_master) i2c::BusCollisionVariable(lib);
  if (o.master) {
    i2c::MakeI2cReadRoutine(lib, line);
    i2c::MakeI2cWriteRoutine(lib, line);
  } else {
    i2c::MakeI2cSlaveReadRoutine(lib, line);
    i2c::MakeI2cSlaveWriteRoutine(lib, line);
  }
}

}  // namespace jx::builtins
