// A host model of the float runtime routines, bit for bit: each function computes what the
// generated routine leaves in its result registers, from the same steps (alignment, rounding,
// normalization, exponent checks) written over whole mantissas instead of single bytes. Tests
// compare the routines run in the simulator with this model, and the model with IEEE single
// precision.
//
// A float is held as the compiler holds a float constant: memory byte k in bits 8k..8k+7, so
// byte 0 (the biased exponent) is the low byte. Exponent 0 is the value 0; byte 1 carries the
// sign in bit 7 and mantissa bits 22..16; there are no infinities, not-a-number or denormal
// values.
#pragma once

#include <cstdint>

namespace jx::builtins::floatmodel {

// The flags the compare routine leaves: carry when a < b, zero when a = b.
struct CompareFlags {
  bool carry = false;
  bool zero = false;
  bool operator==(const CompareFlags&) const = default;
};

// Integer to float. The 16-bit forms are exact; the 32-bit forms truncate toward zero.
uint32_t IntToFloat(uint16_t value);       // ITOF
uint32_t SignedIntToFloat(int16_t value);  // SITOF
uint32_t LongToFloat(uint32_t value);      // DTOF
uint32_t SignedLongToFloat(int32_t value); // SDTOF

// Float to integer, truncating toward zero. FloatToInt gives the 16-bit pattern (0 for
// magnitudes of 65536 and more). FloatToLong gives the 32-bit pattern; for magnitudes of 2^32
// and more its result also depends on what the result registers held before the call
// (SCRATCH_BEFORE: bytes 0x1001..0x1003 in bits 0..23).
uint16_t FloatToInt(uint32_t f);                                 // SFTOI
uint32_t FloatToLong(uint32_t f, uint32_t scratch_before = 0);  // FTOSD

// a + b, or a - b when SUBTRACT (ADDFF).
uint32_t Add(uint32_t a, uint32_t b, bool subtract);
// a < b and a = b (FLT). An operand with exponent 0 counts as the value 0 whatever its other
// bytes hold.
CompareFlags Compare(uint32_t a, uint32_t b);
// a x b (MULFF): with the hardware multiplier (16-bit core), and shift-and-add (14-bit core).
uint32_t Multiply(uint32_t a, uint32_t b);
uint32_t MultiplyShiftAdd(uint32_t a, uint32_t b);
// a / b (DIVFF); a zero divisor gives 0.
uint32_t Divide(uint32_t a, uint32_t b);

// The layout's pieces.
inline uint8_t ExponentOf(uint32_t f) { return static_cast<uint8_t>(f & 0xFF); }
inline bool SignOf(uint32_t f) { return ((f >> 15) & 1) != 0; }
// The 24-bit mantissa with its leading one restored.
inline uint32_t MantissaOf(uint32_t f) {
  return 0x800000u | ((f >> 8) & 0x7F) << 16 | ((f >> 16) & 0xFF) << 8 | (f >> 24);
}
// The float of EXPONENT, SIGN and the low 23 bits of MANTISSA.
inline uint32_t Pack(uint8_t exponent, bool sign, uint32_t mantissa) {
  const uint32_t byte1 = (sign ? 0x80u : 0u) | ((mantissa >> 16) & 0x7F);
  return exponent | byte1 << 8 | ((mantissa >> 8) & 0xFF) << 16 | (mantissa & 0xFF) << 24;
}

}  // namespace jx::builtins::floatmodel
