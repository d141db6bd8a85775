// The bodies of the multiply and divide routines, instruction by instruction.
#include "compiler/builtins/library/jx_muldiv.h"

#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;

namespace {

constexpr uint16_t kStatus = 0xFD8;
constexpr uint8_t kCarry = 0, kZero = 2;
constexpr uint16_t kProdl = 0xFF3, kProdh = 0xFF4;
constexpr uint16_t kFsr0l = 0xFE9, kPostinc0 = 0xFEE;
constexpr uint16_t kFsr1l = 0xFE1, kPostdec1 = 0xFE5;
constexpr uint16_t kFsr2l = 0xFD9, kPostinc2 = 0xFDE;

// The 14-bit core's number of an instruction the routines use; 255 for one it lacks.
uint8_t Core14Id(uint8_t id) {
  switch (id) {
    case op::ADDWF_F: return 0;
    case op::ADDWF_W: return 1;
    case op::CLRF: return 4;
    case op::COMF_F: return 6;
    case op::DECF_F: return 8;
    case op::DECFSZ_F: return 10;
    case op::INCF_F: return 12;
    case op::INCFSZ_W: return 15;
    case op::IORWF_W: return 17;
    case op::MOVF_F: return 18;
    case op::MOVF_W: return 19;
    case op::MOVWF: return 20;
    case op::NOP: return 21;
    case op::RLCF_F: return 22;
    case op::RLCF_W: return 23;
    case op::RRCF_F: return 24;
    case op::RRCF_W: return 25;
    case op::SUBWF_F: return 26;
    case op::SUBWF_W: return 27;
    case op::XORWF_W: return 31;
    case op::BCF: return 32;
    case op::BSF: return 33;
    case op::BTFSC: return 34;
    case op::BTFSS: return 35;
    case op::ANDLW: return 36;
    case op::MOVLW: return 43;
    case op::SUBLW: return 55;
    case op::EMPTY_WORD: return 57;
    default: return 255;
  }
}

// Writes one routine's code list: instructions, moves, labels defined at the next record, and
// the routine's own scratch bytes. Instructions are named by the 16-bit core's ids; on the
// 14-bit and 12-bit cores (STATUS at 3, no hardware multiplier) they become that core's ids.
class Body {
 public:
  Body(EXPR_RECORD& code, const IrEnv& env)
      : code_(code), env_(env), small_core_(env.regs.Status != kStatus) {}

  // Byte K of parameter P, of scratch run T, of pseudo register 0x1001 + N.
  static OPERAND Param(uint16_t p, uint16_t k) { return NewOpVarOffset(p, k, kTypeByte); }
  static OPERAND Temp(uint8_t t, uint16_t k = 0) {
    OPERAND o = NewOpDyn8(t);
    o.Offset = k;
    return o;
  }
  static OPERAND Pseudo(uint16_t n) { return NewOpAddr8(kPseudo1 + n); }
  static OPERAND Reg(uint16_t address) { return NewOpAddr8(address); }
  OPERAND Status() const { return Reg(env_.regs.Status); }

  void I(uint8_t id, const OPERAND& operand) {
    EmitInstrOp(code_, Id(id), operand);
    Attach();
  }
  void Bit(uint8_t id, const OPERAND& operand, uint8_t bit) {
    EmitBitInstr(code_, Id(id), operand, bit);
    Attach();
  }
  void Literal(uint8_t id, uint8_t k) {
    EmitInstr(code_, Id(id), kOpConst, k, 0);
    Attach();
  }
  void Goto(uint16_t label) {
    EmitGoto(code_, label);
    Attach();
  }
  void Move(const OPERAND& dest, const OPERAND& src) {
    EmitMove(code_, dest, src);
    Attach();
  }
  // Defines LABEL at the next record (or, at the end, on a record that only carries it).
  void Place(uint16_t label) {
    if (pending_ != 0) Anchor();
    pending_ = label;
  }
  void Finish() {
    if (pending_ != 0) Anchor();
  }
  uint16_t NewLabel() { return env_.labels.NewLabel(); }
  uint8_t Scratch(uint16_t type) {
    jx::ir::Status status;
    return AllocTemp(code_, env_.types, type, status);
  }

  // X := -X for the BYTES bytes of X (two's complement: complement, then increment with carry).
  template <typename ByteOf>
  void Negate(ByteOf byte, int bytes) {
    for (int k = 0; k < bytes; ++k) I(op::COMF_F, byte(k));
    I(op::INCF_F, byte(0));
    for (int k = 1; k < bytes; ++k) {
      Bit(op::BTFSC, Status(), kZero);
      I(op::INCF_F, byte(k));
    }
  }
  // When bit BIT of FLAG is set, X := -X.
  template <typename ByteOf>
  void NegateIf(const OPERAND& flag, uint8_t bit, ByteOf byte, int bytes) {
    const uint16_t skip = NewLabel();
    Bit(op::BTFSS, flag, bit);
    Goto(skip);
    Negate(byte, bytes);
    Place(skip);
  }

 private:
  void Attach() {
    if (pending_ == 0) return;
    code_.Last().Label = pending_;
    pending_ = 0;
  }
  void Anchor() {
    const uint16_t label = pending_;
    pending_ = 0;
    EmitInstr(code_, Id(op::EMPTY_WORD), kOpNone, 0, 0);
    code_.Last().Label = label;
  }

  uint8_t Id(uint8_t id) const { return small_core_ ? Core14Id(id) : id; }

  EXPR_RECORD& code_;
  const IrEnv& env_;
  bool small_core_;
  uint16_t pending_ = 0;
};

// The signed forms: S bit 7 := the quotient's sign, S bit 0 := the dividend's sign (the
// remainder's); both operands of BYTES bytes made positive.
void MakeOperandsPositive(Body& b, uint16_t p1, uint16_t p2, uint8_t s, int bytes) {
  const uint16_t top = static_cast<uint16_t>(bytes - 1);
  b.I(op::MOVF_W, Body::Param(p1, top));
  b.I(op::XORWF_W, Body::Param(p2, top));
  b.Literal(op::ANDLW, 0x80);
  b.I(op::MOVWF, Body::Temp(s));
  b.Bit(op::BTFSC, Body::Param(p1, top), 7);
  b.Bit(op::BSF, Body::Temp(s), 0);
  for (uint16_t p : {p1, p2})
    b.NegateIf(Body::Param(p, top), 7, [p](int k) { return Body::Param(p, static_cast<uint16_t>(k)); },
               bytes);
}

}  // namespace

// Shift and add; the product's high byte builds up in 0x1001 and shifts down into 0x1002.
void IntMulDiv::WriteMul88(EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool) {
  Body b(code, env_);
  b.I(op::CLRF, Body::Pseudo(0));
  b.I(op::CLRF, Body::Pseudo(1));
  b.I(op::MOVF_W, Body::Param(p1, 0));
  b.Bit(op::BCF, b.Status(), kCarry);
  for (uint8_t bit = 0; bit < 8; ++bit) {
    b.Bit(op::BTFSC, Body::Param(p2, 0), bit);
    b.I(op::ADDWF_F, Body::Pseudo(0));
    b.I(op::RRCF_F, Body::Pseudo(0));
    b.I(op::RRCF_F, Body::Pseudo(1));
  }
  b.Finish();
}

// The hardware multiplier: P1.0 x P2.0 + (P1.0 x P2.1 + P1.1 x P2.0) x 256, low 16 bits.
void IntMulDiv::WriteMul1616(EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool) {
  Body b(code, env_);
  b.I(op::MOVF_W, Body::Param(p1, 0));
  b.I(op::MULWF, Body::Param(p2, 0));
  b.Move(Body::Pseudo(1), Body::Reg(kProdl));
  b.Move(Body::Pseudo(0), Body::Reg(kProdh));
  b.I(op::MULWF, Body::Param(p2, 1));
  b.I(op::MOVF_W, Body::Reg(kProdl));
  b.I(op::ADDWF_F, Body::Pseudo(0));
  b.I(op::MOVF_W, Body::Param(p1, 1));
  b.I(op::MULWF, Body::Param(p2, 0));
  b.I(op::MOVF_W, Body::Reg(kProdl));
  b.I(op::ADDWF_W, Body::Pseudo(0));
  b.I(op::MOVWF, Body::Pseudo(2));
  b.Finish();
}

// The hardware multiplier, one result byte k at a time: A1:A0 sums P1.k x P2.0 + P1.(k-1) x
// P2.1 + ... + P1.0 x P2.k (FSR1 walks P1 down from Q, FSR0 walks P2 up), A0 is stored through
// FSR2 into 0x1001 + k and A1 with the last carry becomes the next sum's start. Carries of the
// earlier passes weigh 2^32 or more and are dropped.
void IntMulDiv::WriteMul3232(EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool) {
  Body b(code, env_);
  const uint8_t a0 = b.Scratch(kTypeByte), a1 = b.Scratch(kTypeByte);
  const uint8_t k = b.Scratch(kTypeByte), n = b.Scratch(kTypeByte);
  // A 16-bit pointer whatever the data pointer size, so P1 may lie in any bank.
  const uint8_t q = b.Scratch(kTypeWord);
  const uint16_t scratch = device_.scratch_address ? device_.scratch_address() : 0;
  const uint16_t column = b.NewLabel(), pass = b.NewLabel();

  b.Move(Body::Temp(a0), NewOpConst8(0));
  b.Move(Body::Temp(a1), NewOpConst8(0));
  b.Move(Body::Temp(k), NewOpConst8(1));
  b.Move(NewOpAddrTyped(kFsr2l, kTypeWord), NewOpConst16(scratch));
  OPERAND p1_address = NewOpVarAddress(p1, 0);
  b.Move(NewOpDynTyped(q, kTypeWord), p1_address);

  b.Place(column);
  OPERAND p2_address = NewOpVarAddress(p2, 0);
  b.Move(NewOpAddrTyped(kFsr0l, kTypeWord), p2_address);
  b.Move(NewOpAddrTyped(kFsr1l, kTypeWord), NewOpDynTyped(q, kTypeWord));
  b.Move(Body::Temp(n), Body::Temp(k));

  b.Place(pass);
  b.Bit(op::BCF, b.Status(), kCarry);
  b.I(op::MOVF_W, Body::Reg(kPostdec1));
  b.I(op::MULWF, Body::Reg(kPostinc0));
  b.I(op::MOVF_W, Body::Reg(kProdl));
  b.I(op::ADDWFC_F, Body::Temp(a0));
  b.I(op::MOVF_W, Body::Reg(kProdh));
  b.I(op::ADDWFC_F, Body::Temp(a1));
  b.I(op::DECFSZ_F, Body::Temp(n));
  b.Goto(pass);

  // Register moves leave the carry alone.
  b.Move(Body::Reg(kPostinc2), Body::Temp(a0));
  b.Move(Body::Temp(a0), Body::Temp(a1));
  b.Move(Body::Temp(a1), NewOpConst8(0));
  b.Bit(op::BTFSC, b.Status(), kCarry);
  b.I(op::INCF_F, Body::Temp(a1));

  b.I(op::INCF_F, Body::Temp(q, 0));
  b.Bit(op::BTFSC, b.Status(), kZero);
  b.I(op::INCF_F, Body::Temp(q, 1));

  b.I(op::INCF_F, Body::Temp(k));
  b.I(op::MOVF_W, Body::Temp(k));
  b.Literal(op::SUBLW, 5);
  b.Bit(op::BTFSS, b.Status(), kZero);
  b.Goto(column);
  b.Finish();
}

// Without a hardware multiplier (14-bit and 12-bit cores): sixteen passes of shift and add
// over the 32-bit register T1:0x1004:0x1003:0x1002, the multiplier's bits taken from P1 through
// the carry. The product's low 16 bits end in 0x1002 (low) and 0x1003 (high); a carry out of
// T1 lands above bit 31 and is not needed for them.
void IntMulDiv::WriteMul1616Shift(EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool) {
  Body b(code, env_);
  const uint8_t t1 = b.Scratch(kTypeByte);
  const uint16_t pass = b.NewLabel(), shift = b.NewLabel();
  b.Move(Body::Pseudo(0), NewOpConst8(16));
  b.Move(Body::Pseudo(3), NewOpConst8(0));
  b.Move(Body::Temp(t1), NewOpConst8(0));
  b.Place(pass);
  b.I(op::RRCF_F, Body::Param(p1, 1));
  b.I(op::RRCF_F, Body::Param(p1, 0));
  b.Bit(op::BTFSS, b.Status(), kCarry);
  b.Goto(shift);
  b.I(op::MOVF_W, Body::Param(p2, 0));
  b.I(op::ADDWF_F, Body::Pseudo(3));
  b.Bit(op::BTFSC, b.Status(), kCarry);
  b.I(op::INCF_F, Body::Temp(t1));
  b.I(op::MOVF_W, Body::Param(p2, 1));
  b.I(op::ADDWF_F, Body::Temp(t1));
  b.Place(shift);
  b.I(op::RRCF_F, Body::Temp(t1));
  b.I(op::RRCF_F, Body::Pseudo(3));
  b.I(op::RRCF_F, Body::Pseudo(2));
  b.I(op::RRCF_F, Body::Pseudo(1));
  b.I(op::DECFSZ_F, Body::Pseudo(0));
  b.Goto(pass);
  b.Finish();
}

// Without a hardware multiplier: thirty-two passes of shift and add over the 64-bit register
// U3:U2:U1:U0:0x1004:0x1003:0x1002:0x1001, which starts with P1 in its low half; P2 is added to
// the high half when the bit shifting out is set. The product's low 32 bits end in
// 0x1001..0x1004.
void IntMulDiv::WriteMul3232Shift(EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool) {
  Body b(code, env_);
  const uint8_t u = b.Scratch(kTypeDWord);
  const uint8_t n = b.Scratch(kTypeByte);
  const uint16_t pass = b.NewLabel(), shift = b.NewLabel();
  b.Move(Body::Temp(n), NewOpConst8(32));
  for (uint16_t k = 0; k < 4; ++k) b.Move(Body::Temp(u, k), NewOpConst8(0));
  for (int k = 3; k >= 0; --k) {
    b.I(op::MOVF_W, Body::Param(p1, static_cast<uint16_t>(k)));
    b.I(op::MOVWF, Body::Pseudo(static_cast<uint16_t>(k)));
  }
  b.Place(pass);
  b.Bit(op::BCF, b.Status(), kCarry);
  b.Bit(op::BTFSS, Body::Pseudo(0), 0);
  b.Goto(shift);
  b.I(op::MOVF_W, Body::Param(p2, 0));
  b.I(op::ADDWF_F, Body::Temp(u, 0));
  for (uint16_t k = 1; k < 4; ++k) {
    // The carry goes into the next byte; a byte that wraps to 0 skips its add.
    b.I(op::MOVF_W, Body::Param(p2, k));
    b.Bit(op::BTFSC, b.Status(), kCarry);
    b.I(op::INCFSZ_W, Body::Param(p2, k));
    b.I(op::ADDWF_F, Body::Temp(u, k));
  }
  b.Place(shift);
  for (int k = 3; k >= 0; --k) b.I(op::RRCF_F, Body::Temp(u, static_cast<uint16_t>(k)));
  for (int k = 3; k >= 0; --k) b.I(op::RRCF_F, Body::Pseudo(static_cast<uint16_t>(k)));
  b.I(op::DECFSZ_F, Body::Temp(n));
  b.Goto(pass);
  b.Finish();
}

// Restoring division, one quotient bit per pass shifted into 0x1002; the remainder builds up in
// 0x1001. A dividend below the divisor is its own remainder.
void IntMulDiv::WriteDiv88(EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool is_signed) {
  Body b(code, env_);
  const uint8_t n = b.Scratch(kTypeByte);
  const uint8_t s = is_signed ? b.Scratch(kTypeByte) : 0;
  const uint16_t divide = b.NewLabel(), loop = b.NewLabel(), done = b.NewLabel();
  if (is_signed) MakeOperandsPositive(b, p1, p2, s, 1);

  b.I(op::MOVF_W, Body::Param(p2, 0));
  b.I(op::CLRF, Body::Pseudo(1));
  b.I(op::SUBWF_W, Body::Param(p1, 0));
  b.Bit(op::BTFSC, b.Status(), kCarry);
  b.Goto(divide);
  b.I(op::MOVF_W, Body::Param(p1, 0));
  b.I(op::MOVWF, Body::Pseudo(0));
  b.Goto(done);

  b.Place(divide);
  b.I(op::CLRF, Body::Pseudo(0));
  b.Literal(op::MOVLW, 8);
  b.I(op::MOVWF, Body::Temp(n));
  b.Place(loop);
  b.I(op::RLCF_F, Body::Param(p1, 0));
  b.I(op::RLCF_F, Body::Pseudo(0));
  b.I(op::MOVF_W, Body::Param(p2, 0));
  b.I(op::SUBWF_W, Body::Pseudo(0));
  b.Bit(op::BTFSC, b.Status(), kCarry);
  b.I(op::MOVWF, Body::Pseudo(0));
  b.I(op::RLCF_F, Body::Pseudo(1));
  b.I(op::DECFSZ_F, Body::Temp(n));
  b.Goto(loop);

  b.Place(done);
  if (is_signed) {
    b.NegateIf(Body::Temp(s), 7, [](int) { return Body::Pseudo(1); }, 1);
    b.NegateIf(Body::Temp(s), 0, [](int) { return Body::Pseudo(0); }, 1);
  }
  b.Finish();
}

// Restoring division: the dividend shifts through the remainder 0x1004:0x1001, the quotient
// builds up in 0x1003:0x1002. A zero divisor gives quotient and remainder 0.
void IntMulDiv::WriteDiv1616(EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool is_signed) {
  Body b(code, env_);
  const uint8_t n = b.Scratch(kTypeByte);
  const uint8_t s = is_signed ? b.Scratch(kTypeByte) : 0;
  const uint16_t start = b.NewLabel(), loop = b.NewLabel(), compared = b.NewLabel();
  const uint16_t shift = b.NewLabel(), end = b.NewLabel();
  if (is_signed) MakeOperandsPositive(b, p1, p2, s, 2);

  b.Move(Body::Pseudo(1), NewOpConst8(0));
  b.Move(Body::Pseudo(2), NewOpConst8(0));
  b.Move(Body::Pseudo(0), NewOpConst8(0));
  b.Move(Body::Pseudo(3), NewOpConst8(0));
  b.I(op::MOVF_W, Body::Param(p2, 1));
  b.Bit(op::BTFSS, b.Status(), kZero);
  b.Goto(start);
  b.I(op::MOVF_W, Body::Param(p2, 0));
  b.Bit(op::BTFSC, b.Status(), kZero);
  b.Goto(end);

  b.Place(start);
  b.Move(Body::Temp(n), NewOpConst8(16));
  b.Place(loop);
  b.Bit(op::BCF, b.Status(), kCarry);
  b.I(op::RLCF_F, Body::Param(p1, 0));
  b.I(op::RLCF_F, Body::Param(p1, 1));
  b.I(op::RLCF_F, Body::Pseudo(0));
  b.I(op::RLCF_F, Body::Pseudo(3));
  b.I(op::MOVF_W, Body::Param(p2, 1));
  b.I(op::SUBWF_W, Body::Pseudo(3));
  b.Bit(op::BTFSS, b.Status(), kZero);
  b.Goto(compared);
  b.I(op::MOVF_W, Body::Param(p2, 0));
  b.I(op::SUBWF_W, Body::Pseudo(0));
  b.Place(compared);
  b.Bit(op::BTFSS, b.Status(), kCarry);
  b.Goto(shift);
  b.I(op::MOVF_W, Body::Param(p2, 0));
  b.I(op::SUBWF_F, Body::Pseudo(0));
  b.Bit(op::BTFSS, b.Status(), kCarry);
  b.I(op::DECF_F, Body::Pseudo(3));
  b.I(op::MOVF_W, Body::Param(p2, 1));
  b.I(op::SUBWF_F, Body::Pseudo(3));
  b.Bit(op::BSF, b.Status(), kCarry);
  b.Place(shift);
  b.I(op::RLCF_F, Body::Pseudo(1));
  b.I(op::RLCF_F, Body::Pseudo(2));
  b.I(op::DECFSZ_F, Body::Temp(n));
  b.Goto(loop);

  b.Place(end);
  b.Literal(op::NOP, 0);
  if (is_signed) {
    b.NegateIf(Body::Temp(s), 7, [](int k) { return Body::Pseudo(k == 0 ? 1 : 2); }, 2);
    b.NegateIf(Body::Temp(s), 0, [](int k) { return Body::Pseudo(k == 0 ? 0 : 3); }, 2);
  }
  b.Finish();
}

// Restoring division: the dividend shifts through the remainder R3..R0, the quotient builds up
// in 0x1004..0x1001. FSR0 points at R0 on return. A zero divisor gives quotient and remainder 0.
void IntMulDiv::WriteDiv3232(EXPR_RECORD& code, uint16_t p1, uint16_t p2, bool is_signed) {
  Body b(code, env_);
  const uint8_t r = b.Scratch(kTypeDWord);
  const uint8_t n = b.Scratch(kTypeByte);
  const uint8_t s = is_signed ? b.Scratch(kTypeByte) : 0;
  const uint16_t loop = b.NewLabel(), compared = b.NewLabel(), shift = b.NewLabel();
  const uint16_t end = b.NewLabel();
  if (is_signed) MakeOperandsPositive(b, p1, p2, s, 4);

  for (uint16_t k = 0; k < 4; ++k) b.Move(Body::Pseudo(k), NewOpConst8(0));
  for (uint16_t k = 0; k < 4; ++k) b.Move(Body::Temp(r, k), NewOpConst8(0));
  b.I(op::MOVF_W, Body::Param(p2, 3));
  b.I(op::IORWF_W, Body::Param(p2, 2));
  b.I(op::IORWF_W, Body::Param(p2, 1));
  b.I(op::IORWF_W, Body::Param(p2, 0));
  b.Bit(op::BTFSC, b.Status(), kZero);
  b.Goto(end);
  b.Move(Body::Temp(n), NewOpConst8(32));

  b.Place(loop);
  b.Bit(op::BCF, b.Status(), kCarry);
  for (uint16_t k = 0; k < 4; ++k) b.I(op::RLCF_F, Body::Param(p1, k));
  for (uint16_t k = 0; k < 4; ++k) b.I(op::RLCF_F, Body::Temp(r, k));
  for (uint16_t k = 3; k >= 1; --k) {
    b.I(op::MOVF_W, Body::Param(p2, k));
    b.I(op::SUBWF_W, Body::Temp(r, k));
    b.Bit(op::BTFSS, b.Status(), kZero);
    b.Goto(compared);
  }
  b.I(op::MOVF_W, Body::Param(p2, 0));
  b.I(op::SUBWF_W, Body::Temp(r, 0));
  b.Place(compared);
  b.Bit(op::BTFSS, b.Status(), kCarry);
  b.Goto(shift);
  b.I(op::MOVF_W, Body::Param(p2, 0));
  b.I(op::SUBWF_F, Body::Temp(r, 0));
  for (uint16_t k = 1; k < 4; ++k) {
    b.I(op::MOVF_W, Body::Param(p2, k));
    b.Bit(op::BTFSS, b.Status(), kCarry);
    b.I(op::INCFSZ_W, Body::Param(p2, k));
    b.I(op::SUBWF_F, Body::Temp(r, k));
  }
  b.Bit(op::BSF, b.Status(), kCarry);
  b.Place(shift);
  for (uint16_t k = 0; k < 4; ++k) b.I(op::RLCF_F, Body::Pseudo(k));
  b.I(op::DECFSZ_F, Body::Temp(n));
  b.Goto(loop);

  b.Place(end);
  b.Literal(op::NOP, 0);
  if (is_signed) {
    b.NegateIf(Body::Temp(s), 7, [](int k) { return Body::Pseudo(static_cast<uint16_t>(k)); }, 4);
    b.NegateIf(Body::Temp(s), 0, [r](int k) { return Body::Temp(r, static_cast<uint16_t>(k)); }, 4);
  }
  // A 16-bit address whatever the data pointer size, so the block may lie in any bank. The
  // 14-bit core's FSR takes the low byte, the indirect bank bit the rest.
  if (env_.regs.Status == kStatus)
    b.Move(NewOpAddrTyped(kFsr0l, kTypeWord), NewOpDynAddress(r, kTypeWord));
  else
    b.Move(NewOpAddrTyped(env_.regs.PointerLow, kTypeBytePointer), NewOpDynAddress(r, kTypeWord));
  b.Finish();
}

}  // namespace jx::builtins
