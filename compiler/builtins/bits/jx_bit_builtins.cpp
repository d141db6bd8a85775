/*
 * Turns calls of the bit, byte and value built-ins into records appended to the expression's code
 * list. Each handler checks the form of its operands, throws Ecerror when one does not fit, and
 * then emits operations that usually work through W and the kPseudo scratch bytes. What the list
 * ends with is the result: a plain record whose Dest is the value, an operation that leaves it in
 * W, or a trailing condition with a false and a true label. Several handlers fold constant
 * arguments at once and emit no run-time work for them.
 */
#include "compiler/builtins/bits/jx_bit_builtins.h"

#include <cmath>
#include <set>
#include <vector>

#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

bool IsVarAddrDyn(const OPERAND& op) {
  return op.Kind == kOpVar || op.Kind == kOpAddr || op.Kind == kOpDyn;
}

bool IsConstVarDyn(const OPERAND& op) {
  return op.Kind == kOpConst || op.Kind == kOpVar || op.Kind == kOpDyn;
}

// Throws, so the code after a call can rely on the checked condition without a return.
void Refuse(uint8_t code) { throw jx::fe::Ecerror(code, ""); }

// Bytes of OP's type, at least 1 (a bit counts as one byte).
uint16_t SizeOf(BuiltinLibrary& lib, const OPERAND& op) {
  const uint16_t size = lib.TypeSize(op.VType);
  return size == 0 ? 1 : size;
}

// Has to come before the shift that needs it. The tests show a CGEN record for a 32-bit type and
// none for a byte.
void ScratchFor32(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t type) {
  Status status;
  EmitCGenScratch32(code, lib.Env().types, type, kTypeByte, status);
  if (!status.ok()) throw jx::fe::Ecerror(status.code, status.detail);
}

// Two's complement magnitude of a constant of a signed type, in the type's width.
uint32_t SignedMagnitude(uint32_t value, uint16_t bytes) {
  // Four bytes are handled apart because the mask below would need a shift by 32. The 64-bit type
  // lets the lowest value be negated: 0x80000000 gives 2147483648.
  if (bytes >= 4) {
    const int64_t v = static_cast<int32_t>(value);
    return static_cast<uint32_t>(v < 0 ? -v : v);
  }
  // For one byte 0xFB is 251; bit 7 is set, so 256 is taken off, leaving -5 and the result 5. Bits
  // above the width are dropped first: 0xFFFFFF85 as a word becomes 0xFF85, which is -123, and
  // gives 123.
  const uint32_t bits = bytes * 8u;
  const uint32_t mask = (1u << bits) - 1;
  int64_t v = value & mask;
  if (v & (int64_t{1} << (bits - 1))) v -= int64_t{1} << bits;
  return static_cast<uint32_t>(v < 0 ? -v : v) & mask;
}

}  // namespace

// ---- bit_set, bit_clear, bit_test -----------------------------------------------------------

namespace {

// A constant bit number becomes a ready mask and a single operation; a variable one has its mask
// built in W at run time.
void BitSetOrClear(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, bool set) {
  const OPERAND v = args[0];
  const OPERAND b = args[1];
  if (IsConstant(b)) {
    // Bit numbers count from 0, so a byte accepts 0 to 7 and refuses 8.
    if (b.Value >= 8u * SizeOf(lib, v))
      throw jx::fe::Ecerror(kErrBitsOutOfRange,
                            "Bit " + ConstantText(b) + " is beyond the variable");
    const uint32_t mask = 1u << b.Value;
    // The mask is a full 32 bits wide so that clearing leaves the upper bytes of a wide variable
    // alone: bit 7 gives 0xFFFFFF7F. Setting bit 3 gives 8.
    EmitBinaryOp(code, set ? kBitOr : kBitAnd, v, v,
                 NewOpConstTyped(set ? mask : ~mask, kTypeDWord));
  } else {
    if (!IsVarAddrDyn(v)) Refuse(kErrExpectLvalue);
    ScratchFor32(lib, code, v.VType);
    EmitBinaryOp(code, kShl, NewOpWTyped(v.VType), NewOpConstTyped(1, v.VType), b);
    if (set) {
      EmitBinaryOp(code, kBitOr, v, NewOpWTyped(v.VType), v);
    } else {
      // The XOR with all ones complements the mask, since the AND must keep every bit but one. For
      // bit 3 of a byte, 0x08 becomes 0xF7.
      EmitBinaryOp(code, kXor, NewOpWTyped(v.VType), NewOpWTyped(v.VType),
                   NewOpConstTyped(0xFFFFFFFFu, v.VType));
      EmitBinaryOp(code, kBitAnd, v, NewOpWTyped(v.VType), v);
    }
  }
  EmitValueRecord(code);
}

}  // namespace

void BuiltinBitSet(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  BitSetOrClear(lib, code, args, true);
}

void BuiltinBitClear(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  BitSetOrClear(lib, code, args, false);
}

// Leaves a condition on a single bit as the last record. A constant bit number is resolved to a
// byte and a bit within it; with a variable one the value is shifted right until the wanted bit is
// bit 0.
void BuiltinBitTest(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  OPERAND x = args[0];
  const OPERAND b = args[1];
  uint16_t size = SizeOf(lib, x);
  if (IsConstant(b) && b.Value >= 8u * size)
    throw jx::fe::Ecerror(kErrBitsOutOfRange,
                          "Bit " + ConstantText(b) + " is beyond the variable");
  uint32_t bit = IsConstant(b) ? b.Value : 0;
  if (size == 2 && IsConstant(b) && bit < 8) {
    x.VType = kTypeByte;
    size = 1;
  }
  // Moves to the byte that holds the bit, so no shift is needed: bit 17 of a 32-bit value lies in
  // byte 2 as bit 1. How the byte is reached depends on the operand kind, as Var keeps its
  // distance in Offset and the others in Value.
  if (size >= 2 && IsConstant(b) && bit >= 8) {
    const uint16_t n = static_cast<uint16_t>(bit / 8);
    if (x.Kind == kOpAddr && x.Value == lib.Core().reg.indf) {
      // Reached through the pointer register: step it to the byte that holds the bit.
      for (uint16_t k = 0; k < n; ++k) EmitReg(code, lib.Core().in.incf_f, lib.Core().reg.fsr);
    } else if (x.Kind == kOpAddr || x.Kind == kOpDyn) {
      x.Value += n;
    } else if (x.Kind == kOpVar) {
      x.Offset = static_cast<uint16_t>(x.Offset + n);
    }
    bit -= 8u * n;
    x.VType = kTypeByte;
    size = 1;
  }
  // A constant operand gets this far when its bit number is in range, and is refused here.
  if (!IsVarAddrDyn(x)) Refuse(kErrExpectLvalue);
  OPERAND tested = x;
  if (!IsConstant(b)) {
    ScratchFor32(lib, code, x.VType);
    // The shifted copy goes to scratch and x keeps its value. One byte fits kPseudo1; a wider
    // value gets a temporary of its own type, of which only the lowest byte is tested afterwards.
    if (size == 1) {
      tested = NewOpAddr8(kPseudo1);
      EmitBinaryOp(code, kShr, tested, x, b);
    } else {
      Status status;
      const uint8_t t = AllocTemp(code, lib.Env().types, x.VType, status);
      if (!status.ok()) throw jx::fe::Ecerror(status.code, status.detail);
      tested = NewOpDynTyped(t, x.VType);
      EmitBinaryOp(code, kShr, tested, x, b);
      tested.VType = kTypeByte;
    }
    bit = 0;
  }
  // The backend reads a bit of an Addr or Dyn operand at Value (its Offset folded in).
  if (tested.Kind != kOpVar) {
    tested.Value += tested.Offset;
    tested.Offset = 0;
  }
  tested.VType = kTypeBit;
  tested.BitNo = static_cast<uint8_t>(bit);
  EmitBitCondition(lib, code, tested);
}

// ---- swap, abs ------------------------------------------------------------------------------

void BuiltinSwap(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  OPERAND x = args[0];
  if (!IsVarAddrDyn(x)) Refuse(kErrExpectLvalue);
  // When the operand is a temporary just loaded from an address, the swap must act on that address
  // and not on the copy, so the move is dropped and its source used instead.
  if (x.Kind == kOpDyn && code.Count > 0) {
    const CODE_RECORD& last = code.Last();
    if (last.Op == kMove && last.Dest.Kind == kOpDyn && last.Dest.Value == x.Value &&
        last.Src1.Kind == kOpAddr) {
      x = last.Src1;
      RemoveLastRecord(code);
    }
  }
  // The instruction works on one byte, while the result record keeps the operand's own type.
  OPERAND byte = x;
  byte.VType = kTypeByte;
  EmitInstrOp(code, lib.Core().in.swapf_f, byte);
  NewCodeRecord(code);
  code.Last().Dest = x;
}

// Constants are folded. At run time a float loses its sign bit in the scratch copy, a signed
// integer is negated only when its sign bit is set, and an unsigned value is already its own
// magnitude.
void BuiltinAbs(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND x = args[0];
  const uint16_t type = x.VType;
  const uint16_t size = SizeOf(lib, x);
  if (IsConstant(x)) {
    OPERAND folded = x;
    // A float is converted to a host double and back, because its stored bits are not a host
    // float.
    if (type == kTypeFloat) {
      const double real = lib.Env().services.PicFloatToReal(x.Value);
      folded.Value = lib.Env().services.RealToPicFloat(std::fabs(real));
    } else if (type == kTypeSByte || type == kTypeSWord || type == kTypeSDWord) {
      folded.Value = SignedMagnitude(x.Value, size);
    }
    NewCodeRecord(code);
    code.Last().Dest = folded;
    return;
  }
  if (type == kTypeFloat) {
    EmitMove(code, NewOpWTyped(kTypeFloat), x);
    EmitInstr(code, lib.Core().in.bcf, kOpAddr, kPseudo2, 128 + 7);
    PushWResult(code, kTypeFloat);
    return;
  }
  if (type == kTypeSByte || type == kTypeSWord || type == kTypeSDWord) {
    // W holds x before the test, so the false branch can go straight to done with the answer
    // ready. The true branch computes 0 - x into W, and both paths meet at done.
    const uint16_t done = lib.NewLabel();
    const uint16_t negate = lib.NewLabel();
    EmitMove(code, NewOpWTyped(type), x);
    OPERAND sign = x;
    sign.VType = kTypeBit;
    sign.BitNo = kBitAddressMark;
    // Offset counts bits here, not bytes. The sign of a word variable is bit 15; at byte offset 1
    // it is bit 23. For the other kinds the byte offset is added to Value instead.
    sign.Offset = static_cast<uint16_t>((sign.Kind == kOpVar ? x.Offset * 8 : 0) +
                                        (size - 1) * 8 + 7);
    if (sign.Kind != kOpVar) sign.Value += x.Offset;
    EmitBinaryOp(code, kBitTest, sign, NewOpLabel(done), NewOpLabel(negate));
    EmitBinaryOp(code, kSub, NewOpWTyped(type), NewOpConstTyped(0, type), x);
    code.Last().Label = negate;
    PushWResult(code, type);
    code.Last().Label = done;
    return;
  }
  EmitMove(code, NewOpWTyped(type), x);
  NewCodeRecord(code);
  code.Last().Dest = x;
}

// ---- make8, make16, make32 --------------------------------------------------------------------

void BuiltinMake8(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND x = args[0];
  const OPERAND i = args[1];
  // The type check relies on the integer type codes lying between kTypeByte and kTypeSDWord. The
  // index must be a constant below the size, so a 32-bit value takes 0 to 3.
  if (!IsConstVarDyn(x) || !IsConstant(i) || x.VType < kTypeByte || x.VType > kTypeSDWord ||
      i.Value >= lib.TypeSize(x.VType))
    Refuse(kErrBadParameters);
  // The index is passed as 1000 plus its value, so byte 3 appears as 1003.
  EmitBinaryOp(code, kMovePart, NewOpWTyped(kTypeByte), x, NewOpConstTyped(i.Value + 1000, kTypeByte));
}

void BuiltinMake16(BuiltinLibrary&, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND high = args[0];
  const OPERAND low = args[1];
  if (!IsConstVarDyn(high) || !IsConstVarDyn(low)) Refuse(kErrBadParameters);
  // The first argument goes in as the high part, the second as the low part.
  EmitBinaryOp(code, kMovePart, NewOpWTyped(kTypeWord), high, low);
}

void BuiltinMake32(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  std::vector<OPERAND> parts;
  uint32_t bytes = 0;
  for (uint8_t k = 0; k < args.Count() && k < 4; ++k) {
    const OPERAND& a = args[k];
    if (!IsConstVarDyn(a)) Refuse(kErrBadParameters);
    parts.push_back(a);
    // A bit counts as a whole byte here, as SizeOf never returns 0.
    bytes += SizeOf(lib, a);
  }
  for (uint8_t k = 4; k < args.Count(); ++k)
    if (!IsConstVarDyn(args[k])) Refuse(kErrBadParameters);
  // The parts fill four bytes from the high end; more than 32 bits cannot be packed.
  if (bytes > 4)
    throw jx::fe::Ecerror(kErrBadParameters, "make32 takes at most 32 bits");
  if (parts.size() == 1 && bytes == 4) {
    // One 32-bit part is the value itself.
    NewCodeRecord(code);
    code.Last().Dest = parts[0];
    code.Last().Dest.VType = kTypeDWord;
    return;
  }
  // Fills up with zeros at the high end. One byte gets a zero word and then a zero byte in front
  // of it (1 + 2 + 1 = 4); two bytes get a zero word, three a zero byte.
  if (bytes < 4) {
    OPERAND pad = NewOpConstTyped(0, kTypeByte);
    ++bytes;
    if (bytes < 4) {
      pad.VType = kTypeWord;
      ++bytes;
    }
    parts.insert(parts.begin(), pad);
    if (bytes < 4) parts.insert(parts.begin(), NewOpConstTyped(0, kTypeByte));
  }
  while (parts.size() < 4) parts.push_back(NewOpNone());
  // Two records carry the four slots from the high end down; unused slots hold an empty operand.
  EmitBinaryOp(code, kMovePart, NewOpWTyped(kTypeDWord), parts[0], parts[1]);
  EmitBinaryOp(code, kMovePart, NewOpWTyped(kTypeDWord), parts[2], parts[3]);
}

// ---- label_address, goto_address, offsetofbit -----------------------------------------------

void BuiltinLabelAddress(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND label = args[0];
  const CoreInstructions& in = lib.Core().in;
  lib.Model().UseLargeScratch();
  // A two-byte address suffices for a ROM size up to 32767, and is also used when the core has no
  // movpuw instruction. The high byte is saved in kPseudo4 while the low byte stays in W.
  if (lib.Model().GetRomSize() <= 32767 || in.movpuw == kNoInstr) {
    EmitInstr(code, in.movphw, kOpLab, static_cast<uint16_t>(label.Value), 0);
    EmitReg(code, in.movwf, kPseudo4);
    EmitInstr(code, in.movplw, kOpLab, static_cast<uint16_t>(label.Value), 0);
    PushWResult(code, kTypeWord);
    return;
  }
  // Each load overwrites W, so every part is stored before the next one is fetched. kPseudo4 is
  // cleared because the result is a 32-bit value with only three address bytes.
  EmitInstr(code, in.movpuw, kOpLab, static_cast<uint16_t>(label.Value), 0);
  EmitReg(code, in.movwf, kPseudo3);
  EmitInstr(code, in.movphw, kOpLab, static_cast<uint16_t>(label.Value), 0);
  EmitReg(code, in.movwf, kPseudo2);
  EmitInstr(code, in.movplw, kOpLab, static_cast<uint16_t>(label.Value), 0);
  EmitReg(code, in.movwf, kPseudo1);
  EmitReg(code, in.clrf, kPseudo4);
  PushWResult(code, kTypeDWord);
}

// Leaves a jump to the operand's value as the last record; no result value follows it.
void BuiltinGotoAddress(BuiltinLibrary&, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND address = args[0];
  NewCodeRecord(code);
  code.Last().Op = kGoto;
  code.Last().Dest = address;
}

void BuiltinOffsetOfBit(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND s = args[0];
  const OPERAND m = args[1];
  if (s.Kind != kOpVar || s.Value == 0) Refuse(kErrExpectStruct);
  fe::IdsTable& ids = lib.Context().ids;
  // The member arrives as a constant holding its index in the identifier table, and must be valid
  // before its record is read.
  if (m.Kind != kOpConst || !ids.Valid(static_cast<uint16_t>(m.Value))) Refuse(kErrNotAMember);
  const uint16_t location = ids.Rec(static_cast<uint16_t>(m.Value)).Location;
  NewCodeRecord(code);
  // The result takes a word only when it does not fit a byte, that is from 256 on.
  code.Last().Dest = NewOpConstTyped(location, location > 255 ? kTypeWord : kTypeByte);
}

// ---- isamong, toupper, tolower ----------------------------------------------------------------

void BuiltinIsAmong(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND v = args[0];
  const OPERAND s = args[1];
  if (s.Kind != kOpStr) Refuse(kErrBadCharConstant);
  // The ordered set drops duplicates and sorts the codes, so neighbours can be joined into ranges
  // below whatever their order in the string.
  std::set<uint8_t> codes;
  const MemoryServices& memory = lib.Memory();
  // Reads up to the terminating zero byte. The limit keeps the index within 16 bits, where the
  // cast would otherwise wrap and the loop might not end.
  for (uint32_t i = s.Offset; memory.const_table_value && i < 0x10000; ++i) {
    const uint16_t c = memory.const_table_value(s.Value, static_cast<uint16_t>(i));
    if ((c & 0xFF) == 0) break;
    codes.insert(static_cast<uint8_t>(c));
  }
  // An empty string contains nothing, so the answer is 0 even for a variable.
  if (IsConstant(v) || codes.empty()) {
    const bool among = IsConstant(v) && codes.count(static_cast<uint8_t>(v.Value)) != 0;
    SetConstOperand(code, 3, among ? 1 : 0, kTypeByte);
    return;
  }
  const uint16_t on_true = lib.NewLabel();
  uint16_t next = lib.NewLabel();
  auto it = codes.begin();
  // Each run of consecutive codes becomes one test: "0123456789" gives a single range 48 to 57,
  // "ace" three comparisons for equality. A failed test goes to the label of the next run. The
  // last run's false label and on_true are placed nowhere here; they remain as the labels of the
  // trailing condition.
  while (it != codes.end()) {
    const uint8_t lo = *it;
    uint8_t hi = lo;
    // The sum is computed as int, so a run ending at 255 does not wrap to 0.
    for (++it; it != codes.end() && *it == hi + 1; ++it) hi = *it;
    const uint16_t following = lib.NewLabel();
    if (lo == hi) {
      EmitBinaryOp(code, kEqual, NewOpW(), v, NewOpConst8(lo));
      code.Last().Label = next;
      EmitBinaryOp(code, kBitTest, NewOpNone(), NewOpLabel(following), NewOpLabel(on_true));
    } else {
      const uint16_t middle = lib.NewLabel();
      EmitBinaryOp(code, kLessEq, NewOpW(), NewOpConst8(lo), v);
      code.Last().Label = next;
      EmitBinaryOp(code, kBitTest, NewOpNone(), NewOpLabel(following), NewOpLabel(middle));
      EmitBinaryOp(code, kLessEq, NewOpW(), v, NewOpConst8(hi));
      code.Last().Label = middle;
      EmitBinaryOp(code, kBitTest, NewOpNone(), NewOpLabel(following), NewOpLabel(on_true));
    }
    next = following;
  }
}

void BuiltinToUpperLower(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                         uint16_t param) {
  const OPERAND ch = args[0];
  const bool upper = param != 0;
  const uint8_t first = upper ? 'a' : 'A';
  const uint8_t last = upper ? 'z' : 'Z';
  if (IsConstant(ch)) {
    uint32_t value = ch.Value;
    const uint8_t low = static_cast<uint8_t>(value);
    // The two cases of a letter lie 32 apart: 'q' (113) becomes 81. Codes outside the range, such
    // as '!', pass through unchanged.
    if (low >= first && low <= last) value = upper ? value - 32 : value + 32;
    SetConstOperand(code, 3, static_cast<int32_t>(value & 0xFF), kTypeByte);
    return;
  }
  const uint16_t end = lib.NewLabel(), not_letter = lib.NewLabel(), yes = lib.NewLabel(),
                 middle = lib.NewLabel();
  EmitBinaryOp(code, kLessEq, NewOpW(), NewOpConst8(first), ch);
  EmitBinaryOp(code, kBitTest, NewOpNone(), NewOpLabel(not_letter), NewOpLabel(middle));
  EmitBinaryOp(code, kLessEq, NewOpW(), ch, NewOpConst8(last));
  code.Last().Label = middle;
  EmitBinaryOp(code, kBitTest, NewOpNone(), NewOpLabel(not_letter), NewOpLabel(yes));
  // The cases differ only in bit 0x20: AND with 0xDF clears it, so 0x61 becomes 0x41, and OR with
  // 0x20 sets it. This holds only for letters, hence the two range tests before it.
  EmitBinaryOp(code, upper ? kBitAnd : kBitOr, NewOpW(), ch, NewOpConst8(upper ? 0xDF : 0x20));
  code.Last().Label = yes;
  Goto(lib, code, end);
  // The path for other characters copies ch to W, so both paths reach end with the result in the
  // same place.
  EmitMove(code, NewOpW(), ch);
  code.Last().Label = not_letter;
  PushWResult(code, kTypeByte);
  code.Last().Label = end;
}

}  // namespace jx::builtins
