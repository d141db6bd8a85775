/*
 * Turns calls of the timer, CCP and power-PWM built-ins into instruction records appended to the
 * caller's code list. Handlers take their operands from the argument list, pick the register
 * addresses for the core and emit the writes. Constant operands can be checked and folded while
 * compiling, whereas run-time ones are worked on by the generated code through W, kPseudo2 and bit
 * tests. Timer 3 and the CCP setup share T3CON, whose bits 6 and 3 belong to the CCP side and must
 * survive a timer setup. The order of the emitted records matters, since W and the zero flag carry
 * values from one to the next.
 */
#include "compiler/builtins/timers/jx_ccp_builtins.h"

#include <string>

#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

constexpr int kErratumExtT1 = 6;  // "Ext T1 set TRISC0"
constexpr uint8_t kErrConstRange = 90;

struct TimerRegisters {
  uint16_t t1con, t2con, pr2, t3con, t4con, pr4, t5con;
};

// A 0 stands for a register the 14-bit table does not offer; it is a marker, not an address to
// write to.
TimerRegisters TimersOf(const LibraryCore& core) {
  if (core.pic18) return {0xFCD, 0xFCA, 0xFCB, 0xFB1, 0xF76, 0xF77, 0xFB7};
  return {0x10, 0x12, 0x92, 0, 0, 0, 0};
}

// Power PWM registers (16-bit core).
constexpr uint16_t kOvdcons = 0xF6A, kOvdcond = 0xF6B, kDtcon = 0xF6D, kPwmcon1 = 0xF6E,
                   kPwmcon0 = 0xF6F, kSevtcmpH = 0xF70, kSevtcmpL = 0xF71, kPtperH = 0xF7A,
                   kPtperL = 0xF7B, kPtmrH = 0xF7C, kPtmrL = 0xF7D, kPtcon1 = 0xF7E,
                   kPtcon0 = 0xF7F;

// The high byte of OP: a constant's value shifted right by 8, else the operand's next byte.
OPERAND HighByte(const OPERAND& op) {
  if (IsConstant(op)) return NewOpConst8(op.Value >> 8 & 0xFF);
  return ByteOfOperand(op, 1);
}

// Timers 2 and 4: the postscale into bits 6-3, the mode below, the period register.
void SetupTimerWithPeriod(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                          uint16_t control, uint16_t period_register) {
  const OPERAND mode = args[0];
  const OPERAND period = args[1];
  const OPERAND postscale = args[2];
  const LibraryCore& core = lib.Core();
  // The period register has 8 bits: a constant above 255 would be cut to its low byte.
  if (IsConstant(period) && period.Value > 255)
    throw jx::fe::Ecerror(kErrConstRange, ConstantText(period) + " is not 0..255");
  // The register field holds the postscale less 1: 16 becomes 15, shifted left by 3 to 0x78, which
  // just fills bits 6-3. That is why a constant must lie in 1..16.
  if (IsConstant(postscale)) {
    if (postscale.Value < 1 || postscale.Value > 16)
      throw jx::fe::Ecerror(kErrConstRange, ConstantText(postscale) + " is not 1..16");
    EmitBinaryOp(code, kShl, NewOpW(), NewOpConst8(postscale.Value - 1), NewOpConst8(3));
  } else {
    EmitBinaryOp(code, kSub, NewOpAddr8(kPseudo2), postscale, NewOpConst8(1));
    EmitBinaryOp(code, kShl, NewOpW(), NewOpAddr8(kPseudo2), NewOpConst8(3));
  }
  // The shifted postscale is parked in kPseudo2 because W is needed to combine it with the mode.
  EmitReg(code, core.in.movwf, kPseudo2);
  EmitBinaryOp(code, kBitOr, NewOpW(), NewOpAddr8(kPseudo2), mode);
  EmitReg(code, core.in.movwf, control);
  EmitMove(code, NewOpW(), period);
  EmitReg(code, core.in.movwf, period_register);
  // Storing W leaves it unchanged, so the result handed back is the period byte just written.
  PushWResult(code, kTypeByte);
}

// The pin of CCP unit N: the first alternative of the part's description, or the one whose
// "CCP<n><pin>" fuse is selected.
uint16_t CcpPin(BuiltinLibrary& lib, int n) {
  const std::string text = lib.Model().GetCcpPinText(n);
  std::string name = text.substr(0, 2);
  if (text.find('/') != std::string::npos) {
    // Alternatives are two characters long with one separator between them, hence the step of 3:
    // in "C1/B3", k = 0 gives C1 and k = 1 gives B3, tested as fuse CCP2B3 for unit 2. If several
    // were selected, the last would win.
    for (size_t k = 0; 3 * k + 2 <= text.size(); ++k) {
      const std::string alternative = text.substr(3 * k, 2);
      if (lib.Context().Device().FuseIsSet("CCP" + std::to_string(n) + alternative) == 2)
        name = alternative;
    }
  }
  return lib.Model().PinNameToBitAddress(name);
}

}  // namespace

// ---- Timers -----------------------------------------------------------------------------------

void BuiltinSetupTimer1(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND mode = args[0];
  const LibraryCore& core = lib.Core();
  const uint16_t t1con = TimersOf(core).t1con;
  EmitMove(code, NewOpAddr8(t1con), mode);
  if (!lib.Model().DeviceHasErratum(kErratumExtT1)) return;
  // The external clock input must be an input on these parts.
  const uint16_t c0 = lib.Model().PinNameToBitAddress("C0");
  // With a constant mode the decision falls here, and the pin code appears only if the low three
  // bits are all set.
  if (IsConstant(mode)) {
    if ((mode.Value & 7) == 7) lib.Ports().SetPinInput(code, c0);
    return;
  }
  // For a run-time mode the same test is made on the value just stored in T1CON. The AND and XOR
  // with 7 give zero only when all three bits are set; btfss then skips the jump and the pin is
  // made an input.
  const uint16_t done = lib.NewLabel();
  EmitLiteral(code, core.in.movlw, 7);
  EmitReg(code, core.in.andwf_w, t1con);
  EmitLiteral(code, core.in.xorlw, 7);
  EmitBit(code, core.in.btfss, core.reg.zero_bit);
  Goto(lib, code, done);
  lib.Ports().SetPinInput(code, c0);
  // The jump target needs a record of its own, as no instruction of this routine follows.
  NewCodeRecord(code);
  code.Last().Label = done;
}

void BuiltinSetupTimer2(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const TimerRegisters t = TimersOf(lib.Core());
  SetupTimerWithPeriod(lib, code, args, t.t2con, t.pr2);
}

void BuiltinSetupTimer4(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  // Without this return the writes would go to the 0 entries of the register table.
  if (!lib.Core().pic18) return;
  const TimerRegisters t = TimersOf(lib.Core());
  SetupTimerWithPeriod(lib, code, args, t.t4con, t.pr4);
}

void BuiltinSetupTimer3(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND mode = args[0];
  if (!lib.Core().pic18) return;
  // Bits 6 and 3 choose the CCP units' timers (setup_ccpN): they are kept.
  const OPERAND t3con = NewOpAddr8(TimersOf(lib.Core()).t3con);
  // W carries the two kept bits into the OR: T3CON at 0x48 and mode 0x81 give 0xC9.
  EmitBinaryOp(code, kBitAnd, NewOpW(), NewOpConst8(0x48), t3con);
  EmitBinaryOp(code, kBitOr, t3con, mode, NewOpW());
}

void BuiltinSetupTimer5(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  EmitMove(code, NewOpAddr8(TimersOf(lib.Core()).t5con), args[0]);
}

// ---- CCP --------------------------------------------------------------------------------------

void BuiltinSetupCcp(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                     uint16_t param) {
  const OPERAND mode = args[0];
  const LibraryCore& core = lib.Core();
  DeviceModel& model = lib.Model();
  const int n = param;
  const uint16_t ctrl = model.GetCcpControlAddress(n);
  const uint16_t pin = CcpPin(lib, n);
  const bool constant = IsConstant(mode);
  // Meaningful only for a constant mode; the uses below are guarded by that test.
  const uint32_t m = mode.Value & 15;
  if (core.pic18 && constant && model.DeviceHasTimer3()) {
    const uint16_t t3con = TimersOf(core).t3con;
    // 0xB7 clears bits 6 and 3, so neither is left over from an earlier setup. If the mode's
    // second byte is not 0, one is set again, chosen by the control address: bit 6 if it is odd,
    // bit 3 if even.
    EmitLiteral(code, core.in.movlw, 0xB7);
    EmitReg(code, core.in.andwf_f, t3con);
    if ((mode.Value >> 8 & 0xFF) != 0) EmitBit(code, core.in.bsf, t3con * 8u + (ctrl & 1 ? 6 : 3));
  }
  if (pin != 0) {
    if (constant) {
      // Modes 2, 8, 9 and 12-15 drive the pin, with only mode 9 starting it high. The others, 0,
      // 1, 3-7, 10 and 11, make it an input.
      if (m == 2 || m == 8 || m == 9 || m >= 12) {
        if (m == 9) lib.Ports().EmitOutputHigh(code, pin);
        else lib.Ports().EmitOutputLow(code, pin);
      } else {
        lib.Ports().SetPinInput(code, pin);
      }
    } else {
      // Compare and PWM modes (bit 3 set) drive the pin, the capture modes read it.
      const char letter = model.PortLetterOfAddress(pin / 8u);
      // Bit addresses are the register address times 8 plus the bit number, so the direction bit
      // shares the pin's lower three bits.
      const uint32_t tris = model.TrisAddressOfLetter(letter) * 8u + pin % 8;
      EmitMove(code, NewOpW(), mode);
      // The AND sets the zero flag, and bsf leaves it alone, so btfss can still test it
      // afterwards. The pin becomes an input first; the bcf that makes it an output is skipped
      // when bit 3 of the mode is clear.
      EmitLiteral(code, core.in.andlw, 8);
      EmitBit(code, core.in.bsf, tris);
      EmitBit(code, core.in.btfss, core.reg.zero_bit);
      EmitBit(code, core.in.bcf, tris);
    }
  }
  // The control register passes through 0 before a run-time mode or a constant one outside 2 and
  // 8-15; those constants are written directly over the old setting.
  if (!(constant && (m == 2 || m >= 8))) EmitReg(code, core.in.clrf, ctrl);
  EmitMove(code, NewOpAddr8(ctrl), mode);
  // The enhanced unit of the parts in the data set is CCP1 (ECCP1AS and PWM1CON belong to it);
  // on the 14-bit core its registers follow CCP1CON's place (0x15: 0x17/0x16, else 0x9C/0x9B).
  const bool enhanced = n == 1 && model.CurrentDevice().U8(devrec::kEccpCount) > 0;
  if (enhanced) {
    const bool shutdown = model.DeviceHasPwmShutdown();
    const bool near = model.GetCcpControlAddress(1) == 0x15;
    const uint16_t eccpas = core.pic18 ? 0xFB6 : (near ? 0x17 : 0x9C);
    const uint16_t pwm1con = core.pic18 ? 0xFB7 : (near ? 0x16 : 0x9B);
    // A run-time mode of one or two bytes has no bytes 2 and 3 to supply, so these registers then
    // keep their contents.
    if (constant || lib.TypeSize(mode.VType) > 2) {
      if (shutdown) {
        EmitMove(code, NewOpAddr8(eccpas), ByteOfOperand(mode, 2));
        EmitMove(code, NewOpAddr8(pwm1con), ByteOfOperand(mode, 3));
      } else {
        EmitMove(code, NewOpAddr8(0x97), ByteOfOperand(mode, 3));
      }
    }
  }
}

// ---- Power PWM --------------------------------------------------------------------------------

void BuiltinSetupPowerPwm(BuiltinLibrary&, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND modes = args[0], postscale = args[1], time_base = args[2], period = args[3],
                compare = args[4], compare_postscale = args[5], dead_time = args[6];
  // These three are folded into register values while compiling, so they cannot be run-time
  // expressions.
  for (const OPERAND* op : {&modes, &postscale, &compare_postscale})
    RequireConstant(*op, kErrNumericExpected);
  const uint32_t m = modes.Value;
  // A set bit means no override, the same state set_power_pwm_override restores for a single
  // output.
  EmitMove(code, NewOpAddr8(kOvdcond), NewOpConst8(255));
  // The mode word is spread over four registers: bits 19-16 go here, 7-0 to PTCON0, 15-8 to PTCON1
  // and 21-20 to bits 7-6 of DTCON. Postscales are stored less 1 in the upper four bits, so 3 adds
  // 0x20.
  EmitMove(code, NewOpAddr8(kPwmcon1),
           NewOpConst8((((m >> 16) & 15) + ((compare_postscale.Value - 1) << 4)) & 0xFF));
  EmitMove(code, NewOpAddr8(kPtcon0), NewOpConst8(((m & 255) + ((postscale.Value - 1) << 4)) & 0xFF));
  EmitMove(code, NewOpAddr8(kPtcon1), NewOpConst8((m >> 8) & 255));
  EmitMove(code, NewOpAddr8(kDtcon), NewOpConst8((((m >> 14) & 0xC0) + (dead_time.Value & 63)) & 0xFF));
  EmitMove(code, NewOpAddr8(kPtmrL), ByteOfOperand(time_base, 0));
  EmitMove(code, NewOpAddr8(kPtmrH), HighByte(time_base));
  EmitMove(code, NewOpAddr8(kPtperL), ByteOfOperand(period, 0));
  EmitMove(code, NewOpAddr8(kPtperH), HighByte(period));
  EmitMove(code, NewOpAddr8(kSevtcmpL), ByteOfOperand(compare, 0));
  EmitMove(code, NewOpAddr8(kSevtcmpH), HighByte(compare));
}

void BuiltinSetupPowerPwmPins(BuiltinLibrary&, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  uint32_t mask = 0, independent = 0;
  for (uint8_t i = 0; i < 4; ++i) {
    const OPERAND pair = args[i];
    RequireConstant(pair, kErrNumericExpected);
    // Each pair takes two mask bits: 0 uses neither output, 1 only the upper one, and other values
    // both. The value 2 also marks the pair as independent.
    const uint32_t bits = pair.Value == 0 ? 0 : pair.Value == 1 ? 2 : 3;
    mask |= bits << (2 * i);
    if (pair.Value == 2) independent |= 1u << i;
  }
  // The index of the matching mask is the number written from bit 4 upward. Pairs 2, 2, 0, 0 give
  // mask 15, index 3 and independent bits 3, so PWMCON0 becomes 0x33. Pairs 0, 1, 0, 0 give mask
  // 8, which is not listed and is rejected.
  static const uint32_t kMasks[] = {0, 2, 3, 15, 63, 255, 10, 170};
  int code_number = -1;
  for (int k = 0; k < 8; ++k)
    if (kMasks[k] == mask) code_number = k;
  if (code_number < 0) throw jx::fe::Ecerror(kErrBadParameters, "Invalid PWM combination");
  EmitMove(code, NewOpAddr8(kPwmcon0), NewOpConst8(static_cast<uint32_t>(code_number) << 4 | independent));
}

void BuiltinSetPowerPwmOverride(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                                uint16_t) {
  const OPERAND output = args[0], override_on = args[1], value = args[2];
  RequireConstant(override_on, kErrNumericExpected);
  RequireConstant(value, kErrNumericExpected);
  // The output picks the register bits: it must be known here too.
  RequireConstant(output, kErrNumericExpected);
  const uint32_t o = output.Value & 7;
  const LibraryCore& core = lib.Core();
  // A clear OVDCOND bit hands the output to its OVDCONS bit, which sets the level. Ending the
  // override touches only OVDCOND.
  if (override_on.Value > 0) {
    EmitBit(code, core.in.bcf, kOvdcond * 8u + o);
    EmitBit(code, value.Value > 0 ? core.in.bsf : core.in.bcf, kOvdcons * 8u + o);
  } else {
    EmitBit(code, core.in.bsf, kOvdcond * 8u + o);
  }
}

void BuiltinSetPowerPwmDuty(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                            uint16_t param) {
  const OPERAND duty = args[0];
  const LibraryCore& core = lib.Core();
  // Bit 1 of PWMCON1 holds off duty updates while the two bytes are written, so the module cannot
  // take a new low byte with an old high byte. It must be cleared last. The high register lies one
  // address below the low one given by param.
  EmitBit(code, core.in.bsf, kPwmcon1 * 8u + 1);
  EmitMove(code, NewOpAddr8(param), ByteOfOperand(duty, 0));
  EmitMove(code, NewOpAddr8(static_cast<uint16_t>(param - 1)), HighByte(duty));
  EmitBit(code, core.in.bcf, kPwmcon1 * 8u + 1);
}

}  // namespace jx::builtins
