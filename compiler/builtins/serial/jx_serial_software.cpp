// The bit-banged transmit and receive routines of a software stream. Each bit lasts the
// stream's bit time in instruction cycles: the instructions of a bit are counted (cyc) and a
// shared delay, entered with a return selector in the counter byte's top bits, makes up the
// rest.
#include "compiler/builtins/delay/jx_delay.h"

#include <algorithm>
#include "compiler/builtins/serial/jx_serial.h"
#include "compiler/builtins/serial/jx_serial_shared.h"
#include "compiler/builtins/writer/jx_routine_support.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;
using jx::fe::Ecerror;

namespace serial {

uint16_t ErrorsVariable(BuiltinLibrary& lib) {
  StreamTable& table = lib.Use().serial;
  if (table.rs232_errors_var == 0 && lib.Hooks().declare_internal_variable)
    table.rs232_errors_var =
        lib.Hooks().declare_internal_variable(lib.InternName("rs232_errors"), 0, kTypeByte);
  return table.rs232_errors_var;
}

uint16_t MbusErrorVariable(BuiltinLibrary& lib) {
  StreamTable& table = lib.Use().serial;
  if (table.mbus_error_var == 0 && lib.Hooks().declare_internal_variable)
    table.mbus_error_var =
        lib.Hooks().declare_internal_variable(lib.InternName("MBUS_ERROR"), 0, kTypeByte);
  return table.mbus_error_var;
}

// The 12-bit core's software routines count their long delays in a byte of their own: FSR,
// which the other cores count in, selects the RAM bank there (and its unused bits read as ones,
// so it never counts down to zero), and the scratch area's last byte is the FSR shadow.
OPERAND DelayCounter(BuiltinLibrary& lib) {
  StreamTable& table = lib.Use().serial;
  if (table.delay_counter_var == 0 && lib.Hooks().declare_internal_variable)
    table.delay_counter_var =
        lib.Hooks().declare_internal_variable(lib.InternName("@RS232_DELAY"), 0, kTypeByte);
  return CodeWriter::Var(table.delay_counter_var);
}

uint32_t CyclesPerBit(BuiltinLibrary& lib) {
  const Rs232Stream& s = Current(lib);
  return static_cast<uint32_t>(Nearest(lib.Use().delay.clock / 4.0 / s.baud));
}

uint16_t StreamRoutine(BuiltinLibrary& lib, const std::string& base, bool& is_new) {
  return RoutineName(lib, base, is_new);
}

}  // namespace serial

namespace {

using serial::Current;

constexpr uint32_t kMaxBitDelay = 196605;

// The bit's instructions leave no room for its delay, or more than the loops count.
void CheckBitDelay(int64_t d, int64_t min, int64_t max) {
  if (d < min || d > max) throw Ecerror(kErrBaudRange, "");
}

void SetDebuggerRoutines(BuiltinLibrary& lib, const Rs232Stream& s) {
  if (!s.HasPins() || s.debugger) lib.SetDebuggerStreamRoutines(s.putc_routine, s.getc_routine);
}

// The instructions APPEND adds (the direction code of a pin depends on the port's mode).
uint32_t InstructionCount(BuiltinLibrary& lib, const std::function<void(EXPR_RECORD&)>& append) {
  EXPR_RECORD probe;
  InitExprRecord(probe);
  append(probe);
  uint32_t n = 0;
  const uint8_t anchor = lib.Core().pic18 ? op::EMPTY_WORD : 57;
  for (uint16_t i = 1; i <= probe.Count; ++i)
    n += probe[i].Op == kMachCode && probe[i].Src1.Value != anchor;
  return n;
}

// Exactly N instruction cycles: a 3-cycle loop on INNER (with a 771-cycle outer loop on OUTER
// for long waits) and NOPs.
void EmitExactDelay(CodeWriter& w, const OPERAND& inner, const OPERAND& outer, int64_t n) {
  if (n >= 772) {
    const int64_t p = (n - 1) / 771;
    const uint16_t pass = w.NewLabel(), turn = w.NewLabel();
    w.Literal(op::MOVLW, static_cast<uint8_t>(p));
    w.I(op::MOVWF, outer);
    w.Place(pass);
    w.I(op::CLRF, inner);
    w.Place(turn);
    w.I(op::DECFSZ_F, inner);
    w.Branch(turn);
    w.I(op::DECFSZ_F, outer);
    w.Branch(pass);
    n -= 771 * p + 1;
  }
  if (n >= 4) {
    const int64_t q = std::min<int64_t>((n - 1) / 3, 255);
    const uint16_t turn = w.NewLabel();
    w.Literal(op::MOVLW, static_cast<uint8_t>(q));
    w.I(op::MOVWF, inner);
    w.Place(turn);
    w.I(op::DECFSZ_F, inner);
    w.Branch(turn);
    n -= 3 * q + 1;
  }
  w.Nops(static_cast<uint32_t>(std::max<int64_t>(n, 0)));
}

}  // namespace

// Timing: every jump of the timed code is a one-word jump (BRA on the 16-bit core), so a skip
// over it takes two cycles. A data bit's output block starts every cpb cycles; within the block
// a 1 reaches the line E1 cycles after its start. The shared delay D makes the loop last cpb;
// the start bit's compensation K, and the NOPs before the parity and stop bits, place those
// edges on the same grid.
void MakePutcSoftwareRoutine(BuiltinLibrary& lib, uint16_t line) {
  Rs232Stream& s = Current(lib);
  bool is_new = false;
  const uint16_t name = serial::StreamRoutine(lib, "PUTCHAR_" + Dec(s.serial) + "_", is_new);
  s.putc_routine = name;
  if (!is_new) return;
  const uint16_t p = DeclareRoutine(lib, name, 1, s.long_data ? kTypeWord : kTypeByte);
  const uint8_t ram = s.long_data ? 2 : 1;
  EXPR_RECORD code;
  InitFunctionCode(code);
  if (!s.HasPins()) {
    {
      CodeWriter w(code, lib.Core(), lib.Context().labels);
      w.I(op::MOVF_W, CodeWriter::Var(p));
    }
    DefineRoutine(lib, name, ram, code, line);
    return;
  }

  const DeviceModel& model = lib.Model();
  PortIo& ports = lib.Ports();
  const bool parity = s.parity != 'N';
  // Fast mode rotates a copy of the character; with a parity the loop re-enters ahead of the
  // copy, so it rotates the character itself.
  const bool fast = s.baud > 64000 && model.IsLargeScratch() && !parity && s.bits != 9;
  const bool need_errors = s.float_high || s.bits == 9 || s.multi_master;
  const uint16_t errors = need_errors ? serial::ErrorsVariable(lib) : 0;
  const uint16_t mbus_error = s.mbus5 ? serial::MbusErrorVariable(lib) : 0;
  const int64_t cpb = serial::CyclesPerBit(lib);
  const uint32_t xmit = s.xmit_pin, lat = model.LatBitOfPin(xmit);
  const uint32_t gie = model.GetGieBitAddress();
  const bool twelve_bit = lib.Core().traits->build == CoreBuild::kJxb;
  const OPERAND bc = CodeWriter::Pseudo(1);  // bit counter; bits 7, 6, 5 select the return
  const OPERAND value = CodeWriter::Var(p);

  // Cycles of the pieces, with one-word jumps.
  const uint32_t n_dir = InstructionCount(lib, [&](EXPR_RECORD& c) { ports.SetPinDirection(c, xmit, false); });
  const int64_t wdt = s.restart_wdt ? 1 : 0;
  const int64_t pre_loop = (parity ? 2 : 0) + (s.bits == 9 ? 3 : 1);
  const int64_t pre_first = (parity ? 2 : 0) + (s.bits == 9 || fast ? 3 : 1);
  // The output block: its length and where a 1 reaches the line.
  int64_t out_cycles = 4, e1 = 1;
  if (s.float_high) out_cycles = 6 + n_dir, e1 = 4 + n_dir - 1;
  if (s.mbus5) out_cycles = 136 + n_dir, e1 = 4 + n_dir - 1;
  const int64_t cc = s.collision_check ? 5 : 0;
  const int64_t rb = s.float_high || s.collision_check ? 5 : 0;
  const int64_t mb = s.mbus5 ? 130 : 0;
  const int64_t fr = fast ? 2 : 0;
  const int64_t mbout = s.mbus5 ? n_dir : 0;
  // The start edge is the last write of EmitOutputLow (float high: its direction write, the
  // latch being clear already); the stop edge the last instruction of the stop write.
  const int64_t start_tail = s.float_high ? 1 : 0;
  const int64_t stop_head = s.float_high ? int64_t{n_dir} - 1 : 0;
  const int64_t loop_fixed = pre_loop + out_cycles + cc + rb + 12 + wdt;
  const int64_t d = cpb - loop_fixed;
  CheckBitDelay(d, 0, kMaxBitDelay);
  const int64_t k = loop_fixed - e1 - 10 - start_tail - mb - wdt - pre_first;
  const int64_t x_stop = pre_loop + 1 + e1 - fr - mbout - stop_head;
  const int64_t x_parity = pre_loop + 1 - fr - mbout;
  const int64_t y_parity = pre_loop + cc + rb + 1 + e1 - mb - stop_head;

  CodeWriter w(code, lib.Core(), lib.Context().labels);
  const OPERAND dly = twelve_bit ? serial::DelayCounter(lib) : w.Pointer();
  const uint16_t lexit = w.NewLabel(), lbit = w.NewLabel(), la = w.NewLabel(),
                 ldelay = w.NewLabel(), ldelay2 = w.NewLabel(), lafter = w.NewLabel(),
                 lpar = w.NewLabel();
  auto out = [&] { w.Outside([&] { ports.SetPinDirection(code, s.xmit_pin, false); }); };
  auto in = [&] { w.Outside([&] { ports.SetPinDirection(code, s.xmit_pin, true); }); };
  auto count_loop = [&](uint8_t count) {  // 3 x count + 1 cycles
    const uint16_t loop = w.NewLabel();
    w.Literal(op::MOVLW, count);
    w.I(op::MOVWF, CodeWriter::Pseudo(0));
    w.Place(loop);
    w.I(op::DECFSZ_F, CodeWriter::Pseudo(0));
    w.Branch(loop);
  };
  // The read-back test of a bit (5 cycles either way): a released line that reads low is a
  // collision, which abandons the character.
  auto read_back = [&] {
    const uint16_t driven = w.NewLabel(), fine = w.NewLabel();
    if (s.float_high) w.Outside([&] { ports.EmitSkipIfPinInput(code, s.xmit_pin); });
    else w.BitAt(op::BTFSS, xmit);
    w.Branch(driven);
    w.BitAt(op::BTFSC, s.return_pin);
    w.Branch(fine);
    w.Bit(op::BSF, CodeWriter::Var(errors), 6);
    w.Goto(lexit);
    w.Place(driven);
    w.Nops(2);
    w.Place(fine);
  };
  // One bit on the line from the bit test TEST (BTFSC/BTFSS form for a 1) of SOURCE.
  auto output = [&](uint8_t skip_if_zero, auto emit_test) {
    const uint16_t lh = w.NewLabel(), ld = w.NewLabel();
    const uint8_t skip_if_one = skip_if_zero == op::BTFSC ? op::BTFSS : op::BTFSC;
    if (s.float_high) {
      emit_test(s.not_inverted ? skip_if_zero : skip_if_one);
      w.Branch(lh);
      w.BitAt(op::BCF, lat);
      out();
      w.Branch(ld);
      w.Place(lh);
      w.Nops(2);
      in();
      w.Place(ld);
      w.Nops(1);
    } else if (s.mbus5) {
      emit_test(skip_if_zero);
      w.Branch(lh);
      out();
      w.BitAt(op::BCF, lat);
      count_loop(43);
      w.Branch(ld);
      w.Place(lh);
      w.Nops(2);
      in();
      count_loop(42);
      w.BitAt(op::BTFSC, xmit);
      w.Branch(ld);
      w.I(op::INCF_F, CodeWriter::Var(mbus_error));
      w.Literal(op::MOVLW, 1);
      w.I(op::MOVWF, bc);  // a released line read low ends the character
      w.Place(ld);
      w.Nops(1);
    } else {
      emit_test(skip_if_zero);
      w.BitAt(s.not_inverted ? op::BSF : op::BCF, lat);
      emit_test(skip_if_one);
      w.BitAt(s.not_inverted ? op::BCF : op::BSF, lat);
    }
  };

  uint8_t saved_intcon = 0, parity_byte = 0;
  if (s.disable_ints) {
    saved_intcon = TakeScratch(lib, code, kTypeByte);
    w.Move(CodeWriter::Temp(saved_intcon), w.Intcon());
    w.BitAt(op::BCF, gie);
  }
  if (s.multi_master) {
    w.Bit(op::BTFSC, CodeWriter::Var(errors), 6);
    w.Goto(lexit);
  }
  if (parity) {
    parity_byte = TakeScratch(lib, code, kTypeByte);
    w.I(op::CLRF, CodeWriter::Temp(parity_byte));
  }
  if (s.enable_pin != 0xFFFF) w.Outside([&] { ports.EmitOutputHigh(code, s.enable_pin); });
  // The start bit.
  w.Outside([&] {
    if (s.not_inverted) ports.EmitOutputLow(code, s.xmit_pin);
    else ports.EmitOutputHigh(code, s.xmit_pin);
  });
  if (s.mbus5) count_loop(43);
  w.Literal(op::MOVLW, s.bits);
  w.I(op::MOVWF, bc);
  w.Bit(op::BSF, bc, 7);
  w.Branch(ldelay);

  // One data bit.
  w.Place(lbit);
  w.Bit(op::BCF, bc, 7);
  if (parity) {
    w.Place(la);
    w.I(op::MOVF_W, value);
    w.I(op::XORWF_F, CodeWriter::Temp(parity_byte));
  }
  if (s.bits == 9) {
    if (!parity) w.Place(la);
    if (s.long_data) w.I(op::RRCF_W, CodeWriter::Var(p, 1));
    else w.I(op::RLCF_W, CodeWriter::Var(errors));
    w.I(op::DECFSZ_W, bc);
    w.I(op::RRCF_F, value);
  } else if (fast) {
    w.I(op::MOVF_W, value);
    w.I(op::MOVWF, CodeWriter::Pseudo(2));
    w.Place(la);
    w.I(op::RRCF_F, CodeWriter::Pseudo(2));
  } else {
    if (!parity) w.Place(la);
    w.I(op::RRCF_F, value);
  }
  w.Outside([&] { EmitCGen(code, 1, 0); });
  output(op::BTFSC, [&](uint8_t test) { w.BitAt(test, w.CarryBit()); });
  if (s.collision_check) read_back();
  w.Bit(op::BSF, bc, 6);
  w.Branch(ldelay2);
  w.Place(lafter);
  w.Bit(op::BCF, bc, 6);
  if (s.float_high || s.collision_check) read_back();
  w.I(op::DECFSZ_F, bc);
  w.Branch(la);

  if (fast) {
    w.I(op::MOVF_W, CodeWriter::Pseudo(2));
    w.I(op::MOVWF, value);
  }
  if (parity) {
    w.Nops(static_cast<uint32_t>(std::max<int64_t>(x_parity, 0)));
    if (s.mbus5) out();
    const OPERAND t = CodeWriter::Temp(parity_byte);
    const bool even = s.parity == 'E';
    output(even ? op::BTFSC : op::BTFSS, [&](uint8_t test) { w.Bit(test, t, 0); });
    if (s.mbus5) count_loop(43);
    w.Bit(op::BSF, bc, 5);
    w.Branch(ldelay2);
    w.Place(lpar);
    w.Bit(op::BCF, bc, 5);
    w.Nops(static_cast<uint32_t>(std::max<int64_t>(y_parity, 0)));
  } else {
    w.Nops(static_cast<uint32_t>(std::max<int64_t>(x_stop, 0)));
    if (s.mbus5) out();
  }
  // The stop bit; the delay code below times it.
  if (s.float_high) {
    if (s.not_inverted) in();
    else out();
  } else {
    w.BitAt(s.not_inverted ? op::BSF : op::BCF, lat);
  }

  // The start bit's compensation, then the shared bit delay.
  w.Place(ldelay);
  EmitExactDelay(w, dly, CodeWriter::Pseudo(0), std::max<int64_t>(k, 0));
  w.Place(ldelay2);
  EmitExactDelay(w, dly, CodeWriter::Pseudo(0), d);
  if (s.restart_wdt) w.Clrwdt();
  w.Bit(op::BTFSC, bc, 7);
  w.Branch(lbit);
  w.Bit(op::BTFSC, bc, 6);
  w.Branch(lafter);
  if (parity) {
    w.Bit(op::BTFSC, bc, 5);
    w.Branch(lpar);
  }
  if (s.mbus5) {
    in();
    w.Nops(1);
  }
  if (s.enable_pin != 0xFFFF) w.Outside([&] { ports.EmitOutputLow(code, s.enable_pin); });
  w.Place(lexit);
  w.Flush();
  if (s.disable_ints) {
    w.Bit(op::BTFSC, CodeWriter::Temp(saved_intcon), static_cast<uint8_t>(gie & 7));
    w.BitAt(op::BSF, gie);
  }
  w.Flush();
  DefineRoutine(lib, name, ram, code, line);
}

// Timing: the start bit's edge is seen within the 3-cycle wait loop; the first sample falls
// half a bit later than one bit time (mid-bit), each next one a bit time after the last. The
// delay code waits Df cycles for a full bit and Ds for the first, short delay.
void MakeGetcSoftwareRoutine(BuiltinLibrary& lib, uint16_t line) {
  Rs232Stream& s = Current(lib);
  bool is_new = false;
  const uint16_t name = serial::StreamRoutine(
      lib, "GETCH_" + Dec(s.serial) + "_" + (s.restart_wdt ? "_R" : ""), is_new);
  s.getc_routine = name;
  if (!is_new) {
    SetDebuggerRoutines(lib, s);
    return;
  }
  DeclareRoutine(lib, name, 0, kTypeByte);
  EXPR_RECORD code;
  InitFunctionCode(code);
  if (!s.HasPins()) {
    {
      CodeWriter w(code, lib.Core(), lib.Context().labels);
      w.Plain(op::NOP);
      w.I(op::MOVWF, CodeWriter::Pseudo(1));
    }
    DefineRoutine(lib, name, 0, code, line);
    SetDebuggerRoutines(lib, s);
    return;
  }

  const DeviceModel& model = lib.Model();
  PortIo& ports = lib.Ports();
  const bool parity = s.parity != 'N';
  const bool debugger = s.debugger && model.IsIcdMode();
  const bool nine = s.bits == 9;
  const bool fast = s.baud > 64000 && model.IsLargeScratch() && !nine;
  const uint16_t errors = nine ? serial::ErrorsVariable(lib) : 0;
  const int64_t cpb = serial::CyclesPerBit(lib);
  const uint32_t rcv = s.rcv_pin;
  const uint32_t gie = model.GetGieBitAddress();
  const OPERAND cnt = CodeWriter::Pseudo(0);  // bit counter; bits 7, 6, 5 select the return

  // Cycles of the pieces, with one-word jumps.
  const int64_t ints = s.disable_ints ? 3 : 0;
  const int64_t dbg = !parity && debugger ? 2 : 0;
  const int64_t period_fixed = nine ? 19 : 16;  // a bit's instructions around the delay
  const int64_t sample_offset = nine ? 5 : 1;  // from Ls to the sampling bit test
  const int64_t poll = 1;  // average cycles from the edge to the wait loop's test seeing it
  const int64_t df = cpb - period_fixed;
  const int64_t ds = cpb / 2 + period_fixed - 18 - poll - ints - dbg - sample_offset;
  CheckBitDelay(df - 4, 0, kMaxBitDelay);
  if (!s.sample_early) CheckBitDelay(ds - 3, 0, kMaxBitDelay);
  // Long delays count in the pointer register: its low byte is kept (the 12-bit core counts in
  // a byte of its own).
  const bool twelve_bit = lib.Core().traits->build == CoreBuild::kJxb;
  const bool keep_pointer = !twelve_bit && (df >= 776 || (!s.sample_early && ds >= 775));

  CodeWriter w(code, lib.Core(), lib.Context().labels);
  const OPERAND dly = twelve_bit ? serial::DelayCounter(lib) : w.Pointer();
  const uint16_t lwait = w.NewLabel(), ldelay = w.NewLabel(), lx = w.NewLabel(),
                 ls = w.NewLabel(), lz = w.NewLabel(), ly = w.NewLabel(), lw = w.NewLabel(),
                 lend = w.NewLabel(), lshort = w.NewLabel(), ldispatch = w.NewLabel();
  const uint8_t skip_if_low = s.not_inverted ? op::BTFSC : op::BTFSS;  // skips on a 0 bit

  if (debugger) w.Outside([&] { CallRoutine(lib, code, s.putc_routine, NewOpConst8(1)); });
  const uint8_t t = TakeScratch(lib, code, kTypeByte);
  const OPERAND byte = CodeWriter::Temp(t);
  uint8_t kept = 0;
  if (keep_pointer) {
    kept = TakeScratch(lib, code, kTypeByte);
    w.I(op::MOVF_W, dly);
    w.I(op::MOVWF, CodeWriter::Temp(kept));
  }
  w.Literal(op::MOVLW, s.bits);
  w.I(op::MOVWF, cnt);
  w.Outside([&] { ports.SetPinInput(code, s.rcv_pin); });
  w.Place(lwait);
  if (s.restart_wdt) w.Clrwdt();
  w.BitAt(skip_if_low, rcv);
  w.Branch(lwait);

  w.I(op::CLRF, byte);
  uint8_t saved_intcon = 0;
  if (s.disable_ints) {
    saved_intcon = TakeScratch(lib, code, kTypeByte);
    w.Move(CodeWriter::Temp(saved_intcon), w.Intcon());
    w.BitAt(op::BCF, gie);
  }
  if (!s.sample_early) {
    w.Bit(op::BSF, cnt, 7);
    w.Branch(ldelay);
  }
  w.Place(lx);
  w.Bit(op::BCF, cnt, 7);
  w.Branch(ldelay);

  // One data bit, least significant first.
  if (nine) {
    const uint16_t l9 = w.NewLabel();
    w.Place(ls);
    w.I(op::DECFSZ_W, cnt);
    w.Branch(l9);
    w.Bit(op::BCF, CodeWriter::Var(errors), 7);
    if (s.long_data) w.I(op::CLRF, CodeWriter::Pseudo(2));
    w.BitAt(skip_if_low, rcv);
    w.Bit(op::BSF, CodeWriter::Var(errors), 7);
    if (s.long_data) {
      w.Bit(op::BTFSC, CodeWriter::Var(errors), 7);
      w.I(op::INCF_F, CodeWriter::Pseudo(2));
    }
    w.Branch(lz);
    w.Place(l9);
    w.ClearCarry();
    w.I(op::RRCF_F, byte);
    w.BitAt(skip_if_low, rcv);
    w.Bit(op::BSF, byte, 7);
  } else {
    if (fast) {
      w.I(op::MOVF_W, byte);
      w.I(op::MOVWF, CodeWriter::Pseudo(2));
    }
    w.Place(ls);
    w.ClearCarry();
    w.BitAt(skip_if_low, rcv);
    w.BitAt(op::BSF, w.CarryBit());
    w.I(op::RRCF_F, fast ? CodeWriter::Pseudo(2) : byte);
  }
  w.Place(lz);
  w.Bit(op::BSF, cnt, 6);
  w.Branch(ldelay);
  w.Place(ly);
  w.Bit(op::BCF, cnt, 6);
  w.I(op::DECFSZ_F, cnt);
  w.Branch(ls);
  if (!parity && debugger) {
    w.Bit(op::BSF, cnt, 5);
    w.Branch(ldelay);
    w.Place(lw);
    w.Bit(op::BCF, cnt, 5);
  }
  if (keep_pointer) {
    w.I(op::MOVF_W, CodeWriter::Temp(kept));
    w.I(op::MOVWF, dly);
  }
  w.I(op::MOVF_W, fast ? CodeWriter::Pseudo(2) : byte);
  w.I(op::MOVWF, CodeWriter::Pseudo(1));
  for (int k = s.bits; k < 8; ++k) w.I(op::RRCF_F, CodeWriter::Pseudo(1));
  w.Goto(lend);

  // The shared delay: a full bit, or (counter bit 7) the short first delay to mid-bit.
  w.Place(ldelay);
  if (s.sample_early) {
    EmitExactDelay(w, CodeWriter::Pseudo(1), dly, df);
  } else {
    w.Bit(op::BTFSC, cnt, 7);
    w.Branch(lshort);
    EmitExactDelay(w, CodeWriter::Pseudo(1), dly, df - 4);
    w.Branch(ldispatch);
    w.Place(lshort);
    EmitExactDelay(w, CodeWriter::Pseudo(1), dly, ds - 3);
  }
  w.Place(ldispatch);
  w.Bit(op::BTFSC, cnt, 7);
  w.Branch(lx);
  w.Bit(op::BTFSC, cnt, 6);
  w.Branch(ly);
  if (!parity && debugger) {
    w.Bit(op::BTFSC, cnt, 5);
    w.Branch(lw);
  }
  w.Branch(ls);
  w.Place(lend);
  w.Flush();
  if (s.disable_ints) {
    w.Bit(op::BTFSC, CodeWriter::Temp(saved_intcon), static_cast<uint8_t>(gie & 7));
    w.BitAt(op::BSF, gie);
  }
  w.Flush();
  DefineRoutine(lib, name, 0, code, line);
  SetDebuggerRoutines(lib, s);
}

}  // namespace jx::builtins
