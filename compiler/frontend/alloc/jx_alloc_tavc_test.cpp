// The start-up code and the symbol file of real compiles: the staged Tavc compiles small
// programs, gpsim runs them, and the symbol file is read back against the list file and
// gputils' COD viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"

namespace jx {
namespace {

class AllocOfACompile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTempDir("alloc-tavc"); }

  // Compiles SOURCE as NAME.c with Tavc and OPTIONS (the core's option first); Tavc's output.
  test::ToolRun Compile(const std::string& name, const std::string& source,
                        const std::vector<std::string>& options) {
    std::ofstream(dir_ + "/" + name + ".c", std::ios::binary) << source;
    std::vector<std::string> argv = {std::string(JX_STAGE_DIR) + "/tavc/tavc"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(name + ".c");
    test::ToolRun run = test::RunTool(argv, dir_ + "/" + name + ".log", dir_);
    EXPECT_EQ(run.exit_code, 0) << run.output << test::ReadText(dir_ + "/" + name + ".err");
    return run;
  }

  std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    for (std::string line : SplitLines(test::ReadText(dir_ + "/" + file))) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  // The RAM section of a symbol file in the normal form: name -> first address.
  std::map<std::string, uint32_t> Variables(const std::string& name) {
    std::map<std::string, uint32_t> variables;
    const std::regex entry(R"(([0-9A-F]{3})(?:-[0-9A-F]{3}|\.\d)? +(\S+))");
    for (const std::string& line : Lines(name + ".sym")) {
      if (line.empty()) break;
      std::smatch m;
      if (std::regex_match(line, m, entry)) variables[m[2]] = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
    }
    return variables;
  }

  std::string dir_;
};

// With HIGH_INTS the start-up code sets each handler's priority bit and then IPEN: the
// high-priority handler (timer 0, through the vector at 0x08) and the low-priority one (timer 1,
// through the dispatcher at 0x18) both run; with both interrupts pending at once the
// high-priority one is served first; and while the low-priority handler runs, GIEH stays set
// with timer 0's priority bit high, so the part lets the high-priority interrupt in. (gpsim
// itself takes no interrupt before a RETFIE, so the nesting is shown by the part's settings.)
TEST_F(AllocOfACompile, InterruptPrioritiesAreSetUpSoBothHandlersRunTheHighOneFirst) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  Compile("prio",
          "#include <18F452.h>\n"
          "#device HIGH_INTS=TRUE\n"
          "#fuses HS,NOWDT,NOLVP\n"
          "#byte INTCON = 0xFF2\n"
          "#byte PIR1 = 0xF9E\n"
          "int8 hi, lo, first, intcon_in_lo;\n"
          "#int_timer0 FAST\n"
          "void fast_tick(void) {\n"
          "   if (hi != 255) hi++;\n"
          "   if (first == 0) first = 1;\n"
          "}\n"
          "#int_timer1\n"
          "void slow_tick(void) {\n"
          "   lo++;\n"
          "   if (first == 0) first = 2;\n"
          "   intcon_in_lo = INTCON;\n"
          "}\n"
          "#separate\n"
          "void finish(void) { first |= 0x80; }\n"
          "void main() {\n"
          "   setup_timer_0(RTCC_INTERNAL | RTCC_DIV_1 | RTCC_8_BIT);\n"
          "   setup_timer_1(T1_INTERNAL | T1_DIV_BY_1);\n"
          "   enable_interrupts(INT_TIMER0);\n"
          "   enable_interrupts(INT_TIMER1);\n"
          "   bit_set(INTCON, 2);\n"
          "   bit_set(PIR1, 0);\n"
          "   enable_interrupts(GLOBAL);\n"
          "   while (lo < 3) ;\n"
          "   finish();\n"
          "   while (1) ;\n"
          "}\n",
          {"+FH", "+DC"});
  const std::map<std::string, uint32_t> vars = Variables("prio");
  for (const char* name : {"HI", "LO", "FIRST", "INTCON_IN_LO"})
    ASSERT_TRUE(vars.count(name)) << name << "\n" << test::ReadText(dir_ + "/prio.sym");
  constexpr uint32_t kRcon = 0xFD0, kIntcon2 = 0xFF1, kIpr1 = 0xF9F;
  test::GpsimRequest run;
  run.processor = "p18f452";
  run.program = dir_ + "/prio.cod";
  run.stop_label = "FINISH";
  run.max_cycles = 3'000'000;
  run.ram = {vars.at("HI"), vars.at("LO"), vars.at("FIRST"), vars.at("INTCON_IN_LO"), kRcon, kIntcon2, kIpr1};
  const test::GpsimResult result = test::RunGpsim(run);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_TRUE(result.reached_stop) << test::ReadText(result.log_file).substr(0, 4000);
  EXPECT_EQ(result.ram.at(vars.at("LO")), 3);
  EXPECT_GE(result.ram.at(vars.at("HI")), 3);
  EXPECT_EQ(result.ram.at(vars.at("FIRST")), 1);
  EXPECT_TRUE(result.ram.at(vars.at("INTCON_IN_LO")) & 0x80) << "GIEH inside the low-priority handler";
  EXPECT_TRUE(result.ram.at(kRcon) & 0x80) << "IPEN";
  EXPECT_TRUE(result.ram.at(kIntcon2) & 0x04) << "TMR0IP";
  EXPECT_FALSE(result.ram.at(kIpr1) & 0x01) << "TMR1IP";
}

// #USE DYNAMIC_MEMORY: the start-up code links the RAM that no function or global uses into a
// heap chain, in the program as it runs: __DYNAMIC_HEAD holds the first block's address and
// each block's four header bytes its size less 4 and the next block (0 after the last). On the
// PIC18F452 every free byte of 0x000-0x5FF not listed in the symbol file is one block.
TEST_F(AllocOfACompile, DynamicMemoryLinksTheUnusedRamIntoAHeapChain) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  Compile("heap",
          "#include <18F452.h>\n"
          "#use dynamic_memory\n"
          "int8 a, b[20];\n"
          "int16 c;\n"
          "#separate\n"
          "void finish(void) { a++; }\n"
          "void main() {\n"
          "   a = 1;\n"
          "   b[3] = a;\n"
          "   c = b[3] + 1;\n"
          "   finish();\n"
          "   while (1) ;\n"
          "}\n",
          {"+FH", "+DC"});
  // The bytes the symbol file lists, and the free runs between them.
  std::vector<bool> used(0x600, false);
  const std::regex entry(R"(([0-9A-F]{3})(?:-([0-9A-F]{3})|\.\d)? +(\S+))");
  uint32_t head_at = 0;
  for (const std::string& line : Lines("heap.sym")) {
    if (line.empty()) break;
    std::smatch m;
    if (!std::regex_match(line, m, entry)) continue;
    const uint32_t first = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
    const uint32_t last = m[2].matched ? static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)) : first;
    for (uint32_t x = first; x <= last && x < used.size(); ++x) used[x] = true;
    if (m[3] == "__DYNAMIC_HEAD") head_at = first;
  }
  ASSERT_NE(head_at, 0u) << test::ReadText(dir_ + "/heap.sym");
  std::vector<std::pair<uint32_t, uint32_t>> blocks;  // start, size
  for (uint32_t x = 0; x < used.size();) {
    if (used[x]) {
      ++x;
      continue;
    }
    uint32_t end = x;
    while (end < used.size() && !used[end]) ++end;
    if (end - x >= 8) blocks.emplace_back(x, end - x);
    x = end;
  }
  ASSERT_FALSE(blocks.empty());

  test::GpsimRequest run;
  run.processor = "p18f452";
  run.program = dir_ + "/heap.cod";
  run.stop_label = "FINISH";
  run.ram = {head_at, head_at + 1};
  for (const auto& [start, size] : blocks)
    for (uint32_t k = 0; k < 4; ++k) run.ram.push_back(start + k);
  const test::GpsimResult result = test::RunGpsim(run);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_TRUE(result.reached_stop);
  auto word = [&](uint32_t at) { return uint32_t{result.ram.at(at)} | uint32_t{result.ram.at(at + 1)} << 8; };
  EXPECT_EQ(word(head_at), blocks[0].first);
  for (size_t k = 0; k < blocks.size(); ++k) {
    SCOPED_TRACE(blocks[k].first);
    EXPECT_EQ(word(blocks[k].first), blocks[k].second - 4);
    EXPECT_EQ(word(blocks[k].first + 2), k + 1 < blocks.size() ? blocks[k + 1].first : 0u);
  }
}

// #ZERO_RAM's clearing loop restarts the watchdog in each pass only when the #USE DELAY clock
// is below 4 MHz or not given (the clearing then takes long enough for the watchdog to run
// out): gpdasm finds a CLRWDT before the loop's DECFSZ there and none at 4 MHz and above, on
// the three cores. Without #ZERO_RAM no clock gives one.
TEST_F(AllocOfACompile, ZeroRamRestartsTheWatchdogOnlyBelowFourMegahertz) {
  if (!test::ToolOnPath("gpdasm")) JX_MISSING_TOOL() << "gpdasm is not installed";
  struct Core {
    const char* name;
    const char* option;
    const char* part;
    const char* processor;  // gpdasm's name
  } cores[] = {{"18", "+FH", "18F452", "p18f452"}, {"14", "+FM", "16F877A", "p16f877a"}, {"12", "+FB", "12F509", "p12f509"}};
  struct Clock {
    const char* name;
    const char* line;  // the #USE DELAY line, or none
    bool clrwdt;
  } clocks[] = {{"20mhz", "#use delay(clock=20000000)\n", false},
                {"4mhz", "#use delay(clock=4000000)\n", false},
                {"below4mhz", "#use delay(clock=3999999)\n", true},
                {"1mhz", "#use delay(clock=1000000)\n", true},
                {"noclock", "", true}};
  for (const Core& core : cores) {
    for (const Clock& clock : clocks) {
      for (const bool zero_ram : {true, false}) {
        const std::string name = std::string("wdt") + core.name + "_" + clock.name + (zero_ram ? "" : "_plain");
        SCOPED_TRACE(name);
        Compile(name,
                std::string("#include <") + core.part + ".h>\n" + (zero_ram ? "#zero_ram\n" : "") + clock.line +
                    "int8 a, b;\n"
                    "void main() { a = 1; b = a + 2; while (1) ; }\n",
                {core.option});
        const test::ToolRun dasm =
            test::RunTool({"gpdasm", "-p", core.processor, name + ".hex"}, dir_ + "/" + name + ".dasm", dir_);
        ASSERT_EQ(dasm.exit_code, 0) << dasm.output;
        // The mnemonic of each program word, in address order.
        const std::regex instruction(R"(^[0-9a-f]+:\s+[0-9a-f]+\s+(\w+))");
        std::vector<std::string> words;
        for (std::string line : Lines(name + ".dasm")) {
          for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          std::smatch m;
          if (std::regex_search(line, m, instruction)) words.push_back(m[1]);
        }
        int restarts = 0;
        for (size_t k = 0; k < words.size(); ++k) {
          if (words[k] != "clrwdt") continue;
          ++restarts;
          // Inside the loop: the pass count follows it.
          ASSERT_LT(k + 1, words.size());
          EXPECT_EQ(words[k + 1], "decfsz") << k;
        }
        if (zero_ram && clock.clrwdt) EXPECT_GE(restarts, 1);
        else EXPECT_EQ(restarts, 0);
      }
    }
  }
}

// A user memory space of plain RAM (TYPEMOD without functions) takes its bytes out of the RAM
// the other variables are placed in: its variable sits in its range, and no other variable's
// bytes fall into it.
TEST_F(AllocOfACompile, APlainRamSpaceKeepsItsBytesFromOtherVariables) {
  Compile("space",
          "#include <18F452.h>\n"
          "typemod <,,,0x20,0x2F> myram;\n"
          "myram int8 a;\n"
          "int8 b[40];\n"
          "int16 c;\n"
          "void main() {\n"
          "   a = 1;\n"
          "   b[3] = a;\n"
          "   c = b[3];\n"
          "   while (1) ;\n"
          "}\n",
          {"+FH"});
  const std::regex entry(R"(([0-9A-F]{3})(?:-([0-9A-F]{3}))? +(\S+))");
  bool found_a = false;
  for (const std::string& line : Lines("space.sym")) {
    if (line.empty()) break;
    std::smatch m;
    if (!std::regex_match(line, m, entry)) continue;
    const uint32_t first = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
    const uint32_t last = m[2].matched ? static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)) : first;
    if (m[3] == "A") {
      found_a = true;
      EXPECT_GE(first, 0x20u);
      EXPECT_LE(last, 0x2Fu);
    } else {
      EXPECT_TRUE(last < 0x20 || first > 0x2F) << line;
    }
  }
  EXPECT_TRUE(found_a);
}

struct Core {
  const char* name;
  const char* option;  // Tavc's compiler option
  const char* part;
};

void PrintTo(const Core& core, std::ostream* out) { *out << core.name; }

const Core kCores[] = {{"PIC18", "+FH", "18F452"}, {"PIC16", "+FM", "16F877A"}, {"PIC12", "+FB", "12F508"}};

std::string LabelProgram(const Core& core) {
  return std::string("#include <") + core.part + ".h>\n" +
         "int8 g;\n"
         "void f(int8 p) {\n"
         "   int8 loc;\n"
         "   loc = p + 1;\n"
         "   if (loc) { int8 inner; inner = loc; g = inner; }\n"
         "again:\n"
         "   g++;\n"
         "   if (g < 10) goto again;\n"
         "}\n"
         "void main() {\n"
         "   f(3);\n"
         "   while (1) ;\n"
         "}\n";
}

class SymbolFileOfACompile : public AllocOfACompile, public ::testing::WithParamInterface<Core> {};

// The symbol file lists each placed function at the address gputils' COD viewer reads from the
// .cod and each label at the address of its statement's code in the list file (both in the list
// file's unit), and a parameter and a local (of an inner block too) under its function's name,
// so locals of one name in two functions are two symbols.
TEST_P(SymbolFileOfACompile, GivesFunctionAndLabelAddressesAndNamesLocalsByTheirFunction) {
  if (!test::ToolOnPath("gpvc")) JX_MISSING_TOOL() << "gpvc is not installed";
  const Core& core = GetParam();
  Compile("labels", LabelProgram(core), {core.option, "+DC"});
  std::map<std::string, uint32_t> functions;
  const test::ToolRun gpvc = test::RunTool({"gpvc", "-s", "labels.cod"}, dir_ + "/gpvc.log", dir_);
  ASSERT_TRUE(gpvc.ok) << gpvc.output;
  const std::regex symbol(R"(^(\S+) = ([0-9a-f]+), type = address)");
  for (const std::string& line : SplitLines(gpvc.output)) {
    std::smatch m;
    if (std::regex_search(line, m, symbol)) functions[m[1]] = static_cast<uint32_t>(std::stoul(m[2], nullptr, 16));
  }
  ASSERT_TRUE(functions.count("F") && functions.count("MAIN")) << gpvc.output;

  // The label's statement: the first code line after "again:" in the list file.
  uint32_t label = 0;
  bool after = false;
  for (const std::string& line : Lines("labels.lst")) {
    if (line == ".................... again:") after = true;
    std::smatch m;
    if (after && std::regex_match(line, m, std::regex(R"(([0-9A-F]{3,5}):  .*)"))) {
      label = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
      break;
    }
  }
  ASSERT_TRUE(after && label != 0);

  std::map<std::string, uint32_t> addresses;  // the blocks after the RAM section
  std::vector<std::string> ram;
  bool in_ram = true;
  for (const std::string& line : Lines("labels.sym")) {
    if (line == "Project Files:") break;
    if (line.empty()) {
      in_ram = false;
      continue;
    }
    std::smatch m;
    if (in_ram) ram.push_back(line.substr(8));
    else if (std::regex_match(line, m, std::regex(R"(([0-9A-F]{4,6})  (\S+))")))
      addresses[m[2]] = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
    else ADD_FAILURE() << line;
  }
  EXPECT_EQ(addresses.at("F"), functions.at("F"));
  EXPECT_EQ(addresses.at("MAIN"), functions.at("MAIN"));
  EXPECT_EQ(addresses.at("AGAIN"), label);
  for (const char* name : {"G", "F.P", "F.LOC", "F.INNER"})
    EXPECT_NE(std::find(ram.begin(), ram.end(), name), ram.end()) << name;
  EXPECT_EQ(std::find(ram.begin(), ram.end(), "LOC"), ram.end());

  // The map form (debug format 2) lists the same addresses.
  Compile("labels", LabelProgram(core), {core.option, "+DM"});
  const std::vector<std::string> map = Lines("labels.sym");
  auto padded = [](std::string name) {
    name.resize(60, ' ');
    return name;
  };
  auto hex4 = [](uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", v);
    return std::string(text);
  };
  for (const auto& [name, address] : std::map<std::string, uint32_t>{
           {"F", functions.at("F")}, {"MAIN", functions.at("MAIN")}, {"AGAIN", label}})
    EXPECT_NE(std::find(map.begin(), map.end(), padded(name) + " ADDR   " + hex4(address)), map.end()) << name;
  EXPECT_NE(std::find_if(map.begin(), map.end(), [&](const std::string& l) { return l.rfind(padded("F.LOC") + " DATA", 0) == 0; }),
            map.end());
}

INSTANTIATE_TEST_SUITE_P(Cores, SymbolFileOfACompile, ::testing::ValuesIn(kCores),
                         [](const ::testing::TestParamInfo<Core>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx
