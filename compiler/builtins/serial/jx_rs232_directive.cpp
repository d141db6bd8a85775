// #USE RS232: the stream's options, the choice between the part's UART and bit-banged software,
// the UART's baud divisor and the names of the streams.
#include <cmath>

#include "compiler/builtins/delay/jx_delay.h"
#include "compiler/builtins/serial/jx_serial.h"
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

using jx::fe::Ecerror;

// A name defined as a global constant (a stream name, STDIN, STDOUT, STDERR).
void DefineOptionConstant(BuiltinLibrary& lib, const std::string& name, uint32_t value) {
  // DefineConstant reports failure through STATUS instead of throwing; any code but kNoError is
  // raised here, so a failed definition ends the directive.
  uint8_t status = kNoError;
  lib.Context().ids.DefineConstant(lib.InternName(name), static_cast<uint16_t>(value), status);
  if (status != kNoError) throw Ecerror(status, "");
}

// The next option value: a number up to "," or ")"; DELIMITER gets the character that ended it.
uint32_t OptionValue(std::string& text, char& delimiter) {
  std::string word;
  // The terminator goes back to the caller because its loop stops on ")". In "BAUD=9600,ERRORS)"
  // the value is 9600 and the "," keeps the loop going to ERRORS.
  NextOptionWord(text, ",)", delimiter, word);
  return ParseOptionNumber(word, "");
}

// A pin option's value must name a pin of the part.
uint16_t PinValue(BuiltinLibrary& lib, uint32_t pin) {
  const DeviceModel& model = lib.Model();
  // A pin number is a bit address, register times 8 plus bit: 0x7C32 is bit 2 of register 0xF86.
  const uint32_t reg = pin / 8;
  // The range test matters because the cast on return keeps 16 bits: 65586 would otherwise come
  // out as pin 50.
  if (pin > 0xFFFF || model.PortLetterOfAddress(reg) == '@' ||
      !model.PortPinExists(reg, static_cast<int>(pin & 7)))
    throw Ecerror(kErrUseRange, "Not a valid pin: " + Dec(pin));
  return static_cast<uint16_t>(pin);
}

// Each directive calls this, and the test on the PUTCHAR handler lets only the first call register
// the names and install the inline transmit hook. The hook holds LIB by reference, so the library
// has to outlive it.
void RegisterSerialBuiltins(BuiltinLibrary& lib) {
  if (lib.IsBuiltinHandlerRegistered(BuiltinPutchar)) return;
  // Library calls of an inline hardware stream's transmit write the UART in place.
  lib.Calls().SetInlineOutput([&lib](EXPR_RECORD& code, uint16_t routine, const OPERAND& first) {
    return EmitInlinePutc(lib, code, routine, first);
  });
  // putc and getc are the same built-ins as putchar and getch.
  lib.RegisterBuiltin(BuiltinPutchar, "PUTCHAR", 0x21);
  lib.RegisterBuiltin(BuiltinPutchar, "PUTC", 0x21);
  lib.RegisterBuiltin(BuiltinPuts, "PUTS", 0x21);
  lib.RegisterBuiltin(BuiltinGetch, "GETCH", 0x10);
  lib.RegisterBuiltin(BuiltinGetch, "GETC", 0x10);
  lib.RegisterBuiltin(BuiltinGets, "GETS", 0x31);
  lib.RegisterBuiltin(BuiltinKbhit, "KBHIT", 0x10);
}

// Called only for hardware streams, so software streams alone do not bring in these two names.
void RegisterUartBuiltins(BuiltinLibrary& lib) {
  if (lib.IsBuiltinHandlerRegistered(BuiltinSetUartSpeed)) return;
  lib.RegisterBuiltin(BuiltinSetUartSpeed, "SET_UART_SPEED", 0x21);
  lib.RegisterBuiltin(BuiltinSetUartSpeed, "SETUP_UART", 0x21);
}

// Empty code is not handed over, and without a hook the code is dropped silently.
void AddStartup(BuiltinLibrary& lib, const EXPR_RECORD& code) {
  if (code.Count > 0 && lib.Hooks().add_startup_code) lib.Hooks().add_startup_code(code);
}

// The option words of one directive into STREAM.
void ParseStreamOptions(BuiltinLibrary& lib, Rs232Stream& s, uint8_t number, std::string& text) {
  StreamTable& table = lib.Use().serial;
  char delimiter = 0;
  // Options take effect in the order written, so a later one overrides an earlier one: BAUD after
  // DEBUGGER replaces the 2400 set there. The loop ends at ")" or when the text runs out; what
  // follows ")" is left for CheckEndOfDirective.
  while (!text.empty()) {
    std::string word;
    delimiter = 0;
    NextOptionWord(text, "=,)", delimiter, word);
    const bool valued = delimiter == '=';
    if (valued && word == "BAUD") {
      s.baud = OptionValue(text, delimiter);
      // Every bit time and divisor divides by the baud rate.
      if (s.baud == 0) throw Ecerror(kErrUseRange, "Bad baud rate: 0");
    } else if (valued && word == "XMIT") {
      s.xmit_pin = PinValue(lib, OptionValue(text, delimiter));
    } else if (valued && word == "RCV") {
      s.rcv_pin = PinValue(lib, OptionValue(text, delimiter));
    } else if (valued && word == "ENABLE") {
      s.enable_pin = PinValue(lib, OptionValue(text, delimiter));
    } else if (valued && word == "RETURN") {
      s.return_pin = PinValue(lib, OptionValue(text, delimiter));
    } else if (valued && word == "BITS") {
      const uint32_t bits = OptionValue(text, delimiter);
      // Nine bits pass here whatever the parity, since PARITY may come later in the list;
      // ParseUseRs232 rejects the combination once all options are read.
      if (bits > 9) throw Ecerror(kErrUseRange, "Too many bits");
      if (bits < 5) throw Ecerror(kErrUseRange, "Too few bits");
      s.bits = static_cast<uint8_t>(bits);
    } else if (valued && word == "STREAM") {
      std::string name;
      NextOptionWord(text, ",)", delimiter, name);
      // The name becomes a constant equal to the stream number, which is the form
      // SelectStreamArgument accepts. STDOUT, STDIN and STDERR also redirect the table's defaults.
      DefineOptionConstant(lib, name, number);
      if (name == "STDOUT") table.stdout_stream = number;
      if (name == "STDIN") table.stdin_stream = number;
      if (name == "STDERR") table.stderr_stream = number;
      s.named = true;
    } else if (valued && word == "PARITY") {
      std::string parity;
      NextOptionWord(text, ",)", delimiter, parity);
      if (parity != "E" && parity != "N" && parity != "O")
        throw Ecerror(kErrUseRange, "Bad Parity: " + parity);
      s.parity = parity[0];
    } else if (!valued && word == "RESTART_WDT") {
      s.restart_wdt = true;
    } else if (!valued && word == "MULTI_MASTER") {
      s.multi_master = s.collision_check = true;
    } else if (!valued && word == "INVERT") {
      s.not_inverted = false;
    } else if (!valued && word == "DEBUGGER") {
      if (lib.Model().IsIcdMode()) {
        s.baud = 2400;
        s.parity = 'N';
        s.xmit_pin = s.rcv_pin = lib.Model().PinNameToBitAddress("B3");
        s.debugger = true;
      } else {
        s.xmit_pin = s.rcv_pin = 0;  // a stream without pins: its routines only move the byte
      }
    } else if (!valued && word == "BRGH1OK") {
      s.brgh1_ok = true;
    } else if (!valued && word == "SAMPLE_EARLY") {
      s.sample_early = true;
    } else if (!valued && word == "FORCE_SW") {
      s.force_sw = true;
    } else if (!valued && word == "ERRORS") {
      s.errors = true;
    } else if (!valued && word == "FLOAT_HIGH") {
      s.float_high = true;
    } else if (!valued && word == "MBUS5") {
      s.mbus5 = true;
    } else if (!valued && word == "LONG_DATA") {
      s.long_data = true;
    } else if (!valued && word == "DISABLE_INTS") {
      s.disable_ints = true;
    } else if (word.empty() && delimiter == ')') {
      // an empty option list
    } else {
      // A known word in the wrong form ends here too: BAUD without "=" or ERRORS with it matches
      // no branch above.
      throw Ecerror(kErrUseRange, "\"" + word + "\"");
    }
    if (delimiter == ')') break;
  }
}

// The UART registers of a hardware stream.
void ChooseUart(BuiltinLibrary& lib, Rs232Stream& s) {
  // The addresses are settled in layers, each overriding the one before: core default, baud
  // control kind, position of the TBE flag, second UART. Reordering them would let a general
  // default replace a special address. The pins must already be parsed, as RCV decides the last
  // layer.
  const DeviceModel& model = lib.Model();
  const bool pic18 = lib.Core().pic18;
  s.hardware = true;
  s.interrupt_name = "RDA";
  if (pic18) {
    s.rcsta = 0xFAB, s.txreg = 0xFAD, s.rcreg = 0xFAE, s.txsta = 0xFAC, s.spbrg = 0xFAF;
    s.baud_ctl = 0xFB8;
  } else {
    s.rcsta = 0x18, s.txreg = 0x19, s.rcreg = 0x1A, s.txsta = 0x98, s.spbrg = 0x99;
    s.baud_ctl = 0x11;
  }
  switch (model.GetUartBaudControlKind()) {
    case 5: s.baud_ctl = 0xFAA; break;
    case 8: s.baud_ctl = 0x9B; break;
    case 6:
    case 7: s.baud_ctl = 0xF7E; break;
    default: break;
  }
  const uint64_t set = model.GetDeviceInterruptSet();
  auto flag = [&](const char* name) -> uint16_t {
    const int slot = lib.Interrupts().FindInterruptByName(name, set);
    // An interrupt the part does not list gives 0; for TBE the bit test below then fails and the
    // registers chosen so far stay.
    return slot == interrupts::kNotFound ? 0 : lib.Interrupts().GetInterruptFlagBit(slot);
  };
  s.rda_flag_bit = flag("RDA");
  s.tbe_flag_bit = flag("TBE");
  if ((s.tbe_flag_bit & 7) == 1) {
    s.spbrg = 0x13, s.txreg = 0x15, s.rcreg = 0x14, s.txsta = 0x16, s.rcsta = 0x17;
  }
  if (pic18 && model.DeviceHasUart2()) {
    s.baud_ctl = 0xF7E;
    if (s.rcv_pin == 0x7C32) {  // pin G2: the second UART
      s.rcsta = 0xF6B, s.txreg = 0xF6D, s.rcreg = 0xF6E, s.txsta = 0xF6C, s.spbrg = 0xF6F;
      // Both flags lie in register 0xFA4, at bits 5 and 4.
      s.rda_flag_bit = 0x7D25, s.tbe_flag_bit = 0x7D24;
      s.interrupt_name = "RDA2";
      s.baud_ctl = 0xF7C;
    }
  }
}

}  // namespace

// Works out the nearest register value and its error for the divisors 64, 16 and 4, then emits the
// writes for the pick. At 20 MHz and 9600 baud, 64 gives value 32 with error 14 (1.4 %) and 16
// gives value 129 with error 2. It reads the current stream and its baud, so callers set both
// first, and the baud must not be 0.
void EmitUartSetup(BuiltinLibrary& lib, EXPR_RECORD& code, bool enable_receiver) {
  const Rs232Stream& s = lib.Use().serial.Current();
  const double clock = lib.Use().delay.clock;
  struct Choice {
    uint32_t k;
    uint32_t value;
    uint32_t error;  // tenths of a percent
  };
  auto choice = [&](uint32_t k) {
    Choice c{k, 255, 0};
    const double v = Nearest(clock / (double(s.baud) * k) - 1);
    // A value outside 0 to 255 stays 255 and the error is computed from that, so an unreachable
    // rate shows as a large error, not a wrapped divisor. At 20 MHz and 9600 baud, k = 4 would
    // need 520; with 255 the rate is 19531 and the error 1034.
    if (v >= 0 && v <= 255) c.value = static_cast<uint32_t>(v);
    const double actual = Nearest(clock / ((c.value + 1.0) * k));
    c.error = static_cast<uint32_t>(Nearest(1000.0 * std::fabs(actual - s.baud) / s.baud));
    return c;
  };
  const Choice c64 = choice(64), c16 = choice(16), c4 = choice(4);
  Choice chosen = c64;
  // The 16 divisor counts only when brgh1_ok holds, by default on parts without erratum 0 or
  // through BRGH1OK. On a tie 64 stays.
  if (s.brgh1_ok && c64.error > c16.error) chosen = c16;
  CodeWriter w(code, lib.Core(), lib.Context().labels);
  const uint8_t kind = lib.Model().GetUartBaudControlKind();
  // Bit 3 of the baud control register is written either way, because SET_UART_SPEED can run this
  // code after an earlier rate has set it. The second UART of a kind 7 part is left out and so
  // never gets divisor 4.
  if (kind != 0 && !(kind == 7 && s.rcsta == 0xF6B)) {
    if (chosen.error <= c4.error) {
      w.BitAt(op::BCF, s.baud_ctl * 8u + 3);
    } else {
      chosen = c4;
      w.BitAt(op::BSF, s.baud_ctl * 8u + 3);
    }
  }
  if (chosen.error > 30) throw Ecerror(kErrBaudRange, "");
  w.Literal(op::MOVLW, static_cast<uint8_t>(chosen.value));
  w.I(op::MOVWF, CodeWriter::Reg(s.spbrg));
  if (chosen.k == 4) {
    w.Literal(op::MOVLW, static_cast<uint8_t>(chosen.value >> 8));
    w.I(op::MOVWF, CodeWriter::Reg(kind == 6 || kind == 7 ? s.baud_ctl + 1 : s.spbrg + 1));
  }
  const uint8_t nine = s.NineBitFrame() ? 0x40 : 0;
  // The terms use separate bits, so adding them acts as OR: divisor 16 with a nine-bit frame gives
  // 0x22 + 0x04 + 0x40 = 0x66.
  w.Literal(op::MOVLW, static_cast<uint8_t>(0x22 + (chosen.k != 64 ? 0x04 : 0) + nine));
  w.I(op::MOVWF, CodeWriter::Reg(s.txsta));
  // SET_UART_SPEED passes false, so a new rate leaves the receive control register, and the on or
  // off state in it, as the program last set it.
  if (enable_receiver) {
    w.Literal(op::MOVLW, static_cast<uint8_t>(0x90 + nine));
    w.I(op::MOVWF, CodeWriter::Reg(s.rcsta));
  }
}

// Claims the next stream, reads the options over its defaults, then generates its routines and
// start-up code. The stream becomes current at once because EmitUartSetup and the routine makers
// work on the current stream. Numbers start at 1, as 0 in the table means that no stream is chosen
// yet.
void ParseUseRs232(BuiltinLibrary& lib, std::string& text, uint16_t line) {
  StreamTable& table = lib.Use().serial;
  if (table.count >= StreamTable::kMaxStreams)
    throw Ecerror(kErrLimitReached, "More than " + Dec(StreamTable::kMaxStreams) + " streams");
  const uint8_t number = ++table.count;
  table.current = number;
  if (table.stdin_stream == 0) table.stdin_stream = number;
  if (table.stdout_stream == 0) table.stdout_stream = number;
  Rs232Stream& s = table.streams[number];
  s = Rs232Stream{};
  s.serial = table.next_serial++;
  s.brgh1_ok = !lib.Model().DeviceHasErratum(0);
  s.xmit_pin = lib.Model().PinNameToBitAddress("A0");
  s.rcv_pin = lib.Model().PinNameToBitAddress("A1");
  if (lib.Use().delay.clock == 0) throw Ecerror(kErrNeedDelay, "");

  ParseStreamOptions(lib, s, number, text);
  CheckEndOfDirective(text);
  if (s.HasPins()) RequirePinsOfThePart(lib, {{"XMIT", s.xmit_pin}, {"RCV", s.rcv_pin}});
  // Filled in after parsing, since RCV may follow RETURN in the list or be left to its default.
  if (s.return_pin == 0) s.return_pin = s.rcv_pin;
  RegisterSerialBuiltins(lib);
  s.hw_getc_made = s.hw_putc_made = false;
  s.putc_routine = s.getc_routine = kNoRoutine;
  if (s.enable_pin != 0xFFFF) {
    EXPR_RECORD startup;
    InitExprRecord(startup);
    lib.Ports().EmitOutputLow(startup, s.enable_pin);
    AddStartup(lib, startup);
  }

  const bool hardware = s.HasPins() && !s.force_sw && lib.Model().PinsAreHardwareUart(s.xmit_pin, s.rcv_pin);
  if (hardware) {
    if (!s.not_inverted) throw Ecerror(kErrUseRange, "H/W USART can not invert");
    if (s.float_high) throw Ecerror(kErrUseRange, "H/W USART can not float");
    if (s.multi_master) throw Ecerror(kErrUseRange, "H/W USART can not multi master");
  }
  if (s.bits == 9 && s.parity != 'N') throw Ecerror(kErrUseRange, "Too many bits");
  s.stream_key = (Dec(s.baud) + "_" + Dec(s.xmit_pin) + "_" + Dec(s.rcv_pin)).substr(0, 30);

  if (hardware) {
    ChooseUart(lib, s);
    RegisterUartBuiltins(lib);
    EXPR_RECORD startup;
    InitExprRecord(startup);
    EmitUartSetup(lib, startup, true);
    // Parity, an enable pin or masked interrupts need more than a plain register write per
    // character, so these streams get a routine.
    if (s.parity != 'N' || s.enable_pin != 0xFFFF || s.disable_ints)
      MakePutcHardwareRoutine(lib, line);
    else
      s.putc_routine = kInlinePutc;
    if (s.errors || s.disable_ints) MakeGetcHardwareRoutine(lib, line);
    AddStartup(lib, startup);
  } else {
    MakePutcSoftwareRoutine(lib, line);
    MakeGetcSoftwareRoutine(lib, line);
    // Puts the transmit line at its idle level before the first character, so that the other end
    // does not take the wrong level for a start bit.
    if (!s.float_high && s.HasPins()) {
      EXPR_RECORD startup;
      InitExprRecord(startup);
      if (s.not_inverted) lib.Ports().EmitOutputHigh(startup, s.xmit_pin);
      else lib.Ports().EmitOutputLow(startup, s.xmit_pin);
      AddStartup(lib, startup);
    }
  }

  // Runs before an unnamed stream takes over STDOUT below. With two unnamed directives, STDERR is
  // defined as 1 by the first, and the second takes STDIN and STDOUT but leaves STDERR alone.
  if (table.stdout_stream == number && table.stderr_stream == 0)
    DefineOptionConstant(lib, "STDERR", number);
  if (!s.named) {
    DefineOptionConstant(lib, "STDIN", number);
    DefineOptionConstant(lib, "STDOUT", number);
    table.stdin_stream = table.stdout_stream = number;
  }
}

void SelectStreamArgument(BuiltinLibrary& lib, const OPERAND& stream) {
  StreamTable& table = lib.Use().serial;
  // A non-constant argument is turned into 0, so it fails the same range test as a bad number.
  const int64_t n = stream.Kind == kOpConst ? ConstantValue(stream) : 0;
  if (n < 1 || n > table.count) throw Ecerror(kErrStreamRange, "");
  table.current = static_cast<uint8_t>(n);
}

}  // namespace jx::builtins
