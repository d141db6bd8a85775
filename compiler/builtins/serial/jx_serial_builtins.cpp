// PUTCHAR, PUTS, GETCH, GETS, KBHIT, SET_UART_SPEED and SETUP_UART.
#include "compiler/builtins/serial/jx_serial.h"
#include "compiler/builtins/serial/jx_serial_shared.h"
#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/builtins/strings/jx_string_output.h"
#include "compiler/builtins/writer/jx_routine_support.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;
using jx::fe::Ecerror;
using serial::Current;

namespace {

// Names the table default SelectStream falls back on when the call has no stream argument.
enum class Default { kStdin, kStdout };

// The stream a built-in works on: argument INDEX when the call gave it, else STDIN or STDOUT.
Rs232Stream& SelectStream(BuiltinLibrary& lib, const BuiltinArgs& args, size_t index,
                          Default fallback) {
  // Selecting has a lasting effect: it sets the table's current stream, which EmitReceive and
  // EmitUartSetup read later. Every built-in therefore selects before it emits code.
  StreamTable& table = lib.Use().serial;
  if (args.Count() > index) {
    SelectStreamArgument(lib, args[index]);
  } else {
    table.current = fallback == Default::kStdin ? table.stdin_stream : table.stdout_stream;
    // The defaults are 0 until a #USE RS232 has been read, so a call before any directive is
    // refused.
    if (table.current == 0) throw Ecerror(kErrStreamRange, "");
  }
  return table.Current();
}

uint16_t CharacterType(const Rs232Stream& s) { return s.long_data ? kTypeWord : kTypeByte; }

// FSR0 is a 16-bit register pair on PIC18 and a single byte on the other cores, so saving and
// restoring it must use the matching width.
OPERAND Fsr0Word(BuiltinLibrary& lib) {
  return NewOpAddrTyped(lib.Core().reg.fsr, lib.Core().pic18 ? kTypeWord : kTypeByte);
}

// The character of the current stream into W (a Word with its high byte in 0x1004 for a nine-
// bit stream). A call of the receive routine keeps FSR0 when SAVE_POINTER (the list still needs
// it, or GETS walks its buffer with it).
void EmitReceive(BuiltinLibrary& lib, EXPR_RECORD& code, bool save_pointer) {
  const Rs232Stream& s = Current(lib);
  const uint16_t type = CharacterType(s);
  CodeWriter w(code, lib.Core(), lib.Context().labels);
  // Without a receive routine the wait is emitted in place: the loop repeats until the receive
  // flag is set, when BTFSS skips the jump back.
  if (s.InlineGetc()) {
    const uint16_t wait = w.NewLabel();
    w.Place(wait);
    // Cleared inside the loop, because the wait for a character can outlast the watchdog period.
    if (s.restart_wdt) w.Clrwdt();
    w.BitAt(op::BTFSS, s.rda_flag_bit);
    w.Goto(wait);
    w.Place(w.NewLabel());
    w.Flush();
    // The ninth bit must be read before the data register, since reading that register moves the
    // UART on to the next character and its ninth bit.
    if (s.long_data) {
      w.Literal(op::MOVLW, 1);
      w.I(op::ANDWF_W, CodeWriter::Reg(s.rcsta));
      w.I(op::MOVWF, CodeWriter::Pseudo(3));
    }
    w.I(op::MOVF_W, CodeWriter::Reg(s.rcreg));
    w.Outside([&] { PushWResult(code, type); });
    return;
  }
  uint8_t saved = 0;
  OPERAND keep;
  if (save_pointer) {
    saved = TakeScratch(lib, code, kTypeWord);
    keep = CodeWriter::Temp(saved);
    keep.VType = lib.Core().pic18 ? kTypeWord : kTypeByte;
    w.Move(keep, Fsr0Word(lib));
  }
  w.Outside([&] {
    CallRoutine(lib, code, s.getc_routine, NewOpNone(), NewOpNone(),
                NewOpAddrTyped(kPseudo2, type));
  });
  // The pointer is restored before the result is loaded, as the restore may pass through W and
  // would destroy a character already there.
  if (save_pointer) w.Move(Fsr0Word(lib), keep);
  w.Move(NewOpWTyped(type), NewOpAddrTyped(kPseudo2, type));
  w.Outside([&] { PushWResult(code, type); });
}

// The bytes of the array an address argument names from its offset on; 0 when unknown.
uint32_t BufferSize(BuiltinLibrary& lib, const OPERAND& buffer) {
  if (buffer.Kind != kOpVarAddress) return 0;
  const auto& ids = lib.Context().ids;
  const uint16_t id = static_cast<uint16_t>(buffer.Value);
  if (id == 0 || id > ids.Count() || !(ids.Rec(id).Attributes & (1u << 6))) return 0;
  const uint32_t bytes = ids.GetIdentifierSizeBits(id) / 8;
  // A 20-byte array addressed from offset 5 leaves 15 bytes. An offset at or past the end gives 0,
  // which GETS treats as unbounded, not as full.
  return bytes > buffer.Offset ? bytes - buffer.Offset : 0;
}

}  // namespace

void BuiltinPutchar(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND& c = args[0];
  const Rs232Stream& s = SelectStream(lib, args, 1, Default::kStdout);
  if (c.Kind != kOpConst && c.Kind != kOpVar && c.Kind != kOpAddr && c.Kind != kOpDyn &&
      c.Kind != kOpW)
    throw Ecerror(kErrNumericExpected, "");
  // The inline form is tried first; it appends nothing and returns false when the stream has a
  // real routine, so exactly one of the two emits the character.
  if (!EmitInlinePutc(lib, code, s.putc_routine, c)) CallRoutine(lib, code, s.putc_routine, c);
  EmitValueRecord(code);
}

void BuiltinPuts(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND& text = args[0];
  const Rs232Stream& s = SelectStream(lib, args, 1, Default::kStdout);
  EmitStringArgument(lib, code, s.putc_routine, text);
  // Ends the line with carriage return and line feed. On an inline stream these calls are turned
  // into UART writes by the hook that RegisterSerialBuiltins installs.
  CallRoutine(lib, code, s.putc_routine, NewOpConst8(13));
  CallRoutine(lib, code, s.putc_routine, NewOpConst8(10));
  EmitValueRecord(code);
}

void BuiltinGetch(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  SelectStream(lib, args, 0, Default::kStdin);
  // A nonzero IndirectIndex means the code list still relies on FSR0, which a called receive
  // routine could change.
  EmitReceive(lib, code, code.IndirectIndex != 0);
}

void BuiltinGets(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND& buffer = args[0];
  if (args.Count() >= 3) SelectStreamArgument(lib, args[2]);
  const Rs232Stream& s = SelectStream(lib, args, 1, Default::kStdin);
  if (buffer.Kind == kOpConst || buffer.Kind == kOpStr) throw Ecerror(kErrExpectLvalue, "");
  // Characters go into the buffer until a carriage return, which becomes the terminating 0. An
  // array's size bounds the text: once it is full, further characters overwrite its last byte,
  // where the terminator ends up.
  const uint32_t size = BufferSize(lib, buffer);
  // The counter starts at size - 1, so a 256-byte buffer still fits a byte counter with 255.
  const uint16_t counter_type = size > 256 ? kTypeWord : kTypeByte;
  const uint8_t counter = size > 0 ? TakeScratch(lib, code, counter_type) : 0;
  OPERAND left = CodeWriter::Temp(counter);
  left.VType = counter_type;
  CodeWriter w(code, lib.Core(), lib.Context().labels);
  const OPERAND pointer = Fsr0Word(lib);
  const uint16_t next = w.NewLabel(), again = w.NewLabel(), done = w.NewLabel();
  code.IndirectIndex = 0;
  w.Move(NewOpAddrTyped(lib.Core().reg.fsr, kTypeBytePointer), buffer);
  if (size > 0) w.Move(left, NewOpConstTyped(size - 1, counter_type));
  // The pointer starts one before the buffer because each pass through "next" increments it before
  // storing.
  w.Outside([&] { EmitUnaryOp(code, kDec, pointer); });
  w.Place(next);
  w.Outside([&] { EmitUnaryOp(code, kInc, pointer); });
  w.Place(again);
  w.Outside([&] { EmitReceive(lib, code, !s.InlineGetc()); });
  // The character is stored before it is tested, because loading the literal 13 overwrites W; the
  // comparison then reads it back from the buffer.
  w.Move(w.Indirect(), s.InlineGetc() ? NewOpW() : CodeWriter::Pseudo(1));
  w.Literal(op::MOVLW, 13);
  w.I(op::SUBWF_W, w.Indirect());
  w.SkipIfNotZero();
  w.Goto(done);
  // With size 4 the counter starts at 3. Three characters fill bytes 0 to 2 and bring it to 0; the
  // fourth goes into byte 3 and jumps to "again", which skips the increment, so later ones land
  // there as well. The carriage return also ends up in byte 3 and is cleared, leaving three
  // characters and the 0.
  if (size > 0) {
    // A full buffer keeps its last byte for the terminator.
    if (counter_type == kTypeWord) {
      // A word has no single zero test, so both bytes are ORed in W; the byte case moves the
      // counter onto itself just to set the zero flag.
      w.I(op::MOVF_W, CodeWriter::Temp(counter));
      w.I(op::IORWF_W, CodeWriter::Temp(counter, 1));
    } else {
      w.I(op::MOVF_F, CodeWriter::Temp(counter));
    }
    w.SkipIfNotZero();
    w.Goto(again);
    w.Outside([&] { EmitUnaryOp(code, kDec, left); });
  }
  w.Goto(next);
  w.Place(done);
  w.I(op::CLRF, w.Indirect());
  w.Outside([&] { EmitValueRecord(code); });
}

void BuiltinKbhit(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const Rs232Stream& s = SelectStream(lib, args, 0, Default::kStdin);
  if (!s.HasPins()) {
    // A stream without pins has no line to test, so the result is the constant 1.
    NewCodeRecord(code);
    code.Last().Dest = NewOpConst8(1);
    return;
  }
  const uint16_t on_false = lib.NewLabel(), on_true = lib.NewLabel();
  if (s.hardware) {
    const int slot = lib.Interrupts().FindInterruptByName(s.interrupt_name,
                                                         lib.Model().GetDeviceInterruptSet());
    // The flag stored by ChooseUart serves when the interrupt name is not found, for example bit
    // 0x7D25 for the second UART.
    const uint32_t flag = slot == interrupts::kNotFound ? s.rda_flag_bit
                                                         : lib.Interrupts().GetInterruptFlagBit(slot);
    EmitBinaryOp(code, kBitTest, BitOperand(flag), NewOpLabel(on_false), NewOpLabel(on_true));
  } else {
    // A start bit pulls the line low (high when inverted).
    EmitBinaryOp(code, s.not_inverted ? kNotBitTest : kBitTest, BitOperand(s.rcv_pin),
                 NewOpLabel(on_false), NewOpLabel(on_true));
  }
}

// Small constants are commands and the rest are baud rates. Since 0 switches the UART off, it
// never reaches the baud calculation, which divides by the rate.
void BuiltinSetUartSpeed(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                         uint16_t) {
  const OPERAND& v = args[0];
  Rs232Stream& s = SelectStream(lib, args, 1, Default::kStdin);
  if (v.Kind != kOpConst) throw Ecerror(kErrNumericExpected, "");
  // A software stream's speed lives in its routines.
  if (!s.hardware) throw Ecerror(kErrBadParameters, "Not a hardware UART stream");
  const uint32_t value = v.Value;
  {
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    const uint32_t rcsta = s.rcsta * 8u, ctl = s.baud_ctl * 8u;
    const bool addressable = lib.Model().DeviceHasAddressableUart();
    const bool baud_control = lib.Model().GetUartBaudControlKind() != 0;
    // Commands 2 to 4 need an addressable UART and 8 to 10 a baud control register; the check
    // comes before any instruction is emitted.
    if ((value >= 2 && value <= 4 && !addressable) || (value >= 8 && value <= 10 && !baud_control))
      throw Ecerror(kErrUseRange, "UART does not have the feature");
    switch (value) {
      case 0:
        // Bits 7 and 4 are the ones EmitUartSetup sets with 0x90, so command 1 undoes this without
        // touching the nine-bit setting.
        w.BitAt(op::BCF, rcsta + 7);
        w.BitAt(op::BCF, rcsta + 4);
        break;
      case 1:
        w.BitAt(op::BSF, rcsta + 7);
        w.BitAt(op::BSF, rcsta + 4);
        break;
      case 2: w.BitAt(op::BSF, rcsta + 3); break;
      case 3:
      case 4: w.BitAt(op::BCF, rcsta + 3); break;
      case 8: {
        const uint16_t wait = w.NewLabel();
        w.Place(wait);
        w.BitAt(op::BSF, ctl);
        w.BitAt(op::BTFSC, ctl);
        w.Goto(wait);
        w.I(op::MOVF_W, CodeWriter::Reg(s.rcreg));
        break;
      }
      case 9: w.BitAt(op::BSF, ctl); break;
      case 10: w.BitAt(op::BSF, ctl + 1); break;
      default: {
        const uint32_t baud = s.baud;
        // EmitUartSetup takes the rate from the stream, so it is stored first. If no divisor fits,
        // the old rate is put back before the error goes on; on success the new one stays.
        s.baud = value;
        try {
          w.Flush();
          EmitUartSetup(lib, code, false);
        } catch (...) {
          s.baud = baud;
          throw;
        }
        break;
      }
    }
  }
  EmitValueRecord(code);
}

}  // namespace jx::builtins
