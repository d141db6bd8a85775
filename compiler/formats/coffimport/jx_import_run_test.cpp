// A routine of an imported module (assembled by gpasm) called from C, compiled by the staged
// Tavc and run in gpsim on the three cores: called once, twice, from functions in two program
// pages (on the 12-bit core every call goes through a stub at the start of the caller's page,
// whose page bits are only known once the linker has placed the module's code), and through a
// function pointer that holds the routine's address.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

struct RunChip {
  const char* option;     // the compiler
  const char* header;     // the part's header
  const char* fuses;      // its #fuses line
  const char* processor;  // gpasm's and gpsim's name
  const char* add;        // the module's add to acc (the PIC18 names the bank)
  const char* far_org;    // an #org range in another program page than main's
  int far_start;          // its first address, as the .sym shows it
  int page_words;         // words of a program page (0: calls reach every address)
};

const RunChip kRunChips[] = {
    {"+FH", "18F452", "HS,NOWDT,NOLVP", "18f452", "addwf acc, f, 1", "0x4000, 0x40FF", 0x4000, 0},
    {"+FM", "16F877A", "HS,NOWDT,NOLVP", "16f877a", "addwf acc, f", "0x800, 0x8FF", 0x800, 0x800},
    {"+FB", "12F509", "INTRC,NOWDT", "12f509", "addwf acc, f", "0x200, 0x27F", 0x200, 0x200},
    {"+FB", "16F505", "INTRC_IO,NOWDT", "16f505", "addwf acc, f", "0x200, 0x27F", 0x200, 0x200},
};

void PrintTo(const RunChip& chip, std::ostream* out) { *out << chip.header; }

// Each program leaves its result in r; far_caller is placed by the chip's far #org.
struct RunCase {
  const char* what;
  const char* declarations;
  const char* body;
  int expected;
  bool far;  // far_caller must stand in the other page
};

const RunCase kRunCases[] = {
    {"called once", "", "acc = 39; add3(); r = acc;", 42, false},
    {"called twice", "", "acc = 0; add3(); add3(); r = acc;", 6, false},
    {"called from two pages",
     "#org FAR\nvoid far_caller(void) { add3(); add3(); }\n",
     "acc = 10; add3(); far_caller(); add3(); r = acc;", 22, true},
    {"through a pointer",
     "typedef unsigned int16 (*routine)(void);\nroutine p;\n",
     "p = add3; acc = 1; (*p)(); (*p)(); r = acc;", 7, false},
};

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

class ImportedRoutineRuns : public ::testing::TestWithParam<RunChip> {};

TEST_P(ImportedRoutineRuns, CalledFromCTheRoutineRunsAndReturns) {
  if (!test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils not installed";
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const RunChip& chip = GetParam();
  const std::string dir = test::MakeTempDir("import-run");
  // The routine selects its variable's bank itself and returns with RETLW (the 12-bit core
  // has no RETURN).
  const std::string module = std::string("        list p=") + chip.processor + "\n"
                             "        global  add3, acc\n"
                             "        udata\n"
                             "acc     res 1\n"
                             "        code\n"
                             "add3:\n"
                             "        banksel acc\n"
                             "        movlw   3\n"
                             "        " + chip.add + "\n"
                             "        retlw   0\n"
                             "        end\n";
  std::ofstream(dir + "/mod.asm", std::ios::binary) << module;
  const test::ToolRun assembled =
      test::RunTool({"gpasm", "-c", "-C", "-o", "mod.o", "mod.asm"}, dir + "/gpasm.txt", dir);
  ASSERT_TRUE(assembled.ok) << assembled.output;

  for (const RunCase& c : kRunCases) {
    SCOPED_TRACE(std::string(chip.header) + ", " + c.what);
    const std::string program = std::string("#include <") + chip.header + ".h>\n"
                                "#fuses " + chip.fuses + "\n"
                                "#import (COFF, FILE=mod.o)\n"
                                "unsigned int8 r, done;\n" +
                                ReplaceAll(c.declarations, "FAR", chip.far_org) +
                                "void main(void) {\n"
                                "  " + c.body + "\n"
                                "  done = 0xA5;\n"
                                "  while (1) ;\n"
                                "}\n";
    std::ofstream(dir + "/prog.c", std::ios::binary) << program;
    const test::ToolRun compiled =
        test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", chip.option, "prog.c"}, dir + "/tavc.txt", dir);
    const std::string err = test::ReadText(dir + "/prog.err");
    ASSERT_EQ(compiled.exit_code, 0) << err << compiled.output;
    ASSERT_NE(err.find("No Errors"), std::string::npos) << err;

    const std::string sym = test::ReadText(dir + "/prog.sym");
    const int r = test::SymbolAddress(sym, "R");
    const int done = test::SymbolAddress(sym, "DONE");
    ASSERT_GE(r, 0) << sym;
    ASSERT_GE(done, 0) << sym;
    if (c.far) {
      const int far = test::SymbolAddress(sym, "FAR_CALLER");
      const int main = test::SymbolAddress(sym, "MAIN");
      EXPECT_EQ(far, chip.far_start) << sym;
      if (chip.page_words > 0) EXPECT_NE(far / chip.page_words, main / chip.page_words) << sym;
    }

    test::GpsimRequest run;
    run.processor = chip.processor;
    run.program = dir + "/prog.hex";
    run.max_cycles = 20000;
    run.ram = {static_cast<uint32_t>(r), static_cast<uint32_t>(done)};
    const test::GpsimResult result = test::RunGpsim(run);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.ram.at(static_cast<uint32_t>(done)), 0xA5) << "the program did not finish";
    EXPECT_EQ(result.ram.at(static_cast<uint32_t>(r)), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, ImportedRoutineRuns, ::testing::ValuesIn(kRunChips),
                         [](const ::testing::TestParamInfo<RunChip>& info) {
                           return std::string("PIC") + info.param.header;
                         });

}  // namespace
}  // namespace jx
