// Imported modules on the 12-bit core's program pages, through gpasm, the staged Tavc and gpsim.
// A CALL of this core reaches the first 256 words of a page only, so every word a module calls
// (inside one section, across two sections with PAGESEL, or in another module) must be placed
// there; the entry the C program calls goes through a stub and may stand anywhere. Reserved
// ranges leave the module one or two page halves: it lands where it may and runs, or, where
// what it calls could not be reached, the compile is refused with a message that names it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

struct PageChip {
  const char* header;
  const char* fuses;
  const char* processor;  // gpasm's and gpsim's name
};

const PageChip kPageChips[] = {
    {"12F509", "INTRC,NOWDT", "12f509"},
    {"16F505", "INTRC_IO,NOWDT", "16f505"},
};

void PrintTo(const PageChip& chip, std::ostream* out) { *out << chip.header; }

// Where the test leaves room: the C program takes the words below 0x40, the reservations the
// rest but one or two page halves.
struct Room {
  const char* what;
  const char* reserved;
};

const Room kRooms[] = {
    {"page 0, first half", ""},
    {"page 0, second half", "#org 0x40, 0xFF {}\n#org 0x200, 0x3FE {}\n"},
    // The smaller room is a second half, which the best fit by size alone would take.
    {"page 1, first half beside a smaller second half", "#org 0x40, 0x17F {}\n#org 0x300, 0x3FE {}\n"},
    {"page 1, second half", "#org 0x40, 0x1FF {}\n#org 0x200, 0x2FF {}\n"},
};

// Where add3 lands in each room (first, last); {-1, -1}: the compile is refused.
struct Range {
  int first, last;
};

// A module set: the C program calls add3(), which adds 3 to acc. The section that holds add3
// is more than 100 words long, so that it fits nothing but the rooms the test leaves (sections
// of one name, also of two modules, are placed as one). "PROC" stands for the part.
struct ModuleSet {
  const char* what;
  std::vector<const char*> modules;
  bool calls;                 // inc1 is called: it stands in a page's first half
  Range add3[std::size(kRooms)];
};

constexpr const char* kFiller = "        fill    (retlw 0), d'100'\n";
constexpr Range kRefused = {-1, -1};

const ModuleSet kModuleSets[] = {
    {"no calls",
     {"        list p=PROC\n        global  add3, acc\n        udata\nacc     res 1\n        code\n"
      "add3:\n        banksel acc\n        movlw   3\n        addwf   acc, f\n        retlw   0\nFILL"
      "        end\n"},
     false,
     {{0x000, 0x0FF}, {0x100, 0x1FF}, {0x180, 0x1FF}, {0x300, 0x3FE}}},
    {"calls inside one section",
     {"        list p=PROC\n        global  add3, inc1, acc\n        udata\nacc     res 1\n        code\n"
      "add3:\n        call    inc1\n        call    inc1\n        call    inc1\n        retlw   0\nFILL"
      "inc1:\n        banksel acc\n        incf    acc, f\n        retlw   0\n        end\n"},
     true,
     {{0x000, 0x0FF}, kRefused, {0x200, 0x2FF}, kRefused}},
    {"calls across two sections",
     {"        list p=PROC\n        global  add3, inc1, acc\n        udata\nacc     res 1\n"
      "first   code\nadd3:\n        pagesel inc1\n        call    inc1\n        call    inc1\n"
      "        call    inc1\n        retlw   0\nFILL"
      "second  code\ninc1:\n        banksel acc\n        incf    acc, f\n        retlw   0\n        end\n"},
     true,
     {{0x000, 0x0FF}, {0x100, 0x1FF}, {0x180, 0x1FF}, {0x300, 0x3FE}}},
    {"calls into another module",
     {"        list p=PROC\n        global  add3\n        extern  inc1\nouter   code\n"
      "add3:\n        pagesel inc1\n        call    inc1\n        call    inc1\n        call    inc1\n"
      "        retlw   0\nFILL        end\n",
      "        list p=PROC\n        global  inc1, acc\n        udata\nacc     res 1\ninner   code\n"
      "inc1:\n        banksel acc\n        incf    acc, f\n        retlw   0\n        end\n"},
     true,
     {{0x000, 0x0FF}, {0x100, 0x1FF}, {0x180, 0x1FF}, {0x300, 0x3FE}}},
};

struct Caller {
  const char* what;
  const char* declarations;
  const char* call;
};

const Caller kCallers[] = {
    {"called from C", "", "add3();"},
    {"called through a pointer", "typedef unsigned int16 (*routine)(void);\nroutine p;\n", "p = add3; (*p)();"},
};

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

bool InFirstHalf(int address) { return address >= 0 && address % 0x200 < 0x100; }

class ImportedCodeOnPages : public ::testing::TestWithParam<PageChip> {};

TEST_P(ImportedCodeOnPages, CalledWordsStandInAPagesFirstHalfOrTheCompileSaysWhy) {
  if (!test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils not installed";
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const PageChip& chip = GetParam();
  const std::string dir = test::MakeTempDir(std::string("import-pages-") + chip.header);
  for (size_t m = 0; m < std::size(kModuleSets); ++m) {
    const ModuleSet& set = kModuleSets[m];
    std::string imports;
    for (size_t k = 0; k < set.modules.size(); ++k) {
      const std::string name = "m" + std::to_string(m) + "_" + std::to_string(k);
      const std::string source = ReplaceAll(ReplaceAll(set.modules[k], "PROC", chip.processor), "FILL", kFiller);
      std::ofstream(dir + "/" + name + ".asm", std::ios::binary) << source;
      const test::ToolRun assembled =
          test::RunTool({"gpasm", "-c", "-C", "-o", name + ".o", name + ".asm"}, dir + "/gpasm.txt", dir);
      ASSERT_TRUE(assembled.ok) << assembled.output;
      imports += "#import (COFF, FILE=" + name + ".o)\n";
    }
    for (size_t room = 0; room < std::size(kRooms); ++room) {
      for (const Caller& caller : kCallers) {
        SCOPED_TRACE(std::string(chip.header) + ", " + set.what + ", " + kRooms[room].what + ", " + caller.what);
        const std::string program = std::string("#include <") + chip.header + ".h>\n#fuses " + chip.fuses + "\n" +
                                    imports + kRooms[room].reserved + "unsigned int8 r, done;\n" +
                                    caller.declarations + "void main(void) {\n  acc = 39; " + caller.call +
                                    " r = acc;\n  done = 0xA5;\n  while (1) ;\n}\n";
        std::ofstream(dir + "/prog.c", std::ios::binary) << program;
        std::remove((dir + "/prog.hex").c_str());
        const test::ToolRun compiled =
            test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FB", "prog.c"}, dir + "/tavc.txt", dir);
        const std::string err = test::ReadText(dir + "/prog.err");
        const Range expected = set.add3[room];
        // Where no first half is left for what the module calls, the compile is refused,
        // naming the word a CALL could not reach.
        if (expected.first < 0) {
          EXPECT_NE(compiled.exit_code, 0) << err;
          EXPECT_NE(err.find("Not enough memory in the target to reallocate the section"), std::string::npos) << err;
          EXPECT_NE(err.find("'inc1', which a CALL reaches only in the first 256 words of a program page"),
                    std::string::npos)
              << err;
          continue;
        }
        ASSERT_EQ(compiled.exit_code, 0) << err << compiled.output;
        const std::string sym = test::ReadText(dir + "/prog.sym");
        const int main = test::SymbolAddress(sym, "MAIN");
        const int add3 = test::SymbolAddress(sym, "ADD3");
        ASSERT_GE(main, 0) << sym;
        ASSERT_LT(main, 0x40) << "the C program outgrew the words the test leaves it\n" << sym;
        // The module's entry stands in the room meant for it; a called word in a first half.
        EXPECT_GE(add3, expected.first) << sym;
        EXPECT_LE(add3, expected.last) << sym;
        if (set.calls) EXPECT_TRUE(InFirstHalf(test::SymbolAddress(sym, "INC1"))) << sym;

        test::GpsimRequest run;
        run.processor = chip.processor;
        run.program = dir + "/prog.hex";
        run.max_cycles = 20000;
        const int r = test::SymbolAddress(sym, "R");
        const int done = test::SymbolAddress(sym, "DONE");
        ASSERT_GE(r, 0) << sym;
        ASSERT_GE(done, 0) << sym;
        run.ram = {static_cast<uint32_t>(r), static_cast<uint32_t>(done)};
        const test::GpsimResult result = test::RunGpsim(run);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.ram.at(static_cast<uint32_t>(done)), 0xA5) << "the program did not finish";
        EXPECT_EQ(result.ram.at(static_cast<uint32_t>(r)), 42);
      }
    }
  }
}

// A called word of code at a fixed address stands where the module put it: in the second half
// of its page no placement helps, and the compile is refused naming it.
TEST(ImportedCodeOnPages, ACallToFixedCodeInASecondHalfIsRefused) {
  if (!test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils not installed";
  const std::string dir = test::MakeTempDir("import-pages-fixed");
  std::ofstream(dir + "/fixed.asm", std::ios::binary)
      << "        list p=12f509\n        global  add3, inc1, acc\n        udata\nacc     res 1\n"
         "        code\nadd3:\n        pagesel inc1\n        call    inc1\n        retlw   0\n"
         "there   code    0x150\ninc1:\n        banksel acc\n        incf    acc, f\n        retlw   0\n"
         "        end\n";
  const test::ToolRun assembled =
      test::RunTool({"gpasm", "-c", "-C", "-o", "fixed.o", "fixed.asm"}, dir + "/gpasm.txt", dir);
  ASSERT_TRUE(assembled.ok) << assembled.output;
  std::ofstream(dir + "/prog.c", std::ios::binary)
      << "#include <12F509.h>\n#fuses INTRC,NOWDT\n#import (COFF, FILE=fixed.o)\n"
         "void main(void) { add3(); }\n";
  const test::ToolRun compiled =
      test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FB", "prog.c"}, dir + "/tavc.txt", dir);
  const std::string err = test::ReadText(dir + "/prog.err");
  EXPECT_NE(compiled.exit_code, 0) << err;
  EXPECT_NE(err.find("Symbol 'inc1' lies in the second half of its program page, beyond the reach of a CALL."),
            std::string::npos)
      << err;
}

INSTANTIATE_TEST_SUITE_P(Parts, ImportedCodeOnPages, ::testing::ValuesIn(kPageChips),
                         [](const ::testing::TestParamInfo<PageChip>& info) {
                           return std::string("PIC") + info.param.header;
                         });

}  // namespace
}  // namespace jx
