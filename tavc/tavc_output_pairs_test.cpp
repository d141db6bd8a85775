// Tavc's output options beside each other, on a PIC18, a 14-bit and a 12-bit part: what one
// output says of the program is what the others say. The list file's symbol table holds the
// symbol file's names and addresses in either of its forms (with the MAP debug file the symbol
// file is in its map form); the binary image holds the HEX file's words, as srecord reads them,
// and 0x0000 in every empty word on every core; a second compile writes, lists and announces the
// project file as the first did; and no jump in the HEX file, as gputils' disassembler reads it,
// goes to the very next instruction.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

struct Chip {
  const char* name;
  const char* option;     // the compiler
  const char* header;
  const char* processor;  // gputils' name of the part
};

void PrintTo(const Chip& chip, std::ostream* out) { *out << chip.name; }

const Chip kChips[] = {
    {"Pic18", "+FH", "18F452", "p18f452"},
    {"Core14", "+FM", "16F877A", "p16f877a"},
    {"Core12", "+FB", "12F509", "p12f509"},
};

// Globals of each kind, a structure, a constant table, a function with a parameter, a local and
// a label, a library routine and a switch.
constexpr const char* kProgram =
    "struct pair { unsigned int8 lo; char c; unsigned int8 hi; };\n"
    "const unsigned int8 TABLE[5] = {3, 5, 7, 11, 13};\n"
    "unsigned int8 g_a, g_b;\n"
    "unsigned int16 g_w;\n"
    "struct pair g_p;\n"
    "int1 g_flag;\n"
    "unsigned int8 calc(unsigned int8 n) {\n"
    "   unsigned int8 t;\n"
    "   t = n * 3 + TABLE[n & 3];\n"
    "   if (t > 20) goto big;\n"
    "   t++;\n"
    "big:\n"
    "   return t;\n"
    "}\n"
    "void main() {\n"
    "   unsigned int8 i;\n"
    "   for (i = 0; i < 3; i++) g_a += calc(i);\n"
    "   g_w = g_a * 300;\n"
    "   g_p.lo = g_a;\n"
    "   g_p.hi = g_b;\n"
    "   g_flag = g_a > 4;\n"
    "   switch (g_a) { case 1: g_b = 2; break; case 5: g_b = 3; break; default: break; }\n"
    "   while (1) ;\n"
    "}\n";

class TavcOutputPairs : public ::testing::TestWithParam<Chip> {
 protected:
  void SetUp() override { dir_ = test::MakeTempDir("tavc-pairs"); }

  // Compiles SOURCE (after the part's header) as FOLDER/prog.c with OPTIONS; Tavc's console text.
  std::string Compile(const std::string& folder, const std::vector<std::string>& options,
                      const std::string& source = kProgram) {
    const std::string dir = dir_ + "/" + folder;
    fs::create_directories(dir);
    std::ofstream(dir + "/prog.c", std::ios::binary) << "#include <" << GetParam().header << ".h>\n" << source;
    std::vector<std::string> argv = {std::string(JX_STAGE_DIR) + "/tavc/tavc", GetParam().option};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("prog.c");
    const test::ToolRun run = test::RunTool(argv, dir + "/tavc.log", dir);
    EXPECT_EQ(run.exit_code, 0) << run.output << test::ReadText(dir + "/prog.err");
    return run.output;
  }

  std::string dir_;
};

// The list file's symbol table: name -> value.
std::map<std::string, uint32_t> ListedSymbols(const std::string& list) {
  std::map<std::string, uint32_t> symbols;
  const size_t table = list.find("SYMBOL TABLE");
  if (table == std::string::npos) return symbols;
  static const std::regex row(R"(^(?:\d{4}   \.+   )?(\S+) +([0-9A-F]{8})$)");
  for (std::string line : SplitLines(list.substr(table, list.find("MEMORY USAGE", table) - table))) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    std::smatch m;
    if (std::regex_match(line, m, row)) symbols[m[1]] = static_cast<uint32_t>(std::stoul(m[2], nullptr, 16));
  }
  return symbols;
}

// With the MAP debug file the symbol file takes its map form; the list file's symbol table
// (styles opcode and old) reads it as such and lists the same names and values as with the
// symbol file's normal form (it read the map form's "DATA" as the name and the first letters of
// the name as the value).
TEST_P(TavcOutputPairs, TheListFilesSymbolTableIsTheSameWithTheMapFormOfTheSymbolFile) {
  for (const char* style : {"+LS", "+LO"}) {
    SCOPED_TRACE(style);
    const std::string normal = std::string("normal") + style, map = std::string("map") + style;
    Compile(normal, {"+DC", style});
    Compile(map, {"+DM", style});
    ASSERT_NE(test::ReadText(dir_ + "/" + map + "/prog.sym").find(" DATA   00"), std::string::npos);
    const std::map<std::string, uint32_t> from_normal = ListedSymbols(test::ReadText(dir_ + "/" + normal + "/prog.lst"));
    const std::map<std::string, uint32_t> from_map = ListedSymbols(test::ReadText(dir_ + "/" + map + "/prog.lst"));
    for (const char* name : {"G_A", "G_B", "G_W", "G_P", "CALC.N", "CALC.T", "MAIN.I", "CALC", "MAIN", "BIG"})
      EXPECT_TRUE(from_normal.count(name)) << name;
    EXPECT_EQ(from_map, from_normal);
  }
}

// The binary image (+OBbin) holds the program words the HEX file holds, low byte first, and
// 0x0000 in each empty word, on every core (the 14- and 12-bit images had 0x3FFF and 0x0FFF
// there). srecord reads the HEX file and fills the gaps with zeros.
TEST_P(TavcOutputPairs, TheBinaryImageHoldsTheHexFilesWordsAndZeroInEmptyWords) {
  if (!test::ToolOnPath("srec_cat")) JX_MISSING_TOOL() << "srecord is not installed";
  const std::string source = std::string(kProgram) + "#org 0x100, 0x10F\nvoid placed(void) { g_b = 1; }\n";
  Compile("hex", {"+O8"}, source);
  Compile("bin", {"+OBbin"}, source);  // the image under its own extension (else .hex)
  const std::string binary = test::ReadText(dir_ + "/bin/prog.bin");
  ASSERT_GT(binary.size(), 0x100u);  // past the gap before the #org'd function
  const std::string length = std::to_string(binary.size());
  const test::ToolRun srec = test::RunTool({"srec_cat", "prog.hex", "-intel", "-crop", "0", length, "-fill", "0x00", "0",
                                            length, "-o", "expected.bin", "-binary"},
                                           dir_ + "/srec.log", dir_ + "/hex");
  ASSERT_TRUE(srec.ok) << srec.output;
  const std::string expected = test::ReadText(dir_ + "/hex/expected.bin");
  ASSERT_EQ(expected.size(), binary.size());
  for (size_t k = 0; k < binary.size(); k += 2) {
    const unsigned ours = static_cast<uint8_t>(binary[k]) | static_cast<uint8_t>(binary[k + 1]) << 8;
    const unsigned theirs = static_cast<uint8_t>(expected[k]) | static_cast<uint8_t>(expected[k + 1]) << 8;
    ASSERT_EQ(ours, theirs) << "program word " << std::hex << k / 2;
  }
}

// A second compile of the same program rewrites the project file (as it stands: it was up to
// date), says so on the console, and the symbol file lists it as the first compile's did.
TEST_P(TavcOutputPairs, ASecondCompileWritesListsAndAnnouncesTheProjectFileAsTheFirstDid) {
  const std::string project = dir_ + "/twice/prog.pjt";
  std::string text;
  for (int compile = 1; compile <= 2; ++compile) {
    SCOPED_TRACE(compile);
    fs::file_time_type before{};
    if (compile == 2) {
      before = fs::last_write_time(project) - std::chrono::hours(1);
      fs::last_write_time(project, before);
    }
    const std::string console = Compile("twice", {});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(console, m, std::regex("Output files:([^\r\n]*)"))) << console;
    EXPECT_NE((" " + m[1].str() + " ").find(" PJT "), std::string::npos) << m[1];
    const std::string sym = test::ReadText(dir_ + "/twice/prog.sym");
    EXPECT_NE(sym.find("\n    Project:     " + project), std::string::npos) << sym;
    if (compile == 1) {
      text = test::ReadText(project);
      ASSERT_FALSE(text.empty());
    } else {
      EXPECT_NE(fs::last_write_time(project), before) << "the project file was not written";
      EXPECT_EQ(test::ReadText(project), text);
    }
  }
}

// No jump goes to the instruction right after it, at the levels of the code generator with and
// without the optimizer: a break ending a switch's last case or its default, a continue ending a
// loop's body, a return at a function's end, a goto to the next label, tests whose branches are
// all empty. gputils' disassembler reads the HEX file. (The reset vector's jump at address 0 is
// the part's start and stays.) The corpus runs the same program against the host.
TEST_P(TavcOutputPairs, NoJumpGoesToTheNextInstruction) {
  if (!test::ToolOnPath("gpdasm")) JX_MISSING_TOOL() << "gputils are not installed";
  const std::string program = "typedef unsigned int8 u8;\ntypedef unsigned int16 u16;\n" +
                              test::ReadText(std::string(JX_SOURCE_DIR) + "/tests/programs/jumps_to_next.c") +
                              "void main() {\n   test_main();\n   while (1) ;\n}\n";
  static const std::regex row(R"(^([0-9a-f]{3,6}):\s+[0-9a-f]{3,4}\s+(\S+)\s*(.*)$)");
  for (const char* level : {"+Y0", "+Y9"}) {
    SCOPED_TRACE(level);
    const std::string folder = std::string("jumps") + level;
    Compile(folder, {level}, program);
    const test::ToolRun dasm =
        test::RunTool({"gpdasm", "-p", GetParam().processor, "prog.hex"}, dir_ + "/gpdasm.log", dir_ + "/" + folder);
    ASSERT_TRUE(dasm.ok) << dasm.output;
    std::vector<std::pair<uint32_t, std::string>> words;  // address, text
    for (const std::string& line : SplitLines(dasm.output)) {
      std::smatch m;
      if (std::regex_match(line, m, row)) words.push_back({std::stoul(m[1], nullptr, 16), m[2].str() + " " + m[3].str()});
    }
    ASSERT_GT(words.size(), 20u);
    static const std::regex jump(R"(^(goto|bra|bz|bnz|bc|bnc|bn|bnn|bov|bnov) +0x([0-9a-f]+).*)");
    for (size_t k = 0; k + 1 < words.size(); ++k) {
      std::smatch m;
      if (words[k].first == 0 || !std::regex_match(words[k].second, m, jump)) continue;
      EXPECT_NE(std::stoul(m[2], nullptr, 16), words[k + 1].first)
          << std::hex << words[k].first << ": " << words[k].second << " jumps to the next instruction";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Chips, TavcOutputPairs, ::testing::ValuesIn(kChips),
                         [](const ::testing::TestParamInfo<Chip>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx
