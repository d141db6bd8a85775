// The calibration converter: its word and constant texts, the reader's messages for damaged or
// foreign files, and the `#rom` lines compiled by the staged Tavc into a HEX file that holds the
// source file's words at their addresses.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "common/hex/jx_hex_record.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_hex_size.h"
#include "common/testsupport/jx_tools.h"
#include "ide/tools/calibration/jxw_gcal.h"
#include "ide/tools/calibration/jxwgcal_tool.h"
#include "ide/tools/jxw_tools_test_support.h"

namespace jx::jxw {
namespace {

// A data record at byte address ADDRESS holding WORDS low byte first, as programmers write them.
std::string WordRecord(uint16_t address, std::vector<uint16_t> words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) bytes.push_back(static_cast<uint8_t>(w)), bytes.push_back(static_cast<uint8_t>(w >> 8));
  return hex::FormatRecord(hex::kData, address, bytes) + "\r\n";
}

TEST(Calibration, WordsAndConstants) {
  EXPECT_EQ(FormatCalWord(0x1A50C), "A50C");
  EXPECT_EQ(FormatCalWord(0x3F), "003F");
  EXPECT_EQ(FormatCalConstant(1.5), " 1.5000000E+00");
  EXPECT_EQ(FormatCalConstant(-0.000123456789), "-1.2345678E-04") << "digits past the eighth are cut, not rounded";
  EXPECT_EQ(FormatCalConstant(0.0), " 0.0000000E+00");
  EXPECT_EQ(FormatCalConstant(6.02e23), " 6.0200000E+23");
  // The layout moves the sign from bit 23 to bit 31: 1.5 is 0x3FC00000 as an IEEE single.
  const uint32_t ieee = 0x3FC00000;
  const uint32_t cal = (ieee >> 23 & 0xFF) << 24 | (ieee >> 31) << 23 | (ieee & 0x7FFFFF);
  EXPECT_EQ(CalFloatToReal(cal), 1.5);
  const float minus = -2.75f;
  uint32_t bits;
  std::memcpy(&bits, &minus, sizeof bits);
  EXPECT_EQ(CalFloatToReal((bits >> 23 & 0xFF) << 24 | 1u << 23 | (bits & 0x7FFFFF)), -2.75);
}

TEST(Calibration, ReadsTheWindowLowByteFirst) {
  std::vector<uint16_t> words;
  std::string error;
  // MOVLW 0xA5 (0x0CA5) at word 0x1FF.
  ASSERT_TRUE(ReadCalibrationWords(":0203FE00A50C4C\r\n:00000001FF\r\n", CalibrationWindow(CalDevice::kIs512), words,
                                   &error))
      << error;
  EXPECT_EQ(CalibrationIncludeText(CalDevice::kIs512, words), "#rom 0x1ff={0x0CA5}\r\n");
  // A word given twice with the same value is the word.
  const std::string twice = WordRecord(0x7FE, {0x3412}) + WordRecord(0x7FE, {0x3412});
  ASSERT_TRUE(ReadCalibrationWords(twice, CalibrationWindow(CalDevice::kIs1024), words, &error)) << error;
  EXPECT_EQ(CalibrationIncludeText(CalDevice::kIs1024, words), "#rom 0x3ff={0x3412}\r\n");

  // The 14000's 64 RETLW words: five lines of four, the constants from their low bytes.
  std::vector<uint16_t> retlw;
  for (uint16_t k : {0x12, 0x56, 0x78, 0x9A, 0x7F, 0x40, 0x00, 0x00, 0x80, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x0F, 0xA0, 0x12, 0x34})
    retlw.push_back(static_cast<uint16_t>(0x3400 | k));
  std::string file = WordRecord(0x1F80, {retlw.begin(), retlw.begin() + 8}) +
                     WordRecord(0x1F90, {retlw.begin() + 8, retlw.end()}) + ":00000001FF\r\n";
  ASSERT_TRUE(ReadCalibrationWords(file, CalibrationWindow(CalDevice::kIs14000), words, &error)) << error;
  ASSERT_EQ(words.size(), 64u);
  EXPECT_EQ(CalibrationIncludeText(CalDevice::kIs14000, words),
            "#rom 0x0FC0={0x3412,0x3456,0x3478,0x349A} // Kref=" + FormatCalConstant(CalFloatToReal(0x1256789A)) +
                "\r\n"
                "#rom 0x0FC4={0x347F,0x3440,0x3400,0x3400} // Kbg= 1.5000000E+00\r\n"
                "#rom 0x0FC8={0x3480,0x3420,0x3400,0x3400} // Ktherm= 2.5000000E+00\r\n"
                "#rom 0x0FCC={0x3400,0x3400,0x3400,0x3400} // Ktc= 0.0000000E+00\r\n"
                "#rom 0x0FD0={0x340F,0x34A0,0x3412,0x3434} // Fosc=13327, Twdt=13330\r\n");
}

TEST(Calibration, DamagedForeignAndEmptyFilesNameTheirLine) {
  struct Case {
    const char* text;
    CalDevice device;
    const char* message;
  } cases[] = {
      {"; read by the programmer\r\n:0203FE00A50C4D\r\n", CalDevice::kIs512, "Line 2: record checksum is wrong"},
      {":0203FE00A50C\r\n", CalDevice::kIs512, "Line 1: record length does not match its byte count"},
      {":020000000C0CE6\r\n:0207FE00A50C48\r\n", CalDevice::kIs512,
       "Line 2: address 0x03FF lies outside the memory of the parts chosen (program words up to 0x1FF); the file is "
       "for another part"},
      {":020000000C0CE6\r\n:00000001FF\r\n", CalDevice::kIs512,
       "The file holds no calibration words (program words 0x01FF)"},
      {"", CalDevice::kIs14000, "The file holds no calibration words (program words 0x0FC0-0x0FFF)"},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> words;
    std::string error;
    EXPECT_FALSE(ReadCalibrationWords(c.text, CalibrationWindow(c.device), words, &error)) << c.text;
    EXPECT_EQ(error, c.message);
  }
  // A 12-bit part's ID words after program memory and its configuration word belong to it.
  std::vector<uint16_t> words;
  std::string error;
  EXPECT_TRUE(ReadCalibrationWords(WordRecord(0x3FE, {0x0C40}) + WordRecord(0x400, {1, 2, 3, 4}) +
                                       WordRecord(0x1FFE, {0x0FEA}),
                                   CalibrationWindow(CalDevice::kIs512), words, &error))
      << error;
}

TEST(Calibration, CommandLineWritesTheIncludeFile) {
  const std::string dir = jx::test::MakeTempDir("gcal-cli");
  std::ofstream(dir + "/part.hex") << WordRecord(0xFFE, {0x0C7E}) << ":00000001FF\r\n";
  std::ostringstream err;
  EXPECT_EQ(RunJxwGcal({"--device", "2048", dir + "/part.hex", dir + "/cal.h"}, err), 0) << err.str();
  EXPECT_EQ(jx::test::ReadText(dir + "/cal.h"), "#rom 0x7ff={0x0C7E}\r\n");
  std::ofstream(dir + "/cal.h") << "kept";
  EXPECT_EQ(RunJxwGcal({dir + "/part.hex", dir + "/cal.h"}, err), 1);
  EXPECT_NE(err.str().find("the file is for another part"), std::string::npos) << err.str();
  EXPECT_EQ(jx::test::ReadText(dir + "/cal.h"), "kept") << "a failed conversion leaves the old file";
  EXPECT_EQ(RunJxwGcal({dir + "/missing.hex", dir + "/cal.h"}, err), 1);
  EXPECT_NE(err.str().find("Can not open input file " + dir + "/missing.hex: No such file or directory"), std::string::npos)
      << err.str();
  // The output file's error names the file and the system's reason.
  EXPECT_EQ(RunJxwGcal({"--device", "2048", dir + "/part.hex", "/dev/full"}, err), 1);
  EXPECT_NE(err.str().find("No space left on device"), std::string::npos) << err.str();
  EXPECT_EQ(RunJxwGcal({"--device", "2048", dir + "/part.hex", dir + "/gone/cal.h"}, err), 1);
  EXPECT_NE(err.str().find(dir + "/gone"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("No such file or directory"), std::string::npos) << err.str();
  EXPECT_EQ(RunJxwGcal({"--device", "4096", "a", "b"}, err), 2);
  EXPECT_EQ(RunJxwGcal({"a"}, err), 2);
}

// Two records that give a calibration word different values: the staged program names both lines
// and writes nothing, as the image disassembler and the programmer refuse such a file.
TEST(Calibration, ConflictingRecordsAreRefused) {
  const std::string dir = jx::test::MakeTempDir("gcal-overlap");
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {WordRecord(0x7FE, {0x3412}) + WordRecord(0x7FE, {0x3499}) + ":00000001FF\r\n",
       "Overlapping record with other data in line 2: address 0x007FE was given 0x12 in line 1, this record gives "
       "0x99"},
      // The second record starts a byte earlier and reaches into the word with another high byte.
      {WordRecord(0x7FE, {0x3412}) + hex::FormatRecord(hex::kData, 0x7FD, std::vector<uint8_t>{0xFF, 0x12, 0x35}) +
           "\r\n:00000001FF\r\n",
       "Overlapping record with other data in line 2: address 0x007FF was given 0x34 in line 1, this record gives "
       "0x35"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir + "/part.hex") << c.text;
    std::ofstream(dir + "/cal.h") << "kept";
    const jx::test::ToolRun run = jx::test::RunTool({std::string(JX_STAGE_DIR) + "/jxwgcal", "--device", "1024",
                                                     dir + "/part.hex", dir + "/cal.h"},
                                                    dir + "/gcal.log");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(jx::test::ReadText(dir + "/cal.h"), "kept");
  }
}

// The include file compiled into a program puts each calibration word where the programmer read
// it: the compiler's HEX holds the source HEX's bytes at the same addresses.
TEST(Calibration, RomLinesCompileToTheSourceWords) {
  struct Case {
    const char* part;
    const char* header;
    const char* option;
    CalDevice device;
    uint16_t byte_address;
    uint16_t word;
  } cases[] = {
      {"PIC12F508", "12F508.h", "+FB", CalDevice::kIs512, 0x3FE, 0x0CA5},
      {"PIC16F84A", "16F84A.h", "+FM", CalDevice::kIs1024, 0x7FE, 0x3412},
      {"PIC16F628A", "16F628A.h", "+FM", CalDevice::kIs2048, 0xFFE, 0x3480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    const std::string dir = jx::test::MakeTempDir("gcal-compile");
    const std::string source_hex = WordRecord(0x0000, {0x0000}) + WordRecord(c.byte_address, {c.word}) + ":00000001FF\r\n";
    std::ofstream(dir + "/read.hex") << source_hex;
    std::string error;
    ASSERT_TRUE(ConvertCalibration(dir + "/read.hex", dir + "/cal.h", c.device, &error)) << error;
    std::ofstream(dir + "/prog.c") << "#include <" << c.header << ">\n#include \"cal.h\"\nvoid main() {\n}\n";
    const jx::test::ToolRun run = jx::test::RunTool({test::StagedTavc(), c.option, "prog.c"}, dir + "/tavc.log", dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const auto compiled = jx::test::HexBytes(jx::test::ReadText(dir + "/prog.hex")).value_or(std::map<uint32_t, uint8_t>{});
    const auto source = jx::test::HexBytes(source_hex).value_or(std::map<uint32_t, uint8_t>{});
    for (uint32_t a : {uint32_t{c.byte_address}, uint32_t{c.byte_address} + 1u}) {
      ASSERT_TRUE(compiled.count(a)) << "byte 0x" << std::hex << a;
      EXPECT_EQ(compiled.at(a), source.at(a)) << "byte 0x" << std::hex << a;
    }
  }
}

}  // namespace
}  // namespace jx::jxw
