// One name and one address for each symbol in every output of a compile: the staged Tavc
// compiles one program on the three cores, gputils' COD viewer reads the .cod and its COFF
// viewer the .cof, and each kind of symbol (global, parameter, local at the top of a body,
// static local, local of an inner block, statement label, function, function expanded in line,
// the start-up routine) must have the same name and address in the .sym, the .cod and the COFF
// file, at the place the list file shows its code. The COFF file writes the names of a
// function's own symbols bare inside the function's block.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx {
namespace {

struct Chip {
  const char* name;
  const char* option;  // the compiler
  const char* part;
};

void PrintTo(const Chip& chip, std::ostream* out) { *out << chip.name; }

const Chip kChips[] = {
    {"Pic18", "+FH", "18F452"},
    {"Core14", "+FM", "16F877A"},
    {"Core12", "+FB", "16F505"},
};

std::string SymbolProgram(const Chip& chip) {
  return std::string("#include <") + chip.part + ".h>\n" +
         "unsigned int8 glob;\n"
         "#inline\n"
         "unsigned int8 add3(unsigned int8 a) { return a + 3; }\n"
         "#separate\n"
         "unsigned int8 work(unsigned int8 par) {\n"
         "   unsigned int8 top;\n"
         "   static unsigned int8 keep;\n"
         "   top = add3(par);\n"
         "   {\n"
         "      unsigned int8 inner;\n"
         "      inner = top * 2;\n"
         "      keep += inner;\n"
         "   }\n"
         "again:\n"
         "   keep++;\n"
         "   if (keep & 1) goto again;\n"
         "   return top + keep;\n"
         "}\n"
         "void main() {\n"
         "   glob = work(glob);\n"
         "   glob = work(glob);\n"
         "   while (1) ;\n"
         "}\n";
}

std::vector<std::string> OutputLines(const std::string& text) {
  std::vector<std::string> out;
  for (std::string line : SplitLines(text)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    out.push_back(line);
  }
  return out;
}

uint32_t HexValue(const std::string& digits) { return static_cast<uint32_t>(std::stoul(digits, nullptr, 16)); }

// A COFF symbol as gpvo lists it, with the function whose block holds it ("" outside).
struct CoffSymbol {
  uint32_t value = 0;
  std::string section, storage, function;
};

class SymbolOutputs : public ::testing::TestWithParam<Chip> {
 protected:
  void SetUp() override {
    if (!test::ToolOnPath("gpvc") || !test::ToolOnPath("gpvo")) JX_MISSING_TOOL() << "gputils are not installed";
    dir_ = test::MakeTempDir("symbol-outputs");
    std::ofstream(dir_ + "/prog.c", std::ios::binary) << SymbolProgram(GetParam());
  }

  void Compile(const char* debug_format) {
    const test::ToolRun run = test::RunTool(
        {std::string(JX_STAGE_DIR) + "/tavc/tavc", GetParam().option, debug_format, "prog.c"},
        dir_ + "/tavc.log", dir_);
    ASSERT_EQ(run.exit_code, 0) << run.output << test::ReadText(dir_ + "/prog.err");
  }

  std::string Tool(const std::vector<std::string>& argv) {
    const test::ToolRun run = test::RunTool(argv, dir_ + "/" + argv[0] + ".log", dir_);
    EXPECT_TRUE(run.ok) << run.output;
    return run.output;
  }

  // The .sym: RAM addresses by name, and the program addresses of functions and labels.
  void ReadSym(std::map<std::string, uint32_t>& ram, std::map<std::string, uint32_t>& program) {
    bool in_ram = true;
    static const std::regex ram_line(R"(([0-9A-F]{3})(?:[-.][0-9A-F]+)? +(\S+))");
    static const std::regex program_line(R"(([0-9A-F]{4,6})  (\S+))");
    for (const std::string& line : OutputLines(test::ReadText(dir_ + "/prog.sym"))) {
      if (line == "Project Files:") break;
      if (line.empty()) {
        in_ram = false;
        continue;
      }
      std::smatch m;
      if (in_ram && std::regex_match(line, m, ram_line)) ram[m[2]] = HexValue(m[1]);
      else if (!in_ram && std::regex_match(line, m, program_line)) program[m[2]] = HexValue(m[1]);
    }
  }

  // The list file: for each code address, the source line listed last before it.
  std::map<uint32_t, std::string> ReadList() {
    std::map<uint32_t, std::string> code;
    std::string source;
    static const std::regex code_line(R"(([0-9A-F]{4,6}):  \S.*)");
    for (const std::string& line : OutputLines(test::ReadText(dir_ + "/prog.lst"))) {
      std::smatch m;
      if (line.rfind(".................... ", 0) == 0) source = line.substr(21);
      else if (std::regex_match(line, m, code_line) && !code.count(HexValue(m[1]))) code[HexValue(m[1])] = source;
    }
    return code;
  }

  std::string dir_;
};

TEST_P(SymbolOutputs, EachSymbolHasOneNameAndOneAddressInEveryOutput) {
  Compile("+DC");
  std::map<std::string, uint32_t> sym_ram, sym_program;
  ReadSym(sym_ram, sym_program);
  const std::map<uint32_t, std::string> list = ReadList();
  std::map<std::string, uint32_t> cod;
  static const std::regex cod_line(R"(^(\S+) = ([0-9a-f]+), type = .*)");
  for (const std::string& line : OutputLines(Tool({"gpvc", "-s", "prog.cod"}))) {
    std::smatch m;
    if (std::regex_match(line, m, cod_line)) cod[m[1]] = HexValue(m[2]);
  }

  Compile("+DF");
  std::map<std::string, CoffSymbol> coff;
  std::string function;
  static const std::regex coff_line(R"(^\d{4} (\S+) +(\S+) +0x([0-9a-f]+) +\S+ +(\S+) +(\S+) .*)");
  for (const std::string& line : OutputLines(Tool({"gpvo", "prog.cof"}))) {
    std::smatch m;
    if (!std::regex_match(line, m, coff_line)) continue;
    if (m[4] == "DT_FCN") function = m[1];
    if (m[1] == ".ef") function.clear();
    if (m[1].str()[0] != '.') coff[m[1]] = {HexValue(m[3]), m[2], m[5], m[4] == "DT_FCN" ? "" : function};
  }

  // Each row: the name in the .sym and the .cod, the name in the COFF file and the function
  // whose block holds it there, and where its code is listed.
  struct Row {
    const char* what;
    const char* name;
    const char* coff_name;
    const char* coff_function;
    bool in_ram;
    const char* listed_under;  // the source line the list file shows its first code under
  };
  const Row rows[] = {
      {"global", "GLOB", "GLOB", "", true, nullptr},
      {"parameter", "WORK.PAR", "PAR", "WORK", true, nullptr},
      {"local at the top of a body", "WORK.TOP", "TOP", "WORK", true, nullptr},
      {"static local", "WORK.KEEP", "KEEP", "WORK", true, nullptr},
      {"local of an inner block", "WORK.INNER", "INNER", "WORK", true, nullptr},
      {"statement label", "AGAIN", "AGAIN", "WORK", false, "   keep++;"},
      {"function", "WORK", "WORK", "", false, "   top = add3(par);"},
      {"function expanded in line", "ADD3", "ADD3", "", false,
       "unsigned int8 add3(unsigned int8 a) { return a + 3; }"},
      {"start-up routine (expanded in line)", "@CINIT", "@CINIT", "", false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::map<std::string, uint32_t>& sym = row.in_ram ? sym_ram : sym_program;
    EXPECT_TRUE(sym.count(row.name)) << "not in the .sym";
    EXPECT_TRUE(cod.count(row.name)) << "not in the .cod";
    EXPECT_TRUE(coff.count(row.coff_name)) << "not in the COFF file";
    if (!sym.count(row.name) || !cod.count(row.name) || !coff.count(row.coff_name)) continue;
    const uint32_t address = sym.at(row.name);
    EXPECT_EQ(cod.at(row.name), address) << "the .cod's address";
    const CoffSymbol& c = coff.at(row.coff_name);
    EXPECT_EQ(c.value, address) << "the COFF file's address";
    EXPECT_EQ(c.section, row.in_ram ? ".udata" : ".text");
    EXPECT_EQ(c.function, row.coff_function) << "the COFF block that holds it";
    if (row.in_ram) continue;
    // The program address is where the list file shows the code (list addresses are bytes on
    // the PIC18 and words elsewhere, as the .sym's).
    EXPECT_TRUE(list.count(address)) << "the list file has no code at " << std::hex << address;
    if (row.listed_under && list.count(address)) EXPECT_EQ(list.at(address), row.listed_under);
  }
  // The symbolic list file names each variable's register by its own name, as the COFF file.
  Compile("+LY");
  const std::string symbolic = test::ReadText(dir_ + "/prog.lst");
  for (const Row& row : rows) {
    if (!row.in_ram) continue;
    const std::regex operand("\\n[0-9A-F]{4,6}:  [A-Z]+ +(?:[^\\r\\n]*[ ,])?" + std::string(row.coff_name) + "[,\\r\\n]");
    EXPECT_TRUE(std::regex_search(symbolic, operand)) << row.what << ": " << row.coff_name;
  }
  // The start-up routine runs first in main: main's code starts with it.
  EXPECT_EQ(sym_program.count("@CINIT") ? sym_program.at("@CINIT") : 0, sym_program.at("MAIN"));
  // A local stands only under its function's name (a local of one name in two functions is two
  // symbols); a statement label by its own name.
  for (const char* wrong : {"TOP", "KEEP", "INNER", "WORK.AGAIN", "MAIN.AGAIN"}) {
    EXPECT_FALSE(sym_ram.count(wrong) || sym_program.count(wrong) || cod.count(wrong)) << wrong;
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, SymbolOutputs, ::testing::ValuesIn(kChips),
                         [](const ::testing::TestParamInfo<Chip>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx
