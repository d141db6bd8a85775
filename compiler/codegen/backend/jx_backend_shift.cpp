// Shifts: whole-byte moves, rotate chains through a cleared carry, nibble swaps and a run-time
// loop. Both directions shift in zeros (a right shift is logical for every type).
//
// The value is worked on in a working destination: the destination register itself when it
// can hold the working width, otherwise the scratch group of that width (S0; S2:S3; S0..S3),
// from which the result is moved on at the end.
#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {

using namespace ir;

namespace {

struct Work {
  OPERAND base;    // Addr of byte 0
  uint16_t width;  // bytes
  bool is_dest;
};

}  // namespace

static OPERAND WorkByte(const Work& w, uint16_t n) {
  OPERAND b = w.base;
  b.Value = w.base.Value + n;
  b.VType = kTypeByte;
  return b;
}

void Backend::GenShift(uint8_t op_code, OPERAND dest, OPERAND src1, OPERAND src2) {
  MoveState state;
  if (IsFieldType(src1.VType)) {
    LoadBitFieldToW(src1, state);
    src1 = Wop();
  }
  if (IsFieldType(dest.VType)) {
    state.PendingField = dest;
    dest = Wop();
  }
  if (IsConst(src2)) {
    ShiftConstant(op_code, dest, src1, src2.Value, state);
  } else {
    ShiftLoop(op_code, dest, src1, src2, state);
  }
  AdjustIndirectPointer(state);
  if (state.PendingField.Kind != kOpNone) StoreBitField(state.PendingField, Wop(), state);
}

// The working destination for a working width of N bytes.
static Work ChooseWork(const Backend& b, const OPERAND& dest, uint16_t n) {
  const bool plain_reg = dest.Kind == kOpAddr && dest.Value != 0xFEF && dest.Value != 0xFEC &&
                         dest.Value != 0xFED && dest.Value != 0xFEE;
  if (plain_reg && b.SizeOf(dest.VType) >= n) return {dest, n, true};
  const uint8_t first = n == 2 ? 2 : 0;
  return {b.Scratch(first), n, false};
}

void Backend::ShiftConstant(uint8_t op_code, const OPERAND& dest, const OPERAND& src,
                            uint32_t count, MoveState& state) {
  const bool left = op_code == kShl;
  const uint16_t s = Size(src);
  const uint16_t d = Size(dest);
  uint16_t n = s;
  if (left && s == 1 && count > 7) n = 2;
  if (left && s == 2 && count > 15) n = 4;
  // A byte shifted left by one into a wider destination keeps the bit shifted out (x * 2 of a
  // byte with a word result becomes this shift).
  if (left && s == 1 && count == 1 && d > 1) n = 2;
  const uint16_t wn = left ? std::min(n, d) : s;
  if ((!left && count >= 8u * s) || (left && count >= 8u * d) || (left && count >= 8u * wn)) {
    for (uint16_t i = 0; i < d; ++i) {
      const uint8_t k = static_cast<uint8_t>(d - 1 - i);
      MoveByte(BytePart(dest, k, state), ConstByte(0));
    }
    return;
  }
  const Work work = ChooseWork(*this, dest, wn);
  const uint16_t bytes = static_cast<uint16_t>(count / 8);
  uint16_t bits = static_cast<uint16_t>(count % 8);
  const uint16_t span = left ? wn : s;  // bytes that can hold data

  if (count == 8u * span - 1 && count > 0) {
    // Width minus one: a single bit survives. The bit goes through the carry unless the
    // source is a plain register apart from the working bytes.
    OPERAND from = BytePart(src, static_cast<uint8_t>(left ? 0 : s - 1), state);
    const bool plain = IsReg(from) && from.Value != 0xFEC && from.Value != 0xFED &&
                       from.Value != 0xFEE &&
                       !(from.Value >= work.base.Value && from.Value < work.base.Value + wn);
    uint16_t test_bit;
    if (plain) {
      test_bit = static_cast<uint16_t>(from.Value * 8 + (left ? 0 : 7));
    } else {
      if (IsW(from)) from = Reg(0xFE8);
      EmitOp(left ? op::RRCF_W : op::RLCF_W, from);
      test_bit = kCarry;
    }
    for (uint16_t j = 0; j < wn; ++j) EmitOp(op::CLRF, WorkByte(work, j));
    Emit(op::BTFSC, test_bit);
    EmitBit(op::BSF, WorkByte(work, static_cast<uint16_t>(left ? wn - 1 : 0)), left ? 7 : 0);
    bits = 0;
  } else {
    // Whole bytes move while the source is copied into the working destination.
    if (left) {
      for (int j = static_cast<int>(std::min<uint16_t>(s, wn - bytes)) - 1; j >= 0; --j)
        MoveByte(WorkByte(work, static_cast<uint16_t>(j + bytes)),
                 BytePart(src, static_cast<uint8_t>(j), state));
      for (uint16_t j = static_cast<uint16_t>(std::min<uint16_t>(s, wn - bytes) + bytes); j < wn; ++j)
        MoveByte(WorkByte(work, j), ConstByte(0));
      for (uint16_t j = 0; j < bytes; ++j) MoveByte(WorkByte(work, j), ConstByte(0));
    } else {
      for (uint16_t j = 0; j < wn; ++j) {
        if (j + bytes < s)
          MoveByte(WorkByte(work, j), BytePart(src, static_cast<uint8_t>(j + bytes), state));
        else
          MoveByte(WorkByte(work, j), ConstByte(0));
      }
    }
  }

  // The bytes that hold data after the byte move.
  const uint16_t lo = left ? bytes : 0;
  const uint16_t hi = left ? static_cast<uint16_t>(wn - 1)
                           : static_cast<uint16_t>(std::min<uint16_t>(wn, s - bytes) - 1);
  if (bits > 0) {
    const uint16_t total = bits;
    if (bits >= 4 && lo == hi) {
      // A nibble swap moves four bits at once; the mask below clears what it brought in.
      EmitOp(op::SWAPF_F, WorkByte(work, lo));
      bits = static_cast<uint16_t>(bits - 4);
    }
    // One bit: a cleared carry shifts in a zero. More bits rotate through the carry and a
    // mask clears the bits that came in.
    if (total == 1) Emit(op::BCF, kCarry);
    for (uint16_t b = 0; b < bits; ++b) {
      if (left) {
        for (uint16_t j = lo; j <= hi; ++j) EmitOp(op::RLCF_F, WorkByte(work, j));
      } else {
        for (int j = hi; j >= static_cast<int>(lo); --j)
          EmitOp(op::RRCF_F, WorkByte(work, static_cast<uint16_t>(j)));
      }
    }
    if (total > 1) {
      const uint8_t mask = left ? static_cast<uint8_t>(0xFF << total) : static_cast<uint8_t>(0xFF >> total);
      Emit(op::MOVLW, mask);
      EmitOp(op::ANDWF_F, WorkByte(work, left ? lo : hi));
    }
  }

  // The result into the destination.
  if (work.is_dest) {
    for (uint16_t j = wn; j < d; ++j) MoveByte(WorkByte(work, j), ConstByte(0));
    return;
  }
  for (uint16_t i = 0; i < d; ++i) {
    const uint16_t j = static_cast<uint16_t>(d - 1 - i);
    OPERAND db = BytePart(dest, static_cast<uint8_t>(j), state);
    MoveByte(db, j < wn ? WorkByte(work, j) : ConstByte(0));
  }
}

void Backend::ShiftLoop(uint8_t op_code, const OPERAND& dest, const OPERAND& src,
                        const OPERAND& count, MoveState& state) {
  const bool left = op_code == kShl;
  const uint16_t s = Size(src);
  const uint16_t d = Size(dest);
  uint16_t wn = s;
  if (left && s == 1 && Size(count) > 1) wn = 2;
  const Work work = ChooseWork(*this, dest, wn);
  uint16_t counter;
  if (wn == 1) {
    counter = ScratchAddr(1);
  } else if (wn == 2) {
    counter = ScratchAddr(0);
  } else {
    counter = e_.RamDataWord();
    e_.ClearRamDataWord();
    if (counter == 0xFFFF) InternalError("SHIFT SCR=" + std::to_string(e_.EmitLine()));
  }
  auto copy_source = [&]() {
    if (left) {
      for (int j = static_cast<int>(wn) - 1; j >= 0; --j)
        MoveByte(WorkByte(work, static_cast<uint16_t>(j)),
                 j < s ? BytePart(src, static_cast<uint8_t>(j), state) : ConstByte(0));
    } else {
      for (uint16_t j = 0; j < wn; ++j)
        MoveByte(WorkByte(work, j), BytePart(src, static_cast<uint8_t>(j), state));
    }
  };
  OPERAND count0 = IsW(count) && Size(count) >= 4 ? Scratch(0) : count;
  if (!IsW(count0)) count0 = BytePart(count, 0, state);
  const bool count_in_work =
      IsReg(count0) && count0.Value >= work.base.Value && count0.Value < work.base.Value + wn;
  if (IsW(count0)) {
    Emit(op::MOVWF, counter);
    copy_source();
    Emit(op::MOVF_F, counter);
  } else if (count_in_work) {
    EmitOp(op::MOVF_W, count0);
    Emit(op::MOVWF, counter);
    copy_source();
    Emit(op::MOVF_W, counter);
  } else {
    copy_source();
    EmitOp(op::MOVF_W, count0);
    Emit(op::MOVWF, counter);
  }
  const uint16_t loop = NewLabel();
  const uint16_t end = NewLabel();
  Emit(op::BTFSC, kZero);
  EmitGoto(end);
  DefineLabel(loop);
  Emit(op::BCF, kCarry);
  if (left) {
    for (uint16_t j = 0; j < wn; ++j) EmitOp(op::RLCF_F, WorkByte(work, j));
  } else {
    for (int j = wn - 1; j >= 0; --j) EmitOp(op::RRCF_F, WorkByte(work, static_cast<uint16_t>(j)));
  }
  Emit(op::DECFSZ_F, counter);
  EmitGoto(loop);
  DefineLabel(end);
  if (work.is_dest) {
    for (uint16_t j = wn; j < d; ++j) MoveByte(WorkByte(work, j), ConstByte(0));
    return;
  }
  for (uint16_t i = 0; i < d; ++i) {
    const uint16_t j = static_cast<uint16_t>(d - 1 - i);
    OPERAND db = BytePart(dest, static_cast<uint8_t>(j), state);
    MoveByte(db, j < wn ? WorkByte(work, j) : ConstByte(0));
  }
}

}  // namespace jx::codegen
