// Statements compiled by the whole compiler library and run in gpsim: what the program leaves in
// RAM is compared with the same program computed on the host. Covers a constant switch falling
// through, a compare chain with default inside a loop, loops with empty bodies and without a
// test, and a goto into a block that a constant condition makes unreachable.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/driver/jx_library_host_testing.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

using test::SymbolAddress;

using namespace host_testing;

class StatementRun : public CompileLibrary {};

// The final RAM bytes are a = 6, b = 107, c = 20, t = 3, hit = 2, e = 4 and f = 0. The variable k
// is a loop counter and is not compared.
TEST_F(StatementRun, ProgramComputesWhatTheHostComputes) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  // The switch on 2 enters at case 2 and falls into case 3, so a = 2 + 4. In the loop b collects 1
  // + 2 + 8, then 32 + 64 for k = 6 and 64 for each of the eight other values: 619, which an 8-bit
  // int keeps as 107. That switch has a default, which rules out the jump table. The block under
  // if (0) is kept because it defines a label, and two gotos into it give hit = 2. The closing
  // endless loop holds the results in RAM.
  const std::string src = Write("run.c",
                                "#device PIC18F452\n"
                                "int a, b, c, t, k, hit, e, f;\n"
                                "void main() {\n"
                                "   a = 0;\n"
                                "   switch (2) { case 1: a += 1; case 2: a += 2; case 3: a += 4; }\n"
                                "   b = 0;\n"
                                "   for (k = 0; k < 12; k++) {\n"
                                "      switch (k) { case 0: b += 1; break; case 1: b += 2; break;\n"
                                "         case 3: b += 8; break; case 6: b += 32; default: b += 64; }\n"
                                "   }\n"
                                "   c = 0;\n"
                                "   k = 0;\n"
                                "   do { c += k; k++; if (k == 3) continue; c++; } while (k < 6);\n"
                                "   e = 5;\n"
                                "   while (--e);\n"
                                "   f = e;\n"
                                "   for (;;) { if (++e == 4) break; }\n"
                                "   hit = 0;\n"
                                "   t = 0;\n"
                                "   if (0) {\n"
                                "   again:\n"
                                "      hit++;\n"
                                "   }\n"
                                "   t++;\n"
                                "   if (t < 3) goto again;\n"
                                "   while (1)\n"
                                "      ;\n"
                                "}\n");
  Outcome o = Compile(jxh_, src);
  ASSERT_EQ(o.status, 169) << o.text << " line " << o.line;
  const std::string sym = Read(dir_ + "/run.sym");
  // Upper case, as the symbol file is searched for them, although the source has lower case. The
  // order must match the expected array further down, since both are indexed by n.
  const char* names[] = {"A", "B", "C", "T", "HIT", "E", "F"};
  test::GpsimRequest request;
  request.processor = "p18f452";
  request.program = dir_ + "/run.hex";
  // The program never ends by itself, so this limit is what stops the run; it must leave time for
  // the statements before the endless loop.
  request.max_cycles = 20000;
  int address[7];
  for (int n = 0; n < 7; ++n) {
    address[n] = SymbolAddress(sym, names[n]);
    // A negative address means the symbol was not found. Stopping here keeps it from being cast to
    // a huge unsigned address in the request.
    ASSERT_GE(address[n], 0) << names[n] << "\n" << sym;
    request.ram.push_back(static_cast<uint32_t>(address[n]));
  }
  test::GpsimResult run = test::RunGpsim(request);
  ASSERT_TRUE(run.ok) << run.error;

  // The same program on the host (int is 8 bits there).
  uint8_t a = 0, b = 0, c = 0, t = 0, k = 0, hit = 0, e = 5, f = 0;
  switch (2) { case 1: a += 1; [[fallthrough]]; case 2: a += 2; [[fallthrough]]; case 3: a += 4; }
  for (k = 0; k < 12; k++) {
    switch (k) {
      case 0: b += 1; break;
      case 1: b += 2; break;
      case 3: b += 8; break;
      case 6: b += 32; [[fallthrough]];
      default: b += 64;
    }
  }
  k = 0;
  // The continue goes to the test, not to the top of the body, so c++ is skipped once, when k
  // becomes 3. c runs through 1, 3, 5, 9, 14 and ends at 20.
  do { c += k; k++; if (k == 3) continue; c++; } while (k < 6);
  while (--e) {
  }
  f = e;
  for (;;) {
    if (++e == 4) break;
  }
  // Stands in for the goto into the if (0) block: the first pass skips hit++, as the program does
  // on its way past the block, and later passes include it. The loop ends at t = 3 with hit = 2.
  bool first = true;
  for (;;) {
    if (!first) hit++;
    first = false;
    t++;
    if (t >= 3) break;
  }
  const uint8_t expected[7] = {a, b, c, t, hit, e, f};
  for (int n = 0; n < 7; ++n)
    EXPECT_EQ(run.ram[static_cast<uint32_t>(address[n])], expected[n]) << names[n];
}

// Checks that assembler lines and C share variables and labels: the assembler works on C
// variables, branches back to a label of its own and jumps forward to a label defined later in C.
TEST_F(StatementRun, InlineAssemblerRuns) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  // DECFSZ skips the BRA once n reaches 0, so the loop body runs three times. The GOTO then passes
  // over y = 99.
  const std::string src = Write("asm.c",
                                "#device PIC18F452\n"
                                "int x, y, z, n;\n"
                                "void main() {\n"
                                "   x = 0;\n"
                                "   y = 10;\n"
                                "#asm\n"
                                "   MOVLW 5\n"
                                "   MOVWF x\n"
                                "   INCF x,F        ; x = 6\n"
                                "   MOVFF x,z\n"
                                "   BSF z,3         ; z = 14\n"
                                "   MOVLW 3\n"
                                "   MOVWF n\n"
                                "loop:\n"
                                "   INCF y,F\n"
                                "   DECFSZ n,F\n"
                                "   BRA loop        ; y = 13\n"
                                "   GOTO skip\n"
                                "#endasm\n"
                                "   y = 99;\n"
                                "skip:\n"
                                "   while (1)\n"
                                "      ;\n"
                                "}\n");
  Outcome o = Compile(jxh_, src);
  ASSERT_EQ(o.status, 169) << o.text << " line " << o.line;
  const std::string sym = Read(dir_ + "/asm.sym");
  const char* names[] = {"X", "Y", "Z", "N"};
  // In the order of names. If the jump to skip went wrong, y would be 99 instead of 13; n is 0
  // because the loop counts it down completely.
  const uint8_t expected[] = {6, 13, 14, 0};
  test::GpsimRequest request;
  request.processor = "p18f452";
  request.program = dir_ + "/asm.hex";
  // This program also ends in an endless loop, so the limit ends the run.
  request.max_cycles = 5000;
  int address[4];
  for (int k = 0; k < 4; ++k) {
    address[k] = SymbolAddress(sym, names[k]);
    ASSERT_GE(address[k], 0) << names[k] << "\n" << sym;
    request.ram.push_back(static_cast<uint32_t>(address[k]));
  }
  test::GpsimResult run = test::RunGpsim(request);
  ASSERT_TRUE(run.ok) << run.error;
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(run.ram[static_cast<uint32_t>(address[k])], expected[k]) << names[k];
}

}  // namespace
}  // namespace jx
