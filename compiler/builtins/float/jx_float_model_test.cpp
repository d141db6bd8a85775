// The float model against the routines' defining vectors, and against IEEE single precision
// (the host's float) on random operands: within one unit in the last place where the routine
// rounds, within the bits it drops where it truncates.
#include "compiler/builtins/float/jx_float_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace jx::builtins::floatmodel {
namespace {

// Memory bytes B0..B3 as the model holds them.
constexpr uint32_t Bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return b0 | uint32_t{b1} << 8 | uint32_t{b2} << 16 | uint32_t{b3} << 24;
}

// IEEE single <-> the target layout, written here apart from the compiler's own conversion.
uint32_t FromIeee(float x) {
  const uint32_t ieee = std::bit_cast<uint32_t>(x);
  const uint32_t exponent = (ieee >> 23) & 0xFF;
  if (exponent == 0) return 0;
  return Pack(static_cast<uint8_t>(exponent), (ieee >> 31) != 0, ieee & 0x7FFFFF);
}

float ToIeee(uint32_t f) {
  if (ExponentOf(f) == 0) return 0.0f;
  const uint32_t m = MantissaOf(f) & 0x7FFFFF;
  return std::bit_cast<float>((SignOf(f) ? 0x80000000u : 0u) | uint32_t{ExponentOf(f)} << 23 | m);
}

// Distance in units in the last place between two floats of the same sign (or zeros).
int64_t UlpDistance(float x, float y) {
  auto ordered = [](float v) {
    const int64_t bits = std::bit_cast<uint32_t>(v) & 0x7FFFFFFF;
    return std::signbit(v) ? -bits : bits;
  };
  return std::llabs(ordered(x) - ordered(y));
}

TEST(FloatModel, LayoutOfConstants) {
  EXPECT_EQ(FromIeee(1.0f), Bytes(0x7F, 0x00, 0x00, 0x00));
  EXPECT_EQ(FromIeee(-1.0f), Bytes(0x7F, 0x80, 0x00, 0x00));
  EXPECT_EQ(FromIeee(0.5f), Bytes(0x7E, 0x00, 0x00, 0x00));
  EXPECT_EQ(FromIeee(3.0f), Bytes(0x80, 0x40, 0x00, 0x00));
  EXPECT_EQ(FromIeee(-0.0f), 0u);
}

TEST(FloatModel, IntegerConversions) {
  EXPECT_EQ(IntToFloat(0), 0u);
  EXPECT_EQ(IntToFloat(1), Bytes(0x7F, 0, 0, 0));
  EXPECT_EQ(IntToFloat(0xFFFF), Bytes(0x8E, 0x7F, 0xFF, 0x00));
  EXPECT_EQ(IntToFloat(0x8000), Bytes(0x8E, 0x00, 0x00, 0x00));
  EXPECT_EQ(SignedIntToFloat(-32768), Bytes(0x8E, 0x80, 0x00, 0x00));
  EXPECT_EQ(SignedIntToFloat(-1), FromIeee(-1.0f));
  EXPECT_EQ(SignedIntToFloat(0), 0u);
  EXPECT_EQ(ToIeee(LongToFloat(0x7FFFFFFF)), 2147483520.0f);
  EXPECT_EQ(ToIeee(SignedLongToFloat(INT32_MIN)), -2147483648.0f);
  EXPECT_EQ(LongToFloat(0), 0u);
  EXPECT_EQ(ToIeee(LongToFloat(0xFFFFFFFF)), 4294967040.0f);  // truncated, not rounded up
  EXPECT_EQ(ToIeee(SignedLongToFloat(-16777217)), -16777216.0f);

  EXPECT_EQ(FloatToInt(FromIeee(40000.0f)), 0x9C40);
  EXPECT_EQ(FloatToInt(FromIeee(-1.5f)), 0xFFFF);
  EXPECT_EQ(FloatToInt(FromIeee(0.75f)), 0);
  EXPECT_EQ(FloatToInt(FromIeee(70000.0f)), 0);
  EXPECT_EQ(FloatToInt(FromIeee(-32768.0f)), 0x8000);
  EXPECT_EQ(FloatToInt(0), 0);
  EXPECT_EQ(FloatToLong(FromIeee(3000000000.0f)), 3000000000u);
  EXPECT_EQ(static_cast<int32_t>(FloatToLong(FromIeee(-2.9f))), -2);
  EXPECT_EQ(static_cast<int32_t>(FloatToLong(FromIeee(-2147483648.0f))), INT32_MIN);
  EXPECT_EQ(FloatToLong(0, 0xABCDEF), 0u);
  // Every 16-bit integer goes there and back exactly.
  for (uint32_t v = 0; v <= 0xFFFF; ++v) {
    ASSERT_EQ(ToIeee(IntToFloat(static_cast<uint16_t>(v))), static_cast<float>(v)) << v;
    const int16_t s = static_cast<int16_t>(v);
    ASSERT_EQ(ToIeee(SignedIntToFloat(s)), static_cast<float>(s)) << s;
    ASSERT_EQ(FloatToInt(SignedIntToFloat(s)), static_cast<uint16_t>(s)) << s;
  }
}

TEST(FloatModel, AddAndSubtractVectors) {
  const uint32_t one = FromIeee(1.0f), two = FromIeee(2.0f);
  EXPECT_EQ(Add(one, one, false), Bytes(0x80, 0x00, 0x00, 0x00));
  EXPECT_EQ(Add(Bytes(0x85, 0x12, 0x34, 0x56), Bytes(0x6D, 0x12, 0x34, 0x56), false),
            Bytes(0x85, 0x12, 0x34, 0x57));
  EXPECT_EQ(Add(Bytes(0x7F, 0x5A, 0x45, 0x51), Bytes(0x80, 0x06, 0x30, 0x55), true),
            Bytes(0x7D, 0xC8, 0x6D, 0x68));
  const uint32_t x = FromIeee(123.456f);
  EXPECT_EQ(Add(x, x, true), 0u);
  EXPECT_EQ(Add(x, 0, false), x);
  EXPECT_EQ(Add(0, x, false), x);
  EXPECT_EQ(Add(0, x, true), FromIeee(-123.456f));
  EXPECT_EQ(Add(x, FromIeee(-123.456f), false), 0u);
  // A difference of 25 exponents or more leaves the larger operand.
  EXPECT_EQ(Add(Bytes(0x85, 0x12, 0x34, 0x56), Bytes(0x6C, 0x7F, 0xFF, 0xFF), false),
            Bytes(0x85, 0x12, 0x34, 0x56));
  EXPECT_EQ(Add(two, one, true), one);
  EXPECT_EQ(Add(one, two, true), FromIeee(-1.0f));
  // Past the largest exponent: 0.
  EXPECT_EQ(Add(Bytes(0xFF, 0x7F, 0xFF, 0xFF), Bytes(0xFF, 0x7F, 0xFF, 0xFF), false), 0u);
  // Down through the smallest exponent: 0.
  EXPECT_EQ(Add(Bytes(0x01, 0x00, 0x00, 0x01), Bytes(0x01, 0x00, 0x00, 0x00), true), 0u);
}

TEST(FloatModel, CompareVectors) {
  const CompareFlags equal{false, true}, less{true, false}, not_less{false, false};
  EXPECT_EQ(Compare(FromIeee(2.5f), FromIeee(2.5f)), equal);
  EXPECT_EQ(Compare(FromIeee(-2.0f), FromIeee(-1.0f)), less);
  EXPECT_EQ(Compare(FromIeee(-1.0f), FromIeee(-2.0f)), not_less);
  EXPECT_EQ(Compare(FromIeee(-1.0f), FromIeee(2.0f)), less);
  EXPECT_EQ(Compare(FromIeee(2.0f), FromIeee(-1.0f)), not_less);
  EXPECT_EQ(Compare(Bytes(0x80, 0x12, 0x34, 0x56), Bytes(0x80, 0x12, 0x34, 0x57)), less);
  EXPECT_EQ(Compare(Bytes(0x80, 0x92, 0x34, 0x56), Bytes(0x80, 0x92, 0x34, 0x57)), not_less);
  // Exponent 0 is the value 0, whatever the other bytes hold (a negated or subtracted zero).
  EXPECT_EQ(Compare(Bytes(0x00, 0x80, 0x00, 0x00), 0), equal);
  EXPECT_EQ(Compare(Bytes(0x00, 0x80, 0x00, 0x00), FromIeee(-1.0f)), not_less);
  EXPECT_EQ(Compare(Bytes(0x00, 0x12, 0x00, 0x00), FromIeee(1e-30f)), less);
}

TEST(FloatModel, MultiplyAndDivideVectors) {
  EXPECT_EQ(Multiply(FromIeee(2.0f), FromIeee(3.0f)), Bytes(0x81, 0x40, 0x00, 0x00));
  EXPECT_EQ(Multiply(FromIeee(1.5f), FromIeee(1.5f)), FromIeee(2.25f));
  EXPECT_EQ(Multiply(FromIeee(-2.0f), FromIeee(3.0f)), FromIeee(-6.0f));
  EXPECT_EQ(Multiply(FromIeee(1.0e38f), FromIeee(1.0e38f)), 0u);
  EXPECT_EQ(Multiply(FromIeee(1.0e-30f), FromIeee(1.0e-30f)), 0u);
  EXPECT_EQ(Multiply(0, FromIeee(3.0f)), 0u);
  EXPECT_EQ(MultiplyShiftAdd(FromIeee(2.0f), FromIeee(3.0f)), Bytes(0x81, 0x40, 0x00, 0x00));
  EXPECT_EQ(MultiplyShiftAdd(FromIeee(-1.5f), FromIeee(1.5f)), FromIeee(-2.25f));
  EXPECT_EQ(MultiplyShiftAdd(FromIeee(1.0e38f), FromIeee(1.0e38f)), 0u);
  // Exponents summing to 382 with a mantissa product of 2 or more: the hardware form's
  // exponent wraps to 0 and the other bytes stay; the shift-and-add form gives 0.
  const uint32_t big = Bytes(0xBF, 0x40, 0x00, 0x00);
  EXPECT_EQ(Multiply(big, big), Bytes(0x00, 0x10, 0x00, 0x00));
  EXPECT_EQ(MultiplyShiftAdd(big, big), 0u);
  // With a product below 2 both stay exact at exponent 255.
  EXPECT_EQ(Multiply(Bytes(0xBF, 0, 0, 0), Bytes(0xBF, 0, 0, 0)), Bytes(0xFF, 0, 0, 0));

  EXPECT_EQ(Divide(FromIeee(1.0f), 0), 0u);
  EXPECT_EQ(Divide(0, FromIeee(5.0f)), 0u);
  EXPECT_EQ(Divide(FromIeee(6.0f), FromIeee(3.0f)), FromIeee(2.0f));
  EXPECT_EQ(Divide(FromIeee(1.0f), FromIeee(3.0f)), Bytes(0x7D, 0x2A, 0xAA, 0xAB));
  EXPECT_EQ(Divide(Bytes(0x7F, 0x37, 0x6B, 0x11), Bytes(0x7F, 0x1E, 0x17, 0x8D)),
            Bytes(0x7F, 0x14, 0x81, 0x6A));
  EXPECT_EQ(Divide(FromIeee(-6.0f), FromIeee(3.0f)), FromIeee(-2.0f));
  EXPECT_EQ(Divide(FromIeee(1.0e30f), FromIeee(1.0e-30f)), 0u);
  EXPECT_EQ(Divide(FromIeee(1.0e-30f), FromIeee(1.0e30f)), 0u);
}

// A random float with an exponent in [LOW, HIGH].
uint32_t RandomFloat(std::mt19937& rng, int low, int high) {
  std::uniform_int_distribution<int> exponent(low, high);
  std::uniform_int_distribution<uint32_t> mantissa(0, 0x7FFFFF);
  std::bernoulli_distribution negative(0.5);
  return Pack(static_cast<uint8_t>(exponent(rng)), negative(rng), mantissa(rng));
}

TEST(FloatModel, AgreesWithIeeeOnRandomOperands) {
  std::mt19937 rng(20240611);
  for (int i = 0; i < 4000; ++i) {
    const uint32_t a = RandomFloat(rng, 90, 160);
    // Close exponents on one case in two, so cancellations and carries are common.
    const uint32_t b = i % 2 ? RandomFloat(rng, ExponentOf(a) - 2, ExponentOf(a) + 2)
                             : RandomFloat(rng, 90, 160);
    const float x = ToIeee(a), y = ToIeee(b);
    SCOPED_TRACE(std::to_string(x) + " and " + std::to_string(y));

    EXPECT_LE(UlpDistance(ToIeee(Multiply(a, b)), x * y), 1);
    EXPECT_EQ(MultiplyShiftAdd(a, b), Multiply(a, b));
    EXPECT_LE(UlpDistance(ToIeee(Divide(a, b)), x / y), 1);

    for (const bool subtract : {false, true}) {
      const float got = ToIeee(Add(a, b, subtract));
      const double exact = subtract ? double{x} - y : double{x} + y;
      if (SignOf(a) == (SignOf(b) != subtract)) {
        // Same signs: rounded half up.
        EXPECT_LE(UlpDistance(got, static_cast<float>(exact)), 1) << subtract;
      } else {
        // A true subtraction drops the bits shifted out of the smaller operand: the error
        // stays below one unit of the larger operand.
        const float larger = std::fabs(x) > std::fabs(y) ? std::fabs(x) : std::fabs(y);
        const double unit = std::ldexp(1.0, std::ilogb(larger) - 23);
        EXPECT_LT(std::fabs(got - exact), unit) << subtract;
      }
    }

    const CompareFlags flags = Compare(a, b);
    EXPECT_EQ(flags.carry, x < y);
    EXPECT_EQ(flags.zero, x == y);
  }
}

TEST(FloatModel, IntegerConversionsAgreeWithTheHost) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> any;
  for (int i = 0; i < 4000; ++i) {
    const uint32_t v = any(rng) >> (i % 32);
    // Truncation toward zero of the integer's top 24 bits.
    const auto truncated = [](double d) {
      const int shift = d == 0 ? 0 : std::max(0, std::ilogb(d) - 23);
      return std::ldexp(std::trunc(std::ldexp(d, -shift)), shift);
    };
    ASSERT_EQ(ToIeee(LongToFloat(v)), truncated(v)) << v;
    const int32_t s = static_cast<int32_t>(v);
    ASSERT_EQ(ToIeee(SignedLongToFloat(s)), truncated(static_cast<double>(s))) << s;
    // Floats below 2^31 in magnitude come back truncated toward zero.
    const float f = ToIeee(SignedLongToFloat(s));
    if (std::fabs(f) < 2147483648.0f) {
      ASSERT_EQ(static_cast<int32_t>(FloatToLong(FromIeee(f * 0.75f))),
                static_cast<int32_t>(std::trunc(f * 0.75f)))
          << s;
    }
  }
}

}  // namespace
}  // namespace jx::builtins::floatmodel
