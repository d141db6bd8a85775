// The integer output routines of printf: 8-bit unsigned, signed and hexadecimal, 16-bit and
// 32-bit decimal. Each prints through one output routine; the control byte the format compiler
// builds tells the field: which places show, leading zeros as '0', as blanks or not at all.
#include "compiler/builtins/printf/jx_printf.h"
#include "compiler/builtins/printf/jx_printf_routines.h"
#include "compiler/builtins/writer/jx_routine_support.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_hold.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;
using namespace printf_routines;
namespace op = jx::codegen::op;

namespace {

const OPERAND kR1 = CodeWriter::Pseudo(0);  // 0x1001
const OPERAND kR2 = CodeWriter::Pseudo(1);  // 0x1002

// V := V div DIVISOR with "DIV88": quotient in 0x1002, V the remainder.
void DivideByte(BuiltinLibrary& lib, CodeWriter& w, const OPERAND& v, uint8_t divisor) {
  const uint16_t div88 = Div88(lib);
  w.Outside([&] { CallRoutine(lib, w.Code(), div88, v, NewOpConst8(divisor)); });
  w.Move(v, kR1);
}

}  // namespace

uint16_t MakePrintfUnsigned8Routine(BuiltinLibrary& lib, uint16_t out) {
  return MakeOutputRoutine(lib, "PRINTF_U_", out, 2, kTypeByte, 2,
                           [&](CodeWriter& w, EXPR_RECORD&, uint16_t p) {
    const OPERAND v = CodeWriter::Var(p), c = CodeWriter::Var(static_cast<uint16_t>(p + 1));
    w.I(op::MOVF_W, kR2);
    // The hundreds: printed when not 0, else a blank or '0' when the place is in the field.
    DivideByte(lib, w, v, 100);
    const uint16_t hundreds = w.NewLabel(), tens = w.NewLabel();
    w.I(op::MOVF_W, kR2);
    w.Literal(op::MOVLW, '0');
    w.SkipIfZero();
    w.Goto(hundreds);
    w.Bit(op::BTFSS, c, 1);
    w.Goto(tens);
    w.Bit(op::BTFSC, c, 3);
    w.Goto(tens);
    w.Bit(op::BTFSC, c, 4);
    w.Literal(op::MOVLW, ' ');
    w.I(op::ADDWF_F, kR2);
    Print(lib, w, out, kR2);
    w.Goto(tens);
    w.Place(hundreds);
    w.Bit(op::BCF, c, 3);  // every later place is printed, zeros as '0'
    w.Bit(op::BCF, c, 4);
    w.Bit(op::BSF, c, 0);
    w.I(op::ADDWF_F, kR2);
    Print(lib, w, out, kR2);
    // The tens.
    w.Place(tens);
    DivideByte(lib, w, v, 10);
    const uint16_t digit = w.NewLabel(), units = w.NewLabel();
    w.I(op::MOVF_W, kR2);
    w.Literal(op::MOVLW, '0');
    w.SkipIfZero();
    w.Goto(digit);
    w.Bit(op::BTFSC, c, 3);
    w.Goto(units);
    w.Bit(op::BTFSS, c, 0);
    w.Goto(units);
    w.Bit(op::BTFSC, c, 4);
    w.Literal(op::MOVLW, ' ');
    w.I(op::ADDWF_F, kR2);
    Print(lib, w, out, kR2);
    w.Goto(units);
    w.Place(digit);
    w.I(op::ADDWF_F, kR2);
    Print(lib, w, out, kR2);
    // The units, always.
    w.Place(units);
    w.Literal(op::MOVLW, '0');
    w.I(op::ADDWF_F, v);
    Print(lib, w, out, v);
  });
}

uint16_t MakePrintfSigned8Routine(BuiltinLibrary& lib, uint16_t out) {
  return MakeOutputRoutine(lib, "PRINTF_D_", out, 2, kTypeByte, 2,
                           [&](CodeWriter& w, EXPR_RECORD& code, uint16_t p) {
    const OPERAND v = CodeWriter::Var(p), c = CodeWriter::Var(static_cast<uint16_t>(p + 1));
    const uint8_t places = TakeScratch(lib, code, kTypeDWord);
    const OPERAND p0 = CodeWriter::Temp(places, 0), p1 = CodeWriter::Temp(places, 1),
                  p2 = CodeWriter::Temp(places, 2), p3 = CodeWriter::Temp(places, 3);
    // P0: the character that stands for a leading zero.
    w.Literal(op::MOVLW, ' ');
    w.Bit(op::BTFSS, c, 4);
    w.Literal(op::MOVLW, '0');
    w.I(op::MOVWF, p0);
    const uint16_t positive = w.NewLabel();
    w.Move(kR1, v);
    w.Bit(op::BTFSS, kR1, 7);
    w.Goto(positive);
    w.I(op::COMF_F, kR1);
    w.I(op::INCF_F, kR1);
    w.Move(v, kR1);
    w.Literal(op::MOVLW, '-');
    w.I(op::MOVWF, p0);
    w.Bit(op::BSF, c, 7);
    w.Place(positive);
    w.I(op::MOVF_W, kR2);
    // The three digits.
    const uint16_t div88 = Div88(lib);
    w.Outside([&] { CallRoutine(lib, code, div88, v, NewOpConst8(100)); });
    w.Move(v, kR1);
    w.Literal(op::MOVLW, '0');
    w.I(op::ADDWF_W, kR2);
    w.I(op::MOVWF, p1);
    w.Outside([&] { CallRoutine(lib, code, div88, v, NewOpConst8(10)); });
    w.Literal(op::MOVLW, '0');
    w.I(op::ADDWF_W, kR1);
    w.I(op::MOVWF, p3);
    w.Literal(op::MOVLW, '0');
    w.I(op::ADDWF_W, kR2);
    w.I(op::MOVWF, p2);
    w.Move(kR1, p0);
    // Suppressed leading zeros of a value that is not negative: the sign place goes.
    const uint16_t kept = w.NewLabel();
    w.Bit(op::BTFSS, c, 3);
    w.Goto(kept);
    w.Bit(op::BTFSS, c, 7);
    w.Bit(op::BCF, c, 2);
    w.Place(kept);
    const uint16_t zeros = w.NewLabel(), output = w.NewLabel();
    w.Bit(op::BTFSS, c, 4);
    w.Goto(zeros);
    // Blanks: the sign moves right to the place before the first significant digit.
    const uint16_t first = w.NewLabel(), second = w.NewLabel();
    w.Literal(op::MOVLW, '0');
    w.I(op::SUBWF_W, p1);
    w.SkipIfZero();
    w.Goto(output);
    w.Move(p1, kR1);
    w.Literal(op::MOVLW, ' ');
    w.I(op::MOVWF, p0);
    w.Bit(op::BTFSS, c, 3);
    w.Goto(first);
    w.Bit(op::BCF, c, 2);
    w.Bit(op::BSF, c, 1);
    w.Bit(op::BTFSS, c, 7);
    w.Bit(op::BCF, c, 1);
    w.Place(first);
    w.Literal(op::MOVLW, '0');
    w.I(op::SUBWF_W, p2);
    w.SkipIfZero();
    w.Goto(output);
    w.Move(p2, kR1);
    w.Literal(op::MOVLW, ' ');
    w.I(op::MOVWF, p1);
    w.Bit(op::BTFSS, c, 3);
    w.Goto(second);
    w.Bit(op::BCF, c, 1);
    w.Bit(op::BTFSS, c, 7);
    w.Bit(op::BCF, c, 0);
    w.Place(second);
    w.Goto(output);
    // Leading '0' characters: the sign takes the leftmost place in the field.
    w.Place(zeros);
    w.Bit(op::BTFSS, c, 7);
    w.Goto(output);
    w.Bit(op::BTFSC, c, 2);
    w.Goto(output);
    w.Literal(op::MOVLW, '-');
    w.I(op::MOVWF, p1);
    w.Bit(op::BTFSC, c, 1);
    w.Goto(output);
    w.I(op::MOVWF, p2);
    // The places in the field.
    w.Place(output);
    const OPERAND place[] = {p0, p1, p2};
    for (int k = 0; k < 3; ++k) {
      const uint16_t skip = w.NewLabel();
      w.Bit(op::BTFSS, c, static_cast<uint8_t>(2 - k));
      w.Goto(skip);
      Print(lib, w, out, place[k]);
      w.Place(skip);
    }
    Print(lib, w, out, p3);
  });
}

uint16_t MakePrintfHexRoutine(BuiltinLibrary& lib, uint16_t out) {
  return MakeOutputRoutine(lib, "PRINTF_X_", out, 2, kTypeByte, 2,
                           [&](CodeWriter& w, EXPR_RECORD&, uint16_t p) {
    const OPERAND v = CodeWriter::Var(p), c = CodeWriter::Var(static_cast<uint16_t>(p + 1));
    const uint16_t low = w.NewLabel();
    // The high digit unless only the low one is asked for.
    w.Bit(op::BTFSC, c, 7);
    w.Goto(low);
    const uint16_t letter = w.NewLabel(), add = w.NewLabel();
    w.Literal(op::MOVLW, 15);
    w.I(op::MOVWF, kR1);
    w.I(op::SWAPF_W, v);
    w.I(op::ANDWF_F, kR1);
    w.Literal(op::MOVLW, 10);
    w.I(op::SUBWF_W, kR1);
    w.SkipIfNoCarry();
    w.Goto(letter);
    w.Literal(op::MOVLW, '0');
    w.Goto(add);
    w.Place(letter);
    w.I(op::MOVF_W, c);
    w.Place(add);
    w.I(op::ADDWF_F, kR1);
    Print(lib, w, out, kR1);
    // The low digit.
    w.Place(low);
    const uint16_t low_letter = w.NewLabel(), low_add = w.NewLabel();
    w.Literal(op::MOVLW, 15);
    w.I(op::ANDWF_F, v);
    w.Literal(op::MOVLW, 10);
    w.I(op::SUBWF_W, v);
    w.SkipIfNoCarry();
    w.Goto(low_letter);
    w.Literal(op::MOVLW, '0');
    w.Goto(low_add);
    w.Place(low_letter);
    w.Bit(op::BCF, c, 7);
    w.I(op::MOVF_W, c);
    w.Place(low_add);
    w.I(op::ADDWF_F, v);
    Print(lib, w, out, v);
  });
}

uint16_t MakePrintf16Routine(BuiltinLibrary& lib, uint16_t out, bool is_signed) {
  return MakeOutputRoutine(lib, is_signed ? "PRINTF_LD_" : "PRINTF_LU_", out, 1, kTypeWord, 129,
                           [&](CodeWriter& w, EXPR_RECORD& code, uint16_t p) {
    const OPERAND pl = CodeWriter::Var(p, 0), ph = CodeWriter::Var(p, 1);
    // Five consecutive digit bytes D0 (ten-thousands) .. D4 (units), walked with the pointer.
    const uint8_t d = TakeScratch(lib, code, kTypeDWord), d4 = TakeScratch(lib, code, kTypeByte);
    if (d4 != d + 4) throw IrError(kErrInternal, "PRINTF digits not consecutive");
    const uint8_t cb = TakeScratch(lib, code, kTypeByte), end = TakeScratch(lib, code, kTypeByte);
    const OPERAND c = CodeWriter::Temp(cb);
    auto D = [&](uint16_t k) { return CodeWriter::Temp(d, k); };
    w.Move(c, w.Pointer());  // the control byte came in the pointer register
    if (is_signed) {
      const uint16_t positive = w.NewLabel();
      w.Bit(op::BTFSS, ph, 7);
      w.Goto(positive);
      w.Bit(op::BSF, c, 7);
      w.Bit(op::BTFSS, c, 4);
      w.I(op::INCF_F, c);  // the sign takes a place of its own
      w.I(op::COMF_F, pl);
      w.I(op::COMF_F, ph);
      w.I(op::INCF_F, pl);
      w.SkipIfNotZero();
      w.I(op::INCF_F, ph);
      w.Place(positive);
    }
    // Five decimal digits without division.
    w.I(op::SWAPF_W, ph);
    w.Literal(op::IORLW, 0xF0);
    w.I(op::MOVWF, D(1));
    w.I(op::ADDWF_F, D(1));
    w.Literal(op::ADDLW, 0xE2);
    w.I(op::MOVWF, D(2));
    w.Literal(op::ADDLW, 0x32);
    w.I(op::MOVWF, CodeWriter::Temp(d4));
    w.I(op::MOVF_W, ph);
    w.Literal(op::ANDLW, 0x0F);
    w.I(op::ADDWF_F, D(2));
    w.I(op::ADDWF_F, D(2));
    w.I(op::ADDWF_F, CodeWriter::Temp(d4));
    w.Literal(op::ADDLW, 0xE9);
    w.I(op::MOVWF, D(3));
    w.I(op::ADDWF_F, D(3));
    w.I(op::ADDWF_F, D(3));
    w.I(op::SWAPF_W, pl);
    w.Literal(op::ANDLW, 0x0F);
    w.I(op::ADDWF_F, D(3));
    w.I(op::ADDWF_F, CodeWriter::Temp(d4));
    w.I(op::RLCF_F, D(3));
    w.I(op::RLCF_F, CodeWriter::Temp(d4));
    w.I(op::COMF_F, CodeWriter::Temp(d4));
    w.I(op::RLCF_F, CodeWriter::Temp(d4));
    w.I(op::MOVF_W, pl);
    w.Literal(op::ANDLW, 0x0F);
    w.I(op::ADDWF_F, CodeWriter::Temp(d4));
    w.I(op::RLCF_F, D(1));
    w.Literal(op::MOVLW, 7);
    w.I(op::MOVWF, D(0));
    w.Literal(op::MOVLW, 10);
    const OPERAND pairs[][2] = {{D(3), CodeWriter::Temp(d4)}, {D(2), D(3)}, {D(1), D(2)},
                                {D(0), D(1)}};
    for (const auto& pair : pairs) {
      // DECF leaves the carry alone on the 14-bit core only: the add comes last there.
      const uint16_t loop = w.NewLabel();
      w.Place(loop);
      if (w.Pic18()) {
        w.I(op::DECF_F, pair[0]);
        w.I(op::ADDWF_F, pair[1]);
      } else {
        w.I(op::ADDWF_F, pair[1]);
        w.I(op::DECF_F, pair[0]);
      }
      w.SkipIfCarry();
      w.Goto(loop);
    }
    // The places: from D0 (or the sign place before it) on, the skipped ones passed over.
    const OPERAND pointer = NewOpAddrTyped(lib.Core().reg.fsr, kTypeBytePointer);
    w.Move(pointer, NewOpDynAddress(d, kTypeBytePointer));
    w.I(op::MOVF_W, w.Pointer());
    w.Literal(op::ADDLW, 4);
    w.I(op::MOVWF, CodeWriter::Temp(end));  // the units place's address
    if (is_signed) PointerDown(w);  // the sign place
    w.Literal(op::MOVLW, 7);
    w.I(op::ANDWF_W, c);  // the places to skip; Z when there are none
    w.Bit(op::BCF, c, 6);
    const uint16_t skip = w.NewLabel(), place = w.NewLabel(), print = w.NewLabel(),
                   next = w.NewLabel();
    if (is_signed) {
      const uint16_t blank = w.NewLabel();
      w.SkipIfZero();
      w.Goto(skip);
      w.Bit(op::BTFSS, c, 4);
      w.Goto(blank);
      PointerUp(w);  // no sign place
      w.Goto(place);
      w.Place(blank);
      w.Literal(op::MOVLW, ' ');
      w.I(op::MOVWF, kR1);
      w.Goto(print);
    }
    w.Place(skip);
    w.I(op::ADDWF_F, w.Pointer());
    if (w.Pic18()) {
      w.SkipIfNoCarry();
      w.I(op::INCF_F, CodeWriter::Reg(static_cast<uint16_t>(lib.Core().reg.fsr + 1)));
    }
    w.Place(place);
    w.I(op::MOVF_W, CodeWriter::Temp(end));
    w.I(op::SUBWF_W, w.Pointer());
    w.SkipIfNotZero();
    w.Bit(op::BSF, c, 6);  // the units place: always printed
    w.I(op::MOVF_W, w.Indirect());
    w.I(op::MOVWF, kR1);
    const uint16_t as_digit = w.NewLabel(), zero_char = w.NewLabel(), add = w.NewLabel();
    w.I(op::MOVF_F, kR1);
    w.SkipIfZero();
    w.Goto(as_digit);
    w.Bit(op::BTFSC, c, 6);
    w.Goto(as_digit);
    w.Bit(op::BTFSC, c, 4);
    w.Goto(next);  // a suppressed leading zero
    w.Bit(op::BTFSC, c, 3);
    w.Goto(as_digit);
    w.Literal(op::MOVLW, ' ');
    w.Goto(add);
    w.Place(as_digit);
    if (is_signed) {
      // The sign goes before the first printed digit: this place is looked at again.
      w.Bit(op::BTFSS, c, 7);
      w.Goto(zero_char);
      w.Literal(op::MOVLW, '-');
      w.I(op::MOVWF, kR1);
      PointerDown(w);
      w.Bit(op::BCF, c, 6);
      w.Bit(op::BCF, c, 7);
      w.Goto(print);
    }
    w.Place(zero_char);
    w.Bit(op::BSF, c, 3);  // after the first digit every zero is printed as '0'
    w.Bit(op::BCF, c, 4);
    w.Literal(op::MOVLW, '0');
    w.Place(add);
    w.I(op::ADDWF_F, kR1);
    w.Place(print);
    if (IsInlineOutput(lib, out)) {
      Print(lib, w, out, kR1);
    } else {
      // The output routine may use the pointer register: it is kept in the value's place.
      const OPERAND keep = NewOpVarOffset(p, 0, lib.Core().pic18 ? kTypeWord : kTypeByte);
      const OPERAND whole = NewOpAddrTyped(lib.Core().reg.fsr, lib.Core().pic18 ? kTypeWord : kTypeByte);
      w.Move(keep, whole);
      if (lib.Core().traits->build == CoreBuild::kJxm) {
        // With 2-byte pointers the pointer register is reloaded with its bank bit from the
        // value's high byte, which the digits no longer need: it keeps the digits' bank.
        w.I(op::CLRF, ph);
        w.BitAt(op::BTFSC, lib.Core().reg.irp_bit);
        w.I(op::INCF_F, ph);
      }
      Print(lib, w, out, kR1);
      w.Move(whole, keep);
    }
    w.Place(next);
    PointerUp(w);
    w.Bit(op::BTFSS, c, 6);
    w.Goto(place);
  });
}

uint16_t MakePrintf32Routine(BuiltinLibrary& lib, uint16_t out, bool is_signed) {
  const uint16_t div3232 = Div3232(lib);
  return MakeOutputRoutine(lib, is_signed ? "PRINTF_L32D_" : "PRINTF_L32U_", out, 1, kTypeDWord,
                           4, [&](CodeWriter& w, EXPR_RECORD& code, uint16_t p) {
    const uint8_t cb = TakeScratch(lib, code, kTypeByte), nb = TakeScratch(lib, code, kTypeByte);
    const uint8_t db = TakeScratch(lib, code, kTypeDWord);
    // A part without interrupts needs no held stretch (nor its byte).
    const uint8_t hold = lib.Model().GetGieBitAddress() != 0 ? TakeScratch(lib, code, kTypeByte) : 0;
    const OPERAND c = CodeWriter::Temp(cb), n = CodeWriter::Temp(nb);
    OPERAND divisor = CodeWriter::Temp(db);
    divisor.VType = kTypeDWord;
    const OPERAND value = NewOpVarTyped(p, kTypeDWord);
    w.I(op::MOVF_W, w.Pointer());  // the control byte came in the pointer register
    w.I(op::MOVWF, c);
    if (is_signed) {
      // The sign comes first, before any blank of the field.
      const uint16_t positive = w.NewLabel();
      w.Bit(op::BTFSS, CodeWriter::Var(p, 3), 7);
      w.Goto(positive);
      Print(lib, w, out, NewOpConst8('-'));
      for (uint16_t k = 0; k < 4; ++k) w.I(op::COMF_F, CodeWriter::Var(p, k));
      w.I(op::INCF_F, CodeWriter::Var(p, 0));
      for (uint16_t k = 1; k < 4; ++k) {
        w.SkipIfNotZero();
        w.I(op::INCF_F, CodeWriter::Var(p, k));
      }
      w.Place(positive);
    }
    w.Move(divisor, NewOpConstTyped(1000000000, kTypeDWord));
    w.Literal(op::MOVLW, 10);
    w.I(op::MOVWF, n);
    const uint16_t loop = w.NewLabel(), print = w.NewLabel(), field = w.NewLabel(),
                   next = w.NewLabel();
    w.Place(loop);
    // The digit: the value divided by the place's power of ten, the remainder kept. The
    // remainder is read from the routine's RAM: a handler's call of the routine must not come
    // between.
    w.Outside([&] {
      if (hold != 0) EmitHold(code, hold, false);
      CallRoutine(lib, code, div3232, value, divisor);
    });
    for (uint16_t k = 0; k < 4; ++k) {
      if (w.Pic18()) {
        w.I(op::MOVF_W, CodeWriter::Reg(lib.Core().reg.postinc));
      } else {
        w.I(op::MOVF_W, w.Indirect());
        w.I(op::INCF_F, w.Pointer());
      }
      w.I(op::MOVWF, CodeWriter::Var(p, k));
    }
    if (hold != 0) w.Outside([&] { EmitRelease(code, hold); });
    const uint16_t zero = w.NewLabel();
    w.I(op::MOVF_F, kR1);
    w.SkipIfNotZero();
    w.Goto(zero);
    w.I(op::CLRF, c);  // from the first significant digit on every digit is printed
    w.Goto(print);
    w.Place(zero);
    w.I(op::DECF_W, n);
    w.SkipIfNotZero();
    w.Goto(print);  // the units place
    w.I(op::MOVF_F, c);
    w.SkipIfNotZero();
    w.Goto(print);
    // A leading place: a blank or '0' inside the field, nothing outside it.
    w.I(op::MOVF_W, c);
    w.Literal(op::ANDLW, 15);
    w.I(op::SUBWF_W, n);  // n - w
    w.SkipIfNotZero();
    w.Goto(field);
    w.SkipIfNoCarry();
    w.Goto(next);
    w.Place(field);
    w.Literal(op::MOVLW, 0xF0);  // 0xF0 + '0' wraps to ' '
    w.Bit(op::BTFSC, c, 6);
    w.Literal(op::MOVLW, 0);
    w.I(op::MOVWF, kR1);
    w.Place(print);
    w.Literal(op::MOVLW, '0');
    w.I(op::ADDWF_F, kR1);
    Print(lib, w, out, kR1);
    // The next place's power of ten.
    w.Place(next);
    w.Outside([&] { CallRoutine(lib, code, div3232, divisor, NewOpConstTyped(10, kTypeDWord)); });
    w.Move(divisor, NewOpAddrTyped(kPseudo1, kTypeDWord));
    w.I(op::DECFSZ_F, n);
    w.Goto(loop);
  });
}

}  // namespace jx::builtins
