// The bytes the 14-bit interrupt entry saves W in (0x7F and its mirrors 0xFF, 0x17F, 0x1FF)
// are the compiler's once the program has a handler, as its scratch bytes are from the start:
// a #LOCATE or #RESERVE that takes one is refused at the directive (error 103, "... is reserved
// by the compiler"), through the staged Tavc on five parts, with every way of taking it on one;
// a variable beside them with a handler, or on them in a program without interrupt code,
// compiles and keeps its value in gpsim while the timer interrupts come. On the PIC18 the save
// area is placed around a located byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

struct SavePart {
  const char* header;
  const char* processor;  // gpsim's name
};

const SavePart kSaveParts[] = {
    {"16F628A", "p16f628a"}, {"16F876A", "p16f876a"}, {"16F877A", "p16f877a"},
    {"16F887", "p16f887"},   {"16F917", "p16f917"},
};

void PrintTo(const SavePart& part, std::ostream* out) { *out << part.header; }

// How the program takes RAM at a fixed place, and the byte the refusal names ("" accepted).
struct Placement {
  const char* what;
  const char* declaration;  // declares e1 and places it (or reserves RAM)
  const char* store;        // main's first statement
  const char* named;
};

const Placement kPlacements[] = {
    {"int8 at 0x7F", "unsigned int8 e1;\n#locate e1 = 0x7F\n", "e1 = 0x42;", "07F"},
    {"int8 at 0xFF", "unsigned int8 e1;\n#locate e1 = 0xFF\n", "e1 = 0x42;", "0FF"},
    {"int8 at 0x17F", "unsigned int8 e1;\n#locate e1 = 0x17F\n", "e1 = 0x42;", "17F"},
    {"int8 at 0x1FF", "unsigned int8 e1;\n#locate e1 = 0x1FF\n", "e1 = 0x42;", "1FF"},
    {"int16 at 0x7E", "unsigned int16 e1;\n#locate e1 = 0x7E\n", "e1 = 0x42;", "07F"},
    {"array over 0x7F", "unsigned int8 e1[4];\n#locate e1 = 0x7C\n", "e1[0] = 0x42;", "07F"},
    {"struct over 0x7F", "struct pair { unsigned int8 lo, hi; } e1;\n#locate e1 = 0x7E\n", "e1.lo = 0x42;", "07F"},
    {"#reserve 0x7F", "unsigned int8 e1;\n#reserve 0x7F\n", "e1 = 0x42;", "07F"},
    {"#reserve a range", "unsigned int8 e1;\n#reserve 0x7E:0x7F\n", "e1 = 0x42;", "07F"},
    {"int8 at 0x7E", "unsigned int8 e1;\n#locate e1 = 0x7E\n", "e1 = 0x42;", ""},
};

// Timer 0 overflows every 256 cycles; main waits for 20 interrupts and then sets DONE.
std::string Program(const SavePart& part, const Placement& p, bool handler) {
  std::string s = std::string("#include <") + part.header + ".h>\n#fuses HS,NOWDT\n" + p.declaration +
                  "unsigned int8 ticks, done;\n";
  if (handler) s += "#int_timer0\nvoid tick(void) { ticks++; }\n";
  s += std::string("void main(void) {\n  ") + p.store +
       "\n  setup_timer_0(RTCC_INTERNAL | RTCC_DIV_1);\n";
  if (handler) s += "  enable_interrupts(INT_TIMER0);\n  enable_interrupts(GLOBAL);\n  while (ticks < 20) ;\n";
  s += "  done = 0xA5;\n  while (1) ;\n}\n";
  return s;
}

// Compiles PROGRAM for the 14-bit core as NAME.c in DIR; the exit code, the .err text in ERR.
int Compile14(const std::string& dir, const std::string& name, const std::string& program, std::string& err) {
  std::ofstream(dir + "/" + name + ".c", std::ios::binary) << program;
  const test::ToolRun run =
      test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FM", name + ".c"}, dir + "/" + name + ".log", dir);
  err = test::ReadText(dir + "/" + name + ".err");
  return run.exit_code;
}

// The refusal: at the directive's line (the fourth of the program), naming the byte.
std::string Refusal(const Placement& p) {
  return ".c 4 : Constant out of the valid range  " + std::string(p.named) + " is reserved by the compiler";
}

class LocateSaveBytes : public ::testing::TestWithParam<SavePart> {};

// On each part: W's byte refused with a handler; the byte beside it with a handler, and W's
// byte without interrupt code, kept whole in gpsim.
TEST_P(LocateSaveBytes, TheByteTheInterruptEntrySavesWInIsRefused) {
  const SavePart& part = GetParam();
  const std::string dir = test::MakeTempDir("locate-save-bytes");
  std::string err;
  EXPECT_NE(Compile14(dir, "w", Program(part, kPlacements[0], true), err), 0) << err;
  EXPECT_NE(err.find(Refusal(kPlacements[0])), std::string::npos) << err;
  const Placement& beside = kPlacements[std::size(kPlacements) - 1];
  for (const auto& [name, program] : {std::pair<std::string, std::string>{"beside", Program(part, beside, true)},
                                      {"alone", Program(part, kPlacements[0], false)}}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Compile14(dir, name, program, err), 0) << err;
    if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
    const std::string sym = test::ReadText(dir + "/" + name + ".sym");
    const int e1 = test::SymbolAddress(sym, "E1");
    const int done = test::SymbolAddress(sym, "DONE");
    ASSERT_TRUE(e1 >= 0 && done >= 0) << sym;
    test::GpsimRequest request;
    request.processor = part.processor;
    request.program = dir + "/" + name + ".hex";
    request.max_cycles = 100000;
    request.ram = {static_cast<uint32_t>(e1), static_cast<uint32_t>(done)};
    const test::GpsimResult result = test::RunGpsim(request);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.ram.at(static_cast<uint32_t>(done)), 0xA5);
    EXPECT_EQ(result.ram.at(static_cast<uint32_t>(e1)), 0x42);
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, LocateSaveBytes, ::testing::ValuesIn(kSaveParts),
                         [](const ::testing::TestParamInfo<SavePart>& info) {
                           return std::string("PIC") + info.param.header;
                         });

// The mirrors of W's byte, objects that reach over it and #RESERVE, on the PIC16F877A.
TEST(LocateSaveBytesSiblings, EveryWayOfTakingTheByteIsRefused) {
  const std::string dir = test::MakeTempDir("locate-save-siblings");
  for (size_t k = 1; k + 1 < std::size(kPlacements); ++k) {
    const Placement& p = kPlacements[k];
    SCOPED_TRACE(p.what);
    std::string err;
    EXPECT_NE(Compile14(dir, "p" + std::to_string(k), Program(kSaveParts[2], p, true), err), 0) << err;
    EXPECT_NE(err.find(Refusal(p)), std::string::npos) << err;
  }
}

// The PIC18 saves the interrupted code's registers into an area the allocator places: a byte
// located where the area would have begun pushes it aside.
TEST(LocateSaveBytesPic18, TheSaveAreaGoesAroundALocatedByte) {
  const std::string dir = test::MakeTempDir("locate-save-bytes-18");
  for (const char* device : {"", "#device HIGH_INTS=TRUE\n"}) {
    SCOPED_TRACE(*device ? "FAST handler" : "low-priority handler");
    const std::string program = std::string("#include <18F452.h>\n") + device +
                                "#fuses HS,NOWDT,NOLVP\nunsigned int8 e1;\n#locate e1 = 0x05\nunsigned int8 ticks, done;\n" +
                                (*device ? "#int_timer0 FAST\n" : "#int_timer0\n") +
                                "void tick(void) { ticks++; }\n"
                                "void main(void) {\n  e1 = 0x42;\n  setup_timer_0(RTCC_INTERNAL | RTCC_DIV_1 | RTCC_8_BIT);\n"
                                "  enable_interrupts(INT_TIMER0);\n  enable_interrupts(GLOBAL);\n"
                                "  while (ticks < 20) ;\n  done = 0xA5;\n  while (1) ;\n}\n";
    std::ofstream(dir + "/p.c", std::ios::binary) << program;
    const test::ToolRun run = test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", "p.c"}, dir + "/p.log", dir);
    ASSERT_EQ(run.exit_code, 0) << test::ReadText(dir + "/p.err");
    const std::string sym = test::ReadText(dir + "/p.sym");
    EXPECT_EQ(sym.find("005     @INTERRUPT_AREA"), std::string::npos) << sym;
    test::GpsimRequest request;
    request.processor = "p18f452";
    request.program = dir + "/p.hex";
    request.max_cycles = 100000;
    request.ram = {0x05, static_cast<uint32_t>(test::SymbolAddress(sym, "DONE"))};
    const test::GpsimResult result = test::RunGpsim(request);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.ram.at(request.ram[1]), 0xA5);
    EXPECT_EQ(result.ram.at(0x05), 0x42);
  }
}

}  // namespace
}  // namespace jx
