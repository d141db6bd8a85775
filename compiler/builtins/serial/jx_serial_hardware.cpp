// The routines of a hardware stream that needs more than a register access (parity, an enable
// pin, interrupts held off, receive errors), and the inline forms that write or read the UART
// registers in place of a call.
#include "compiler/builtins/serial/jx_serial.h"
#include "compiler/builtins/serial/jx_serial_shared.h"
#include "compiler/builtins/writer/jx_routine_support.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/frontend/context/jx_context.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;
using serial::Current;

namespace {

// Waits for the transmitter (TXIF), restarting the watchdog when the stream asks.
void WaitForTransmitter(CodeWriter& w, const Rs232Stream& s) {
  const uint16_t wait = w.NewLabel();
  w.Place(wait);
  // Inside the loop, so a long wait for a slow baud rate restarts the watchdog on each pass
  // instead of once.
  if (s.restart_wdt) w.Clrwdt();
  w.BitAt(op::BTFSS, s.tbe_flag_bit);
  w.Goto(wait);
}

// TX9D (TXSTA bit 0) := bit 0 of the byte at NINTH.
void CopyNinthBit(CodeWriter& w, const Rs232Stream& s, const OPERAND& ninth) {
  // Two opposite skip tests write TX9D exactly once, with no use of W; the inline putc relies on
  // that, as its low byte already waits in W. BitAt takes register * 8 + bit, so a TXSTA at 0x98
  // gives 0x4C0 for bit 0.
  w.Bit(op::BTFSS, ninth, 0);
  w.BitAt(op::BCF, s.txsta * 8u);
  w.Bit(op::BTFSC, ninth, 0);
  w.BitAt(op::BSF, s.txsta * 8u);
}

}  // namespace

// Builds the stream's send routine on first request; later requests only record its name in the
// stream. The generated code works out parity first, waits for TXIF, sets the ninth bit and loads
// TXREG last, because that load starts the transfer and takes TX9D with it.
void MakePutcHardwareRoutine(BuiltinLibrary& lib, uint16_t line) {
  Rs232Stream& s = Current(lib);
  bool is_new = false;
  const uint16_t name = serial::StreamRoutine(lib, "PUTCHAR_BIU_" + Dec(s.serial), is_new);
  s.putc_routine = name;
  s.hw_putc_made = true;
  if (!is_new) return;
  const uint16_t p = DeclareRoutine(lib, name, 1, s.long_data ? kTypeWord : kTypeByte);
  EXPR_RECORD code;
  InitFunctionCode(code);
  {
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    PortIo& ports = lib.Ports();
    const OPERAND value = CodeWriter::Var(p);
    const bool parity = s.parity != 'N';
    if (s.enable_pin != 0xFFFF) w.Outside([&] { ports.EmitOutputHigh(code, s.enable_pin); });
    uint8_t t = 0;
    if (parity) {
      t = TakeScratch(lib, code, kTypeByte);
      const uint16_t loop = w.NewLabel();
      // Bit 0 of the scratch byte collects the XOR of the low s.bits bits, one per rotation; its
      // other bits are leftovers. For 0x43 (three ones) it ends as 1 with even parity, and as 0
      // with odd, which starts from 1.
      w.Literal(op::MOVLW, s.bits);
      w.I(op::MOVWF, CodeWriter::Pseudo(1));
      w.I(op::CLRF, CodeWriter::Temp(t));
      if (s.parity == 'O') w.I(op::INCF_F, CodeWriter::Temp(t));
      w.I(op::MOVF_W, value);
      w.I(op::MOVWF, CodeWriter::Pseudo(0));
      w.Place(loop);
      w.I(op::MOVF_W, CodeWriter::Pseudo(0));
      w.I(op::XORWF_F, CodeWriter::Temp(t));
      w.I(op::RRCF_F, CodeWriter::Pseudo(0));
      w.I(op::DECFSZ_F, CodeWriter::Pseudo(1));
      w.Goto(loop);
    }
    WaitForTransmitter(w, s);
    if (parity) {
      // Seven data bits leave room for parity in bit 7 of the byte itself; otherwise it travels as
      // TX9D, cleared first and set again only for a 1.
      if (s.bits == 7) {
        w.Bit(op::BTFSC, CodeWriter::Temp(t), 0);
        w.Bit(op::BSF, value, 7);
      } else {
        w.Literal(op::MOVLW, 0xFE);
        w.I(op::ANDWF_F, CodeWriter::Reg(s.txsta));
        w.Bit(op::BTFSC, CodeWriter::Temp(t), 0);
        w.BitAt(op::BSF, s.txsta * 8u);
      }
    }
    // For a word such as 0x141 the high byte supplies the ninth bit, 1, and TXREG gets 0x41.
    if (s.long_data) CopyNinthBit(w, s, CodeWriter::Var(p, 1));
    w.I(op::MOVF_W, value);
    w.Move(CodeWriter::Reg(s.txreg), NewOpW());
    if (s.enable_pin != 0xFFFF) {
      // The enable pin drops once the last bit has left the shift register (TRMT).
      const uint16_t shift = w.NewLabel();
      // TRMT still reads set until the byte moves from TXREG to the shift register; the
      // instructions before the loop keep the first test from seeing that old state.
      w.Plain(op::NOP);
      w.Outside([&] { ports.EmitOutputHigh(code, s.enable_pin); });
      w.Place(shift);
      w.BitAt(op::BTFSS, s.txsta * 8u + 1);
      w.Goto(shift);
      w.Outside([&] { ports.EmitOutputLow(code, s.enable_pin); });
    }
    w.Flush();
  }
  DefineRoutine(lib, name, s.long_data ? 2 : 1, code, line);
}

// Builds the stream's receive routine once, like its putc counterpart. The byte is kept in
// Pseudo(1), a ninth bit in Pseudo(2), and the receive status in the shared errors variable.
void MakeGetcHardwareRoutine(BuiltinLibrary& lib, uint16_t line) {
  Rs232Stream& s = Current(lib);
  bool is_new = false;
  const uint16_t name = serial::StreamRoutine(lib, "GETCH_BIU_" + Dec(s.serial), is_new);
  s.getc_routine = name;
  s.hw_getc_made = true;
  if (!is_new) return;
  const uint16_t errors = serial::ErrorsVariable(lib);
  DeclareRoutine(lib, name, 0, kTypeByte);
  EXPR_RECORD code;
  InitFunctionCode(code);
  {
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    const OPERAND errs = CodeWriter::Var(errors);
    const uint16_t wait = w.NewLabel(), no_overrun = w.NewLabel();
    w.Place(wait);
    if (s.restart_wdt) w.Clrwdt();
    w.BitAt(op::BTFSS, s.rda_flag_bit);
    w.Goto(wait);
    // RCSTA must be copied before RCREG is read: the read advances the receive FIFO, and the
    // framing error and ninth bit of this byte would be lost.
    w.I(op::MOVF_W, CodeWriter::Reg(s.rcsta));
    w.I(op::MOVWF, errs);
    if (s.long_data) {
      w.Literal(op::MOVLW, 1);
      w.I(op::ANDWF_W, CodeWriter::Reg(s.rcsta));
      w.I(op::MOVWF, CodeWriter::Pseudo(2));
    }
    w.I(op::MOVF_W, CodeWriter::Reg(s.rcreg));
    w.I(op::MOVWF, CodeWriter::Pseudo(1));
    if (s.parity != 'N') {
      // Bit 0 of rs232_errors becomes 1 for a parity error.
      const uint8_t t = TakeScratch(lib, code, kTypeByte), c = TakeScratch(lib, code, kTypeByte);
      const uint16_t loop = w.NewLabel();
      // With seven bits the parity bit is inside the byte, so bit 0 starts at 0; with eight it
      // holds the received ninth bit, to be compared below.
      if (s.bits == 7) w.Bit(op::BCF, errs, 0);
      // All eight bits count here, since bit 7 is either data or the received parity. The counter
      // is a scratch byte because Pseudo(1) holds the character.
      w.Literal(op::MOVLW, 8);
      w.I(op::MOVWF, CodeWriter::Temp(c));
      w.I(op::CLRF, CodeWriter::Temp(t));
      if (s.parity == 'O') w.I(op::INCF_F, CodeWriter::Temp(t));
      w.I(op::MOVF_W, CodeWriter::Pseudo(1));
      w.I(op::MOVWF, CodeWriter::Pseudo(0));
      w.Place(loop);
      w.I(op::MOVF_W, CodeWriter::Pseudo(0));
      w.I(op::XORWF_F, CodeWriter::Temp(t));
      w.I(op::RRCF_F, CodeWriter::Pseudo(0));
      w.I(op::DECFSZ_F, CodeWriter::Temp(c));
      w.Goto(loop);
      // Only bit 0 of the errors changes. With even parity and eight bits, 0x43 computes 1: a
      // received ninth bit of 1 gives 0, one of 0 gives 1, an error.
      w.Literal(op::MOVLW, 1);
      w.I(op::ANDWF_W, CodeWriter::Temp(t));
      w.I(op::XORWF_F, errs);
      if (s.bits == 7) w.Bit(op::BCF, CodeWriter::Pseudo(1), 7);
      ReleaseScratch(lib, code, c, kTypeByte);
      ReleaseScratch(lib, code, t, kTypeByte);
    }
    // An overrun stops the receiver until CREN is toggled.
    w.Bit(op::BTFSS, errs, 1);
    w.Goto(no_overrun);
    // Bit 4 is CREN. The test used the saved copy, so the overrun stays visible to the program
    // after the receiver restarts.
    w.BitAt(op::BCF, s.rcsta * 8u + 4);
    w.BitAt(op::BSF, s.rcsta * 8u + 4);
    w.Place(no_overrun);
    w.Plain(op::NOP);
  }
  DefineRoutine(lib, name, 0, code, line);
}

// Emits the send sequence in place of a call. It returns false, with nothing added to the code,
// unless the routine is the inline marker and a current stream allows it.
bool EmitInlinePutc(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t routine,
                    const OPERAND& first) {
  const StreamTable& table = lib.Use().serial;
  if (routine != kInlinePutc || table.current == 0) return false;
  const Rs232Stream& s = table.Current();
  if (!s.InlinePutc()) return false;
  CodeWriter w(code, lib.Core(), lib.Context().labels);
  // The value is loaded before the wait, which leaves W alone; for a word the high byte is then
  // read from Pseudo(3).
  w.Move(s.long_data ? NewOpWTyped(kTypeWord) : NewOpW(), first);
  WaitForTransmitter(w, s);
  if (s.long_data) CopyNinthBit(w, s, CodeWriter::Pseudo(3));
  w.Move(CodeWriter::Reg(s.txreg), NewOpW());
  return true;
}

}  // namespace jx::builtins
