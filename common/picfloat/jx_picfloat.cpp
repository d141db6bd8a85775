/*
 * Moves the fields of a host float into the target's byte order and back, so rounding happens only
 * in the narrowing from double to float.
 */
#include "common/picfloat/jx_picfloat.h"

#include <bit>

namespace jx::fe {

uint32_t RealToPicFloat(double x) {
  if (x == 0) return 0;  // also -0.0: the sign bit marks values below zero only
  uint32_t ieee = std::bit_cast<uint32_t>(static_cast<float>(x));
  uint32_t exponent = (ieee >> 23) & 0xFF;
  uint32_t sign = ieee >> 31;
  uint32_t mantissa = ieee & 0x7FFFFF;
  uint32_t byte0 = exponent;
  // The sign sits above mantissa bits 22..16: -1.0 is 0xBF800000, giving byte0 0x7F and byte1
  // 0x80, so the result is 0x0000807F.
  uint32_t byte1 = (sign << 7) | (mantissa >> 16);
  uint32_t byte2 = (mantissa >> 8) & 0xFF;
  uint32_t byte3 = mantissa & 0xFF;
  return byte0 | (byte1 << 8) | (byte2 << 16) | (byte3 << 24);
}

double PicFloatToReal(uint32_t bits) {
  uint32_t exponent = bits & 0xFF;
  uint32_t byte1 = (bits >> 8) & 0xFF;
  uint32_t sign = byte1 >> 7;
  uint32_t mantissa = ((byte1 & 0x7F) << 16) | (((bits >> 16) & 0xFF) << 8) | (bits >> 24);
  uint32_t ieee = (sign << 31) | (exponent << 23) | mantissa;
  return std::bit_cast<float>(ieee);
}

}  // namespace jx::fe
