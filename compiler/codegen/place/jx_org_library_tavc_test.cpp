// #ORG and the library routines a function's body needs, through the staged Tavc and gpsim on
// the three cores. A range, a start that reopens a range, a range with AUTO= hold the function
// behind the directive alone: the multiply, divide, float and printf routines its body calls
// stand outside, where every function shares them. A range with braces holds no code. Only an
// #ORG ... DEFAULT block takes the routines its functions need, as copies of their own ("@@"),
// while the functions outside keep theirs. Every program computes the same value inside and
// outside the range, compared with what the host computes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

struct OrgChip {
  const char* option;
  const char* header;
  const char* lines;      // device options and fuses
  const char* processor;  // gpsim's name
  uint32_t first, last;   // the range the directives name (program addresses as the .sym shows them)
};

// The 12-bit range leaves the start of page 1 to the page's call stubs, which every call from
// the page goes through.
const OrgChip kOrgChips[] = {
    {"+FH", "18F452", "#fuses HS,NOWDT,NOLVP\n", "p18f452", 0x2000, 0x23FF},
    {"+FM", "16F877A", "#fuses HS,NOWDT,NOLVP\n", "p16f877a", 0x800, 0x9FF},
    {"+FB", "16F505", "#device *=8\n#fuses INTRC_IO,NOWDT\n", "p16f505", 0x280, 0x3FD},
};

void PrintTo(const OrgChip& chip, std::ostream* out) { *out << chip.header; }

// A body that stores its result into R, the routines it needs, and the value the host
// computes for a = 1234, b = 56, c = 3.
struct Body {
  const char* what;
  const char* code;   // "R" stands for the result
  bool routines;      // the body calls library routines
  uint16_t expected;
};

uint16_t HostFloat() { return static_cast<uint16_t>(static_cast<float>(1234) * 1.5f); }
uint16_t HostPrintf() {
  char text[8];
  std::snprintf(text, sizeof text, "%u", 1234u);
  return static_cast<uint16_t>(text[0] + text[3]);
}

const Body kBodies[] = {
    {"multiply", "R = a * b;", true, static_cast<uint16_t>(1234 * 56)},
    {"divide", "R = a / b;", true, static_cast<uint16_t>(1234 / 56)},
    {"shift", "R = a << c; R |= a >> c;", false, static_cast<uint16_t>((1234 << 3) | (1234 >> 3))},
    {"float", "R = (unsigned int16)((float)a * 1.5);", true, HostFloat()},
    {"printf", "sprintf(buf, \"%lu\", a); R = buf[0] + buf[3];", true, HostPrintf()},
};

// A form of #ORG: what stands before big() and after it ("{A}" and "{E}" the range's ends).
struct OrgForm {
  const char* what;
  const char* before;
  const char* after;
  bool holds_big;       // big() stands in the range
  bool holds_routines;  // big()'s routines stand in the range, under names of their own
};

const OrgForm kOrgForms[] = {
    {"range", "#org {A}, {E}\n", "", true, false},
    {"start only", "#org {A}, {E}\nvoid first(void) { done++; }\n#org {A}\n", "", true, false},
    {"braces", "#org {A}, {E} {}\n", "", false, false},
    {"DEFAULT", "#org {A}, {E} DEFAULT\n", "#org DEFAULT\n", true, true},
    {"AUTO=0", "#org {A}, {E} AUTO=0\n", "", true, false},
};

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

std::string HexText(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

class OrgLibraryRoutines : public ::testing::TestWithParam<OrgChip> {};

TEST_P(OrgLibraryRoutines, OnlyAnOrgBlockTakesTheRoutinesItsFunctionsNeed) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const OrgChip& chip = GetParam();
  const std::string dir = test::MakeTempDir("org-library");
  int n = 0;
  for (const OrgForm& form : kOrgForms) {
    for (const Body& body : kBodies) {
      SCOPED_TRACE(std::string(chip.header) + ", #org " + form.what + ", " + body.what);
      const std::string name = "org" + std::to_string(n++);
      auto fill = [&](const char* text) {
        return ReplaceAll(ReplaceAll(text, "{A}", HexText(chip.first)), "{E}", HexText(chip.last));
      };
      const std::string program =
          std::string("#include <") + chip.header + ".h>\n" + chip.lines +
          "unsigned int16 a, b, r1, r2;\nunsigned int8 c, done;\nchar buf[6];\n" + fill(form.before) +
          "void big(void) { " + ReplaceAll(body.code, "R", "r1") + " }\n" + fill(form.after) +
          "void other(void) { " + ReplaceAll(body.code, "R", "r2") + " }\n"
          "void main(void) {\n  a = 1234; b = 56; c = 3;\n  big();\n  other();\n  done = 0xA5;\n  while (1) ;\n}\n";
      std::ofstream(dir + "/" + name + ".c", std::ios::binary) << program;
      const test::ToolRun compiled =
          test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", chip.option, name + ".c"}, dir + "/" + name + ".log", dir);
      const std::string err = test::ReadText(dir + "/" + name + ".err");
      // In the block, big() calls its own printf routine, which calls its own output routine:
      // three return levels, one more than the 12-bit core has (outside a block the output
      // routine, called once, is entered by a jump); the compile refuses it (error 162).
      if (chip.option == std::string("+FB") && form.holds_routines && std::string(body.what) == "printf") {
        EXPECT_NE(compiled.exit_code, 0) << err;
        EXPECT_NE(err.find("Calls nest deeper than the part's return stack"), std::string::npos) << err;
        continue;
      }
      ASSERT_EQ(compiled.exit_code, 0) << err << "\n" << program;

      const std::string sym = test::ReadText(dir + "/" + name + ".sym");
      const std::map<std::string, uint32_t> rom = test::RomSymbols(sym);
      auto inside = [&](uint32_t at) { return at >= chip.first && at <= chip.last; };
      ASSERT_TRUE(rom.count("BIG") && rom.count("OTHER")) << sym;
      if (form.holds_big) EXPECT_TRUE(inside(rom.at("BIG"))) << sym;
      else EXPECT_FALSE(inside(rom.at("BIG"))) << sym;
      EXPECT_FALSE(inside(rom.at("OTHER"))) << sym;
      // The constant tables (the format text) are the function's own data, not routines.
      int own_copies = 0, shared = 0;
      for (const auto& [symbol, at] : rom) {
        if (symbol.rfind("@@", 0) == 0) {
          ++own_copies;
          EXPECT_TRUE(form.holds_routines) << symbol << "\n" << sym;
          EXPECT_TRUE(inside(at)) << symbol << "\n" << sym;
        } else if (symbol.rfind("@", 0) == 0 && symbol != "@CINIT" && symbol.rfind("@CONST", 0) != 0) {
          ++shared;
          EXPECT_FALSE(inside(at)) << symbol << " took the #org range\n" << sym;
        }
      }
      EXPECT_EQ(shared > 0, body.routines) << sym;
      EXPECT_EQ(own_copies > 0, body.routines && form.holds_routines) << sym;

      const int r1 = test::SymbolAddress(sym, "R1");
      const int r2 = test::SymbolAddress(sym, "R2");
      const int done = test::SymbolAddress(sym, "DONE");
      ASSERT_TRUE(r1 >= 0 && r2 >= 0 && done >= 0) << sym;
      test::GpsimRequest run;
      run.processor = chip.processor;
      run.program = dir + "/" + name + ".hex";
      run.max_cycles = 200000;
      for (int at : {r1, r1 + 1, r2, r2 + 1, done}) run.ram.push_back(static_cast<uint32_t>(at));
      const test::GpsimResult result = test::RunGpsim(run);
      ASSERT_TRUE(result.ok) << result.error;
      EXPECT_EQ(result.ram.at(static_cast<uint32_t>(done)), 0xA5) << "the program did not finish";
      auto word = [&](int at) {
        return result.ram.at(static_cast<uint32_t>(at)) | result.ram.at(static_cast<uint32_t>(at + 1)) << 8;
      };
      EXPECT_EQ(word(r1), body.expected) << "in big()";
      EXPECT_EQ(word(r2), body.expected) << "in other()";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, OrgLibraryRoutines, ::testing::ValuesIn(kOrgChips),
                         [](const ::testing::TestParamInfo<OrgChip>& info) {
                           return std::string("PIC") + info.param.header;
                         });

}  // namespace
}  // namespace jx
