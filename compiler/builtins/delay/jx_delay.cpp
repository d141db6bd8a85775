// #USE DELAY and the DELAY_CYCLES, DELAY_US and DELAY_MS built-ins.
#include "compiler/builtins/delay/jx_delay.h"

#include <cctype>

#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/builtins/services/jx_option_scanner.h"
#include "compiler/builtins/writer/jx_routine_support.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;

namespace {

// The internal oscillator's frequencies; OSCCON bits 6..4 select them in this order.
constexpr uint32_t kIntrcClocks[] = {31250, 125000, 250000, 500000, 1000000, 2000000, 4000000,
                                     8000000};

// Accepts one to ten decimal digits and leaves value untouched on failure. Ten digits always fit
// the 64-bit accumulator, so the range check can wait until after the loop: 4294967295 passes and
// 4294967296 is refused.
bool DecimalValue(const std::string& word, uint32_t& value) {
  if (word.empty() || word.size() > 10) return false;
  uint64_t v = 0;
  for (char c : word) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// The internal oscillator runs at the clock the first #USE DELAY names, when the part has one
// and a fuse selects it.
void AddInternalOscillatorSetup(BuiltinLibrary& lib, uint32_t clock) {
  if (lib.Model().GetOscconKind() == 0) return;
  const auto& device = lib.Context().Device();
  // Only a result of 2 counts as the fuse being selected; any other result leaves the startup code
  // alone.
  if (device.FuseIsSet("INTRC") != 2 && device.FuseIsSet("INTRC_IO") != 2) return;
  for (uint32_t code = 0; code < std::size(kIntrcClocks); ++code) {
    if (kIntrcClocks[code] != clock) continue;
    EXPR_RECORD startup;
    InitExprRecord(startup);
    const uint16_t osccon = lib.Core().pic18 ? 0xFD3 : 0x8F;
    // The table index is the select code, so 8000000 at index 7 writes 7 << 4 = 112. A clock that
    // is not in the table falls out of the loop and sets nothing.
    EmitMove(startup, NewOpAddr8(osccon), NewOpConst8(code << 4));
    if (lib.Hooks().add_startup_code) lib.Hooks().add_startup_code(startup);
    return;
  }
}

const DelayOptions& Delay(BuiltinLibrary& lib) { return lib.Use().delay; }

// A delay argument: a variable or scratch value goes to the routine; anything else but a
// constant is refused.
bool IsSimpleVariable(const OPERAND& v) { return v.Kind == kOpVar || v.Kind == kOpDyn; }

// A constant of the argument's kind with VALUE.
OPERAND ConstantLike(const OPERAND& arg, int64_t value) {
  OPERAND c = arg;
  c.Value = static_cast<uint32_t>(value);
  // The delay routines take a byte parameter, so a count that fits is narrowed even when the
  // source constant was wider, such as the 250 split from a 16-bit 1000.
  if (value <= 255) c.VType = kTypeByte;
  return c;
}

// N loops of the routine ROUTINE with COUNT: a scratch byte counts the turns.
void EmitRoutineLoop(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t routine, uint32_t turns,
                     const OPERAND& count) {
  const uint8_t t = TakeScratch(lib, code, kTypeByte);
  CodeWriter w(code, lib.Core(), lib.Context().labels);
  const uint16_t loop = w.NewLabel();
  // The counter is one byte and is tested after the call, so turns has to be 1 to 255; a zero
  // would wrap and run 256 turns.
  w.Move(CodeWriter::Temp(t), NewOpConst8(turns));
  w.Place(loop);
  w.Outside([&] { CallRoutine(lib, code, routine, count); });
  // DECFSZ skips the branch back once the counter reaches zero, which ends the loop.
  w.I(op::DECFSZ_F, CodeWriter::Temp(t));
  w.Branch(loop);
  w.Flush();
  ReleaseScratch(lib, code, t, kTypeByte);
}

// A constant number of milliseconds V (beyond what is done inline).
void EmitMillisecondCalls(BuiltinLibrary& lib, EXPR_RECORD& code, const OPERAND& arg, int64_t v) {
  const uint16_t routine = Delay(lib).ms_routine;
  if (v > 255) {
    uint32_t outer = 0, inner = 0;
    SplitDelayCount(static_cast<uint32_t>(v), outer, inner, 0);
    EmitRoutineLoop(lib, code, routine, outer, ConstantLike(arg, inner));
    // The split may miss v on either side. 257 becomes 2 x 128 and leaves 1 for a final call;
    // 65000 becomes 255 x 255 = 65025 and leaves -25, so the final call is dropped.
    v -= int64_t{outer} * inner;
  }
  if (v > 0) CallRoutine(lib, code, routine, ConstantLike(arg, v));
}

}  // namespace

void ParseUseDelay(BuiltinLibrary& lib, std::string& text, uint16_t line) {
  char delimiter = 0;
  std::string word;
  NextOptionWord(text, "=", delimiter, word);
  if (word != "CLOCK") throw jx::fe::Ecerror(kErrOptionInvalid, "Expecting \"CLOCK\"");
  std::string value_word;
  NextOptionWord(text, "),", delimiter, value_word);
  uint32_t clock = 0;
  // The result is only acted on after the option word is read, so a bad option is reported ahead
  // of a bad number.
  const bool converted = DecimalValue(value_word, clock);
  bool restart_wdt = false;
  if (delimiter == ',') {
    NextOptionWord(text, ")", delimiter, word);
    if (word != "RESTART_WDT") throw jx::fe::Ecerror(kErrOptionInvalid, "\"" + word + "\"");
    restart_wdt = true;
  }
  if (!converted) throw jx::fe::Ecerror(kErrUseRange, "Expecting number: " + value_word);
  // Every delay and bit time divides by the clock.
  if (clock == 0) throw jx::fe::Ecerror(kErrUseRange, "Clock out of range: 0");
  CheckEndOfDirective(text);

  DelayOptions& delay = lib.Use().delay;
  const std::string number = Dec(delay.delay_number);
  // Both routines are made before any setting changes, because MakeDelayRoutine throws for a clock
  // it cannot serve and the previous directive's settings must then survive. At 20 MHz the
  // arguments are 5000 cycles per millisecond and 5 per microsecond.
  const uint16_t ms = MakeDelayRoutine(lib, "delay_ms" + number, line, clock / 4000.0, restart_wdt);
  const uint16_t us =
      MakeDelayRoutine(lib, "delay_us" + number, line, clock / 4000000.0, restart_wdt);
  delay.clock = clock;
  delay.restart_wdt = restart_wdt;
  delay.ms_routine = ms;
  delay.us_routine = us;
  ++delay.delay_number;
  lib.Model().SetDelayClock(clock);
  // The two built-ins are registered together, so testing one handler covers both. Later
  // directives only swap the routine ids that the handlers read from the options.
  if (!lib.IsBuiltinHandlerRegistered(BuiltinDelayMs)) {
    lib.RegisterBuiltin(BuiltinDelayMs, "DELAY_MS", 1);
    lib.RegisterBuiltin(BuiltinDelayUs, "DELAY_US", 1);
  }
  // Only the first directive after a device selection may set the oscillator. The flag is set even
  // if that clock selected nothing, so a later directive cannot do it instead.
  if (!delay.seen_since_device) AddInternalOscillatorSetup(lib, clock);
  delay.seen_since_device = true;
}

void BuiltinDelayCycles(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                        uint16_t) {
  const OPERAND& n = args[0];
  if (IsSimpleVariable(n)) throw jx::fe::Ecerror(kErrNumericExpected, "");
  if (n.Kind != kOpConst) throw jx::fe::Ecerror(kErrSimpleValue, "");
  const int64_t cycles = ConstantValue(n);
  if (cycles > int64_t{kMaxInlineCycles}) throw jx::fe::Ecerror(kErrSimpleValue, "");
  // Zero and negative counts wait for nothing and leave just the value record.
  if (cycles > 0) {
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    EmitDelayCycles(w, static_cast<uint32_t>(cycles));
  }
  EmitValueRecord(code);
}

void BuiltinDelayUs(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND& arg = args[0];
  const DelayOptions& delay = Delay(lib);
  if (IsSimpleVariable(arg)) {
    CallRoutine(lib, code, delay.us_routine, arg);
    return;
  }
  if (arg.Kind != kOpConst) throw jx::fe::Ecerror(kErrSimpleValue, "");
  int64_t v = ConstantValue(arg);
  // The product is 64-bit, so a large count cannot overflow it. At 20 MHz, 10 microseconds give
  // 20000 * 10 / 4000 = 50 cycles.
  int64_t cycles = (int64_t{delay.clock / 1000} * v) / 4000;
  {
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    if (cycles <= int64_t{kMaxInlineCycles}) {
      if (delay.restart_wdt) {
        w.Clrwdt();
        // CLRWDT takes one cycle of the asked time: 3 microseconds at 4 MHz become CLRWDT and two
        // NOPs. For a zero delay cycles drops to -1, and the CLRWDT stands alone.
        --cycles;
      }
      if (cycles > 0) EmitDelayCycles(w, static_cast<uint32_t>(cycles));
      EmitValueRecord(code);
      return;
    }
    if (delay.restart_wdt) {
      w.Clrwdt();
      --v;
    }
  }
  // 2500 is split into 2 milliseconds here and 500 microseconds for the code below; 300000 becomes
  // 300 milliseconds, looped as 2 x 150.
  if (v > 999) {
    // Whole milliseconds; more than a byte's worth loop like a DELAY_MS constant.
    EmitMillisecondCalls(lib, code, arg, v / 1000);
    v %= 1000;
  }
  const double cycles_per_us = delay.clock / 4000000.0;
  if (v > 255) {
    uint32_t outer = 0, inner = 0;
    // The loop around each call costs time too, so about three cycles' worth of microseconds comes
    // off the inner count: Nearest(3 / 5) = 1 at 20 MHz.
    const uint32_t adjust = static_cast<uint32_t>(Nearest(3.0 / cycles_per_us));
    SplitDelayCount(static_cast<uint32_t>(v), outer, inner, adjust);
    EmitRoutineLoop(lib, code, delay.us_routine, outer, ConstantLike(arg, inner));
    // Each turn is credited with more than its inner count, so v can go negative. At 20 MHz, 500
    // splits into 2 x 249 and leaves 500 - 2 * 263 = -26, for which nothing more is emitted.
    v -= int64_t{outer} * (inner + 14);
  }
  const int64_t c = static_cast<int64_t>(Nearest(static_cast<double>(v) * cycles_per_us));
  // By now v fits the routine's byte. Remainders of up to 50 cycles are made inline instead of
  // paying for a call.
  if (c > 50) {
    CallRoutine(lib, code, delay.us_routine, ConstantLike(arg, v));
    return;
  }
  {
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    if (c > 5) {
      const uint16_t loop = w.NewLabel();
      // With k turns the load and loop last 3k + 1 cycles, so the wait is within a cycle of c: 20
      // gives 6 turns and 19 cycles.
      w.Literal(op::MOVLW, static_cast<uint8_t>(c / 3));
      w.I(op::MOVWF, CodeWriter::Pseudo(0));
      w.Place(loop);
      w.I(op::DECFSZ_F, CodeWriter::Pseudo(0));
      w.Branch(loop);
    } else if (v > 0) {
      w.Nops(static_cast<uint32_t>(c));
    }
  }
  EmitValueRecord(code);
}

void BuiltinDelayMs(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND& arg = args[0];
  const DelayOptions& delay = Delay(lib);
  if (IsSimpleVariable(arg)) {
    CallRoutine(lib, code, delay.ms_routine, arg);
    return;
  }
  if (arg.Kind != kOpConst) throw jx::fe::Ecerror(kErrSimpleValue, "");
  const int64_t v = ConstantValue(arg);
  const int64_t cycles = (int64_t{delay.clock / 1000} * v) / 4;
  // The choice depends on cycles, not on the count: 1 millisecond is 500 cycles at 2 MHz and stays
  // inline, but 1000 cycles at 4 MHz and calls the routine.
  if (cycles <= int64_t{kMaxInlineCycles}) {
    if (cycles > 0) {
      CodeWriter w(code, lib.Core(), lib.Context().labels);
      EmitDelayCycles(w, static_cast<uint32_t>(cycles));
    }
    EmitValueRecord(code);
    return;
  }
  EmitMillisecondCalls(lib, code, arg, v);
  EmitValueRecord(code);
}

}  // namespace jx::builtins
