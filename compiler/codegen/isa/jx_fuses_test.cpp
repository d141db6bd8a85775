/*
 * Checks the list tokenizer, the fuse words and the ID words against a PIC18F452 test device and
 * temporary files. The fuse tests share a fixture that selects the device on construction, so they
 * start from its erased words; several then change the fuse table or the ICD settings and select
 * the device again. The ID tests use their own FuseState objects, mostly with the words preset to
 * 9, so that a word left alone can be told from one set to 0.
 */
#include "compiler/codegen/isa/jx_fuses.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/testsupport/jx_golden.h"
#include "compiler/codegen/isa/isa_tool_runner.h"
#include "compiler/codegen/isa/pic18f452_test_device.h"

namespace jx::codegen {
namespace {

// TEXT is taken by value because the tokenizer consumes it.
std::vector<std::string> Words(std::string text) {
  std::vector<std::string> words;
  std::string word;
  while (NextListWord(word, text)) words.push_back(word);
  return words;
}

TEST(NextListWord, SplitsAndCleansWords) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Words("HS,NOWDT , NOPROTECT"), (V{"HS", "NOWDT", "NOPROTECT"}));
  // A blank inside a word does not split it.
  EXPECT_EQ(Words("  hs,\tno wdt"), (V{"HS", "NOWDT"}));
  EXPECT_EQ(Words("A,,B"), (V{"A", "", "B"}));
  EXPECT_EQ(Words("A,"), (V{"A"}));
  // The bytes 0x80 and 0xFF are dropped. The letters y and z are no hexadecimal digits, so they
  // end the escapes before them.
  EXPECT_EQ(Words("x\x80y\xffz"), (V{"XYZ"}));
  EXPECT_EQ(Words(""), V{});
  EXPECT_EQ(Words(" \t\r\n"), V{});
  std::string text = "ONE, TWO";
  std::string word;
  ASSERT_TRUE(NextListWord(word, text));
  // The blank after the comma stays until the next call trims it.
  EXPECT_EQ(text, " TWO");
}

class FusesTest : public ::testing::Test {
 protected:
  // Init runs in the constructor body, when all three members already exist.
  FusesTest() : device_(test::Pic18f452TestDevice()) { Init(); }
  void Init() { fuses_.InitFusesForDevice(device_, runs_); }
  IsaStatus Apply(std::string text) {
    IsaStatus status;
    fuses_.ApplyFuses(text, device_, status);
    // The whole list must be consumed, even when it holds an unknown keyword.
    EXPECT_EQ(text, "");
    return status;
  }

  IsaTableDevice device_;
  FuseState fuses_;
  RomByteRuns runs_;
};

TEST_F(FusesTest, DeviceSelectionStartsFromTheErasedWords) {
  IsaStatus status;
  // The byte run and the ID mode give the second selection something to clear.
  runs_.AddRomByteRun(0xF00000, 1, status);
  fuses_.IdMode = kIdGiven;
  Init();
  EXPECT_TRUE(runs_.runs().empty());
  EXPECT_EQ(fuses_.IdMode, kIdNone);
  EXPECT_FALSE(fuses_.FusesGiven);
  // Index 0 and the words 8 to 10, which this part does not have, stay 0.
  const uint16_t erased[] = {0, 0x2700, 0x0F0F, 0x0100, 0x0085, 0xC00F, 0xE00F, 0x400F, 0, 0, 0};
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(fuses_.ConfigWords[i], erased[i]) << i;
}

TEST_F(FusesTest, KeywordsChangeOnlyTheirBits) {
  EXPECT_TRUE(Apply("HS,NOWDT , NOPROTECT").ok());
  EXPECT_TRUE(fuses_.FusesGiven);
  // HS clears 0x0500 of the erased 0x2700.
  EXPECT_EQ(fuses_.ConfigWords[1], 0x2200);
  EXPECT_EQ(fuses_.ConfigWords[2], 0x0E0F);
  EXPECT_EQ(fuses_.ConfigWords[5], 0xC00F);
  EXPECT_TRUE(Apply("put,wdt32").ok());
  EXPECT_EQ(fuses_.ConfigWords[1], 0x2200);
  // The second list builds on the first: NOWDT's bit 0x0100 stays clear, and the two new keywords
  // clear 0x0401 between them.
  EXPECT_EQ(fuses_.ConfigWords[2], 0x0A0E);
  EXPECT_EQ(fuses_.FuseIsSet("HS", device_), 2);
  EXPECT_EQ(fuses_.FuseIsSet("XT", device_), 1);
  EXPECT_EQ(fuses_.FuseIsSet("NOWDT", device_), 2);
  EXPECT_EQ(fuses_.FuseIsSet("WDT", device_), 1);
  EXPECT_EQ(fuses_.FuseIsSet("FOO", device_), 0);
}

TEST_F(FusesTest, UnknownKeywordIsReportedAndTheRestStillApplies) {
  IsaStatus status = Apply("HS,FOO,NOWDT");
  EXPECT_EQ(status.code, kErrorUnknownFuse);
  EXPECT_EQ(status.tag, " \"FOO\"");
  EXPECT_EQ(fuses_.ConfigWords[1], 0x2200);
  EXPECT_EQ(fuses_.ConfigWords[2], 0x0E0F);

  // An empty word between commas is no keyword, even where the fuse table has unnamed slots.
  device_.fuses.push_back({"", 0xFFFF, 0x0000, 1});
  // This list gives XT and one empty word; after the last comma nothing is left.
  status = Apply("XT,,");
  EXPECT_EQ(status.code, kErrorUnknownFuse);
  EXPECT_EQ(status.tag, " \"\"");
  // Had the unnamed slot matched, its mask 0xFFFF and value 0 would have cleared word 1.
  EXPECT_EQ(fuses_.ConfigWords[1], 0x2100);
}

TEST_F(FusesTest, SwapAndParAreFlagsUnlessThePartNamesThem) {
  EXPECT_TRUE(Apply("SWAP,PAR").ok());
  EXPECT_TRUE(fuses_.SwapConfigBytes);
  EXPECT_TRUE(fuses_.RomTopWordFlag);

  device_.fuses.push_back({"SWAP", 0x0001, 0x0000, 3});
  // Selecting the device again clears the flags set by the first half of the test.
  Init();
  EXPECT_FALSE(fuses_.SwapConfigBytes);
  EXPECT_TRUE(Apply("SWAP").ok());
  EXPECT_FALSE(fuses_.SwapConfigBytes);
  // Bit 0 of word 3 was clear already, so the proof that the fuse was used is the flag that stays
  // false.
  EXPECT_EQ(fuses_.ConfigWords[3], 0x0100);
}

TEST_F(FusesTest, KeywordsOfNoConfigurationWordChangeNothing) {
  // Indexes 0 and 11 lie just outside the valid range on either side. The keywords still count as
  // known, so the status stays ok.
  device_.fuses.push_back({"WORDZERO", 0xFFFF, 0x0000, 0});
  device_.fuses.push_back({"WORDELEVEN", 0xFFFF, 0x0000, 11});
  Init();
  const std::vector<uint16_t> before(std::begin(fuses_.ConfigWords), std::end(fuses_.ConfigWords));
  EXPECT_TRUE(Apply("WORDZERO,WORDELEVEN").ok());
  EXPECT_EQ(std::vector<uint16_t>(std::begin(fuses_.ConfigWords), std::end(fuses_.ConfigWords)),
            before);
  EXPECT_EQ(fuses_.FuseIsSet("WORDELEVEN", device_), 0);
}

// Word 4 starts at 0x0085. NOLVP clears 0x04, giving 0x0081; ICD mode then clears 0x80 as well,
// giving 0x0001.
TEST_F(FusesTest, DebuggerBit) {
  struct Case {
    bool has_debug_keyword;
    bool icd_mode;
    std::string list;
    uint16_t word4;
  } cases[] = {
      {true, true, "NODEBUG", 0x0005},   // ICD mode clears the enable bit (active low)
      {true, false, "DEBUG", 0x0005},    // the part's keyword value (0) is ORed: no change
      {true, false, "NODEBUG", 0x0085},
      {false, false, "NOLVP", 0x0081},   // built-in fallback: word 4, 0x80 ORed
      {false, true, "NOLVP", 0x0001},
  };
  for (const Case& c : cases) {
    // A fresh device is needed for each case, because an earlier one may have erased fuses from
    // the table.
    device_ = test::Pic18f452TestDevice();
    // The search also matches NODEBUG, so neither keyword is left and the built-in fallback
    // applies.
    if (!c.has_debug_keyword)
      std::erase_if(device_.fuses, [](const IsaFuseSlot& s) { return s.name.find("DEBUG") != std::string::npos; });
    device_.icd_mode = c.icd_mode;
    Init();
    EXPECT_TRUE(Apply(c.list).ok());
    EXPECT_EQ(fuses_.ConfigWords[4], c.word4) << c.list << " icd " << c.icd_mode;
  }
  // Parts without a debugger style leave the bit alone.
  device_ = test::Pic18f452TestDevice();
  device_.icd_support = false;
  device_.icd_mode = true;
  Init();
  EXPECT_TRUE(Apply("DEBUG").ok());
  // Here the DEBUG keyword itself clears 0x80. Without ICD support ApplyFuses returns before the
  // debugger step, so icd_mode has no effect.
  EXPECT_EQ(fuses_.ConfigWords[4], 0x0005);
}

TEST_F(FusesTest, NoXinstIsAppliedAtDeviceSelection) {
  device_.fuses.push_back({"XINST", 0x0040, 0x0040, 4});
  device_.fuses.push_back({"NOXINST", 0x0040, 0x0000, 4});
  Init();
  EXPECT_EQ(fuses_.ConfigWords[4] & 0x40, 0);
  // The flag stays false although selection passes NOXINST through ApplyFuses.
  EXPECT_FALSE(fuses_.FusesGiven);
}

// A 9 in words marks an ID word that must stay untouched, and left holds the words remaining in
// the text, joined without commas.
struct IdCase {
  const char* text;
  uint8_t status;
  uint8_t mode;
  uint16_t words[4];
  const char* left;
};

TEST(ParseIdDirective, Forms) {
  // Negative numbers keep their sign in the remainder, so "-5" ends as 0xFFFB. In a list 0xFFFFF
  // is cut to 16 bits. After the bad word in "1,zz,3" the third number is still stored.
  const IdCase cases[] = {
      {"0x1234", kStatusOk, kIdGiven, {1, 2, 3, 4}, ""},
      {"1,2,3,4", kStatusOk, kIdGiven, {1, 2, 3, 4}, ""},
      {"5", kStatusOk, kIdGiven, {0, 0, 0, 5}, ""},
      {"$ABCD", kStatusOk, kIdGiven, {0xA, 0xB, 0xC, 0xD}, ""},
      {"4660", kStatusOk, kIdGiven, {1, 2, 3, 4}, ""},
      {"0x10000", kStatusOk, kIdGiven, {0, 0, 0, 0}, ""},
      {"-5", kStatusOk, kIdGiven, {0, 0, 0, 0xFFFB}, ""},
      {"0x1234,0xFFFFF", kStatusOk, kIdGiven, {0x1234, 0xFFFF, 9, 9}, ""},
      {"1,2,3,4,5", kStatusOk, kIdGiven, {1, 2, 3, 4}, "5"},
      {"1,zz,3", kErrorNumberExpected, kIdGiven, {1, 9, 3, 9}, ""},
      {"zz", kErrorNumberExpected, kIdGiven, {9, 9, 9, 9}, ""},
      {"0x", kErrorNumberExpected, kIdGiven, {9, 9, 9, 9}, ""},
      {"12ab", kErrorNumberExpected, kIdGiven, {9, 9, 9, 9}, ""},
      {"CHECKSUM", kStatusOk, kIdChecksum, {9, 9, 9, 9}, ""},
      {"checksum_program", kStatusOk, kIdChecksumProgram, {9, 9, 9, 9}, ""},
      // What the ID words have no place for stays in the text for the directive to refuse.
      {"CHECKSUM, 5", kStatusOk, kIdChecksum, {9, 9, 9, 9}, "5"},
      {"1,2,3,4,5,6", kStatusOk, kIdGiven, {1, 2, 3, 4}, "56"},
      {"   ", kStatusOk, kIdNone, {9, 9, 9, 9}, ""},
  };
  for (const IdCase& c : cases) {
    FuseState fuses;
    for (uint16_t& w : fuses.IdWords) w = 9;
    std::string text = c.text;
    IsaStatus status;
    fuses.ParseIdDirective(text, status);
    EXPECT_EQ(status.code, c.status) << c.text;
    EXPECT_EQ(fuses.IdMode, c.mode) << c.text;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(fuses.IdWords[k], c.words[k]) << c.text << " word " << k;
    // The leftover is read from a copy with the tokenizer, so blanks before it do not matter.
    std::string left = text;
    std::string word;
    std::string rest;
    while (NextListWord(word, left)) rest += word;
    EXPECT_EQ(rest, c.left) << c.text;
  }
  FuseState fuses;
  std::string text = "0x1234";
  IsaStatus status;
  fuses.ParseIdDirective(text, status);
  // The four digits join again: 4096 + 512 + 48 + 4 is 0x1234.
  EXPECT_EQ(fuses.GetIdValue(), 0x1234);
}

TEST(ParseIdDirective, NumberFromAFile) {
  const std::string folder = jx::test::MakeTempDir("isa-id");
  test::WriteText(folder + "/Serial Number.txt", "  0x4321\n");
  test::WriteText(folder + "/bad.txt", "abc");
  test::WriteText(folder + "/empty.txt", "");
  // The tenth 7 takes the number past 0x7FFFFFFF, so it is refused as a number although the file
  // can be read.
  test::WriteText(folder + "/long.txt", std::string(100000, '7'));
  std::filesystem::create_directory(folder + "/folder");
  // Opening a pipe for reading normally blocks until a writer appears, so a wrong file check would
  // hang this test.
  ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0600), 0);
  struct Case {
    const char* text;
    uint8_t status;
    uint16_t word0;
  } cases[] = {
      {"\"Serial Number.txt\"", kStatusOk, 4},
      {"\"serial number.TXT\"", kStatusOk, 4},  // found despite the letter case
      {"\"missing.txt\"", kErrorFileOpen, 9},
      {"\"bad.txt\"", kErrorNumberExpected, 9},
      {"\"empty.txt\"", kErrorNumberExpected, 9},
      {"\"long.txt\"", kErrorNumberExpected, 9},
      {"\"folder\"", kErrorFileOpen, 9},
      {"\"pipe\"", kErrorFileOpen, 9},  // never opened, so nothing waits for a writer
  };
  for (const Case& c : cases) {
    FuseState fuses;
    for (uint16_t& w : fuses.IdWords) w = 9;
    std::string text = c.text;
    IsaStatus status;
    fuses.ParseIdDirective(text, status, folder);
    EXPECT_EQ(status.code, c.status) << c.text;
    // The mode is expected even in the failing cases, because it is set before the file is looked
    // up.
    EXPECT_EQ(fuses.IdMode, kIdFromFile) << c.text;
    EXPECT_EQ(fuses.IdWords[0], c.word0) << c.text;
  }
  FuseState fuses;
  std::string text = "\"" + folder + "/Serial Number.txt\"";
  IsaStatus status;
  // The name already holds the full path, so the base folder, which does not exist, must not be
  // put in front of it.
  fuses.ParseIdDirective(text, status, "/nonexistent");
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(fuses.GetIdValue(), 0x4321);
  // The stored name keeps its blank and its letter case.
  EXPECT_EQ(fuses.IdFileName, folder + "/Serial Number.txt");
}

}  // namespace
}  // namespace jx::codegen
