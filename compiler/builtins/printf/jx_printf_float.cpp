// The printf float routine ("@PRINTF_F_<key>" for %f, "@PRINTF_E_<key>" for %e): the float is
// scaled by tens in 32-bit fixed point of its own (no float library calls) until one decimal
// digit stands before the point, then digits are taken one at a time from the integer byte,
// cut off, not rounded. The host model in jx_printf_float_model.cpp follows these steps.
#include "compiler/builtins/printf/jx_printf.h"
#include "compiler/builtins/printf/jx_printf_routines.h"
#include "compiler/builtins/writer/jx_routine_support.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/frontend/context/jx_context.h"

namespace jx::builtins {

using namespace jx::ir;
using namespace printf_routines;
namespace op = jx::codegen::op;

namespace {

class FloatPrinter {
 public:
  FloatPrinter(BuiltinLibrary& lib, CodeWriter& w, EXPR_RECORD& code, uint16_t out, uint16_t p,
               bool fixed)
      : lib_(lib), w_(w), out_(out), fixed_(fixed), p_(p) {
    auto scratch = [&] { return CodeWriter::Temp(TakeScratch(lib, code, kTypeByte)); };
    i_ = scratch(), mg_ = scratch(), sg_ = scratch(), q_ = scratch(), f_ = scratch(),
    x_ = scratch(), g_ = scratch(), d_ = scratch(), t_ = scratch(), t2_ = scratch(),
    n_ = scratch(), class_ = scratch();
    // M: the integer byte, then the mantissa bytes 1..3; S: the format word's bytes.
    m_[0] = i_, m_[1] = Value(1), m_[2] = Value(2), m_[3] = Value(3);
    for (uint16_t k = 0; k < 4; ++k) s_[k] = Word(static_cast<uint16_t>(3 - k));
    copy_m_ = w.NewLabel();
    add_s_ = w.NewLabel();
  }

  void Write();

 private:
  OPERAND Value(uint16_t k) const { return CodeWriter::Var(p_, k); }
  OPERAND Word(uint16_t k) const { return CodeWriter::Var(static_cast<uint16_t>(p_ + 1), k); }
  OPERAND K() const { return Value(0); }  // the shift count, once the exponent is used
  void Print(const OPERAND& c) { printf_routines::Print(lib_, w_, out_, c); }
  void PrintChar(char c) { Print(NewOpConst8(static_cast<uint8_t>(c))); }

  void ShiftLeftM(bool guard) {
    w_.ClearCarry();
    if (guard) w_.I(op::RLCF_F, mg_);
    for (int k = 3; k >= 0; --k) w_.I(op::RLCF_F, m_[k]);
  }
  void ShiftRightM(bool guard) {
    w_.ClearCarry();
    for (int k = 0; k < 4; ++k) w_.I(op::RRCF_F, m_[k]);
    if (guard) w_.I(op::RRCF_F, mg_);
  }
  void ShiftRightS() {
    w_.ClearCarry();
    for (int k = 0; k < 4; ++k) w_.I(op::RRCF_F, s_[k]);
    w_.I(op::RRCF_F, sg_);
  }
  void Copy(const OPERAND& to, const OPERAND& from) {
    w_.I(op::MOVF_W, from);
    w_.I(op::MOVWF, to);
  }
  void TimesTen() {
    w_.Call(copy_m_);
    ShiftLeftM(true);
    ShiftLeftM(true);
    w_.Call(add_s_);
    ShiftLeftM(true);
  }
  void TimesPointEight();
  // W > F... a skip on a bit.
  void IfBit(uint8_t skip, const OPERAND& f, uint8_t bit, uint16_t label) {
    w_.Bit(skip, f, bit);
    w_.Goto(label);
  }
  // A loop of N (a byte already loaded, at least 1) runs of BODY.
  template <typename Body>
  void Repeat(const OPERAND& n, Body body) {
    const uint16_t loop = w_.NewLabel();
    w_.Place(loop);
    body();
    w_.I(op::DECFSZ_F, n);
    w_.Goto(loop);
  }
  // COUNT (a register) times CHAR, none for 0.
  void PrintTimes(const OPERAND& count, char c) {
    const uint16_t none = w_.NewLabel();
    w_.I(op::MOVF_F, count);
    w_.SkipIfNotZero();
    w_.Goto(none);
    Repeat(count, [&] { PrintChar(c); });
    w_.Place(none);
  }
  // The next digit: D := I >> K printed, I := I - D << K, M := M x 10.
  void Digit();
  void Scale();
  void ExponentTail();
  void FixedTail();
  void Subroutines();

  BuiltinLibrary& lib_;
  CodeWriter& w_;
  uint16_t out_;
  bool fixed_;
  uint16_t p_;
  OPERAND i_, mg_, sg_, q_, f_, x_, g_, d_, t_, t2_, n_, class_;
  OPERAND m_[4], s_[4];
  uint16_t copy_m_ = 0, add_s_ = 0;
};

// M x 0.8 as 3/4 x 17/16 x 257/256 x 65537/65536, with a guard byte below M and S that keeps
// what the shifts move out, and M rounded up when the guard holds any: a value that should land
// on a digit boundary would otherwise stay one unit below it (100.0 printed as 99.999999).
void FloatPrinter::TimesPointEight() {
  w_.Call(copy_m_);
  ShiftLeftM(true);
  w_.Call(add_s_);
  ShiftRightM(true);
  ShiftRightM(true);
  w_.Call(copy_m_);
  for (int k = 0; k < 4; ++k) ShiftRightS();
  w_.Call(add_s_);
  w_.Call(copy_m_);
  Copy(sg_, s_[3]);  // S / 256
  Copy(s_[3], s_[2]);
  Copy(s_[2], s_[1]);
  Copy(s_[1], s_[0]);
  w_.I(op::CLRF, s_[0]);
  w_.Call(add_s_);
  w_.Call(copy_m_);
  Copy(sg_, s_[2]);  // S / 65536
  Copy(s_[3], s_[1]);
  Copy(s_[2], s_[0]);
  w_.I(op::CLRF, s_[1]);
  w_.I(op::CLRF, s_[0]);
  w_.Call(add_s_);
  const uint16_t rounded = w_.NewLabel();
  w_.I(op::MOVF_F, mg_);
  w_.SkipIfNotZero();
  w_.Goto(rounded);
  w_.I(op::CLRF, mg_);
  w_.I(op::INCF_F, m_[3]);
  for (int k = 2; k >= 0; --k) {
    w_.SkipIfNotZero();
    w_.I(op::INCF_F, m_[k]);
  }
  w_.Place(rounded);
}

void FloatPrinter::Digit() {
  const uint16_t shifted = w_.NewLabel(), back = w_.NewLabel();
  Copy(d_, i_);
  w_.I(op::MOVF_W, K());
  w_.I(op::MOVWF, t_);
  w_.SkipIfNotZero();
  w_.Goto(shifted);
  Repeat(t_, [&] {
    w_.ClearCarry();
    w_.I(op::RRCF_F, d_);
  });
  w_.Place(shifted);
  w_.Literal(op::MOVLW, '0');
  w_.I(op::ADDWF_W, d_);
  w_.I(op::MOVWF, t_);
  Print(t_);
  Copy(t_, d_);
  w_.I(op::MOVF_W, K());
  w_.I(op::MOVWF, t2_);
  w_.SkipIfNotZero();
  w_.Goto(back);
  Repeat(t2_, [&] {
    w_.ClearCarry();
    w_.I(op::RLCF_F, t_);
  });
  w_.Place(back);
  w_.I(op::MOVF_W, t_);
  w_.I(op::SUBWF_F, i_);
  TimesTen();
}

// K, X and G from the value: M shifted until the value times ten to the X is M shifted right
// by K, with one digit before the point.
void FloatPrinter::Scale() {
  const uint16_t zero = w_.NewLabel(), small = w_.NewLabel(), scaled = w_.NewLabel(),
                 done = w_.NewLabel();
  Copy(q_, Word(0));
  Copy(f_, Word(1));
  w_.I(op::CLRF, i_);
  w_.I(op::CLRF, mg_);
  const uint16_t positive = w_.NewLabel();
  IfBit(op::BTFSS, Value(1), 7, positive);
  w_.Bit(op::BSF, q_, 6);
  w_.I(op::DECF_F, f_);  // the sign takes one place
  w_.Place(positive);
  w_.Bit(op::BSF, Value(1), 7);  // the implied mantissa bit
  w_.I(op::MOVF_F, Value(0));
  w_.SkipIfNotZero();
  w_.Goto(zero);
  for (int k = 0; k < 4; ++k) ShiftLeftM(false);  // I holds 8..15
  w_.Literal(op::MOVLW, 127);
  w_.I(op::SUBWF_W, Value(0));
  w_.SkipIfCarry();
  w_.Goto(small);

  // One or more: divided by ten (e down by 3, M x 0.8) until e is below 4.
  w_.I(op::MOVWF, Value(0));  // e = exponent - 127
  w_.I(op::CLRF, x_);
  w_.Literal(op::MOVLW, '+');
  w_.I(op::MOVWF, g_);
  w_.Literal(op::MOVLW, 1);
  w_.I(op::MOVWF, class_);
  const uint16_t loop = w_.NewLabel(), divide = w_.NewLabel(), fix = w_.NewLabel();
  w_.Place(loop);
  w_.Literal(op::MOVLW, 4);
  w_.I(op::SUBWF_W, Value(0));
  w_.SkipIfNoCarry();
  w_.Goto(divide);
  w_.Literal(op::MOVLW, 3);
  w_.I(op::SUBWF_W, Value(0));
  w_.SkipIfZero();
  w_.Goto(scaled);
  w_.Literal(op::MOVLW, 10);
  w_.I(op::SUBWF_W, i_);
  w_.SkipIfCarry();
  w_.Goto(scaled);
  w_.Place(divide);
  w_.Literal(op::MOVLW, 3);
  w_.I(op::SUBWF_F, Value(0));
  w_.I(op::INCF_F, x_);
  TimesPointEight();
  IfBit(op::BTFSC, i_, 3, loop);
  w_.I(op::MOVF_F, Value(0));
  w_.SkipIfNotZero();
  w_.Goto(fix);
  ShiftLeftM(false);
  w_.I(op::DECF_F, Value(0));
  w_.Goto(loop);
  // Seven and all ones below it: the exact value was eight.
  w_.Place(fix);
  for (int k = 0; k < 4; ++k) w_.I(op::INCF_F, m_[k]);
  w_.Place(scaled);
  w_.I(op::MOVF_W, Value(0));
  w_.Literal(op::SUBLW, 3);
  w_.I(op::MOVWF, K());  // K = 3 - e
  w_.Goto(done);

  // Below one: multiplied by ten (K down by 3, M x 10 / 8) until K is below 5.
  w_.Place(small);
  w_.I(op::MOVF_W, Value(0));
  w_.Literal(op::SUBLW, 131);
  w_.I(op::MOVWF, K());  // K = 127 - exponent + 4
  w_.I(op::CLRF, x_);
  w_.Literal(op::MOVLW, '-');
  w_.I(op::MOVWF, g_);
  w_.I(op::CLRF, class_);
  const uint16_t small_loop = w_.NewLabel(), small_done = w_.NewLabel();
  w_.Place(small_loop);
  w_.Literal(op::MOVLW, 5);
  w_.I(op::SUBWF_W, K());
  w_.SkipIfCarry();
  w_.Goto(small_done);
  TimesTen();
  w_.I(op::INCF_F, x_);
  for (int k = 0; k < 3; ++k) ShiftRightM(false);
  w_.Literal(op::MOVLW, 3);
  w_.I(op::SUBWF_F, K());
  IfBit(op::BTFSS, i_, 4, small_loop);
  ShiftRightM(false);
  w_.I(op::DECF_F, K());
  w_.Goto(small_loop);
  w_.Place(small_done);
  if (!fixed_) w_.I(op::DECF_F, K());
  w_.Goto(done);

  // Zero.
  w_.Place(zero);
  for (int k = 0; k < 4; ++k) w_.I(op::CLRF, m_[k]);
  w_.I(op::CLRF, x_);
  w_.I(op::CLRF, g_);
  w_.Literal(op::MOVLW, 2);
  w_.I(op::MOVWF, class_);
  w_.Place(done);
}

void FloatPrinter::ExponentTail() {
  const uint16_t unsigned_value = w_.NewLabel(), loop = w_.NewLabel(), end = w_.NewLabel();
  IfBit(op::BTFSS, q_, 6, unsigned_value);
  PrintChar('-');
  w_.Place(unsigned_value);
  w_.Literal(op::MOVLW, 0x3F);
  w_.I(op::ANDWF_F, q_);  // the precision alone
  w_.I(op::CLRF, n_);
  // Precision + 1 digits, the point after the first.
  w_.Place(loop);
  w_.I(op::MOVF_W, n_);
  w_.I(op::SUBWF_W, q_);
  w_.SkipIfCarry();
  w_.Goto(end);
  Digit();
  const uint16_t no_point = w_.NewLabel();
  w_.I(op::MOVF_F, n_);
  w_.SkipIfZero();
  w_.Goto(no_point);
  PrintChar('.');
  w_.Place(no_point);
  w_.I(op::INCF_F, n_);
  w_.Goto(loop);
  w_.Place(end);
  PrintChar('E');
  const uint16_t no_sign = w_.NewLabel();
  w_.I(op::MOVF_F, g_);
  w_.SkipIfNotZero();
  w_.Goto(no_sign);
  Print(g_);
  w_.Place(no_sign);
  // The exponent as two digits.
  const uint16_t tens = w_.NewLabel(), counted = w_.NewLabel();
  w_.I(op::CLRF, t_);
  w_.Place(tens);
  w_.Literal(op::MOVLW, 10);
  w_.I(op::SUBWF_W, x_);
  w_.SkipIfCarry();
  w_.Goto(counted);
  w_.I(op::MOVWF, x_);
  w_.I(op::INCF_F, t_);
  w_.Goto(tens);
  w_.Place(counted);
  w_.Literal(op::MOVLW, '0');
  w_.I(op::ADDWF_F, t_);
  Print(t_);
  w_.Literal(op::MOVLW, '0');
  w_.I(op::ADDWF_F, x_);
  Print(x_);
}

void FloatPrinter::FixedTail() {
  const uint16_t not_one = w_.NewLabel(), zero_fill = w_.NewLabel(), leading = w_.NewLabel(),
                 below_one = w_.NewLabel(), end = w_.NewLabel();
  // A value of 1 or more: its X + 1 integer digits take places of the field.
  w_.I(op::DECF_W, class_);
  w_.SkipIfZero();
  w_.Goto(not_one);
  w_.I(op::INCF_W, x_);
  w_.I(op::SUBWF_F, f_);
  w_.SkipIfCarry();
  w_.I(op::CLRF, f_);
  w_.Place(not_one);
  // The leading places: blanks and the sign, or the sign and zeros.
  IfBit(op::BTFSC, q_, 7, zero_fill);
  PrintTimes(f_, ' ');
  const uint16_t positive = w_.NewLabel();
  IfBit(op::BTFSS, q_, 6, positive);
  PrintChar('-');
  w_.Place(positive);
  w_.Goto(leading);
  w_.Place(zero_fill);
  const uint16_t positive2 = w_.NewLabel();
  IfBit(op::BTFSS, q_, 6, positive2);
  PrintChar('-');
  w_.Place(positive2);
  PrintTimes(f_, '0');
  w_.Place(leading);
  w_.Literal(op::MOVLW, 0x3F);
  w_.I(op::ANDWF_F, q_);  // the precision alone
  w_.I(op::DECF_W, class_);
  w_.SkipIfZero();
  w_.Goto(below_one);
  // One or more: X + 1 digits, the point (unless the precision is 0), the precision's digits.
  w_.I(op::INCF_W, x_);
  w_.I(op::MOVWF, n_);
  Repeat(n_, [&] { Digit(); });
  w_.I(op::MOVF_F, q_);
  w_.SkipIfNotZero();
  w_.Goto(end);
  PrintChar('.');
  Copy(n_, q_);
  Repeat(n_, [&] { Digit(); });
  w_.Goto(end);
  // Below one (or zero): the point, the zeros after it, then the digits that fit.
  w_.Place(below_one);
  w_.I(op::MOVF_F, q_);
  w_.SkipIfNotZero();
  w_.Goto(end);
  PrintChar('.');
  const uint16_t not_zero = w_.NewLabel();
  w_.Literal(op::MOVLW, 2);
  w_.I(op::SUBWF_W, class_);
  w_.SkipIfZero();
  w_.Goto(not_zero);
  w_.I(op::INCF_W, q_);
  w_.I(op::MOVWF, x_);  // zero: X = precision + 1
  w_.Place(not_zero);
  const uint16_t fewer = w_.NewLabel();
  w_.I(op::DECF_W, x_);
  w_.I(op::MOVWF, n_);  // min(precision, X - 1) zeros
  w_.I(op::MOVF_W, q_);
  w_.I(op::SUBWF_W, n_);
  w_.SkipIfCarry();
  w_.Goto(fewer);
  Copy(n_, q_);
  w_.Place(fewer);
  PrintTimes(n_, '0');
  w_.I(op::INCF_W, q_);
  w_.I(op::SUBWF_W, x_);
  w_.SkipIfNoCarry();
  w_.Goto(end);  // X >= precision + 1: only zeros fit
  w_.I(op::DECF_F, K());
  w_.I(op::INCF_W, q_);
  w_.I(op::MOVWF, n_);
  w_.I(op::MOVF_W, x_);
  w_.I(op::SUBWF_F, n_);  // precision + 1 - X digits
  Repeat(n_, [&] { Digit(); });
  w_.Place(end);
}

// AddS (M := M + S, the guard bytes included) and CopyM (S := M), reached by CALL.
void FloatPrinter::Subroutines() {
  w_.Place(copy_m_);
  w_.Outside([&] { EmitCGen(w_.Code(), 1, 0); });
  for (int k = 0; k < 4; ++k) Copy(s_[k], m_[k]);
  Copy(sg_, mg_);
  w_.Literal(op::RETLW, 0);
  w_.Place(add_s_);
  w_.Outside([&] { EmitCGen(w_.Code(), 1, 0); });
  w_.I(op::MOVF_W, sg_);
  w_.I(op::ADDWF_F, mg_);
  for (int k = 3; k >= 0; --k) {
    w_.I(op::MOVF_W, s_[k]);
    w_.SkipIfNoCarry();
    w_.I(op::INCFSZ_W, s_[k]);
    w_.I(op::ADDWF_F, m_[k]);
  }
  w_.Literal(op::RETLW, 0);
}

void FloatPrinter::Write() {
  Scale();
  if (fixed_) FixedTail();
  else ExponentTail();
  const uint16_t end = w_.NewLabel();
  w_.Goto(end);
  Subroutines();
  w_.Place(end);
}

}  // namespace

uint16_t MakePrintfFloatRoutine(BuiltinLibrary& lib, uint16_t out, bool fixed) {
  return MakeOutputRoutine(lib, fixed ? "PRINTF_F_" : "PRINTF_E_", out, 2, kTypeFloat, 66,
                           [&](CodeWriter& w, EXPR_RECORD& code, uint16_t p) {
                             FloatPrinter(lib, w, code, out, p, fixed).Write();
                           });
}

}  // namespace jx::builtins
