// The printf float model against the documented results and, where cutting digits off and C's
// rounding agree, against the host's printf.
#include "compiler/builtins/printf/jx_printf_float_model.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>

namespace jx::builtins {
namespace {

using printf_model::PrintFloat;

// The compiler's layout of X: exponent byte, then sign and mantissa.
uint32_t Bits(float x) {
  const uint32_t ieee = std::bit_cast<uint32_t>(x);
  const uint32_t exponent = (ieee >> 23) & 0xFF, mantissa = ieee & 0x7FFFFF;
  return exponent | ((ieee >> 31) << 15) | (mantissa >> 16) << 8 | ((mantissa >> 8) & 0xFF) << 16 |
         (mantissa & 0xFF) << 24;
}

std::string Host(const char* format, double x) {
  char text[64];
  std::snprintf(text, sizeof text, format, x);
  return text;
}

TEST(PrintfFloatModel, DocumentedResults) {
  EXPECT_EQ(PrintFloat(Bits(1.5f), 262, true), "1.500000");
  EXPECT_EQ(PrintFloat(Bits(1.5f), 518, false), "1.500000E+00");
  EXPECT_EQ(PrintFloat(Bits(0.5f), 262, true), " .500000");
  EXPECT_EQ(PrintFloat(Bits(0.5f), 386, true), "0.50");
  EXPECT_EQ(PrintFloat(Bits(-0.5f), 262, true), "-.500000");
  EXPECT_EQ(PrintFloat(Bits(0.1f), 262, true), " .100000");
  EXPECT_EQ(PrintFloat(Bits(0.25f), 518, false), "2.500000E-01");
  EXPECT_EQ(PrintFloat(0, 262, true), " .000000");
  EXPECT_EQ(PrintFloat(0, 518, false), "0.000000E00");
  EXPECT_EQ(PrintFloat(Bits(3.0f), 518, false), "3.000000E+00");
  EXPECT_EQ(PrintFloat(Bits(10.0f), 258, true), "10.00");
  EXPECT_EQ(PrintFloat(Bits(3.7f), 256, true), "3");  // cut off, not rounded
  // Divisions by ten leave no value one unit low.
  EXPECT_EQ(PrintFloat(Bits(100.0f), 262, true), "100.000000");
  EXPECT_EQ(PrintFloat(Bits(1000.0f), 515, false), "1.000E+03");
  // Digits are cut off where C rounds.
  EXPECT_EQ(PrintFloat(Bits(12.375f), 256 * 6 + 2, true), "    12.37");
  EXPECT_EQ(PrintFloat(Bits(2.0f / 3), 262, true), " .666666");
  // Beyond the 28 bits the routine computes with, a digit shows the small excess the scaling
  // may leave (never a value below the exact one).
  EXPECT_EQ(PrintFloat(Bits(65536.0f), 262, true).substr(0, 12), "65536.000728");
}

TEST(PrintfFloatModel, EqualsTheHostWhereCuttingOffAndRoundingAgree) {
  for (float x : {1.0f, 2.5f, 100.0f, 1000.0f, 123.5f, 1e6f, 7.75f, 99.5f, -3.25f, 0.5f * 3,
                  8.0f, 16.0f, 1e9f}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(PrintFloat(Bits(x), 262, true), Host("%f", x));
    EXPECT_EQ(PrintFloat(Bits(x), 256 * 6 + 2, true), Host("%9.2f", x));
  }
}

}  // namespace
}  // namespace jx::builtins
