#include "compiler/builtins/float/jx_float_model.h"

namespace jx::builtins::floatmodel {

namespace {

constexpr uint32_t kLeadingOne = 0x800000;
constexpr uint32_t kMantissaCarry = 0x1000000;

uint8_t ByteOf(uint32_t f, int k) { return static_cast<uint8_t>(f >> (8 * k)); }

uint32_t WithByte1(uint32_t f, uint8_t byte1) {
  return (f & 0xFFFF00FFu) | static_cast<uint32_t>(byte1) << 8;
}

// The 16-bit integer routines: the magnitude shifted left until its top bit is set.
uint32_t Int16ToFloat(uint16_t value, bool is_signed) {
  const bool negative = is_signed && (value & 0x8000) != 0;
  uint16_t m = negative ? static_cast<uint16_t>(0 - value) : value;
  uint8_t exponent = 0x8E;
  if ((m >> 8) == 0) {
    m = static_cast<uint16_t>(m << 8);
    exponent = static_cast<uint8_t>(exponent - 8);
    if ((m >> 8) == 0) return 0;
  }
  while ((m & 0x8000) == 0) {
    m = static_cast<uint16_t>(m << 1);
    --exponent;
  }
  const uint8_t byte1 = static_cast<uint8_t>((m >> 8) & 0x7F) | (negative ? 0x80 : 0);
  return exponent | static_cast<uint32_t>(byte1) << 8 | static_cast<uint32_t>(m & 0xFF) << 16;
}

// The 32-bit integer routines: a 56-bit register shifted left until bit 55 is set; the top 24
// bits are the mantissa, the rest is dropped.
uint32_t Int32ToFloat(uint32_t value, bool is_signed) {
  const bool negative = is_signed && (value & 0x80000000u) != 0;
  uint64_t reg = negative ? static_cast<uint32_t>(0 - value) : value;
  if (reg == 0) return 0;
  uint8_t exponent = 0xB6;
  while ((reg & (uint64_t{1} << 55)) == 0) {
    reg <<= 1;
    if (--exponent == 0) break;
  }
  const uint32_t mantissa = static_cast<uint32_t>(reg >> 32) & 0xFFFFFF;
  return Pack(exponent, negative, mantissa);
}

uint32_t Zero() { return 0; }

// Rounds M half up on GUARD; the exponent moves up when the mantissa overflows, and an
// exponent past 255 gives 0.
uint32_t RoundAndPack(uint32_t exponent, bool sign, uint32_t m, bool guard) {
  if (guard) {
    ++m;
    if (m == kMantissaCarry) {
      m = kLeadingOne;
      if (++exponent == 256) return Zero();
    }
  }
  return Pack(static_cast<uint8_t>(exponent), sign, m);
}

// Shifts M left until its leading one is in place, the exponent down by one a place; reaching
// exponent 0 gives 0.
uint32_t NormalizeAndPack(uint32_t exponent, bool sign, uint32_t m) {
  while ((m & kLeadingOne) == 0) {
    m <<= 1;
    if (--exponent == 0) return Zero();
  }
  return Pack(static_cast<uint8_t>(exponent), sign, m);
}

// ea + eb - 127 when it is 1..255; 0 otherwise (overflow or underflow).
uint32_t ProductExponent(uint32_t a, uint32_t b) {
  const int e = ExponentOf(a) + ExponentOf(b) - 127;
  return e >= 1 && e <= 255 ? static_cast<uint32_t>(e) : 0;
}

}  // namespace

uint32_t IntToFloat(uint16_t value) { return Int16ToFloat(value, false); }

uint32_t SignedIntToFloat(int16_t value) {
  return Int16ToFloat(static_cast<uint16_t>(value), true);
}

uint32_t LongToFloat(uint32_t value) { return Int32ToFloat(value, false); }

uint32_t SignedLongToFloat(int32_t value) {
  return Int32ToFloat(static_cast<uint32_t>(value), true);
}

uint16_t FloatToInt(uint32_t f) {
  uint8_t shifts = static_cast<uint8_t>(0x8E - ExponentOf(f));
  uint16_t r = static_cast<uint16_t>((ByteOf(f, 1) | 0x80) << 8 | ByteOf(f, 2));
  while (shifts != 0 && r != 0) {
    r = static_cast<uint16_t>(r >> 1);
    --shifts;
  }
  if (SignOf(f)) r = static_cast<uint16_t>(0 - r);
  return r;
}

uint32_t FloatToLong(uint32_t f, uint32_t scratch_before) {
  const uint8_t count = static_cast<uint8_t>(0xB6 - ExponentOf(f));
  uint64_t reg = static_cast<uint64_t>(ByteOf(f, 1) | 0x80) << 48 |
                 static_cast<uint64_t>(ByteOf(f, 2)) << 40 |
                 static_cast<uint64_t>(ByteOf(f, 3)) << 32 | (scratch_before & 0xFFFFFF);
  const int passes = count == 0 ? 256 : count;
  reg = passes >= 56 ? 0 : reg >> passes;
  uint32_t r = static_cast<uint32_t>(reg);
  if (SignOf(f)) r = 0 - r;
  return r;
}

uint32_t Add(uint32_t a, uint32_t b, bool subtract) {
  b = WithByte1(b, static_cast<uint8_t>(ByteOf(b, 1) ^ (subtract ? 0x80 : 0)));
  const bool signs_differ = ((ByteOf(a, 1) ^ ByteOf(b, 1)) & 0x80) != 0;
  const uint32_t ea = ExponentOf(a), eb = ExponentOf(b);
  // A zero operand: the other one as it stands (b with its sign already inverted).
  if (ea == 0) return b;
  if (eb == 0) return a;
  const uint32_t ma = MantissaOf(a), mb = MantissaOf(b);

  if (ea == eb) {
    if (signs_differ) {
      if (ma == mb) return Zero();
      return ma < mb ? NormalizeAndPack(ea, SignOf(b), mb - ma)
                     : NormalizeAndPack(ea, SignOf(a), ma - mb);
    }
    // Two leading ones always carry: one place right, the bit shifted out rounds.
    const uint32_t sum = ma + mb;
    if (ea + 1 == 256) return Zero();
    return RoundAndPack(ea + 1, SignOf(a), sum >> 1, (sum & 1) != 0);
  }

  const bool a_larger = ea > eb;
  const uint32_t large = a_larger ? ma : mb, small = a_larger ? mb : ma;
  const bool sign = a_larger ? SignOf(a) : SignOf(b);
  const uint32_t d = a_larger ? ea - eb : eb - ea;
  uint32_t exponent = a_larger ? ea : eb;
  // The smaller operand shifted right d places; the guard is the last bit shifted out.
  const uint32_t aligned = d >= 24 ? 0 : small >> d;
  bool guard = d <= 24 && ((small >> (d - 1)) & 1) != 0;
  if (signs_differ) {
    // Not rounded: the bits shifted out are lost, and normalizing shifts in zeros.
    return NormalizeAndPack(exponent, sign, large - aligned);
  }
  uint32_t sum = large + aligned;
  if ((sum & kMantissaCarry) != 0) {
    guard = (sum & 1) != 0;
    sum >>= 1;
    if (++exponent == 256) return Zero();
  }
  return RoundAndPack(exponent, sign, sum, guard);
}

CompareFlags Compare(uint32_t a, uint32_t b) {
  if (ExponentOf(a) == 0) a = 0;
  if (ExponentOf(b) == 0) b = 0;
  CompareFlags flags;
  if (((ByteOf(a, 1) ^ ByteOf(b, 1)) & 0x80) != 0) {
    flags.carry = SignOf(a);
    return flags;
  }
  for (int k = 0; k < 4; ++k) {
    const uint8_t x = ByteOf(a, k), y = ByteOf(b, k);
    if (x == y) continue;
    // The larger magnitude is the smaller value when both are negative.
    flags.carry = (y > x) != SignOf(a);
    return flags;
  }
  flags.zero = true;
  return flags;
}

uint32_t Multiply(uint32_t a, uint32_t b) {
  if (ExponentOf(a) == 0 || ExponentOf(b) == 0) return Zero();
  const uint32_t e = ProductExponent(a, b);
  if (e == 0) return Zero();
  const uint64_t product = uint64_t{MantissaOf(a)} * MantissaOf(b);
  const bool sign = SignOf(a) != SignOf(b);
  // The exponent is raised before the product is looked at: from 255 it wraps to 0, and a
  // product of 2 or more keeps that 0 (the result reads as zero with other bytes set).
  uint8_t exponent = static_cast<uint8_t>(e + 1);
  uint32_t m = 0;
  bool round = false;
  if ((product >> 47) != 0) {
    m = static_cast<uint32_t>(product >> 24);
    round = ((product >> 23) & 1) != 0;
  } else {
    m = static_cast<uint32_t>(product >> 23) & 0xFFFFFF;
    round = ((product >> 22) & 1) != 0;
    --exponent;
  }
  if (round) {
    m = (m + 1) & 0xFFFFFF;
    if (m == 0) ++exponent;  // 1.0 again, one place up (no check for passing 255)
  }
  return Pack(exponent, sign, m);
}

uint32_t MultiplyShiftAdd(uint32_t a, uint32_t b) {
  if (ExponentOf(a) == 0 || ExponentOf(b) == 0) return Zero();
  uint32_t exponent = ProductExponent(a, b);
  if (exponent == 0 || exponent == 255) return Zero();
  const uint64_t product = uint64_t{MantissaOf(a)} * MantissaOf(b);
  const bool sign = SignOf(a) != SignOf(b);
  ++exponent;
  uint32_t m = 0;
  bool round = false;
  if ((product >> 47) != 0) {
    m = static_cast<uint32_t>(product >> 24);
    round = ((product >> 23) & 1) != 0;
  } else {
    m = static_cast<uint32_t>(product >> 23) & 0xFFFFFF;
    round = ((product >> 22) & 1) != 0;
    --exponent;
  }
  if (round) {
    m = (m + 1) & 0xFFFFFF;
    if (m == 0 && ++exponent == 256) return Zero();
  }
  return Pack(static_cast<uint8_t>(exponent), sign, m);
}

uint32_t Divide(uint32_t a, uint32_t b) {
  if (ExponentOf(a) == 0 || ExponentOf(b) == 0) return Zero();
  int exponent = ExponentOf(a) - ExponentOf(b) + 127;
  if (exponent < 1 || exponent > 255) return Zero();
  const uint64_t ma = MantissaOf(a), mb = MantissaOf(b);
  // 25 quotient bits, and the remainder that gives the next one.
  const uint64_t q = (ma << 24) / mb;
  const uint64_t r = (ma << 24) % mb;
  const bool next_bit = 2 * r >= mb;
  uint32_t m = 0;
  bool up = false;
  if ((q >> 24) != 0) {
    // The quotient moves one place right; its leading one does not come along (the sign
    // takes that place), and the bit that leaves rounds up, as does the next one.
    m = static_cast<uint32_t>(q >> 1) & 0x7FFFFF;
    up = (q & 1) != 0 || next_bit;
  } else {
    if (--exponent == 0) return Zero();
    m = static_cast<uint32_t>(q);
    up = next_bit;
  }
  if (up) {
    m = (m + 1) & 0xFFFFFF;
    if (m == 0 && ++exponent == 256) return Zero();
  }
  return Pack(static_cast<uint8_t>(exponent), SignOf(a) != SignOf(b), m);
}

}  // namespace jx::builtins::floatmodel
