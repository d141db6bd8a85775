#include "compiler/builtins/printf/jx_printf_float_model.h"

#include <algorithm>

namespace jx::builtins::printf_model {

namespace {

// The routine's working value M: integer byte I and the three mantissa bytes.
struct Value {
  uint32_t m = 0;
  uint8_t I() const { return static_cast<uint8_t>(m >> 24); }
  void SetI(uint8_t i) { m = (m & 0x00FFFFFF) | uint32_t{i} << 24; }
};

// M x 0.8 as the routine computes it: 3/4 x 17/16 x 257/256 x 65537/65536 with shifts, on M and
// a guard byte below it that keeps the bits the shifts move out; M is rounded up when the guard
// holds any. So a value never ends up below its exact product: cut off at M's last bit, a
// value that should land on a digit boundary would print one unit low in every place (100.0
// as 99.999999).
void TimesPointEight(Value& v) {
  constexpr uint64_t kMask = 0xFFFFFFFFFFull;
  uint64_t m = uint64_t{v.m} << 8;
  uint64_t s = m;
  m = (m * 2 + s) & kMask;
  m >>= 2;
  for (int shift : {4, 8, 16}) {
    s = m >> shift;
    m = (m + s) & kMask;
  }
  v.m = static_cast<uint32_t>(m >> 8) + ((m & 0xFF) != 0 ? 1 : 0);
}

void TimesTen(Value& v) {
  const uint32_t s = v.m;
  v.m = ((v.m << 2) + s) << 1;
}

}  // namespace

std::string PrintFloat(uint32_t bits, uint32_t word, bool fixed) {
  const uint8_t exponent = bits & 0xFF;
  uint8_t b1 = (bits >> 8) & 0xFF;
  const uint8_t b2 = (bits >> 16) & 0xFF, b3 = (bits >> 24) & 0xFF;
  uint8_t q = word & 0xFF;                  // precision; bit 6 negative, bit 7 zero fill
  int f = static_cast<int8_t>((word >> 8) & 0xFF);  // places before the point
  if (b1 & 0x80) {
    q |= 0x40;
    --f;
  }
  b1 |= 0x80;
  Value v;
  v.m = uint32_t{b1} << 16 | uint32_t{b2} << 8 | b3;
  int k = 0, x = 0;
  char g = 0;
  int kind;  // 1 value of 1 or more, 0 below 1, 2 zero
  if (exponent == 0) {
    v.m = 0;
    kind = 2;
  } else {
    v.m <<= 4;
    if (exponent >= 127) {
      kind = 1;
      int e = exponent - 127;
      g = '+';
      for (;;) {
        if (e < 4 && !(e == 3 && v.I() >= 10)) break;
        e -= 3;
        ++x;
        TimesPointEight(v);
        if (v.I() & 8) continue;
        if (e != 0) {
          v.m <<= 1;
          --e;
          continue;
        }
        // Seven and all ones below it: the exact value was eight.
        v.m = (uint32_t{static_cast<uint8_t>(v.I() + 1)} << 24) |
              (uint32_t{static_cast<uint8_t>((v.m >> 16) + 1)} << 16) |
              (uint32_t{static_cast<uint8_t>((v.m >> 8) + 1)} << 8) |
              static_cast<uint8_t>(v.m + 1);
        break;
      }
      k = 3 - e;
    } else {
      kind = 0;
      k = 127 - exponent + 4;
      g = '-';
      while (k >= 5) {
        TimesTen(v);
        ++x;
        v.m >>= 3;
        k -= 3;
        if (v.I() & 0x10) {
          v.m >>= 1;
          --k;
        }
      }
      if (!fixed) --k;
    }
  }
  std::string out;
  const int precision = q & 0x3F;
  auto digit = [&] {
    const uint8_t d = static_cast<uint8_t>(v.I() >> k);
    v.SetI(static_cast<uint8_t>(v.I() - (d << k)));
    TimesTen(v);
    return static_cast<char>('0' + d);
  };
  if (!fixed) {
    if (q & 0x40) out += '-';
    for (int p = 0; precision >= p; ++p) {
      out += digit();
      if (p == 0) out += '.';
    }
    out += 'E';
    if (g) out += g;
    out += static_cast<char>('0' + x / 10);
    out += static_cast<char>('0' + x % 10);
    return out;
  }
  if (kind == 1) f = std::max(f - (x + 1), 0);
  if (f < 0) f = 0;
  if (q & 0x80) {
    if (q & 0x40) out += '-';
    out.append(static_cast<size_t>(f), '0');
  } else {
    out.append(static_cast<size_t>(f), ' ');
    if (q & 0x40) out += '-';
  }
  if (kind == 1) {
    for (int n = 1; n <= x + 1 + precision; ++n) {
      out += digit();
      if (n == x + 1) {
        if (precision == 0) break;
        out += '.';
      }
    }
    return out;
  }
  if (precision == 0) return out;
  out += '.';
  if (kind == 2) x = precision + 1;
  out.append(static_cast<size_t>(std::min(precision, x - 1)), '0');
  if (x >= precision + 1) return out;
  --k;
  for (int n = 0; n < precision + 1 - x; ++n) out += digit();
  return out;
}

}  // namespace jx::builtins::printf_model
