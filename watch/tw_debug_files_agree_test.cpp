// One program with a symbol of every kind (globals, an array, a structure, bit fields, an int1,
// #byte and #bit names, a function pointer, parameters, locals of one name in two functions, a
// static, a constant table, a statement label, a separate, an #org'd, an interrupt and an
// expanded function, a library routine's unnamed parameters, an imported assembler module's
// routine and variable) compiled by the staged Tavc on each core with the .cod and with the
// COFF file. Each symbol has the same name and address in the symbol file, the .cod (read by
// gputils' COD viewer), the COFF file (read by gputils' COFF viewer) and the list file; the
// watch library, loaded from either file through its exports, finds it there, reads its value
// from a known RAM image (a constant table from program memory), names the function of every
// code address the list file shows and gives every such address the source line the list file
// shows it under.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "watch/tw_host_testing.h"
#include "watch/tw_list_file_testing.h"

namespace jx::watch {
namespace {

struct Core {
  const char* name;
  const char* option;     // the compiler
  const char* part;       // the header and gpasm's processor, lower case
  const char* device;     // #device line after the header, or ""
  const char* module;     // the imported module's body, nullptr: the core links none here
  bool interrupts;
  const char* org;        // the #org range of placed()
  const char* port;       // the register of #byte and #bit
  uint32_t unit;          // list and debug-file program addresses per program word
};

void PrintTo(const Core& core, std::ostream* out) { *out << core.name; }

const Core kCores[] = {
    {"Pic18", "+FH", "18f452", "", "asm_inc:\n        incf    asm_cnt, f\n        return\n", true, "0x1000, 0x10FF",
     "0xF81", 2},
    {"Core14", "+FM", "16f877a", "",
     "asm_inc:\n        banksel asm_cnt\n        incf    asm_cnt, f\n        return\n", true, "0x800, 0x87F", "6", 1},
    {"Core12", "+FB", "16f505", "#device *=8\n", nullptr, false, "0x300, 0x33F", "6", 1},
};

std::string Program(const Core& c) {
  std::string p = std::string("#include <") + c.part + ".h>\n" + c.device;
  if (c.module) p += "#import (COFF, FILE=mod.o)\n";
  p += std::string("#byte PORT_COPY = ") + c.port + "\n" + "#bit FLAG7 = " + c.port + ".7\n" +
       "struct pair { unsigned int8 lo; unsigned int8 hi; };\n"
       "struct bits { unsigned int8 a:1; unsigned int8 mid:3; unsigned int8 top:4; };\n"
       "const unsigned int8 G_TABLE[6] = {4, 8, 15, 16, 23, 42};\n"
       "unsigned int8 g_arr[4];\n"
       "unsigned int16 g_word;\n"
       "struct pair g_pair;\n"
       "struct bits g_bits;\n"
       "int1 g_flag;\n"
       "void (*g_fp)(void);\n"
       "unsigned int8 g_count;\n";
  if (c.interrupts) p += "#int_timer0\nvoid isr(void) { g_count++; }\n";
  p += "void target(void) { g_count += 2; }\n"
       "#inline\n"
       "unsigned int8 twice(unsigned int8 v) { return v * 2; }\n"
       "#separate\n"
       "unsigned int8 calc(unsigned int8 n) {\n"
       "   unsigned int8 tmp;\n"
       "   static unsigned int8 keep;\n"
       "   tmp = twice(n) + G_TABLE[n & 3];\n"
       "   keep += tmp;\n"
       "   return tmp;\n"
       "}\n"
       "#org " + std::string(c.org) + "\n"
       "unsigned int8 placed(unsigned int8 n) {\n"
       "   unsigned int8 tmp;\n"
       "   tmp = n + 1;\n"
       "   if (tmp > 5) goto done;\n"
       "   tmp = 0;\n"
       "done:\n"
       "   return tmp;\n"
       "}\n"
       "void main() {\n"
       "   unsigned int8 i;\n"
       "   g_fp = target;\n"
       "   for (i = 0; i < 4; i++) g_arr[i] = calc(i);\n"
       "   g_word = g_arr[2] * 300;\n"
       "   g_pair.lo = placed(g_arr[1]);\n"
       "   g_bits.mid = 5;\n"
       "   g_bits.top = 9;\n"
       "   g_flag = g_bits.a;\n"
       "   FLAG7 = 1;\n"
       "   (*g_fp)();\n";
  if (c.module) p += "   asm_inc();\n";
  if (c.interrupts) p += "   enable_interrupts(INT_TIMER0);\n   enable_interrupts(GLOBAL);\n";
  p += "   while (1) ;\n}\n";
  return p;
}

using testing::LineOf;
using testing::ListedCode;
using testing::HexNumber;

// The RAM image the watch library reads: every byte a value of its address.
uint8_t ImageByte(uint32_t address) { return static_cast<uint8_t>(address * 37 + 11); }

// A symbol as an output gives it.
struct Placed {
  uint32_t address = 0;
  int bit = -1;
};

class DebugFilesAgree : public ::testing::TestWithParam<Core> {
 protected:
  void SetUp() override {
    if (!test::ToolOnPath("gpvc") || !test::ToolOnPath("gpvo") || !test::ToolOnPath("gpasm"))
      JX_MISSING_TOOL() << "gputils are not installed";
    std::string error;
    ASSERT_TRUE(api_.Bind(testing::StagedWatchLibrary(), error)) << error;
    dir_ = test::MakeTempDir("debug-agree");
    program_ = Program(GetParam());
    std::ofstream(dir_ + "/prog.c", std::ios::binary) << program_;
    if (GetParam().module) {
      std::ofstream(dir_ + "/mod.asm", std::ios::binary)
          << "        list p=" << GetParam().part << "\n        global  asm_inc, asm_cnt\n"
          << "dmod    udata\nasm_cnt res 1\ncmod    code\n" << GetParam().module << "        end\n";
      ASSERT_TRUE(Tool({"gpasm", "-c", "-C", "-o", "mod.o", "mod.asm"}, "gpasm").ok);
    }
    for (uint32_t a = 0; a < sizeof ram_; ++a) ram_[a] = ImageByte(a);
    // Lines of the included header, which the list file shows after the #include line.
    header_lines_ = SplitLines(test::ReadText(std::string(JX_STAGE_DIR) + "/devices/" + GetParam().part + ".h")).size();
  }

  test::ToolRun Tool(const std::vector<std::string>& argv, const std::string& log) {
    return test::RunTool(argv, dir_ + "/" + log + ".log", dir_);
  }

  void Compile(const char* debug_format) {
    const test::ToolRun run =
        Tool({std::string(JX_STAGE_DIR) + "/tavc/tavc", GetParam().option, debug_format, "prog.c"}, "tavc");
    ASSERT_EQ(run.exit_code, 0) << run.output << test::ReadText(dir_ + "/prog.err");
  }

  // The .sym: RAM symbols by name (a name may stand at several addresses) and program symbols.
  void ReadSym() {
    bool in_ram = true;
    static const std::regex ram_line(R"(([0-9A-F]{3})(?:\.([0-7])|-[0-9A-F]{3})? +(\S+))");
    static const std::regex program_line(R"(([0-9A-F]{4,6})  (\S+))");
    for (const std::string& raw : SplitLines(test::ReadText(dir_ + "/prog.sym"))) {
      const std::string line = testing::TrimmedLine(raw);
      if (line == "Project Files:") break;
      if (line.empty()) {
        in_ram = false;
        continue;
      }
      std::smatch m;
      if (in_ram && std::regex_match(line, m, ram_line)) {
        sym_ram_.insert({m[3], {HexNumber(m[1]), m[2].matched ? std::stoi(m[2]) : -1}});
      } else if (!in_ram && std::regex_match(line, m, program_line)) {
        sym_program_[m[2]] = HexNumber(m[1]);
      }
    }
  }

  void ReadList() { list_ = testing::ReadListFile(dir_ + "/prog.lst", header_lines_); }

  // gpvc's long symbols by name (several for one name).
  std::multimap<std::string, uint32_t> ReadCod() {
    std::multimap<std::string, uint32_t> cod;
    const test::ToolRun run = Tool({"gpvc", "-s", "prog.cod"}, "gpvc");
    EXPECT_TRUE(run.ok) << run.output;
    static const std::regex line(R"(^(\S+) = ([0-9a-f]+), type = .*)");
    for (const std::string& raw : SplitLines(run.output)) {
      std::smatch m;
      const std::string l = testing::TrimmedLine(raw);
      if (std::regex_match(l, m, line)) cod.insert({m[1], HexNumber(m[2])});
    }
    return cod;
  }

  // gpvo's symbols: name -> (value, section, the function whose block holds it).
  struct CoffSymbol {
    uint32_t value;
    std::string section, function, storage;
  };
  std::multimap<std::string, CoffSymbol> ReadCoff() {
    std::multimap<std::string, CoffSymbol> coff;
    const test::ToolRun run = Tool({"gpvo", "prog.cof"}, "gpvo");
    EXPECT_TRUE(run.ok) << run.output;
    static const std::regex line(R"(^\d{4} (\S+) +(\S+) +(?:0x)?([0-9a-f]+) +\S+ +(\S+) +(\S+) .*)");
    std::string function;
    uint32_t last_block_end = 0;
    for (const std::string& raw : SplitLines(run.output)) {
      std::smatch m;
      const std::string l = testing::TrimmedLine(raw);
      if (!std::regex_match(l, m, line)) continue;
      if (m[4] == "DT_FCN") function = m[1];
      if (m[1] == ".eb") last_block_end = HexNumber(m[3]);
      // A function's blocks end within its code: its last ".eb" is not past its ".ef".
      if (m[1] == ".ef") EXPECT_LE(last_block_end, HexNumber(m[3])) << function << "'s .eb is past its .ef";
      if (m[1] == ".ef") function.clear();
      if (m[1].str()[0] != '.')
        coff.insert({m[1], {HexNumber(m[3]), m[2], m[4] == "DT_FCN" ? "" : function, m[5]}});
    }
    return coff;
  }

  std::string Evaluate(uint16_t line, const std::string& expression) {
    char out[512] = {};
    EXPECT_EQ(api_.evaluate(0, line, expression.c_str(), out, sizeof out, 0, ram_, sizeof ram_), TAVWATCH_OK);
    return out;
  }

  std::string FunctionAt(uint32_t address) {
    uint32_t end = 0;
    char name[TAVWATCH_NAME_SIZE] = {};
    char expression[TAVWATCH_RETURN_EXPRESSION_SIZE] = {};
    EXPECT_EQ(api_.find_function(address, &end, name, expression), TAVWATCH_OK);
    const std::string n = name;
    return n == "@cinit" ? std::string() : n;  // the .cod's name for "no function"
  }

  bool LineAt(uint32_t address, uint16_t& file, uint16_t& line) {
    uint16_t list_line = 0;
    uint8_t has_code = 0;
    file = line = 0;
    return api_.find_line(TAVWATCH_ADDRESS_TO_LINES, &file, &line, &list_line, &address, &has_code) == TAVWATCH_OK;
  }

  // What the watch library answers from the loaded file, for comparing the two files.
  struct Answers {
    std::map<std::string, std::string> values;
    std::map<uint32_t, std::string> functions;
    std::map<uint32_t, std::pair<uint16_t, uint16_t>> lines;
    std::string globals, stack;
  };

  testing::WatchApi api_;
  std::string dir_, program_;
  size_t header_lines_ = 0;
  uint8_t ram_[4096] = {};
  std::multimap<std::string, Placed> sym_ram_;
  std::map<std::string, uint32_t> sym_program_;
  std::vector<ListedCode> list_;
};

TEST_P(DebugFilesAgree, EverySymbolHasOneNameAndAddressInEveryOutputAndTheWatchLibrary) {
  const Core& core = GetParam();
  Compile("+DF");
  const std::multimap<std::string, CoffSymbol> coff = ReadCoff();
  Compile("+DC");
  const std::multimap<std::string, uint32_t> cod = ReadCod();
  ReadSym();
  ReadList();
  ASSERT_FALSE(list_.empty());
  auto listed_at = [this](uint32_t address) {
    for (const ListedCode& c : list_)
      if (c.address == address) return &c;
    return static_cast<const ListedCode*>(nullptr);
  };
  const uint16_t in_calc = LineOf(program_, "tmp = twice(n)");
  const uint16_t in_placed = LineOf(program_, "tmp = n + 1");
  const uint16_t in_main = LineOf(program_, "g_fp = target");
  const uint16_t in_twice = LineOf(program_, "return v * 2");

  // RAM symbols. COFF names a function's own symbols bare inside the function's block.
  struct RamRow {
    const char* what;
    const char* name;       // .sym and .cod
    const char* coff_name;
    const char* coff_function;
    uint16_t scope;         // the line the watch library evaluates at (0: globals)
    const char* address_of; // the watch expression of its address
    const char* value;      // the watch expression of a value and how it is made of the bytes
    std::function<uint32_t(uint32_t address, int bit)> expected;
    bool needs_module;
  };
  auto byte_at = [](uint32_t offset) { return [offset](uint32_t a, int) { return uint32_t{ImageByte(a + offset)}; }; };
  auto word_at = [](uint32_t a, int) { return uint32_t{ImageByte(a)} | uint32_t{ImageByte(a + 1)} << 8; };
  auto bit_of = [](uint32_t a, int bit) { return uint32_t{ImageByte(a)} >> bit & 1u; };
  const RamRow rows[] = {
      {"global", "G_COUNT", "G_COUNT", "", 0, "&g_count", "g_count", byte_at(0), false},
      {"array", "G_ARR", "G_ARR", "", 0, "&g_arr", "g_arr[3]", byte_at(3), false},
      {"16-bit", "G_WORD", "G_WORD", "", 0, "&g_word", "g_word", word_at, false},
      {"structure", "G_PAIR", "G_PAIR", "", 0, "&g_pair", "g_pair.hi", byte_at(1), false},
      {"bit fields", "G_BITS", "G_BITS", "", 0, "&g_bits", "g_bits.mid",
       [](uint32_t a, int) { return uint32_t{ImageByte(a)} >> 1 & 7u; }, false},
      {"int1", "G_FLAG", "G_FLAG", "", 0, "&g_flag", "g_flag", bit_of, false},
      {"#byte name", "PORT_COPY", "PORT_COPY", "", 0, "&port_copy", "port_copy", byte_at(0), false},
      {"#bit name", "FLAG7", "FLAG7", "", 0, "&flag7", "flag7", bit_of, false},
      {"function pointer (two bytes)", "G_FP", "G_FP", "", 0, "&g_fp", "g_fp", word_at, false},
      {"parameter", "CALC.N", "N", "CALC", in_calc, "&n", "n", byte_at(0), false},
      {"local", "CALC.TMP", "TMP", "CALC", in_calc, "&tmp", "tmp", byte_at(0), false},
      {"local of the same name elsewhere", "PLACED.TMP", "TMP", "PLACED", in_placed, "&tmp", "tmp", byte_at(0), false},
      {"static local", "CALC.KEEP", "KEEP", "CALC", in_calc, "&keep", "keep", byte_at(0), false},
      {"parameter of a function expanded in line", "TWICE.V", "V", "TWICE", in_twice, "&v", "v", byte_at(0), false},
      {"main's local", "MAIN.I", "I", "MAIN", in_main, "&i", "i", byte_at(0), false},
      {"imported variable", "ASM_CNT", "ASM_CNT", "", 0, "&asm_cnt", "asm_cnt", byte_at(0), true},
  };
  for (const RamRow& row : rows) {
    if (row.needs_module && !core.module) continue;
    SCOPED_TRACE(row.what);
    // The symbol file's address; a name that stands twice is the one the COFF block holds.
    std::vector<Placed> at;
    for (auto [it, end] = sym_ram_.equal_range(row.name); it != end; ++it) at.push_back(it->second);
    ASSERT_FALSE(at.empty()) << row.name << " is not in the .sym";
    std::vector<CoffSymbol> in_coff;
    for (auto [it, end] = coff.equal_range(row.coff_name); it != end; ++it)
      if (it->second.function == row.coff_function) in_coff.push_back(it->second);
    ASSERT_EQ(in_coff.size(), 1u) << row.coff_name << " in " << row.coff_function << " in the COFF file";
    // The module's variable stands in the module's data section.
    EXPECT_EQ(in_coff[0].section, row.needs_module ? "dmod_mod.o" : ".udata");
    const uint32_t address = in_coff[0].value;
    const Placed* sym = nullptr;
    for (const Placed& p : at)
      if (p.address == address) sym = &p;
    ASSERT_NE(sym, nullptr) << row.name << " is not at the COFF file's 0x" << std::hex << address << " in the .sym";
    bool in_cod = false;
    for (auto [it, end] = cod.equal_range(row.name); it != end; ++it) in_cod = in_cod || it->second == address;
    EXPECT_TRUE(in_cod) << row.name << " is not at 0x" << std::hex << address << " in the .cod";
    // The watch library, from both files, at the same address with the image's value.
    for (const char* file : {"prog.cod", "prog.cof"}) {
      SCOPED_TRACE(file);
      const std::string path = dir_ + "/" + file;
      ASSERT_EQ(file[7] == 'd' ? api_.load_cod(2, path.c_str()) : api_.load_coff(path.c_str()), TAVWATCH_OK);
      EXPECT_EQ(Evaluate(row.scope, row.address_of), std::to_string(address));
      EXPECT_EQ(Evaluate(row.scope, row.value), std::to_string(row.expected(address, sym->bit)));
    }
  }
  // A library routine's unnamed parameters: one name each, by its place.
  for (const char* place : {"P0", "P1"}) {
    const std::string name = std::string("@MUL1616.") + place;
    ASSERT_EQ(sym_ram_.count(name), 1u) << name;
    const uint32_t address = sym_ram_.find(name)->second.address;
    ASSERT_EQ(cod.count(name), 1u) << name;
    EXPECT_EQ(cod.find(name)->second, address) << name;
    bool found = false;
    for (auto [it, end] = coff.equal_range(place); it != end; ++it)
      found = found || (it->second.function == "@MUL1616" && it->second.value == address);
    EXPECT_TRUE(found) << place << " in @MUL1616's block of the COFF file";
  }
  for (const std::string& wrong : {"_invar1", "_invar2"}) EXPECT_EQ(coff.count(wrong), 0u) << wrong;
  for (const auto& [name, place] : sym_ram_) EXPECT_EQ(name.find("??"), std::string::npos) << name;
  for (const auto& [name, value] : cod) EXPECT_EQ(name.find("??"), std::string::npos) << name;

  // One name, one address, one kind per symbol in each output.
  for (const auto& [name, place] : sym_ram_)
    if (name.find("@SCRATCH") == std::string::npos && name != "@INTERRUPT_AREA")
      EXPECT_EQ(sym_ram_.count(name), 1u) << name << " stands more than once in the .sym";
  for (const auto& [name, value] : cod) EXPECT_EQ(cod.count(name), 1u) << name << " stands more than once in the .cod";
  {
    // The .cod's kinds as gputils reads them: a constant table and a label are program
    // addresses; what has no address of its own (a structure's tag and members, a type) is
    // no register.
    const test::ToolRun run = Tool({"gpvc", "-s", "prog.cod"}, "gpvc-types");
    static const std::regex line(R"(^(\S+) = ([0-9a-f]+), type = (\S+).*)");
    std::map<std::string, std::string> kind_of;
    for (const std::string& raw : SplitLines(run.output)) {
      std::smatch m;
      const std::string l = testing::TrimmedLine(raw);
      if (!std::regex_match(l, m, line)) continue;
      kind_of[m[1]] = m[3];
      // (gpvc names the bit variables' kinds a_reg too: they stand at their bytes.)
      bool bit_variable = false;
      for (auto [it, end] = sym_ram_.equal_range(m[1]); it != end; ++it) bit_variable = bit_variable || it->second.bit >= 0;
      if (m[3] == "a_reg" && !bit_variable) EXPECT_EQ(m[2], "ffff") << m[1] << " is no register";
    }
    EXPECT_EQ(kind_of["G_TABLE"], "address");
    EXPECT_EQ(kind_of["DONE"], "address");
    for (const char* no_address : {"PAIR", "LO", "HI", "BITS", "MID", "TOP"}) {
      ASSERT_TRUE(cod.count(no_address)) << no_address;
      EXPECT_EQ(cod.find(no_address)->second, 0xFFFFu) << no_address;
    }
  }
  {
    // gpsim loads the .cod with every symbol: no name is there twice.
    test::GpsimRequest load;
    load.program = dir_ + "/prog.cod";
    load.max_cycles = 100;
    const test::GpsimResult run = test::RunGpsim(load);
    ASSERT_TRUE(run.ok) << run.error;
    const std::string log = test::ReadText(run.log_file);
    EXPECT_EQ(log.find(" exists"), std::string::npos) << log;
  }
  {
    // The COFF file: each external name once, and main's first word is main's.
    const test::ToolRun run = Tool({"gpvo", "prog.cof"}, "gpvo-order");
    static const std::regex line(R"(^\d{4} (\S+) +\S+ +(?:0x)?([0-9a-f]+) +\S+ +(\S+) +(\S+) .*)");
    std::map<std::string, int> external;
    std::string first_at_main;
    for (const std::string& raw : SplitLines(run.output)) {
      std::smatch m;
      const std::string l = testing::TrimmedLine(raw);
      if (!std::regex_match(l, m, line) || m[4] != "C_EXT") continue;
      ++external[m[1]];
      if (m[3] == "DT_FCN" && first_at_main.empty() && sym_program_.count("MAIN") &&
          HexNumber(m[2]) == sym_program_.at("MAIN"))
        first_at_main = m[1];
    }
    for (const auto& [name, count] : external) EXPECT_EQ(count, 1) << name << " in the COFF file";
    EXPECT_EQ(first_at_main, "MAIN");
  }

  // Program symbols: functions and a label where the list file shows their code.
  struct ProgramRow {
    const char* what;
    const char* name;
    const char* found_as;  // the function the watch library names at its address
    bool needs_interrupts, needs_module;
  };
  const ProgramRow functions[] = {
      {"separate function", "CALC", "CALC", false, false},
      {"called through a pointer", "TARGET", "TARGET", false, false},
      {"#org'd function", "PLACED", "PLACED", false, false},
      {"function expanded in line", "TWICE", "TWICE", false, false},
      {"interrupt", "ISR", "ISR", true, false},
      {"main", "MAIN", "MAIN", false, false},
      {"the start-up code, at main's first words", "@CINIT", "MAIN", false, false},
      {"library routine", "@MUL1616", "@MUL1616", false, false},
      {"the routine a call through a pointer jumps by", "@GOTOPTR", "@GOTOPTR", false, false},
      {"imported routine", "ASM_INC", "ASM_INC", false, true},
  };
  std::map<std::string, uint32_t> function_at;
  for (const ProgramRow& row : functions) {
    if ((row.needs_interrupts && !core.interrupts) || (row.needs_module && !core.module)) continue;
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(sym_program_.count(row.name)) << row.name << " is not in the .sym";
    const uint32_t address = sym_program_.at(row.name);
    function_at[row.name] = address;
    ASSERT_EQ(cod.count(row.name), 1u) << row.name;
    EXPECT_EQ(cod.find(row.name)->second, address) << "the .cod";
    bool in_coff = false;
    for (auto [it, end] = coff.equal_range(row.name); it != end; ++it)
      in_coff = in_coff || (it->second.value == address && it->second.storage == "C_EXT");
    EXPECT_TRUE(in_coff) << row.name << " at 0x" << std::hex << address << " in the COFF file";
    EXPECT_NE(listed_at(address), nullptr) << "the list file has no code at 0x" << std::hex << address;
  }
  ASSERT_TRUE(sym_program_.count("DONE"));
  const uint32_t done = sym_program_.at("DONE");
  ASSERT_EQ(cod.count("DONE"), 1u);
  EXPECT_EQ(cod.find("DONE")->second, done);
  ASSERT_EQ(coff.count("DONE"), 1u);
  EXPECT_EQ(coff.find("DONE")->second.value, done);
  EXPECT_EQ(coff.find("DONE")->second.function, "PLACED");
  ASSERT_NE(listed_at(done), nullptr);
  // The label's code is the statement after it: the list file shows it under the label's lines.
  EXPECT_GE(listed_at(done)->line, LineOf(program_, "done:"));

  // The constant table: in program memory, at its first data word, in the file's unit.
  ASSERT_EQ(cod.count("G_TABLE"), 1u);
  const uint32_t table = cod.find("G_TABLE")->second;
  ASSERT_EQ(coff.count("G_TABLE"), 1u);
  EXPECT_EQ(coff.find("G_TABLE")->second.value, table);
  EXPECT_NE(coff.find("G_TABLE")->second.section, ".udata");
  const ListedCode* first_data = listed_at(table);
  ASSERT_NE(first_data, nullptr) << "no code at the table's 0x" << std::hex << table;
  EXPECT_EQ(first_data->text.substr(0, 4), core.unit == 2 ? "DATA" : "RETL") << first_data->text;
  // The symbol file lists the table's routine, whose code leads to the data.
  ASSERT_TRUE(sym_program_.count("G_TABLE"));
  EXPECT_LT(sym_program_.at("G_TABLE"), table);

  // Both files through the watch library: functions, addresses, lines, values, the stack text.
  std::map<std::string, Answers> answers;
  for (const char* file : {"prog.cod", "prog.cof"}) {
    SCOPED_TRACE(file);
    const std::string path = dir_ + "/" + file;
    ASSERT_EQ(file[7] == 'd' ? api_.load_cod(2, path.c_str()) : api_.load_coff(path.c_str()), TAVWATCH_OK);
    Answers& a = answers[file];
    for (const auto& [name, address] : function_at) {
      uint32_t found = 0xDEAD;
      EXPECT_EQ(api_.get_function_addr(name.c_str(), &found), TAVWATCH_OK) << name;
      EXPECT_EQ(found, address) << name;
    }
    for (const ProgramRow& row : functions)
      if (function_at.count(row.name)) EXPECT_EQ(FunctionAt(function_at.at(row.name)), row.found_as) << row.name;
    EXPECT_EQ(FunctionAt(done), "PLACED");
    EXPECT_EQ(Evaluate(0, "&G_TABLE"), std::to_string(table));
    EXPECT_EQ(Evaluate(0, "G_TABLE[2]"), "15");
    EXPECT_EQ(Evaluate(0, "G_TABLE"), "(4,8,15,16,23,42)");
    EXPECT_EQ(Evaluate(0, "g_fp,h").size(), 6u) << Evaluate(0, "g_fp,h");
    // A function pointer leads to program memory: no RAM byte is read through it.
    EXPECT_EQ(Evaluate(0, "*g_fp"), "ERROR #117 : Improper use of a function identifier");
    EXPECT_TRUE(Evaluate(0, "G_TABLE[1] = 3").rfind("ERROR", 0) == 0);
    for (const ListedCode& c : list_) {
      a.functions[c.address] = FunctionAt(c.address);
      uint16_t f = 0, l = 0;
      if (LineAt(c.address, f, l)) a.lines[c.address] = {f, l};
    }
    // The imported routine's first word, listed or not: a line of the module's source.
    if (function_at.count("ASM_INC")) {
      uint16_t f = 0, l = 0;
      EXPECT_TRUE(LineAt(function_at.at("ASM_INC"), f, l));
      a.lines[function_at.at("ASM_INC")] = {f, l};
      char name[TAVWATCH_NAME_SIZE] = {};
      EXPECT_EQ(api_.get_filename(f, name), TAVWATCH_OK);
      EXPECT_EQ(std::filesystem::path(name).filename(), "mod.asm");
    }
    char list[8192] = {};
    EXPECT_EQ(api_.get_symbol_list(0, 0, TAVWATCH_LIST_GLOBALS, list, sizeof list), TAVWATCH_OK);
    a.globals = list;
    char stack[512] = {};
    const uint32_t in_routine = function_at.at("@MUL1616") + core.unit;
    EXPECT_EQ(api_.interpret_stack(in_routine, 0, nullptr, stack, sizeof stack, ram_, sizeof ram_), TAVWATCH_OK);
    a.stack = stack;
    // Only the interrupt handler is shown as one, not the routine a call through a pointer
    // jumps by (a root of the call tree as well).
    ASSERT_TRUE(sym_program_.count("@GOTOPTR"));
    EXPECT_EQ(api_.interpret_stack(sym_program_.at("@GOTOPTR"), 0, nullptr, stack, sizeof stack, ram_, sizeof ram_),
              TAVWATCH_OK);
    EXPECT_EQ(std::string(stack), "@GOTOPTR()\r\n");
    if (core.interrupts) {
      EXPECT_EQ(api_.interpret_stack(function_at.at("ISR"), 0, nullptr, stack, sizeof stack, ram_, sizeof ram_),
                TAVWATCH_OK);
      EXPECT_EQ(std::string(stack), "ISR() Interrupt\r\n");
    }
  }
  const Answers& from_cod = answers["prog.cod"];
  const Answers& from_coff = answers["prog.cof"];
  if (function_at.count("ASM_INC")) {
    const uint32_t routine = function_at.at("ASM_INC");
    EXPECT_EQ(from_cod.lines.at(routine), from_coff.lines.at(routine));
    EXPECT_EQ(from_cod.lines.at(routine).second, 7);  // the module's first instruction, after "asm_inc:"
  }
  EXPECT_EQ(from_cod.globals, from_coff.globals);
  EXPECT_EQ(from_cod.stack, from_coff.stack);
  // The routine's frame shows its two parameters by their values in the image.
  const uint32_t p0 = sym_ram_.find("@MUL1616.P0")->second.address, p1 = sym_ram_.find("@MUL1616.P1")->second.address;
  const std::string frame =
      "@MUL1616(" + std::to_string(word_at(p0, -1)) + "," + std::to_string(word_at(p1, -1)) + ")";
  EXPECT_EQ(from_cod.stack.rfind(frame, 0), 0u) << from_cod.stack;
  for (const ListedCode& c : list_) {
    SCOPED_TRACE(::testing::Message() << "list address 0x" << std::hex << c.address << " " << c.text);
    EXPECT_EQ(from_cod.functions.at(c.address), from_coff.functions.at(c.address));
    // The imported module's words have the lines of the module's source, in both files.
    if (from_cod.functions.at(c.address) == "ASM_INC") {
      ASSERT_TRUE(from_cod.lines.count(c.address));
      ASSERT_TRUE(from_coff.lines.count(c.address));
      EXPECT_EQ(from_cod.lines.at(c.address), from_coff.lines.at(c.address));
      EXPECT_EQ(from_cod.lines.at(c.address).first, 2);  // after the program and its header
      continue;
    }
    if (c.file != 0) continue;
    // Every C line: the line the list file shows the code under, in both files.
    ASSERT_TRUE(from_cod.lines.count(c.address));
    ASSERT_TRUE(from_coff.lines.count(c.address));
    EXPECT_EQ(from_cod.lines.at(c.address), std::make_pair(uint16_t{0}, c.line));
    EXPECT_EQ(from_coff.lines.at(c.address), std::make_pair(uint16_t{0}, c.line));
  }
}

// A label whose statement needs another RAM bank: the jump to it lands on the bank select, which
// is that statement's first word in the list file and in both files' line tables.
TEST_P(DebugFilesAgree, AJumpToALabelLandsOnItsStatementsLine) {
  const Core& core = GetParam();
  // FAR lies in another bank than the array the labelled statement counts in.
  const char* far = core.unit == 2 ? "0x1A0" : std::string(core.part) == "16f505" ? "0x30" : "0xA0";
  program_ = std::string("#include <") + core.part + ".h>\n" + core.device +
             "unsigned int8 fill[12];\n"
             "unsigned int8 far;\n"
             "#locate far = " + far + "\n"
             "unsigned int8 f(unsigned int8 n) {\n"
             "   far = n + 1;\n"
             "   if (far > 5) goto done;\n"
             "   far = 0;\n"
             "done:\n"
             "   fill[10]++;\n"
             "   return far;\n"
             "}\n"
             "void main() {\n"
             "   fill[1] = f(fill[2]);\n"
             "   while (1) ;\n"
             "}\n";
  std::ofstream(dir_ + "/prog.c", std::ios::binary) << program_;
  Compile("+DF");
  Compile("+DC");
  ReadSym();
  ReadList();
  ASSERT_TRUE(sym_program_.count("DONE"));
  const uint32_t done = sym_program_.at("DONE");
  const uint16_t statement = LineOf(program_, "fill[10]++");
  const ListedCode* c = nullptr;
  for (const ListedCode& l : list_)
    if (l.address == done) c = &l;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->line, statement) << c->text;
  for (const char* file : {"prog.cod", "prog.cof"}) {
    SCOPED_TRACE(file);
    const std::string path = dir_ + "/" + file;
    ASSERT_EQ(file[7] == 'd' ? api_.load_cod(2, path.c_str()) : api_.load_coff(path.c_str()), TAVWATCH_OK);
    uint16_t f = 0, l = 0;
    ASSERT_TRUE(LineAt(done, f, l));
    EXPECT_EQ(l, statement);
    // The statement before the label ends before it.
    ASSERT_TRUE(LineAt(done - core.unit, f, l));
    EXPECT_EQ(l, LineOf(program_, "far = 0;"));
  }
}

// Each kind of structure member keeps its own form after each other kind, in both files: a char
// member is shown as a character, the members after it as what they are (an unsigned byte after
// a char once showed 201 as 'É', an enumeration ONE ('')). The kinds stand in one order in one
// structure and in the reverse order in another, so each comes after each other one.
TEST_P(DebugFilesAgree, EveryMemberKeepsItsOwnKindAfterEveryOtherKind) {
  const Core& core = GetParam();
  struct Member {
    const char* declaration;
    const char* name;
    std::vector<std::string> assignments;  // MEMBER stands for the member's full name
    const char* shown;
  };
  const Member members[] = {
      {"char c", "c", {"MEMBER = 65"}, "'A'"},
      {"unsigned int8 u", "u", {"MEMBER = 201"}, "201"},
      {"signed int8 s", "s", {"MEMBER = -3"}, "-3"},
      {"int1 f", "f", {"MEMBER = 1"}, "1"},
      {"unsigned int8 *p", "p", {"MEMBER = 33"}, "33"},
      {"enum E e", "e", {"MEMBER = 1"}, "ONE (1)"},
      {"unsigned int8 a[2]", "a", {"MEMBER[0] = 7", "MEMBER[1] = 8"}, "(7,8)"},
      {"struct In n", "n", {"MEMBER.x = 9"}, "(X: 9)"},
      {"char t[3]", "t", {"MEMBER[0] = 104", "MEMBER[1] = 105", "MEMBER[2] = 0"}, "\"hi\""},
      {"signed int16 w", "w", {"MEMBER = -300"}, "-300"},
  };
  std::string forward, backward;
  for (const Member& m : members) forward += std::string(" ") + m.declaration + ";";
  for (auto m = std::rbegin(members); m != std::rend(members); ++m) backward += std::string(" ") + m->declaration + ";";
  program_ = std::string("#include <") + core.part + ".h>\n" + core.device +
             "enum E { ZERO, ONE, TWO };\n"
             "struct In { unsigned int8 x; };\n"
             "struct Fwd {" + forward + " };\n"
             "struct Bwd {" + backward + " };\n"
             "struct Fwd gf;\n"
             "struct Bwd gb;\n"
             "union Both { char c; unsigned int8 u; enum E e; } gu;\n"
             "void main() {\n"
             "   gf.u = 1;\n"
             "   gb.u = 1;\n"
             "   while (1) ;\n"
             "}\n";
  std::ofstream(dir_ + "/prog.c", std::ios::binary) << program_;
  for (const char* format : {"+DC", "+DF"}) {
    SCOPED_TRACE(format);
    Compile(format);
    const std::string path = dir_ + (format[2] == 'C' ? "/prog.cod" : "/prog.cof");
    ASSERT_EQ(format[2] == 'C' ? api_.load_cod(2, path.c_str()) : api_.load_coff(path.c_str()), TAVWATCH_OK);
    for (const char* global : {"gf", "gb"}) {
      for (const Member& m : members) {
        const std::string member = std::string(global) + "." + m.name;
        SCOPED_TRACE(member);
        for (std::string assignment : m.assignments) {
          assignment.replace(assignment.find("MEMBER"), 6, member);
          Evaluate(0, assignment);
        }
        EXPECT_EQ(Evaluate(0, member), m.shown);
      }
    }
    // A union's members share the byte, each shown in its own form.
    Evaluate(0, "gu.u = 66");
    EXPECT_EQ(Evaluate(0, "gu.c"), "'B'");
    EXPECT_EQ(Evaluate(0, "gu.u"), "66");
    EXPECT_EQ(Evaluate(0, "gu.e"), "??? (66)");  // no name of the enumeration has the value
    Evaluate(0, "gu.u = 2");
    EXPECT_EQ(Evaluate(0, "gu.e"), "TWO (2)");
  }
}

// The code the list file shows above the program's first line (the reset vector, an interrupt's
// entry code and the library's routines) belongs to no source line in the .cod (gputils' COD
// viewer shows line 0 for it), has no line entry in the COFF file, and the watch library gives
// it no line from either file (file 0, line 0, its own list line): a halt there marks no line
// of the program, and the #include line on line 1, which has no code, gets none.
TEST_P(DebugFilesAgree, CodeOfNoSourceLineHasNoLineInAnyOutput) {
  const Core& core = GetParam();
  Compile("+DF");
  const test::ToolRun coff = Tool({"gpvo", "prog.cof"}, "gpvo-lines");
  ASSERT_TRUE(coff.ok) << coff.output;
  Compile("+DC");
  const test::ToolRun cod = Tool({"gpvc", "prog.cod"}, "gpvc-lines");
  ASSERT_TRUE(cod.ok) << cod.output;
  ReadSym();
  ReadList();
  std::set<uint32_t> no_line;
  for (const ListedCode& c : list_)
    if (c.line == 0) no_line.insert(c.address);
  // The reset vector, the library routine the program calls and, where the core has them, the
  // interrupt's entry.
  ASSERT_TRUE(no_line.count(0)) << "the reset vector is listed under a line";
  ASSERT_TRUE(sym_program_.count("@MUL1616"));
  EXPECT_TRUE(no_line.count(sym_program_.at("@MUL1616")));
  if (core.interrupts) EXPECT_TRUE(no_line.count(core.unit == 2 ? 8u : 4u)) << "the interrupt's entry";
  // An imported module's code stands there too, but has lines of its own source file, which
  // both files give it: ASM_INC's words (INCF and RETURN, after BANKSEL's two BCFs on the
  // 14-bit part).
  const uint32_t module_words = core.module == nullptr ? 0 : core.unit == 2 ? 2 : 4;
  static const std::regex coff_line(R"(^(\d+) +0x([0-9a-f]+) +(\S+)$)");
  std::set<uint32_t> module_code;
  for (const std::string& raw : SplitLines(coff.output)) {
    std::smatch m;
    const std::string l = testing::TrimmedLine(raw);
    if (!std::regex_match(l, m, coff_line) || m[3].str().find("mod.asm") == std::string::npos) continue;
    const uint32_t address = HexNumber(m[2]);
    ASSERT_TRUE(sym_program_.count("ASM_INC"));
    EXPECT_GE(address, sym_program_.at("ASM_INC"));
    EXPECT_LT(address, sym_program_.at("ASM_INC") + module_words * core.unit) << "0x" << std::hex << address;
    module_code.insert(address);
    no_line.erase(address);
  }
  EXPECT_EQ(module_code.size(), module_words);

  // gpvc's line table: "LstLn SrcLn Addr Flags FileName".
  static const std::regex cod_line(R"(^ *(\d+) +(\d+) +([0-9A-F]{6}) +([0-9A-F]+) (\S+) +(\S+).*)");
  size_t described = 0;
  for (const std::string& raw : SplitLines(cod.output)) {
    std::smatch m;
    const std::string l = testing::TrimmedLine(raw);
    if (!std::regex_match(l, m, cod_line)) continue;
    const uint32_t address = HexNumber(m[3]);
    const bool code = m[5].str().find('N') == std::string::npos;
    if (!code || !no_line.count(address)) continue;
    ++described;
    EXPECT_EQ(m[2], "0") << "gpvc gives 0x" << std::hex << address << " line " << m[2];
  }
  EXPECT_GE(described, no_line.size());
  // gpvo's line-number table: "line address file".
  for (const std::string& raw : SplitLines(coff.output)) {
    std::smatch m;
    const std::string l = testing::TrimmedLine(raw);
    if (!std::regex_match(l, m, coff_line)) continue;
    EXPECT_FALSE(no_line.count(HexNumber(m[2]))) << "gpvo gives 0x" << m[2] << " line " << m[1];
    if (m[3].str().find("prog.c") != std::string::npos) EXPECT_NE(m[1], "1") << "the #include line has code at 0x" << m[2];
  }

  for (const char* file : {"prog.cod", "prog.cof"}) {
    SCOPED_TRACE(file);
    const std::string path = dir_ + "/" + file;
    ASSERT_EQ(file[7] == 'd' ? api_.load_cod(2, path.c_str()) : api_.load_coff(path.c_str()), TAVWATCH_OK);
    for (const ListedCode& c : list_) {
      if (c.line != 0 || module_code.count(c.address)) continue;
      SCOPED_TRACE(::testing::Message() << "0x" << std::hex << c.address << " " << c.text);
      uint16_t f = 9, l = 9, list_line = 0;
      uint32_t address = c.address;
      uint8_t has_code = 9;
      ASSERT_EQ(api_.find_line(TAVWATCH_ADDRESS_TO_LINES, &f, &l, &list_line, &address, &has_code), TAVWATCH_OK);
      EXPECT_EQ(f, 0);
      EXPECT_EQ(l, 0);
      EXPECT_EQ(has_code, 0);
      EXPECT_EQ(list_line, c.list_line);
      // From its list line back: the same address, of no line.
      f = l = 9;
      address = 0xDEAD;
      ASSERT_EQ(api_.find_line(TAVWATCH_LIST_LINE_TO_ADDRESS, &f, &l, &list_line, &address, &has_code), TAVWATCH_OK);
      EXPECT_EQ(address, c.address);
      EXPECT_EQ(l, 0);
    }
    EXPECT_EQ(FunctionAt(sym_program_.at("@MUL1616") + core.unit), "@MUL1616");
    // A breakpoint on the #include line goes to the first line with code, not to the reset vector.
    uint16_t f = 0, l = 1, list_line = 0;
    uint32_t address = 0;
    uint8_t has_code = 1;
    ASSERT_EQ(api_.find_line(TAVWATCH_LINE_TO_ADDRESS, &f, &l, &list_line, &address, &has_code), TAVWATCH_OK);
    EXPECT_EQ(has_code, 0);
    EXPECT_FALSE(no_line.count(address)) << "0x" << std::hex << address;
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, DebugFilesAgree, ::testing::ValuesIn(kCores),
                         [](const ::testing::TestParamInfo<Core>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx::watch
