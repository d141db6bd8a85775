/*
 * Checks the conversion against fixed byte patterns, then checks that packing and unpacking a
 * float gives back the same value.
 */
#include "common/picfloat/jx_picfloat.h"

#include <bit>
#include <cfloat>

#include <gtest/gtest.h>

namespace jx::fe {
namespace {

TEST(PicFloat, ReferenceValues) {
  struct Case {
    double x;
    uint8_t bytes[4];  // memory order
  } cases[] = {
      {1.0, {0x7F, 0x00, 0x00, 0x00}},   {-1.0, {0x7F, 0x80, 0x00, 0x00}},
      {10.0, {0x82, 0x20, 0x00, 0x00}},  {0.0, {0x00, 0x00, 0x00, 0x00}},
      {-0.0, {0x00, 0x00, 0x00, 0x00}},  {0.1, {0x7B, 0x4C, 0xCC, 0xCD}},
      {-123.456, {0x85, 0xF6, 0xE9, 0x79}}, {FLT_MAX, {0xFE, 0x7F, 0xFF, 0xFF}},
  };
  // Shifting right by 8 * k selects memory byte k, since byte 0 sits in the low bits.
  for (const Case& c : cases) {
    uint32_t bits = RealToPicFloat(c.x);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ((bits >> (8 * k)) & 0xFF, c.bytes[k]) << c.x << " byte " << k;
  }
}

TEST(PicFloat, ExactInverseAgainstTheHostFloat) {
  // 1e-38f and 1.4e-45f are subnormal, so they cover a zero exponent byte with a mantissa that
  // must survive.
  for (float f : {1.5f, -2.75f, 3.14159f, 1e-38f, 1.4e-45f, -65504.0f, 1e30f}) {
    uint32_t bits = RealToPicFloat(f);
    EXPECT_EQ(PicFloatToReal(bits), static_cast<double>(f)) << f;
    // The exponent byte is the IEEE biased exponent.
    EXPECT_EQ(bits & 0xFF, (std::bit_cast<uint32_t>(f) >> 23) & 0xFF) << f;
  }
}

}  // namespace
}  // namespace jx::fe
