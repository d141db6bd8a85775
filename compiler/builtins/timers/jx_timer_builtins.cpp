#include "compiler/builtins/timers/jx_timer_builtins.h"

#include <string>

#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

constexpr int kErratumNopAfterGie = 10;  // "NOP after GIE=0"

// The registers of timer N: the low byte and whether a high byte follows it.
struct TimerRegister {
  uint16_t low;
  bool sixteen_bits;
};

TimerRegister TimerOf(const LibraryCore& core, uint16_t n) {
  const CoreRegisterSet& r = core.reg;
  if (core.pic18) {
    switch (n) {
      case 0: return {r.tmr0, true};
      case 1: return {r.tmr1l, true};
      case 2: return {r.tmr2, false};
      case 3: return {r.tmr3l, true};
      case 4: return {r.tmr4, false};
      case 5: return {r.tmr5l, true};
      default: return {n, false};
    }
  }
  switch (n) {
    case 0: return {r.tmr0, false};
    case 1: return {r.tmr1l, true};
    case 2: return {r.tmr2, false};
    default: return {n, false};
  }
}

void Nop(BuiltinLibrary& lib, EXPR_RECORD& code) {
  EmitLiteral(code, lib.Core().in.nop, 0);
}

void NopIfErratum(BuiltinLibrary& lib, EXPR_RECORD& code) {
  if (lib.Model().DeviceHasErratum(kErratumNopAfterGie)) Nop(lib, code);
}

// The pointer register = ADDRESS (14-bit core: OPTION_REG is reached through FSR and INDF).
void PointAt(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t address) {
  code.IndirectIndex = 0;
  EmitMove(code, NewOpAddr8(lib.Core().reg.fsr), NewOpConst8(address));
}

// ---- Interrupt levels

struct Level {
  uint16_t reg;
  uint8_t mask;
  uint8_t change_pins;  // 14-bit core: interrupt-on-change pins of the port-change level
};

Level DecodeLevel(BuiltinLibrary& lib, const OPERAND& level) {
  RequireConstant(level, kErrNumericExpected);
  const uint32_t v = level.Value;
  Level l{static_cast<uint16_t>(v >> 8 & 0xFF), static_cast<uint8_t>(v & 0xFF),
          static_cast<uint8_t>(v >> 16 & 0xFF)};
  const LibraryCore& core = lib.Core();
  if (core.pic18) {
    if (l.reg == 0 || v > 0xFFFF)
      throw jx::fe::Ecerror(kErrBadParameters, "Not an interrupt level: " + HexText(v));
    l.reg = static_cast<uint16_t>(0xF00 | l.reg);
  } else if (l.reg == 0) {
    l.reg = core.reg.intcon;
  }
  // Every bit of the mask must enable an interrupt of this part (or be the global or
  // peripheral enable of INTCON).
  const uint64_t device_set = lib.Model().GetDeviceInterruptSet();
  bool valid = l.mask != 0;
  for (int b = 0; b < 8 && valid; ++b) {
    if (!(l.mask >> b & 1)) continue;
    if (l.reg == core.reg.intcon && (b == 7 || b == 6)) continue;
    const uint32_t bit = l.reg * 8u + static_cast<uint32_t>(b);
    bool found = false;
    for (int slot = 1; slot <= interrupts::kMaxPositions && !found; ++slot)
      found = (device_set >> slot & 1) && lib.Interrupts().GetInterruptEnableBit(slot) == bit;
    valid = found;
  }
  if (!valid) throw jx::fe::Ecerror(kErrBadParameters, "Not an interrupt of this part: " + HexText(v));
  return l;
}

bool IsGlobalLevel(BuiltinLibrary& lib, const Level& l) {
  return l.reg == lib.Core().reg.intcon && (l.mask == 0x80 || l.mask == 0xC0);
}

bool HasIocWpu(BuiltinLibrary& lib) {
  return !lib.Core().pic18 && lib.Model().CurrentDevice().U8(devrec::kIocWpu) != 0;
}

}  // namespace

// ---- Restart cause, timers ----------------------------------------------------------------

void BuiltinRestartCause(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs&, uint16_t) {
  const LibraryCore& core = lib.Core();
  if (core.pic18) {
    EmitBinaryOp(code, kBitAnd, NewOpW(), NewOpAddr8(core.reg.rcon), NewOpConst8(0x0E));
    // POR reads 0 after a power-on reset until software sets it: set, it tells the next
    // restart apart from a power-on reset.
    EmitBit(code, core.in.bsf, core.reg.rcon * 8u + 1);
  } else {
    EmitBinaryOp(code, kBitAnd, NewOpW(), NewOpAddr8(core.reg.status), NewOpConst8(0x18));
  }
  PushWResult(code, kTypeByte);
}

void BuiltinGetTimer(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs&, uint16_t param) {
  const LibraryCore& core = lib.Core();
  const TimerRegister timer = TimerOf(core, param);
  lib.Model().UseLargeScratch();
  EmitCGen(code, 4, 1);
  if (!core.pic18 && param == 1) {
    // The high byte may move on between the two reads: read again until it stands still.
    const uint16_t again = lib.NewLabel();
    const OPERAND high = NewOpAddr8(static_cast<uint16_t>(timer.low + 1));
    EmitMove(code, NewOpAddr8(kPseudo4), high);
    code.Last().Label = again;
    EmitMove(code, NewOpW(), NewOpAddr8(timer.low));
    EmitMove(code, NewOpAddr8(kPseudo1), NewOpW());
    EmitBinaryOp(code, kSub, NewOpW(), NewOpAddr8(kPseudo4), high);
    EmitBit(code, core.in.btfss, core.reg.zero_bit);
    Goto(lib, code, again);
    EmitMove(code, NewOpW(), NewOpAddr8(kPseudo1));
  } else {
    EmitMove(code, NewOpW(), NewOpAddr8(timer.low));
    if (timer.sixteen_bits)
      EmitMove(code, NewOpAddr8(kPseudo4), NewOpAddr8(static_cast<uint16_t>(timer.low + 1)));
  }
  EmitCGen(code, 4, 0);
  PushWResult(code, timer.sixteen_bits ? kTypeWord : kTypeByte);
}

void BuiltinSetTimer(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                     uint16_t param) {
  const TimerRegister timer = TimerOf(lib.Core(), param);
  const OPERAND v = args[0];
  if (timer.sixteen_bits) {
    // The high byte first: the 16-bit timers take it when the low byte is written.
    OPERAND high;
    if (lib.TypeSize(v.VType) < 2) {
      high = NewOpConst8(0);
    } else if (IsConstant(v)) {
      high = NewOpConst8(v.Value >> 8 & 0xFF);
    } else if (v.Kind == kOpAddr || v.Kind == kOpDyn) {
      high = v;
      high.Value += 1;
      high.VType = kTypeByte;
    } else {
      high = v;
      high.Offset = static_cast<uint16_t>(high.Offset + 1);
      high.VType = kTypeByte;
    }
    EmitMove(code, NewOpAddr8(static_cast<uint16_t>(timer.low + 1)), high);
  }
  EmitMove(code, NewOpAddr8(timer.low), v);
  EmitValueRecord(code);
}

// ---- Timer 0 and the watchdog ---------------------------------------------------------------

namespace {

bool TwelveBit(const LibraryCore& core) { return core.traits->build == CoreBuild::kJxb; }

// The 12-bit core moves the prescaler to the watchdog before a new OPTION value: timer 0
// cleared, the watchdog at its largest ratio, the watchdog cleared.
void PrescalerToWatchdog12(const LibraryCore& core, EXPR_RECORD& code) {
  EmitLiteral(code, core.in.movlw, 7);
  EmitReg(code, core.in.clrf, core.reg.tmr0);
  EmitLiteral(code, core.in.movlw, 0x0F);
  EmitLiteral(code, core.in.option, 0);
  EmitLiteral(code, core.in.clrwdt, 0);
}

}  // namespace

void BuiltinSetupCounters(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                          uint16_t) {
  const OPERAND rtcc = args[0];
  const OPERAND ps = args[1];
  const LibraryCore& core = lib.Core();
  if (core.pic18) {
    const OPERAND t0con = NewOpAddr8(core.reg.t0con);
    if (IsConstant(rtcc)) {
      EmitBit(code, rtcc.Value >= 256 ? core.in.bsf : core.in.bcf, core.reg.swdten_bit);
      const uint32_t mode = (rtcc.Value ^ 0x80) & 0xFF;
      if (IsConstant(ps))
        EmitMove(code, t0con, NewOpConst8(mode | (ps.Value & 0xFF)));
      else
        EmitBinaryOp(code, kBitOr, t0con, NewOpConst8(mode), ps);
    } else {
      EmitMove(code, t0con, rtcc);
    }
    EmitValueRecord(code);
    return;
  }
  const uint16_t done = lib.NewLabel();
  EmitBinaryOp(code, kBitOr, NewOpAddr8(kPseudo1), rtcc, ps);
  EmitInstr(code, core.in.btfss, kOpAddr, kPseudo1, 128 + 3);
  Goto(lib, code, done);
  if (TwelveBit(core)) {
    PrescalerToWatchdog12(core, code);
    EmitReg(code, core.in.movf_w, kPseudo1);
    code.Last().Label = done;
    EmitLiteral(code, core.in.option, 0);
    EmitValueRecord(code);
    return;
  }
  // The prescaler moves to the watchdog: clear the timer first so that no reset follows.
  EmitLiteral(code, core.in.movlw, 7);
  EmitReg(code, core.in.clrf, core.reg.tmr0);
  PointAt(lib, code, core.reg.option_reg);
  EmitReg(code, core.in.movf_w, core.reg.indf);
  EmitLiteral(code, core.in.andlw, 0xC0);
  EmitLiteral(code, core.in.iorlw, 0x0F);
  EmitReg(code, core.in.movwf, core.reg.indf);
  EmitLiteral(code, core.in.clrwdt, 0);
  code.Last().Label = done;
  code.IndirectIndex = 0;
  EmitLiteral(code, core.in.movlw, core.reg.option_reg);
  EmitReg(code, core.in.movwf, core.reg.fsr);
  EmitReg(code, core.in.movf_w, core.reg.indf);
  EmitLiteral(code, core.in.andlw, 0xC0);
  EmitReg(code, core.in.iorwf_w, kPseudo1);
  EmitReg(code, core.in.movwf, core.reg.indf);
  EmitValueRecord(code);
}

void BuiltinSetupTimer0(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND m = args[0];
  const LibraryCore& core = lib.Core();
  if (core.pic18) {
    // The mode constants say "off" with bit 7 set; T0CON's bit 7 switches the timer on.
    if (IsConstant(m)) {
      EmitMove(code, NewOpAddr8(core.reg.t0con), NewOpConst8((m.Value ^ 0x80) & 0xFF));
    } else {
      EmitMove(code, NewOpW(), m);
      EmitLiteral(code, core.in.xorlw, 0x80);
      EmitReg(code, core.in.movwf, core.reg.t0con);
    }
    return;
  }
  if (TwelveBit(core)) {
    // OPTION is written only by the OPTION instruction, from W.
    EmitMove(code, NewOpW(), IsConstant(m) ? NewOpConst8(m.Value & 0x3F) : m);
    EmitLiteral(code, core.in.option, 0);
    return;
  }
  const OPERAND option = NewOpAddr8(core.reg.option_reg);
  if (IsConstant(m)) {
    const uint32_t mode = m.Value & 0x3F;
    EmitBinaryOp(code, kBitAnd, NewOpW(), option, NewOpConst8((mode & 8) ? 0xC7 : 0xC0));
    EmitBinaryOp(code, kBitOr, option, NewOpW(), NewOpConst8(mode));
    return;
  }
  EmitReg(code, core.in.movf_w, core.reg.option_reg);
  EmitLiteral(code, core.in.andlw, 0xC7);
  OPERAND bit3 = m;
  EmitInstrOp(code, core.in.btfss, bit3);
  code.Last().Src2.VType = kTypeByte;
  code.Last().Src2.Offset = static_cast<uint16_t>(m.Offset * 8 + 3);
  code.Last().Src2.BitNo = kBitAddressMark;
  EmitLiteral(code, core.in.andlw, 0xC0);
  EmitInstrOp(code, core.in.iorwf_w, m);
  EmitReg(code, core.in.movwf, core.reg.option_reg);
}

namespace {

// WDTCON of a 14-bit part that has one, by its C device ID: bank 2's 0x105 on the PIC16F88x and
// PIC16F91x/946 families, bank 1's 0x97 on the PIC16F631/677/685/687/689/690, bank 0's 0x18 on
// the others (PIC12F683, PIC16F684, PIC16F688, PIC16F616, ...).
uint16_t WdtconAddress14(uint16_t c_device_id, uint16_t fallback) {
  switch (c_device_id) {
    case 882: case 883: case 884: case 886: case 887:
    case 913: case 914: case 916: case 917: case 946:
      return 0x105;
    case 631: case 677: case 685: case 687: case 689: case 690:
      return 0x97;
    default:
      return fallback;
  }
}

}  // namespace

void BuiltinSetupWdt(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND m = args[0];
  const LibraryCore& core = lib.Core();
  if (core.pic18) {
    if (IsConstant(m)) {
      EmitBit(code, m.Value != 0 ? core.in.bsf : core.in.bcf, core.reg.swdten_bit);
    } else {
      // A mode known only at run time: the watchdog runs when it is not 0.
      EmitBit(code, core.in.bcf, core.reg.swdten_bit);
      EmitMove(code, NewOpW(), m);
      EmitLiteral(code, core.in.iorlw, 0);
      EmitBit(code, core.in.btfss, core.reg.zero_bit);
      EmitBit(code, core.in.bsf, core.reg.swdten_bit);
    }
    EmitValueRecord(code);
    return;
  }
  if (lib.Model().CurrentDevice().U8(devrec::kWdtControl) != 0) {
    EmitMove(code, NewOpAddr8(WdtconAddress14(lib.Model().GetCDeviceId(), core.reg.wdtcon)), m);
    EmitValueRecord(code);
    return;
  }
  EmitMove(code, NewOpAddr8(kPseudo1), m);
  if (TwelveBit(core)) {
    PrescalerToWatchdog12(core, code);
    EmitReg(code, core.in.movf_w, kPseudo1);
    EmitLiteral(code, core.in.option, 0);
    EmitValueRecord(code);
    return;
  }
  EmitLiteral(code, core.in.movlw, 7);
  EmitReg(code, core.in.clrf, core.reg.tmr0);
  PointAt(lib, code, core.reg.option_reg);
  EmitReg(code, core.in.movf_w, core.reg.indf);
  EmitLiteral(code, core.in.andlw, 0xF0);
  EmitLiteral(code, core.in.iorlw, 7);
  EmitReg(code, core.in.movwf, core.reg.indf);
  EmitLiteral(code, core.in.clrwdt, 0);
  EmitReg(code, core.in.movf_w, core.reg.indf);
  EmitLiteral(code, core.in.andlw, 0xF7);
  EmitInstr(code, core.in.btfsc, kOpAddr, kPseudo1, 128 + 3);
  EmitLiteral(code, core.in.andlw, 0xF0);
  EmitReg(code, core.in.iorwf_w, kPseudo1);
  EmitReg(code, core.in.movwf, core.reg.indf);
  EmitValueRecord(code);
}

// ---- Sleep, watchdog restart, reset -----------------------------------------------------------

void BuiltinSleep(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs&, uint16_t) {
  EmitLiteral(code, lib.Core().in.sleep, 0);
  EmitValueRecord(code);
}

void BuiltinRestartWdt(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs&, uint16_t) {
  EmitLiteral(code, lib.Core().in.clrwdt, 0);
  EmitValueRecord(code);
}

void BuiltinResetCpu(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs&, uint16_t) {
  const LibraryCore& core = lib.Core();
  if (core.in.reset != kNoInstr) {
    EmitLiteral(code, core.in.reset, 0);
    EmitValueRecord(code);
    return;
  }
  // Page 0 first (PCLATH; STATUS on the 12-bit core, whose page bits lie there), then word 0.
  EmitMove(code, NewOpAddr8(core.reg.page_select), NewOpConst8(0));
  // A 12-bit part's word 0 stores W into OSCCAL, W holding the calibration value its reset
  // vector loads: jumping there, W holds the value OSCCAL has.
  const uint16_t osccal = lib.Model().GetOsccalAddress();
  if (TwelveBit(core) && osccal != 0) EmitMove(code, NewOpW(), NewOpAddr8(osccal));
  EmitLiteral(code, core.in.goto_absolute, 0);
}

// ---- Interrupts -----------------------------------------------------------------------------

void BuiltinEnableInterrupts(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                             uint16_t) {
  const Level l = DecodeLevel(lib, args[0]);
  EmitBinaryOp(code, kBitOr, NewOpAddr8(l.reg), NewOpConst8(l.mask), NewOpAddr8(l.reg));
  if (HasIocWpu(lib) && l.reg == lib.Core().reg.intcon && l.mask == 0x08 && l.change_pins != 0) {
    const OPERAND ioc = NewOpAddr8(lib.Core().reg.ioc);
    EmitBinaryOp(code, kBitOr, ioc, NewOpConst8(l.change_pins), ioc);
  }
  EmitValueRecord(code);
}

void BuiltinDisableInterrupts(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                              uint16_t) {
  const Level l = DecodeLevel(lib, args[0]);
  const LibraryCore& core = lib.Core();
  if (IsGlobalLevel(lib, l)) {
    // An interrupt taken while GIE is cleared sets it again on return: clear until it stays.
    const uint16_t again = lib.NewLabel();
    const uint32_t gie = core.reg.intcon * 8u + 7;
    if (l.mask == 0xC0) {
      EmitBit(code, core.in.bcf, core.reg.intcon * 8u + 6);
      NopIfErratum(lib, code);
    }
    EmitBit(code, core.in.bcf, gie);
    code.Last().Label = again;
    NopIfErratum(lib, code);
    EmitBit(code, core.in.btfsc, gie);
    Goto(lib, code, again);
    return;
  }
  EmitBinaryOp(code, kBitAnd, NewOpAddr8(l.reg), NewOpAddr8(l.reg), NewOpConst8(l.mask ^ 0xFF));
  NopIfErratum(lib, code);
  if (HasIocWpu(lib) && l.reg == core.reg.intcon && l.mask == 0x08 && l.change_pins != 0) {
    const OPERAND ioc = NewOpAddr8(core.reg.ioc);
    EmitBinaryOp(code, kBitAnd, ioc, ioc, NewOpConst8(l.change_pins ^ 0xFF));
  }
  EmitValueRecord(code);
}

void BuiltinClearInterrupt(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                           uint16_t) {
  const Level l = DecodeLevel(lib, args[0]);
  uint8_t b = 0;
  while (b < 8 && !(l.mask >> b & 1)) ++b;
  const uint32_t enable = l.reg * 8u + b;
  const uint64_t device_set = lib.Model().GetDeviceInterruptSet();
  int slot = 0;
  for (int s = 1; s <= interrupts::kMaxPositions; ++s)
    if ((device_set >> s & 1) && lib.Interrupts().GetInterruptEnableBit(s) == enable) slot = s;
  if (slot == 0 || (l.mask & (l.mask - 1)) != 0)
    throw jx::fe::Ecerror(kErrBadParameters,
                          "No interrupt flag for level " + HexText(args[0].Value));
  const uint32_t flag = lib.Interrupts().GetInterruptFlagBit(slot);
  const OPERAND reg = NewOpAddr8(static_cast<uint16_t>(flag / 8));
  EmitBinaryOp(code, kBitAnd, reg, reg, NewOpConst8((1u << (flag & 7)) ^ 0xFF));
  NopIfErratum(lib, code);
  EmitValueRecord(code);
}

void BuiltinJumpToIsr(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND address = args[0];
  RequireConstant(address, kErrNumericExpected);
  EmitCGen(code, 129, address.Value);
  if (lib.Hooks().set_interrupt_area_size) lib.Hooks().set_interrupt_area_size(1);
  EmitValueRecord(code);
}

// ---- PWM duty ---------------------------------------------------------------------------------

namespace {

// CCPxCON<5:4> = bits 1-0 of the duty, from bits 9-0 held in LOW/HIGH, rotated in place.
void DutyFromRegisters(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t ccp_con,
                       const OPERAND& low, const OPERAND& high) {
  const CoreInstructions& in = lib.Core().in;
  EmitInstrOp(code, in.rrcf_f, high);
  EmitInstrOp(code, in.rrcf_f, low);
  EmitInstrOp(code, in.rrcf_f, high);
  EmitInstrOp(code, in.rrcf_f, low);
  EmitInstrOp(code, in.rrcf_f, high);
  EmitMove(code, NewOpAddr8(lib.Core().pic18 ? ccp_con + 1 : ccp_con - 2), low);
  EmitInstrOp(code, in.rrcf_f, high);
  EmitInstrOp(code, in.rrcf_w, high);
  EmitLiteral(code, in.andlw, 0x30);
  EmitReg(code, in.movwf, kPseudo1);
  EmitReg(code, in.movf_w, ccp_con);
  EmitLiteral(code, in.andlw, 0xCF);
  EmitReg(code, in.iorwf_w, kPseudo1);
  EmitReg(code, in.movwf, ccp_con);
}

}  // namespace

void BuiltinSetPwmDuty(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                       uint16_t param) {
  const OPERAND d = args[0];
  const LibraryCore& core = lib.Core();
  const uint16_t ccp_con = lib.Model().GetCcpControlAddress(param);
  const uint16_t ccpr_l = static_cast<uint16_t>(core.pic18 ? ccp_con + 1 : ccp_con - 2);
  if (lib.TypeSize(d.VType) <= 1) {
    EmitMove(code, NewOpAddr8(ccpr_l), d);
  } else if (IsConstant(d)) {
    EmitMove(code, NewOpAddr8(ccpr_l), NewOpConst8(d.Value >> 2 & 0xFF));
    EmitReg(code, core.in.movf_w, ccp_con);
    EmitLiteral(code, core.in.andlw, 0xCF);
    EmitLiteral(code, core.in.iorlw, (d.Value << 4) & 0x30);
    EmitReg(code, core.in.movwf, ccp_con);
  } else if (d.Kind == kOpDyn) {
    // A scratch copy may be turned in place.
    OPERAND low = d, high = d;
    low.VType = high.VType = kTypeByte;
    high.Value += 1;
    DutyFromRegisters(lib, code, ccp_con, low, high);
  } else {
    // Anything else is copied first, so that the caller's value stays as it was.
    lib.Model().UseLargeScratch();
    EmitMove(code, NewOpAddrTyped(kPseudo2, kTypeWord), d);
    DutyFromRegisters(lib, code, ccp_con, NewOpAddr8(kPseudo2), NewOpAddr8(kPseudo3));
  }
  EmitValueRecord(code);
}

}  // namespace jx::builtins
