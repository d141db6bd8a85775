// Shifts, shared by the back ends of every core: whole-byte moves, rotate chains through a
// cleared carry, nibble swaps and a run-time loop. Both directions shift in zeros (a right shift
// is logical for every type). The value is worked on in a working destination: the destination
// register itself when it can hold the working width, otherwise the scratch group of that width
// (S0; S2:S3; S0..S3), from which the result is moved on at the end. The cores differ through
// the hooks BitReadInPlace, WAsRegister, CountInCounterFirst and CounterZeroTest.
#include <algorithm>
#include <string>

#include "compiler/codegen/backend/jx_backend_base.h"

namespace jx::codegen {

using namespace ir;

using Work = BackendBase::ShiftWork;

namespace {

OPERAND WorkByte(const Work& w, uint16_t n) {
  OPERAND b = w.base;
  b.Value = w.base.Value + n;
  b.VType = kTypeByte;
  return b;
}

}  // namespace

// The working destination for a working width of N bytes.
Work BackendBase::ChooseWork(const OPERAND& dest, uint16_t n) const {
  if (IsReg(dest) && !ThroughPointer(dest) && SizeOf(dest.VType) >= n) return {dest, n, true};
  return {Scratch(n == 2 ? 2 : 0), n, false};
}

void BackendBase::GenShift(uint8_t op_code, OPERAND dest, OPERAND src1, OPERAND src2) {
  MoveState state;
  if (IsW(src2) && IsFieldType(src2.VType)) {
    // A field's value in W as the count (a postfix step's old value) is aligned first; it waits
    // in the loop's counter byte while a field to be shifted is loaded.
    LoadBitFieldToW(src2, state);
    src2 = Wop();
    if (IsFieldType(src1.VType)) {
      Emit(ids_.MOVWF, ScratchAddr(1));
      src2 = Scratch(1);
    }
  }
  uint8_t rotate_in = 0;
  if (IsFieldType(src1.VType) && !IsW(src1) && IsW(src2) && Size(src2) == 1) ParkW(src2, state);
  if (IsFieldType(src1.VType) && !IsW(src1) && IsW(src2) && Size(src2) >= 2) {
    // A count of two or four bytes: the loop reads its low byte only, which waits in the loop's
    // counter (S0 when a byte is shifted left into two bytes, else S1) while the field is aligned
    // in the other scratch byte. A word's low byte is in W; a double word lives in S0..S3.
    const uint8_t counter = op_code == kShl ? 0 : 1;
    if (Size(src2) == 2) {
      Emit(ids_.MOVWF, ScratchAddr(counter));
    } else if (counter != 0) {
      EmitOp(ids_.MOVF_W, Scratch(0));
      Emit(ids_.MOVWF, ScratchAddr(counter));
    }
    const uint16_t type = src2.VType;
    src2 = Scratch(counter);
    src2.VType = type;
    rotate_in = counter == 0 ? 1 : 0;
  }
  if (IsFieldType(src1.VType)) {
    LoadBitFieldToW(src1, state, rotate_in);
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

void BackendBase::ShiftConstant(uint8_t op_code, const OPERAND& dest, const OPERAND& src,
                              uint32_t count, MoveState& state) {
  const bool left = op_code == kShl;
  const uint16_t s = Size(src);
  const uint16_t d = Size(dest);
  uint16_t n = s;
  if (left && s == 1 && count > 7) n = 2;
  if (left && s == 2 && count > 15) n = 4;
  // A byte shifted left by one into a wider destination keeps the bit shifted out.
  if (left && s == 1 && count == 1 && d > 1) n = 2;
  const uint16_t wn = left ? std::min(n, d) : s;
  if ((!left && count >= 8u * s) || (left && count >= 8u * d) || (left && count >= 8u * wn)) {
    for (uint16_t i = 0; i < d; ++i)
      MoveByte(BytePart(dest, static_cast<uint8_t>(d - 1 - i), state), ConstByte(0));
    return;
  }
  const Work work = ChooseWork(dest, wn);
  const uint16_t bytes = static_cast<uint16_t>(count / 8);
  uint16_t bits = static_cast<uint16_t>(count % 8);
  const uint16_t span = left ? wn : s;

  if (count == 8u * span - 1 && count > 0) {
    // Width minus one: a single bit survives, through the carry unless the source is a plain
    // register apart from the working bytes.
    OPERAND from = BytePart(src, static_cast<uint8_t>(left ? 0 : s - 1), state);
    const bool plain = BitReadInPlace(from) &&
                       !(from.Value >= work.base.Value && from.Value < work.base.Value + wn);
    uint16_t test_bit;
    if (plain) {
      test_bit = static_cast<uint16_t>(from.Value * 8 + (left ? 0 : 7));
    } else {
      if (IsW(from)) from = WAsRegister({work.base, WorkByte(work, static_cast<uint16_t>(wn - 1))});
      EmitOp(left ? ids_.RRCF_W : ids_.RLCF_W, from);
      test_bit = carry_bit_;
    }
    for (uint16_t j = 0; j < wn; ++j) EmitOp(ids_.CLRF, WorkByte(work, j));
    Emit(ids_.BTFSC, test_bit);
    EmitBit(ids_.BSF, WorkByte(work, static_cast<uint16_t>(left ? wn - 1 : 0)), left ? 7 : 0);
    bits = 0;
  } else if (left) {
    const int top = static_cast<int>(std::min<uint16_t>(s, wn - bytes)) - 1;
    // A word whose low byte is in W stores that byte first: every other byte passes through W.
    const int low = IsW(src) && s == 2 && top > 0 ? 1 : 0;
    if (low) MoveByte(WorkByte(work, bytes), BytePart(src, 0, state));
    for (int j = top; j >= low; --j)
      MoveByte(WorkByte(work, static_cast<uint16_t>(j + bytes)), BytePart(src, static_cast<uint8_t>(j), state));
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

  const uint16_t lo = left ? bytes : 0;
  const uint16_t hi = left ? static_cast<uint16_t>(wn - 1)
                           : static_cast<uint16_t>(std::min<uint16_t>(wn, s - bytes) - 1);
  if (bits > 0) {
    const uint16_t total = bits;
    if (bits >= 4 && lo == hi) {
      EmitOp(ids_.SWAPF_F, WorkByte(work, lo));
      bits = static_cast<uint16_t>(bits - 4);
    }
    if (total == 1) Emit(ids_.BCF, carry_bit_);
    for (uint16_t b = 0; b < bits; ++b) {
      if (left) {
        for (uint16_t j = lo; j <= hi; ++j) EmitOp(ids_.RLCF_F, WorkByte(work, j));
      } else {
        for (int j = hi; j >= static_cast<int>(lo); --j)
          EmitOp(ids_.RRCF_F, WorkByte(work, static_cast<uint16_t>(j)));
      }
    }
    if (total > 1) {
      const uint8_t mask = left ? static_cast<uint8_t>(0xFF << total) : static_cast<uint8_t>(0xFF >> total);
      Emit(ids_.MOVLW, mask);
      EmitOp(ids_.ANDWF_F, WorkByte(work, left ? lo : hi));
    }
  }

  StoreShiftResult(dest, work, wn, state);
}

void BackendBase::ShiftLoop(uint8_t op_code, const OPERAND& dest, const OPERAND& src,
                          const OPERAND& count, MoveState& state) {
  const bool left = op_code == kShl;
  const uint16_t s = Size(src);
  uint16_t wn = s;
  if (left && s == 1 && Size(count) > 1) wn = 2;
  const Work work = ChooseWork(dest, wn);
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
    Emit(ids_.MOVWF, counter);
    copy_source();
    Emit(ids_.MOVF_F, counter);
  } else if (IsW(src) && IsReg(count0) && count0.Value == counter && !count_in_work) {
    // The count already waits in the counter (parked there while the source came into W).
    copy_source();
    Emit(CounterZeroTest(), counter);
  } else if (count_in_work || (CountInCounterFirst() && IsReg(count0) && count0.Value == counter)) {
    EmitOp(ids_.MOVF_W, count0);
    Emit(ids_.MOVWF, counter);
    copy_source();
    Emit(CounterZeroTest(), counter);
  } else {
    copy_source();
    EmitOp(ids_.MOVF_W, count0);
    Emit(ids_.MOVWF, counter);
  }
  const uint16_t loop = NewLabel();
  const uint16_t end = NewLabel();
  Emit(ids_.BTFSC, zero_bit_);
  EmitGoto(end);
  DefineLabel(loop);
  Emit(ids_.BCF, carry_bit_);
  if (left) {
    for (uint16_t j = 0; j < wn; ++j) EmitOp(ids_.RLCF_F, WorkByte(work, j));
  } else {
    for (int j = wn - 1; j >= 0; --j) EmitOp(ids_.RRCF_F, WorkByte(work, static_cast<uint16_t>(j)));
  }
  Emit(ids_.DECFSZ_F, counter);
  EmitGoto(loop);
  DefineLabel(end);
  StoreShiftResult(dest, work, wn, state);
}

// Leaves the WN working bytes of a shift in DEST, zero above them: a destination that was the
// work itself only gets its upper bytes cleared.
void BackendBase::StoreShiftResult(const OPERAND& dest, const Work& work, uint16_t wn,
                                   MoveState& state) {
  const uint16_t d = Size(dest);
  if (work.is_dest) {
    for (uint16_t j = wn; j < d; ++j) MoveByte(WorkByte(work, j), ConstByte(0));
    return;
  }
  // A double word in W lives in S0..S3, at or below a scratch work: it is filled from its low
  // byte up, so that no work byte is cleared before it is read.
  const bool upward = IsW(dest) && d >= 4;
  for (uint16_t i = 0; i < d; ++i) {
    const uint16_t j = upward ? i : static_cast<uint16_t>(d - 1 - i);
    OPERAND db = BytePart(dest, static_cast<uint8_t>(j), state);
    MoveByte(db, j < wn ? WorkByte(work, j) : ConstByte(0));
  }
}

}  // namespace jx::codegen
