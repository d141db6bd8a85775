// What the generated code computes, run in gpsim and compared with the host's result.
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/codegen/backend/jx_backend_test_harness.h"

namespace jx::codegen::test {
namespace {

using namespace ir;

// Goes first in the tests that run their program through ExpectAll; those that only translate do
// without it. It expands to an if without braces and without the closing semicolon, which the
// caller writes, so an else placed after it would attach to this if.
#define REQUIRE_GPSIM()                                      \
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed"

// A variable to read once the program has ended, the value it must hold by then and a label for
// the failure message. The value may be wider than the variable, since ExpectAll cuts it to the
// variable's type.
struct Check {
  Var var;
  uint32_t expected;
  std::string what;
};

// Runs the harness's whole program once and then compares the variables. Only their final values
// are seen, so a variable that a later statement overwrites has to be checked against its last
// value. The ASSERT leaves this helper only; a test that calls it goes on with its next line.
void ExpectAll(BackendHarness& h, const std::vector<Check>& checks) {
  std::vector<Var> vars;
  for (const Check& c : checks) vars.push_back(c.var);
  RunResult r = h.Run(vars);
  ASSERT_TRUE(r.ok) << r.error << "\n" << h.ListingText();
  int failures = 0;
  for (const Check& c : checks) {
    const uint32_t got = r.Read(c.var);
    // Cutting the expected value here lets callers write plain 32-bit arithmetic: for bytes 1 +
    // 0xFF gives 0x100, which is compared as 0.
    if (got != Truncate(c.expected, c.var.type)) {
      ADD_FAILURE() << c.what << ": got 0x" << std::hex << got << ", expected 0x"
                    << Truncate(c.expected, c.var.type);
      // One wrong rule can spoil hundreds of checks, so the report ends with the thirteenth
      // mismatch.
      if (++failures > 12) break;
    }
  }
}

// Gathers five results per type and sample pair in one program: sum, difference, sum in place,
// constant minus variable and variable minus constant.
TEST(BackendGpsim, AddAndSubtractAtEveryWidth) {
  REQUIRE_GPSIM();
  BackendHarness h;
  std::vector<Check> checks;
  const uint16_t types[] = {kTypeByte, kTypeSByte, kTypeWord, kTypeSWord, kTypeDWord, kTypeSDWord};
  // The pairs put carries and borrows at different byte borders: 1 + 0xFF carries out of the low
  // byte, 0xFFFF + 1 out of the second. Narrow types see the cut values, so {5, 0x100} becomes 5
  // and 0 for a byte.
  const uint32_t samples[][2] = {{0, 0},          {1, 0xFF},        {0x7F, 1},
                                 {0xFF, 0xFF},    {0x1234, 0xEDCC}, {0x80, 0x80},
                                 {0xFFFF, 1},     {0x12345678, 0x9ABCDEF0},
                                 {0xFFFFFFFF, 2}, {5, 0x100}};
  for (uint16_t t : types) {
    for (const auto& s : samples) {
      const uint32_t a = Truncate(s[0], t), b = Truncate(s[1], t);
      // The results start from a filled pattern rather than zero, so a high byte that the
      // generated code forgets to write shows up as a mismatch.
      Var va = h.NewVar(t, a), vb = h.NewVar(t, b), sum = h.NewVar(t, 0x5A5A5A5A),
          diff = h.NewVar(t, 0xA5A5A5A5);
      h.Add(kAdd, sum.op(), va.op(), vb.op());
      h.Add(kSub, diff.op(), va.op(), vb.op());
      checks.push_back({sum, a + b, "add " + std::to_string(t) + " " + std::to_string(a) + "+" + std::to_string(b)});
      checks.push_back({diff, a - b, "sub " + std::to_string(t) + " " + std::to_string(a) + "-" + std::to_string(b)});
      // In place and with a constant on either side.
      Var inplace = h.NewVar(t, a);
      // The destination is also the first source, so each byte has to be read before the result
      // replaces it, and the carry has to survive the store in between.
      h.Add(kAdd, inplace.op(), inplace.op(), NewOpConstTyped(b, t));
      checks.push_back({inplace, a + b, "add in place const"});
      Var rsub = h.NewVar(t, b);
      // The variable is the subtrahend and the destination at once, so the operands can't simply
      // be swapped. As words, 1 - 0xFF must give 0xFF02, with the borrow reaching the high byte.
      h.Add(kSub, rsub.op(), NewOpConstTyped(a, t), rsub.op());
      checks.push_back({rsub, a - b, "const minus var in place"});
      Var csub = h.NewVar(t, 0);
      h.Add(kSub, csub.op(), va.op(), NewOpConstTyped(b, t));
      checks.push_back({csub, a - b, "var minus const"});
    }
  }
  ExpectAll(h, checks);
}


// Models the width the back end keeps, which is not C's promotion to int. A right shift is logical
// at the source width. A left shift keeps the source width unless one of the count rules below
// widens it, and is then cut to the destination. For the byte 0xA7 into a word, << 4 stays one
// byte and gives 0x70, while << 9 keeps two bytes and gives 0x4E00.
uint32_t HostShift(bool left, uint32_t value, uint32_t count, uint16_t src_type,
                   uint16_t dest_type) {
  const uint16_t s = TypeBytes(src_type);
  const uint16_t d = TypeBytes(dest_type);
  // Shifting a 32-bit value by 32 or more is undefined in C++, so those counts are answered with 0
  // explicitly.
  if (!left) return count >= 32 ? 0 : Truncate(value, src_type) >> count;
  uint16_t n = s;
  // Once the count exceeds the source's own bits, the result would be empty at source width; the
  // kept width grows to the next size instead, if the destination has room.
  if (s == 1 && count > 7) n = 2;
  if (s == 2 && count > 15) n = 4;
  if (s == 1 && count == 1 && d > 1) n = 2;  // the bit shifted out lands in the next byte
  // With equal source and destination types the widening drops out again: a byte shifted left by 8
  // into a byte has n = 2 but w = 1, and the result is 0.
  const uint16_t w = std::min(n, d);
  // The 64-bit operand keeps counts from 32 to 39 defined; their low 32 bits are zero anyway, and
  // larger counts get 0 directly.
  const uint64_t shifted = count >= 40 ? 0 : static_cast<uint64_t>(value) << count;
  // Four bytes need their own mask, because 1u << 32 would be undefined.
  return static_cast<uint32_t>(w >= 4 ? shifted & 0xFFFFFFFFu : shifted & ((1u << (8 * w)) - 1));
}

// Builds one program per width. Counts run to 33, past the width of the widest type, so shifts
// that must clear the whole value are included for each width.
TEST(BackendGpsim, ShiftsByEveryConstantCount) {
  REQUIRE_GPSIM();
  for (uint16_t t : {kTypeByte, kTypeWord, kTypeDWord}) {
    BackendHarness h;
    std::vector<Check> checks;
    // Cut to a byte, word or dword (0x91, 0xA791, 0xB5C3A791) the value has both its top and its
    // bottom bit set, so a right shift that copies the sign or a bit lost at either end changes
    // the result.
    const uint32_t value = Truncate(0xB5C3A791u, t);
    for (uint32_t c = 0; c <= 33; ++c) {
      for (bool left : {false, true}) {
        Var src = h.NewVar(t, value);
        Var dst = h.NewVar(t, 0x5A5A5A5A);
        h.Add(left ? kShl : kShr, dst.op(), src.op(), NewOpConst8(c));
        checks.push_back({dst, HostShift(left, value, c, t, t),
                          std::string(left ? "<<" : ">>") + std::to_string(c) + " width " +
                              std::to_string(TypeBytes(t))});
        // Picks the counts 1, 6, 11, 16, 21, 26 and 31 for the extra forms, which keeps the
        // program shorter than repeating them for each count.
        if (c % 5 == 1) {
          // In place, and through W.
          Var self = h.NewVar(t, value);
          // Source and destination are the same bytes, so a shift that moves whole bytes must do
          // so in an order that doesn't overwrite one still to be read.
          h.Add(left ? kShl : kShr, self.op(), self.op(), NewOpConst8(c));
          checks.push_back({self, HostShift(left, value, c, t, t), "in place " + std::to_string(c)});
          Var via_w = h.NewVar(t, 0);
          h.Add(left ? kShl : kShr, NewOpWTyped(t), src.op(), NewOpConst8(c));
          // W carries the value from one record to the next, so the store follows at once, with
          // the last argument true to keep it on the same line.
          h.Add(kMove, via_w.op(), NewOpWTyped(t), NewOpNone(), true);
          checks.push_back({via_w, HostShift(left, value, c, t, t), "into W " + std::to_string(c)});
        }
      }
    }
    ExpectAll(h, checks);
  }
}

TEST(BackendGpsim, ShiftsByARunTimeCount) {
  REQUIRE_GPSIM();
  for (uint16_t t : {kTypeByte, kTypeWord, kTypeDWord}) {
    BackendHarness h;
    h.Host().scratch_bytes[1] = 0x5E0;  // the loop counter of 4-byte shifts
    std::vector<Check> checks;
    const uint32_t value = Truncate(0x9E3779B9u, t);
    // Count 0 must leave the value unchanged, so a counting loop has to test before its first
    // pass. Count 33 must clear even a dword.
    for (uint32_t c : {0u, 1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 33u}) {
      for (bool left : {false, true}) {
        Var src = h.NewVar(t, value);
        Var count = h.NewVar(kTypeByte, c);
        Var dst = h.NewVar(t, 0x5A5A5A5A);
        // Precedes each 4-byte shift and names scratch index 1, the entry set above. A 4-byte
        // shift by a variable count without such a record is a case that
        // InternalErrorsCarryTheirTags expects to end in "SHIFT SCR=2".
        if (TypeBytes(t) == 4) h.Add(kCGen, NewOpNone(), NewOpConst8(2), NewOpConst8(1));
        h.Add(left ? kShl : kShr, dst.op(), src.op(), count.op(), true);
        checks.push_back({dst, HostShift(left, value, c, t, t),
                          std::string(left ? "<<" : ">>") + " run-time " + std::to_string(c)});
      }
    }
    ExpectAll(h, checks);
  }
}

// The word starts at 0xFFFF, so the high byte has to be written even when the result fits in the
// low one. For 0xA7, << 1 gives 0x014E with the bit shifted out kept, << 12 gives 0x7000 and << 15
// gives 0x8000.
TEST(BackendGpsim, WideningShiftOfAByte) {
  REQUIRE_GPSIM();
  BackendHarness h;
  std::vector<Check> checks;
  for (uint32_t c : {1u, 4u, 8u, 9u, 12u, 15u}) {
    Var src = h.NewVar(kTypeByte, 0xA7);
    Var dst = h.NewVar(kTypeWord, 0xFFFF);
    h.Add(kShl, dst.op(), src.op(), NewOpConst8(c));
    checks.push_back({dst, HostShift(true, 0xA7, c, kTypeByte, kTypeWord), "byte<<" + std::to_string(c)});
  }
  ExpectAll(h, checks);
}

// Goes through all 36 pairs of source and destination type. The source's type alone selects sign
// extension or zero extension, as in C; the destination only decides how many bytes are kept.
TEST(BackendGpsim, MovesAndSignExtension) {
  REQUIRE_GPSIM();
  BackendHarness h;
  std::vector<Check> checks;
  const uint16_t types[] = {kTypeByte, kTypeSByte, kTypeWord, kTypeSWord, kTypeDWord, kTypeSDWord};
  for (uint16_t from : types) {
    for (uint16_t to : types) {
      // 0x80818283 is negative at each signed width and has four different bytes, so swapped bytes
      // are noticed; 0x7F7F7F7F is positive at each width.
      for (uint32_t sample : {0x00000001u, 0x80818283u, 0x7F7F7F7Fu, 0xFFFFFFFFu}) {
        const uint32_t v = Truncate(sample, from);
        Var src = h.NewVar(from, v);
        Var dst = h.NewVar(to, 0xA5A5A5A5);
        const bool se = IsSignedType(from);
        h.Add(se ? kMoveSe : kMove, dst.op(), src.op());
        // A signed byte 0x83 becomes 0xFFFFFF83 here and is compared as 0xFF83 in a word; the
        // unsigned byte 0x83 stays 0x0083.
        const uint32_t expected = se ? static_cast<uint32_t>(SignedValue(v, from)) : v;
        checks.push_back({dst, expected, "move " + std::to_string(from) + "->" + std::to_string(to)});
      }
    }
  }
  // Through W, from a constant and a complement of each width.
  for (uint16_t t : {kTypeByte, kTypeWord, kTypeDWord}) {
    Var src = h.NewVar(t, 0x12345678);
    Var dst = h.NewVar(t, 0);
    // The W operand carries the type t, so for a word or dword it stands for the whole value, and
    // the upper bytes have to reach the destination too.
    h.Add(kMove, NewOpWTyped(t), src.op());
    h.Add(kMove, dst.op(), NewOpWTyped(t), NewOpNone(), true);
    checks.push_back({dst, 0x12345678, "through W " + std::to_string(t)});
    Var k = h.NewVar(t, 0x11111111);
    // The constant has to fit its type and is cut first; the expected value can stay wide. Bytes
    // 0x00 and 0xFF alternate, so a word stores 0xFF00, low byte clear and high byte set.
    h.Add(kMove, k.op(), NewOpConstTyped(Truncate(0xFF00FF00u, t), t));
    checks.push_back({k, 0xFF00FF00u, "constant " + std::to_string(t)});
    Var n = h.NewVar(t, 0);
    h.Add(kNot, n.op(), src.op());
    checks.push_back({n, ~0x12345678u, "complement " + std::to_string(t)});
    Var nw = h.NewVar(t, 0);
    h.Add(kNot, NewOpWTyped(t), src.op());
    h.Add(kMove, nw.op(), NewOpWTyped(t), NewOpNone(), true);
    checks.push_back({nw, ~0x12345678u, "complement through W " + std::to_string(t)});
  }
  ExpectAll(h, checks);
}

// Each operator is tried with a register, with a constant second and in place, with a constant
// first, and with the result in W.
TEST(BackendGpsim, BitwiseLogic) {
  REQUIRE_GPSIM();
  BackendHarness h;
  std::vector<Check> checks;
  const uint8_t ops[] = {kBitAnd, kXor, kBitOr};
  // The host's side of the check. Whatever is neither kBitAnd nor kXor counts as OR, so an
  // operator added to ops needs its own branch here.
  auto apply = [](uint8_t op, uint32_t a, uint32_t b) {
    return op == kBitAnd ? (a & b) : (op == kXor ? (a ^ b) : (a | b));
  };
  for (uint16_t t : {kTypeByte, kTypeWord, kTypeDWord}) {
    for (uint8_t op : ops) {
      // 0 and all ones make an operator keep, clear, set or invert whole bytes. 0xF7 has a single
      // clear bit in its low byte and 0x10101010 a single set bit in each byte, shapes that PIC18
      // bit instructions can handle. The last value mixes all kinds of bits.
      for (uint32_t k : {0x00000000u, 0xFFFFFFFFu, 0x000000F7u, 0x10101010u, 0x5AC3F00Fu}) {
        const uint32_t a = Truncate(0x3CA5965Au, t);
        const uint32_t kv = Truncate(k, t);
        Var va = h.NewVar(t, a), vk = h.NewVar(t, kv), d = h.NewVar(t, 0x77777777);
        h.Add(op, d.op(), va.op(), vk.op());
        checks.push_back({d, apply(op, a, kv), "logic reg"});
        Var inplace = h.NewVar(t, a);
        h.Add(op, inplace.op(), inplace.op(), NewOpConstTyped(kv, t));
        checks.push_back({inplace, apply(op, a, kv), "logic in place const " + std::to_string(k)});
        Var cd = h.NewVar(t, 0);
        // All three operators are commutative, so the constant in first place must give the same
        // result as in second.
        h.Add(op, cd.op(), NewOpConstTyped(kv, t), va.op());
        checks.push_back({cd, apply(op, a, kv), "logic const first"});
        Var w = h.NewVar(t, 0);
        h.Add(op, NewOpWTyped(t), va.op(), vk.op());
        h.Add(kMove, w.op(), NewOpWTyped(t), NewOpNone(), true);
        checks.push_back({w, apply(op, a, kv), "logic into W"});
      }
    }
  }
  ExpectAll(h, checks);
}

TEST(BackendGpsim, IncrementAndDecrement) {
  REQUIRE_GPSIM();
  BackendHarness h;
  std::vector<Check> checks;
  for (uint16_t t : {kTypeByte, kTypeWord, kTypeDWord}) {
    // The start values put the carry at different borders: 0xFF + 1 enters the second byte, 0xFFFF
    // + 1 the third, and 0xFFFFFFFF + 1 wraps to 0. Decrementing 0 borrows through all bytes, and
    // 0x00FF00FE + 3 gives 0x00FF0101.
    for (uint32_t start : {0x00000000u, 0x000000FFu, 0x0000FFFFu, 0xFFFFFFFFu, 0x00FF00FEu}) {
      for (uint32_t step : {1u, 2u, 3u, 200u}) {
        if (TypeBytes(t) == 4 && step != 1 && step != 3) continue;
        const uint32_t v = Truncate(start, t);
        Var inc = h.NewVar(t, v), dec = h.NewVar(t, v);
        // The step is the second source; the first stays empty, because the destination is both
        // read and written.
        h.Add(kInc, inc.op(), NewOpNone(), NewOpConst8(step));
        h.Add(kDec, dec.op(), NewOpNone(), NewOpConst8(step));
        checks.push_back({inc, v + step, "inc " + std::to_string(t) + " by " + std::to_string(step)});
        checks.push_back({dec, v - step, "dec " + std::to_string(t) + " by " + std::to_string(step)});
        // The old value of a post-increment is read through W on the same line.
        Var p = h.NewVar(t, v), old = h.NewVar(t, 0);
        // Changes the variable and leaves the value from before the change in W. A word 0x00FF
        // with step 1 must end as 0x0100 while W still delivers 0x00FF to the move that follows,
        // so the carry into the high byte must not disturb the saved value.
        h.Add(kIncPrel, p.op(), NewOpNone(), NewOpConst8(step));
        h.Add(kMove, old.op(), NewOpWTyped(t), NewOpNone(), true);
        checks.push_back({p, v + step, "inc prel"});
        checks.push_back({old, v, "inc prel old value " + std::to_string(t) + " step " + std::to_string(step)});
        Var q = h.NewVar(t, v), qold = h.NewVar(t, 0);
        h.Add(kDecPrel, q.op(), NewOpNone(), NewOpConst8(step));
        h.Add(kMove, qold.op(), NewOpWTyped(t), NewOpNone(), true);
        checks.push_back({q, v - step, "dec prel"});
        checks.push_back({qold, v, "dec prel old value " + std::to_string(t) + " step " + std::to_string(step)});
      }
    }
  }
  ExpectAll(h, checks);
}


// The operator doesn't decide the signedness here; the caller does, by converting both values with
// SignedValue for the operand's type. 64 bits hold unsigned dwords and negative values side by
// side. Any operator without a case of its own is treated as "not equal".
bool HostCompare(uint8_t op, int64_t a, int64_t b) {
  switch (op) {
    case kLess:
    case kLessSigned:
      return a < b;
    case kLessEq:
    case kLessEqSigned:
      return a <= b;
    case kEqual:
      return a == b;
    default:
      return a != b;
  }
}

// A loop over every byte x: count and sum the x for which "x OP other" (or "other OP x")
// holds.
struct LoopResult {
  // Both are words: the count can reach 256 and the sum of all bytes 32640, neither of which fits
  // a byte.
  Var count, sum;
  uint32_t expected_count = 0, expected_sum = 0;
};

// Emits the loop and runs the same loop on the host for the expected totals. x starts at 0 and the
// loop ends when it wraps back to 0, so the body runs 256 times. For "x < 2" only 0 and 1 hold,
// which gives a count of 2 and a sum of 1.
LoopResult AddCompareLoop(BackendHarness& h, uint8_t op, bool x_first, const OPERAND& other,
                          int64_t other_value, uint16_t x_type) {
  LoopResult r;
  Var x = h.NewVar(x_type, 0);
  r.count = h.NewVar(kTypeWord, 0);
  r.sum = h.NewVar(kTypeWord, 0);
  const uint16_t top = h.NewLabel(), yes = h.NewLabel(), no = h.NewLabel();
  h.Place(top);
  if (x_first)
    h.Add(op, NewOpNone(), x.op(), other);
  else
    h.Add(op, NewOpNone(), other, x.op());
  // The false target comes first and the true target second. yes is placed directly behind the
  // test, so a true comparison can fall through into the counting.
  h.Add(kBitTest, NewOpNone(), NewOpLabel(no), NewOpLabel(yes), true);
  h.Place(yes);
  h.Add(kInc, r.count.op(), NewOpNone(), NewOpConst8(1));
  // x is read through its address as an unsigned byte even when it is compared as signed, so 0x80
  // adds 128 to the sum, just as the host adds v.
  h.Add(kAdd, r.sum.op(), r.sum.op(), NewOpAddrTyped(x.address, kTypeByte));
  h.Place(no);
  h.Add(kInc, NewOpAddrTyped(x.address, kTypeByte), NewOpNone(), NewOpConst8(1));
  // Goes back to top while x is not zero. Label 0 gives the zero case no target, so it continues
  // with the next record, which the fresh label below supplies.
  h.Add(kTestZero, NewOpAddrTyped(x.address, kTypeByte), NewOpLabel(top), NewOpLabel(0));
  h.Place(h.NewLabel());
  for (uint32_t v = 0; v < 256; ++v) {
    // The same bit pattern is reread in x's type: v = 0x80 is 128 for kTypeByte and -128 for
    // kTypeSByte.
    const int64_t xv = SignedValue(v, x_type);
    const bool holds = x_first ? HostCompare(op, xv, other_value) : HostCompare(op, other_value, xv);
    if (holds) {
      ++r.expected_count;
      r.expected_sum += v;
    }
  }
  return r;
}

// The count alone can't tell sets of equal size apart. "x < 0x80" and its opposite both hold for
// 128 values, but their sums are 8128 and 24512.
void ExpectLoops(BackendHarness& h, const std::vector<std::pair<LoopResult, std::string>>& loops) {
  std::vector<Check> checks;
  for (const auto& [l, what] : loops) {
    checks.push_back({l.count, l.expected_count, what + " count"});
    checks.push_back({l.sum, l.expected_sum, what + " sum"});
  }
  ExpectAll(h, checks);
}

const uint8_t kCompareOps[] = {kLess, kLessEq, kEqual, kNotEqual};

// Seventy-two loops in one program. The constants sit at the ends of the range and around 0x80,
// where a comparison may become constant or a sign bit could be misread: "x < 0" must count
// nothing and "x <= 0xFF" all 256 values.
TEST(BackendGpsim, EveryByteAgainstConstantsUnsigned) {
  REQUIRE_GPSIM();
  BackendHarness h;
  std::vector<std::pair<LoopResult, std::string>> loops;
  for (uint8_t op : kCompareOps) {
    for (uint32_t k : {0u, 1u, 2u, 0x35u, 0x7Fu, 0x80u, 0x81u, 0xFEu, 0xFFu}) {
      for (bool x_first : {true, false}) {
        loops.push_back({AddCompareLoop(h, op, x_first, NewOpConst8(k), k, kTypeByte),
                         "op " + std::to_string(op) + " k " + std::to_string(k) +
                             (x_first ? " x first" : " k first")});
      }
    }
  }
  ExpectLoops(h, loops);
}

TEST(BackendGpsim, EveryByteAgainstConstantsSigned) {
  REQUIRE_GPSIM();
  BackendHarness h;
  std::vector<std::pair<LoopResult, std::string>> loops;
  for (uint8_t op : {kLessSigned, kLessEqSigned}) {
    // Includes both ends of the signed range: "x < -128" holds for no x and "x <= 127" for each
    // one, so adjusting the constant by one to turn <= into < would overflow there.
    for (int32_t k : {-128, -127, -2, -1, 0, 1, 2, 0x35, 126, 127}) {
      for (bool x_first : {true, false}) {
        // The operand receives the constant as a 32-bit two's complement pattern, -1 as
        // 0xFFFFFFFF, while the host's side gets the plain negative number.
        loops.push_back(
            {AddCompareLoop(h, op, x_first, NewOpConstTyped(static_cast<uint32_t>(k), kTypeSByte),
                            k, kTypeSByte),
             "signed op " + std::to_string(op) + " k " + std::to_string(k) +
                 (x_first ? " x first" : " k first")});
      }
    }
    // An unsigned byte against a negative constant is decided by the values.
    for (bool x_first : {true, false}) {
      // No unsigned byte is below -5, so with x first the loop counts nothing, and with -5 first
      // it counts all 256. A compare of the raw bytes would take -5 for 0xFB and split the range
      // there.
      loops.push_back(
          {AddCompareLoop(h, op, x_first, NewOpConstTyped(static_cast<uint32_t>(-5), kTypeSByte), -5,
                          kTypeByte),
           "unsigned x against -5, op " + std::to_string(op) + (x_first ? " x first" : " k first")});
    }
  }
  ExpectLoops(h, loops);
}

TEST(BackendGpsim, EveryByteAgainstRegisters) {
  REQUIRE_GPSIM();
  BackendHarness h;
  std::vector<std::pair<LoopResult, std::string>> loops;
  for (uint8_t op : {kLess, kLessEq, kEqual, kNotEqual, kLessSigned, kLessEqSigned}) {
    const bool is_signed = op == kLessSigned || op == kLessEqSigned;
    // The variable's type has to follow the operator, because SignedValue reads y by type: 0xC3 is
    // 195 for an unsigned operator and -61 for a signed one.
    const uint16_t t = is_signed ? kTypeSByte : kTypeByte;
    for (uint32_t y : {0x00u, 0x01u, 0x7Fu, 0x80u, 0xC3u, 0xFFu}) {
      for (bool x_first : {true, false}) {
        Var vy = h.NewVar(t, y);
        loops.push_back({AddCompareLoop(h, op, x_first, vy.op(), SignedValue(y, t), t),
                         "registers op " + std::to_string(op) + " y " + std::to_string(y) +
                             (x_first ? " x first" : " y first")});
      }
    }
  }
  ExpectLoops(h, loops);
}

// Tries each sampled pair with four operators and three operand forms, and builds a new program
// for each type.
TEST(BackendGpsim, SampledWideCompares) {
  REQUIRE_GPSIM();
  const uint32_t values[] = {0x00000000u, 0x00000001u, 0x000000FFu, 0x00000100u,
                             0x00007FFFu, 0x00008000u, 0x0000FFFFu, 0x7FFFFFFFu,
                             0x80000000u, 0xFFFFFFFFu, 0x12345678u};
  for (uint16_t t : {kTypeWord, kTypeSWord, kTypeDWord, kTypeSDWord}) {
    BackendHarness h;
    std::vector<Check> checks;
    std::vector<Var> vars;
    std::vector<uint32_t> picked;
    for (uint32_t v : values) {
      const uint32_t tv = Truncate(v, t);
      // Cutting makes some samples equal. As words 0x7FFFFFFF and 0xFFFFFFFF both become 0xFFFF
      // and 0x80000000 becomes 0, which leaves 8 of the 11 values.
      if (std::find(picked.begin(), picked.end(), tv) != picked.end()) continue;
      picked.push_back(tv);
      vars.push_back(h.NewVar(t, tv));
    }
    const bool is_signed = IsSignedType(t);
    const uint8_t ops[] = {is_signed ? uint8_t(kLessSigned) : uint8_t(kLess),
                           is_signed ? uint8_t(kLessEqSigned) : uint8_t(kLessEq), kEqual,
                           kNotEqual};
    int n = 0;
    for (size_t i = 0; i < vars.size(); ++i) {
      for (size_t j = 0; j < vars.size(); ++j) {
        // A sample of the pairs (fewer for 4-byte values, whose code is longer).
        const size_t keep = TypeBytes(t) == 4 ? 4 : 2;
        // Keeps word pairs whose indexes add up to an even number and dword pairs whose indexes
        // add up to a multiple of 4. Equal indexes are kept in any case, so equality is tried with
        // each value.
        if ((i * 7 + j * 3) % keep != 0 && i != j) continue;
        for (uint8_t op : ops) {
          for (int form = 0; form < 3; ++form) {
            // Register against register, against a constant second, against a constant first.
            OPERAND a = vars[i].op(), b = vars[j].op();
            if (form == 1) b = NewOpConstTyped(picked[j], t);
            if (form == 2) a = NewOpConstTyped(picked[i], t);
            // 0x55 is neither outcome, so a jump that leaves the case before r is cleared shows up
            // as well.
            Var r = h.NewVar(kTypeByte, 0x55);
            const uint16_t yes = h.NewLabel(), no = h.NewLabel();
            h.Add(kMove, r.op(), NewOpConst8(0));
            // Half the cases place the false target right after the test.
            const bool true_next = (n++ % 2) == 0;
            h.Add(op, NewOpNone(), a, b);
            // kNotBitTest takes its two targets in the reverse order of kBitTest. In both layouts
            // the second label is the one placed right behind the test.
            h.Add(true_next ? kBitTest : kNotBitTest, NewOpNone(),
                  NewOpLabel(true_next ? no : yes), NewOpLabel(true_next ? yes : no), true);
            const uint16_t skip = h.NewLabel();
            if (true_next) {
              h.Place(yes);
              h.Add(kMove, r.op(), NewOpConst8(1));
              h.Place(no);
            } else {
              h.Place(no);
              // With the false part first, this jump keeps it from running on into the store of 1.
              h.Add(kGoto, NewOpLabel(skip), NewOpNone());
              h.Place(yes);
              h.Add(kMove, r.op(), NewOpConst8(1));
              h.Place(skip);
            }
            const bool expected =
                HostCompare(op, SignedValue(picked[i], t), SignedValue(picked[j], t));
            checks.push_back({r, expected ? 1u : 0u,
                              "type " + std::to_string(t) + " op " + std::to_string(op) + " form " +
                                  std::to_string(form) + " " + std::to_string(picked[i]) + " vs " +
                                  std::to_string(picked[j])});
          }
        }
      }
    }
    ExpectAll(h, checks);
  }
}

// Each selector gets its own chain, whose bodies store the index of the case they belong to, so
// the result tells which branch was taken.
TEST(BackendGpsim, SwitchChains) {
  REQUIRE_GPSIM();
  BackendHarness h;
  std::vector<Check> checks;
  // Contains values too wide for the narrower selectors. The selector 0x10000 cut to a word is 0
  // and must take case 0, not case 0x10000 whose low bytes are also zero.
  const uint32_t cases[] = {0, 1, 2, 3, 0x7F, 0x80, 0xFF, 0x100, 0x1234, 0xFFFF, 0x10000,
                            0x12345678};
  for (uint16_t t : {kTypeByte, kTypeWord, kTypeDWord}) {
    for (uint32_t selector : {0u, 2u, 0x7Fu, 0xFFu, 0x1234u, 0xFFFFu, 0x12345678u, 0x55u,
                              0x10000u, 0x100u}) {
      const uint32_t sel = Truncate(selector, t);
      Var v = h.NewVar(t, sel);
      Var r = h.NewVar(kTypeByte, 0xEE);
      const uint16_t done = h.NewLabel(), fallback = h.NewLabel();
      std::vector<uint16_t> targets;
      // The kCase records and then kDefault follow directly, each with true as last argument; the
      // bodies come after the whole chain.
      h.Add(kSwitch, NewOpNone(), v.op(), NewOpNone());
      // 200 stands for the default branch and lies above all case indexes, so it also tells the
      // loop below that no case has matched yet.
      uint32_t expected = 200;
      for (size_t i = 0; i < std::size(cases); ++i) {
        targets.push_back(h.NewLabel());
        h.Add(kCase, NewOpConst32(cases[i]), NewOpLabel(targets.back()), NewOpNone(), true);
        // A case the selector cannot hold never matches.
        if (expected == 200 && Truncate(cases[i], t) == cases[i] && cases[i] == sel)
          expected = static_cast<uint32_t>(i);
      }
      h.Add(kDefault, NewOpNone(), NewOpLabel(fallback), NewOpNone(), true);
      for (size_t i = 0; i < targets.size(); ++i) {
        h.Place(targets[i]);
        h.Add(kMove, r.op(), NewOpConst8(static_cast<uint32_t>(i)));
        // Without this jump a body would run into the next one and r would end with a later index.
        h.Add(kGoto, NewOpLabel(done), NewOpNone());
      }
      h.Place(fallback);
      h.Add(kMove, r.op(), NewOpConst8(200));
      h.Place(done);
      checks.push_back({r, expected, "switch width " + std::to_string(TypeBytes(t)) + " on " +
                                         std::to_string(sel)});
    }
  }
  ExpectAll(h, checks);
}


// A program of mixed statements, many of them through W and the scratch registers, so the
// peephole rules and W tracking have work to do.
std::vector<Check> BuildMixedProgram(BackendHarness& h) {
  // The checks are read after the last round, so each block writes to variables of its own and
  // doesn't touch those of an earlier one.
  std::vector<Check> checks;
  for (int round = 0; round < 12; ++round) {
    const uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(round + 1);
    for (uint16_t t : {kTypeByte, kTypeWord, kTypeDWord}) {
      // The shift binds tighter than ^, so b mixes (seed >> 5) with the pattern and differs from a
      // in its bits.
      const uint32_t a = Truncate(seed, t), b = Truncate(seed >> 5 ^ 0x5A5A5A5A, t);
      Var va = h.NewVar(t, a), vb = h.NewVar(t, b);
      // Variables spread over banks 0..2, so MOVLB appears between loads and stores.
      Var sum = h.NewVar(t, 0), copy = h.NewVar(t, 0), mix = h.NewVar(t, 0), sh = h.NewVar(t, 0);
      h.Add(kAdd, NewOpWTyped(t), va.op(), vb.op());
      h.Add(kMove, sum.op(), NewOpWTyped(t), NewOpNone(), true);
      checks.push_back({sum, a + b, "mixed add"});
      h.Add(kMove, NewOpWTyped(t), va.op());
      h.Add(kMove, copy.op(), NewOpWTyped(t), NewOpNone(), true);
      checks.push_back({copy, a, "mixed copy"});
      h.Add(kXor, NewOpWTyped(t), va.op(), NewOpConstTyped(Truncate(0x0F0F0F0F, t), t));
      // W is a source and the destination of the same record, so the AND must use the XOR result
      // before replacing it, at each byte of the type.
      h.Add(kBitAnd, NewOpWTyped(t), NewOpWTyped(t), vb.op(), true);
      h.Add(kMove, mix.op(), NewOpWTyped(t), NewOpNone(), true);
      checks.push_back({mix, (a ^ Truncate(0x0F0F0F0F, t)) & b, "mixed logic"});
      h.Add(kShl, sh.op(), va.op(), NewOpConst8(3));
      // Subtracts from the result just stored, so an optimisation that keeps part of sh in W still
      // has to use the shifted value.
      h.Add(kSub, sh.op(), sh.op(), vb.op(), true);
      checks.push_back({sh, (a << 3) - b, "mixed shift and subtract"});
      Var flag = h.NewVar(kTypeByte, 9);
      const uint16_t yes = h.NewLabel(), no = h.NewLabel();
      h.Add(kMove, flag.op(), NewOpConst8(0));
      // The flag is cleared before the comparison, and only the true path sets it to 1; its
      // initial 9 would reveal that neither store ran.
      h.Add(kLess, NewOpNone(), va.op(), vb.op(), true);
      h.Add(kBitTest, NewOpNone(), NewOpLabel(no), NewOpLabel(yes), true);
      h.Place(yes);
      h.Add(kMove, flag.op(), NewOpConst8(1));
      h.Place(no);
      checks.push_back({flag, a < b ? 1u : 0u, "mixed compare"});
      Var counter = h.NewVar(kTypeByte, 0);
      Var loops = h.NewVar(kTypeByte, 5);
      const uint16_t top = h.NewLabel();
      h.Place(top);
      // Five passes of 2 give 10. The backward jump means that what W or the bank register held
      // before the loop can't be assumed at top.
      h.Add(kInc, counter.op(), NewOpNone(), NewOpConst8(2));
      h.Add(kDec, loops.op(), NewOpNone(), NewOpConst8(1));
      h.Add(kTestZero, loops.op(), NewOpLabel(top), NewOpLabel(0), true);
      h.Place(h.NewLabel());
      checks.push_back({counter, 10, "mixed loop"});
    }
  }
  return checks;
}

// Builds the same program at four optimisation levels and checks each against the host, so a rule
// that shortens the code but changes a result is tied to a level by the failing pass.
TEST(BackendGpsim, PeepholeAndWTrackingKeepWhatTheProgramComputes) {
  REQUIRE_GPSIM();
  std::map<uint16_t, std::vector<uint32_t>> results;
  for (uint16_t level : {0, 5, 7, 9}) {
    BackendHarness h(level);
    std::vector<Check> checks = BuildMixedProgram(h);
    ExpectAll(h, checks);
    std::vector<Var> vars;
    for (const Check& c : checks) vars.push_back(c.var);
  }
}

// Only translates, so no simulator is needed. Both passes hold the same statements, and the
// difference in count comes from the level alone.
TEST(BackendGpsim, PeepholeShortensTheCodeAtHigherLevels) {
  size_t words[2];
  int i = 0;
  for (uint16_t level : {0, 9}) {
    BackendHarness h(level);
    BuildMixedProgram(h);
    ASSERT_TRUE(h.Translate().ok());
    // The comparison below relies on the order of the levels: index 0 is level 0, index 1 is level
    // 9.
    words[i++] = h.Emitter().Count();
  }
  EXPECT_LT(words[1], words[0]) << words[0] << " " << words[1];
  std::printf("words at level 0: %zu, at level 9: %zu\n", words[0], words[1]);
}


// Builds the two operand forms for parts of a byte. A single bit is addressed by a bit address
// with BitNo 0xFE: bit 3 of 0x20 has the Value 0x103. A wider field keeps the byte address in
// Value, its first bit in BitNo and its width as the type. The field must end within the byte.
OPERAND Field(uint16_t address, uint8_t bit, uint8_t width) {
  OPERAND o = NewOpAddrTyped(address, width);
  if (width == 1) {
    o.Value = address * 8u + bit;
    o.BitNo = 0xFE;
  } else {
    o.BitNo = bit;
  }
  return o;
}

TEST(BackendGpsim, BitFieldsAndSingleBits) {
  REQUIRE_GPSIM();
  BackendHarness h;
  std::vector<Check> checks;
  // A 3-bit field at bits 2..4 and a 4-bit field at bits 4..7.
  for (uint8_t bit : {0, 2, 4, 5}) {
    // Fields from bit 0 or 2 are 4 bits wide, those from bit 4 or 5 are 3 bits, so the highest
    // ends at bit 7. For bit 2 the mask is 0x3C.
    const uint8_t width = bit >= 4 ? 3 : 4;
    const uint8_t mask = static_cast<uint8_t>(((1u << width) - 1) << bit);
    Var f = h.NewVar(kTypeByte, 0xA5);
    // The bits around the field must survive: at bit 2, 0xA5 keeps 0x81 outside the mask and gains
    // 0x18, which makes 0x99.
    h.Add(kMove, Field(f.address, bit, width), NewOpConst8(0x6));
    checks.push_back({f, static_cast<uint32_t>((0xA5 & ~mask) | ((0x6u << bit) & mask)), "store const into field"});
    Var g = h.NewVar(kTypeByte, 0x5A);
    // The source has more bits than the field, and the surplus must not spill into its neighbours.
    // At bit 4 only the low 3 bits of 0xFB are stored, so 0x5A becomes 0x3A.
    Var src = h.NewVar(kTypeByte, 0xFB);
    h.Add(kMove, Field(g.address, bit, width), src.op());
    checks.push_back({g, static_cast<uint32_t>((0x5A & ~mask) | ((0xFBu << bit) & mask)), "store var into field"});
    Var out = h.NewVar(kTypeByte, 0xEE);
    // Reads back the 6 stored above, so the field has to be moved down to bit 0 and its neighbours
    // removed.
    h.Add(kMove, out.op(), Field(f.address, bit, width));
    checks.push_back({out, 0x6, "load field"});
    Var inc = h.NewVar(kTypeByte, 0xFF);
    // A field of all ones must wrap to 0 without carrying into the bits above: the 4 bits at bit 0
    // turn 0xFF into 0xF0.
    h.Add(kInc, Field(inc.address, bit, width), NewOpNone(), NewOpConst8(1));
    checks.push_back({inc, static_cast<uint32_t>(0xFF & ~mask), "increment a full field wraps"});
    Var sum = h.NewVar(kTypeByte, 0x00);
    // 3 plus the stored 6 is 9, which a 4-bit field holds but a 3-bit field cuts to 1.
    h.Add(kAdd, Field(sum.address, bit, width), NewOpConst8(3), Field(f.address, bit, width));
    checks.push_back({sum, static_cast<uint32_t>((9u << bit) & mask), "add into a field"});
  }
  // Single bits.
  Var bits = h.NewVar(kTypeByte, 0x0F);
  Var copy = h.NewVar(kTypeByte, 0x00);
  // kBitBit copies a bit and kBitNBit copies its inverse. With bits = 0x0F, bit 7 becomes 1, bit 6
  // the inverse of 1, bit 5 0 and bit 4 the inverse of 0; with bit 0 set by the constant that
  // makes 0x91.
  h.Add(kBitBit, Field(copy.address, 7, 1), Field(bits.address, 0, 1));
  h.Add(kBitNBit, Field(copy.address, 6, 1), Field(bits.address, 1, 1));
  h.Add(kBitBit, Field(copy.address, 5, 1), Field(bits.address, 4, 1));
  h.Add(kBitNBit, Field(copy.address, 4, 1), Field(bits.address, 5, 1));
  h.Add(kMove, Field(copy.address, 0, 1), NewOpConstBit(1));
  checks.push_back({copy, 0x80 | 0x10 | 0x01, "bit copies"});
  Var as_byte = h.NewVar(kTypeWord, 0xFFFF);
  h.Add(kMove, as_byte.op(), Field(bits.address, 3, 1));
  checks.push_back({as_byte, 1, "bit into a word"});
  Var inv_byte = h.NewVar(kTypeByte, 0x77);
  // The constant 1 as second source inverts the bit, so the set bit 3 must give 0.
  h.Add(kMove, inv_byte.op(), Field(bits.address, 3, 1), NewOpConst8(1));
  checks.push_back({inv_byte, 0, "inverted bit into a byte"});
  Var self = h.NewVar(kTypeByte, 0x01);
  // The source bit lies in the byte being written. Code that clears the destination first and
  // tests the bit afterwards would always end with 0.
  h.Add(kMove, self.op(), Field(self.address, 0, 1));
  checks.push_back({self, 1, "a bit of the destination itself"});
  // Two bits compared, equal and different, at equal and different bit numbers.
  for (auto [ba, bb] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{1, 6}, std::pair{2, 2}}) {
    Var r = h.NewVar(kTypeByte, 0x33);
    const uint16_t yes = h.NewLabel(), no = h.NewLabel();
    h.Add(kMove, r.op(), NewOpConst8(0));
    // The outcome is true when the two bits are equal, so yes stores 1 for bits 0 and 0 and is
    // skipped for bits 0 and 5.
    h.Add(kBitComp, NewOpNone(), Field(bits.address, static_cast<uint8_t>(ba), 1),
          Field(bits.address, static_cast<uint8_t>(bb), 1));
    h.Add(kBitTest, NewOpNone(), NewOpLabel(no), NewOpLabel(yes), true);
    h.Place(yes);
    h.Add(kMove, r.op(), NewOpConst8(1));
    h.Place(no);
    const bool equal = ((0x0F >> ba) & 1) == ((0x0F >> bb) & 1);
    checks.push_back({r, equal ? 1u : 0u, "bit compare " + std::to_string(ba) + "/" + std::to_string(bb)});
  }
  ExpectAll(h, checks);
}

// Statements through FSR0 load the pointer first, as the front end's code does. (gpsim 0.31
// reads a stale byte when an instruction reads and writes INDF0 right after FSR0 was stepped
// through POSTINC0/POSTDEC0; the hardware does not, and loading FSR0 per statement keeps the
// tests clear of that.)
void PointAtTarget(BackendHarness& h) {
  // 0xFE9 and 0xFEA are FSR0L and FSR0H. Together they get 0x150, the fixed address at which the
  // caller must have placed its target.
  h.Add(kMove, NewOpAddr8(0xFE9), NewOpConst8(0x50));
  h.Add(kMove, NewOpAddr8(0xFEA), NewOpConst8(0x01), NewOpNone(), true);
}

// Changes one dword step by step through the pointer: 0x11223344 becomes 0x11223446 by the add,
// 0x11223447 by the increment, 0x112234B8 by the xor and 0x11226970 by the last shift.
TEST(BackendGpsim, AccessThroughFsr0) {
  REQUIRE_GPSIM();
  BackendHarness h;
  std::vector<Check> checks;
  Var target = h.NewVarAt(0x150, kTypeDWord, 0x11223344);
  // 0xFEF is INDF0, the byte FSR0 points at. The type tells how many bytes from there belong to
  // the operand, so the code has to step the pointer for the rest.
  const OPERAND ind32 = NewOpAddrTyped(0xFEF, kTypeDWord);
  const OPERAND ind16 = NewOpAddrTyped(0xFEF, kTypeWord);
  Var read = h.NewVar(kTypeDWord, 0);
  Var w = h.NewVar(kTypeDWord, 0);
  Var k = h.NewVar(kTypeWord, 0x0102);
  Var after = h.NewVar(kTypeDWord, 0);
  Var high = h.NewVar(kTypeByte, 0);
  PointAtTarget(h);
  h.Add(kMove, read.op(), ind32, NewOpNone(), true);
  // The pointer isn't loaded again here, so the read before it must have left FSR0 at the first
  // byte of the target.
  h.Add(kMove, NewOpWTyped(kTypeDWord), ind32, NewOpNone(), true);
  h.Add(kMove, w.op(), NewOpWTyped(kTypeDWord), NewOpNone(), true);
  PointAtTarget(h);
  // Only the low word is addressed; the upper half 0x1122 must stay as it is.
  h.Add(kAdd, ind16, ind16, k.op(), true);  // 0x3344 + 0x0102
  PointAtTarget(h);
  h.Add(kInc, ind32, NewOpNone(), NewOpConst8(1), true);
  PointAtTarget(h);
  h.Add(kXor, ind16, ind16, NewOpConst16(0x00FF), true);
  PointAtTarget(h);
  h.Add(kMove, after.op(), ind32, NewOpNone(), true);
  // With 1003 as second source the top byte is taken. It again relies on the dword read before it
  // leaving FSR0 where it was.
  h.Add(kMovePart, high.op(), ind32, NewOpConstTyped(1003, kTypeWord), true);
  PointAtTarget(h);
  h.Add(kShl, ind16, ind16, NewOpConst8(1), true);
  checks.push_back({read, 0x11223344, "read through FSR0"});
  checks.push_back({w, 0x11223344, "through FSR0 into W"});
  // Repeats the steps up to the xor. None of them carries out of the low word, so the upper half
  // can be taken from the same sum. The shift comes after the copy to "after" and counts only for
  // target.
  const uint32_t expected = ((0x11223344u + 0x0102u + 1u) & 0xFFFF0000u) |
                            (((0x3344u + 0x0102u + 1u) & 0xFFFF) ^ 0x00FF);
  checks.push_back({after, expected, "add, increment and xor through FSR0"});
  checks.push_back({high, expected >> 24, "top byte through FSR0"});
  checks.push_back({target, (expected & 0xFFFF0000u) | ((expected << 1) & 0xFFFF),
                    "shift through FSR0"});
  ExpectAll(h, checks);

  BackendHarness s;
  Var signed_target = s.NewVarAt(0x150, kTypeDWord, 0x11223344);
  Var small = s.NewVar(kTypeSWord, 0xFFFE);
  PointAtTarget(s);
  // The source is a word and the destination a dword, so the sign of -2 must fill two more bytes
  // through the pointer.
  s.Add(kMoveSe, NewOpAddrTyped(0xFEF, kTypeSDWord), small.op(), NewOpNone(), true);
  ExpectAll(s, {{signed_target, 0xFFFFFFFE, "sign-extending store through FSR0"}});
}

TEST(BackendGpsim, ConstantFoldingAndDriverFixes) {
  REQUIRE_GPSIM();
  BackendHarness h;
  std::vector<Check> checks;
  struct Fold {
    uint8_t op;
    uint32_t a, b;
    uint16_t type;
    uint32_t expected;
  };
  // 300 * 300 is 0x15F90 and keeps 0x5F90 in a word. Division and remainder by a constant zero
  // fold to 0 instead of stopping the translation, and 3 - 5 wraps to 0xFFFE.
  const Fold folds[] = {
      {kMul, 300, 300, kTypeWord, 0x5F90},  {kMod, 7, 0, kTypeWord, 0},
      {kDiv, 7, 0, kTypeByte, 0},           {kMul, 70000, 2, kTypeDWord, 140000},
      {kShl, 1, 12, kTypeWord, 0x1000},     {kShr, 0x8000, 15, kTypeWord, 1},
      {kSub, 3, 5, kTypeWord, 0xFFFE},      {kBitOr, 0x0F, 0xF0, kTypeByte, 0xFF},
  };
  for (const Fold& f : folds) {
    Var v = h.NewVar(f.type, 0xA5A5A5A5);
    h.Add(f.op, v.op(), NewOpConstTyped(f.a, f.type), NewOpConstTyped(f.b, f.type));
    checks.push_back({v, f.expected, "fold " + std::to_string(f.op)});
  }
  // A constant result in W goes into the next record that reads W.
  Var via_w = h.NewVar(kTypeWord, 0);
  // 200 + 100 doesn't fit a byte, yet 301 is expected below, so the folded constant must reach its
  // reader uncut. The kNop in between shows that the reader needn't be the very next record.
  h.Add(kAdd, NewOpW(), NewOpConst8(200), NewOpConst8(100));
  h.Add(kNop, NewOpNone(), NewOpNone(), NewOpNone(), true);
  h.Add(kAdd, via_w.op(), NewOpW(), NewOpConst16(1), true);
  checks.push_back({via_w, 301, "folded W operand"});
  // ADD into W followed by a store of W: one ADD into the register.
  Var a = h.NewVar(kTypeByte, 40), fused = h.NewVar(kTypeByte, 0);
  h.Add(kAdd, NewOpW(), a.op(), NewOpConst8(2));
  h.Add(kMove, fused.op(), NewOpW(), NewOpNone(), true);
  checks.push_back({fused, 42, "fused add and store"});
  // "==0" without a target jumps to the next record.
  Var z = h.NewVar(kTypeByte, 0), hit = h.NewVar(kTypeByte, 0);
  const uint16_t skip = h.NewLabel();
  h.Add(kTestZero, z.op(), NewOpLabel(skip), NewOpLabel(0));
  h.Add(kMove, hit.op(), NewOpConst8(1));
  h.Place(skip);
  checks.push_back({hit, 1, "zero test falls to the next record"});
  ExpectAll(h, checks);
  bool fused_store_gone = false;
  // Records count from 1. This must come after ExpectAll, because it looks at what translation
  // left in the records. The kNop added above has no destination, so only a store turned into
  // kNop, which still has its address, can match.
  for (uint16_t i = 1; i <= h.Code().Count; ++i)
    fused_store_gone |= h.Code()[i].Op == kNop && h.Code()[i].Dest.Kind == kOpAddr;
  EXPECT_TRUE(fused_store_gone) << "the store of the fused add became NOP";
}

// Each case must stop translation with kErrInternal and exactly its own detail text.
TEST(BackendDriver, InternalErrorsCarryTheirTags) {
  struct Case {
    uint8_t op;
    OPERAND dest, src1, src2;
    std::string tag;
  };
  const Case cases[] = {
      {kMul, NewOpAddr8(0x20), NewOpAddr8(0x21), NewOpAddr8(0x22), "GENOP SCR=2"},
      {kGreater, NewOpAddr8(0x20), NewOpAddr8(0x21), NewOpAddr8(0x22), "GENOP SCR=2"},
      {kInc, NewOpW(), NewOpNone(), NewOpConst8(1), "INCDEC SCR=2"},
      {kShl, NewOpAddrTyped(0x20, kTypeDWord), NewOpAddrTyped(0x20, kTypeDWord), NewOpAddr8(0x30),
       "SHIFT SCR=2"},
  };
  // Each case gets a new harness, so its record is the only one and an earlier error can't
  // influence the status.
  for (const Case& c : cases) {
    BackendHarness h;
    h.Add(c.op, c.dest, c.src1, c.src2);
    Status status = h.Translate();
    EXPECT_EQ(status.code, kErrInternal) << c.tag;
    EXPECT_EQ(status.detail, c.tag);
  }
}

TEST(BackendDriver, OperandResolution) {
  BackendHarness h;
  // Identifier 7 is placed at a byte address. Identifier 8 is marked as a bit, so its location is
  // a bit address: byte 0x0A3, bit 5.
  h.Host().locations[7] = 0x123;
  h.Host().locations[8] = 0x0A3 * 8 + 5;
  h.Host().bit_identifiers[8] = true;
  h.Host().scratch_bytes[3] = 0x2F0;
  struct Case {
    OPERAND in;
    uint8_t kind;
    uint32_t value;
    uint8_t bit_no;
    uint16_t type;
  };
  OPERAND bit_var = NewOpVarTyped(7, kTypeBit);
  // For a bit in a byte variable BitNo chooses the bit; resolving turns it into the bit address
  // 0x123 * 8 + 6 = 0x91E.
  bit_var.BitNo = 6;
  OPERAND high_address = NewOpVarAddress(7, 0);
  high_address.BitNo = 0x81;
  // A kOpAddr result is a place in memory and a kOpConst result a number. Scratch entry 3 gives
  // the location 0x2F0 through NewOpDynTyped but the number 0x2F0 through NewOpDynAddress.
  // high_address reduces 0x123 to its upper byte 0x01.
  const Case cases[] = {
      {NewOpVarOffset(7, 1, kTypeByte), kOpAddr, 0x124, 0, kTypeByte},
      {bit_var, kOpAddr, 0x123 * 8 + 6, 0xFE, kTypeBit},
      {NewOpVarTyped(8, kTypeBit), kOpAddr, 0x0A3 * 8 + 5, 0xFE, kTypeBit},
      {NewOpAddrTyped(0x8013, kTypeBit), kOpAddr, 0x001 * 8 + 3, 0xFE, kTypeBit},
      {NewOpAddr16(0x1004), kOpAddr, 0x003, 0, kTypeWord},
      {NewOpDynTyped(3, kTypeSWord), kOpAddr, 0x2F0, 0, kTypeSWord},
      {NewOpDynAddress(3, kTypeByte), kOpConst, 0x2F0, 0, kTypeByte},
      {NewOpVarAddress(7, 2), kOpConst, 0x125, 0, kTypeWord},
      {high_address, kOpConst, 0x01, 0, kTypeByte},
      {NewOpConst8(9), kOpConst, 9, 0, kTypeByte},
  };
  for (const Case& c : cases) {
    // Both calls get the same copy, so the second one works on whatever the first left in it.
    OPERAND record = c.in;
    OPERAND once = h.Back().ResolveOperand(1, record, 5);
    EXPECT_EQ(once.Kind, c.kind);
    EXPECT_EQ(once.Value, c.value);
    EXPECT_EQ(once.BitNo, c.bit_no);
    EXPECT_EQ(once.VType, c.type);
    OPERAND twice = h.Back().ResolveOperand(1, record, 5);
    EXPECT_EQ(twice.Value, once.Value) << "resolving again gives the same operand";
    EXPECT_EQ(twice.Kind, once.Kind);
  }
}

TEST(BackendDriver, DebugDirectiveIsMarkedDone) {
  BackendHarness h;
  h.Add(kCGen, NewOpNone(), NewOpConst8(255), NewOpConst8(0));
  ASSERT_TRUE(h.Translate().ok());
  // Record 1 is the directive just added; translation changes its 255 to 254 in place.
  EXPECT_EQ(h.Code()[1].Src1.Value, 254u);
}


// Start-up stores of constants, as a table copied by a table-read loop above level 10.
std::vector<Check> BuildInitBlock(BackendHarness& h, bool zero_ram) {
  // Lays out runs of different kinds between an opening and a closing start-up marker. Each
  // variable starts with a value other than its initial one, so a skipped store is visible.
  std::vector<Check> checks;
  h.Add(kStartupMarker, NewOpConst8(zero_ram ? 1 : 0), NewOpNone(), NewOpNone());
  // Ten neighbouring bytes with different values, 1 to 64 in steps of 7, so each needs its own
  // data.
  for (uint16_t i = 0; i < 10; ++i) {
    Var v = h.NewVarAt(static_cast<uint16_t>(0x100 + i), kTypeByte, 0xEE);
    h.Add(kMove, v.op(), NewOpConst8(i * 7u + 1), NewOpNone(), true);
    checks.push_back({v, i * 7u + 1, "literal byte"});
  }
  for (uint16_t i = 0; i < 6; ++i) {
    // Continues directly at 0x10A, so a run of equal bytes follows the differing ones without a
    // gap in the addresses.
    Var v = h.NewVarAt(static_cast<uint16_t>(0x10A + i), kTypeByte, 0xEE);
    h.Add(kMove, v.op(), NewOpConst8(0xAB), NewOpNone(), true);
    checks.push_back({v, 0xAB, "repeated byte"});
  }
  // The jump to 0x200 breaks the run of addresses. Word and dword are adjacent there, and their
  // bytes must land low byte first.
  Var word = h.NewVarAt(0x200, kTypeWord, 0xEEEE);
  Var dword = h.NewVarAt(0x202, kTypeDWord, 0xEEEEEEEE);
  h.Add(kMove, word.op(), NewOpConst16(0x1234), NewOpNone(), true);
  h.Add(kMove, dword.op(), NewOpConst32(0x89ABCDEF), NewOpNone(), true);
  checks.push_back({word, 0x1234, "word"});
  checks.push_back({dword, 0x89ABCDEF, "dword"});
  for (uint16_t i = 0; i < 8; ++i) {
    Var v = h.NewVarAt(static_cast<uint16_t>(0x300 + i), kTypeByte, 0x55);
    h.Add(kMove, v.op(), NewOpConst8(0), NewOpNone(), true);
    checks.push_back({v, 0, "zero byte"});
  }
  // Directly follows the zeros, so copying has to resume at the right address even when the zero
  // run is left out.
  Var after = h.NewVarAt(0x308, kTypeByte, 0x55);
  h.Add(kMove, after.op(), NewOpConst8(0x42), NewOpNone(), true);
  checks.push_back({after, 0x42, "byte after the zeros"});
  // 254 marks the end of the block; the constant stores in between all belong to it.
  h.Add(kStartupMarker, NewOpConst8(254), NewOpNone(), NewOpNone(), true);
  return checks;
}

TEST(BackendGpsim, RamInitialisationTable) {
  REQUIRE_GPSIM();
  // GenStartupMarker builds the table only above level 10. Level 10 therefore translates the
  // stores one by one and level 11 uses the table, with the same RAM contents at the end.
  for (uint16_t level : {10, 11}) {
    BackendHarness h(level);
    std::vector<Check> checks = BuildInitBlock(h, false);
    ExpectAll(h, checks);
    bool table_read = false;
    for (uint16_t i = 1; i <= h.Emitter().Count(); ++i)
      table_read |= h.Emitter().Record(i).InstrId == 89;
    // The result alone can't tell the two ways apart, so the emitted records are searched as well.
    EXPECT_EQ(table_read, level == 11) << "level " << level;
  }
  // With #ZERO_RAM the zero runs are left to the cleared RAM.
  BackendHarness h(11);
  std::vector<Check> checks = BuildInitBlock(h, true);
  // Nothing clears RAM in this run, so the bytes whose zero stores are omitted keep their initial
  // 0x55. They are found by their label, which must match the one in BuildInitBlock.
  for (Check& c : checks)
    if (c.what == "zero byte") c.expected = 0x55;
  ExpectAll(h, checks);
}


TEST(BackendGpsim, ComparesWithAValueInW) {
  REQUIRE_GPSIM();
  BackendHarness h;
  std::vector<Check> checks;
  // Cutting changes some relations: as bytes 0x1200 and 0x11FF become 0 and 0xFF. The pair 0xFFFF
  // and 0x10000 compares as -1 with 0 for signed words but keeps its order as dwords.
  const uint32_t pairs[][2] = {{5, 9}, {9, 5}, {7, 7}, {0x1200, 0x11FF}, {0x80000000u, 1},
                               {0xFFFF, 0x10000}, {0x3456, 0x3456}};
  for (uint16_t t : {kTypeByte, kTypeSByte, kTypeWord, kTypeSWord, kTypeDWord, kTypeSDWord}) {
    const bool is_signed = IsSignedType(t);
    for (const auto& p : pairs) {
      const uint32_t a = Truncate(p[0], t), b = Truncate(p[1], t);
      Var va = h.NewVar(t, a), vb = h.NewVar(t, b);
      for (uint8_t op : {is_signed ? uint8_t(kLessSigned) : uint8_t(kLess),
                         is_signed ? uint8_t(kLessEqSigned) : uint8_t(kLessEq), uint8_t(kEqual),
                         uint8_t(kNotEqual)}) {
        for (bool w_first : {true, false}) {
          Var r = h.NewVar(kTypeByte, 0x55);
          const uint16_t yes = h.NewLabel(), no = h.NewLabel();
          // r is cleared before W is loaded, because W has to stay untouched from the load until
          // the comparison.
          h.Add(kMove, r.op(), NewOpConst8(0));
          // Loads the operand that the comparison will name as W: the left one when w_first is
          // set, otherwise the right one.
          h.Add(kMove, NewOpWTyped(t), (w_first ? va : vb).op());
          if (w_first)
            h.Add(op, NewOpNone(), NewOpWTyped(t), vb.op(), true);
          else
            h.Add(op, NewOpNone(), va.op(), NewOpWTyped(t), true);
          h.Add(kBitTest, NewOpNone(), NewOpLabel(no), NewOpLabel(yes), true);
          h.Place(yes);
          h.Add(kMove, r.op(), NewOpConst8(1));
          h.Place(no);
          const bool expected = HostCompare(op, SignedValue(a, t), SignedValue(b, t));
          checks.push_back({r, expected ? 1u : 0u,
                            "W compare type " + std::to_string(t) + " op " + std::to_string(op) +
                                (w_first ? " W first " : " W second ") + std::to_string(a) +
                                " vs " + std::to_string(b)});
        }
      }
    }
  }
  ExpectAll(h, checks);
}

TEST(BackendGpsim, ByteAssembly) {
  REQUIRE_GPSIM();
  BackendHarness h;
  std::vector<Check> checks;
  // The values differ in each byte, so a part put in the wrong place can't go unnoticed. In
  // kMovePart the first source is the more significant one.
  Var a = h.NewVar(kTypeByte, 0x12), b = h.NewVar(kTypeByte, 0x34), c = h.NewVar(kTypeWord, 0x5678);
  Var big = h.NewVar(kTypeDWord, 0x89ABCDEF);
  Var w16 = h.NewVar(kTypeWord, 0), r16 = h.NewVar(kTypeWord, 0), d32 = h.NewVar(kTypeDWord, 0);
  Var top = h.NewVar(kTypeByte, 0), via_w = h.NewVar(kTypeDWord, 0);
  h.Add(kMovePart, r16.op(), a.op(), b.op());  // MAKE16(a, b)
  checks.push_back({r16, 0x1234, "make16 into a register"});
  h.Add(kMovePart, NewOpWTyped(kTypeWord), b.op(), a.op());
  h.Add(kMove, w16.op(), NewOpWTyped(kTypeWord), NewOpNone(), true);
  checks.push_back({w16, 0x3412, "make16 through W"});
  h.Add(kMovePart, NewOpWTyped(kTypeDWord), a.op(), b.op());  // MAKE32(a, b, c)
  // The second record continues the dword begun by the first: a and b are the upper two bytes, and
  // the word c fills the lower two, so no second source is needed.
  h.Add(kMovePart, NewOpWTyped(kTypeDWord), c.op(), NewOpNone(), true);
  h.Add(kMove, d32.op(), NewOpWTyped(kTypeDWord), NewOpNone(), true);
  checks.push_back({d32, 0x12345678, "make32 of two bytes and a word"});
  h.Add(kMovePart, top.op(), big.op(), NewOpConstTyped(1003, kTypeWord));
  checks.push_back({top, 0x89, "make8 of the top byte"});
  // Mixes constants and registers in both halves: the parts 0xA1, 0x34, 0x12 and 0x5C from the top
  // down.
  h.Add(kMovePart, NewOpWTyped(kTypeDWord), NewOpConst8(0xA1), b.op());
  h.Add(kMovePart, NewOpWTyped(kTypeDWord), a.op(), NewOpConst8(0x5C), true);
  h.Add(kMove, via_w.op(), NewOpWTyped(kTypeDWord), NewOpNone(), true);
  checks.push_back({via_w, 0xA134125C, "make32 of four bytes"});
  ExpectAll(h, checks);
}

// Random straight-line statements over variables of one width, some through W, checked
// against the same statements computed on the host, at several optimisation levels.
TEST(BackendGpsim, RandomStatementsMatchTheHost) {
  REQUIRE_GPSIM();
  for (uint16_t t : {kTypeByte, kTypeWord, kTypeDWord}) {
    for (uint16_t level : {0, 5, 9}) {
      // The seed depends on the type only, so all levels get the same program for a width and a
      // mismatch at one of them points to the level. The sequence of mt19937 is fixed by the
      // standard, so failures can be repeated.
      std::mt19937 rng(7u * t + 1);
      BackendHarness h(level);
      std::vector<Var> vars;
      std::vector<uint32_t> values;
      for (int i = 0; i < 8; ++i) {
        const uint32_t v = Truncate(static_cast<uint32_t>(rng()), t);
        vars.push_back(h.NewVar(t, v));
        values.push_back(v);
      }
      const uint8_t ops[] = {kAdd, kSub, kBitAnd, kXor, kBitOr, kShl, kShr, kNot, kMove, kInc, kDec};
      for (int stmt = 0; stmt < 120; ++stmt) {
        const uint8_t op = ops[rng() % std::size(ops)];
        // The three indexes may coincide, so statements with the destination among their sources
        // arise by themselves.
        const size_t d = rng() % vars.size(), a = rng() % vars.size(), b = rng() % vars.size();
        const bool const_b = rng() % 3 == 0;
        const uint32_t k = Truncate(static_cast<uint32_t>(rng()), t);
        // Reaches one past the width: 0 to 9 for a byte, 0 to 33 for a dword.
        const uint32_t count = rng() % (8 * TypeBytes(t) + 2);
        OPERAND src2 = const_b ? NewOpConstTyped(k, t) : vars[b].op();
        const uint32_t bv = const_b ? k : values[b];
        const uint32_t av = values[a];
        uint32_t result = 0;
        // Computes in 32 bits; the result is cut to the type only when it is stored in values.
        switch (op) {
          case kAdd: result = av + bv; break;
          case kSub: result = av - bv; break;
          case kBitAnd: result = av & bv; break;
          case kXor: result = av ^ bv; break;
          case kBitOr: result = av | bv; break;
          // A shift replaces the second source by its count, whatever const_b chose.
          case kShl: result = HostShift(true, av, count, t, t); src2 = NewOpConst8(count); break;
          case kShr: result = HostShift(false, av, count, t, t); src2 = NewOpConst8(count); break;
          case kNot: result = ~av; break;
          case kMove: result = av; break;
          // Increment and decrement work on the destination's own value, not on that of a.
          case kInc: result = values[d] + 1; break;
          default: result = values[d] - 1; break;
        }
        // Drawn even for statements that ignore it, as are k and count above, so each statement
        // uses the same number of random draws.
        const int route = rng() % 3;  // 0 direct, 1 result through W, 2 first source through W
        if (op == kInc || op == kDec) {
          h.Add(op, vars[d].op(), NewOpNone(), NewOpConst8(1));
        } else if (op == kNot || op == kMove) {
          // These have one source, so route 2 is treated like the direct form.
          if (route == 1) {
            h.Add(op, NewOpWTyped(t), vars[a].op());
            h.Add(kMove, vars[d].op(), NewOpWTyped(t), NewOpNone(), true);
          } else {
            h.Add(op, vars[d].op(), vars[a].op());
          }
        } else if (route == 1) {
          h.Add(op, NewOpWTyped(t), vars[a].op(), src2);
          h.Add(kMove, vars[d].op(), NewOpWTyped(t), NewOpNone(), true);
        } else if (route == 2) {
          h.Add(kMove, NewOpWTyped(t), vars[a].op());
          // The second source may be the same variable that was just loaded into W, or a constant.
          h.Add(op, vars[d].op(), NewOpWTyped(t), src2, true);
        } else {
          h.Add(op, vars[d].op(), vars[a].op(), src2);
        }
        // Updated after the statement is built, so that d equal to a or b still uses the old
        // values.
        values[d] = Truncate(result, t);
      }
      std::vector<Check> checks;
      // Only the values after all 120 statements are compared; a wrong result shows up if it isn't
      // overwritten or has fed into later ones.
      for (size_t i = 0; i < vars.size(); ++i)
        checks.push_back({vars[i], values[i], "width " + std::to_string(TypeBytes(t)) + " level " +
                                                   std::to_string(level) + " var " + std::to_string(i)});
      ExpectAll(h, checks);
    }
  }
}

}  // namespace
}  // namespace jx::codegen::test

#undef REQUIRE_GPSIM
