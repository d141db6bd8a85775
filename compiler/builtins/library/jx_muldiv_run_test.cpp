// Multiplication, division and remainder compiled by the staged compiler library and run in
// gpsim: one program reaches every routine (unsigned and signed, 8, 16 and 32 bits) with a table
// of operand cases, and each result is compared with the host's. Division by zero gives what
// the routines define: quotient 0xFF (0x01 for a negative dividend) and the dividend as
// remainder for bytes, quotient and remainder 0 for the wider routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/driver/jx_library_host_testing.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

using test::SymbolAddress;

using namespace host_testing;

struct IntType {
  const char* name;  // the C type's name in the program and the suffix of its variables
  const char* spelling;
  int bits;
  bool is_signed;
};

constexpr IntType kU8{"u8", "unsigned int8", 8, false}, kS8{"s8", "signed int8", 8, true},
    kU16{"u16", "unsigned int16", 16, false}, kS16{"s16", "signed int16", 16, true},
    kU32{"u32", "unsigned int32", 32, false}, kS32{"s32", "signed int32", 32, true};
const IntType* const kTypes[] = {&kU8, &kS8, &kU16, &kS16, &kU32, &kS32};

// One row: A * B, A / B and A % B of one type, B a variable or written as a literal.
struct Row {
  const IntType* type;
  int64_t a, b;
  bool literal = false;
};

const Row kRows[] = {
    {&kU8, 200, 7}, {&kU8, 255, 255}, {&kU8, 0, 1}, {&kU8, 7, 200}, {&kU8, 255, 1},
    {&kU8, 129, 0}, {&kU8, 250, 7, true},
    {&kS8, -100, 7}, {&kS8, 100, -7}, {&kS8, -7, 2}, {&kS8, 7, -2}, {&kS8, -128, -1},
    {&kS8, -128, 1}, {&kS8, 127, -128}, {&kS8, -1, -1}, {&kS8, 0, -5}, {&kS8, -5, 0},
    {&kS8, 5, 0}, {&kS8, -128, 0}, {&kS8, -90, -3, true},
    {&kU16, 1234, 567}, {&kU16, 65535, 65535}, {&kU16, 0xFF, 0x2FF}, {&kU16, 65535, 1},
    {&kU16, 40000, 300}, {&kU16, 0x8000, 0x8001}, {&kU16, 1, 0}, {&kU16, 1234, 10, true},
    {&kS16, -3000, 7}, {&kS16, -32768, -1}, {&kS16, 32767, -32768}, {&kS16, -7, 2},
    {&kS16, 7, -2}, {&kS16, -1234, 0}, {&kS16, -30000, 255}, {&kS16, 12345, -100, true},
    {&kU32, 100000, 9}, {&kU32, 0xFFFFFFFF, 0xFFFFFFFF}, {&kU32, 0x12345678, 0x9ABCDEF0},
    {&kU32, 0xFFFFFFFF, 0x10000}, {&kU32, 123456789, 0}, {&kU32, 5, 0x80000000},
    {&kU32, 4000000000, 1000, true},
    {&kS32, -100000, 7}, {&kS32, INT32_MIN, -1}, {&kS32, -7, 2}, {&kS32, 7, -2},
    {&kS32, INT32_MAX, INT32_MIN}, {&kS32, -123456789, 0}, {&kS32, -2000000000, -30000, true},
};

// The value truncated to the type's width, as the bytes in RAM hold it.
uint32_t Truncate(const IntType& t, int64_t v) {
  return t.bits == 32 ? static_cast<uint32_t>(v) : static_cast<uint32_t>(v) & ((1u << t.bits) - 1);
}

struct Expected {
  uint32_t product, quotient, remainder;
};

Expected Compute(const Row& r) {
  const IntType& t = *r.type;
  Expected e;
  e.product = Truncate(t, static_cast<int64_t>(static_cast<uint64_t>(r.a) * static_cast<uint64_t>(r.b)));
  if (r.b != 0) {
    e.quotient = Truncate(t, r.a / r.b);
    e.remainder = Truncate(t, r.a % r.b);
  } else if (t.bits == 8) {
    e.quotient = t.is_signed && r.a < 0 ? 0x01 : 0xFF;
    e.remainder = Truncate(t, r.a);
  } else {
    e.quotient = e.remainder = 0;
  }
  return e;
}

std::string Literal(const IntType& t, int64_t v) {
  if (t.is_signed && t.bits == 32 && v == INT32_MIN) return "(-2147483647 - 1)";
  if (!t.is_signed) return "0x" + [&] {
    std::ostringstream s;
    s << std::hex << v;
    return s.str();
  }();
  return std::to_string(v);
}

class MulDivRun : public CompileLibrary {};

TEST_F(MulDivRun, EveryRoutineGivesTheHostsResults) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  // Where each result goes: type -> number of results.
  std::ostringstream body, globals;
  globals << "#device PIC18F452\n#fuses HS,NOWDT,NOLVP\n"
          // The routines' parameters and scratch bytes land above the access bank.
          << "unsigned int8 padding[200];\nunsigned int8 done;\n";
  struct Slot {
    const IntType* type;
    int index;
    uint32_t expected;
    std::string what;
  };
  std::vector<Slot> slots;
  int counts[6] = {};
  for (const Row& r : kRows) {
    const IntType& t = *r.type;
    const int k = static_cast<int>(std::find(std::begin(kTypes), std::end(kTypes), r.type) - std::begin(kTypes));
    const std::string a = std::string("a_") + t.name, b = r.literal ? Literal(t, r.b) : std::string("b_") + t.name;
    body << "   " << a << " = " << Literal(t, r.a) << ";\n";
    if (!r.literal) body << "   b_" << t.name << " = " << Literal(t, r.b) << ";\n";
    const Expected e = Compute(r);
    const char* ops[] = {" * ", " / ", " % "};
    const uint32_t values[] = {e.product, e.quotient, e.remainder};
    for (int op = 0; op < 3; ++op) {
      const int index = counts[k]++;
      body << "   r_" << t.name << "[" << index << "] = " << a << ops[op] << b << ";\n";
      slots.push_back({r.type, index, values[op],
                       std::string(t.name) + " " + std::to_string(r.a) + ops[op] + std::to_string(r.b)});
    }
  }
  for (int k = 0; k < 6; ++k) {
    const IntType& t = *kTypes[k];
    globals << t.spelling << " a_" << t.name << ", b_" << t.name << ", r_" << t.name << "["
            << counts[k] << "];\n";
  }
  const std::string source =
      globals.str() + "void main() {\n   done = 0;\n" + body.str() + "   done = 0xA5;\n   while (1)\n      ;\n}\n";
  const std::string path = Write("muldiv.c", source);
  Outcome o = Compile(jxh_, path);
  ASSERT_EQ(o.status, 169) << o.text << " line " << o.line << "\n" << source;
  // A second compile in the same loaded library generates the routines again, the same way.
  const std::string hex = Read(dir_ + "/muldiv.hex");
  o = Compile(jxh_, path);
  ASSERT_EQ(o.status, 169) << o.text << " line " << o.line;
  EXPECT_EQ(Read(dir_ + "/muldiv.hex"), hex);

  // One routine of each kind, however often it is called.
  const std::string sym = Read(dir_ + "/muldiv.sym");
  const std::string list = Read(dir_ + "/muldiv.lst");
  for (const char* routine : {"@MUL88", "@MUL1616", "@MUL3232", "@DIV88", "@DIVS88", "@DIV1616",
                              "@DIVS1616", "@DIV3232", "@DIVS3232"})
    EXPECT_NE(sym.find(std::string(routine) + ".P"), std::string::npos) << routine << "\n" << sym;

  test::GpsimRequest request;
  request.processor = "p18f452";
  request.program = dir_ + "/muldiv.hex";
  request.max_cycles = 300'000;
  const int done = SymbolAddress(sym, "DONE");
  ASSERT_GE(done, 0) << sym;
  request.ram.push_back(static_cast<uint32_t>(done));
  std::vector<int> address_of(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    const IntType& t = *slots[i].type;
    std::string name = std::string("R_") + t.name;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const int base = SymbolAddress(sym, name);
    ASSERT_GE(base, 0) << name << "\n" << sym;
    address_of[i] = base + slots[i].index * t.bits / 8;
    for (int n = 0; n < t.bits / 8; ++n) request.ram.push_back(static_cast<uint32_t>(address_of[i] + n));
  }
  test::GpsimResult run = test::RunGpsim(request);
  ASSERT_TRUE(run.ok) << run.error;
  ASSERT_EQ(run.ram[done], 0xA5) << "the program did not finish";
  for (size_t i = 0; i < slots.size(); ++i) {
    uint32_t got = 0;
    for (int n = slots[i].type->bits / 8 - 1; n >= 0; --n) got = got << 8 | run.ram[address_of[i] + n];
    EXPECT_EQ(got, slots[i].expected) << slots[i].what;
  }
}

// A read of a word table holds the interrupts off with the device's enable bit: INTCON bit 7,
// or bit 6 (the low-priority enable) with high-priority interrupts.
TEST_F(MulDivRun, TableReadsMaskTheDevicesInterruptEnableBit) {
  for (const bool high_ints : {false, true}) {
    SCOPED_TRACE(high_ints ? "HIGH_INTS" : "one priority");
    const std::string path = Write("table.c", std::string("#device PIC18F452\n") +
                                                  (high_ints ? "#device HIGH_INTS=1\n" : "") +
                                                  "const unsigned int16 table[3] = {1000, 2000, 40000};\n"
                                                  "unsigned int16 r;\n"
                                                  "unsigned int8 i;\n"
                                                  "void main() {\n"
                                                  "   i = 2; r = table[i];\n"
                                                  "   while (1) ;\n"
                                                  "}\n");
    Request request;
    request.list_format = 0;
    Outcome o = Compile(jxh_, path, request);
    ASSERT_EQ(o.status, 169) << o.text << " line " << o.line;
    const std::string list = Read(dir_ + "/table.lst");
    const std::string cleared = high_ints ? "BCF    FF2.6" : "BCF    FF2.7";
    const std::string other = high_ints ? "BCF    FF2.7" : "BCF    FF2.6";
    EXPECT_NE(list.find(cleared), std::string::npos) << list;
    EXPECT_EQ(list.find(other), std::string::npos) << list;
  }
}

}  // namespace
}  // namespace jx
