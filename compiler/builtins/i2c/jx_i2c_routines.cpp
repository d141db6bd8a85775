// The I2C bus's line operations and the routines that write and read one byte: software
// master and slave, and the SSP master.
#include "compiler/builtins/delay/jx_delay.h"

#include <algorithm>
#include "compiler/builtins/i2c/jx_i2c.h"
#include "compiler/builtins/i2c/jx_i2c_bus.h"
#include "compiler/builtins/writer/jx_routine_support.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/frontend/context/jx_context.h"

namespace jx::builtins::i2c {

using namespace jx::ir;
namespace op = jx::codegen::op;

// With float_high the level is made by direction alone: an input lets the line rise, an output
// puts the latch's level on it, so the latch must hold 0 (see ClearLatch). Otherwise a single BSF
// or BCF drives the latch bit to either level.
void Bus::Line(uint16_t pin, bool high) {
  if (o_.float_high) {
    w_.Outside([&] { lib_.Ports().SetPinDirection(w_.Code(), pin, high); });
  } else {
    w_.BitAt(high ? op::BSF : op::BCF, lib_.Model().LatBitOfPin(pin));
  }
}

// Emits the direction change into a throwaway record list and counts the records, so the real code
// is untouched. The routine writers use the count to decide whether one skip instruction can step
// over the whole line change.
uint32_t Bus::LineInstructions(uint16_t pin, bool high) {
  if (!o_.float_high) return 1;
  EXPR_RECORD probe;
  InitExprRecord(probe);
  lib_.Ports().SetPinDirection(probe, pin, high);
  return probe.Count;
}

// In driven mode this pulls the line low at once; with float_high it prepares the level that a
// later switch to output will show.
void Bus::ClearLatch(uint16_t pin) { w_.BitAt(op::BCF, lib_.Model().LatBitOfPin(pin)); }

// A released SCL that still reads low is being held by the slave. BTFSS steps over the Goto once
// the pin reads high.
void Bus::Stretch() {
  if (!o_.clock_stretch) return;
  const uint16_t wait = w_.NewLabel();
  w_.Place(wait);
  w_.BitAt(op::BTFSS, o_.scl_pin);
  w_.Goto(wait);
}

// Half a bit is clock / (8 * speed) instruction cycles, as each takes four clocks; the overhead is
// then taken off. At 20 MHz and 100 kHz on a PIC18, 'H' gives 25 - 8 = 17 cycles, or 17 / 3 = 5
// loop passes. At 4 MHz, 5 - 8 is negative and becomes 0. The loop counts in Pseudo(0), so a
// caller cannot keep a value there across a delay.
void Bus::BitDelay(char kind) {
  const double clock = lib_.Use().delay.clock;
  const bool pic18 = lib_.Core().pic18;
  const int64_t overhead = kind == 'H' ? (pic18 ? 8 : 13) : (pic18 ? 7 : 16);
  int64_t n = static_cast<int64_t>(Nearest(clock / (8.0 * o_.speed))) - overhead;
  if (n < 0) n = 0;
  if (!o_.restart_wdt) {
    if (n < 7) {
      w_.Nops(static_cast<uint32_t>(n));
      return;
    }
  } else if (n < 7) {
    w_.Clrwdt();
    // CLRWDT uses one of the cycles and is emitted even when n is 0, so the remaining count is
    // kept from going below zero.
    w_.Nops(static_cast<uint32_t>(std::max<int64_t>(n - 1, 0)));
    return;
  }
  const uint16_t loop = w_.NewLabel();
  // A pass costs three cycles for DECFSZ and the Goto, four with CLRWDT. n is at least 7 here, so
  // the count is at least 1; a 0 would make DECFSZ run 256 passes. The cap keeps the literal
  // within a byte.
  w_.Literal(op::MOVLW, static_cast<uint8_t>(std::min<int64_t>(o_.restart_wdt ? n / 4 : n / 3, 255)));
  w_.I(op::MOVWF, CodeWriter::Pseudo(0));
  w_.Place(loop);
  if (o_.restart_wdt) w_.Clrwdt();
  w_.I(op::DECFSZ_F, CodeWriter::Pseudo(0));
  w_.Goto(loop);
}

uint16_t BusCollisionVariable(BuiltinLibrary& lib) {
  I2cOptions& o = Options(lib);
  // The variable is declared on the first request and its id kept in the options; without a
  // declaring hook the result stays 0.
  if (o.buscol_var == 0 && lib.Hooks().declare_internal_variable)
    o.buscol_var =
        lib.Hooks().declare_internal_variable(lib.InternName("@I2C_BUSCOL"), 3, kTypeByte);
  return o.buscol_var;
}

namespace {

// The part of a routine's name that tells the settings it was made for: master, pins and clock,
// then the speed and line options when they are not the defaults, and the device's number after
// the first #DEVICE of the compile. Routines are shared only by buses of the same settings.
std::string RoutineKey(BuiltinLibrary& lib) {
  const I2cOptions& o = Options(lib);
  // A master on pins 31763 and 31764 at 20 MHz gets 1_31763_31764_20000000; at 400 kHz with
  // float_high and clock_stretch it gains _400000_1100. An option that changes the generated code
  // must enter the key, or buses that need different code would share a routine.
  std::string key = Dec(o.master ? 1 : 0) + "_" + Dec(o.scl_pin) + "_" + Dec(o.sda_pin) + "_" +
                    Dec(lib.Use().delay.clock);
  if (o.speed != 100000 || !o.float_high || !o.clock_stretch || o.restart_wdt || o.multi_master)
    key += "_" + Dec(o.speed) + "_" + Dec(o.float_high) + Dec(o.clock_stretch) +
           Dec(o.restart_wdt) + Dec(o.multi_master);
  if (o.device_serial > 1) key += "_D" + Dec(o.device_serial);
  return key;
}

// A routine of the bus: BODY writes it the first time its name is seen; WRITE routines take the
// byte as their parameter.
template <typename Body>
uint16_t MakeRoutine(BuiltinLibrary& lib, const std::string& base, bool write, uint16_t line,
                     Body body) {
  I2cOptions& o = Options(lib);
  bool is_new = false;
  const uint16_t name = RoutineName(lib, base + RoutineKey(lib), is_new);
  (write ? o.write_routine : o.read_routine) = name;
  // The options already name the routine at this point, so calls on this bus reach the shared one
  // without a new body.
  if (!is_new) return name;
  const uint16_t p = DeclareRoutine(lib, name, write ? 1 : 0, kTypeByte);
  EXPR_RECORD code;
  InitFunctionCode(code);
  {
    I2cCodeScope direct(lib);
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    Bus bus(lib, w);
    body(w, bus, code, p);
    // The flush, and the end of this block with its I2cCodeScope, come before DefineRoutine takes
    // the list.
    w.Flush();
  }
  DefineRoutine(lib, name, write ? 1 : 0, code, line);
  return name;
}

}  // namespace

void MakeI2cWriteRoutine(BuiltinLibrary& lib, uint16_t line) {
  const I2cOptions& o = Options(lib);
  MakeRoutine(lib, "I2C_WRITE_", true, line, [&](CodeWriter& w, Bus& bus, EXPR_RECORD&, uint16_t p) {
    // Pseudo(1) first counts the bits and then holds the result: 0 acknowledged, 1 not
    // acknowledged, 2 another master seen. It survives BitDelay, whose counter is Pseudo(0).
    const OPERAND status = CodeWriter::Pseudo(1);
    const uint16_t lbit = w.NewLabel(), lend = w.NewLabel();
    w.Move(status, NewOpConst8(8));
    // A pass opens with the high phase of the bit before it; only then does SCL fall and SDA
    // change. The eighth bit's high phase is therefore the delay after the loop.
    w.Place(lbit);
    w.Plain(op::NOP);
    bus.BitDelay('H');
    bus.ClearLatch(o.scl_pin);
    bus.SclDown();
    bus.BitDelay('L');
    w.I(op::RLCF_F, CodeWriter::Var(p));  // the next bit, most significant first
    bus.ClearLatch(o.sda_pin);
    // The bit onto SDA.
    if (bus.LineInstructions(o.sda_pin, true) == 1 && bus.LineInstructions(o.sda_pin, false) == 1 &&
        !o.multi_master) {
      // A skip steps over exactly one instruction, so this short form needs line changes of that
      // length. Carry 1 runs SdaUp and skips SdaDown, carry 0 the reverse. Carry lasts from the
      // rotate because setting and clearing other bits does not touch it.
      w.SkipIfNoCarry();
      bus.SdaUp();
      w.SkipIfCarry();
      bus.SdaDown();
    } else {
      const uint16_t l0 = w.NewLabel(), l1 = w.NewLabel();
      w.SkipIfCarry();
      w.Goto(l0);
      bus.SdaUp();
      if (o.multi_master) {
        // A released SDA that reads low: another master drives the bus.
        bus.BitDelay('H');
        w.BitAt(op::BTFSC, o.sda_pin);
        w.Goto(l1);
        w.Move(status, NewOpConst8(2));
        // Both lines are let go so that the other master can carry on, and the routine leaves with
        // status 2.
        bus.SclUp();
        bus.SdaUp();
        w.Goto(lend);
      }
      w.Goto(l1);
      w.Place(l0);
      bus.SdaDown();
      w.Place(l1);
      w.Plain(op::NOP);
    }
    bus.SclUp();
    bus.Stretch();
    w.I(op::DECFSZ_F, status);
    w.Goto(lbit);
    // The acknowledge bit from the slave.
    bus.BitDelay('H');
    bus.ClearLatch(o.scl_pin);
    bus.SclDown();
    w.Plain(op::NOP);
    // SDA is released so that the slave can pull it low during the ninth clock.
    bus.SdaUp();
    bus.BitDelay('L');
    bus.BitDelay('L');
    bus.SclUp();
    bus.Stretch();
    // The bit count is finished, so the register can become the result; an SDA that reads high
    // sets bit 0 and gives 1.
    w.Move(status, NewOpConst8(0));
    bus.BitDelay('L');
    w.BitAt(op::BTFSC, o.sda_pin);
    w.Bit(op::BSF, status, 0);
    // The routine ends with both lines low, so a following byte finds the clock already low.
    bus.ClearLatch(o.scl_pin);
    bus.SclDown();
    bus.ClearLatch(o.sda_pin);
    bus.SdaDown();
    if (o.multi_master) {
      w.Place(lend);
      w.Plain(op::NOP);
    }
  });
}

void MakeI2cReadRoutine(BuiltinLibrary& lib, uint16_t line) {
  const I2cOptions& o = Options(lib);
  MakeRoutine(lib, "I2C_READ_", false, line, [&](CodeWriter& w, Bus& bus, EXPR_RECORD& code, uint16_t) {
    const uint8_t c = TakeScratch(lib, code, kTypeByte), a = TakeScratch(lib, code, kTypeByte);
    const uint16_t lbit = w.NewLabel();
    w.Move(CodeWriter::Temp(c), NewOpConst8(8));
    // The flag arrives in Pseudo(0), which the loop in BitDelay overwrites, so it has to be moved
    // before the first delay.
    w.Move(CodeWriter::Temp(a), CodeWriter::Pseudo(0));  // the acknowledge flag
    w.Place(lbit);
    bus.SdaUp();
    bus.BitDelay('L');
    bus.SclUp();
    bus.Stretch();
    // Two opposite tests copy SDA into carry without a branch: with a steady line, one of the two
    // writes is skipped.
    w.BitAt(op::BTFSC, o.sda_pin);
    w.BitAt(op::BSF, w.CarryBit());
    w.BitAt(op::BTFSS, o.sda_pin);
    w.BitAt(op::BCF, w.CarryBit());
    // Eight rotates push out whatever Pseudo(1) held, so it needs no clearing; the first bit read
    // ends up as bit 7.
    w.I(op::RLCF_F, CodeWriter::Pseudo(1));
    bus.BitDelay('H');
    bus.SclDown();
    bus.ClearLatch(o.scl_pin);
    w.I(op::DECFSZ_F, CodeWriter::Temp(c));
    w.Goto(lbit);
    // The acknowledge bit: SDA low when the flag asks for it.
    bus.SdaUp();
    bus.BitDelay('L');
    // In driven mode, clearing the latch would itself pull SDA low and acknowledge even when the
    // flag is 0.
    if (o.float_high) bus.ClearLatch(o.sda_pin);
    w.I(op::MOVF_W, CodeWriter::Temp(a));  // Z from the flag
    // Only SdaDown has to fit under the skip here. In both forms a flag of 0 sets Z, SDA stays
    // released and the byte is not acknowledged.
    if (bus.LineInstructions(o.sda_pin, false) == 1) {
      w.SkipIfZero();
      bus.SdaDown();
    } else {
      const uint16_t l = w.NewLabel();
      w.SkipIfNotZero();
      w.Goto(l);
      bus.SdaDown();
      w.Place(l);
      w.Plain(op::NOP);
    }
    bus.SclUp();
    bus.Stretch();
    bus.BitDelay('H');
    bus.ClearLatch(o.scl_pin);
    bus.SclDown();
    bus.BitDelay('L');
    bus.ClearLatch(o.sda_pin);
    bus.SdaDown();
    ReleaseScratch(lib, code, a, kTypeByte);
    ReleaseScratch(lib, code, c, kTypeByte);
  });
}

void MakeI2cSlaveWriteRoutine(BuiltinLibrary& lib, uint16_t line) {
  const I2cOptions& o = Options(lib);
  MakeRoutine(lib, "I2C_WRITE_", true, line, [&](CodeWriter& w, Bus& bus, EXPR_RECORD& code, uint16_t p) {
    const OPERAND status = CodeWriter::Pseudo(1);
    const uint16_t l1 = w.NewLabel(), l2 = w.NewLabel(), l3 = w.NewLabel(), l4 = w.NewLabel();
    w.Move(status, NewOpConst8(8));
    // Releasing SCL ends the hold that the slave routines leave behind them, so the master can
    // clock again.
    bus.SclUp();
    bus.SdaUp();
    // The master sets the pace: a bit is fetched after SCL falls and counted after it rises. The
    // loops at l1 and l3 wait for low, those at l2 and l4 for high.
    w.Place(l1);
    w.BitAt(op::BTFSC, o.scl_pin);  // wait for SCL low
    w.Goto(l1);
    w.I(op::RLCF_F, CodeWriter::Var(p));
    w.SkipIfNoCarry();
    w.BitAt(op::BSF, o.sda_pin);
    w.SkipIfCarry();
    w.BitAt(op::BCF, o.sda_pin);
    w.Place(l2);
    w.BitAt(op::BTFSS, o.scl_pin);
    w.Goto(l2);
    w.I(op::DECFSZ_F, status);
    w.Goto(l1);
    w.Place(l3);
    w.BitAt(op::BTFSC, o.scl_pin);
    w.Goto(l3);
    bus.SdaUp();
    w.Outside([&] { lib.Ports().SetPinDirection(code, o.sda_pin, true); });
    w.Place(l4);
    w.BitAt(op::BTFSS, o.scl_pin);
    w.Goto(l4);
    // SDA is sampled while the ninth clock is high: low leaves 0, high gives 1, the same results
    // as in the master's write.
    w.Move(status, NewOpConst8(0));
    w.BitAt(op::BTFSC, o.sda_pin);
    w.Bit(op::BSF, status, 0);  // the master's acknowledge
    bus.BitDelay('H');
    bus.SclDown();
    bus.ClearLatch(o.scl_pin);  // the slave holds SCL low
  });
}

void MakeI2cSlaveReadRoutine(BuiltinLibrary& lib, uint16_t line) {
  const I2cOptions& o = Options(lib);
  MakeRoutine(lib, "I2C_READ_", false, line, [&](CodeWriter& w, Bus& bus, EXPR_RECORD& code, uint16_t) {
    const uint8_t c = TakeScratch(lib, code, kTypeByte);
    const uint16_t l1 = w.NewLabel(), l2 = w.NewLabel(), l3 = w.NewLabel(), l4 = w.NewLabel();
    w.Move(CodeWriter::Temp(c), NewOpConst8(8));
    bus.SclUp();
    bus.SdaUp();
    // SCL must be seen low and then high before SDA is read, so the high phase of one bit is not
    // sampled twice.
    w.Place(l1);
    w.BitAt(op::BTFSC, o.scl_pin);
    w.Goto(l1);
    w.Place(l2);
    w.BitAt(op::BTFSS, o.scl_pin);
    w.Goto(l2);
    w.BitAt(op::BTFSC, o.sda_pin);
    w.BitAt(op::BSF, w.CarryBit());
    w.BitAt(op::BTFSS, o.sda_pin);
    w.BitAt(op::BCF, w.CarryBit());
    w.I(op::RLCF_F, CodeWriter::Pseudo(1));
    w.I(op::DECFSZ_F, CodeWriter::Temp(c));
    w.Goto(l1);
    w.Place(l3);
    w.BitAt(op::BTFSC, o.scl_pin);
    w.Goto(l3);
    // The slave acknowledges without looking at the flag in Pseudo(0), unlike the master's read.
    bus.SdaDown();
    w.BitAt(op::BCF, o.sda_pin);  // acknowledge
    w.Place(l4);
    w.BitAt(op::BTFSS, o.scl_pin);
    w.Goto(l4);
    bus.BitDelay('H');
    bus.SclDown();
    bus.ClearLatch(o.scl_pin);
    ReleaseScratch(lib, code, c, kTypeByte);
  });
}

void MakeI2cWriteHwRoutine(BuiltinLibrary& lib, uint16_t line) {
  const I2cOptions& o = Options(lib);
  const uint16_t buscol = o.multi_master ? BusCollisionVariable(lib) : 0;
  // When the device has no BUSCOL interrupt, the flag address is 0 and the tests on it are left
  // out of the routine.
  const int slot = lib.Interrupts().FindInterruptByName("BUSCOL", lib.Model().GetDeviceInterruptSet());
  const uint32_t buscol_flag =
      slot == interrupts::kNotFound ? 0 : lib.Interrupts().GetInterruptFlagBit(slot);
  // Bit addresses are register * 8 + bit, so the PIC18 form is 0xF9E * 8 + 3 = 31987.
  const uint32_t sspif = lib.Core().pic18 ? 0xF9E * 8 + 3 : 0x0C * 8 + 3;
  MakeRoutine(lib, "I2C_WRITEU_", true, line, [&](CodeWriter& w, Bus&, EXPR_RECORD&, uint16_t p) {
    const uint16_t lend = w.NewLabel(), wait = w.NewLabel();
    if (o.multi_master) {
      // This also loads the collision variable into W, so the jump to lend returns its value as
      // the result.
      w.I(op::MOVF_W, CodeWriter::Var(buscol));
      w.SkipIfZero();
      w.Goto(lend);  // a flagged collision skips the write
    }
    w.BitAt(op::BCF, o.sspcon1 * 8u + 7);  // WCOL
    // The flag must be cleared before the buffer is loaded: loading starts the transfer, and a
    // flag left set from earlier would end the wait at once.
    w.BitAt(op::BCF, sspif);
    if (o.multi_master && buscol_flag) w.BitAt(op::BCF, buscol_flag);
    w.Move(CodeWriter::Reg(o.sspbuf), CodeWriter::Var(p));
    // W is preset to 2 for both failure exits, the write collision and the bus collision. Bit
    // tests and jumps leave W alone, so it is still 2 after the wait.
    w.Literal(op::MOVLW, 2);
    w.BitAt(op::BTFSC, o.sspcon1 * 8u + 7);
    w.Goto(lend);
    w.Place(wait);
    w.BitAt(op::BTFSS, sspif);
    w.Goto(wait);
    if (o.multi_master && buscol_flag) {
      w.BitAt(op::BTFSC, buscol_flag);
      w.Goto(lend);
    }
    // A clear ACKSTAT skips the second load, so 0 means acknowledged and 1 not acknowledged.
    w.Literal(op::MOVLW, 0);
    w.BitAt(op::BTFSC, o.sspcon2 * 8u + 6);  // ACKSTAT
    w.Literal(op::MOVLW, 1);
    w.Place(lend);
    w.Move(CodeWriter::Pseudo(1), NewOpW());
  });
}

void MakeI2cReadHwRoutine(BuiltinLibrary& lib, uint16_t line) {
  const I2cOptions& o = Options(lib);
  MakeRoutine(lib, "I2C_READU_", false, line, [&](CodeWriter& w, Bus&, EXPR_RECORD&, uint16_t) {
    const uint32_t con2 = o.sspcon2 * 8u;
    const uint16_t receive = w.NewLabel(), acknowledge = w.NewLabel();
    // The SSP clears RCEN itself when the byte is in, so polling that bit is the wait; ACKEN below
    // works the same way.
    w.BitAt(op::BSF, con2 + 3);  // RCEN
    w.Place(receive);
    w.BitAt(op::BTFSC, con2 + 3);
    w.Goto(receive);
    // Only bit 0 of the flag counts here. ACKDT has to be settled before ACKEN is set, because
    // setting ACKEN starts sending it.
    w.Bit(op::BTFSC, CodeWriter::Pseudo(0), 0);
    w.BitAt(op::BCF, con2 + 5);  // ACKDT 0: acknowledge
    w.Bit(op::BTFSS, CodeWriter::Pseudo(0), 0);
    w.BitAt(op::BSF, con2 + 5);
    w.BitAt(op::BSF, con2 + 4);  // ACKEN
    w.Place(acknowledge);
    w.BitAt(op::BTFSC, con2 + 4);
    w.Goto(acknowledge);
    w.Move(CodeWriter::Pseudo(1), CodeWriter::Reg(o.sspbuf));
  });
}

}  // namespace jx::builtins::i2c
