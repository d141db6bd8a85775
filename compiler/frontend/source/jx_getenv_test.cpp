/*
 * Checks the GETENV answers at two levels. The first tests call GetenvValue directly, with a fake
 * part and with no part at all, and so need no source file. The last one compiles short sources,
 * so that argument parsing, macro expansion, #if evaluation and error positions are covered as
 * well. The fake part is attached through ctx.host.device before anything is asked.
 */
#include "compiler/frontend/source/jx_getenv.h"

#include <gtest/gtest.h>

#include "compiler/frontend/source/jx_frontend_testing.h"

namespace jx::fe {
namespace {

using testing::Join;
using testing::SourceTree;
using testing::Tokens;

// A part with distinct numbers everywhere, so that a swapped accessor shows.
class FakeDevice : public EmptyDeviceFacts {
 public:
  std::string DeviceName() const override { return "PIC18F452"; }
  // Covers the three states: HS is set, XT is known but not set, and any other name is unknown.
  int FuseIsSet(std::string_view k) const override { return k == "HS" ? 2 : k == "XT" ? 1 : 0; }
  uint32_t GetIdValue() const override { return 0x1234; }
  uint8_t FindInterruptByName(std::string_view n) const override { return n == "RDA" ? 5 : 255; }
  uint32_t ClockHz() const override { return 20000000; }
  uint32_t GetScratchAddress() const override { return 0x10; }
  uint32_t StackLimit() const override { return 31; }
  uint32_t GetRomSize() const override { return 16384; }
  uint32_t GetDataEepromSize16() const override { return 16; }
  // Each module answers 100 plus its enum value, so the expected numbers depend on the order of
  // DeviceModule; inserting a module in the middle shifts them.
  uint32_t ModuleValue(DeviceModule m) const override { return 100 + static_cast<uint32_t>(m); }
  uint32_t GetComparatorKind() const override { return 3; }
  std::string GetVrefKindText() const override { return "Type 2"; }
  // Only units 1 and 2 exist, so CCP3 is a well-formed query with answer 0.
  uint32_t DeviceHasCcp(int n) const override { return n <= 2 ? 1 : 0; }
  // Answers for any unit, so the zeros expected for CCPR0 and CCPR6 can only come from the range
  // check in GetenvValue.
  uint32_t GetCcpControlAddress(int n) const override { return 0xFB0 + static_cast<uint32_t>(n); }
  bool IsIcdMode() const override { return true; }
  uint32_t GetAdcChannelCount() const override { return 8; }
  uint32_t GetAdcResolution() const override { return 10; }
  uint32_t GetFlashAccessKind() const override { return 2; }
  uint32_t GetFlashWriteSize() const override { return 8; }
  uint32_t GetFlashEraseSize() const override { return 64; }
  // Only port B exists; PIN:C0 therefore gets address 0, while PIN:L0 and PIN:B8 fail on their
  // letter or digit before the device is asked.
  uint32_t PortAddressOfLetter(char l) const override { return l == 'B' ? 0xF81 : 0; }
  bool PortPinExists(uint32_t port, int bit) const override { return port == 0xF81 && bit < 8; }
};

TEST(Getenv, AnswersFromTheDeviceAndTheBuild) {
  CompileContext ctx;
  FakeDevice device;
  ctx.host.device = &device;
  // Some answers are computed: UART is 108 + 109 = 217, SFR:CCPR1 is 0xFB0 + 1 + 1 = 4018, and ID
  // 0x1234 is printed as decimal 4660. TIMER0 is a constant 1 that does not come from the device.
  struct Case {
    const char* query;
    const char* answer;
  } cases[] = {
      {"FUSE_SET:HS", "1"},      {"FUSE_SET:XT", "0"},       {"FUSE_VALID:XT", "1"},
      {"FUSE_VALID:LP", "0"},    {"ID", "4660"},             {"INT:RDA", "1"},
      {"INT:EXT9", "0"},         {"DEVICE", "\"PIC18F452\""}, {"CLOCK", "20000000"},
      {"SCRATCH", "16"},         {"STACK", "31"},            {"PROGRAM_MEMORY", "32768"},
      {"DATA_EEPROM", "256"},    {"SPI", "100"},             {"USB", "101"},
      {"CAN", "102"},            {"I2C_SLAVE", "103"},       {"I2C_MASTER", "104"},
      {"PSP", "105"},            {"AUART", "106"},           {"LCD", "107"},
      {"UART", "217"},           {"TIMER1", "110"},          {"TIMER2", "111"},
      {"TIMER3", "112"},         {"TIMER0", "1"},            {"COMP", "1"},
      {"VREF", "1"},             {"CCP1", "1"},              {"CCP3", "0"},
      {"CCP12", "0"},            {"ICD", "1"},               {"ADC_CHANNELS", "8"},
      {"ADC_RESOLUTION", "10"},  {"READ_PROGRAM", "1"},      {"FLASH_WRITE_SIZE", "8"},
      {"FLASH_ERASE_SIZE", "64"}, {"BYTES_PER_ADDRESS", "1"}, {"BITS_PER_INSTRUCTION", "16"},
      {"SFR:CCPR1", "4018"},     {"SFR:CCPR5", "4022"},      {"SFR:CCPR0", "0"},
      {"SFR:CCPR6", "0"},        {"PIN:B7", "1"},            {"PIN:B8", "0"},
      {"PIN:C0", "0"},           {"PIN:L0", "0"},            {"VERSION", "3.230"},
      {"VERSION_STRING", "\"3.230\""}, {"NO_SUCH_THING", "0"},
  };
  for (const Case& c : cases) {
    std::string value;
    GetenvValue(ctx, c.query, value);
    EXPECT_EQ(value, c.answer) << c.query;
  }
  // The 14-bit build counts program memory in words.
  ctx.host.build.program_memory_in_bytes = false;
  // Changed together with the flag above, but the two traits are independent: each query reads
  // only its own.
  ctx.host.build.bytes_per_address = 2;
  std::string value;
  GetenvValue(ctx, "PROGRAM_MEMORY", value);
  EXPECT_EQ(value, "16384");
  GetenvValue(ctx, "BYTES_PER_ADDRESS", value);
  EXPECT_EQ(value, "2");
}

// A context with no device attached still answers: numbers are 0, and DEVICE is an empty string
// literal, quotes included, so it remains valid source text.
TEST(Getenv, WithoutADeviceEveryDeviceAnswerIsEmpty) {
  CompileContext ctx;
  std::string value;
  GetenvValue(ctx, "PROGRAM_MEMORY", value);
  EXPECT_EQ(value, "0");
  GetenvValue(ctx, "DEVICE", value);
  EXPECT_EQ(value, "\"\"");
  // The fallback's reference text has to be "None" for this to answer 0, since any other text
  // counts as present.
  GetenvValue(ctx, "VREF", value);
  EXPECT_EQ(value, "0");
}

// Each case gives the source, the tokens left for the parser and the error text. A failed call
// produces no token of its own; what follows in the expected list is the rest of the source,
// scanned from where the call stopped. In the last case the leftover quote after CK opens a new
// string that holds the parenthesis.
TEST(Getenv, CallsInSourceAndInDirectives) {
  struct Case {
    const char* source;
    const char* tokens;
    const char* err;
  } cases[] = {
      {"GETENV(\"stack\")", "num:31", ""},
      {"GETENV ( \"DEVICE\" ) ;", "str:PIC18F452 ;", ""},
      {"#if GETENV(\"UART\") > 200 && GETENV(\"VERSION\") > 3.1\nyes\n#endif", "id:YES", ""},
      {"#define Q GETENV(\"CLOCK\")\nQ", "num:20000000", ""},
      {"GETENV(STACK)", "id:STACK )",
       "*** Error 27 \"<dir>/main.c\" Line 1(0,7): Expression must evaluate to a constant\r\n"},
      {"GETENV(\"STACK\" x", "id:X",
       "*** Error 32 \"<dir>/main.c\" Line 1(0,15): Expecting a , or )\r\n"},
      // This row is placed at the token before the error position.
      {"GETENV(\"STA\nCK\")", "id:CK str:)",
       "*** Error 6 \"<dir>/main.c\" Line 1(0,1): String too long\r\n"},
  };
  for (const Case& c : cases) {
    SourceTree tree("getenv");
    CompileContext ctx;
    FakeDevice device;
    ctx.host.device = &device;
    // The device is attached before this call because the set-up already scans the first token,
    // and that token may be the GETENV itself.
    ASSERT_EQ(testing::Setup(ctx, tree.Write("main.c", c.source)), kNoError);
    // Tokens must run before FinishErr, since reading the source is what raises the errors.
    EXPECT_EQ(Join(Tokens(ctx)), c.tokens) << c.source;
    std::string err = testing::FinishErr(ctx, tree.Dir());
    // The summary line begins with six blanks, so cutting from there leaves only the messages to
    // compare.
    if (size_t s = err.find("      "); s != std::string::npos) err.erase(s);
    EXPECT_EQ(err, c.err) << c.source;
  }
}

}  // namespace
}  // namespace jx::fe
