// Test and benchmark support: runs one float routine in gpsim over a table of operands. The
// program reads each case from a table in program memory (the parameters' bytes, then a byte
// whose bit 0 sets the add routine's direction flag), calls the routine, and appends its result
// (or STATUS) and the instruction cycles the call took (counted by timer 1) to RAM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/builtins/float/jx_float_routines.h"

namespace jx::builtins::test {

struct RoutineCase {
  uint32_t a = 0, b = 0;
  bool subtract = false;
};

struct RoutineUnderTest {
  using Writer = void (*)(FloatBody&, uint16_t, uint16_t, bool);
  Writer write = nullptr;
  bool is_signed = false;
  int params = 2;
  int param_bytes = 4;
  int result_bytes = 4;
  int result_offset = 0;  // the result's first pseudo register (0x1001 + this)
  bool flags = false;     // the result is STATUS: bit 0 the carry, bit 1 the zero flag
};

struct RoutineRun {
  std::string error;              // empty on success
  std::vector<uint32_t> results;  // one per case
  std::vector<uint32_t> cycles;   // instruction cycles of each call, CALL and RETURN included
};

RoutineRun RunRoutine(const RoutineUnderTest& routine, const std::vector<RoutineCase>& cases);

}  // namespace jx::builtins::test
