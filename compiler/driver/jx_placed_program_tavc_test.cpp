// The placed program's constant tables as the HEX file names them: the staged Tavc compiles a
// program with #SERIALIZE on each core, and the burn-time lines give the range of program
// memory where the HEX file holds each table's bytes (a PIC18 table's data bytes, or one RETLW
// word a byte on the 14- and 12-bit cores), a char table as STRING without its terminating 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_hex_size.h"
#include "common/testsupport/jx_tools.h"

namespace jx {
namespace {

struct SerialCore {
  const char* name;
  const char* option;
  const char* part;
  const char* fuses;
  uint16_t retlw;  // the high bits of a RETLW word; 0: the 16-bit core's data bytes
};

void PrintTo(const SerialCore& core, std::ostream* out) { *out << core.name; }

const SerialCore kSerialCores[] = {
    {"PIC18", "+FH", "18F452", "HS,NOWDT,NOLVP", 0},
    {"PIC16", "+FM", "16F877A", "HS,NOWDT,NOLVP", 0x3400},
    {"PIC12", "+FB", "12F508", "INTRC,NOWDT", 0x0800},
};

class BurnTimeLines : public ::testing::TestWithParam<SerialCore> {};

TEST_P(BurnTimeLines, GiveTheRangeAndKindOfEachTableInProgramMemory) {
  const SerialCore& core = GetParam();
  const std::string dir = test::MakeTempDir("burntime");
  std::ofstream(dir + "/serial.c", std::ios::binary)
      << "#include <" << core.part << ".h>\n"
      << "#fuses " << core.fuses << "\n"
      << "const char msg[6] = \"HELLO\";\n"
         "const int8 tab[4] = {1, 2, 3, 4};\n"
         "#serialize(id=msg,next=\"45\",prompt=\"Put in Serial number\")\n"
         "#serialize(id=tab,next=\"7\")\n"
         "char c;\n"
         "void main() {\n"
         "   c = msg[1] + tab[2];\n"
         "   while (1) ;\n"
         "}\n";
  const test::ToolRun run = test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", core.option, "serial.c"},
                                          dir + "/tavc.log", dir);
  ASSERT_EQ(run.exit_code, 0) << run.output << test::ReadText(dir + "/serial.err");
  const std::string hex = test::ReadText(dir + "/serial.hex");
  const std::map<uint32_t, uint8_t> bytes = test::HexBytes(hex).value_or(std::map<uint32_t, uint8_t>{});

  std::smatch m;
  const std::regex line(R"(;BURNTIME ([0-9A-F]{6}),([0-9A-F]{6}) (STRING|BINARY)( NEXT="\d+".*)\r\n)");
  std::vector<std::vector<uint8_t>> fields;
  std::vector<std::string> kinds, rests;
  for (auto it = std::sregex_iterator(hex.begin(), hex.end(), line); it != std::sregex_iterator(); ++it) {
    const uint32_t start = static_cast<uint32_t>(std::stoul((*it)[1], nullptr, 16));
    const uint32_t end = static_cast<uint32_t>(std::stoul((*it)[2], nullptr, 16));
    ASSERT_LE(start, end);
    ASSERT_GT(start, 0u);
    std::vector<uint8_t> field;
    for (uint32_t k = 0; k <= end - start; ++k) {
      if (core.retlw == 0) {
        ASSERT_TRUE(bytes.count(start + k)) << std::hex << start + k;
        field.push_back(bytes.at(start + k));
      } else {
        // Field byte k is the RETLW word at word address start / 2 + k.
        const uint32_t at = start + 2 * k;
        ASSERT_TRUE(bytes.count(at) && bytes.count(at + 1)) << std::hex << at;
        const uint16_t word = static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
        EXPECT_EQ(word & 0xFF00, core.retlw) << std::hex << word;
        field.push_back(static_cast<uint8_t>(word));
      }
    }
    fields.push_back(field);
    kinds.push_back((*it)[3]);
    rests.push_back((*it)[4]);
  }
  ASSERT_EQ(fields.size(), 2u) << hex;
  EXPECT_EQ(fields[0], (std::vector<uint8_t>{'H', 'E', 'L', 'L', 'O'}));
  EXPECT_EQ(kinds[0], "STRING");
  EXPECT_EQ(rests[0], " NEXT=\"45\" PROMPT=\"PUT IN SERIAL NUMBER\" ");
  EXPECT_EQ(fields[1], (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(kinds[1], "BINARY");
  EXPECT_EQ(rests[1], " NEXT=\"7\" ");
}

INSTANTIATE_TEST_SUITE_P(Cores, BurnTimeLines, ::testing::ValuesIn(kSerialCores),
                         [](const ::testing::TestParamInfo<SerialCore>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx
