// Every float routine translated by the back end and run in gpsim over a table of operands
// (zeros, signs, the smallest and largest exponents, overflow, underflow, integers at the edges
// of each width, and random values), each result compared with the host model bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/builtins/float/jx_float_body.h"
#include "compiler/builtins/float/jx_float_model.h"
#include "compiler/builtins/float/jx_float_routines.h"
#include "compiler/builtins/float/jx_float_routine_runner.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::builtins {
namespace {

using namespace jx::ir;
namespace fm = floatmodel;

// The first byte is the lowest one, matching the order in which the runner stores parameters and
// reads results. Bytes(0x7F, 0x40, 0, 0) is 0x407F, the float 1.5.
constexpr uint32_t Bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return b0 | uint32_t{b1} << 8 | uint32_t{b2} << 16 | uint32_t{b3} << 24;
}

// The float of a host value (the layout of a compiler constant).
uint32_t F(double x) {
  // Negative zero also compares equal to 0, so it gives four zero bytes without a sign. Tests that
  // need a signed zero build it with Bytes.
  if (x == 0) return 0;
  const uint32_t ieee = std::bit_cast<uint32_t>(static_cast<float>(x));
  // The shift leaves the sign above the exponent, and the cast drops it. For -6.0 the IEEE word
  // 0xC0C00000 shifts to 0x181, giving exponent 0x81, sign set and mantissa 0x400000.
  return fm::Pack(static_cast<uint8_t>(ieee >> 23), (ieee >> 31) != 0, ieee & 0x7FFFFF);
}

using Case = test::RoutineCase;

// The routine under test and what the model says it gives.
struct Routine : test::RoutineUnderTest {
  // The inherited defaults describe an unsigned routine with two 4-byte parameters and a 4-byte
  // result; tests override the fields that differ. The name is kept as a bare pointer, so it must
  // outlive the object, as a string literal does.
  Routine(const char* routine_name, Writer writer, std::function<uint32_t(const Case&)> result)
      : name(routine_name), model(std::move(result)) {
    write = writer;
  }
  const char* name;
  std::function<uint32_t(const Case&)> model;
};

// Runs CASES through ROUTINE; returns the cases whose result differs from the model's.
std::string RunCases(const Routine& routine, const std::vector<Case>& cases) {
  const test::RoutineRun run = test::RunRoutine(routine, cases);
  // An error can leave fewer results than cases, so it has to be handled before the loop indexes
  // them.
  if (!run.error.empty()) return std::string(routine.name) + ": " + run.error;
  std::ostringstream failures;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const uint32_t expected = routine.model(c);
    if (run.results[i] != expected) {
      failures << routine.name << std::hex << " a=" << c.a << " b=" << c.b
               << (c.subtract ? " (subtract)" : "") << ": got " << run.results[i]
               << ", the model " << expected << "\n";
    }
  }
  // Empty when every case matched, so comparing with "" makes a failing test print all mismatches
  // at once.
  return failures.str();
}

// Uses the runner's packing of the flags, bit 0 for carry and bit 1 for zero, so the two numbers
// compare directly.
uint32_t FlagsOf(const fm::CompareFlags& f) { return (f.carry ? 1u : 0u) | (f.zero ? 2u : 0u); }

// A random float with an exponent in [LOW, HIGH].
uint32_t RandomFloat(std::mt19937& rng, int low, int high) {
  std::uniform_int_distribution<int> exponent(low, high);
  // Only the 23 stored bits are drawn, since the leading one is implied. Callers pass a LOW of at
  // least 1, because exponent 0 would mean the value 0.
  std::uniform_int_distribution<uint32_t> mantissa(0, 0x7FFFFF);
  std::bernoulli_distribution negative(0.5);
  return fm::Pack(static_cast<uint8_t>(exponent(rng)), negative(rng), mantissa(rng));
}

// Edge operands every two-operand routine sees, paired with each other, then random pairs.
std::vector<Case> PairCases(uint32_t seed, int random_pairs) {
  const uint32_t edges[] = {
      0,           F(1.0),       F(-1.0),      F(0.5),       F(3.0),       F(-6.0),
      F(1.5),      F(1e-30),     F(1e30),      F(-1e38),     Bytes(0x01, 0x00, 0x00, 0x00),
      Bytes(0xFF, 0x7F, 0xFF, 0xFF), Bytes(0xFF, 0x80, 0x00, 0x00), Bytes(0xBF, 0x40, 0x00, 0x00),
      Bytes(0x7F, 0x7F, 0xFF, 0xFF), F(123.456), F(-123.457)};
  std::vector<Case> cases;
  // The 17 edges give 289 ordered pairs, so each value also meets itself, zero on either side, and
  // every other value in both orders.
  for (uint32_t a : edges)
    for (uint32_t b : edges) cases.push_back({a, b});
  std::mt19937 rng(seed);
  for (int i = 0; i < random_pairs; ++i) {
    const uint32_t a = RandomFloat(rng, 100, 160);
    const int e = fm::ExponentOf(a);
    // Odd rounds take a partner within two exponents of a, where the mantissas overlap and
    // differences can cancel. Even rounds use the whole exponent range, where one operand may
    // vanish beside the other or the result may leave the range.
    cases.push_back({a, i % 2 ? RandomFloat(rng, e - 2, e + 2) : RandomFloat(rng, 1, 255)});
  }
  return cases;
}

TEST(FloatRoutinesInGpsim, AddAndSubtract) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::vector<Case> cases = PairCases(11, 300);
  // The first two pairs have exponents 24 and 25 apart, so the smaller operand lies between half
  // and one unit of the larger's last place, then between a quarter and a half. The third, about
  // 1.705 - 2.097, changes sign and must be normalised. The last leaves half of the smallest
  // exponent's 1.0, which underflows to 0.
  const Case vectors[] = {
      {Bytes(0x85, 0x12, 0x34, 0x56), Bytes(0x6D, 0x12, 0x34, 0x56)},
      {Bytes(0x85, 0x12, 0x34, 0x56), Bytes(0x6C, 0x12, 0x34, 0x56)},
      {Bytes(0x7F, 0x5A, 0x45, 0x51), Bytes(0x80, 0x06, 0x30, 0x55), true},
      {Bytes(0x80, 0x7F, 0xFF, 0xFF), Bytes(0x67, 0x00, 0x00, 0x00)},  // rounds past 1.99..
      {Bytes(0x01, 0x40, 0x00, 0x00), Bytes(0x01, 0x00, 0x00, 0x00), true},
  };
  cases.insert(cases.end(), std::begin(vectors), std::end(vectors));
  std::vector<Case> all;
  // Each pair runs as a sum and as a difference, overriding the flag a vector came with. The 594
  // pairs make 1188 cases, which the runner splits over 7 programs.
  for (Case c : cases) {
    c.subtract = false;
    all.push_back(c);
    c.subtract = true;
    all.push_back(c);
  }
  Routine add("ADDFF", &WriteFloatAdd,
               [](const Case& c) { return fm::Add(c.a, c.b, c.subtract); });
  EXPECT_EQ(RunCases(add, all), "");
}

TEST(FloatRoutinesInGpsim, Compare) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::vector<Case> cases = PairCases(12, 200);
  // In the first two pairs a is the lesser by one last place; among negative numbers that is the
  // one with the larger mantissa. The other three have exponent 0, which stands for the value 0
  // although a sign or mantissa bit is set.
  const Case vectors[] = {
      {Bytes(0x80, 0x12, 0x34, 0x56), Bytes(0x80, 0x12, 0x34, 0x57)},
      {Bytes(0x80, 0x92, 0x34, 0x57), Bytes(0x80, 0x92, 0x34, 0x56)},
      {Bytes(0x00, 0x80, 0x00, 0x00), 0},                              // a negated zero
      {Bytes(0x00, 0x80, 0x00, 0x00), F(-1.0)},
      {Bytes(0x00, 0x10, 0x00, 0x00), F(1e-30)},                       // a wrapped product
  };
  cases.insert(cases.end(), std::begin(vectors), std::end(vectors));
  Routine compare("FLT", &WriteFloatCompare,
                   [](const Case& c) { return FlagsOf(fm::Compare(c.a, c.b)); });
  // Makes the runner store STATUS in place of the result registers.
  compare.flags = true;
  EXPECT_EQ(RunCases(compare, cases), "");
}

TEST(FloatRoutinesInGpsim, MultiplyWithTheHardwareMultiplier) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::vector<Case> cases = PairCases(13, 200);
  // These sit at the exponent limits. 191 + 191 - 127 is 255, the largest exponent; 191 + 192 -
  // 127 is 256, an overflow; 63 + 65 - 127 is 1, the smallest nonzero exponent.
  cases.push_back({Bytes(0xBF, 0x00, 0x00, 0x00), Bytes(0xBF, 0x00, 0x00, 0x00)});
  cases.push_back({Bytes(0xBF, 0x7F, 0xFF, 0xFF), Bytes(0xC0, 0x00, 0x00, 0x01)});
  cases.push_back({Bytes(0x3F, 0x00, 0x00, 0x00), Bytes(0x41, 0x00, 0x00, 0x00)});
  Routine multiply("MULFF", &WriteFloatMultiply,
                    [](const Case& c) { return fm::Multiply(c.a, c.b); });
  EXPECT_EQ(RunCases(multiply, cases), "");
}

// The form of a core without a multiplier, run here on the 16-bit core (RLCF and RRCF do what
// RLF and RRF do there).
TEST(FloatRoutinesInGpsim, MultiplyByShiftAndAdd) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::vector<Case> cases = PairCases(14, 200);
  // Both products start at exponent 255. Here 1.5 x 1.5 is 2.25, whose normalising step carries
  // the exponent to 256, while 1.0 x 1.0 below needs no step and stays in range.
  cases.push_back({Bytes(0xBF, 0x40, 0x00, 0x00), Bytes(0xBF, 0x40, 0x00, 0x00)});
  cases.push_back({Bytes(0xBF, 0x00, 0x00, 0x00), Bytes(0xBF, 0x00, 0x00, 0x00)});
  // This form is checked against a model function of its own, not the one for the hardware form.
  Routine multiply("MULFF shift-and-add", &WriteFloatShiftAddMultiply,
                    [](const Case& c) { return fm::MultiplyShiftAdd(c.a, c.b); });
  EXPECT_EQ(RunCases(multiply, cases), "");
}

TEST(FloatRoutinesInGpsim, Divide) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::vector<Case> cases = PairCases(15, 200);
  cases.push_back({F(1.0), F(3.0)});
  cases.push_back({Bytes(0x7F, 0x37, 0x6B, 0x11), Bytes(0x7F, 0x1E, 0x17, 0x8D)});
  // The mantissa quotients at both extremes: this one is just under 2, and the next is just over
  // 0.5 and needs one normalising shift. Zero divisors come from the edge pairs.
  cases.push_back({Bytes(0x7F, 0x7F, 0xFF, 0xFF), Bytes(0x7F, 0x00, 0x00, 0x01)});
  cases.push_back({Bytes(0x7F, 0x00, 0x00, 0x00), Bytes(0x7F, 0x7F, 0xFF, 0xFF)});
  Routine divide("DIVFF", &WriteFloatDivide,
                  [](const Case& c) { return fm::Divide(c.a, c.b); });
  EXPECT_EQ(RunCases(divide, cases), "");
}

TEST(FloatRoutinesInGpsim, IntegersToFloats) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::vector<Case> words, longs;
  for (uint32_t v : {0u, 1u, 2u, 3u, 0x7Fu, 0x80u, 0xFFu, 0x100u, 0x101u, 0x7FFFu, 0x8000u,
                     0x8001u, 0xFFFEu, 0xFFFFu, 12345u})
    words.push_back({v});
  // Values wider than 24 bits show the truncation: 0x1000001 loses its lowest bit and becomes
  // 16777216.
  for (uint32_t v : {0u, 1u, 0xFFu, 0x100u, 0xFFFFFFu, 0x1000000u, 0x1000001u, 0x7FFFFFFFu,
                     0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0xFFFFFF80u, 123456789u})
    longs.push_back({v});
  std::mt19937 rng(16);
  for (int i = 0; i < 20; ++i) {
    // The shift of 16 to 31 leaves between 16 bits and 1 bit, so the value fits a Word and small
    // magnitudes occur too.
    words.push_back({static_cast<uint32_t>(rng() >> (16 + i % 16))});
    longs.push_back({static_cast<uint32_t>(rng()) >> (i % 32)});
  }
  // The same bit patterns run both ways: 0xFFFF is 65535 for ITOF and -1 for SITOF.
  for (const bool is_signed : {false, true}) {
    Routine word(is_signed ? "SITOF" : "ITOF", &WriteIntToFloat, [is_signed](const Case& c) {
      return is_signed ? fm::SignedIntToFloat(static_cast<int16_t>(c.a))
                       : fm::IntToFloat(static_cast<uint16_t>(c.a));
    });
    word.is_signed = is_signed;
    // With one parameter the runner leaves b out of the table, so the cases set only a.
    word.params = 1;
    word.param_bytes = 2;
    EXPECT_EQ(RunCases(word, words), "");
    Routine dword(is_signed ? "SDTOF" : "DTOF", &WriteLongToFloat, [is_signed](const Case& c) {
      return is_signed ? fm::SignedLongToFloat(static_cast<int32_t>(c.a)) : fm::LongToFloat(c.a);
    });
    dword.is_signed = is_signed;
    dword.params = 1;
    EXPECT_EQ(RunCases(dword, longs), "");
  }
}

TEST(FloatRoutinesInGpsim, FloatsToIntegers) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::vector<Case> cases;
  // The list brackets the integer widths. 40000 exceeds a signed 16-bit target yet must come out
  // as 0x9C40, because one routine serves both signs; 65536 is the first magnitude that gives 0;
  // -1.5 truncates to -1.
  for (double v : {0.0, 0.75, 1.0, -1.0, -1.5, 2.9, -2.9, 255.5, 32767.0, -32768.0, 40000.0,
                   65535.0, 65536.0, 70000.0, 1e-10, 1e10, 2147483520.0, -2147483648.0,
                   3000000000.0, 4294967040.0, 16777215.0, -16777217.0, 0.5, 1e30})
    cases.push_back({F(v)});
  cases.push_back({Bytes(0x00, 0x80, 0x00, 0x00)});
  std::mt19937 rng(17);
  for (int i = 0; i < 30; ++i) cases.push_back({RandomFloat(rng, 100, 158)});
  Routine to_int("SFTOI", &WriteFloatToInt,
                  [](const Case& c) { return uint32_t{fm::FloatToInt(c.a)}; });
  to_int.params = 1;
  to_int.result_bytes = 2;
  // The 16-bit result starts at 0x1002, one past the first pseudo register. The runner still
  // copies four bytes and uses the first two.
  to_int.result_offset = 1;
  EXPECT_EQ(RunCases(to_int, cases), "");
  // Exponents above 158 (magnitudes of 2^32 and more) depend on what the result registers held.
  std::vector<Case> longs;
  for (const Case& c : cases)
    if (fm::ExponentOf(c.a) <= 158) longs.push_back(c);
  Routine to_long("FTOSD", &WriteFloatToLong, [](const Case& c) { return fm::FloatToLong(c.a); });
  to_long.params = 1;
  EXPECT_EQ(RunCases(to_long, longs), "");
}

// The 14-bit core's build writes the same routines with its own instruction numbers: every
// instruction maps to one of them, and the multiply is the shift-and-add form.
TEST(FloatRoutines, FourteenBitCoreFormsUseOnlyItsInstructions) {
  const FloatCore core = FloatCore::Core14();
  void (*const writers[])(FloatBody&, uint16_t, uint16_t, bool) = {
      &WriteIntToFloat, &WriteLongToFloat, &WriteFloatToInt, &WriteFloatToLong,
      &WriteFloatAdd, &WriteFloatCompare, &WriteFloatShiftAddMultiply, &WriteFloatDivide};
  for (auto write : writers) {
    for (const bool is_signed : {false, true}) {
      EXPR_RECORD code;
      InitFunctionCode(code);
      LabelCounter labels;
      BasicTypeFacts types;
      FloatBody b(code, core, labels, types);
      // The bodies are only written and inspected, not run, so the parameter ids 1 and 2 need no
      // addresses.
      write(b, 1, 2, is_signed);
      for (uint16_t i = 1; i <= code.Count; ++i) {
        const CODE_RECORD& r = code[i];
        if (r.Op != kMachCode) continue;
        EXPECT_LE(r.Src1.Value, 57u) << "record " << i;
        // These are STATUS, FSR0L and INDF0 of the 16-bit core. A 14-bit core has these registers
        // at other addresses, so an operand naming one of them means a body bypassed its core
        // description.
        for (const uint16_t reg : {uint16_t{0xFD8}, uint16_t{0xFE9}, uint16_t{0xFEF}})
          EXPECT_FALSE(r.Src2.Kind == kOpAddr && r.Src2.Value == reg) << "record " << i;
      }
    }
  }
}

}  // namespace
}  // namespace jx::builtins
