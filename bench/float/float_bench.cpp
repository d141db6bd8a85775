// Counts the instruction cycles of each float routine on the 16-bit core: every routine is run
// in gpsim over the same operands (typical values, and the slow cases of each routine) and
// timer 1 counts the cycles of each call. Prints the fewest, the mean and the most per routine.
//
//   jx_float_bench [random operand count]   (default 400)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "compiler/builtins/float/jx_float_body.h"
#include "compiler/builtins/float/jx_float_routine_runner.h"

namespace {

using jx::builtins::FloatBody;
using jx::builtins::test::RoutineCase;
using jx::builtins::test::RoutineUnderTest;

// A float of the target layout: the exponent byte, then the sign with the mantissa.
uint32_t Float(uint8_t exponent, bool negative, uint32_t mantissa) {
  const uint32_t byte1 = (negative ? 0x80u : 0u) | ((mantissa >> 16) & 0x7F);
  return exponent | byte1 << 8 | ((mantissa >> 8) & 0xFF) << 16 | (mantissa & 0xFF) << 24;
}

// Typical operands: magnitudes from about 1/256 to 256, either sign; then pairs far apart in
// size (the add routine's alignment takes one pass a place).
std::vector<RoutineCase> Operands(int count) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> exponent(119, 135);
  std::uniform_int_distribution<uint32_t> mantissa(0, 0x7FFFFF);
  std::bernoulli_distribution negative(0.5);
  std::vector<RoutineCase> cases;
  for (int i = 0; i < count; ++i) {
    RoutineCase c;
    c.a = Float(static_cast<uint8_t>(exponent(rng)), negative(rng), mantissa(rng));
    c.b = Float(static_cast<uint8_t>(exponent(rng)), negative(rng), mantissa(rng));
    c.subtract = i % 2 != 0;
    cases.push_back(c);
  }
  for (int d : {20, 24, 60, 120}) {
    RoutineCase c;
    c.a = Float(static_cast<uint8_t>(127 + d / 2), false, mantissa(rng));
    c.b = Float(static_cast<uint8_t>(127 - d / 2), false, mantissa(rng));
    cases.push_back(c);
  }
  return cases;
}

// Integer operands for the conversions: values of every size, either sign.
std::vector<RoutineCase> Integers(int count) {
  std::mt19937 rng(7);
  std::vector<RoutineCase> cases;
  for (int i = 0; i < count; ++i) {
    RoutineCase c;
    c.a = static_cast<uint32_t>(rng()) >> (i % 32);
    cases.push_back(c);
  }
  return cases;
}

struct Row {
  const char* name;
  RoutineUnderTest routine;
  std::vector<RoutineCase> cases;
};

RoutineUnderTest Routine(RoutineUnderTest::Writer write, int params = 2, int param_bytes = 4,
                         bool is_signed = false) {
  RoutineUnderTest r;
  r.write = write;
  r.params = params;
  r.param_bytes = param_bytes;
  r.is_signed = is_signed;
  return r;
}

void WriteNothing(FloatBody& b, uint16_t, uint16_t, bool) { b.End(); }

}  // namespace

int main(int argc, char** argv) {
  using namespace jx::builtins;
  if (!jx::test::GpsimAvailable()) {
    std::fprintf(stderr, "gpsim is not on the PATH\n");
    return 1;
  }
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
  const std::vector<RoutineCase> floats = Operands(count), integers = Integers(count);
  std::vector<RoutineCase> adds, subtracts;
  for (RoutineCase c : floats) {
    c.subtract = false;
    adds.push_back(c);
    c.subtract = true;
    subtracts.push_back(c);
  }

  // The call itself (CALL, a NOP, RETURN: 5 cycles) against what the timer shows for it.
  const test::RoutineRun empty = test::RunRoutine(Routine(&WriteNothing), {RoutineCase{}});
  if (!empty.error.empty()) {
    std::fprintf(stderr, "%s\n", empty.error.c_str());
    return 1;
  }
  const int64_t timer_overhead = static_cast<int64_t>(empty.cycles[0]) - 5;

  RoutineUnderTest compare = Routine(&WriteFloatCompare);
  compare.flags = true;
  RoutineUnderTest to_int = Routine(&WriteFloatToInt, 1);
  to_int.result_bytes = 2;
  to_int.result_offset = 1;
  const Row rows[] = {
      {"ADDFF  a + b", Routine(&WriteFloatAdd), adds},
      {"ADDFF  a - b", Routine(&WriteFloatAdd), subtracts},
      {"MULFF  hardware multiplier", Routine(&WriteFloatMultiply), floats},
      {"MULFF  shift and add", Routine(&WriteFloatShiftAddMultiply), floats},
      {"DIVFF  a / b", Routine(&WriteFloatDivide), floats},
      {"FLT    a < b, a == b", compare, floats},
      {"ITOF   unsigned 16-bit", Routine(&WriteIntToFloat, 1, 2), integers},
      {"SITOF  signed 16-bit", Routine(&WriteIntToFloat, 1, 2, true), integers},
      {"DTOF   unsigned 32-bit", Routine(&WriteLongToFloat, 1), integers},
      {"SDTOF  signed 32-bit", Routine(&WriteLongToFloat, 1, 4, true), integers},
      {"SFTOI  to 16-bit", to_int, floats},
      {"FTOSD  to 32-bit", Routine(&WriteFloatToLong, 1), floats},
  };
  std::printf("Float routine cycles on the 16-bit core (gpsim, PIC18F452): instruction cycles "
              "of one call, CALL and RETURN included\n");
  std::printf("%-28s %6s %6s %8s %6s\n", "routine", "calls", "fewest", "mean", "most");
  for (const Row& row : rows) {
    const test::RoutineRun run = test::RunRoutine(row.routine, row.cases);
    if (!run.error.empty()) {
      std::fprintf(stderr, "%s: %s\n", row.name, run.error.c_str());
      return 1;
    }
    int64_t least = INT64_MAX, most = 0, total = 0;
    for (uint32_t raw : run.cycles) {
      const int64_t cycles = static_cast<int64_t>(raw) - timer_overhead;
      least = std::min(least, cycles);
      most = std::max(most, cycles);
      total += cycles;
    }
    std::printf("%-28s %6zu %6lld %8.1f %6lld\n", row.name, run.cycles.size(),
                static_cast<long long>(least),
                static_cast<double>(total) / static_cast<double>(run.cycles.size()),
                static_cast<long long>(most));
  }
  return 0;
}
