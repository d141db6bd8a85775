// Code beyond 64 KB on the PIC18F8722, through the staged Tavc: a function reached through a
// pointer (a variable, an array element, a structure member, a parameter) runs wherever it
// stands, above or below 64 KB, and constant tables above 64 KB and just below it read their
// own bytes. gpsim has no part of more than 64 KB: gpdasm decodes the HEX file and the test
// support's PIC18 executor runs it. The same program on the PIC18F4620 (64 KB) runs in gpsim
// and in the executor alike, which checks the executor against gpsim.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_pic18_exec.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

struct Built {
  int exit_code = -1;
  std::string err, sym, hex;
};

Built Compile(const std::string& dir, const std::string& source, int level) {
  std::ofstream(dir + "/far.c", std::ios::binary) << source;
  std::remove((dir + "/far.hex").c_str());
  const test::ToolRun run = test::RunTool(
      {std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", "+Y=" + std::to_string(level), "far.c"}, dir + "/far.log", dir);
  Built b;
  b.exit_code = run.exit_code;
  b.err = test::ReadText(dir + "/far.err");
  b.sym = test::ReadText(dir + "/far.sym");
  b.hex = dir + "/far.hex";
  return b;
}

// The calls leave 200 (far2) x 4 + 1 (low1) + 30 (mid) x 2 in r and the tables' sums in t.
constexpr int kExpectedR = 200 * 4 + 1 + 30 * 2;
constexpr int kExpectedT = (5 + 6 + 7 + 8 + 9 + 10) + (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12);

// HIGH, LOW, TABLE_HIGH and TABLE_EDGE are #org ranges for the part.
std::string Program(const std::string& header, const std::string& high, const std::string& low,
                    const std::string& table_high, const std::string& table_edge) {
  return "#include <" + header + ".h>\n#fuses HS,NOWDT,NOLVP\n"
         "typedef void (*proc)(void);\n"
         "unsigned int16 r, t;\nunsigned int8 done, i;\n"
         "#org " + high + "\nvoid far2(void) { r += 200; }\n"
         "#org " + low + "\nvoid low1(void) { r += 1; }\n"
         "void mid(void) { r += 30; }\n"
         "struct holder { unsigned int8 tag; proc p; } h;\n"
         "proc table[3];\n"
         "#separate\nvoid call_it(proc p) { (*p)(); }\n"
         "#org " + table_high + " DEFAULT\nconst unsigned int8 high_tb[6] = {5, 6, 7, 8, 9, 10};\n#org DEFAULT\n"
         "#org " + table_edge + " DEFAULT\n"
         "const unsigned int8 edge_tb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};\n#org DEFAULT\n"
         "void main(void) {\n"
         "  proc p;\n"
         "  r = 0;\n  t = 0;\n"
         "  p = far2;\n  (*p)();\n"
         "  table[0] = low1;\n  table[1] = mid;\n  table[2] = far2;\n"
         "  for (i = 0; i < 3; i++) table[i]();\n"
         "  h.tag = 7;\n  h.p = far2;\n  (*h.p)();\n"
         "  call_it(mid);\n  call_it(far2);\n"
         "  for (i = 0; i < 6; i++) { t += high_tb[i]; t += edge_tb[2 * i]; t += edge_tb[2 * i + 1]; }\n"
         "  done = 0xA5;\n  while (1) ;\n}\n";
}

TEST(Pic18Beyond64K, AFunctionThroughAPointerRunsWhereverItStands) {
  if (!test::ToolOnPath("gpdasm")) JX_MISSING_TOOL() << "gputils not installed";
  const std::string dir = test::MakeTempDir("far-code");
  const std::string program = Program("18F8722", "0x1FE00, 0x1FEFF", "0x0F000, 0x0F0FF", "0x1F000, 0x1F0FF",
                                      "0xFFE0, 0xFFFF");
  for (int level : {0, 9}) {
    SCOPED_TRACE("+Y" + std::to_string(level));
    const Built b = Compile(dir, program, level);
    ASSERT_EQ(b.exit_code, 0) << b.err << program;
    const std::map<std::string, uint32_t> rom = test::RomSymbols(b.sym);
    ASSERT_TRUE(rom.count("FAR2") && rom.count("LOW1") && rom.count("HIGH_TB") && rom.count("EDGE_TB")) << b.sym;
    EXPECT_EQ(rom.at("FAR2"), 0x1FE00u);
    EXPECT_EQ(rom.at("LOW1"), 0xF000u);
    EXPECT_EQ(rom.at("HIGH_TB"), 0x1F000u);
    EXPECT_EQ(rom.at("EDGE_TB"), 0xFFE0u);
    const int r = test::SymbolAddress(b.sym, "R"), t = test::SymbolAddress(b.sym, "T");
    const int done = test::SymbolAddress(b.sym, "DONE");
    ASSERT_TRUE(r >= 0 && t >= 0 && done >= 0) << b.sym;
    test::Pic18Request run;
    run.processor = "p18f8722";
    run.hex = b.hex;
    run.access_split = 0x60;
    run.done_address = static_cast<uint32_t>(done);
    run.max_steps = 200000;
    run.ram = {static_cast<uint32_t>(r), static_cast<uint32_t>(r + 1), static_cast<uint32_t>(t),
               static_cast<uint32_t>(t + 1), static_cast<uint32_t>(done)};
    const test::Pic18Result result = test::RunPic18(run);
    ASSERT_TRUE(result.ok) << result.error << " after " << result.steps << " steps";
    EXPECT_EQ(result.ram.at(static_cast<uint32_t>(done)), 0xA5);
    EXPECT_EQ(result.ram.at(static_cast<uint32_t>(r)) | result.ram.at(static_cast<uint32_t>(r + 1)) << 8, kExpectedR);
    EXPECT_EQ(result.ram.at(static_cast<uint32_t>(t)) | result.ram.at(static_cast<uint32_t>(t + 1)) << 8, kExpectedT);
  }
}

// The executor runs the program of a 64 KB part as gpsim does.
TEST(Pic18Beyond64K, TheExecutorAgreesWithGpsimOnA64KPart) {
  if (!test::ToolOnPath("gpdasm")) JX_MISSING_TOOL() << "gputils not installed";
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  const std::string dir = test::MakeTempDir("far-code-4620");
  const std::string program = Program("18F4620", "0xFE00, 0xFEFF", "0x7000, 0x70FF", "0xF000, 0xF0FF", "0x7FE0, 0x7FFF");
  for (int level : {0, 9}) {
    SCOPED_TRACE("+Y" + std::to_string(level));
    const Built b = Compile(dir, program, level);
    ASSERT_EQ(b.exit_code, 0) << b.err << program;
    const int r = test::SymbolAddress(b.sym, "R"), t = test::SymbolAddress(b.sym, "T");
    const int done = test::SymbolAddress(b.sym, "DONE");
    ASSERT_TRUE(r >= 0 && t >= 0 && done >= 0) << b.sym;
    const std::vector<uint32_t> bytes = {static_cast<uint32_t>(r), static_cast<uint32_t>(r + 1),
                                         static_cast<uint32_t>(t), static_cast<uint32_t>(t + 1),
                                         static_cast<uint32_t>(done)};
    test::Pic18Request run;
    run.processor = "p18f4620";
    run.hex = b.hex;
    run.done_address = static_cast<uint32_t>(done);
    run.max_steps = 200000;
    run.ram = bytes;
    const test::Pic18Result ours = test::RunPic18(run);
    ASSERT_TRUE(ours.ok) << ours.error;
    test::GpsimRequest sim;
    sim.processor = "p18f4620";
    sim.program = b.hex;
    sim.max_cycles = 200000;
    sim.ram = bytes;
    const test::GpsimResult theirs = test::RunGpsim(sim);
    ASSERT_TRUE(theirs.ok) << theirs.error;
    for (uint32_t a : bytes) EXPECT_EQ(ours.ram.at(a), theirs.ram.at(a)) << "address " << a;
    EXPECT_EQ(theirs.ram.at(static_cast<uint32_t>(r)) | theirs.ram.at(static_cast<uint32_t>(r + 1)) << 8, kExpectedR);
    EXPECT_EQ(theirs.ram.at(static_cast<uint32_t>(t)) | theirs.ram.at(static_cast<uint32_t>(t + 1)) << 8, kExpectedT);
  }
}

}  // namespace
}  // namespace jx
