/*
 * Generates the code that sends strings and repeated characters to an output routine. Constant
 * strings are read from their table through an index held in scratch memory, while strings in RAM
 * are walked with the FSR pointer. A string argument ends at its zero byte; the other two forms
 * have a length known at compile time. For the current hardware stream, OutputCharacter can write
 * the UART in place of a call.
 */
#include "compiler/builtins/strings/jx_string_output.h"

#include <algorithm>

#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/builtins/writer/jx_code_writer.h"
#include "compiler/builtins/writer/jx_routine_support.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;
using jx::fe::Ecerror;

namespace {

constexpr uint8_t kErrPointerToConstant = 78;  // "Attempt to create a pointer to a constant"

uint32_t TableLength(BuiltinLibrary& lib, uint32_t table) {
  const MemoryServices& m = lib.Memory();
  return m.const_table_length ? m.const_table_length(table) : 0;
}

uint8_t TableValue(BuiltinLibrary& lib, uint32_t table, uint32_t i) {
  const MemoryServices& m = lib.Memory();
  return m.const_table_value ? static_cast<uint8_t>(m.const_table_value(table, static_cast<uint16_t>(i)))
                             : 0;
}

// A table of more than 256 bytes needs a two-byte index; the 14-bit core reads tables with a
// one-byte index only.
bool IsLargeTable(BuiltinLibrary& lib, uint32_t table) {
  // With 256 bytes the indexes 0 to 255 still fit one byte, so 257 is the first length that needs
  // two.
  return lib.Core().pic18 && TableLength(lib, table) > 256;
}

// W := element T (T a one- or two-byte index) of TABLE; the first record carries LABEL.
void ReadTableElement(BuiltinLibrary& lib, CodeWriter& w, uint32_t table, uint8_t t, bool large,
                      uint16_t label) {
  EXPR_RECORD& code = w.Code();
  w.Place(label);
  // The high index byte goes first, because W has to hold the low byte when the table call is
  // made.
  if (large) w.Move(NewOpAddr8(lib.Core().reg.tblptrh), CodeWriter::Temp(t, 1));
  w.I(op::MOVF_W, CodeWriter::Temp(t));
  // A plain W record: the table call finds no wider value in W before it.
  PushWResult(code, kTypeByte);
  lib.Memory().emit_const_table_call(code, table);
}

bool InlineOutput(BuiltinLibrary& lib, uint16_t out) {
  // The stream number is tested before Current() is used, as 0 means that no stream is selected.
  const StreamTable& table = lib.Use().serial;
  return out == kInlinePutc && table.current != 0 && table.Current().InlinePutc();
}

// One character of a string loop: straight into the UART for the current inline hardware
// stream, else a call of OUT. SAVE_POINTER keeps FSR0 around a call (the RAM string's walk).
void OutputCharacter(BuiltinLibrary& lib, CodeWriter& w, uint16_t out, const OPERAND& character,
                     uint8_t save_pointer) {
  if (InlineOutput(lib, out)) {
    const Rs232Stream& s = lib.Use().serial.Current();
    // Loops until the flag bit is set: BTFSS then skips the jump back. The watchdog is cleared
    // inside the loop where the stream asks for it, so a long wait does not reset the part.
    const uint16_t wait = w.NewLabel();
    w.Place(wait);
    if (s.restart_wdt) w.Clrwdt();
    w.BitAt(op::BTFSS, s.tbe_flag_bit);
    w.Goto(wait);
    if (s.long_data) w.BitAt(op::BCF, s.txsta * 8u);  // string characters have the ninth bit 0
    // The character may arrive in W, so the instructions emitted before this move must leave W
    // unchanged.
    w.Move(CodeWriter::Reg(s.txreg), character);
    return;
  }
  const OPERAND pointer = NewOpAddrTyped(lib.Core().reg.fsr, kTypeBytePointer);
  OPERAND saved = CodeWriter::Temp(save_pointer);
  saved.VType = kTypeBytePointer;
  // A save_pointer of 0 means there is nothing to keep: either the string is read by table index
  // or no call is made.
  if (save_pointer) w.Move(saved, pointer);
  w.Outside([&] { CallRoutine(lib, w.Code(), out, character); });
  if (save_pointer) w.Move(pointer, saved);
}

}  // namespace

// Gives the index at which a constant string starts. Offset 0 means the beginning; another value
// is the number of the code record whose destination holds the index, and it must lie within the
// records made so far.
OPERAND ConstStringStart(const EXPR_RECORD& code, const OPERAND& str) {
  if (str.Offset == 0) return NewOpConst8(0);
  if (str.Offset > code.Count) throw Ecerror(kErrPointerToConstant, "");
  return code[str.Offset].Dest;
}

void EmitConstStringOutput(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t out, uint32_t table,
                           uint32_t first, uint32_t last) {
  // LAST is inclusive, so last < first is the empty string and produces no code.
  if (last < first) return;
  // Up to three characters are sent by direct calls with constant values, which needs neither a
  // loop nor scratch memory.
  if (last - first + 1 <= 3) {
    for (uint32_t i = first; i <= last; ++i)
      CallRoutine(lib, code, out, NewOpConst8(TableValue(lib, table, i)));
    return;
  }
  const bool large = IsLargeTable(lib, table);
  const uint16_t type = large ? kTypeWord : kTypeByte;
  const uint8_t t = TakeScratch(lib, code, type);
  {
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    OPERAND index = CodeWriter::Temp(t);
    index.VType = type;
    const uint16_t loop = w.NewLabel();
    w.Move(index, NewOpConstTyped(first, type));
    ReadTableElement(lib, w, table, t, large, loop);
    // The index steps before the character is sent, so the test at the bottom compares it with
    // last + 1. For 10 to 14 the end is 15, and the loop sends five characters.
    w.Outside([&] { EmitUnaryOp(code, kInc, index); });
    w.Move(CodeWriter::Pseudo(0), NewOpW());
    w.Outside([&] { CallRoutine(lib, code, out, CodeWriter::Pseudo(0)); });
    const uint32_t end = last + 1;
    w.Literal(op::MOVLW, static_cast<uint8_t>(end & 0xFF));
    w.I(op::SUBWF_W, CodeWriter::Temp(t));
    w.SkipIfZero();
    w.Goto(loop);
    // The low bytes alone can match too early: for an end of 300 (0x12C), index 44 (0x2C) has the
    // same low byte, and the high byte sends the loop on.
    if (end > 255) {
      w.Literal(op::MOVLW, static_cast<uint8_t>(end >> 8));
      w.I(op::SUBWF_W, CodeWriter::Temp(t, 1));
      w.SkipIfZero();
      w.Goto(loop);
    }
  }
  ReleaseScratch(lib, code, t, type);
}

void EmitRepeatedChar(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t out, uint8_t ch,
                      uint32_t count) {
  // The loop counts in one byte: a longer run takes several loops.
  while (count > 0) {
    // A count of 600 becomes loops of 255, 255 and 90 turns. The counter must not start at 0,
    // since DECFSZ would wrap it to 255 and run 256 turns.
    const uint32_t turns = std::min<uint32_t>(count, 255);
    count -= turns;
    const uint8_t t = TakeScratch(lib, code, kTypeByte);
    {
      CodeWriter w(code, lib.Core(), lib.Context().labels);
      const uint16_t loop = w.NewLabel();
      w.Move(CodeWriter::Temp(t), NewOpConst8(turns));
      w.Place(loop);
      // Loaded again on each turn, because the called routine may change W.
      w.Literal(op::MOVLW, ch);
      w.Outside([&] { CallRoutine(lib, code, out, NewOpW()); });
      w.I(op::DECFSZ_F, CodeWriter::Temp(t));
      w.Goto(loop);
    }
    ReleaseScratch(lib, code, t, kTypeByte);
  }
}

void EmitStringArgument(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t out, const OPERAND& arg) {
  if (arg.Kind == kOpStr) {
    const uint32_t table = arg.Value;
    const bool large = IsLargeTable(lib, table);
    const uint16_t type = large ? kTypeWord : kTypeByte;
    OPERAND start = ConstStringStart(code, arg);
    // A constant start takes the width of the index, so a two-byte index gets its high byte set as
    // well.
    if (start.Kind == kOpConst) start = NewOpConstTyped(start.Value, type);
    const uint8_t t = TakeScratch(lib, code, type);
    {
      CodeWriter w(code, lib.Core(), lib.Context().labels);
      OPERAND index = CodeWriter::Temp(t);
      index.VType = type;
      const uint16_t l1 = w.NewLabel(), l2 = w.NewLabel();
      w.Move(index, start);
      ReadTableElement(lib, w, table, t, large, l1);
      // OR with 0 leaves the character in W and sets the zero flag from it; a zero byte ends the
      // string and is not sent.
      w.Literal(op::IORLW, 0);
      w.SkipIfNotZero();
      w.Goto(l2);
      w.Outside([&] { EmitUnaryOp(code, kInc, index); });
      OutputCharacter(lib, w, out, NewOpW(), 0);
      w.Goto(l1);
      w.Place(l2);
      // The loop is left with the terminating zero in W, and that is recorded as the byte result.
      w.Outside([&] { PushWResult(code, kTypeByte); });
    }
    ReleaseScratch(lib, code, t, type);
    return;
  }
  // A plain number has no storage for the pointer to walk through.
  if (arg.Kind == kOpConst) throw Ecerror(kErrExpectLvalue, "");
  const bool inline_output = InlineOutput(lib, out);
  // The in-place UART write makes no call that could change FSR, so it needs no scratch memory to
  // save the pointer.
  const uint8_t saved = inline_output ? 0 : TakeScratch(lib, code, kTypeBytePointer);
  CodeWriter w(code, lib.Core(), lib.Context().labels);
  const OPERAND pointer = NewOpAddrTyped(lib.Core().reg.fsr, kTypeBytePointer);
  const uint16_t l1 = w.NewLabel(), l2 = w.NewLabel();
  code.IndirectIndex = 0;
  w.Move(pointer, arg);
  w.Place(l1);
  // W becomes 0 OR the character, which loads it and sets the zero flag in one step.
  w.Literal(op::MOVLW, 0);
  w.I(op::IORWF_W, w.Indirect());
  w.SkipIfNotZero();
  w.Goto(l2);
  OutputCharacter(lib, w, out, w.Indirect(), saved);
  // The next character: the whole pointer steps on the 16-bit core.
  w.Outside([&] {
    EmitUnaryOp(code, kInc, NewOpAddrTyped(lib.Core().reg.fsr, lib.Core().pic18 ? kTypeWord : kTypeByte));
  });
  w.Goto(l1);
  w.Place(l2);
  w.Outside([&] { PushWResult(code, kTypeByte); });
}

}  // namespace jx::builtins
