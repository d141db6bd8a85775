// Float expressions compiled by the staged compiler library and run in gpsim: every form a
// program writes (operators, compound assignment, comparisons as values and in conditions,
// conversions to and from every integer width, integer operands, calls with float arguments and
// results, array elements and structure members, constant folding) gives the host model's
// result bit for bit; every form the float routines cannot compute is refused with an error.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/builtins/float/jx_float_model.h"
#include "compiler/driver/jx_library_host_testing.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

using test::SymbolAddress;

using namespace host_testing;
namespace fm = builtins::floatmodel;

// The first argument is the exponent byte, which the target keeps at the lowest address, so it
// lands in bits 0 to 7: Bytes(0x7F, 0x37, 0x6B, 0x11) is 0x116B377F.
constexpr uint32_t Bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return b0 | uint32_t{b1} << 8 | uint32_t{b2} << 16 | uint32_t{b3} << 24;
}

// A host value in the target layout, rounded to single precision as the compiler rounds
// constants.
uint32_t F(double x) {
  // Zero is four zero bytes. Negative zero compares equal to 0 as well and so loses its sign here.
  if (x == 0) return 0;
  // The shift by 23 leaves the sign in bit 8, and the cast to uint8_t in the next step drops it.
  // For -1.25 the pattern is 0xBFA00000: shifted it is 0x17F, the exponent becomes 0x7F, the sign
  // is taken from bit 31 and the fraction is 0x200000.
  const uint32_t ieee = std::bit_cast<uint32_t>(static_cast<float>(x));
  return fm::Pack(static_cast<uint8_t>(ieee >> 23), (ieee >> 31) != 0, ieee & 0x7FFFFF);
}

// One case of the table: two float operands and one integer of each width.
struct Operands {
  // Both are bit patterns in the target layout, not host numbers; the model functions take them as
  // they are.
  uint32_t a, b;
  int16_t s16;
  uint16_t u16;
  int32_t s32;
  uint32_t u32;
  int8_t s8;
  uint8_t u8;
};

// The rows mix ordinary values with edges. Equal and opposite operands make a - b or a + b cancel
// to zero; 16777217 and 0x01000001 need 25 bits and cannot fit a 24-bit mantissa exactly; the row
// with exponent 0xFF carries on a + b, so the exponent wraps to 0 and the add routine returns
// zero. An operand with exponent 0 takes the paths that return the other operand. A new row is run
// through each statement of Checks, so it must suit them all.
const Operands kTable[] = {
    {F(3.5), F(-1.25), -32768, 0, INT32_MIN, 0, -128, 0},
    {F(-1.25), F(3.5), -1, 1, -1, 1, -1, 1},
    {0, F(2.0), 0, 65535, 0, 0xFFFFFFFF, 0, 255},
    {F(1.0), F(3.0), 1, 32768, 1, 0x80000000, 1, 128},
    {F(1e-20), F(1e20), 32767, 255, INT32_MAX, 0x01000001, 127, 127},
    {F(-7.75e10), 0, 12345, 256, 16777217, 3000000000u, 100, 200},
    {Bytes(0x85, 0x12, 0x34, 0x56), Bytes(0x6D, 0x12, 0x34, 0x56), -300, 40000, -16777217, 16777215, -100, 7},
    {Bytes(0x7F, 0x5A, 0x45, 0x51), Bytes(0x80, 0x06, 0x30, 0x55), 255, 12345, 100000, 123456789, 7, 9},
    {F(1.0), F(1.0), 256, 1000, -100000, 0xFFFFFF80, -7, 10},
    {Bytes(0x7F, 0x37, 0x6B, 0x11), Bytes(0x7F, 0x1E, 0x17, 0x8D), -129, 65534, 2147483520, 2, 50, 100},
    {F(40000.0), F(-0.5), 100, 2, -2147483520, 255, -50, 2},
    {F(-2.9), F(2.9), -100, 3, 255, 256, 2, 3},
    {F(123.456), F(-123.456), 7, 4, -255, 65535, -2, 4},
    {Bytes(0xFF, 0x7F, 0xFF, 0xFF), Bytes(0xFF, 0x7F, 0xFF, 0xFF), -7, 5, 65536, 65536, 3, 5},
    {F(1e38), F(1e38), 1000, 6, -65536, 16777216, -3, 6},
    {F(0.1), F(0.3), -1000, 7, 12, 99999, 4, 8},
};
// This becomes N in the generated program, whose loop counter is an unsigned int8: with more than
// 255 rows the condition i < N would hold for good and the loop would not end.
constexpr size_t kCount = std::size(kTable);

// Constant expressions the compiler folds, with the host's value (rounded to single precision
// once, as the compiler does).
struct Folded {
  // Pasted unchanged into the generated source, so it must be an expression the target compiler
  // accepts.
  const char* text;
  // Kept in double precision until F rounds it, so 0.1 + 0.2 is the rounded double sum, not the
  // sum of two rounded singles.
  double value;
};
const Folded kFolded[] = {
    {"1.0 / 3.0", 1.0 / 3.0}, {"2.5 * 4.0 - 1.0", 9.0},   {"(float)7 / 2", 3.5},
    {"-(1.5 + 2.25)", -3.75}, {"100000 * 1.5", 150000.0}, {"0.1 + 0.2", 0.1 + 0.2},
    {"3 - 4.5", -1.5},        {"1e30 * 1e-10", 1e30 * 1e-10},
};

// Ties one statement of the generated program to the model's answer for it. The array name is
// written in upper case, as the symbol file is searched for it, while the statement must use the
// lower-case spelling that Program declares. The byte count must match the element type Program
// picks, because the test computes each element's address from it.
struct Check {
  int part;               // the program it runs in (the results of all do not fit one's RAM)
  std::string array;      // the result array's name
  int bytes;              // 1, 2 or 4
  std::string statement;  // computes element i of the array
  std::function<std::optional<uint32_t>(const Operands&)> expected;  // nullopt: not checked
};

// What the model says for each statement of the generated loop.
std::vector<Check> Checks() {
  using O = const Operands&;
  // Bits 0 to 5 stand for <, <=, >, >=, == and !=, in the order the R_CMP statement sets them.
  // Compare gives only "less" and "equal", so the two "greater" bits come from a second call with
  // the operands swapped. For a = 3.5 and b = -1.25 only the swapped call reports less, which sets
  // bits 2, 3 and 5: 0x2C. Equal operands give 0x1A.
  auto flags = [](uint32_t a, uint32_t b) {
    const fm::CompareFlags ab = fm::Compare(a, b), ba = fm::Compare(b, a);
    return uint32_t{ab.carry} | uint32_t{ab.carry || ab.zero} << 1 | uint32_t{ba.carry} << 2 |
           uint32_t{ba.carry || ba.zero} << 3 | uint32_t{ab.zero} << 4 | uint32_t{!ab.zero} << 5;
  };
  // The statements of one part run in this order within the same loop pass. The compound
  // assignments work on the copy t because ua and ub must still hold the row's operands for the
  // statements that follow.
  return {
      {0, "R_ADD", 4, "r_add[i] = ua.f + ub.f;", [](O o) { return fm::Add(o.a, o.b, false); }},
      {0, "R_SUB", 4, "r_sub[i] = ua.f - ub.f;", [](O o) { return fm::Add(o.a, o.b, true); }},
      {0, "R_MUL", 4, "r_mul[i] = ua.f * ub.f;", [](O o) { return fm::Multiply(o.a, o.b); }},
      {0, "R_DIV", 4, "r_div[i] = ua.f / ub.f;", [](O o) { return fm::Divide(o.a, o.b); }},
      {0, "R_CADD", 4, "t = ua.f; t += ub.f; r_cadd[i] = t;",
       [](O o) { return fm::Add(o.a, o.b, false); }},
      {0, "R_CSUB", 4, "t = ua.f; t -= ub.f; r_csub[i] = t;",
       [](O o) { return fm::Add(o.a, o.b, true); }},
      {0, "R_CMUL", 4, "t = ua.f; t *= ub.f; r_cmul[i] = t;",
       [](O o) { return fm::Multiply(o.a, o.b); }},
      {0, "R_CDIV", 4, "t = ua.f; t /= ub.f; r_cdiv[i] = t;",
       [](O o) { return fm::Divide(o.a, o.b); }},
      {0, "R_CMP", 1,
       "c = 0; if (ua.f < ub.f) c |= 1; if (ua.f <= ub.f) c |= 2; if (ua.f > ub.f) c |= 4; "
       "if (ua.f >= ub.f) c |= 8; c |= (ua.f == ub.f) << 4; c |= (ua.f != ub.f) << 5; "
       "r_cmp[i] = c;",
       [flags](O o) { return flags(o.a, o.b); }},
      {0, "R_IF", 1,
       "if (ua.f < ub.f) r_if[i] = 1; else if (ua.f == ub.f) r_if[i] = 2; else r_if[i] = 3;",
       [](O o) -> uint32_t {
         const fm::CompareFlags f = fm::Compare(o.a, o.b);
         return f.carry ? 1 : f.zero ? 2 : 3;
       }},
      {0, "R_LOGIC", 1,
       "r_logic[i] = ((ua.f <= ub.f) ? 1 : 0) | (!(ua.f < ub.f)) << 1 | "
       "(ua.f > 0 && ub.f > 0) << 2 | (ua.f < 0 || !ub.f) << 3 | (ua.f <= ub.f) << 4 | "
       "(!ua.f) << 5;",
       [](O o) -> uint32_t {
         // The comparison <= is used twice on purpose, as a condition in bit 0 and as a plain
         // value in bit 4, so both bits must agree. For a = 0 and b = 2.0, bits 0 and 4 are set by
         // <= and bit 5 by !ua.f, which gives 0x31.
         const fm::CompareFlags ab = fm::Compare(o.a, o.b);
         const bool le = ab.carry || ab.zero;
         // There is no "greater" flag, so a > 0 is asked as 0 < a. Truth tests look at the
         // exponent alone, since exponent 0 means the value 0 whatever the other bytes hold.
         const bool a_positive = fm::Compare(0, o.a).carry, b_positive = fm::Compare(0, o.b).carry;
         const bool a_negative = fm::Compare(o.a, 0).carry, b_zero = fm::ExponentOf(o.b) == 0;
         return uint32_t{le} | uint32_t{!ab.carry} << 1 | uint32_t{a_positive && b_positive} << 2 |
                uint32_t{a_negative || b_zero} << 3 | uint32_t{le} << 4 |
                uint32_t{fm::ExponentOf(o.a) == 0} << 5;
       }},
      {0, "R_TRUTH", 1, "r_truth[i] = ua.f ? 1 : 0;",
       [](O o) -> uint32_t { return fm::ExponentOf(o.a) != 0 ? 1 : 0; }},
      {0, "R_CALL", 4, "r_call[i] = mid(ua.f, ub.f);",
       [](O o) { return fm::Divide(fm::Add(o.a, o.b, false), F(2.0)); }},
      {0, "R_MEMBER", 4, "j = i % 3; farr[j] = ua.f; hold.f = ub.f; r_member[i] = farr[j] - hold.f;",
       [](O o) { return fm::Add(o.a, o.b, true); }},
      {1, "R_MIX", 4, "s16v = ts16[i]; r_mix[i] = ua.f * s16v;",
       [](O o) { return fm::Multiply(o.a, fm::SignedIntToFloat(o.s16)); }},
      {1, "R_MIXC", 4, "r_mixc[i] = 3 + ua.f;", [](O o) { return fm::Add(F(3.0), o.a, false); }},
      {1, "R_MIXU", 4, "u8v = tu8[i]; r_mixu[i] = u8v - ua.f;",
       [](O o) { return fm::Add(fm::IntToFloat(o.u8), o.a, true); }},
      {1, "R_MIXL", 4, "s32v = ts32[i]; r_mixl[i] = s32v / ub.f;",
       [](O o) { return fm::Divide(fm::SignedLongToFloat(o.s32), o.b); }},
      {1, "R_S16", 2, "r_s16[i] = ua.f;", [](O o) { return uint32_t{fm::FloatToInt(o.a)}; }},
      {1, "R_U8", 1, "r_u8[i] = ua.f;", [](O o) { return uint32_t{fm::FloatToInt(o.a)} & 0xFF; }},
      {1, "R_S32", 4, "r_s32[i] = ua.f;",
       [](O o) -> std::optional<uint32_t> {
         // Magnitudes of 2^32 and more give what the result registers held before.
         if (fm::ExponentOf(o.a) > 158) return std::nullopt;
         // Exponent 158 covers magnitudes from 2^31 to just under 2^32, the last whose whole part
         // fits four bytes. The row with -7.75e10 has exponent 163 and is therefore not compared.
         return fm::FloatToLong(o.a);
       }},
      {1, "R_FS16", 4, "r_fs16[i] = ts16[i];", [](O o) { return fm::SignedIntToFloat(o.s16); }},
      {1, "R_FU16", 4, "r_fu16[i] = tu16[i];", [](O o) { return fm::IntToFloat(o.u16); }},
      {1, "R_FS32", 4, "r_fs32[i] = ts32[i];", [](O o) { return fm::SignedLongToFloat(o.s32); }},
      {1, "R_FU32", 4, "r_fu32[i] = tu32[i];", [](O o) { return fm::LongToFloat(o.u32); }},
      {1, "R_FS8", 4, "r_fs8[i] = ts8[i];", [](O o) { return fm::SignedIntToFloat(o.s8); }},
      {1, "R_FU8", 4, "r_fu8[i] = tu8[i];", [](O o) { return fm::IntToFloat(o.u8); }},
  };
}

std::string Hex(uint32_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

// Program PART: the table in program memory, a loop over it storing each statement's result
// (and, in part 1, the folded constants).
std::string Program(int part) {
  std::ostringstream p;
  // The device must stay the same chip as the simulator's processor in the test below. NOWDT keeps
  // the watchdog from resetting the program in the middle of the loop.
  p << "#device PIC18F452\n#fuses HS,NOWDT,NOLVP\n#define N " << kCount << "\n";
  // FIELD turns one row into the source text of its element, so each table takes a different
  // column of kTable and all of them share the index i.
  auto table = [&](const char* type, const char* name, auto field) {
    p << "const " << type << " " << name << "[N] = {";
    for (size_t i = 0; i < kCount; ++i) p << (i ? ", " : "") << field(kTable[i]);
    p << "};\n";
  };
  // The float operands are stored as unsigned integers and reach the float code through the union,
  // so their exact bits do not depend on how the compiler converts float constants.
  table("unsigned int32", "ta", [](const Operands& o) { return Hex(o.a); });
  table("unsigned int32", "tb", [](const Operands& o) { return Hex(o.b); });
  table("signed int16", "ts16", [](const Operands& o) { return std::to_string(o.s16); });
  table("unsigned int16", "tu16", [](const Operands& o) { return std::to_string(o.u16); });
  table("signed int32", "ts32", [](const Operands& o) {
    // C has no negative literals: 2147483648 would be read first, and it does not fit a signed
    // 32-bit type, so the minimum is written as a difference.
    return o.s32 == INT32_MIN ? std::string("(-2147483647 - 1)") : std::to_string(o.s32);
  });
  table("unsigned int32", "tu32", [](const Operands& o) { return Hex(o.u32); });
  table("signed int8", "ts8", [](const Operands& o) { return std::to_string(o.s8); });
  table("unsigned int8", "tu8", [](const Operands& o) { return std::to_string(o.u8); });
  // The tag member puts hold.f at a nonzero offset, and farr is indexed with i % 3, so R_MEMBER
  // covers both a member access and a variable index that stays within the three elements.
  p << "union fu { unsigned int32 u; float f; };\n"
       "union fu ua, ub;\n"
       "float farr[3];\n"
       "struct holder { unsigned int8 tag; float f; } hold;\n"
       "unsigned int8 done;\n";
  for (const Check& c : Checks()) {
    if (c.part != part) continue;
    // The declared type decides which conversion the assignment needs. Four bytes normally mean
    // float; R_S32 is the exception, as it stores a float into a signed long.
    const char* type = c.bytes == 1 ? "unsigned int8" : c.bytes == 2 ? "signed int16" : "float";
    if (c.array == "R_S32") type = "signed int32";
    std::string name = c.array;
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    p << type << " " << name << "[N];\n";
  }
  if (part == 1) p << "float r_const[" << std::size(kFolded) << "];\n";
  // The divisor is the integer constant 2, which has to become 2.0 for the division; that is why
  // the model's side of R_CALL divides by F(2.0).
  p << "float mid(float x, float y) { return (x + y) / 2; }\n"
       "void main() {\n"
       "   unsigned int8 i, j, c;\n"
       "   float t;\n"
       "   signed int16 s16v;\n"
       "   signed int32 s32v;\n"
       "   unsigned int8 u8v;\n"
       "   done = 0;\n"
       "   for (i = 0; i < N; i++) {\n"
       "      ua.u = ta[i];\n"
       "      ub.u = tb[i];\n";
  for (const Check& c : Checks())
    if (c.part == part) p << "      " << c.statement << "\n";
  p << "   }\n";
  if (part == 1)
    for (size_t k = 0; k < std::size(kFolded); ++k)
      p << "   r_const[" << k << "] = " << kFolded[k].text << ";\n";
  // The marker is written after the last result, so reading 0xA5 back proves that the whole loop
  // ran. The endless loop then keeps main from returning and leaves the results in RAM untouched.
  p << "   done = 0xA5;\n   while (1)\n      ;\n}\n";
  return p.str();
}

class FloatCompile : public CompileLibrary {};

// Each part is compiled, simulated and compared in turn. The request has to name each RAM byte
// wanted, so the addresses are taken from the symbol file before the run, and the results are
// looked up by those same addresses afterwards.
TEST_F(FloatCompile, EveryExpressionFormGivesTheModelsResult) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  for (const int part : {0, 1}) {
    SCOPED_TRACE("part " + std::to_string(part));
    const std::string source = Program(part);
    const std::string path = Write("floats.c", source);
    const Outcome o = Compile(jxh_, path);
    ASSERT_EQ(o.status, 169) << o.text << " line " << o.line << "\n" << source;
    const std::string sym = Read(dir_ + "/floats.sym");

    test::GpsimRequest request;
    request.processor = "p18f452";
    request.program = dir_ + "/floats.hex";
    // The program never stops by itself, so the run needs a bound. It must leave room for all
    // rows; if statements or rows are added and the marker check fails, this limit is one thing to
    // look at.
    request.max_cycles = 3'000'000;
    const int done = SymbolAddress(sym, "DONE");
    // A negative address means the symbol was not found, so it is checked before the cast to
    // unsigned.
    ASSERT_GE(done, 0) << sym;
    request.ram.push_back(static_cast<uint32_t>(done));
    std::vector<Check> checks;
    for (const Check& c : Checks())
      if (c.part == part) checks.push_back(c);
    std::vector<int> base(checks.size());
    for (size_t c = 0; c < checks.size(); ++c) {
      base[c] = SymbolAddress(sym, checks[c].array);
      ASSERT_GE(base[c], 0) << checks[c].array << "\n" << sym;
      // One entry per byte: a float array of 16 rows adds 64 addresses.
      for (size_t n = 0; n < checks[c].bytes * kCount; ++n)
        request.ram.push_back(static_cast<uint32_t>(base[c] + n));
    }
    // Part 0 declares no r_const, and the -1 is not used there.
    const int folded = part == 1 ? SymbolAddress(sym, "R_CONST") : -1;
    if (part == 1) {
      ASSERT_GE(folded, 0) << sym;
      for (size_t n = 0; n < 4 * std::size(kFolded); ++n)
        request.ram.push_back(static_cast<uint32_t>(folded + n));
    }

    const test::GpsimResult run = test::RunGpsim(request);
    ASSERT_TRUE(run.ok) << run.error;
    // Checked before the results, because an unfinished run would otherwise show up as a long list
    // of wrong elements.
    ASSERT_EQ(run.ram.at(done), 0xA5) << "the program did not finish";
    // Puts a little-endian value together from its highest address down: the bytes 0xD4, 0xFE give
    // 0xFED4, which is -300 as a signed int16.
    auto read = [&](int at, int bytes) {
      uint32_t v = 0;
      for (int k = bytes - 1; k >= 0; --k) v = v << 8 | run.ram.at(static_cast<uint32_t>(at + k));
      return v;
    };
    for (size_t c = 0; c < checks.size(); ++c) {
      for (size_t i = 0; i < kCount; ++i) {
        const std::optional<uint32_t> expected = checks[c].expected(kTable[i]);
        if (!expected) continue;
        const int bytes = checks[c].bytes;
        // Four bytes are handled apart because shifting a 32-bit value by 32 is undefined. For two
        // bytes the mask is 0xFFFF, which cuts the model's answer to what the array element can
        // hold.
        const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
        EXPECT_EQ(Hex(read(base[c] + static_cast<int>(i) * bytes, bytes)), Hex(*expected & mask))
            << checks[c].array << "[" << i << "] a=" << Hex(kTable[i].a)
            << " b=" << Hex(kTable[i].b);
      }
    }
    if (part == 1) {
      for (size_t k = 0; k < std::size(kFolded); ++k)
        EXPECT_EQ(Hex(read(folded + 4 * static_cast<int>(k), 4)), Hex(F(kFolded[k].value)))
            << kFolded[k].text;
    }
  }
}

// The routines a program gets: a constant integer operand is converted at compile time (no
// conversion routine), a variable one by the routine of its width and signedness; + and - share
// one routine and differ in the direction flag set before the call.
TEST_F(FloatCompile, RoutinesAreGeneratedOnlyWhereNeeded) {
  // PRESENT and ABSENT hold routine names that must or must not appear in the symbol file of a
  // program containing only this statement.
  struct Case {
    const char* statement;
    std::vector<const char*> present, absent;
  };
  // The 8-bit sb is expected to use the same routine as a signed 16-bit operand, @SITOF, and
  // storing into the unsigned w uses @SFTOI.
  const Case cases[] = {
      {"x = y * 3;", {"@MULFF"}, {"@ITOF", "@SITOF", "@DTOF", "@SDTOF"}},
      {"x = y * w;", {"@MULFF", "@ITOF"}, {"@SITOF"}},
      {"x = y * sw;", {"@MULFF", "@SITOF"}, {"@ITOF"}},
      {"x = y / l;", {"@DIVFF", "@DTOF"}, {"@SDTOF"}},
      {"x = y - sb;", {"@ADDFF", "@SITOF"}, {"@ITOF"}},
      {"x = x + y; x = x - y;", {"@ADDFF"}, {"@FLT"}},
      {"if (x < y) w = 1;", {"@FLT"}, {"@ADDFF"}},
      {"w = x; l = y;", {"@SFTOI", "@FTOSD"}, {"@FLT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    const std::string path = Write("routines.c", std::string("#device PIC18F452\n"
                                                             "float x, y;\n"
                                                             "unsigned int16 w;\n"
                                                             "signed int16 sw;\n"
                                                             "signed int8 sb;\n"
                                                             "unsigned int32 l;\n"
                                                             "void main() {\n   ") +
                                                 c.statement + "\n   while (1) ;\n}\n");
    Request request;
    request.list_format = 0;
    const Outcome o = Compile(jxh_, path, request);
    ASSERT_EQ(o.status, 169) << o.text << " line " << o.line;
    const std::string sym = Read(dir_ + "/routines.sym");
    // The leading @ keeps @ITOF from matching inside @SITOF, and the added dot keeps a name from
    // matching the start of a longer one.
    for (const char* name : c.present)
      EXPECT_NE(sym.find(std::string(name) + "."), std::string::npos) << name << "\n" << sym;
    for (const char* name : c.absent)
      EXPECT_EQ(sym.find(std::string(name) + "."), std::string::npos) << name << "\n" << sym;
  }
  // + clears STATUS,DC before the call, - sets it.
  const std::string path = Write("direction.c", "#device PIC18F452\nfloat x, y;\n"
                                                "void main() {\n   x = x + y;\n   y = x - y;\n"
                                                "   while (1) ;\n}\n");
  Request request;
  request.list_format = 0;
  ASSERT_EQ(Compile(jxh_, path, request).status, 169);
  const std::string list = Read(dir_ + "/direction.lst");
  // The listing shows the source lines, so the text between these two positions holds the code of
  // the addition. The BCF is searched only there, and the BSF only from the subtraction onward.
  // FD8 is STATUS on the PIC18 and bit 1 is DC, the flag the add routine tests at its start to
  // decide whether to invert b's sign.
  const size_t add = list.find("x = x + y"), sub = list.find("y = x - y");
  ASSERT_NE(add, std::string::npos) << list;
  ASSERT_NE(sub, std::string::npos) << list;
  EXPECT_NE(list.substr(add, sub - add).find("BCF    FD8.1"), std::string::npos) << list;
  EXPECT_NE(list.substr(sub).find("BSF    FD8.1"), std::string::npos) << list;
}

// Operations the float routines do not compute stop the compile with an error; none compiles
// into integer code on the float's bytes.
TEST_F(FloatCompile, OperationsWithoutARoutineAreRefused) {
  // Besides integer operators on a float variable, the list has constant-only forms such as 2.5 %
  // 2, which folding must not turn into a value, pointers mixed with floats, and a switch on a
  // float.
  const char* const statements[] = {
      "x++;",          "--x;",         "y = x % 2;",     "y = x << 1;",  "b = x >> 2;",
      "y = x & 1;",    "y = x | b;",   "y = x ^ 3;",     "y = ~x;",      "x %= 2;",
      "x <<= 1;",      "x |= 1;",      "b = 2.5 % 2;",   "b = 1.5 << 1;", "pf = pf + x;",
      "y = x * pf;",   "b = x > pf;",  "pf = &x + 1.5;", "switch (x) { case 1: b = 1; }",
  };
  for (const char* statement : statements) {
    SCOPED_TRACE(statement);
    const std::string path =
        Write("refused.c", std::string("#device PIC18F452\nfloat x, y;\nfloat *pf;\n"
                                       "unsigned int8 b;\nvoid main() {\n   x = 2.5;\n   ") +
                               statement + "\n   while (1) ;\n}\n");
    const Outcome o = Compile(jxh_, path);
    EXPECT_NE(o.status, 169);
    EXPECT_NE(o.text.find("Floating point numbers not supported for this operation"),
              std::string::npos)
        << o.text;
    EXPECT_EQ(o.line, 7) << o.text;
  }
}

}  // namespace
}  // namespace jx
