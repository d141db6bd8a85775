// Compiles of real C sources through a loaded compiler library, as far as the bound units go:
// declarations into the identifier table, their errors with file, line and code, and compiles
// that stay independent of the compile before.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "common/process/jx_process.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/driver/jx_library_host_testing.h"
#include "compiler/frontend/alloc/jx_symbol_lookup_testing.h"

namespace jx {
namespace {

using test::SymbolAddress;

using namespace host_testing;
namespace fs = std::filesystem;

class CompileUnits : public CompileLibrary {};

// A 14-bit part's arrays: up to 128 bytes pass the declaration (129 is refused there, 37);
// 128 bytes then find no bank with that much free RAM (63, at link time).
constexpr uint16_t kTooLarge = 37;
constexpr uint16_t kPassesTheLimit = 63;
// A 14-bit source that compiles.
constexpr uint16_t kAccepted = 169;

// The bytes of a HEX file as gpdasm reads them (address -> byte); empty when gpdasm failed.
std::map<uint32_t, uint8_t> HexBytes(const std::string& processor, const std::string& hex) {
  std::map<uint32_t, uint8_t> bytes;
  test::ToolRun run = test::RunTool({"gpdasm", "-p", processor, hex}, hex + ".dis");
  if (!run.ok) return bytes;
  std::istringstream in(run.output);
  std::string line;
  while (std::getline(in, line)) {
    unsigned address = 0, value = 0;
    if (std::sscanf(line.c_str(), "%x: %x db", &address, &value) == 2) bytes[address] = value;
  }
  return bytes;
}

// The bytes of a HEX file as srec_cat dumps them ("00020000: 06 50 ..."; its warnings, such as
// records out of address order, skipped); empty when srec_cat failed.
std::map<uint32_t, uint8_t> DumpedHexBytes(const std::string& hex) {
  std::map<uint32_t, uint8_t> bytes;
  test::ToolRun run = test::RunTool({"srec_cat", hex, "-intel", "-o", "-", "-hex_dump"}, hex + ".dump");
  std::istringstream in(run.ok ? run.output : "");
  static const std::regex dump_row(R"(^[0-9A-Fa-f]{8}: )");
  for (std::string line; std::getline(in, line);) {
    if (!std::regex_search(line, dump_row)) continue;
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string address;
    unsigned value = 0;
    if (!(fields >> address)) continue;
    uint32_t a = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
    while (fields >> std::hex >> value) bytes[a++] = static_cast<uint8_t>(value);
  }
  return bytes;
}

const char kDeclarations[] =
    "#device PIC18F452\n"
    "int counter;\n"
    "long total, table[8];\n"
    "struct point { int x; signed int y; } origin, *where;\n"
    "enum colour { RED, GREEN = 4, BLUE };\n"
    "typedef unsigned int byte_t;\n"
    "byte_t flags[BLUE];\n"
    "int add(int a, int b);\n"
    "void main() { }\n";

TEST_F(CompileUnits, GlobalDeclarationsAndAnEmptyMainCompile) {
  std::string src = Write("decls.c", kDeclarations);
  Outcome o = Compile(jxh_, src);
  EXPECT_EQ(o.status, 169) << o.text << " line " << o.line;
  EXPECT_EQ(o.processor, 0x452F);
  EXPECT_EQ(Read(dir_ + "/decls.err"), "No Errors\r\n");
}

TEST_F(CompileUnits, DeclarationErrorsComeBackWithFileLineAndCode) {
  struct Case {
    const char* name;
    std::string source;
    const char* include;  // written as part.h when set
    bool in_include;      // the error is in part.h
    uint16_t status;
    uint16_t line;
    const char* err_code;  // as the error file shows it (style 1)
  } cases[] = {
      {"twice.c", "#device PIC18F452\nint x;\n\nint x;\n", nullptr, false, 25, 4, "Error[31]"},
      {"bits.c", "#device PIC18F452\nstruct s { int a:9; } v;\n", nullptr, false, 29, 2, ""},
      {"voidvar.c", "#device PIC18F452\nint a;\nvoid x;\n", nullptr, false, 40, 3, ""},
      {"proto.c", "#device PIC18F452\nint f(int a);\nlong f(int a) { }\n", nullptr, false, 23, 3,
       ""},
      {"incl.c", "#device PIC18F452\n#include \"part.h\"\nint ok;\n", "int good;\nint a[0];\n",
       true, 37, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.include) Write("part.h", c.include);
    std::string src = Write(c.name, c.source);
    Outcome o = Compile(jxh_, src);
    EXPECT_EQ(o.status, c.status) << o.text;
    EXPECT_EQ(o.line, c.line);
    EXPECT_EQ(o.file, c.in_include ? dir_ + "/part.h" : src);
    std::string err = Read(dir_ + "/" + fs::path(c.name).stem().string() + ".err");
    std::string where = (c.in_include ? dir_ + "/part.h" : src) + " " + std::to_string(c.line) + " :";
    EXPECT_NE(err.find(where), std::string::npos) << err;
    if (*c.err_code) {
      EXPECT_EQ(err.substr(0, std::string(c.err_code).size()), c.err_code) << err;
    }
    if (c.status == 25) { EXPECT_EQ(o.text, "Identifier is already used in this scope   X"); }
    // No link stage ran after the error.
    for (const std::string& line : o.progress) EXPECT_NE(line.substr(0, 3), "70 ") << line;
  }
}

TEST_F(CompileUnits, AnUndefinedNameIsNamedOnce) {
  const struct {
    const char* name;
    const char* statement;
  } cases[] = {{"undefvar.c", "x = y;"}, {"undeffun.c", "x = y();"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = Compile(jxh_, Write(c.name, std::string("#device PIC18F452\nint x;\nvoid main() {\n  ") +
                                                c.statement + "\n}\n"));
    EXPECT_EQ(o.status, 9);
    EXPECT_EQ(o.line, 4);
    const size_t at = o.text.find("Undefined identifier");
    ASSERT_NE(at, std::string::npos) << o.text;
    const std::string named = o.text.substr(at + 20);
    EXPECT_EQ(named.find('Y'), named.rfind('Y')) << o.text;
    EXPECT_NE(named.find('Y'), std::string::npos) << o.text;
  }
}

// #TASK functions run only under the scheduler of RTOS_RUN: a main that never calls it gets an
// error at the task's declaration, not a failure of the label resolution.
TEST_F(CompileUnits, TasksWithoutTheSchedulerAreReportedAtTheTask) {
  Library jxm("jxm");
  ASSERT_TRUE(jxm.Ok());
  const struct {
    const Library* library;
    const char* device;
  } cases[] = {{&jxh_, "PIC18F452"}, {&jxm, "PIC16F877A"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    const std::string body = std::string("#device ") + c.device +
                             "\n#use delay(clock=4000000)\n"
                             "#use rtos(timer=2)\n"
                             "#task(rate=1ms, max=100us)\n"
                             "void blink() {\n"
                             "}\n"
                             "void main() {\n"
                             "  while (1) ;\n"
                             "}\n";
    Outcome o = Compile(*c.library, Write("notasks.c", body));
    EXPECT_EQ(o.status, 98) << o.text;
    EXPECT_EQ(o.line, 5) << o.text;
    EXPECT_NE(o.text.find("RTOS_RUN"), std::string::npos) << o.text;
    EXPECT_EQ(o.text.find("Internal"), std::string::npos) << o.text;
    // With the call the same program compiles.
    std::string run = body;
    run.replace(run.find("while (1) ;"), 11, "rtos_run();");
    EXPECT_EQ(Compile(*c.library, Write("tasks.c", run)).status, 169);
  }
}

// #BUILD's vector addresses and NOSLEEP reach the placement on every core: the disassembly
// (gpdasm) shows the reset code at the moved address and main's end without SLEEP.
TEST_F(CompileUnits, BuildSettingsMoveTheVectorsAndDropTheSleep) {
  if (!test::ToolOnPath("gpdasm")) GTEST_SKIP() << "no gputils";
  Library jxm("jxm"), jxb("jxb");
  ASSERT_TRUE(jxm.Ok());
  ASSERT_TRUE(jxb.Ok());
  const struct {
    const char* name;
    const Library* library;
    const char* device;
    const char* processor;
    const char* build;
    const char* reset_line;  // gpdasm's line at the moved reset address; empty: not moved
    int sleeps;
  } cases[] = {
      {"h_moved", &jxh_, "PIC18F452", "p18f452", "#build(reset=0x400, interrupt=0x408, nosleep)\n",
       "000400:", 0},
      {"h_plain", &jxh_, "PIC18F452", "p18f452", "", "", 1},
      {"m_moved", &jxm, "PIC16F877A", "p16f877a", "#build(reset=0x200, interrupt=0x204, nosleep)\n",
       "0200:", 0},
      {"m_plain", &jxm, "PIC16F877A", "p16f877a", "", "", 1},
      {"b_moved", &jxb, "PIC12F509", "p12f509", "#build(reset=0x100, nosleep)\n", "100:", 0},
      {"b_nosleep", &jxb, "PIC12F509", "p12f509", "#build(nosleep)\n", "", 0},
      {"b_plain", &jxb, "PIC12F509", "p12f509", "", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool interrupts = std::string(c.device) != "PIC12F509";
    const std::string source = std::string("#device ") + c.device + "\n" + c.build + "int ticks;\n" +
                               (interrupts ? "#int_timer0\nvoid tick() { ticks++; }\n" : "") +
                               "void main() { ticks = 1; }\n";
    Outcome o = Compile(*c.library, Write(std::string(c.name) + ".c", source));
    ASSERT_EQ(o.status, 169) << o.text;
    const std::string hex = dir_ + "/" + c.name + ".hex";
    test::ToolRun run = test::RunTool({"gpdasm", "-p", c.processor, hex}, hex + ".dis");
    ASSERT_TRUE(run.ok);
    int sleeps = 0;
    for (size_t at = run.output.find("sleep"); at != std::string::npos; at = run.output.find("sleep", at + 1))
      ++sleeps;
    EXPECT_EQ(sleeps, c.sleeps) << run.output;
    if (!*c.reset_line) continue;
    // The reset code ends with the jump to main at the moved address, and the hardware vector
    // is left to other code.
    const size_t at = run.output.find(c.reset_line);
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::string reset_code = run.output.substr(at, 120);
    EXPECT_NE(reset_code.find("goto"), std::string::npos) << reset_code;
  }
}

// #BUILD(INTERRUPT=NONE) places no dispatcher: an interrupt handler is an ordinary routine that
// ends with RETFIE, as an #INT_GLOBAL handler does, never a jump to an exit that was not placed
// (a label the PIC18 could not find, GOTO 0 on the 14-bit core).
TEST_F(CompileUnits, InterruptNoneLeavesTheHandlersWithoutADispatcher) {
  if (!test::ToolOnPath("gpdasm")) GTEST_SKIP() << "no gputils";
  Library jxm("jxm");
  ASSERT_TRUE(jxm.Ok());
  const struct {
    const Library* library;
    const char* device;
    const char* processor;
    const char* reset_jump;  // gpdasm's text of a jump to word 0
  } cases[] = {
      {&jxh_, "PIC18F452", "p18f452", "goto    0x000000"},
      {&jxh_, "PIC18F4520", "p18f4520", "goto    0x000000"},
      {&jxm, "PIC16F877A", "p16f877a", "goto    0x0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    const std::string source = std::string("#device ") + c.device +
                               "\n#build(interrupt=NONE)\nint ticks;\n"
                               "#int_timer0\nvoid tick() { ticks++; }\n"
                               "#int_ext\nvoid edge() { ticks = 0; }\n"
                               "void main() { ticks = 1; }\n";
    Outcome o = Compile(*c.library, Write("nodispatch.c", source));
    ASSERT_EQ(o.status, 169) << o.text;
    const std::string hex = dir_ + "/nodispatch.hex";
    test::ToolRun run = test::RunTool({"gpdasm", "-p", c.processor, hex}, hex + ".dis");
    ASSERT_TRUE(run.ok);
    int returns = 0;
    for (size_t at = run.output.find("retfie"); at != std::string::npos; at = run.output.find("retfie", at + 1))
      ++returns;
    EXPECT_EQ(returns, 2) << run.output;
    EXPECT_EQ(run.output.find(c.reset_jump), std::string::npos) << run.output;
  }
}

// A 12-bit function that fits no page: each segment of the "Out of ROM" detail names the words
// code may still take there, the room of the page's call stubs left out, so none of them reads
// as a fit (page 1 showed its whole 0x1FF words against a need of 0x1FD).
TEST_F(CompileUnits, TwelveBitOutOfRomNamesTheRoomLeftBesideTheStubs) {
  Library jxb("jxb");
  ASSERT_TRUE(jxb.Ok());
  std::string source = "#device PIC16F505\nint x;\nint a[4];\n"
                       "void f1() { x++; }\nvoid f2() { x--; }\nvoid f3() { x += 2; }\n"
                       "void main() {\n  f1(); f2(); f3(); f1(); f2(); f3();\n";
  for (int i = 0; i < 165; ++i) source += "  x = a[" + std::to_string(i % 4) + "] + 1;\n";
  source += "}\n";
  Outcome o = Compile(jxb, Write("toolong.c", source));
  ASSERT_EQ(o.status, 60) << o.text;
  const std::string err = Read(dir_ + "/toolong.err");
  std::istringstream lines(err);
  int segments = 0;
  for (std::string line; std::getline(lines, line);) {
    unsigned start = 0, end = 0, left = 0, need = 0;
    if (std::sscanf(line.c_str(), "  Seg %X-%X, %X left, need %X", &start, &end, &left, &need) != 4)
      continue;
    ++segments;
    EXPECT_LT(left, need) << line;
  }
  EXPECT_EQ(segments, 2) << err;
}

// The 12-bit ID checksum with #ROM data: summed word by word as the HEX file holds the program
// (srec_cat reads it), an empty word counting 0xFFF and the top word (the calibration value of
// a part with OSCCAL) 0xFFF, each nibble of the sum in one ID word.
TEST_F(CompileUnits, TwelveBitIdChecksumCountsRomWordsAsWords) {
  if (!test::ToolOnPath("srec_cat")) GTEST_SKIP() << "no srecord";
  Library jxb("jxb");
  ASSERT_TRUE(jxb.Ok());
  const std::string src = Write("idsum.c",
                                "#device PIC12F509\n#id checksum_program\n"
                                "#rom 0x100 = {0x123, 0xABC, 0x007}\n"
                                "int x;\nvoid main() { x = 5; }\n");
  Outcome o = Compile(jxb, src);
  ASSERT_EQ(o.status, 169) << o.text;
  std::map<uint32_t, uint8_t> bytes = DumpedHexBytes(dir_ + "/idsum.hex");
  ASSERT_FALSE(bytes.empty());
  auto word = [&bytes](uint32_t w) -> int {
    if (!bytes.count(2 * w)) return -1;
    return bytes[2 * w] | bytes[2 * w + 1] << 8;
  };
  ASSERT_EQ(word(0x100), 0x123);
  constexpr uint32_t kWords = 1024;
  uint16_t sum = 0;
  for (uint32_t w = 0; w + 1 < kWords; ++w) sum = static_cast<uint16_t>(sum + (word(w) < 0 ? 0xFFF : word(w)));
  sum = static_cast<uint16_t>(sum + 0xFFF);
  for (uint32_t k = 0; k < 4; ++k)
    EXPECT_EQ(word(0x400 + k), (sum >> (12 - 4 * k)) & 0xF) << "ID word " << k;
}

// The 12-bit parts have no SSP: i2c_poll() compiles to nothing, and its value cannot be used.
TEST_F(CompileUnits, TwelveBitI2cPollCompilesToNothing) {
  Library jxb("jxb");
  ASSERT_TRUE(jxb.Ok());
  auto program = [](const std::string& statement) {
    return "#device PIC16F505\n#use delay(clock=4000000)\n#use i2c(master, sda=48, scl=49)\n"
           "unsigned int8 n;\nvoid main() {\n  i2c_start();\n" + statement + "\n  i2c_stop();\n}\n";
  };
  ASSERT_EQ(Compile(jxb, Write("without.c", program(""))).status, 169);
  ASSERT_EQ(Compile(jxb, Write("with.c", program("  i2c_poll();"))).status, 169);
  EXPECT_EQ(Read(dir_ + "/with.hex"), Read(dir_ + "/without.hex"));
  EXPECT_EQ(Compile(jxb, Write("value.c", program("  n = i2c_poll();"))).status, 43);
}

TEST_F(CompileUnits, ArrayLimitsFollowTheCore) {
  // 129 bytes: too large for a 14-bit part's RAM bank, plain on a PIC18.
  Library jxm("jxm");
  ASSERT_TRUE(jxm.Ok());
  std::string big16 = Write("big16.c", "#device PIC16F877A\nchar a[129];\n");
  Outcome o = Compile(jxm, big16);
  EXPECT_EQ(o.status, 37) << o.text;
  EXPECT_EQ(o.line, 2);
  EXPECT_EQ(Compile(jxm, Write("fit16.c", "#device PIC16F877A\nchar a[128];\nvoid main() { }\n")).status,
            kPassesTheLimit);
  EXPECT_EQ(Compile(jxm, Write("bank16.c", "#device PIC16F877A\nchar a[64];\nvoid main() { }\n")).status,
            kAccepted);
  EXPECT_EQ(Compile(jxh_, Write("big18.c", "#device PIC18F452\nchar a[129];\nvoid main() { }\n")).status, 169);
}

TEST_F(CompileUnits, DeclarationsOfTheCompileBeforeAreGone) {
  // The second compile of the same source does not find its names already declared, and a
  // type of another source is unknown afterwards.
  std::string same = Write("same.c", "#device PIC18F452\nint x;\nstruct s { int a; } v;\nvoid main() { }\n");
  std::string types = Write("types.c", "#device PIC18F452\ntypedef int T;\nT y;\nvoid main() { }\n");
  std::string uses = Write("uses.c", "#device PIC18F452\nT z;\n");
  Outcome fresh_uses = Compile(jxh_, uses);
  EXPECT_NE(fresh_uses.status, 169);
  EXPECT_EQ(Compile(jxh_, same).status, 169);
  EXPECT_EQ(Compile(jxh_, same).status, 169);
  EXPECT_EQ(Compile(jxh_, types).status, 169);
  Outcome after = Compile(jxh_, uses);
  EXPECT_EQ(after.status, fresh_uses.status);
  EXPECT_EQ(after.text, fresh_uses.text);
  EXPECT_EQ(after.line, 2);
}

TEST_F(CompileUnits, DirectivesReachTheirUnits) {
  struct Case {
    const char* name;
    std::string source;
    uint16_t status;
    std::string text;
  } cases[] = {
      // #CASE: names that differ in case only are different identifiers.
      {"case.c", "#device PIC18F452\n#case\nint X;\nint x;\nvoid main() { }\n", 169, ""},
      {"nocase.c", "#device PIC18F452\nint X;\nint x;\n", 25,
       "Identifier is already used in this scope   X"},
      // An object-file export is not part of this compiler.
      {"export.c", "#device PIC18F452\n#export (FILE=part.o)\nint x;\n", 122,
       "This linker function is not available in this compiler version"},
      {"unknown.c", "#device PIC18F452\n#frobnicate\n", 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = Compile(jxh_, Write(c.name, c.source));
    EXPECT_EQ(o.status, c.status) << o.text;
    if (!c.text.empty()) { EXPECT_EQ(o.text, c.text); }
  }
  // #CASE of the compile before is gone.
  EXPECT_EQ(Compile(jxh_, dir_ + "/case.c").status, 169);
  EXPECT_EQ(Compile(jxh_, dir_ + "/nocase.c").status, 25);

  // #TYPE INT=16 doubles an INT array: 70 elements pass a 14-bit part's 128-byte limit only
  // while INT is 8 bits; the next compile has 8-bit INT again.
  Library jxm("jxm");
  ASSERT_TRUE(jxm.Ok());
  std::string narrow = Write("narrow.c", "#device PIC16F877A\nint a[70];\nvoid main() { }\n");
  std::string wide = Write("wide.c", "#device PIC16F877A\n#type INT=16\nint a[70];\n");
  EXPECT_EQ(Compile(jxm, narrow).status, kAccepted);
  Outcome o = Compile(jxm, wide);
  EXPECT_EQ(o.status, 37);
  EXPECT_EQ(o.line, 3);
  EXPECT_EQ(Compile(jxm, narrow).status, kAccepted);
}

TEST_F(CompileUnits, ConstantExpressionsGoThroughTheExpressionParser) {
  // The sizes below land on either side of a 14-bit part's 128-byte limit only when shifts,
  // conditionals, relations and enum values are evaluated in full.
  Library jxm("jxm");
  ASSERT_TRUE(jxm.Ok());
  struct Case {
    const char* body;
    uint16_t status;
  } cases[] = {
      {"char a[1 << 7];\n", kPassesTheLimit},
      {"char a[(1 << 7) + 1];\n", kTooLarge},
      {"enum { K = 3 << 5, L = K | 1 };\nchar a[L - 1];\n", kPassesTheLimit},
      {"enum { K = 3 << 5, L = K | 1 };\nchar a[L + 32];\n", kTooLarge},
      {"char a[2 > 1 ? 128 : 129];\n", kPassesTheLimit},
      {"char a[2 < 1 ? 128 : 129];\n", kTooLarge},
      {"char a[(100 % 7) * 64];\n", kPassesTheLimit},  // 2 * 64
      {"char a[(100 % 7) * 65];\n", kTooLarge},
      // The relational operators are off inside a TYPEMOD list: its '>' closes it.
      {"void rd(int a, int b, int c);\nvoid wr(int a, int b, int c);\n"
       "typemod <,rd,wr,0x100,0x1FF> ext;\next long far;\n", kAccepted},
      // #IF conditions too.
      {"#if (1 << 4) >= 16 && 3 != 4\nchar a[128];\n#else\nchar a[129];\n#endif\n", kPassesTheLimit},
      {"#if (1 << 4) < 16 || 3 == 4\nchar a[128];\n#else\nchar a[129];\n#endif\n", kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Outcome o = Compile(jxm, Write("expr.c", std::string("#device PIC16F877A\n") + c.body + "void main() { }\n"));
    EXPECT_EQ(o.status, c.status) << o.text << " line " << o.line;
  }
}

TEST_F(CompileUnits, DebugDirectiveInsideAFunctionBody) {
  // #CDEBUG inside a body reaches the driver: mode 0 opens the log, mode 3 dumps the next
  // expression statement's code, and the log closes with the function table and identifiers.
  std::string src = Write("body.c",
                          "#device PIC18F452\nint x;\nvoid main() {\n#cdebug0\n#cdebug3\n x = x + 3;\n}\n");
  Outcome o = Compile(jxh_, src);
  ASSERT_EQ(o.status, 169) << o.text;
  std::string log = Read(dir_ + "/body.clog");
  EXPECT_NE(log.find("ADD           Var(18):Byte      Var(18):Byte      Const(3):Byte"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("MAIN (1)"), std::string::npos) << log;
  EXPECT_NE(log.find(">   X "), std::string::npos) << log;
}

TEST_F(CompileUnits, PlacementDirectivesLocateNamesAndTheCodeUsesThem) {
  std::string src = Write("place.c",
                          "#device PIC18F452\n#byte PORTB = 0xF81\n#bit RB0 = PORTB.0\nint x;\n"
                          "#locate x = 0x120\nvoid main() {\n   x = 3;\n   PORTB = x;\n   RB0 = 0;\n}\n");
  Outcome o = Compile(jxh_, src);
  ASSERT_EQ(o.status, 169) << o.text;
  std::string sym = Read(dir_ + "/place.sym");
  EXPECT_EQ(SymbolAddress(sym, "X"), 0x120) << sym;
  EXPECT_NE(sym.find("F81     PORTB\r\n"), std::string::npos) << sym;
  EXPECT_NE(sym.find("F81.0   RB0\r\n"), std::string::npos) << sym;
  // The code stores into the located addresses (read back with gpdasm).
  if (test::ToolOnPath("gpdasm")) {
    test::ToolRun dis = test::RunTool({"gpdasm", "-p", "p18f452", dir_ + "/place.hex"}, dir_ + "/place.dis");
    ASSERT_TRUE(dis.ok) << dis.output;
    EXPECT_NE(dis.output.find("movff   0x120, 0xf81"), std::string::npos) << dis.output;
    EXPECT_NE(dis.output.find("bcf     0x81, 0x0, 0x0"), std::string::npos) << dis.output;
  }
}

// #ROM data and an #ORG function keep their program addresses: the placed code goes around
// them, the program still runs, and a second range over the first is refused (111).
TEST_F(CompileUnits, FixedProgramAddressesAreKeptClear) {
  if (!test::ToolOnPath("gpdasm") || !test::GpsimAvailable()) JX_MISSING_TOOL() << "no gputils or gpsim";
  std::string src = Write("fixed.c",
                          "#device PIC18F452\n"
                          "int x;\n"
                          "#rom 0x10 = {0x1234, 0x5678}\n"
                          "#org 0x200, 0x2FF\n"
                          "void fixed() {\n"
                          "   x += 5;\n"
                          "}\n"
                          "void main() {\n"
                          "   x = 1;\n"
                          "   fixed();\n"
                          "   fixed();\n"
                          "   x++;\n"
                          "}\n");
  Outcome o = Compile(jxh_, src);
  ASSERT_EQ(o.status, 169) << o.text << " line " << o.line;
  test::ToolRun dis = test::RunTool({"gpdasm", "-p", "p18f452", dir_ + "/fixed.hex"}, dir_ + "/fixed.dis");
  ASSERT_TRUE(dis.ok) << dis.output;
  EXPECT_NE(dis.output.find("000010:  1234"), std::string::npos) << dis.output;
  EXPECT_NE(dis.output.find("000012:  5678"), std::string::npos) << dis.output;
  EXPECT_NE(dis.output.find("000200:"), std::string::npos) << dis.output;
  // fixed() is called at its own address (a relative call where it reaches).
  EXPECT_TRUE(dis.output.find("call    0x000200") != std::string::npos ||
              dis.output.find("rcall   0x000200") != std::string::npos)
      << dis.output;
  std::string sym = Read(dir_ + "/fixed.sym");
  const int x = SymbolAddress(sym, "X");
  ASSERT_GE(x, 0) << sym;
  test::GpsimRequest request;
  request.processor = "p18f452";
  request.program = dir_ + "/fixed.hex";
  request.max_cycles = 20000;
  request.ram = {static_cast<uint32_t>(x)};
  test::GpsimResult run = test::RunGpsim(request);
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.ram[x], 12);

  Outcome clash = Compile(jxh_, Write("clash.c", "#device PIC18F452\n#rom 0x100 = {1, 2}\n"
                                                 "#org 0x100, 0x1FF\nvoid f() { }\nvoid main() { f(); }\n"));
  EXPECT_EQ(clash.status, 111) << clash.text;
  EXPECT_EQ(clash.line, 3);
}

TEST_F(CompileUnits, CallTreeAndStatisticsReports) {
  std::string src = Write("tree.c",
                          "#device PIC18F452\nint x;\nvoid leaf() { x++; }\nvoid middle() { leaf(); }\n"
                          "void main() { middle(); leaf(); }\n");
  Request req;
  req.option_bits |= JX_OPT_CALL_TREE | JX_OPT_STATISTICS;
  Outcome o = Compile(jxh_, src, req);
  ASSERT_EQ(o.status, 169) << o.text;
  std::string tree = Read(dir_ + "/tree.tre"), stats = Read(dir_ + "/tree.sta");
  for (const char* name : {"MAIN", "MIDDLE", "LEAF"}) {
    EXPECT_NE(tree.find(name), std::string::npos) << name << "\n" << tree;
    EXPECT_NE(stats.find(name), std::string::npos) << name << "\n" << stats;
  }
  // MIDDLE is listed under MAIN before LEAF's second call.
  EXPECT_LT(tree.find("MIDDLE"), tree.rfind("LEAF")) << tree;
}

TEST_F(CompileUnits, FusesInTheHexFileMatchTheAssembler) {
  if (!test::ToolOnPath("gpasm") || !test::ToolOnPath("gpdasm")) JX_MISSING_TOOL() << "no gputils";
  std::string src = Write("fuses.c", "#device PIC18F452\n#fuses HS,NOWDT,NOLVP\nvoid main() { }\n");
  Outcome o = Compile(jxh_, src);
  ASSERT_EQ(o.status, 169) << o.text;
  std::string error;
  std::string reference = test::AssembleWithGpasm(
      "p18f452", "  #include <p18f452.inc>\n  CONFIG OSC=HS, WDT=OFF, LVP=OFF\n  end\n", dir_, &error);
  ASSERT_FALSE(reference.empty()) << error;
  std::map<uint32_t, uint8_t> ours = HexBytes("p18f452", dir_ + "/fuses.hex");
  std::map<uint32_t, uint8_t> theirs = HexBytes("p18f452", reference);
  ASSERT_FALSE(theirs.empty());
  for (auto [address, value] : theirs) {
    if (address < 0x300000) continue;
    ASSERT_TRUE(ours.count(address)) << std::hex << address;
    EXPECT_EQ(ours[address], value) << std::hex << address;
  }
  EXPECT_EQ(ours[0x300001], 0x22);  // HS oscillator
}

TEST_F(CompileUnits, ProgramRunsInTheSimulatorAndComputesItsValues) {
  if (!test::ToolOnPath("gpdasm") || !test::GpsimAvailable()) JX_MISSING_TOOL() << "no gputils or gpsim";
  std::string src = Write("run.c",
                          "#device PIC18F452\n"
                          "#fuses HS,NOWDT,NOLVP\n"
                          "int counter;\n"
                          "int result = 99;\n"
                          "long big = 1000;\n"
                          "int odd;\n"
                          "int steps[3] = {1, 2, 4};\n"
                          "\n"
                          "void add_big() {\n"
                          "   big += result;\n"
                          "   big = big << 2;\n"
                          "}\n"
                          "\n"
                          "void main() {\n"
                          "   int step = 3;\n"
                          "   result = 0;\n"
                          "   odd = 0;\n"
                          "   for (counter = 0; counter < 10; counter++) {\n"
                          "      result += counter;\n"
                          "      if (counter & 1)\n"
                          "         odd += steps[2] - step;\n"
                          "   }\n"
                          "   add_big();\n"
                          "   while (1)\n"
                          "      ;\n"
                          "}\n");
  Outcome o = Compile(jxh_, src);
  ASSERT_EQ(o.status, 169) << o.text << " line " << o.line;

  // The HEX file reads back as PIC18 code: the reset jump first, main's SLEEP somewhere.
  test::ToolRun dis = test::RunTool({"gpdasm", "-p", "p18f452", dir_ + "/run.hex"}, dir_ + "/run.dis");
  ASSERT_TRUE(dis.ok) << dis.output;
  EXPECT_NE(dis.output.find("000000:  ef"), std::string::npos) << dis.output;
  EXPECT_NE(dis.output.find("sleep"), std::string::npos) << dis.output;
  // add_big() has one call site: entered by a GOTO, its final jump comes back, no CALL.
  EXPECT_EQ(dis.output.find("call"), std::string::npos) << dis.output;
  // "@cinit" gives BIG its initial 1000 before main()'s code (movlw 0xe8 for the low byte).
  EXPECT_NE(dis.output.find("movlw   0xe8"), std::string::npos) << dis.output;

  std::string sym = Read(dir_ + "/run.sym");
  int counter = SymbolAddress(sym, "COUNTER"), result = SymbolAddress(sym, "RESULT");
  int big = SymbolAddress(sym, "BIG"), odd = SymbolAddress(sym, "ODD");
  ASSERT_GE(counter, 0) << sym;
  ASSERT_GE(result, 0) << sym;
  ASSERT_GE(big, 0) << sym;
  ASSERT_GE(odd, 0) << sym;

  test::GpsimRequest request;
  request.processor = "p18f452";
  request.program = dir_ + "/run.hex";
  request.max_cycles = 20000;
  request.ram = {static_cast<uint32_t>(counter), static_cast<uint32_t>(result),
                 static_cast<uint32_t>(big), static_cast<uint32_t>(big + 1),
                 static_cast<uint32_t>(odd)};
  test::GpsimResult run = test::RunGpsim(request);
  ASSERT_TRUE(run.ok) << run.error;
  // The host computes the same program.
  unsigned c = 0, r = 0, n = 0;
  uint16_t b = 1000;
  for (c = 0; c < 10; c++) {
    r = (r + c) & 0xFF;
    if (c & 1) n += 4 - 3;
  }
  b = static_cast<uint16_t>(b + r);
  b = static_cast<uint16_t>(b << 2);
  EXPECT_EQ(run.ram[counter], c);
  EXPECT_EQ(run.ram[result], r);
  EXPECT_EQ(run.ram[odd], n);
  EXPECT_EQ(run.ram[big] | run.ram[big + 1] << 8, b);
}

// Functions with arguments and return values: a callee called twice (CALL), one called once
// (entered by GOTO, its final jump pointed back at the call site), arguments that are calls
// themselves, a 16-bit argument and result; the host computes the same values.
TEST_F(CompileUnits, FunctionsWithArgumentsReturnTheHostsValues) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::string src = Write("args.c",
                          "#device PIC18F452\n"
                          "int r1, r2, r3;\n"
                          "long r4;\n"
                          "int mix(int a, int b, int c) {\n"
                          "   return a + b - c;\n"
                          "}\n"
                          "int larger(int x, int y) {\n"
                          "   if (x > y)\n"
                          "      return x;\n"
                          "   return y;\n"
                          "}\n"
                          "long widen(long v, int k) {\n"
                          "   return (v << 2) + k;\n"
                          "}\n"
                          "void main() {\n"
                          "   r1 = mix(30, 40, 5);\n"
                          "   r2 = mix(r1, 200, 7);\n"
                          "   r3 = larger(r1, r2);\n"
                          "   r4 = widen(1000, r3);\n"
                          "}\n");
  Outcome o = Compile(jxh_, src);
  ASSERT_EQ(o.status, 169) << o.text << " line " << o.line;
  if (test::ToolOnPath("gpdasm")) {
    // mix() is called twice, so by CALL; the others once each.
    test::ToolRun dis = test::RunTool({"gpdasm", "-p", "p18f452", dir_ + "/args.hex"}, dir_ + "/args.dis");
    ASSERT_TRUE(dis.ok) << dis.output;
    EXPECT_NE(dis.output.find("call"), std::string::npos) << dis.output;
  }
  std::string sym = Read(dir_ + "/args.sym");
  const int r1 = SymbolAddress(sym, "R1"), r2 = SymbolAddress(sym, "R2");
  const int r3 = SymbolAddress(sym, "R3"), r4 = SymbolAddress(sym, "R4");
  ASSERT_GE(r1, 0) << sym;
  ASSERT_GE(r2, 0) << sym;
  ASSERT_GE(r3, 0) << sym;
  ASSERT_GE(r4, 0) << sym;
  test::GpsimRequest request;
  request.processor = "p18f452";
  request.program = dir_ + "/args.hex";
  request.max_cycles = 20000;
  request.ram = {static_cast<uint32_t>(r1), static_cast<uint32_t>(r2), static_cast<uint32_t>(r3),
                 static_cast<uint32_t>(r4), static_cast<uint32_t>(r4 + 1)};
  test::GpsimResult run = test::RunGpsim(request);
  ASSERT_TRUE(run.ok) << run.error;
  auto mix = [](unsigned a, unsigned b, unsigned c) { return (a + b - c) & 0xFF; };
  auto larger = [](unsigned x, unsigned y) { return x > y ? x : y; };
  const unsigned e1 = mix(30, 40, 5), e2 = mix(e1, 200, 7), e3 = larger(e1, e2);
  const unsigned e4 = ((1000u << 2) + e3) & 0xFFFF;
  EXPECT_EQ(run.ram[r1], e1);
  EXPECT_EQ(run.ram[r2], e2);
  EXPECT_EQ(run.ram[r3], e3);
  EXPECT_EQ(run.ram[r4] | run.ram[r4 + 1] << 8, e4);
}

// A timer 0 interrupt handler counts overflows while main() waits for three of them: the
// dispatcher polls the enabled interrupt, the handler's flag is cleared on its way out.
TEST_F(CompileUnits, TimerInterruptHandlerCountsWhileMainWaits) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::string src = Write("tick.c",
                          "#device PIC18F452\n"
                          "#byte INTCON = 0xFF2\n"
                          "#byte T0CON = 0xFD5\n"
                          "int ticks, done;\n"
                          "#int_timer0\n"
                          "void tick() {\n"
                          "   ticks++;\n"
                          "}\n"
                          "void main() {\n"
                          "   ticks = 0;\n"
                          "   done = 0;\n"
                          "   T0CON = 0xC0;\n"
                          "   INTCON = 0xA0;\n"
                          "   while (ticks < 3)\n"
                          "      ;\n"
                          "   INTCON = 0;\n"
                          "   done = 1;\n"
                          "}\n");
  Outcome o = Compile(jxh_, src);
  ASSERT_EQ(o.status, 169) << o.text << " line " << o.line;
  std::string sym = Read(dir_ + "/tick.sym");
  const int ticks = SymbolAddress(sym, "TICKS"), done = SymbolAddress(sym, "DONE");
  ASSERT_GE(ticks, 0) << sym;
  ASSERT_GE(done, 0) << sym;
  test::GpsimRequest request;
  request.processor = "p18f452";
  request.program = dir_ + "/tick.hex";
  request.max_cycles = 20000;
  request.ram = {static_cast<uint32_t>(ticks), static_cast<uint32_t>(done)};
  test::GpsimResult run = test::RunGpsim(request);
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.ram[done], 1);
  EXPECT_EQ(run.ram[ticks], 3);
}

// With an interrupt handler present, start-up marks main-level code in the save area (bit 7
// of its byte 8) before any interrupt has run, so a constant table read from main holds
// interrupts off around the read (INTCON kept in byte 9) and turns them on again. Here
// interrupts are on but no source is enabled, so none ever runs.
TEST_F(CompileUnits, TableReadFromMainBeforeAnyInterruptRestoresInterrupts) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::string src = Write("mark.c",
                          "#device PIC18F452\n"
                          "#byte INTCON = 0xFF2\n"
                          "int ticks, probe, gie, done;\n"
                          "const int table[4] = {5, 6, 7, 8};\n"
                          "#int_timer0\n"
                          "void tick() {\n"
                          "   ticks += table[ticks & 3];\n"
                          "}\n"
                          "void main() {\n"
                          "   int i = 2;\n"
                          "   INTCON = 0x80;\n"
                          "   probe = table[i];\n"
                          "   gie = INTCON & 0x80;\n"
                          "   done = 1;\n"
                          "   while (1)\n"
                          "      ;\n"
                          "}\n");
  Outcome o = Compile(jxh_, src);
  ASSERT_EQ(o.status, 169) << o.text << " line " << o.line;
  std::string sym = Read(dir_ + "/mark.sym");
  const int area = SymbolAddress(sym, "@INTERRUPT_AREA"), probe = SymbolAddress(sym, "PROBE");
  const int gie = SymbolAddress(sym, "GIE"), done = SymbolAddress(sym, "DONE");
  ASSERT_GE(area, 0) << sym;
  ASSERT_GE(probe, 0) << sym;
  ASSERT_GE(gie, 0) << sym;
  ASSERT_GE(done, 0) << sym;
  test::GpsimRequest request;
  request.processor = "p18f452";
  request.program = dir_ + "/mark.hex";
  request.max_cycles = 5000;
  request.ram = {static_cast<uint32_t>(area + 8), static_cast<uint32_t>(area + 9),
                 static_cast<uint32_t>(probe), static_cast<uint32_t>(gie),
                 static_cast<uint32_t>(done), 0xFF2};
  test::GpsimResult run = test::RunGpsim(request);
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.ram[done], 1);
  EXPECT_EQ(run.ram[probe], 7);
  EXPECT_EQ(run.ram[area + 8] & 0x80, 0x80) << "start-up did not mark main-level code";
  EXPECT_EQ(run.ram[area + 9] & 0x80, 0x80) << "the table read did not keep INTCON";
  EXPECT_EQ(run.ram[gie], 0x80) << "interrupts stayed off after the table read";
  EXPECT_EQ(run.ram[0xFF2] & 0x80, 0x80);
}

// #BUILD(MEMORY=start:end) on a part with external program memory opens that range to code
// placement: a function #ORG'ed there is placed there and called there. A part without
// external memory, or no range, leaves the address outside program memory (111).
TEST_F(CompileUnits, ExternalProgramMemoryOfTheBuildSettingsTakesCode) {
  if (!test::ToolOnPath("srec_cat")) JX_MISSING_TOOL() << "no srecord";
  struct Case {
    const char* name;
    const char* device;
    const char* build;
    uint16_t status;
  } cases[] = {
      {"ext", "PIC18F8722", "#build(memory=0x20000:0x2FFFF)\n", 169},
      {"extlate", "PIC18F8722", "#org 0x100, 0x1FF\nvoid early() { }\n#build(memory=0x20000:0x2FFFF)\n", 169},
      {"norange", "PIC18F8722", "", 111},
      {"internal", "PIC18F452", "#build(memory=0x20000:0x2FFFF)\n", 111},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string src = Write(std::string(c.name) + ".c",
                            std::string("#device ") + c.device + "\n" + c.build +
                                "int r;\n"
                                "#org 0x20000, 0x200FF\n"
                                "int twice(int v) {\n"
                                "   return v + v;\n"
                                "}\n"
                                "void main() {\n"
                                "   r = twice(21);\n"
                                "   r = twice(r);\n"
                                "}\n");
    Outcome o = Compile(jxh_, src);
    ASSERT_EQ(o.status, c.status) << o.text << " line " << o.line;
    if (c.status != 169) continue;
    std::map<uint32_t, uint8_t> bytes = DumpedHexBytes(dir_ + "/" + c.name + ".hex");
    ASSERT_FALSE(bytes.empty());
    // twice() starts at byte 0x20000 and ends with RETLW 0 inside its range.
    ASSERT_TRUE(bytes.count(0x20000)) << c.name;
    bool retlw = false;
    for (uint32_t a = 0x20000; a < 0x20200; a += 2)
      retlw = retlw || (bytes.count(a + 1) && bytes[a] == 0x00 && bytes[a + 1] == 0x0C);
    EXPECT_TRUE(retlw);
    // main() calls it there: CALL of word 0x10000 (0xEC00 0xF100).
    int calls = 0;
    for (const auto& [a, b] : bytes)
      if (a < 0x20000 && (a & 1) == 0 && b == 0x00 && bytes.count(a + 3) && bytes[a + 1] == 0xEC &&
          bytes[a + 2] == 0x00 && bytes[a + 3] == 0xF1)
        ++calls;
    EXPECT_EQ(calls, 2);
  }
}

#ifdef JX_TAVC_PROGRAM
// The staged example program through Tavc: HEX, symbol and project files, and the program's
// sum in RAM after a run in gpsim.
TEST(TavcProgram, TheExampleCompilesAndComputesItsSum) {
  if (!test::ToolOnPath("gpdasm") || !test::GpsimAvailable()) JX_MISSING_TOOL() << "no gputils or gpsim";
  std::string dir = test::MakeTempDir("driver_tavc_example");
  fs::copy_file(kStage + "/Examples/first.c", dir + "/first.c");
  ProcessOptions options;
  options.stdout_file = dir + "/out.txt";
  options.stderr_file = dir + "/err.txt";
  options.working_dir = dir;
  ProcessResult r = RunProcess({kStage + "/tavc/tavc", "+FH", "first.c"}, options);
  ASSERT_TRUE(r.started) << r.error;
  ASSERT_EQ(r.exit_code, 0) << Read(dir + "/out.txt") << Read(dir + "/err.txt");
  EXPECT_EQ(Read(dir + "/first.err"), "No Errors\r\n");
  EXPECT_TRUE(fs::exists(dir + "/first.pjt"));
  // The list file interleaves the source lines with the program words placed for them.
  std::string list = Read(dir + "/first.lst");
  EXPECT_NE(list.find(".................... void main() {"), std::string::npos) << list;
  EXPECT_NE(list.find("0000:  GOTO   "), std::string::npos) << list;
  EXPECT_NE(list.find("SLEEP"), std::string::npos) << list;

  test::ToolRun dis = test::RunTool({"gpdasm", "-p", "p18f452", dir + "/first.hex"}, dir + "/first.dis");
  ASSERT_TRUE(dis.ok) << dis.output;
  EXPECT_NE(dis.output.find("000000:  ef"), std::string::npos) << dis.output;

  std::string sym = Read(dir + "/first.sym");
  int counter = SymbolAddress(sym, "COUNTER"), result = SymbolAddress(sym, "RESULT");
  ASSERT_GE(counter, 0) << sym;
  ASSERT_GE(result, 0) << sym;
  test::GpsimRequest request;
  request.processor = "p18f452";
  request.program = dir + "/first.hex";
  request.max_cycles = 20000;
  request.ram = {static_cast<uint32_t>(counter), static_cast<uint32_t>(result)};
  test::GpsimResult run = test::RunGpsim(request);
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.ram[counter], 10);
  EXPECT_EQ(run.ram[result], 45);
}
#endif

// #ROM beyond program memory: data EEPROM, ID and configuration words take no program range,
// so the directive is not refused; the bytes reach the HEX file at their place (srec_cat reads
// them), and gpsim loads the data EEPROM from there, where the program reads them back.
TEST_F(CompileUnits, RomDataBeyondProgramMemoryReachesTheHexFile) {
  if (!test::ToolOnPath("srec_cat") || !test::GpsimAvailable()) JX_MISSING_TOOL() << "no srecord or gpsim";
  struct Case {
    const char* name;
    const char* library;
    const char* processor;
    std::string source;
    std::map<uint32_t, std::vector<uint8_t>> hex;  // HEX byte address -> bytes
    // Data EEPROM bytes 0..7 as the program reads them (gpsim starts the others at 0).
    std::vector<uint8_t> eeprom;
  };
  const std::string reader =
      "unsigned int8 got[8], n;\n"
      "void main() {\n   for (n = 0; n < 8; n++) got[n] = read_eeprom(n);\n   while (1) ;\n}\n";
  const Case cases[] = {
      {"eeprom18", "jxh", "p18f452",
       "#device PIC18F452\n#rom 0xF00000 = {0x1234, 0x56}\n#rom int 0xF00004 = {7, 8, 9, 10}\n"
       "#rom int 0x200000 = {1, 2, 3, 4}\n" + reader,
       {{0xF00000, {0x34, 0x12, 0x56, 0x00, 7, 8, 9, 10}}, {0x200000, {1, 2, 3, 4}}},
       {0x34, 0x12, 0x56, 0x00, 7, 8, 9, 10}},
      // The data EEPROM of a 14-bit part as its help shows it: words 0x2100 and 0x2101 are the bytes at 0x4200.
      {"eeprom16", "jxm", "p16f877a",
       "#device PIC16F877A\n#rom 0x2100 = {1, 2}\n#rom 0x2102 = {\"AB\"}\n" + reader,
       {{0x4200, {1, 0, 2, 0, 'A', 0, 'B', 0, 0, 0}}},
       {1, 2, 'A', 'B', 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Library lib(c.library);
    ASSERT_TRUE(lib.Ok());
    Outcome o = Compile(lib, Write(std::string(c.name) + ".c", c.source));
    ASSERT_EQ(o.status, 169) << o.text << " line " << o.line;
    std::map<uint32_t, uint8_t> bytes = DumpedHexBytes(dir_ + "/" + c.name + ".hex");
    for (const auto& [address, expected] : c.hex) {
      for (size_t k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(bytes.count(address + static_cast<uint32_t>(k)), 1u) << std::hex << address + k;
        EXPECT_EQ(bytes[address + static_cast<uint32_t>(k)], expected[k]) << std::hex << address + k;
      }
    }
    const int got = SymbolAddress(Read(dir_ + "/" + c.name + ".sym"), "GOT");
    ASSERT_GE(got, 0);
    test::GpsimRequest request;
    request.processor = c.processor;
    request.program = dir_ + "/" + c.name + ".hex";
    request.max_cycles = 20000;
    for (uint32_t k = 0; k < 8; ++k) request.ram.push_back(static_cast<uint32_t>(got) + k);
    test::GpsimResult run = test::RunGpsim(request);
    ASSERT_TRUE(run.ok) << run.error;
    std::vector<uint8_t> read;
    for (uint32_t a : request.ram) read.push_back(run.ram[a]);
    EXPECT_EQ(read, c.eeprom);
  }

  // The 12-bit parts have no data EEPROM: their ID words lie just past program memory.
  Library jxb("jxb");
  ASSERT_TRUE(jxb.Ok());
  Outcome o = Compile(jxb, Write("id12.c", "#device PIC12F508\n#rom 0x200 = {1, 2, 3, 4}\nvoid main() { }\n"));
  ASSERT_EQ(o.status, 169) << o.text << " line " << o.line;
  std::map<uint32_t, uint8_t> bytes = DumpedHexBytes(dir_ + "/id12.hex");
  std::vector<uint8_t> id;
  for (uint32_t a = 0x400; a < 0x408; ++a) id.push_back(bytes.count(a) ? bytes[a] : 0xEE);
  EXPECT_EQ(id, (std::vector<uint8_t>{1, 0, 2, 0, 3, 0, 4, 0}));
}

// An initializer may be the address of a variable plus a constant offset: of an array element,
// of a structure member, or of the whole object with an offset added. Globals (set by the
// start-up code) and a local (set where its block starts) hold the addresses the symbol file
// gives, in gpsim.
TEST_F(CompileUnits, AddressInitializersPointIntoTheirObject) {
  if (!test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  const std::string source =
      "unsigned int8 arr[5];\n"
      "struct pair { unsigned int8 a; unsigned int16 b; unsigned int8 c; } sv;\n"
      "unsigned int8 *p = &arr[2];\n"
      "unsigned int16 *q = &sv.b;\n"
      "unsigned int8 *r = &arr + 2;\n"
      "unsigned int8 *t = &arr[1] + 3;\n"
      "unsigned int8 *kept;\n"
      "void main() {\n   unsigned int8 *local = &sv.c;\n   kept = local;\n   while (1) ;\n}\n";
  struct Case {
    const char* name;
    const char* library;
    const char* processor;
    const char* device;
    int pointer_bytes;
  };
  for (const Case& c : {Case{"address18", "jxh", "p18f452", "#device PIC18F452\n", 2},
                        Case{"address16", "jxm", "p16f877a", "#device PIC16F877A\n", 1}}) {
    SCOPED_TRACE(c.name);
    Library lib(c.library);
    ASSERT_TRUE(lib.Ok());
    Outcome o = Compile(lib, Write(std::string(c.name) + ".c", c.device + source));
    ASSERT_EQ(o.status, 169) << o.text << " line " << o.line;
    const std::string sym = Read(dir_ + "/" + c.name + ".sym");
    const int arr = SymbolAddress(sym, "ARR"), sv = SymbolAddress(sym, "SV");
    ASSERT_TRUE(arr >= 0 && sv >= 0) << sym;
    const std::vector<std::pair<const char*, int>> pointers = {
        {"P", arr + 2}, {"Q", sv + 1}, {"R", arr + 2}, {"T", arr + 4}, {"KEPT", sv + 3}};
    test::GpsimRequest request;
    request.processor = c.processor;
    request.program = dir_ + "/" + c.name + ".hex";
    request.max_cycles = 20000;
    for (const auto& [name, target] : pointers) {
      const int at = SymbolAddress(sym, name);
      ASSERT_GE(at, 0) << name << "\n" << sym;
      for (int k = 0; k < c.pointer_bytes; ++k) request.ram.push_back(static_cast<uint32_t>(at + k));
    }
    test::GpsimResult run = test::RunGpsim(request);
    ASSERT_TRUE(run.ok) << run.error;
    for (const auto& [name, target] : pointers) {
      const uint32_t at = static_cast<uint32_t>(SymbolAddress(sym, name));
      int value = run.ram[at];
      if (c.pointer_bytes == 2) value |= run.ram[at + 1] << 8;
      EXPECT_EQ(value, target) << name;
    }
  }
}

// A user's error is reported with its own detail (the name it concerns, or none), never with
// the tag of a failure that followed from it inside the compiler.
TEST_F(CompileUnits, AUserErrorCarriesItsOwnDetail) {
  struct Case {
    const char* name;
    const char* source;
    uint16_t status;
    const char* text;
  } cases[] = {
      {"twice.c", "#device PIC18F452\nvoid f() { }\nvoid f() { }\nvoid main() { }\n", 57,
       "Duplicate function   F"},
      {"local.c", "#device PIC18F452\nvoid main() {\n   int8 k;\n   int8 k;\n}\n", 25,
       "Identifier is already used in this scope   K"},
      {"semicolon.c", "#device PIC18F452\nvoid main() {\n   int8 k k = 1;\n}\n", 30,
       "Expecting a ; or ,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = Compile(jxh_, Write(c.name, c.source));
    EXPECT_EQ(o.status, c.status) << o.text;
    EXPECT_EQ(o.text, c.text);
    const std::string err = Read(dir_ + "/" + fs::path(c.name).stem().string() + ".err");
    EXPECT_NE(err.find(std::string(" : ") + c.text + "\r\n"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace jx
