// A host model of the printf float routine, step for step as the generated code computes: a
// 32-bit fixed-point value scaled by tens with x0.8 steps of shifts and adds, digits taken from
// its integer byte and cut off, not rounded. The tests compare the routine run in gpsim with it.
#pragma once

#include <cstdint>
#include <string>

namespace jx::builtins::printf_model {

// The text %f (FIXED) or %e prints for the float BITS (the compiler's layout: exponent byte
// first) with the format word WORD the format compiler passes (%f: places before the point x
// 256 + precision + 128 for zero fill; %e: 512 + precision).
std::string PrintFloat(uint32_t bits, uint32_t word, bool fixed);

}  // namespace jx::builtins::printf_model
