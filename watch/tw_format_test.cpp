// The output sink and result formatting: cutting, wrapping, the format suffixes and the texts
// of values of each type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "watch/tw_errors.h"
#include "watch/tw_format.h"
#include "watch/tw_sink.h"

namespace jx::watch {
namespace {

// One byte of capacity holds the terminator alone, so an empty text fits and a single letter
// overflows. The byte after it must keep its 'x'.
TEST(OutputSink, CapacityOneTakesNothingAndReportsOverflow) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  OutputSink sink;
  sink.SetOutput(buffer, 1, false, 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_FALSE(sink.Overflowed());
  sink.AppendText("");
  EXPECT_FALSE(sink.Overflowed());
  sink.AppendText("a");
  EXPECT_TRUE(sink.Overflowed());
  EXPECT_EQ(std::string(buffer), "");
  EXPECT_EQ(buffer[1], 'x');
}

// Capacity 6 leaves room for five characters, which "abc" and the line end fill exactly. That is
// not yet an overflow; the next text adds nothing and sets the flag.
TEST(OutputSink, TextIsCutAtCapacityLessOneAndAlwaysTerminated) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  OutputSink sink;
  sink.SetOutput(buffer, 6, true, 0);
  sink.AppendText("abc");
  sink.EndItem();
  EXPECT_FALSE(sink.Overflowed());
  EXPECT_EQ(std::string(buffer), "abc\r\n");
  sink.AppendText("def");
  EXPECT_TRUE(sink.Overflowed());
  EXPECT_EQ(std::string(buffer), "abc\r\n");
  // The first byte past the stated capacity, though still inside the buffer, shows that the sink
  // kept to its limit.
  EXPECT_EQ(buffer[6], 'x');
}

TEST(OutputSink, WrapsBeforeAPieceThatWouldPassTheWidth) {
  char buffer[64];
  OutputSink sink;
  // Width 10: a second piece of six would reach column 12, so it starts a new line, while "cc"
  // after it reaches column 8 and stays.
  sink.SetOutput(buffer, sizeof buffer, false, 10);
  sink.AppendText("aaaaaa");
  sink.AppendText("bbbbbb");
  sink.AppendText("cc");
  EXPECT_EQ(std::string(buffer), "aaaaaa\r\nbbbbbbcc");
  // Without a width everything stays on one line; without the flag no item ends a line.
  sink.SetOutput(buffer, sizeof buffer, false, 0);
  sink.AppendText("aaaaaa");
  sink.EndItem();
  sink.AppendText("bbbbbb");
  EXPECT_EQ(std::string(buffer), "aaaaaabbbbbb");
}

// The cases sit on both sides of each change of form: 0.00001 against 1.5e-7, and 123456789012345
// against 1e15. 0.1f is a float widened to double, so its 15 digits show the float's rounding
// error.
TEST(FloatText, ShortestGeneralFormWithFifteenDigits) {
  const std::pair<double, const char*> cases[] = {
      {1.5, "1.5"},           {-2.75, "-2.75"},      {0, "0"},          {100, "100"},
      {0.1f, "0.100000001490116"}, {1e20, "1E20"},   {1.5e-7, "1.5E-7"}, {0.00001, "0.00001"},
      {123456789012345.0, "123456789012345"},        {1e15, "1E15"},    {-0.5, "-0.5"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(GeneralFloatText(value), text) << value;
}

TEST(EscapedChar, ControlCharactersAndQuotes) {
  // The codes are int rather than uint8_t so that a failure message prints the number and not a
  // raw control character.
  const std::pair<int, const char*> cases[] = {
      {0, "\\0"}, {7, "\\a"}, {8, "\\b"}, {9, "\\t"}, {10, "\\n"}, {11, "\\v"},
      {12, "\\f"}, {13, "\\r"}, {34, "\\\""}, {39, "\\'"}, {65, "A"}, {1, "\x01"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(EscapedChar(static_cast<uint8_t>(code)), text) << code;
}

class Scalars : public ::testing::Test {
 protected:
  std::string Scalar(uint16_t type, uint32_t value, FormatMode mode, unsigned size, int precision = 0) {
    return formatter_.FormatScalar(type, value, mode, size, precision);
  }
  // The order matters: values_ is built on ctx_, and formatter_ on both.
  WatchContext ctx_;
  Values values_{ctx_};
  Formatter formatter_{ctx_, values_};
};

// Values are passed as the 32 bits FormatScalar expects. Type 9 gets all bits set for -1 in
// decimal but 0xFF for hex and binary, where the size decides how many digits appear.
TEST_F(Scalars, EachModeOnEachType) {
  const uint32_t minus_one = 0xFFFFFFFF;
  EXPECT_EQ(Scalar(9, minus_one, FormatMode::kDefault, 1), "-1");
  EXPECT_EQ(Scalar(9, 0xFF, FormatMode::kHex, 1), "0xFF");
  EXPECT_EQ(Scalar(9, 0xFF, FormatMode::kBinary, 1), "11111111");
  EXPECT_EQ(Scalar(10, 0x4D2, FormatMode::kHex, 2), "0x04D2");
  EXPECT_EQ(Scalar(12, 0x12345678, FormatMode::kBinary, 4), "00010010001101000101011001111000");
  EXPECT_EQ(Scalar(12, 1, FormatMode::kBinary, 5), "Binary number is too long.");
  EXPECT_EQ(Scalar(8, 10, FormatMode::kChar, 1), "'\\n'");
  EXPECT_EQ(Scalar(10, 10, FormatMode::kChar, 2), "10");
  // A fixed precision has no effect on an integer type, and on the line before, character mode has
  // none on a two-byte one.
  EXPECT_EQ(Scalar(8, 10, FormatMode::kFixed, 1), "10");
  EXPECT_EQ(Scalar(12, 4000000000u, FormatMode::kDefault, 4), "4000000000");
  EXPECT_EQ(Scalar(13, static_cast<uint32_t>(-70000), FormatMode::kDefault, 4), "-70000");
  // 1.5 as the target stores it: bytes 7F 40 00 00, the first in the low byte.
  EXPECT_EQ(Scalar(14, 0x0000407Fu, FormatMode::kFixed, 4, 2), "1.50");
  EXPECT_EQ(Scalar(14, 0x0000407Fu, FormatMode::kDefault, 4), "1.5");
  EXPECT_EQ(Scalar(3, 5, FormatMode::kDefault, 1), "5");
}

TEST_F(Scalars, StringModeReadsTheTargetUpToZero) {
  // The string starts at address 1 and ends at the zero at address 4, so neither the leading zero
  // nor the 'z' may appear.
  uint8_t ram[16] = {0, 'a', '"', '\n', 0, 'z'};
  ctx_.memory.SetImage(ram, sizeof ram);
  EXPECT_EQ(Scalar(0x8008, 1, FormatMode::kString, 2), "\"a\\\"\\n\"");
  // Address 40 is outside the 16-byte image: the read throws instead of giving a shortened string.
  EXPECT_THROW(Scalar(0x8008, 40, FormatMode::kString, 2), MemoryError);
}

TEST_F(Scalars, SuffixesAndTheirErrors) {
  Operand op;
  op.kind = Operand::kConstant;
  op.type = 8;
  op.value = 65;
  // Each call gets its own buffer and sink, so the texts do not run together; the operand stays
  // the constant 65 throughout.
  auto result = [&](std::string_view suffix, int status = kStatusOk) {
    char buffer[128];
    OutputSink sink;
    sink.SetOutput(buffer, sizeof buffer, false, 0);
    formatter_.FormatResult(op, suffix, status, sink);
    return std::string(buffer);
  };
  EXPECT_EQ(result(""), "65");
  EXPECT_EQ(result("h"), "0x41");
  EXPECT_EQ(result("C"), "'A'");
  EXPECT_EQ(result("b"), "01000001");
  EXPECT_EQ(result(".1"), "65");
  EXPECT_EQ(result("Q"), "Unknown format specifier : Q");
  EXPECT_EQ(result(".2x"), "Wrong preceision value : .2x");
  // The number parses without error and is refused by the precision limit, while ".20" on the next
  // line is the highest value accepted.
  EXPECT_EQ(result(".999999999"), "Wrong preceision value : .999999999");
  EXPECT_EQ(result(".20"), "65");
  // With an error status the operand is ignored, although it still holds 65.
  EXPECT_EQ(result("", 12), "ERROR #12 : Undefined identifier");
  EXPECT_EQ(result("", 65), "ERROR #65 : Divide by zero");
}

}  // namespace
}  // namespace jx::watch
