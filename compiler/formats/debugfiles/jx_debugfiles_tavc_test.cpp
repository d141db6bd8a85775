// The debug files of real compiles: the staged Tavc compiles a small PIC18 program (with an
// included file) and gputils' COD viewer reads the .cod back. Its code dump must equal the HEX
// file, its line table must point each listed block of code at the source line and address
// the list file shows, and gpsim must run the program from the .cod and find its symbols.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHeader =
    "void add(int8 step) {\n"
    "   counter += step;\n"
    "   total = total + counter;\n"
    "}\n";

constexpr const char* kProgram =
    "#device PIC18F452\n"
    "#fuses HS,NOWDT\n"
    "#rom 0x400 = {0x1234, 0x5678}\n"
    "int8 counter;\n"
    "int16 total;\n"
    "#include \"add.h\"\n"
    "\n"
    "void main() {\n"
    "   int8 i;\n"
    "   counter = 0;\n"
    "   total = 0;\n"
    "   for (i = 0; i < 5; i++) {\n"
    "      add(i);\n"
    "   }\n"
    "   while (1) ;\n"
    "}\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::string line : SplitLines(text)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    out.push_back(line);
  }
  return out;
}

// Bytes of an Intel HEX file by address.
std::map<uint32_t, uint8_t> ReadHex(const std::string& path) {
  std::map<uint32_t, uint8_t> bytes;
  uint32_t base = 0;
  for (const std::string& line : Lines(test::ReadText(path))) {
    if (line.size() < 11 || line[0] != ':') continue;
    auto byte = [&line](size_t k) { return static_cast<uint8_t>(std::stoul(line.substr(1 + 2 * k, 2), nullptr, 16)); };
    const size_t count = byte(0);
    const uint32_t address = uint32_t{byte(1)} << 8 | byte(2);
    const uint8_t type = byte(3);
    if (type == 4) base = (uint32_t{byte(4)} << 8 | byte(5)) << 16;
    if (type == 0)
      for (size_t k = 0; k < count; ++k) bytes[base + address + static_cast<uint32_t>(k)] = byte(4 + k);
  }
  return bytes;
}

class DebugFilesOfACompile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::ToolOnPath("gpvc")) JX_MISSING_TOOL() << "gpvc is not installed";
    dir_ = test::MakeTempDir("debugfiles-tavc");
    std::ofstream(dir_ + "/prog.c", std::ios::binary) << kProgram;
    std::ofstream(dir_ + "/add.h", std::ios::binary) << kHeader;
  }

  // Compiles prog.c with the debug-format option WORD; returns the .err text.
  std::string Compile(const std::string& word) {
    const std::string tavc = std::string(JX_STAGE_DIR) + "/tavc/tavc";
    const test::ToolRun run =
        test::RunTool({tavc, "+FH", "+EA", word, "prog.c"}, dir_ + "/tavc.log", dir_);
    EXPECT_GE(run.exit_code, 0) << run.output;
    return test::ReadText(dir_ + "/prog.err");
  }

  std::string Gpvc(const std::string& option) {
    const test::ToolRun run = test::RunTool({"gpvc", option, dir_ + "/prog.cod"}, dir_ + "/gpvc.log", dir_);
    EXPECT_TRUE(run.ok) << run.output;
    return run.output;
  }

  std::string dir_;
};

TEST_F(DebugFilesOfACompile, CodeDumpOfTheCodFileEqualsTheHexFile) {
  Compile("+DS");
  const std::string all = Gpvc("-a");
  EXPECT_NE(all.find("Source file:              prog.c"), std::string::npos) << all;
  EXPECT_NE(all.find("Processor:                18F452"), std::string::npos);
  EXPECT_NE(all.find("Compiler:                 JXH"), std::string::npos);

  std::map<uint32_t, uint8_t> dump;
  static const std::regex row(R"(^([0-9a-f]{6}):  ((?:[0-9a-f]{4} ?)+)$)");
  bool in_dump = false;
  for (const std::string& line : Lines(all)) {
    if (line == "Formatted Code Dump:") in_dump = true;
    if (line.rfind("Long Symbol Table", 0) == 0 || line.rfind("No symbol table", 0) == 0) in_dump = false;
    std::smatch m;
    if (!in_dump || !std::regex_match(line, m, row)) continue;
    uint32_t address = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
    std::istringstream words(m[2].str());
    std::string word;
    while (words >> word) {
      const unsigned value = static_cast<unsigned>(std::stoul(word, nullptr, 16));
      dump[address++] = static_cast<uint8_t>(value);
      dump[address++] = static_cast<uint8_t>(value >> 8);
    }
  }
  const std::map<uint32_t, uint8_t> hex = ReadHex(dir_ + "/prog.hex");
  ASSERT_FALSE(hex.empty());
  EXPECT_TRUE(hex.count(0x400) && hex.count(0x300001)) << "the program's #ROM data and fuses";
  for (const auto& [address, value] : hex) {
    ASSERT_TRUE(dump.count(address)) << std::hex << address;
    EXPECT_EQ(dump[address], value) << std::hex << address;
  }
  for (const auto& [address, value] : dump) {
    if (!hex.count(address)) {
      EXPECT_EQ(value, 0) << std::hex << address;
    }
  }
}

TEST_F(DebugFilesOfACompile, LineTableShowsTheAddressesOfTheListFile) {
  Compile("+DS");
  const std::vector<std::string> out = Lines(Gpvc("-a"));

  // The source files in the COD's order, and their lines.
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> files;
  size_t k = 0;
  while (k < out.size() && out[k] != "Source File Information:") ++k;
  for (k += 2; k < out.size() && !out[k].empty(); ++k) {
    names.push_back(out[k]);
    files.push_back(Lines(test::ReadText(out[k])));
  }
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(names[1], fs::canonical(dir_ + "/add.h").string());

  // Records that start a source line's code: flags 0x80 with code on a listed line.
  using Block = std::pair<std::string, uint32_t>;  // source text, first byte address
  std::vector<Block> cod;
  static const std::regex record(R"(^ +\d+ +(\d+) +([0-9A-F]{6}) +([0-9a-f]+) .{8}  (\S+)$)");
  for (const std::string& line : out) {
    std::smatch m;
    if (!std::regex_match(line, m, record)) continue;
    if (std::stoul(m[3].str(), nullptr, 16) != 0x80) continue;
    const size_t file = static_cast<size_t>(std::find(names.begin(), names.end(), m[4].str()) - names.begin());
    ASSERT_LT(file, files.size()) << line;
    const size_t source_line = std::stoul(m[1].str());
    ASSERT_LE(source_line, files[file].size());
    // Line 0: code of no source line.
    cod.push_back({source_line == 0 ? std::string() : files[file][source_line - 1],
                   static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 16))});
  }

  // The list file: each block of code lines after a source line (or a break) belongs to the
  // last source line before it; code listed before any source line (the reset vector) belongs
  // to none.
  // The code after the last source line (main's closing brace) starts that line too.
  std::vector<Block> lst;
  std::string owner;
  bool block_open = false;
  static const std::regex code(R"(^([0-9A-F]{4,5}):  .*)");
  for (const std::string& line : Lines(test::ReadText(dir_ + "/prog.lst"))) {
    std::smatch m;
    if (line.rfind(".................... ", 0) == 0 || line == "....................") {
      owner = line.size() > 21 ? line.substr(21) : "";
      block_open = false;
    } else if (line == "*") {
      block_open = false;
    } else if (std::regex_match(line, m, code)) {
      if (!block_open) lst.push_back({owner, static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16))});
      block_open = true;
    }
  }
  ASSERT_GT(lst.size(), 8u);
  EXPECT_EQ(cod, lst);
}

TEST_F(DebugFilesOfACompile, GpsimRunsTheProgramFromTheCodFile) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  Compile("+DS");
  // The symbols give the variables' RAM and the stop: the first call of ADD after the loop
  // has summed 0..4 is the sixth; stop at the endless loop instead, found in the list file.
  const std::string symbols = Gpvc("-s");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(symbols, m, std::regex(R"(COUNTER = ([0-9a-f]+), type = c_ushort)")));
  const uint32_t counter = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
  ASSERT_TRUE(std::regex_search(symbols, m, std::regex(R"(TOTAL = ([0-9a-f]+), type = c_ulong)")));
  const uint32_t total = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
  ASSERT_TRUE(std::regex_search(symbols, m, std::regex(R"(\nADD = ([0-9a-f]+), type = address)")));

  const std::string lst = test::ReadText(dir_ + "/prog.lst");
  // (An address break, "*", stands before the loop's code where the for loop's test, moved
  // behind its body, lies between.)
  ASSERT_TRUE(std::regex_search(lst, m, std::regex(R"(while \(1\) ;\r\n(?:\*\r\n)?([0-9A-F]{4}):)")));
  test::GpsimRequest run;
  run.program = dir_ + "/prog.cod";
  run.stop_address = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
  run.ram = {counter, total, total + 1};
  const test::GpsimResult result = test::RunGpsim(run);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_TRUE(result.reached_stop) << result.log_file;
  EXPECT_EQ(result.ram.at(counter), 10);
  EXPECT_EQ(result.ram.at(total), 20);
  EXPECT_EQ(result.ram.at(total + 1), 0);

  test::GpsimRequest by_symbol;
  by_symbol.program = dir_ + "/prog.cod";
  by_symbol.stop_label = "ADD";
  by_symbol.ram = {counter};
  const test::GpsimResult at_add = test::RunGpsim(by_symbol);
  ASSERT_TRUE(at_add.ok) << at_add.error;
  EXPECT_TRUE(at_add.reached_stop) << at_add.log_file;
}

TEST_F(DebugFilesOfACompile, ExtendedCodCarriesTheCompilersRecords) {
  Compile("+DC");
  const std::string messages = Gpvc("-m");
  EXPECT_NE(messages.find("TAV Inc. 2 "), std::string::npos) << messages;
  const std::string cod = test::ReadText(dir_ + "/prog.cod");
  // Records 256 + i hold the full paths of both source files.
  EXPECT_NE(cod.find(std::string("\x80\x00\x01\x00" "C", 5)), std::string::npos);
  EXPECT_NE(cod.find(std::string("\x80\x00\x01\x01" "C", 5)), std::string::npos);
  EXPECT_NE(cod.find(fs::canonical(dir_ + "/add.h").string()), std::string::npos);
  // Records 512 + i hold each file's scope table: (function, line) entries, add() in the header
  // and main() in the main file, so a debugger finds the function of a line.
  auto scope_functions = [&cod](uint8_t file) {
    std::set<uint16_t> functions;
    const size_t at = cod.find(std::string("\x80\x00\x02", 3) + static_cast<char>(file) + "C");
    if (at == std::string::npos) return functions;
    const size_t count = static_cast<uint8_t>(cod[at + 5]);
    EXPECT_EQ(count % 4, 0u);
    for (size_t k = 0; k + 4 <= count; k += 4) {
      const uint16_t id = static_cast<uint8_t>(cod[at + 6 + k]) | static_cast<uint8_t>(cod[at + 7 + k]) << 8;
      if (id != 0) functions.insert(id);
    }
    return functions;
  };
  const std::set<uint16_t> in_main = scope_functions(0), in_header = scope_functions(1);
  // The main file's line of the #include ends while add() is still open (the look-ahead).
  ASSERT_EQ(in_header.size(), 1u);
  EXPECT_EQ(in_main.size(), 2u);
  EXPECT_EQ(in_main.count(*in_header.begin()), 1u);
  EXPECT_NE(test::ReadText(dir_ + "/prog.sym").find("    Debug/eCOD:  " + dir_ + "/prog.cod"),
            std::string::npos);
}

TEST_F(DebugFilesOfACompile, MapFileListsTheListedWords) {
  Compile("+DM");
  ASSERT_FALSE(fs::exists(dir_ + "/prog.cod"));
  const std::string map = test::ReadText(dir_ + "/prog.map");
  ASSERT_GE(map.size(), 2048u + 512u);
  EXPECT_EQ((map.size() - 2048) % 512, 0u);
  auto u8 = [&map](size_t at) { return static_cast<uint8_t>(map[at]); };
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(u8(at) | u8(at + 1) << 8); };
  EXPECT_EQ(map.substr(0, 6), std::string("\xFF\xAA\x20\x01\xD2\x16", 6));
  EXPECT_EQ(u16(6), 16384u);
  EXPECT_EQ(map.substr(32, map.find('\0', 32) - 32), fs::canonical(dir_ + "/prog.c").string());
  EXPECT_EQ(map.substr(96, map.find('\0', 96) - 96), fs::canonical(dir_ + "/add.h").string());

  // Every instruction the list file shows has a record at its word address; every record's
  // word is a program word of the HEX file.
  // (Code of no source line has line 0; the zero records after the last fill the block.)
  std::vector<uint32_t> records;
  for (size_t at = 2048; at + 8 <= map.size() && (at == 2048 || map.compare(at, 8, std::string(8, '\0')) != 0); at += 8)
    records.push_back(u16(at));
  const std::map<uint32_t, uint8_t> hex = ReadHex(dir_ + "/prog.hex");
  for (uint32_t word : records) EXPECT_TRUE(hex.count(2 * word)) << word;
  std::smatch m;
  const std::string lst = test::ReadText(dir_ + "/prog.lst");
  static const std::regex code(R"(\n([0-9A-F]{4}):  )");
  size_t listed = 0;
  for (auto it = std::sregex_iterator(lst.begin(), lst.end(), code); it != std::sregex_iterator(); ++it) {
    const uint32_t word = static_cast<uint32_t>(std::stoul((*it)[1].str(), nullptr, 16)) / 2;
    EXPECT_NE(std::find(records.begin(), records.end(), word), records.end()) << word;
    ++listed;
  }
  EXPECT_GT(listed, 10u);
  // main's address from the symbols the .cod of the same program gives.
  Compile("+DS");
  const std::string symbols = Gpvc("-s");
  ASSERT_TRUE(std::regex_search(symbols, m, std::regex(R"(\nMAIN = ([0-9a-f]+), type = address)")));
  EXPECT_EQ(u16(10), std::stoul(m[1].str(), nullptr, 16) / 2);
}

TEST_F(DebugFilesOfACompile, CoffFormatIsWrittenAndReadByGpvo) {
  const std::string err = Compile("+DF");
  EXPECT_NE(err.find("0 Errors"), std::string::npos) << err;
  ASSERT_TRUE(fs::exists(dir_ + "/prog.cof"));
  EXPECT_NE(test::ReadText(dir_ + "/prog.sym").find("Debug/COFF:"), std::string::npos);
  if (!test::ToolOnPath("gpvo")) JX_MISSING_TOOL() << "gpvo not installed";
  const test::ToolRun run = test::RunTool({"gpvo", dir_ + "/prog.cof"}, dir_ + "/gpvo.txt", dir_);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("MAIN"), std::string::npos) << run.output;
}

// The debugger's serial stream: the extended COD's identification record carries the transmit
// and receive routines' word addresses + 1 (0 for a routine the program never placed), as
// gputils' COD viewer and our COD dump place the routines. (The watch library's test reads the
// two values back through the library.)
struct StreamCase {
  const char* name;
  const char* compiler;
  const char* part;
  bool receives;            // the program reads the stream too
  uint32_t address_factor;  // the COD symbols' address unit per program word
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class DebuggerStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DebuggerStream, IdentificationRecordCarriesTheStreamRoutines) {
  if (!test::ToolOnPath("gpvc")) JX_MISSING_TOOL() << "gpvc is not installed";
  const StreamCase& c = GetParam();
  const std::string dir = test::MakeTempDir("debug-stream");
  std::ofstream(dir + "/s.c", std::ios::binary)
      << "#include <" << c.part << ".h>\n#device ICD=TRUE\n#use delay(clock=20000000)\n"
      << "#use rs232(DEBUGGER)\nvoid main() {\n   int8 k = 'x';\n"
      << (c.receives ? "   k = getch();\n" : "") << "   putchar(k);\n   while (1) ;\n}\n";
  const test::ToolRun compile =
      test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", c.compiler, "+DC", "s.c"}, dir + "/tavc.log", dir);
  ASSERT_EQ(compile.exit_code, 0) << compile.output;

  const std::string cod = test::ReadText(dir + "/s.cod");
  const std::string tag = "TAV Inc. 2 ";
  const size_t at = cod.find(tag);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(static_cast<uint8_t>(cod[at - 1]), tag.size() + 13) << "text length";
  auto u32 = [&cod](size_t k) {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<uint8_t>(cod[k + static_cast<size_t>(b)]);
    return v;
  };
  const uint32_t transmit = u32(at + tag.size() + 5), receive = u32(at + tag.size() + 9);

  // Where gputils' COD viewer and our COD dump find the routines.
  const test::ToolRun gpvc = test::RunTool({"gpvc", "-s", "s.cod"}, dir + "/gpvc.log", dir);
  ASSERT_TRUE(gpvc.ok) << gpvc.output;
  const test::ToolRun dump = test::RunTool({std::string(JX_STAGE_DIR) + "/coddump", "s.cod"}, dir + "/dump.log", dir);
  ASSERT_TRUE(dump.ok) << dump.output;
  auto routine = [&](const char* name) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(gpvc.output, m, std::regex(std::string("\n") + name + R"( = ([0-9a-f]+), type = address)")))
        << name;
    const uint32_t viewer = m.empty() ? 0 : static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
    EXPECT_TRUE(std::regex_search(dump.output, m, std::regex(std::string(R"(ROM\(46\) +([0-9A-F]{4}) +)") + name + "\n")))
        << name;
    EXPECT_EQ(m.empty() ? 0 : std::stoul(m[1], nullptr, 16), viewer) << name;
    return viewer / c.address_factor + 1;
  };
  EXPECT_EQ(transmit, routine("@PUTCHAR_1_"));
  if (c.receives) EXPECT_EQ(receive, routine("@GETCH_1_"));
  else EXPECT_EQ(receive, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cores, DebuggerStream,
                         ::testing::Values(StreamCase{"PIC18", "+FH", "18F452", true, 2},
                                           StreamCase{"PIC18TransmitOnly", "+FH", "18F452", false, 2},
                                           StreamCase{"PIC16", "+FM", "16F877A", true, 1}),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

struct LabelCore {
  const char* name;
  const char* option;
  const char* part;
};

void PrintTo(const LabelCore& core, std::ostream* out) { *out << core.name; }

class CoffLabels : public ::testing::TestWithParam<LabelCore> {};

// A statement label gets a label symbol (class 6) in the COFF file at the program address the
// list file shows for its statement (a byte address on the 16-bit core, a word address on the
// others).
TEST_P(CoffLabels, EachLabelIsALabelSymbolAtItsStatement) {
  if (!test::ToolOnPath("gpvo")) JX_MISSING_TOOL() << "gpvo is not installed";
  const LabelCore& core = GetParam();
  const std::string dir = test::MakeTempDir("coff-labels");
  std::ofstream(dir + "/lab.c", std::ios::binary)
      << "#include <" << core.part << ".h>\n"
      << "int8 g;\n"
         "void main() {\n"
         "   g = 0;\n"
         "again:\n"
         "   g++;\n"
         "   if (g < 10) goto again;\n"
         "   while (1) ;\n"
         "}\n";
  const test::ToolRun run =
      test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", core.option, "+DF", "lab.c"}, dir + "/tavc.log", dir);
  ASSERT_EQ(run.exit_code, 0) << run.output << test::ReadText(dir + "/lab.err");
  uint32_t label = 0;
  bool after = false;
  for (const std::string& line : Lines(test::ReadText(dir + "/lab.lst"))) {
    if (line == ".................... again:") after = true;
    std::smatch m;
    if (after && std::regex_match(line, m, std::regex(R"(([0-9A-F]{3,5}):  .*)"))) {
      label = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
      break;
    }
  }
  ASSERT_TRUE(after && label != 0);
  const test::ToolRun gpvo = test::RunTool({"gpvo", dir + "/lab.cof"}, dir + "/gpvo.log", dir);
  ASSERT_TRUE(gpvo.ok) << gpvo.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(gpvo.output, m,
                                std::regex(R"(\n\d{4} AGAIN +(\.text\S*) +0x([0-9a-f]+) +\S+ +\S+ +C_LABEL +0)")))
      << gpvo.output;
  EXPECT_EQ(std::stoul(m[2].str(), nullptr, 16), label);
}

INSTANTIATE_TEST_SUITE_P(Cores, CoffLabels,
                         ::testing::Values(LabelCore{"PIC18", "+FH", "18F452"}, LabelCore{"PIC16", "+FM", "16F877A"},
                                           LabelCore{"PIC12", "+FB", "12F508"}),
                         [](const ::testing::TestParamInfo<LabelCore>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx
