// Imported modules assembled by gpasm, through the staged Tavc and gpsim: code and data sections
// that need every free program page and RAM bank are placed (each gap an earlier section shrank
// is still found), module globals whose names differ only in case leave C the first of them
// with warning 156, and a module global whose name the program already uses is refused as a C
// declaration of it would be, while a function's prototype before the #IMPORT declares it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

struct Chip {
  const char* option;     // the compiler
  const char* header;     // the part's header
  const char* processor;  // gpasm's and gpsim's name
  const char* banked;     // what a module's file operand adds to reach its bank
};

const Chip k16F877A = {"+FM", "16F877A", "16f877a", ""};
const Chip k16F887 = {"+FM", "16F887", "16f887", ""};
const Chip k18F452 = {"+FH", "18F452", "18f452", ", 1"};

void PrintTo(const Chip& chip, std::ostream* out) { *out << chip.header; }

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// Assembles SOURCE ("PROC" the part, "BANKED" the chip's bank operand) into DIR/NAME.o.
::testing::AssertionResult Assemble(const std::string& dir, const std::string& name, const Chip& chip,
                                    const std::string& source) {
  std::ofstream(dir + "/" + name + ".asm", std::ios::binary)
      << ReplaceAll(ReplaceAll(source, "PROC", chip.processor), "BANKED", chip.banked);
  const test::ToolRun run =
      test::RunTool({"gpasm", "-c", "-C", "-o", name + ".o", name + ".asm"}, dir + "/" + name + ".gpasm", dir);
  if (!run.ok) return ::testing::AssertionFailure() << run.output;
  return ::testing::AssertionSuccess();
}

struct Built {
  int exit_code = -1;
  std::string err, sym, hex;
};

Built Compile(const std::string& dir, const Chip& chip, const std::string& program, int level = 9) {
  std::ofstream(dir + "/prog.c", std::ios::binary) << program;
  std::remove((dir + "/prog.hex").c_str());
  std::remove((dir + "/prog.sym").c_str());
  const test::ToolRun run = test::RunTool(
      {std::string(JX_STAGE_DIR) + "/tavc/tavc", chip.option, "+EA", "+Y=" + std::to_string(level), "prog.c"},
      dir + "/tavc.txt", dir);
  Built b;
  b.exit_code = run.exit_code;
  b.err = test::ReadText(dir + "/prog.err");
  b.sym = test::ReadText(dir + "/prog.sym");
  b.hex = dir + "/prog.hex";
  return b;
}

// Runs the program to DONE = 0xA5 and gives R.
int RunForR(const Built& b, const Chip& chip) {
  const int r = test::SymbolAddress(b.sym, "R");
  const int done = test::SymbolAddress(b.sym, "DONE");
  if (r < 0 || done < 0) {
    ADD_FAILURE() << "R or DONE missing\n" << b.sym;
    return -1;
  }
  test::GpsimRequest run;
  run.processor = chip.processor;
  run.program = b.hex;
  run.max_cycles = 100000;
  run.ram = {static_cast<uint32_t>(r), static_cast<uint32_t>(done)};
  const test::GpsimResult result = test::RunGpsim(run);
  if (!result.ok) {
    ADD_FAILURE() << result.error;
    return -1;
  }
  EXPECT_EQ(result.ram.at(static_cast<uint32_t>(done)), 0xA5) << "the program did not finish";
  return result.ram.at(static_cast<uint32_t>(r));
}

std::string Program(const Chip& chip, const std::string& head, const std::string& body) {
  return std::string("#include <") + chip.header + ".h>\n#fuses HS,NOWDT,NOLVP\n" + head +
         "unsigned int8 r, done;\nvoid main(void) {\n" + body + "  done = 0xA5;\n  while (1) ;\n}\n";
}

class FillingSections : public ::testing::TestWithParam<Chip> {};

// Four code sections of 1794, 2034, 2034 and 258 words beside a small program: the two largest
// take pages 1 and 2, the next page 0's rest, and the last page 3, whose gap an earlier take
// must not have hidden from the search. Data sections of 81, 77, 77 and 20 bytes take the four
// RAM banks the same way.
TEST_P(FillingSections, EverySectionFindsTheGapLeftForIt) {
  if (!test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils not installed";
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const Chip& chip = GetParam();
  const std::string dir = test::MakeTempDir(std::string("import-fill-") + chip.header);
  std::string code = "        list p=PROC\n        global  fa, fb, fc, fd, acc\n        udata\nacc     res 1\n";
  const struct {
    const char* name;
    int add, words;
  } sections[] = {{"fa", 1, 1794}, {"fb", 2, 2034}, {"fc", 4, 2034}, {"fd", 8, 258}};
  for (const auto& s : sections)
    code += std::string("s") + s.name + "     code\n" + s.name + ":     banksel acc\n        movlw   " +
            std::to_string(s.add) + "\n        addwf   acc, f\n        return\n        fill    (retlw 0), d'" +
            std::to_string(s.words - 4) + "'\n";
  code += "        end\n";
  ASSERT_TRUE(Assemble(dir, "code", chip, code));
  const std::string data =
      "        list p=PROC\n        global  d1, d2, d3, d4, fill4\n"
      "d1s     udata\nd1      res d'81'\nd2s     udata\nd2      res d'77'\n"
      "d3s     udata\nd3      res d'77'\nd4s     udata\nd4      res d'20'\n"
      "        code\nfill4:  banksel d1\n        movlw   1\n        movwf   d1\n"
      "        banksel d2\n        movlw   2\n        movwf   d2\n        banksel d3\n        movlw   4\n"
      "        movwf   d3\n        banksel d4\n        movlw   8\n        movwf   d4\n        return\n        end\n";
  ASSERT_TRUE(Assemble(dir, "data", chip, data));
  const struct {
    const char* what;
    std::string head, body;
  } cases[] = {
      {"code", "#import (COFF, FILE=code.o)\n", "  acc = 0;\n  fa();\n  fb();\n  fc();\n  fd();\n  r = acc;\n"},
      {"data", "#device *=16\n#import (COFF, FILE=data.o)\n", "  fill4();\n  r = d1 + d2 + d3 + d4;\n"},
  };
  for (const auto& c : cases) {
    for (int level : {0, 9}) {
      SCOPED_TRACE(std::string(c.what) + " at +Y" + std::to_string(level));
      const Built b = Compile(dir, chip, Program(chip, c.head, c.body), level);
      ASSERT_EQ(b.exit_code, 0) << b.err;
      EXPECT_EQ(RunForR(b, chip), 15);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, FillingSections, ::testing::Values(k16F877A, k16F887),
                         [](const ::testing::TestParamInfo<Chip>& info) {
                           return std::string("PIC") + info.param.header;
                         });

class ModuleNames : public ::testing::TestWithParam<Chip> {};

// cnt and CNT of one module, or tick of a.o and TICK of b.o: C names do not tell case, so the
// second is ignored with warning 156 and C reaches the first; the modules keep both.
TEST_P(ModuleNames, NamesDifferingOnlyInCaseLeaveCTheFirst) {
  if (!test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils not installed";
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const Chip& chip = GetParam();
  const std::string dir = test::MakeTempDir(std::string("import-case-") + chip.header);
  ASSERT_TRUE(Assemble(dir, "one", chip,
                       "        list p=PROC\n        global  cnt, CNT, bump\n        udata\ncnt     res 1\nCNT     res 1\n"
                       "        code\nbump:   banksel cnt\n        incf    cnt, f BANKED\n        movlw   0x40\n"
                       "        movwf   CNT BANKED\n        return\n        end\n"));
  ASSERT_TRUE(Assemble(dir, "a", chip,
                       "        list p=PROC\n        global  tick, tock\n        udata\ntick    res 1\n        code\n"
                       "tock:   banksel tick\n        incf    tick, f BANKED\n        return\n        end\n"));
  ASSERT_TRUE(Assemble(dir, "b", chip,
                       "        list p=PROC\n        global  TICK, TOCK2\n        udata\nTICK    res 1\n        code\n"
                       "TOCK2:  banksel TICK\n        movlw   0x40\n        movwf   TICK BANKED\n        return\n        end\n"));
  const struct {
    const char* what;
    std::string head, body, warning;
  } cases[] = {
      {"one module", "#import (COFF, FILE=one.o)\n", "  cnt = 5;\n  bump();\n  r = cnt;\n",
       "'CNT' already defined in object '" + dir + "/one.o'; second definition ignored.  C names do not tell case: "
       "'cnt' keeps the name."},
      {"two modules", "#import (COFF, FILE=a.o)\n#import (COFF, FILE=b.o)\n",
       "  tick = 5;\n  tock2();\n  tock();\n  r = TICK;\n",
       "'TICK' already defined in object '" + dir + "/a.o'; second definition ignored.  C names do not tell case: "
       "'tick' keeps the name."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Built b = Compile(dir, chip, Program(chip, c.head, c.body));
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_NE(b.err.find(c.warning), std::string::npos) << b.err;
    EXPECT_EQ(RunForR(b, chip), 6);
  }
}

// A C global declared before the #IMPORT of a module that defines the name is refused as the
// same declaration after it is; a prototype of the module's function declares it.
TEST_P(ModuleNames, ANameTheProgramUsesIsRefused) {
  if (!test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils not installed";
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const Chip& chip = GetParam();
  const std::string dir = test::MakeTempDir(std::string("import-taken-") + chip.header);
  ASSERT_TRUE(Assemble(dir, "mod", chip,
                       "        list p=PROC\n        global  add3, acc\n        udata\nacc     res 1\n        code\n"
                       "add3:   banksel acc\n        movlw   3\n        addwf   acc, f BANKED\n        return\n        end\n"));
  const std::string import = "#import (COFF, FILE=mod.o)\n";
  const std::string body = "  acc = 1;\n  add3();\n  r = acc;\n";
  const struct {
    const char* what;
    std::string head;
    const char* name;  // the name refused; null: compiles and runs
  } cases[] = {
      {"a variable before", "unsigned int8 acc;\n" + import, "ACC"},
      {"a variable in other case before", "unsigned int8 ACC;\n" + import, "ACC"},
      {"a variable after", import + "unsigned int8 acc;\n", "ACC"},
      {"a type name before", "typedef unsigned int8 acc;\n" + import, "ACC"},
      {"an enumeration constant before", "enum { acc = 4 };\n" + import, "ACC"},
      {"a C function before", "unsigned int8 q;\nvoid add3(void) { q += 5; }\n" + import, "ADD3"},
      {"a prototype before", "void add3(void);\n" + import, nullptr},
      {"nothing before", import, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Built b = Compile(dir, chip, Program(chip, c.head, body));
    if (c.name == nullptr) {
      ASSERT_EQ(b.exit_code, 0) << b.err;
      EXPECT_EQ(RunForR(b, chip), 4);
      continue;
    }
    EXPECT_NE(b.exit_code, 0) << b.err;
    EXPECT_NE(b.err.find(std::string("Identifier is already used in this scope   ") + c.name), std::string::npos)
        << b.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, ModuleNames, ::testing::Values(k16F877A, k18F452),
                         [](const ::testing::TestParamInfo<Chip>& info) {
                           return std::string("PIC") + info.param.header;
                         });

}  // namespace
}  // namespace jx
