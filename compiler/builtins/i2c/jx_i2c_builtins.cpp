// I2C_START, I2C_STOP, I2C_WRITE, I2C_READ and I2C_POLL on the last #USE I2C's bus.
#include "compiler/builtins/i2c/jx_i2c.h"
#include "compiler/builtins/i2c/jx_i2c_bus.h"
#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/builtins/writer/jx_routine_support.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;
using i2c::Bus;
using i2c::Options;

namespace {

// With hardware_ssp off both predicates are false, so a software bus drops through to the later
// branches. Start and stop have three cases: SSP master, software master, and slaves of either
// kind. Write and read emit inline code for an SSP slave and call the directive's routine
// otherwise.
bool SspMaster(const I2cOptions& o) { return o.hardware_ssp && o.master; }
bool SspSlave(const I2cOptions& o) { return o.hardware_ssp && !o.master; }

// The SSP's start (first or repeated): unless the bus is busy, the condition is started and
// waited for; a busy bus leaves 2 in W (and in @I2C_BUSCOL on a multi-master bus).
void EmitSspStart(BuiltinLibrary& lib, CodeWriter& w, bool repeated) {
  const I2cOptions& o = Options(lib);
  // Bit operands are the register address times eight plus the bit: SSPSTAT at 0xFC7 gives 0x7E38,
  // so its bit 2 is 0x7E3A.
  const uint32_t stat = o.sspstat * 8u, con2 = o.sspcon2 * 8u;
  const uint16_t busy = w.NewLabel(), go = w.NewLabel(), end = w.NewLabel(), wait = w.NewLabel();
  if (o.multi_master) {
    w.BitAt(op::BTFSC, stat + 4);
    w.Goto(busy);
    // A repeated start skips this test: the start bit is still set from this master's own first
    // start and would report the bus as busy.
    if (!repeated) {
      w.BitAt(op::BTFSC, stat + 3);
      w.Goto(busy);
    }
  }
  w.BitAt(op::BTFSC, stat + 2);
  w.Goto(busy);
  // The low five bits of SSPCON2 are the module's pending start, stop, receive and acknowledge
  // requests. If one is still set, the code falls through to the busy exit instead of starting a
  // second condition on top of it.
  w.I(op::MOVF_W, CodeWriter::Reg(o.sspcon2));
  w.Literal(op::ANDLW, 0x1F);
  w.SkipIfNotZero();
  w.Goto(go);
  w.Place(busy);
  w.Literal(op::MOVLW, 2);
  w.Goto(end);
  w.Place(go);
  const uint32_t enable = con2 + (repeated ? 1 : 0);  // RSEN or SEN
  w.BitAt(op::BSF, enable);
  // The module clears the enable bit once the condition is complete, so the loop ends by itself.
  w.Place(wait);
  w.BitAt(op::BTFSC, enable);
  w.Goto(wait);
  if (o.multi_master) w.Literal(op::MOVLW, 0);
  w.Place(end);
  if (o.multi_master) w.I(op::MOVWF, CodeWriter::Var(i2c::BusCollisionVariable(lib)));
  w.Flush();
}

void EmitSoftwareStart(BuiltinLibrary& lib, CodeWriter& w, Bus& bus, bool repeated) {
  const I2cOptions& o = Options(lib);
  // A repeated start must not enter this loop: the previous start left SCL low, driven by this
  // master, so the idle test would never pass.
  if (o.clock_stretch && o.multi_master && !repeated) {
    // The bus must read idle four times in a row.
    const uint16_t again = w.NewLabel(), check = w.NewLabel();
    w.Place(again);
    w.Literal(op::MOVLW, 4);
    w.I(op::MOVWF, CodeWriter::Pseudo(0));
    w.Place(check);
    w.BitAt(op::BTFSS, o.scl_pin);
    w.Goto(again);
    w.BitAt(op::BTFSS, o.sda_pin);
    w.Goto(again);
    w.I(op::DECFSZ_F, CodeWriter::Pseudo(0));
    w.Goto(check);
  }
  // SDA rises before SCL, so a repeated start, which begins with SCL low, does not put a stop on
  // the bus. SDA then falls while SCL is high, which is the start, and SCL ends low so that the
  // next data bit can be set up.
  bus.SdaUp();
  bus.BitDelay('H');
  bus.SclUp();
  bus.BitDelay('L');
  if (repeated) bus.Stretch();
  bus.ClearLatch(o.sda_pin);
  bus.SdaDown();
  bus.BitDelay('H');
  bus.ClearLatch(o.scl_pin);
  bus.SclDown();
  if (o.multi_master) {
    w.Literal(op::MOVLW, 0);
    w.I(op::MOVWF, CodeWriter::Var(i2c::BusCollisionVariable(lib)));
  }
}

}  // namespace

// Whether a start is repeated is decided while compiling, from the order of the calls in the
// source and not from the order in which they run. A start compiled after another with no I2C_STOP
// between them is a repeated one.
void BuiltinI2cStart(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  I2cOptions& o = Options(lib);
  // A constant argument overrides the tracked state: 2 forces a repeated start, any other constant
  // a first one. A missing or non-constant argument leaves the state as it is.
  if (args.Count() >= 1 && args[0].Kind == kOpConst) o.started = ConstantValue(args[0]) == 2;
  const bool repeated = o.started;
  {
    i2c::I2cCodeScope direct(lib);
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    Bus bus(lib, w);
    if (SspMaster(o)) {
      EmitSspStart(lib, w, repeated);
    } else if (o.master) {
      EmitSoftwareStart(lib, w, bus, repeated);
    } else {
      // A slave waits for the master's start: SDA falling while SCL is high.
      const uint16_t l1 = w.NewLabel(), l2 = w.NewLabel();
      bus.SclUp();
      bus.SdaUp();
      w.Place(l1);
      w.BitAt(op::BTFSS, o.sda_pin);
      w.Goto(l1);
      w.Place(l2);
      w.BitAt(op::BTFSS, o.scl_pin);
      w.Goto(l2);
      w.BitAt(op::BTFSC, o.sda_pin);
      w.Goto(l2);
      // Holding SCL low keeps the master waiting after its start. The port library appends to the
      // record itself, hence the detour outside the writer.
      w.Outside([&] { lib.Ports().EmitOutputLow(code, o.scl_pin); });
    }
  }
  o.started = true;
  EmitValueRecord(code);
}

void BuiltinI2cStop(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs&, uint16_t) {
  I2cOptions& o = Options(lib);
  {
    i2c::I2cCodeScope direct(lib);
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    Bus bus(lib, w);
    if (SspMaster(o)) {
      const uint32_t pen = o.sspcon2 * 8u + 2;
      const uint16_t wait = w.NewLabel();
      w.BitAt(op::BSF, pen);
      w.Place(wait);
      w.BitAt(op::BTFSC, pen);
      w.Goto(wait);
    } else if (o.master) {
      // SDA must be low before SCL is released, because its rise while SCL is high is what makes
      // the stop.
      bus.SdaDown();
      w.Plain(op::NOP);
      bus.SclUp();
      // A slave may still hold the clock, and SDA may rise only once SCL really is high.
      bus.Stretch();
      bus.BitDelay('H');
      w.Nops(3);
      bus.SdaUp();
      bus.BitDelay('H');
    } else {
      bus.SclUp();
      bus.SdaUp();
    }
  }
  o.started = false;
  EmitValueRecord(code);
}

void BuiltinI2cWrite(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const I2cOptions& o = Options(lib);
  const OPERAND& b = args[0];
  if (!SspSlave(o)) {
    CallRoutine(lib, code, o.write_routine, b, NewOpNone(), NewOpW());
    PushWResult(code, kTypeByte);
    return;
  }
  {
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    const uint16_t wait = w.NewLabel();
    const uint32_t sspif = lib.Core().pic18 ? 0xF9E * 8 + 3 : 0x0C * 8 + 3;
    // Reading the buffer clears a buffer-full flag left by a received byte.
    w.I(op::MOVF_W, CodeWriter::Reg(o.sspbuf));
    // The byte has to be in the buffer before the clock is released, or the master could clock
    // before there is data to send.
    w.Move(CodeWriter::Reg(o.sspbuf), b);
    w.BitAt(op::BSF, o.sspcon1 * 8u + 4);  // CKP: the clock released
    w.BitAt(op::BCF, sspif);
    w.Place(wait);
    w.BitAt(op::BTFSC, o.sspstat * 8u);  // BF
    w.Goto(wait);
  }
  EmitValueRecord(code);
}

void BuiltinI2cRead(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const I2cOptions& o = Options(lib);
  if (!SspSlave(o)) {
    // The flag must be in place before the call. It defaults to 1, so I2C_READ() acknowledges,
    // while I2C_READ(0) refuses the last byte of a transfer. An SSP slave ignores the argument.
    EmitMove(code, NewOpAddr8(kPseudo1), args.Count() >= 1 ? args[0] : NewOpConst8(1));
    CallRoutine(lib, code, o.read_routine, NewOpNone(), NewOpNone(), NewOpW());
    PushWResult(code, kTypeByte);
    return;
  }
  {
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    const uint16_t wait = w.NewLabel();
    // Waits without a time limit for a received byte. Taking it from the buffer clears the flag,
    // so the next read waits for the next byte; I2C_POLL tests the same flag without waiting.
    w.Place(wait);
    w.BitAt(op::BTFSS, o.sspstat * 8u);
    w.Goto(wait);
    w.Move(NewOpW(), CodeWriter::Reg(o.sspbuf));
  }
  PushWResult(code, kTypeByte);
}

void BuiltinI2cPoll(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs&, uint16_t) {
  // The 12-bit parts have no SSP: the call compiles to nothing (and has no value to use).
  if (lib.Core().traits->build == CoreBuild::kJxb) return;
  const I2cOptions& o = Options(lib);
  // The buffer-full flag is the SSP's; a software bus has none to read.
  if (!o.hardware_ssp) throw jx::fe::Ecerror(kErrBadParameters, "The bus does not use the SSP");
  EmitBitCondition(lib, code, BitOperand(o.sspstat * 8u));
}

}  // namespace jx::builtins
