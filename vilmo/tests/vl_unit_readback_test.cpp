// The batch download against the simulated unit through the staged USB library, in this process
// so that the same unit session can be read back: the unit then holds the compiled HEX file (and
// the burn-time ID), read back through the library and compared with srecord.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "vilmo/tests/vl_in_process.h"
#include "common/testsupport/jx_tools.h"

namespace jx::vilmo::test {
namespace {

constexpr const char* kReadbackProgram = R"(#include <18F452.h>
int counter;
void main() {
   while (1)
      counter++;
}
)";

// The target's memories read back through the library equal FILE over FILE's addresses.
void ExpectTargetHolds(DebuggerLibraries& libraries, const std::string& dir, const std::string& file) {
  const std::string back = dir + "/back.hex";
  std::string err;
  ASSERT_TRUE(libraries.Api().Upload(back, nullptr, err)) << err;
  const jx::test::ToolRun cmp =
      jx::test::RunTool({"srec_cmp", file, "-intel", back, "-intel", "-crop", "-within", file, "-intel"}, dir + "/cmp.log");
  EXPECT_TRUE(cmp.ok) << cmp.output << jx::test::RunTool({"srec_cmp", file, "-intel", back, "-intel", "-crop", "-within",
                                                          file, "-intel", "-v"}, dir + "/cmpv.log").output;
}

class Readback : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable() || !jx::test::ToolOnPath("srec_cmp"))
      JX_MISSING_TOOL() << "pseudo-terminals or srecord missing";
    dir_ = jx::test::MakeTempDir("vilmo_readback");
    std::string why;
    hex_ = CompileProgram(dir_, "count", kReadbackProgram, why);
    ASSERT_FALSE(hex_.empty()) << why;
  }
  std::string dir_, hex_;
};

TEST_F(Readback, TheUnitHoldsTheCompiledProgramAfterABatchDownload) {
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  UseUnit(unit);
  InProcessProgrammer vilmo(dir_);
  EXPECT_EQ(vilmo.Download(hex_), kExitOk) << ::testing::PrintToString(vilmo.ui.Texts());
  EXPECT_EQ(vilmo.ui.status_texts.back(), "The program should now be running");
  ExpectTargetHolds(vilmo.libraries, dir_, hex_);
}

TEST_F(Readback, TheBurnTimeIdIsMergedIntoTheProgram) {
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  UseUnit(unit);
  const std::string hex = dir_ + "/serial.hex";
  std::ofstream(hex) << ";BURNTIME 1000,1003 BINARY NEXT=\"305419896\"\n" << jx::test::ReadText(hex_);
  InProcessProgrammer vilmo(dir_);
  EXPECT_EQ(vilmo.Download(hex), kExitOk) << ::testing::PrintToString(vilmo.ui.Texts());
  // The program and the ID, 0x12345678 low byte first, at 0x1000.
  const std::string expected = dir_ + "/expected.hex";
  std::ofstream(expected) << ":0410000078563412D8\n" << jx::test::ReadText(hex_);
  ExpectTargetHolds(vilmo.libraries, dir_, expected);
}

// A file that gives nothing to program (its data lines lack their ':') is refused before the
// part is erased: the unit still holds the program downloaded before (it was erased, nothing
// written, and "Download completed. 100% success" said).
TEST_F(Readback, AFileWithNoDataIsRefusedBeforeThePartIsErased) {
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  UseUnit(unit);
  InProcessProgrammer vilmo(dir_);
  ASSERT_EQ(vilmo.Download(hex_), kExitOk) << ::testing::PrintToString(vilmo.ui.Texts());
  std::string bare;
  for (const std::string& line : SplitLines(jx::test::ReadText(hex_)))
    bare += (line.rfind(":00000001FF", 0) == 0 || line.empty() || line[0] != ':' ? line : line.substr(1)) + "\n";
  const std::string empty = dir_ + "/bare.hex";
  std::ofstream(empty) << bare;
  vilmo.ui.status_texts.clear();
  EXPECT_EQ(vilmo.Download(empty), kExitFailed);
  EXPECT_TRUE(vilmo.ui.Shown("There is no data to write in " + empty)) << ::testing::PrintToString(vilmo.ui.Texts());
  for (const std::string& text : vilmo.ui.status_texts) EXPECT_EQ(text.find("100% success"), std::string::npos);
  ExpectTargetHolds(vilmo.libraries, dir_, hex_);
}

// One Intel HEX data record of BYTES at ADDRESS (below 0x10000).
std::string DataRecord(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> record = {static_cast<uint8_t>(bytes.size()), static_cast<uint8_t>(address >> 8),
                                 static_cast<uint8_t>(address), 0};
  record.insert(record.end(), bytes.begin(), bytes.end());
  uint8_t sum = 0;
  for (uint8_t b : record) sum = static_cast<uint8_t>(sum + b);
  record.push_back(static_cast<uint8_t>(-sum));
  std::string text = ":";
  for (uint8_t b : record) {
    static const char* digits = "0123456789ABCDEF";
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

struct SerialTarget {
  const char* part;
  const char* core;   // Tavc's compiler option
  const char* fuses;
};

void PrintTo(const SerialTarget& target, std::ostream* out) { *out << target.part; }

class BurnTimeOfACompile : public ::testing::TestWithParam<SerialTarget> {};

// The compiler's burn-time line names the constant table's place in program memory, and the
// download writes the serial number there: on a PIC18 the table's bytes become the number
// right-aligned in '0's, on a 14-bit part its RETLW words return the number's characters
// left-aligned. The rest of the program is the compiled one, and NEXT counts on in the file.
TEST_P(BurnTimeOfACompile, TheSerialNumberGoesIntoTheConstantTable) {
  const SerialTarget& target = GetParam();
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable() || !jx::test::ToolOnPath("srec_cmp") ||
      !jx::test::ToolOnPath("srec_cat"))
    JX_MISSING_TOOL() << "pseudo-terminals or srecord missing";
  const std::string dir = jx::test::MakeTempDir("vilmo_burntime");
  std::string why;
  const std::string hex = CompileProgram(dir, "serial",
                                         std::string("#include <") + target.part + ".h>\n" +
                                             "#fuses " + target.fuses + "\n"
                                             "const char msg[6] = \"HELLO\";\n"
                                             "#serialize(id=msg,next=\"45\")\n"
                                             "char c;\n"
                                             "void main() {\n"
                                             "   c = msg[2];\n"
                                             "   while (1) ;\n"
                                             "}\n",
                                         why, target.core);
  ASSERT_FALSE(hex.empty()) << why;
  const std::string compiled = jx::test::ReadText(hex);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(compiled, m, std::regex(R"(;BURNTIME ([0-9A-F]{6}),([0-9A-F]{6}) STRING NEXT="45")")))
      << compiled;
  const uint32_t start = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
  const uint32_t end = static_cast<uint32_t>(std::stoul(m[2], nullptr, 16));
  ASSERT_EQ(end - start + 1, 5u);
  const bool pic18 = std::string(target.part).rfind("18", 0) == 0;
  std::vector<uint8_t> field;
  if (pic18) field = {'0', '0', '0', '4', '5'};
  else field = {'4', 0x34, '5', 0x34, 0, 0x34, 0, 0x34, 0, 0x34};

  SimulatedUnit unit({"--part", std::string("PIC") + target.part, "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  UseUnit(unit);
  InProcessProgrammer vilmo(dir);
  EXPECT_EQ(vilmo.Download(hex), kExitOk) << ::testing::PrintToString(vilmo.ui.Texts());

  // The compiled program with the field's bytes in place of the table's.
  std::ofstream(dir + "/field.hex") << DataRecord(start, field) << "\n:00000001FF\n";
  std::ofstream(dir + "/compiled.hex") << compiled;
  const std::string expected = dir + "/expected.hex";
  const jx::test::ToolRun cat = jx::test::RunTool(
      {"srec_cat", dir + "/compiled.hex", "-intel", "-exclude", std::to_string(start),
       std::to_string(start + field.size()), dir + "/field.hex", "-intel", "-o", expected, "-intel"},
      dir + "/cat.log");
  ASSERT_TRUE(cat.ok) << cat.output;
  ExpectTargetHolds(vilmo.libraries, dir, expected);
  EXPECT_NE(jx::test::ReadText(hex).find(";BURNTIME " + m[1].str() + "," + m[2].str() + " STRING NEXT=\"46\""),
            std::string::npos)
      << jx::test::ReadText(hex);
}

// The burn log a #SERIALIZE names keeps the letters it was written with: the download appends
// its line to burn/Mixed.log beside the HEX file (an upper-cased BURN/MIXED.LOG is another file,
// which a failing write would leave unwritten without a word).
TEST(BurnTimeOfACompileLog, TheLogNamedInMixedCaseIsWritten) {
  if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable()) JX_MISSING_TOOL() << "pseudo-terminals missing";
  const std::string dir = jx::test::MakeTempDir("vilmo_burnlog");
  std::filesystem::create_directories(dir + "/burn");
  std::string why;
  const std::string hex = CompileProgram(dir, "serial",
                                         "#include <18F452.h>\n"
                                         "#fuses HS,NOWDT,NOLVP\n"
                                         "const char msg[6] = \"HELLO\";\n"
                                         "#serialize(id=msg,next=\"45\",log=\"burn/Mixed.log\")\n"
                                         "char c;\n"
                                         "void main() {\n"
                                         "   c = msg[2];\n"
                                         "   while (1) ;\n"
                                         "}\n",
                                         why, "+FH");
  ASSERT_FALSE(hex.empty()) << why;
  EXPECT_NE(jx::test::ReadText(hex).find(" LOG=\"burn/Mixed.log\""), std::string::npos) << jx::test::ReadText(hex);
  SimulatedUnit unit({"--part", "PIC18F452", "--database", StagedDatabase()});
  ASSERT_FALSE(unit.unit.Path().empty());
  UseUnit(unit);
  InProcessProgrammer vilmo(dir);
  EXPECT_EQ(vilmo.Download(hex), kExitOk) << ::testing::PrintToString(vilmo.ui.Texts());
  const std::string log = jx::test::ReadText(dir + "/burn/Mixed.log");
  EXPECT_NE(log.find("\tID value: 45"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(dir + "/BURN"));
}

INSTANTIATE_TEST_SUITE_P(Chips, BurnTimeOfACompile,
                         ::testing::Values(SerialTarget{"18F452", "+FH", "HS,NOWDT,NOLVP"},
                                           SerialTarget{"16F877A", "+FM", "HS,NOWDT,NOLVP"}),
                         [](const ::testing::TestParamInfo<SerialTarget>& info) {
                           return std::string("PIC") + info.param.part;
                         });

}  // namespace
}  // namespace jx::vilmo::test
