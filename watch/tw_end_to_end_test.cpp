// End to end with tools nobody here wrote: the staged Tavc compiles testdata/watched.c for a
// PIC18F452, gpsim runs it to the line of WATCH_POINT() and hands over its RAM, and the staged
// libtavwatch.so, bound by dlopen as the IDE binds it, loads the .cod or .cof and evaluates
// the expressions of testdata/watch_table.h through a memory reader that answers from gpsim's
// RAM. Every value must equal the one the host build of the same program prints at that point.
// The line queries must give each source line the address the list file shows.
#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "watch/testdata/watch_table.h"
#include "watch/tw_host_testing.h"

namespace jx::watch {
namespace {

// A core the table runs on: Tavc's compiler option, the part, gpsim's name for it and the RAM
// read back at the stop line. The 14-bit core joins once its code generator is built.
struct Core {
  const char* name;
  const char* compiler;
  const char* device;
  const char* gpsim_processor;
  uint32_t ram_bytes;
};
const Core kCores[] = {
    {"PIC18", "+FH", "PIC18F452", "p18f452", 0x100},
    {"PIC16", "+FM", "PIC16F877A", "p16f877a", 0x200},
};

// What the target build adds around watched.c after the part: the integer names, the stop
// line's marker and main().
constexpr const char* kPrologue =
    "typedef unsigned int8 u8;\n"
    "typedef signed int8 s8;\n"
    "typedef unsigned int16 u16;\n"
    "typedef signed int16 s16;\n"
    "typedef unsigned int32 u32;\n"
    "typedef signed int32 s32;\n"
    "#define BIT int1\n"
    "#define WATCH_POINT() hits++\n";
constexpr const char* kEpilogue =
    "\nvoid main() {\n"
    "   test_main();\n"
    "   while (1)\n"
    "      ;\n"
    "}\n";

struct TableRow {
  const char* text;
  bool is_float;
};
#define W(e) {#e, false},
#define WF(e) {#e, true},
const TableRow kTable[] = {WATCH_TABLE};
#undef W
#undef WF

// What the list file shows: every line with code and, for each, the source line listed before
// it; the address of the first code after each source line that has code right after it.
struct Listing {
  std::vector<std::pair<uint32_t, uint32_t>> code_lines;  // (list line, address)
  std::map<uint32_t, uint16_t> source_of_list_line;       // list line -> source line
  std::map<uint16_t, std::pair<uint32_t, uint32_t>> first_code;  // source line -> (list line, address)
};

Listing ReadListing(const std::string& path) {
  Listing listing;
  static const std::regex code(R"(^([0-9A-F]{4,6}):  )");
  uint32_t list_line = 0;
  uint16_t source_line = 0;
  bool after_echo = false;
  for (const std::string& raw : SplitLines(test::ReadText(path))) {
    ++list_line;
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch m;
    if (line.rfind("....................", 0) == 0) {
      ++source_line;
      after_echo = true;
    } else if (std::regex_search(line, m, code)) {
      const auto address = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
      listing.code_lines.push_back({list_line, address});
      listing.source_of_list_line[list_line] = source_line;
      if (after_echo) listing.first_code[source_line] = {list_line, address};
      after_echo = false;
    } else {
      after_echo = false;
    }
  }
  return listing;
}

// A compile of watched.c with one debug-file option, run in gpsim to WATCH_POINT().
struct Program {
  std::string error;  // empty when everything below is set
  std::string dir;
  Listing listing;
  uint16_t stop_line = 0;
  uint32_t stop_address = 0;
  std::array<uint8_t, 4096> ram{};
  std::bitset<4096> known;
};

Program Build(const Core& core, const std::string& debug_option) {
  Program p;
  p.dir = test::MakeTempDir("watch-e2e");
  const std::string program = test::ReadText(test::SourcePath("watch/testdata/watched.c"));
  std::ofstream(p.dir + "/w.c", std::ios::binary)
      << "#device " << core.device << "\n#fuses HS,NOWDT,NOLVP\n" << kPrologue << program << kEpilogue;
  std::vector<std::string> argv = {std::string(JX_STAGE_DIR) + "/tavc/tavc", core.compiler};
  if (!debug_option.empty()) argv.push_back(debug_option);
  argv.push_back("w.c");
  const test::ToolRun run = test::RunTool(argv, p.dir + "/tavc.log", p.dir);
  if (run.exit_code != 0) {
    p.error = "Tavc failed: " + run.output + test::ReadText(p.dir + "/w.err");
    return p;
  }
  p.listing = ReadListing(p.dir + "/w.lst");
  // The stop line is the source line of "WATCH_POINT();".
  std::istringstream source(test::ReadText(p.dir + "/w.c"));
  std::string text;
  for (uint16_t n = 1; std::getline(source, text); ++n)
    if (text.find("WATCH_POINT();") != std::string::npos) p.stop_line = n;
  auto stop = p.listing.first_code.find(p.stop_line);
  if (p.stop_line == 0 || stop == p.listing.first_code.end()) {
    p.error = "no code listed under WATCH_POINT()";
    return p;
  }
  p.stop_address = stop->second.second;
  test::GpsimRequest request;
  request.processor = core.gpsim_processor;
  request.program = p.dir + "/w.hex";
  request.stop_address = p.stop_address;
  for (uint32_t a = 0; a < core.ram_bytes; ++a) request.ram.push_back(a);
  const test::GpsimResult result = test::RunGpsim(request);
  if (!result.ok || !result.reached_stop) {
    p.error = "gpsim did not stop at WATCH_POINT(): " + result.error;
    return p;
  }
  for (const auto& [address, value] : result.ram) {
    p.ram[address] = value;
    p.known.set(address);
  }
  return p;
}

// The host's values at WATCH_POINT(), one per table row.
std::vector<std::string> HostValues() {
  std::vector<std::string> values;
  std::istringstream in(test::ReadText(JX_WATCH_EXPECTED));
  std::string line;
  while (std::getline(in, line)) values.push_back(line);
  return values;
}

// The memory reader the host passes: answers from gpsim's RAM, fails elsewhere.
bool ReadRam(void* object, uint16_t address, uint16_t count, uint8_t** data) {
  auto* program = static_cast<Program*>(object);
  if (count != 1 || address >= program->ram.size() || !program->known.test(address)) return false;
  *data = &program->ram[address];
  return true;
}

class WatchEndToEnd : public ::testing::TestWithParam<Core> {
 protected:
  void SetUp() override {
    if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
    std::string error;
    ASSERT_TRUE(api_.Bind(testing::StagedWatchLibrary(), error)) << error;
  }

  // Compiles with OPTION and loads the debug file it wrote.
  void Load(const std::string& option) {
    program_ = Build(GetParam(), option);
    ASSERT_EQ(program_.error, "");
    const bool coff = option == "+DF";
    const std::string file = program_.dir + (coff ? "/w.cof" : "/w.cod");
    ASSERT_EQ(coff ? api_.load_coff(file.c_str()) : api_.load_cod(2, file.c_str()), TAVWATCH_OK);
  }

  std::string Eval(const std::string& expression, uint16_t line = 0) {
    char out[512];
    const uint16_t result = api_.evaluate2(0, line ? line : program_.stop_line, expression.c_str(), out,
                                           sizeof out, 0, ReadRam, &program_);
    EXPECT_EQ(result, TAVWATCH_OK) << expression;
    return out;
  }

  void ExpectTableEqualsHost() {
    const std::vector<std::string> host = HostValues();
    ASSERT_EQ(host.size(), std::size(kTable));
    for (size_t i = 0; i < host.size(); ++i) {
      const std::string value = Eval(kTable[i].text);
      if (kTable[i].is_float) {
        EXPECT_EQ(std::strtod(value.c_str(), nullptr), std::strtod(host[i].c_str(), nullptr))
            << kTable[i].text << " gave " << value;
      } else {
        EXPECT_EQ(value, host[i]) << kTable[i].text;
      }
    }
  }

  void ExpectFormattedValues() {
    const std::pair<const char*, const char*> cases[] = {
        {"col", "BLUE (6)"},
        {"name", "\"Hi\""},
        {"name[1]", "'i'"},
        {"s", "(A: 11, B: 1234, FLAG: 1, BITS: 5)"},
        {"pairs[1]", "(X: 17, Y: -42)"},
        {"warr", "((0,0),(300,0),(0,-2))"},
        {"scratch", "(4,5,6,0)"},
        {"s.b,H", "0x04D2"},
        {"neg,B", "11111011"},
        {"fl,.3", "2.750"},
        {"sizeof(s)", "4"},
        {"sizeof(warr)", "12"},
        {"sizeof warr[1]", "4"},
        // A structure or union named by its tag, with the keyword or without (a variable of the
        // same name would come first).
        {"sizeof(struct rec)", "4"},
        {"sizeof(rec)", "4"},
        {"sizeof(union word_bytes)", "2"},
        {"sizeof(word_bytes)", "2"},
        {"sizeof(struct pair)", "2"},
        {"(struct rec)s", "ERROR #34 : Unknown type"},
        {"sizeof(struct s)", "ERROR #34 : Unknown type"},
        {"sizeof(struct nothing)", "ERROR #12 : Undefined identifier"},
        // A character stays one through pointer arithmetic and postfix steps (the old value is
        // shown, the new one stored; each step is taken back by the next).
        {"*(name + 1)", "'i'"},
        {"*(np + 1)", "'i'"},
        {"*(1 + np)", "'i'"},
        {"np + 1", "\"i\""},
        {"name[1]++", "'i'"},
        {"name[1]--", "'j'"},
        {"name[1]", "'i'"},
        {"np++", "\"Hi\""},
        {"np--", "\"i\""},
        {"*np", "'H'"},
        {"nothing", "ERROR #12 : Undefined identifier"},
        {"arr[10]", "ERROR #45 : Subscript out of range"},
        {"helper(1)", "ERROR #117 : Improper use of a function identifier"},
    };
    for (const auto& [expression, expected] : cases) EXPECT_EQ(Eval(expression), expected) << expression;
    // A pointer named by its structure's tag has the size of a pointer variable.
    EXPECT_EQ(Eval("sizeof(struct rec *)"), Eval("sizeof(p)"));
  }

  void ExpectScopes() {
    // The locals of helper() are seen from its lines only; test_main()'s from none of them.
    EXPECT_EQ(Eval("local"), "112");
    EXPECT_EQ(Eval("i"), "ERROR #12 : Undefined identifier");
    const uint16_t test_main_line = static_cast<uint16_t>(program_.stop_line + 12);
    EXPECT_EQ(Eval("local", test_main_line), "ERROR #12 : Undefined identifier");
    EXPECT_EQ(Eval("i", test_main_line), "10");
    char out[512];
    ASSERT_EQ(api_.get_symbol_list(0, program_.stop_line, TAVWATCH_LIST_LOCALS_HERE, out, sizeof out),
              TAVWATCH_OK);
    EXPECT_EQ(std::string(out), "LOCAL (Local to HELPER)\r\nSCRATCH (Local to HELPER)\r\n");
  }

  void ExpectAssignmentWritesTheHostsCopy() {
    const uint32_t s_address = static_cast<uint32_t>(std::stoul(Eval("&s.a")));
    EXPECT_EQ(Eval("s.a = 99"), "99");
    EXPECT_EQ(program_.ram[s_address], 99);
    EXPECT_EQ(Eval("s.a"), "99");
    EXPECT_EQ(Eval("arr[2] += 3"), "17");
    EXPECT_EQ(Eval("arr[2]"), "17");
  }

  void ExpectLinesOfTheListFile() {
    const Listing& listing = program_.listing;
    ASSERT_FALSE(listing.first_code.empty());
    // Every line with code, the file's last line (main's closing brace) included.
    for (const auto& [source_line, code] : listing.first_code) {
      uint16_t file = 0, line = source_line, list_line = 0;
      uint32_t address = 0;
      uint8_t has_code = 0;
      ASSERT_EQ(api_.find_line(TAVWATCH_LINE_TO_ADDRESS, &file, &line, &list_line, &address, &has_code),
                TAVWATCH_OK)
          << "source line " << source_line;
      EXPECT_EQ(address, code.second) << "source line " << source_line;
      EXPECT_EQ(has_code, 1) << "source line " << source_line;
      EXPECT_EQ(list_line, code.first) << "source line " << source_line;
    }
    // Code listed before the first source line (the reset vector) belongs to no line (line 0).
    auto source_of = [&listing](uint32_t list_line) { return listing.source_of_list_line.at(list_line); };
    for (const auto& [list_line, expected] : listing.code_lines) {
      uint16_t file = 9, line = 0, ll = static_cast<uint16_t>(list_line);
      uint32_t address = 0;
      uint8_t has_code = 0;
      ASSERT_EQ(api_.find_line(TAVWATCH_LIST_LINE_TO_ADDRESS, &file, &line, &ll, &address, &has_code),
                TAVWATCH_OK)
          << "list line " << list_line;
      EXPECT_EQ(address, expected) << "list line " << list_line;
      EXPECT_EQ(has_code, 1) << "list line " << list_line;
      EXPECT_EQ(file, 0) << "list line " << list_line;
      EXPECT_EQ(line, source_of(list_line)) << "list line " << list_line;
    }
    for (const auto& [list_line, code_address] : listing.code_lines) {
      uint16_t file = 9, line = 0, ll = 0;
      uint32_t address = code_address;
      uint8_t has_code = 0;
      ASSERT_EQ(api_.find_line(TAVWATCH_ADDRESS_TO_LINES, &file, &line, &ll, &address, &has_code), TAVWATCH_OK)
          << "address " << code_address;
      EXPECT_EQ(line, source_of(list_line)) << "address " << code_address;
      EXPECT_EQ(ll, list_line) << "address " << code_address;
      EXPECT_EQ(file, 0) << "address " << code_address;
      EXPECT_EQ(has_code, source_of(list_line) != 0 ? 1 : 0) << "address " << code_address;
    }
  }

  void ExpectFunctionsAndStack(const std::string& expected_stack) {
    uint32_t end = 0;
    char name[TAVWATCH_NAME_SIZE];
    char expression[TAVWATCH_RETURN_EXPRESSION_SIZE];
    ASSERT_EQ(api_.find_function(program_.stop_address, &end, name, expression), TAVWATCH_OK);
    EXPECT_EQ(std::string(name), "HELPER");
    uint32_t start = 0;
    ASSERT_EQ(api_.get_function_addr("HELPER", &start), TAVWATCH_OK);
    EXPECT_LE(start, program_.stop_address);
    EXPECT_GE(end, program_.stop_address);
    char out[512];
    ASSERT_EQ(api_.interpret_stack2(program_.stop_address, 0, nullptr, out, sizeof out, ReadRam, &program_),
              TAVWATCH_OK);
    EXPECT_EQ(std::string(out), expected_stack);
  }

  testing::WatchApi api_;
  Program program_;
};

TEST_P(WatchEndToEnd, CodValuesEqualTheHostsAtTheStopLine) {
  Load("");
  ExpectTableEqualsHost();
  ExpectFormattedValues();
}

TEST_P(WatchEndToEnd, CoffValuesEqualTheHostsAtTheStopLine) {
  Load("+DF");
  ExpectTableEqualsHost();
  ExpectFormattedValues();
}

TEST_P(WatchEndToEnd, CodScopesListingsAndAssignments) {
  Load("");
  ExpectScopes();
  ExpectAssignmentWritesTheHostsCopy();
}

TEST_P(WatchEndToEnd, CoffScopesListingsAndAssignments) {
  Load("+DF");
  ExpectScopes();
  ExpectAssignmentWritesTheHostsCopy();
}

TEST_P(WatchEndToEnd, CodLineQueriesFollowTheListFile) {
  Load("");
  ExpectLinesOfTheListFile();
}

TEST_P(WatchEndToEnd, CoffLineQueriesFollowTheListFile) {
  Load("+DF");
  ExpectLinesOfTheListFile();
}

TEST_P(WatchEndToEnd, CodFunctionsAndCallStack) {
  Load("");
  ExpectFunctionsAndStack("HELPER(4,100)\r\nTEST_MAIN()\r\nMAIN()\r\n");
  uint32_t end = 0;
  char name[TAVWATCH_NAME_SIZE];
  char expression[TAVWATCH_RETURN_EXPRESSION_SIZE];
  ASSERT_EQ(api_.find_function(program_.stop_address, &end, name, expression), TAVWATCH_OK);
  EXPECT_EQ(std::string(expression), "*((int16 *)_return_)");
}

TEST_P(WatchEndToEnd, CoffFunctionsAndCallStack) {
  Load("+DF");
  ExpectFunctionsAndStack("HELPER(4,100)\r\nTEST_MAIN()\r\nMAIN()\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cores, WatchEndToEnd, ::testing::ValuesIn(kCores),
                         [](const ::testing::TestParamInfo<Core>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx::watch
