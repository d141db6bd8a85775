// The list file of real compiles: the staged Tavc compiles one program for each core in the
// plain and in the symbolic list style. Where the plain style shows an address, the symbolic
// one shows the name the symbol file (variables) or gputils' COD viewer (functions) gives that
// address, and never an empty operand; the configuration words listed are those of the HEX
// file; a line hidden by #nolist keeps its code out of the list, and the lines around it keep
// theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/hex/jx_hex_file.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx {
namespace {

struct Core {
  const char* name;
  const char* option;       // Tavc's compiler option
  const char* part;
  const char* fuses;        // the #fuses line's keywords
  uint32_t config_byte;     // HEX byte address of configuration word 1
  uint32_t operand_mask;    // the register bits an instruction word holds
  bool call_stubs;          // calls go through a stub (a GOTO) to the function
};

// gpvc's symbol addresses are in the list file's address unit on every core.
const Core kCores[] = {
    {"PIC18", "+FH", "18F452", "HS,NOWDT,NOLVP", 0x300000, 0xFF, false},
    {"PIC16", "+FM", "16F877A", "HS,NOWDT,NOLVP", 0x400E, 0x7F, false},
    {"PIC12", "+FB", "12F508", "INTRC,NOWDT", 0x1FFE, 0x1F, true},
};

void PrintTo(const Core& core, std::ostream* out) { *out << core.name; }

std::string Program(const Core& core) {
  return std::string("#include <") + core.part + ".h>\n" + "#fuses " + core.fuses + "\n" +
         "int8 counter;\n"
         "int16 total;\n"
         "void bump(int8 by) {\n"
         "   counter += by;\n"
         "   total = total + counter;\n"
         "}\n"
         "void main() {\n"
         "   counter = 0;\n"
         "   bump(3);\n"
         "   bump(4);\n"
         "   while (1) ;\n"
         "}\n";
}

std::string TrimRight(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// The code lines of a list file in the standard style: address -> instruction text.
std::map<uint32_t, std::string> CodeLines(const std::string& list) {
  std::map<uint32_t, std::string> lines;
  const std::regex code(R"(([0-9A-F]{4,5}):  (.*))");
  for (const std::string& line : SplitLines(list)) {
    std::smatch m;
    const std::string text = TrimRight(line);
    if (std::regex_match(text, m, code)) lines[static_cast<uint32_t>(std::stoul(m[1], nullptr, 16))] = m[2];
  }
  return lines;
}

struct Instruction {
  std::string mnemonic;
  std::string operand;  // without a ",F"/",W" destination
};

Instruction Split(const std::string& text) {
  Instruction i;
  const size_t blank = text.find(' ');
  i.mnemonic = text.substr(0, blank);
  if (blank == std::string::npos) return i;
  i.operand = text.substr(text.find_first_not_of(' ', blank));
  if (i.operand.size() > 2 && (i.operand.ends_with(",F") || i.operand.ends_with(",W")))
    i.operand.resize(i.operand.size() - 2);
  return i;
}

class ListFileOfACompile : public ::testing::TestWithParam<Core> {
 protected:
  void SetUp() override {
    if (!test::ToolOnPath("gpvc")) JX_MISSING_TOOL() << "gpvc is not installed";
    dir_ = test::MakeTempDir("listing-tavc");
  }

  // Compiles SOURCE as NAME.c with the core's compiler and LIST_OPTION; the list file's text.
  std::string Compile(const std::string& name, const std::string& source, const char* list_option) {
    std::ofstream(dir_ + "/" + name + ".c", std::ios::binary) << source;
    const test::ToolRun run = test::RunTool(
        {std::string(JX_STAGE_DIR) + "/tavc/tavc", GetParam().option, list_option, "+DC", name + ".c"},
        dir_ + "/" + name + ".log", dir_);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return test::ReadText(dir_ + "/" + name + ".lst");
  }

  // RAM ranges of the symbol file's first section, by name (a member's name after its
  // function's: "BUMP.BY" is found as "BY" too).
  std::map<std::string, std::pair<uint32_t, uint32_t>> Variables(const std::string& name) {
    std::map<std::string, std::pair<uint32_t, uint32_t>> variables;
    const std::regex entry(R"(([0-9A-F]{3})(?:-([0-9A-F]{3}))? +(\S+))");
    for (const std::string& line : SplitLines(test::ReadText(dir_ + "/" + name + ".sym"))) {
      if (line.empty()) break;
      std::smatch m;
      if (!std::regex_match(line, m, entry)) continue;
      const uint32_t first = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
      const uint32_t last = m[2].matched ? static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)) : first;
      const std::string symbol = m[3];
      variables[symbol] = {first, last};
      variables[symbol.substr(symbol.rfind('.') + 1)] = {first, last};
    }
    return variables;
  }

  // Program addresses of the functions, as gputils' COD viewer reads them from the .cod.
  std::map<std::string, uint32_t> Functions(const std::string& name) {
    const test::ToolRun run = test::RunTool({"gpvc", "-s", name + ".cod"}, dir_ + "/gpvc.log", dir_);
    EXPECT_TRUE(run.ok) << run.output;
    std::map<std::string, uint32_t> functions;
    const std::regex entry(R"(^(\S+) = ([0-9a-f]+), type = address)");
    for (const std::string& line : SplitLines(run.output)) {
      std::smatch m;
      if (std::regex_search(line, m, entry))
        functions[m[1]] = static_cast<uint32_t>(std::stoul(m[2], nullptr, 16));
    }
    return functions;
  }

  std::string dir_;
};

TEST_P(ListFileOfACompile, SymbolicStyleNamesWhatThePlainStyleShowsAsAnAddress) {
  const Core& core = GetParam();
  const std::map<uint32_t, std::string> plain = CodeLines(Compile("plain", Program(core), "+LN"));
  const std::map<uint32_t, std::string> symbolic = CodeLines(Compile("sym", Program(core), "+LY"));
  const std::map<std::string, std::pair<uint32_t, uint32_t>> variables = Variables("sym");
  const std::map<std::string, uint32_t> functions = Functions("sym");
  ASSERT_TRUE(functions.count("BUMP") && functions.count("MAIN")) << test::ReadText(dir_ + "/gpvc.log");
  ASSERT_EQ(plain.size(), symbolic.size());

  std::set<std::string> named;
  for (const auto& [address, text] : symbolic) {
    SCOPED_TRACE(core.name + (" at " + std::to_string(address)) + ": " + text + " / " + plain.at(address));
    const Instruction sym = Split(text), raw = Split(plain.at(address));
    ASSERT_EQ(sym.mnemonic, raw.mnemonic);
    // Never an instruction without the operand the plain style shows.
    EXPECT_EQ(sym.operand.empty(), raw.operand.empty());
    if (sym.operand == raw.operand) continue;
    const bool jump = sym.mnemonic == "CALL" || sym.mnemonic == "RCALL" || sym.mnemonic == "GOTO" ||
                      sym.mnemonic == "BRA";
    if (jump) {
      // Calls name the function they call; the reset path's jump names main.
      EXPECT_TRUE(sym.operand == "BUMP" || sym.operand == "MAIN");
      named.insert(sym.operand);
      // Where the call goes straight to it (not through the 12-bit core's stub), the plain
      // style's target is the function's address.
      const uint32_t target = static_cast<uint32_t>(std::stoul(raw.operand.substr(0, raw.operand.find(' ')), nullptr, 16));
      if (!core.call_stubs || sym.mnemonic == "GOTO") EXPECT_EQ(target, functions.at(sym.operand));
      continue;
    }
    // A register: a special register's name, or a variable's reference text "NAME" or
    // "NAME+n", whose address (plus n) is the plain style's register field.
    std::smatch m;
    if (!std::regex_match(sym.operand, m, std::regex(R"(([A-Z_@][A-Z0-9_@]*)(?:\+(\d+))?(?:\.\d)?)"))) {
      ADD_FAILURE() << "operand " << sym.operand;
      continue;
    }
    std::string name = m[1];
    const std::string field = raw.operand.substr(raw.operand.find_first_not_of('x'));
    const uint32_t shown = static_cast<uint32_t>(std::stoul(field.substr(0, field.find('.')), nullptr, 16));
    auto found = variables.find(name);
    if (found != variables.end()) {
      const uint32_t offset = m[2].matched ? static_cast<uint32_t>(std::stoul(m[2])) : 0;
      EXPECT_EQ((found->second.first + offset) & core.operand_mask, shown & core.operand_mask);
    } else if (name.size() == 4) {
      // The 12-bit core's byte instructions show the first four characters of the operand
      // (an offset is cut off with the rest): the register lies in the variable's bytes.
      for (auto v = variables.begin(); v != variables.end(); ++v)
        if (v->first.rfind(name, 0) == 0) found = v;
      if (found == variables.end()) continue;  // a special register's name
      bool inside = false;
      for (uint32_t a = found->second.first; a <= found->second.second; ++a)
        inside = inside || (a & core.operand_mask) == (shown & core.operand_mask);
      EXPECT_TRUE(inside) << found->first;
    } else {
      continue;  // a special register's name
    }
    named.insert(name.substr(0, 4));
  }
  // Every variable and both functions were named somewhere.
  for (const char* name : {"BUMP", "MAIN", "COUN", "TOTA", "BY"}) EXPECT_TRUE(named.count(name)) << name;
}

TEST_P(ListFileOfACompile, ConfigurationWordsAreThoseOfTheHexFile) {
  const Core& core = GetParam();
  const std::string list = Compile("fuses", Program(core), "+LN");
  std::map<uint32_t, uint8_t> bytes;
  hex::THEXLoader loader;
  ASSERT_TRUE(loader.Open(dir_ + "/fuses.hex"));
  hex::memdata block;
  while (loader.ReadRecord(false, block))
    for (size_t k = 0; k < block.Data.size(); ++k) bytes[block.Address + static_cast<uint32_t>(k)] = block.Data[k];

  const size_t at = list.find("\r\nConfiguration Fuses:\r\n");
  ASSERT_NE(at, std::string::npos) << list;
  std::istringstream section(list.substr(at + 24));
  std::string line;
  uint32_t word = 0;
  std::string names;
  const std::regex entry(R"(   Word +(\d+): ([0-9A-F]{4})  (.*))");
  while (std::getline(section, line) && !TrimRight(line).empty()) {
    std::smatch m;
    const std::string text = TrimRight(line);
    ASSERT_TRUE(std::regex_match(text, m, entry)) << text;
    EXPECT_EQ(std::stoul(m[1]), ++word);
    const uint32_t byte = core.config_byte + 2 * (word - 1);
    ASSERT_TRUE(bytes.count(byte) && bytes.count(byte + 1)) << word;
    EXPECT_EQ(std::stoul(m[2], nullptr, 16), bytes[byte] | bytes[byte + 1] << 8u) << text;
    names += " " + m[3].str() + " ";
  }
  EXPECT_GE(word, 1u);
  std::string keywords = core.fuses;
  for (size_t start = 0; start <= keywords.size();) {
    const size_t comma = std::min(keywords.find(',', start), keywords.size());
    EXPECT_NE(names.find(" " + keywords.substr(start, comma - start) + " "), std::string::npos) << names;
    start = comma + 1;
  }
}

// The code of each line follows its own echo: a hidden line's code is not listed, and the
// lines on both sides of it keep theirs.
TEST_P(ListFileOfACompile, HiddenLinesKeepTheirCodeOutAndTheOthersKeepTheirs) {
  const Core& core = GetParam();
  auto source = [&core](const char* hide, const char* show) {
    return std::string("#include <") + core.part + ".h>\n" +
           "int8 a, b, c;\n"
           "void main() {\n"
           "   a = 0x11;\n" +
           hide + "\n   b = 0x22;\n" + show +
           "\n"
           "   c = 0x33;\n"
           "   while (1) ;\n"
           "}\n";
  };
  // Each source line's code lines, in the order listed.
  auto code_of_lines = [](const std::string& list) {
    std::map<std::string, std::vector<std::string>> code;
    std::string current;
    for (const std::string& raw : SplitLines(list)) {
      const std::string line = TrimRight(raw);
      if (line.rfind(".................... ", 0) == 0) current = line.substr(21);
      else if (std::regex_match(line, std::regex(R"([0-9A-F]{4,5}:  .*)"))) code[current].push_back(line);
    }
    return code;
  };
  auto all = code_of_lines(Compile("shown", source("", ""), "+LN"));
  auto hidden = code_of_lines(Compile("hidden", source("#nolist", "#list"), "+LN"));
  for (const char* line : {"   a = 0x11;", "   c = 0x33;"}) {
    ASSERT_FALSE(all[line].empty()) << line;
    EXPECT_EQ(hidden[line], all[line]) << line;
  }
  EXPECT_EQ(hidden.count("   b = 0x22;"), 0u);
  for (const auto& [line, code] : hidden)
    for (const std::string& text : code) EXPECT_EQ(text.find("MOVLW  22"), std::string::npos) << line;
}

// Bit instructions name the variable they work on, as byte instructions do: a bit of a byte
// variable as "NAME.n", a 1-bit variable and a #BIT name by their names; the plain style's
// register and bit are where the symbol file puts that variable.
TEST_P(ListFileOfACompile, BitInstructionsNameTheirVariables) {
  const Core& core = GetParam();
  const std::string source = std::string("#include <") + core.part + ".h>\n" +
                             "int8 r, hits, st;\n"
                             "int1 flg;\n"
                             "#bit ready = st.2\n"
                             "void main() {\n"
                             "   r = 5;\n"
                             "   if (bit_test(r, 3)) hits++;\n"
                             "   flg = 1;\n"
                             "   ready = 1;\n"
                             "   if (ready) hits++;\n"
                             "   if (flg) hits++;\n"
                             "   flg = ready;\n"
                             "   flg = r;\n"
                             "   while (1) ;\n"
                             "}\n";
  const std::map<uint32_t, std::string> plain = CodeLines(Compile("bits_plain", source, "+LN"));
  const std::map<uint32_t, std::string> symbolic = CodeLines(Compile("bits", source, "+LY"));
  ASSERT_EQ(plain.size(), symbolic.size());
  // Bit addresses (register x 8 + bit) of the names, from the symbol file.
  std::map<std::string, uint32_t> bits;
  const std::regex entry(R"(([0-9A-F]{3})(?:\.(\d))? +(\S+))");
  for (const std::string& line : SplitLines(test::ReadText(dir_ + "/bits.sym"))) {
    std::smatch m;
    const std::string text = TrimRight(line);
    if (text.empty()) break;
    if (std::regex_match(text, m, entry))
      bits[m[3]] = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)) * 8 + (m[2].matched ? std::stoul(m[2]) : 0);
  }
  ASSERT_TRUE(bits.count("R") && bits.count("FLG") && bits.count("ST") && bits.count("READY"))
      << test::ReadText(dir_ + "/bits.sym");
  const std::set<uint32_t> user_registers = {bits["R"] / 8, bits["FLG"] / 8, bits["ST"] / 8};
  std::set<std::string> named;
  for (const auto& [address, text] : symbolic) {
    const Instruction sym = Split(text), raw = Split(plain.at(address));
    if (sym.mnemonic != "BSF" && sym.mnemonic != "BCF" && sym.mnemonic != "BTFSC" && sym.mnemonic != "BTFSS")
      continue;
    SCOPED_TRACE(text + " / " + plain.at(address));
    // The plain style's "RR.b" (a banked register with its 'x').
    std::smatch m;
    const std::string field = raw.operand.substr(raw.operand.find_first_not_of('x'));
    ASSERT_TRUE(std::regex_match(field, m, std::regex(R"(([0-9A-F]+)\.(\d))")));
    const uint32_t reg = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)), bit = static_cast<uint32_t>(std::stoul(m[2]));
    bool user = false;
    for (uint32_t r : user_registers) user = user || (r & core.operand_mask) == reg;
    if (!user) continue;
    ASSERT_TRUE(std::regex_match(sym.operand, m, std::regex(R"(([A-Z_]+)(?:\.(\d))?)"))) << "unnamed";
    const std::string name = m[1];
    ASSERT_TRUE(bits.count(name)) << name;
    const uint32_t at = m[2].matched ? bits[name] + static_cast<uint32_t>(std::stoul(m[2])) : bits[name];
    EXPECT_EQ(at / 8 & core.operand_mask, reg);
    EXPECT_EQ(at % 8, bit);
    named.insert(sym.mnemonic + " " + sym.operand);
  }
  for (const char* expected : {"BTFSC R.3", "BSF FLG", "BSF READY", "BTFSC READY", "BTFSC FLG", "BCF FLG", "BTFSC R.0"})
    EXPECT_TRUE(named.count(expected)) << expected << " in " << ::testing::PrintToString(named);
}

INSTANTIATE_TEST_SUITE_P(Cores, ListFileOfACompile, ::testing::ValuesIn(kCores),
                         [](const ::testing::TestParamInfo<Core>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx
