// The target's 32-bit floating-point format: IEEE single precision repacked so that memory
// holds the biased exponent byte first, then the sign with mantissa bits 22..16, then mantissa
// bits 15..8 and 7..0. The 32-bit values here hold memory byte 0 in their low byte.
#pragma once

#include <cstdint>

namespace jx::fe {

uint32_t RealToPicFloat(double x);
double PicFloatToReal(uint32_t bits);

}  // namespace jx::fe
