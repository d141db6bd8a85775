#include "compiler/codegen/ir/jx_ir_convert.h"

#include <gtest/gtest.h>

#include "compiler/codegen/ir/jx_ir_test_fakes.h"

namespace jx::ir {
namespace {

using test::Compact;
using test::ListWith;

OPERAND Var5(uint16_t type) { return NewOpVarTyped(5, type); }
// Takes 64 bits so that -5 and 0xFFFFFFFF can both be written plainly; the cast keeps the low 32
// bits, which is why -5 appears as 4294967291 in the expected lists.
OPERAND ConstOf(int64_t value, uint16_t type) {
  return NewOpConstTyped(static_cast<uint32_t>(value), type);
}

// A case that leaves out code and detail expects success with an empty detail text.
struct ConvertCase {
  const char* what;
  OPERAND value;
  uint16_t to;
  std::vector<std::string> records = {};  // the whole list afterwards
  uint8_t code = kNoError;
  std::string detail = {};
};

// env is built from the three members above it, so they have to be declared first. Tests change
// types and services after that and expect the conversion to see the change.
class ConvertTest : public ::testing::Test {
 protected:
  BasicTypeFacts types;
  test::FakeServices services;
  LabelCounter labels;
  IrEnv env{types, services, labels};

  // The list is compared after failures too, so a case also fixes what a refused conversion leaves
  // behind.
  void Run(const ConvertCase& c, uint16_t fp_type = 0) {
    EXPR_RECORD list = ListWith(c.value);
    Status status;
    ConvertExprType(env, list, c.to, fp_type, status);
    EXPECT_EQ(status.code, c.code) << c.what;
    EXPECT_EQ(status.detail, c.detail) << c.what;
    EXPECT_EQ(Compact(list), c.records) << c.what;
  }
};

// Widening shows as a move into W followed by a read of W, with MOVE SE where the source is
// signed. Narrowing a variable adds no record and just changes the type of the operand.
TEST_F(ConvertTest, IntegerWideningAndNarrowing) {
  const ConvertCase cases[] = {
      {"SByte to Word sign-extends", Var5(kTypeSByte), kTypeWord,
       {"MOVE SE|W:Word|Var(5):SByte|", "NOP|W:Word||"}},
      {"SByte to DWord sign-extends", Var5(kTypeSByte), kTypeDWord,
       {"MOVE SE|W:DWord|Var(5):SByte|", "NOP|W:DWord||"}},
      {"SWord to SDWord sign-extends", Var5(kTypeSWord), kTypeSDWord,
       {"MOVE SE|W:SDWord|Var(5):SWord|", "NOP|W:SDWord||"}},
      {"Byte to SWord zero-extends", Var5(kTypeByte), kTypeSWord,
       {"MOVE|W:SWord|Var(5):Byte|", "NOP|W:SWord||"}},
      {"Word to Byte reads the low byte", Var5(kTypeWord), kTypeByte, {"NOP|Var(5):Byte||"}},
      {"DWord in W to Byte is read from the pseudo register", NewOpWTyped(kTypeDWord),
       kTypeByte, {"NOP|Addr(4097):Byte||"}},
      {"Word to a 6-byte structure", Var5(kTypeWord), 20, {"NOP|Var(5):Word||"}, kErrTypeConversion},
  };
  // 48 bits make 6 bytes, more than the 4 that AdjustWidth can widen to. The entry has to exist
  // before the loop, as the size is looked up during the conversion.
  types.user_types[20] = {48, false, 0};
  for (const ConvertCase& c : cases) Run(c);
}

// Out-of-range constants still show the target type in the list, because the range check is the
// last step. The source type decides the reading: the stored 4294967291 is -5 when it comes from
// SByte and is refused for DWord, while 0xFFFFFFFF coming from DWord is accepted. For Bit the
// accepted range is 0..255.
TEST_F(ConvertTest, ConstantRanges) {
  const ConvertCase cases[] = {
      {"300 to Byte", ConstOf(300, kTypeWord), kTypeByte, {"NOP|Const(300):Byte||"},
       kErrConstRange, "300 is not 0..255"},
      {"255 to Byte", ConstOf(255, kTypeByte), kTypeByte, {"NOP|Const(255):Byte||"}},
      {"-1 to Byte", ConstOf(-1, kTypeSByte), kTypeByte, {"NOP|Const(4294967295):Byte||"},
       kErrConstRange, "-1 is not 0..255"},
      {"-129 to SByte", ConstOf(-129, kTypeSWord), kTypeSByte,
       {"NOP|Const(4294967167):SByte||"}, kErrConstRange, "-129 is not -128..127"},
      {"70000 to SWord", ConstOf(70000, kTypeDWord), kTypeSWord, {"NOP|Const(70000):SWord||"},
       kErrConstRange, "70000 is not -32768..32767"},
      // The whole unsigned and signed 32-bit ranges are accepted.
      {"0x80000000 to DWord", ConstOf(0x80000000LL, kTypeDWord), kTypeDWord,
       {"NOP|Const(2147483648):DWord||"}},
      {"0xFFFFFFFF to DWord", ConstOf(0xFFFFFFFFLL, kTypeDWord), kTypeDWord,
       {"NOP|Const(4294967295):DWord||"}},
      {"-2147483648 to SDWord", ConstOf(-2147483648LL, kTypeSDWord), kTypeSDWord,
       {"NOP|Const(2147483648):SDWord||"}},
      {"-5 to DWord", ConstOf(-5, kTypeSByte), kTypeDWord, {"NOP|Const(4294967291):DWord||"},
       kErrConstRange, "-5 is not 0..4294967295"},
      {"300 to Bit", ConstOf(300, kTypeWord), kTypeBit, {"NOP|Const(300.0):Bit||"},
       kErrConstRange, "300 is not 0..255"},
  };
  for (const ConvertCase& c : cases) Run(c);
}

// The digit after the dot is the bit number. A bit is read in place from a variable but by way of
// 4098 (kPseudo2) from W, and fields are masked into that same register.
TEST_F(ConvertTest, BitsAndBitFields) {
  const ConvertCase cases[] = {
      {"Word variable to Bit", Var5(kTypeWord), kTypeBit, {"NOP|Var(5.0):Bit||"}},
      {"a bit stays as it is", Var5(kTypeBit), kTypeBit, {"NOP|Var(5.0):Bit||"}},
      {"W to Bit is stored first", NewOpW(), kTypeBit,
       {"MOVE|Addr(4098):Byte|W:Byte|", "NOP|Addr(4098.0):Bit||"}},
      {"Byte to a 3-bit field", Var5(kTypeByte), 3,
       {"BIT AND|Addr(4098):Byte|Const(7):Byte|Var(5):Byte", "NOP|Addr(4098):3Bit||"}},
      {"Byte to a 7-bit field", Var5(kTypeByte), 7,
       {"BIT AND|Addr(4098):Byte|Const(127):Byte|Var(5):Byte", "NOP|Addr(4098):7Bit||"}},
  };
  for (const ConvertCase& c : cases) Run(c);
}

// Constants are converted at compile time, variables through a library call. For the constant 3,
// the bytes 0x80, 0x40, 0, 0 read from the lowest up are 0x4080, or 16512. The range check follows
// truncation, so 300.5 is reported as 300.
TEST_F(ConvertTest, FloatConversions) {
  const uint32_t f2_7 = services.RealToPicFloat(2.7);
  const uint32_t fm2_7 = services.RealToPicFloat(-2.7);
  const uint32_t f300_5 = services.RealToPicFloat(300.5);
  // 3.0 is 0x40400000 in IEEE single precision: exponent byte 0x80, then 0x40, 0, 0.
  const ConvertCase cases[] = {
      {"3 to float at compile time", ConstOf(3, kTypeByte), kTypeFloat, {"NOP|Const(16512)||"}},
      {"2.7 to Byte truncates", ConstOf(f2_7, kTypeFloat), kTypeByte, {"NOP|Const(2):Byte||"}},
      {"-2.7 to SByte truncates toward zero", ConstOf(fm2_7, kTypeFloat), kTypeSByte,
       {"NOP|Const(4294967294):SByte||"}},
      {"300.5 to Byte", ConstOf(f300_5, kTypeFloat), kTypeByte, {"NOP|Const(300):Byte||"},
       kErrConstRange, "300 is not 0..255"},
      {"Word variable to float", Var5(kTypeWord), kTypeFloat,
       {"NOP|Var(5):Word||", "FUNCTION|Const(900):Word|Const(0):Byte|Const(1100):Word",
        "NOP|Var(5):Word||", "End Func|W:Byte|W:Byte|", "NOP|Addr(4097)||"}},
      {"float variable to SWord", Var5(kTypeFloat), kTypeSWord,
       {"NOP|Var(5)||", "FUNCTION|Const(900):Word|Const(0):Byte|Const(1100):Word",
        "NOP|Var(5)||", "End Func|W:Byte|W:Byte|", "NOP|Addr(4098):SWord||"}},
      {"float variable to DWord", Var5(kTypeFloat), kTypeDWord,
       {"NOP|Var(5)||", "FUNCTION|Const(900):Word|Const(0):Byte|Const(1100):Word",
        "NOP|Var(5)||", "End Func|W:Byte|W:Byte|", "NOP|Addr(4097):DWord||"}},
  };
  for (const ConvertCase& c : cases) {
    // What one case interned or made must not carry into the next: the three library-call cases
    // expect the same numbers in their FUNCTION records.
    services.interned.clear();
    services.routines_made.clear();
    Run(c);
  }
  // Signedness picks the routine.
  const std::pair<ConvertCase, std::string> routines[] = {
      {{"SByte to float", Var5(kTypeSByte), kTypeFloat}, "@SITOF"},
      {{"SDWord to float", Var5(kTypeSDWord), kTypeFloat}, "@SLTOF"},
      {{"DWord to float", Var5(kTypeDWord), kTypeFloat}, "@LTOF"},
      {{"float to Word", Var5(kTypeFloat), kTypeWord}, "@FTOI"},
      {{"float to SDWord", Var5(kTypeFloat), kTypeSDWord}, "@FTOSL"},
  };
  // Just the routine is checked here. Going to float the source type selects it, coming from float
  // the target type does. Comparing with a one-element vector also proves that no second routine
  // was made.
  for (const auto& [c, routine] : routines) {
    services.routines_made.clear();
    EXPR_RECORD list = ListWith(c.value);
    Status status;
    ConvertExprType(env, list, c.to, 0, status);
    EXPECT_TRUE(status.ok()) << c.what;
    EXPECT_EQ(services.routines_made, std::vector<std::string>{routine}) << c.what;
  }
}

TEST_F(ConvertTest, FunctionNamesBecomeProgramAddresses) {
  // Function 40 matches pointer type 0x8021, and its address is taken through label 77, the
  // Lab(77) of the expected records.
  services.functions[40] = {0x8021, 77};
  OPERAND function;
  function.Kind = kOpFunct;
  function.Value = 40;
  const ConvertCase cases[] = {
      {"16-bit program address", function, kTypeWord,
       {"Mach Code||Const(98):Byte|Lab(77):Byte", "MOVE|Addr(4100):Byte|W:Byte|",
        "Mach Code||Const(99):Byte|Lab(77):Byte", "NOP|W:Word||"}},
      {"not the program-address type", function, kTypeByte, {"NOP|Funct:Byte||"},
       kErrFunctionIdentifier},
  };
  // The pointer type matches in both cases, so the Byte case can fail only on the target type.
  for (const ConvertCase& c : cases) Run(c, 0x8021);
  // Here the target type is right and the pointer type is not, which gives the other error; the
  // list again keeps the function name.
  Run({"another pointer type", function, kTypeWord, {"NOP|Funct:Byte||"}, kErrTypeConversion},
      0x8022);
  // Makes DWord the program address type in place of Word, so it must come after the cases above.
  // The expected records load the upper, high and low bytes with instructions 112, 98 and 99 into
  // 4099, 4098 and 4097.
  types.large_program_memory = true;
  Run({"32-bit program address", function, kTypeDWord,
       {"MOVE|Addr(4100):Byte|Const(0):Byte|", "Mach Code||Const(112):Byte|Lab(77):Byte",
        "MOVE|Addr(4099):Byte|W:Byte|", "Mach Code||Const(98):Byte|Lab(77):Byte",
        "MOVE|Addr(4098):Byte|W:Byte|", "Mach Code||Const(99):Byte|Lab(77):Byte",
        "MOVE|Addr(4097):Byte|W:Byte|", "NOP|W:DWord||"}},
      0x8021);
}

// The value is a function pointer already, so what matters is that its pointer type, 0x8021, ends
// up in Src2.Value of the last record.
TEST_F(ConvertTest, FunctionPointerTypeIsRecorded) {
  EXPR_RECORD list = ListWith(Var5(kTypeFunctionPointer));
  Status status;
  ConvertExprType(env, list, kTypeFunctionPointer, 0x8021, status);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(list.Last().Src2.Value, 0x8021u);
  EXPECT_EQ(list.Last().Dest.VType, kTypeFunctionPointer);
}

// The two type tables differ in pointer width, one byte against two, so that pointer-dependent
// sizes and ranges are checked both ways.
TEST(TypeTest, SizesRangesAndHelpers) {
  BasicTypeFacts one;
  BasicTypeFacts two;
  two.pointer_bytes = 2;
  one.user_types[30] = {17, false, 0};      // a 17-bit structure: 3 bytes
  one.user_types[31] = {0, false, 30};      // a typedef of it
  one.user_types[32] = {0, true, 0};        // a typedef of a pointer
  struct SizeCase {
    uint16_t type;
    uint16_t one_byte_pointers;
    uint16_t two_byte_pointers;
  } sizes[] = {{0, 0, 0},         {1, 0, 0},     {7, 0, 0},   {8, 1, 1},    {9, 1, 1},
               {10, 2, 2},        {11, 2, 2},    {12, 4, 4},  {13, 4, 4},   {14, 4, 4},
               {15, 2, 2},        {16, 255, 255}, {0x8008, 1, 2}, {0x8030, 1, 2}};
  // Bits and bit fields are expected to have size 0 and void 255. Pointers, 0x8030 to a user type
  // included, take the table's pointer width.
  for (const SizeCase& c : sizes) {
    EXPECT_EQ(TypeSize(one, c.type), c.one_byte_pointers) << c.type;
    EXPECT_EQ(TypeSize(two, c.type), c.two_byte_pointers) << c.type;
  }
  EXPECT_EQ(TypeSize(one, 30), 3);
  EXPECT_EQ(TypeSize(one, 32), 1);

  struct RangeCase {
    uint16_t type;
    bool has;
    int64_t min, max;
  } ranges[] = {{1, true, 0, 255},           {5, true, 0, 255},
                {8, true, 0, 255},           {9, true, -128, 127},
                {10, true, 0, 65535},        {11, true, -32768, 32767},
                {12, true, 0, 4294967295LL}, {13, true, -2147483648LL, 2147483647},
                {14, false, 0, 0},           {0x800F, true, 0, 255},
                {0x800C, false, 0, 0},       {0, false, 0, 0}};
  // The limits are compared just where a range is reported; float, type 0 and 0x800C have none.
  for (const RangeCase& c : ranges) {
    int64_t max = 0, min = 0;
    EXPECT_EQ(TypeRange(one, c.type, max, min), c.has) << c.type;
    if (c.has) {
      EXPECT_EQ(min, c.min) << c.type;
      EXPECT_EQ(max, c.max) << c.type;
    }
  }
  // With two-byte pointers the upper limit of a byte pointer rises to 65535.
  int64_t max = 0, min = 0;
  EXPECT_TRUE(TypeRange(two, 0x8008, max, min));
  EXPECT_EQ(max, 65535);

  struct ConstCase {
    int32_t value;
    uint16_t type;
  } consts[] = {{0, 8},          {255, 8},   {256, 10},       {65535, 10}, {65536, 12},
                {-1, 9},         {-200, 9},  {-255, 9},       {-256, 11},  {-65535, 11},
                {-65536, 13},    {INT32_MIN, 13}, {INT32_MAX, 12}};
  // Negative constants are sorted by magnitude: -255 still gives SByte (9) and -256 gives SWord
  // (11), mirroring the step from 255 to 256.
  for (const ConstCase& c : consts) EXPECT_EQ(TypeForConst(c.value), c.type) << c.value;

  EXPECT_EQ(SignedType(kTypeByte), kTypeSByte);
  EXPECT_EQ(SignedType(kTypeDWord), kTypeSDWord);
  EXPECT_EQ(SignedType(kTypeFloat), kTypeFloat);
  EXPECT_EQ(PointerToType(kTypeWord), 0x800A);
  EXPECT_EQ(PointeeType(0x800A), kTypeWord);
  EXPECT_EQ(PointerWidthType(one), kTypeByte);
  EXPECT_EQ(PointerWidthType(two), kTypeWord);
  // Resolving follows the typedef and writes the structure's own number back, so 31 becomes 30.
  // Type 32 stands for a pointer and 0x801E is a pointer to type 30, so neither counts as a
  // structure.
  uint16_t t = 31;
  EXPECT_TRUE(ResolveTypeIsStruct(one, t));
  EXPECT_EQ(t, 30);
  t = 32;
  EXPECT_FALSE(ResolveTypeIsStruct(one, t));
  t = 0x801E;
  EXPECT_FALSE(ResolveTypeIsStruct(one, t));

  // Two pointers are compatible even with different targets, and Byte goes with Word. Byte with
  // SByte, an integer with a float, and an integer with a pointer are refused.
  EXPECT_TRUE(TypesCompatible(kTypeSWord, kTypeSWord));
  EXPECT_TRUE(TypesCompatible(0x8008, 0x801E));
  EXPECT_TRUE(TypesCompatible(kTypeByte, kTypeWord));
  EXPECT_FALSE(TypesCompatible(kTypeByte, kTypeSByte));
  EXPECT_FALSE(TypesCompatible(kTypeWord, kTypeFloat));
  EXPECT_FALSE(TypesCompatible(kTypeWord, 0x8008));

  // A width of 0 gives the full mask 255, the same as a width of 8.
  const uint8_t masks[] = {255, 1, 3, 7, 15, 31, 63, 127, 255};
  for (uint32_t n = 0; n <= 8; ++n) EXPECT_EQ(BitFieldMask(n), masks[n]) << n;
  // 0x1FFFF has 17 set bits, but the count covers the low 16.
  EXPECT_EQ(CountBits16(0x1FFFF), 16);
  EXPECT_TRUE(IsPowerOfTwo(1));
  EXPECT_TRUE(IsPowerOfTwo(0x80000000u));
  EXPECT_FALSE(IsPowerOfTwo(0));
  EXPECT_FALSE(IsPowerOfTwo(6));
  // Zero gives 0 like one does, and values between powers round down: 9 gives 3.
  EXPECT_EQ(Log2Int(0), 0);
  EXPECT_EQ(Log2Int(1), 0);
  EXPECT_EQ(Log2Int(8), 3);
  EXPECT_EQ(Log2Int(9), 3);
}

}  // namespace
}  // namespace jx::ir
