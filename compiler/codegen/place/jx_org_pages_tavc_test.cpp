// #ORG and the program pages, through the staged Tavc, gpsim and gpdasm: a file-scope const
// table right after #ORG takes the range (with and without DEFAULT) on the three cores and the
// range is closed behind it; on the 12-bit core an #ORG over the start of a page leaves the
// page's call stubs room after code still within a CALL's reach, or the message names the
// #ORG that took it, and a table an #ORG holds in a page's second half is refused with the
// reason, while one an #ORG holds in a first half is placed there beside any number of
// functions (the stubs never move it); on the PIC18F8722 code just beyond 64 KB reaches a table just below it with a
// relative call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

struct Built {
  int exit_code = -1;
  std::string err, sym, dir, name;
};

Built Compile(const std::string& dir, const std::string& name, const std::string& option, const std::string& source,
              int level = 9) {
  std::ofstream(dir + "/" + name + ".c", std::ios::binary) << source;
  std::remove((dir + "/" + name + ".hex").c_str());
  const test::ToolRun run = test::RunTool(
      {std::string(JX_STAGE_DIR) + "/tavc/tavc", option, "+Y=" + std::to_string(level), name + ".c"},
      dir + "/" + name + ".log", dir);
  Built b;
  b.exit_code = run.exit_code;
  b.err = test::ReadText(dir + "/" + name + ".err");
  b.sym = run.exit_code == 0 ? test::ReadText(dir + "/" + name + ".sym") : std::string();
  b.dir = dir;
  b.name = name;
  return b;
}

// Runs NAME.hex to the end marker and reads the 16-bit R.
int RunForR(const Built& b, const std::string& processor) {
  const int r = test::SymbolAddress(b.sym, "R");
  const int done = test::SymbolAddress(b.sym, "DONE");
  if (r < 0 || done < 0) {
    ADD_FAILURE() << "R or DONE missing\n" << b.sym;
    return -1;
  }
  test::GpsimRequest run;
  run.processor = processor;
  run.program = b.dir + "/" + b.name + ".hex";
  run.max_cycles = 200000;
  run.ram = {static_cast<uint32_t>(r), static_cast<uint32_t>(r + 1), static_cast<uint32_t>(done)};
  const test::GpsimResult result = test::RunGpsim(run);
  if (!result.ok) {
    ADD_FAILURE() << result.error;
    return -1;
  }
  EXPECT_EQ(result.ram.at(static_cast<uint32_t>(done)), 0xA5) << "the program did not finish";
  return result.ram.at(static_cast<uint32_t>(r)) | result.ram.at(static_cast<uint32_t>(r + 1)) << 8;
}

struct OrgChip {
  const char* option;
  const char* header;
  const char* lines;      // device options and fuses
  const char* processor;  // gpsim's name
  const char* range;      // the #ORG range the table takes
  uint32_t first, last;   // the same as program addresses of the .sym
};

const OrgChip kOrgChips[] = {
    {"+FH", "18F452", "#fuses HS,NOWDT,NOLVP\n", "p18f452", "0x1000, 0x10FF", 0x1000, 0x10FF},
    {"+FM", "16F877A", "#fuses HS,NOWDT,NOLVP\n", "p16f877a", "0x800, 0x8FF", 0x800, 0x8FF},
    {"+FB", "12F509", "#fuses INTRC,NOWDT\n", "p12f509", "0x280, 0x2FF", 0x280, 0x2FF},
};

void PrintTo(const OrgChip& chip, std::ostream* out) { *out << chip.header; }

class OrgBeforeConstTable : public ::testing::TestWithParam<OrgChip> {};

// The table right behind #ORG stands at the range's start; the functions after it stand
// elsewhere, and a function declared after the table is not held by the range (its #inline
// definition matches its #inline prototype).
TEST_P(OrgBeforeConstTable, TheTableTakesTheRangeInBothForms) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const OrgChip& chip = GetParam();
  const std::string dir = test::MakeTempDir(std::string("org-table-") + chip.header);
  const uint8_t table[] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
  uint16_t expected = 0;
  for (uint8_t v : table) expected = static_cast<uint16_t>(expected + 2 * v + 1);
  std::string values;
  for (uint8_t v : table) values += (values.empty() ? "" : ", ") + std::to_string(v);
  struct Form {
    const char* what;
    std::string before, after;
  } forms[] = {
      {"range", std::string("#org ") + chip.range + "\n", ""},
      {"DEFAULT block", std::string("#org ") + chip.range + " DEFAULT\n", "#org DEFAULT\n"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(std::string(chip.header) + ", #org " + form.what);
    const std::string program =
        std::string("#include <") + chip.header + ".h>\n" + chip.lines + "unsigned int16 r;\nunsigned int8 done, i;\n" +
        form.before + "const unsigned int8 tb[16] = {" + values + "};\n" + form.after +
        "#inline\nunsigned int8 twice(unsigned int8 x);\n"
        "unsigned int8 get(unsigned int8 k) { return tb[k]; }\n"
        "void main(void) {\n  r = 0;\n  for (i = 0; i < 16; i++) r += twice(get(i)) + 1;\n"
        "  done = 0xA5;\n  while (1) ;\n}\n"
        "#inline\nunsigned int8 twice(unsigned int8 x) { return x + x; }\n";
    const Built b = Compile(dir, "table", chip.option, program);
    ASSERT_EQ(b.exit_code, 0) << b.err << program;
    const std::map<std::string, uint32_t> rom = test::RomSymbols(b.sym);
    ASSERT_TRUE(rom.count("TB") && rom.count("GET") && rom.count("MAIN")) << b.sym;
    EXPECT_EQ(rom.at("TB"), chip.first) << b.sym;
    for (const char* outside : {"GET", "MAIN"})
      EXPECT_FALSE(rom.at(outside) >= chip.first && rom.at(outside) <= chip.last) << outside << "\n" << b.sym;
    EXPECT_EQ(RunForR(b, chip.processor), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, OrgBeforeConstTable, ::testing::ValuesIn(kOrgChips),
                         [](const ::testing::TestParamInfo<OrgChip>& info) {
                           return std::string("PIC") + info.param.header;
                         });

// far() in page 1 calls inc() in page 0 through a call stub of page 1, which stands where a
// CALL from page 1 reaches it: at the start of the page, or after code still within reach
// when an #ORG took the start.
TEST(TwelveBitOrgOverAPagesStart, TheCallStubsGoWhereACallReachesThem) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const std::string dir = test::MakeTempDir("org-stubs");
  struct Case {
    const char* org;
    uint32_t far;
  } cases[] = {
      {"#org 0x210, 0x2FF", 0x210},  // the stubs at the page's start
      {"#org 0x200, 0x2FF", 0x200},  // the whole first half
      {"#org 0x200, 0x2FE", 0x200},  // one word of the first half left, too few
      {"#org 0x200, 0x3FE", 0x200},  // the whole page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.org);
    const std::string program = std::string("#include <12F509.h>\n#fuses INTRC,NOWDT\n") +
                                "unsigned int16 r;\nunsigned int8 done, x;\n#separate\nvoid inc(void) { x++; }\n" + c.org +
                                "\nvoid far(void) { inc(); inc(); r = x; }\n"
                                "void main(void) {\n  x = 40;\n  far();\n  done = 0xA5;\n  while (1) ;\n}\n";
    const Built b = Compile(dir, "stubs", "+FB", program);
    ASSERT_EQ(b.exit_code, 0) << b.err << program;
    const std::map<std::string, uint32_t> rom = test::RomSymbols(b.sym);
    ASSERT_TRUE(rom.count("FAR")) << b.sym;
    EXPECT_EQ(rom.at("FAR"), c.far) << b.sym;
    EXPECT_EQ(RunForR(b, "p12f509"), 42);
  }
}

// What the #ORG ranges took is said: no stub room left in page 1's first half, and a table held
// in page 0's second half (only its own range is listed, with the reason).
TEST(TwelveBitOrgOverAPagesStart, WhatTheOrgTookIsSaid) {
  const std::string dir = test::MakeTempDir("org-stubs-refused");
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> said;
    std::vector<std::string> not_said;
  } cases[] = {
      {"no stub room",
       "#include <12F509.h>\n#fuses INTRC,NOWDT\nunsigned int8 r, x;\n#separate\nvoid inc(void) { x++; }\n"
       "#org 0x200, 0x2FF {}\n#org 0x300, 0x33F\nvoid far(void) { inc(); inc(); r = x; }\n"
       "void main(void) { x = 40; far(); }\n",
       {"the call stubs of page 1 (", "words) need free words in the first 256 words of the page; #ORG 0x200-0x2FF took them",
        "stubs.c 6 : Out of ROM, A segment or the program is too large"},
       {}},
      {"a table in a second half",
       "#include <12F509.h>\n#fuses INTRC,NOWDT\nunsigned int8 r, i;\n#org 0x100, 0x1FF DEFAULT\n"
       "const unsigned int8 tb[8] = {1, 2, 3, 4, 5, 6, 7, 8};\n"
       "unsigned int8 get(unsigned int8 k) { return tb[k]; }\n#org DEFAULT\n"
       "void main(void) { for (i = 0; i < 8; i++) r += get(i); }\n",
       {"  Seg 00100-001FF, 0100 left, need ",
        "a constant table is read by a computed jump and stands in the first 256 words of a page",
        "stubs.c 4 : Out of ROM, A segment or the program is too large"},
       {"Seg 00000-", "Seg 00200-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Built b = Compile(dir, "stubs", "+FB", c.program);
    EXPECT_NE(b.exit_code, 0) << b.err;
    for (const std::string& text : c.said) EXPECT_NE(b.err.find(text), std::string::npos) << text << "\n" << b.err;
    for (const std::string& text : c.not_said) EXPECT_EQ(b.err.find(text), std::string::npos) << text << "\n" << b.err;
  }
}

// A table an #ORG holds in the first half of page 0 beside N functions: the call stubs open the
// page's first segment and move only its code, so they reserve nothing in front of the #ORG's
// table, however many functions (the library's division and multiplication among them) the
// program has.
TEST(TwelveBitOrgTable, AnOrgTableBesideManyFunctionsIsPlacedAndRead) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const std::string dir = test::MakeTempDir("org-table-stubs");
  struct Case {
    const char* org;
    uint32_t at;
    int functions;
    bool library;  // main also divides and multiplies through the library's routines
  } cases[] = {
      {"0x0E0, 0x0FF", 0xE0, 6, false},  {"0x0E0, 0x0FF", 0xE0, 7, false}, {"0x0E0, 0x0FF", 0xE0, 15, false},
      {"0x0D0, 0x0FF", 0xD0, 14, false}, {"0x0D0, 0x0FF", 0xD0, 15, false}, {"0x0E0, 0x0FF", 0xE0, 30, true},
      {"0x0F3, 0x0FF", 0xF3, 20, false},  // the table's last RETLW is word 0xFF, the last a PCL write reaches
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.org) + " beside " + std::to_string(c.functions) + " functions");
    std::string functions, calls;
    int expected = 0;
    for (int k = 1; k <= c.functions; ++k) {
      functions += "#separate\nvoid f" + std::to_string(k) + "(void) { r += " + std::to_string(k) + "; }\n";
      calls += "  f" + std::to_string(k) + "();\n";
      expected += k;
    }
    for (int v = 1; v <= 12; ++v) expected += v;
    std::string library;
    if (c.library) {
      library = "  x = 200;\n  y = 7;\n  r += x / y;\n  r += x % y;\n  r += (unsigned int16)x * y;\n";
      expected += 200 / 7 + 200 % 7 + 200 * 7;
    }
    const std::string program = std::string("#include <12F509.h>\n#fuses INTRC,NOWDT\n") +
                                "unsigned int16 r;\nunsigned int8 done, i, x, y;\n" + functions + "#org " + c.org +
                                "\nconst unsigned int8 tb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};\n"
                                "void main(void) {\n  r = 0;\n" + calls + library +
                                "  for (i = 0; i < 12; i++) r += tb[i];\n  done = 0xA5;\n  while (1) ;\n}\n";
    const Built b = Compile(dir, "orgtable", "+FB", program);
    ASSERT_EQ(b.exit_code, 0) << b.err << program;
    const std::map<std::string, uint32_t> rom = test::RomSymbols(b.sym);
    ASSERT_TRUE(rom.count("TB")) << b.sym;
    EXPECT_EQ(rom.at("TB"), c.at) << b.sym;
    EXPECT_EQ(RunForR(b, "p12f509"), expected & 0xFFFF);
  }
}

// A table the stubs' reserve keeps out of every first half: the message names the reserve, with
// the room the segments show.
TEST(TwelveBitOrgTable, ATableTheStubReserveRefusesSaysSo) {
  const std::string dir = test::MakeTempDir("org-table-reserve");
  std::string functions, calls;
  for (int k = 1; k <= 125; ++k) {
    functions += "#separate\nvoid f" + std::to_string(k) + "(void) { r += " + std::to_string(k) + "; }\n";
    calls += "  f" + std::to_string(k) + "();\n";
  }
  const std::string program = std::string("#include <12F509.h>\n#fuses INTRC,NOWDT\nunsigned int8 r, i;\n") + functions +
                              "const unsigned int8 tb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};\n"
                              "void main(void) {\n" + calls + "  for (i = 0; i < 12; i++) r += tb[i];\n}\n";
  const Built b = Compile(dir, "reserve", "+FB", program);
  EXPECT_NE(b.exit_code, 0) << b.err;
  for (const char* said : {"  Seg 00000-001FF, ", "a constant table is read by a computed jump and stands in the first 256 "
                           "words of a page; ahead of it ", " words are kept free for the page's call stubs",
                           "Out of ROM, A segment or the program is too large"})
    EXPECT_NE(b.err.find(said), std::string::npos) << said << "\n" << b.err;
}

// The PIC18F8722's code past 64 KB (program page 1) reads a table placed just below it (page
// 0): the relative call reaches across the page boundary to the table's own address. gpsim
// does not simulate the part: gpdasm reads every relative branch and call back.
TEST(Pic18OrgNear64K, ARelativeCallReachesAcrossThePageBoundary) {
  if (!test::ToolOnPath("gpdasm")) JX_MISSING_TOOL() << "gputils not installed";
  const std::string dir = test::MakeTempDir("org-64k");
  std::string values;
  for (int i = 0; i < 257; ++i) values += (i ? "," : "") + std::to_string((i * 7 + 3) & 0xFF);
  for (const char* range : {"0xFE42, 0xFF82", "0xFD00, 0xFFFE"}) {
    for (int level : {0, 9}) {
      SCOPED_TRACE(std::string(range) + " at +Y" + std::to_string(level));
      const std::string program = std::string("#include <18F8722.h>\n#fuses HS,NOWDT,NOLVP\n") +
                                  "unsigned int16 r;\nunsigned int8 done;\n#org " + range + " DEFAULT\n" +
                                  "const unsigned int8 tb[257] = {" + values + "};\n#org DEFAULT\n" +
                                  "unsigned int16 sum(void) {\n  unsigned int16 s = 0, i;\n"
                                  "  for (i = 0; i < 257; i++) s += tb[i];\n  return s;\n}\n"
                                  "void main(void) {\n  r = sum();\n  done = 0xA5;\n  while (1) ;\n}\n";
      const Built b = Compile(dir, "near64k", "+FH", program, level);
      ASSERT_EQ(b.exit_code, 0) << b.err;
      const std::map<std::string, uint32_t> rom = test::RomSymbols(b.sym);
      ASSERT_TRUE(rom.count("TB") && rom.count("SUM")) << b.sym;
      ASSERT_LT(rom.at("TB"), 0x10000u) << b.sym;
      ASSERT_GE(rom.at("SUM"), 0x10000u) << b.sym;
      const test::ToolRun dasm =
          test::RunTool({"gpdasm", "-p", "p18f8722", "near64k.hex"}, dir + "/gpdasm.txt", dir);
      ASSERT_TRUE(dasm.ok) << dasm.output;
      // Every call and branch of sum() lands on sum's own code or on the table.
      static const std::regex branch(R"(^([0-9a-f]{6}):\s+[0-9a-f]{4}\s+(rcall|call|bra|bc|bnc|bz|bnz|bn|bnn|bov|bnov)\s+0x([0-9a-f]+))");
      std::istringstream in(test::ReadText(dir + "/gpdasm.txt"));
      int calls_to_table = 0;
      for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, branch)) continue;
        const uint32_t at = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
        const uint32_t to = static_cast<uint32_t>(std::stoul(m[3], nullptr, 16));
        if (at < rom.at("SUM") || at >= rom.at("SUM") + 0x100) continue;
        if (m[2] == "rcall" || m[2] == "call") {
          EXPECT_EQ(to, rom.at("TB")) << line;
          ++calls_to_table;
        } else {
          EXPECT_GE(to, rom.at("SUM")) << line;
          EXPECT_LT(to, rom.at("SUM") + 0x100) << line;
        }
      }
      EXPECT_GT(calls_to_table, 0);
    }
  }
}

}  // namespace
}  // namespace jx
