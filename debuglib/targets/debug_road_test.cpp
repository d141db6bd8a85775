// The debugging road without hardware: a program built by our compiler (PIC18) or by gpasm
// (14-bit) is programmed through the debugger library into the simulated unit, which runs it
// in gpsim; a breakpoint on a source line's address (from gpvc's reading of the .cod file)
// halts there, and RAM read through the library equals what gpsim alone shows.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/targets/cod_facts_testing.h"
#include "debuglib/targets/family_pic18.h"
#include "debuglib/targets/target_sequences.h"
#include "debuglib/targets/target_test_fixture.h"

namespace jx::dbg {
namespace {

using test::TargetFixture;

using test::CodFacts;
using test::ReadCodWithGpvc;

bool ToolsPresent() {
  return jx::test::GpsimAvailable() && jx::test::ToolOnPath("gpvc") && jx::test::ToolOnPath("gpasm") &&
         sim::GpsimSession::Available();
}

// Downloads FILE for debugging and enters debug mode; the target as a debug-capable object.
TDebugCapable& DebugDownload(TargetFixture& fx, const std::string& part, const std::string& file) {
  TFPIC& target = fx.Target(part);
  auto loaders = TGetFileLoader::WithStandardLoaders(nullptr);
  uint8_t debug_option = 1;
  DownloadToTarget(*loaders, target, file, debug_option, true, {});
  EXPECT_EQ(debug_option, 1) << "the configuration does not allow debugging";
  EXPECT_EQ(fx.factory.Environment().Results.GetText(), "");
  auto& debug = dynamic_cast<TDebugCapable&>(target);
  debug.EnterDebugMode();
  EXPECT_EQ(fx.unit->TargetError(), "");
  return debug;
}

std::vector<uint8_t> ReadRam(TDebugCapable& target, uint16_t address, uint16_t count) {
  std::vector<uint8_t> bytes(count);
  target.ReadRAM(address, count, bytes.data());
  return bytes;
}

constexpr const char* kPic18Program =
    "#device PIC18F452\n"
    "#fuses HS,NOWDT,NOLVP,DEBUG\n"
    "unsigned int8 counter;\n"
    "unsigned int16 total;\n"
    "void main() {\n"
    "   counter = 0;\n"
    "   total = 0;\n"
    "   while (1) {\n"
    "      counter++;\n"
    "      total += counter;\n"  // line 10
    "   }\n"
    "}\n";

TEST(DebugRoad, Pic18CompiledProgramHaltsOnASourceLineAndShowsItsRam) {
  if (!ToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  const std::string folder = jx::test::MakeTempDir("road18");
  std::string why;
  const auto hex = test::CompileWithTavc(kPic18Program, "+FH", folder, why);
  ASSERT_TRUE(hex) << why;
  const CodFacts cod = ReadCodWithGpvc(folder + "/road.cod", folder);
  ASSERT_EQ(cod.line_address.count(10), 1u);
  ASSERT_EQ(cod.symbol.count("COUNTER"), 1u);
  ASSERT_EQ(cod.symbol.count("TOTAL"), 1u);
  const uint32_t line10 = cod.line_address.at(10);
  const uint16_t counter = static_cast<uint16_t>(cod.symbol.at("COUNTER"));
  const uint16_t total = static_cast<uint16_t>(cod.symbol.at("TOTAL"));

  // gpsim alone, run to the same line.
  jx::test::GpsimRequest request;
  request.processor = "p18f452";
  request.program = *hex;
  request.stop_address = line10;
  request.ram = {counter, total, static_cast<uint32_t>(total + 1), 0xFE8};
  const jx::test::GpsimResult alone = jx::test::RunGpsim(request);
  ASSERT_TRUE(alone.ok && alone.reached_stop) << alone.error;

  TargetFixture fx("PIC18F452");
  TDebugCapable& target = DebugDownload(fx, "PIC18F452", *hex);
  ASSERT_TRUE(target.AddBreakpoint(static_cast<int>(line10)));
  int pc = 0;
  ASSERT_TRUE(target.Run(pc, 0));
  EXPECT_EQ(pc, static_cast<int>(line10));
  EXPECT_EQ(ReadRam(target, counter, 1)[0], alone.ram.at(counter));
  EXPECT_EQ(ReadRam(target, total, 2), (std::vector<uint8_t>{alone.ram.at(total), alone.ram.at(total + 1)}));
  EXPECT_EQ(target.ReadSavedWByte().Data, (Bytes{alone.ram.at(0xFE8)}));
  EXPECT_EQ(ReadRam(target, 0xFF9, 1)[0], static_cast<uint8_t>(line10)) << "PCL reads as the halted PC";

  // Each further run stops on the same line one loop later; the host computes the values.
  for (int k = 2; k <= 4; ++k) {
    ASSERT_TRUE(target.Run(pc, 0));
    EXPECT_EQ(pc, static_cast<int>(line10));
    EXPECT_EQ(ReadRam(target, counter, 1)[0], k);
    const std::vector<uint8_t> sum = ReadRam(target, total, 2);
    EXPECT_EQ(sum[0] | sum[1] << 8, k * (k - 1) / 2);
  }

  // A write through the debugger is what the program then sees.
  target.WriteRAM(memdata{counter, {100}, 0});
  ASSERT_TRUE(target.Run(pc, 0));
  EXPECT_EQ(ReadRam(target, counter, 1)[0], 101);

  // Single steps walk the line's instructions.
  const int stepped = target.SingleStep();
  EXPECT_EQ(stepped, static_cast<int>(line10) + 2);
  EXPECT_EQ(target.LastPC, stepped);
}

TEST(DebugRoad, Pic18HostStopsARunningProgram) {
  if (!ToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  const std::string folder = jx::test::MakeTempDir("road18stop");
  std::string why;
  const auto hex = test::CompileWithTavc(kPic18Program, "+FH", folder, why);
  ASSERT_TRUE(hex) << why;
  TargetFixture fx("PIC18F452");
  TDebugCapable& target = DebugDownload(fx, "PIC18F452", *hex);
  int polls = 0;
  fx.holder.Idle = [&] {
    if (++polls == 50) target.Stop();
  };
  int pc = -1;
  EXPECT_FALSE(target.Run(pc, 0));
  fx.holder.Idle = nullptr;
  EXPECT_FALSE(target.Running);
  // The program loops between its first loop instruction and the branch back.
  const CodFacts cod = ReadCodWithGpvc(folder + "/road.cod", folder);
  EXPECT_GE(pc, static_cast<int>(cod.line_address.at(9)));
  EXPECT_LT(pc, static_cast<int>(cod.line_address.at(12)));
  EXPECT_GT(ReadRam(target, static_cast<uint16_t>(cod.symbol.at("COUNTER")), 1)[0], 0);
}

TEST(DebugRoad, Pic18SoftwareBreakpointsReplaceAndRestoreTheProgramWord) {
  if (!ToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  const std::string folder = jx::test::MakeTempDir("road18sw");
  std::string why;
  const auto hex = test::CompileWithTavc(kPic18Program, "+FH", folder, why);
  ASSERT_TRUE(hex) << why;
  const CodFacts cod = ReadCodWithGpvc(folder + "/road.cod", folder);
  const int line10 = static_cast<int>(cod.line_address.at(10));
  TargetFixture fx("PIC18F452");
  TDebugCapable& target = DebugDownload(fx, "PIC18F452", *hex);
  const Bytes original = fx.commands.CmdDebugReadROM(line10, 2).Data;
  target.SetBreakMode(1);
  EXPECT_EQ(target.MaxBreakpoints(), -1);
  ASSERT_TRUE(target.AddBreakpoint(line10));
  EXPECT_EQ(fx.commands.CmdDebugReadROM(line10, 2).Data, (Bytes{0xE0, 0x00}));
  // The break instruction calls into the executive: the unit reports the word past it, with that
  // address on the stack top, where the program's stack is empty (main is not called). The halt
  // names the breakpoint's own address: its instruction is the one that runs next.
  int pc = 0;
  ASSERT_TRUE(target.Run(pc, 0));
  EXPECT_EQ(pc, line10);
  EXPECT_EQ(target.LastPC, line10);
  EXPECT_EQ(ReadRam(target, 0xFFC, 4), (std::vector<uint8_t>{1, static_cast<uint8_t>(line10 + 2),
                                                               static_cast<uint8_t>((line10 + 2) >> 8), 0}));
  EXPECT_TRUE(target.ReadReturnStack().empty());
  EXPECT_EQ(ReadRam(target, static_cast<uint16_t>(cod.symbol.at("COUNTER")), 1)[0], 1);
  // The next run executes the program's own instruction there first and stops there again one
  // loop later.
  ASSERT_TRUE(target.Run(pc, 0));
  EXPECT_EQ(pc, line10);
  EXPECT_EQ(ReadRam(target, static_cast<uint16_t>(cod.symbol.at("COUNTER")), 1)[0], 2);
  ASSERT_TRUE(target.RemoveBreakpoint(line10));
  EXPECT_EQ(fx.commands.CmdDebugReadROM(line10, 2).Data, original);
}

// A later session must not halt where an earlier one left a software breakpoint: programming
// the part again, or erasing it, takes the break instructions away.
TEST(DebugRoad, ProgrammingOrErasingThePartRemovesItsSoftwareBreakpoints) {
  if (!ToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  const std::string folder = jx::test::MakeTempDir("road18swgone");
  std::string why;
  const auto hex = test::CompileWithTavc(kPic18Program, "+FH", folder, why);
  ASSERT_TRUE(hex) << why;
  const CodFacts cod = ReadCodWithGpvc(folder + "/road.cod", folder);
  const int line10 = static_cast<int>(cod.line_address.at(10));
  const auto counter = static_cast<uint16_t>(cod.symbol.at("COUNTER"));
  struct Case {
    const char* name;
    std::function<void(TargetFixture&, TFPIC&)> between;
  };
  const Case cases[] = {
      {"erased, then programmed", [](TargetFixture&, TFPIC& target) { EraseChip(target, 2); }},
      {"programmed again without an erase", [](TargetFixture& fx, TFPIC&) { fx.factory.SetEraseKind(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TargetFixture fx("PIC18F452");
    TDebugCapable& first = DebugDownload(fx, "PIC18F452", *hex);
    first.SetBreakMode(1);
    ASSERT_TRUE(first.AddBreakpoint(line10));
    // The session ends without taking its breakpoint out; the next one starts afresh.
    c.between(fx, first);
    fx.factory.ForgetTarget();
    TDebugCapable& next = DebugDownload(fx, "PIC18F452", *hex);
    int polls = 0;
    fx.holder.Idle = [&] {
      if (++polls == 60) next.Stop();
    };
    int pc = -1;
    EXPECT_FALSE(next.Run(pc, 0)) << "halted at " << pc;
    fx.holder.Idle = nullptr;
    EXPECT_GT(ReadRam(next, counter, 1)[0], 1);
  }
}

// The 14-bit part: a gpasm program until the compiler's 14-bit back end is there.
constexpr const char* kPic14Source =
    "  list p=16f877a\n"
    "  include p16f877a.inc\n"
    "  __config _HS_OSC & _WDT_OFF & _LVP_OFF & _DEBUG_ON & _CP_OFF\n"
    "counter equ 0x20\n"
    "total equ 0x21\n"
    "  org 0\n"
    "  goto start\n"
    "  org 0x10\n"
    "start:\n"
    "  clrf counter\n"
    "  clrf total\n"
    "loop:\n"
    "  incf counter,f\n"
    "  movf counter,w\n"     // line 14
    "  addwf total,f\n"
    "  goto loop\n"
    "  end\n";

TEST(DebugRoad, Pic14AssembledProgramHaltsOnASourceLineAndShowsItsRam) {
  if (!ToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  const std::string folder = jx::test::MakeTempDir("road14");
  std::string error;
  const std::string hex = jx::test::AssembleWithGpasm("16f877a", kPic14Source, folder, &error);
  ASSERT_FALSE(hex.empty()) << error;
  const CodFacts cod = ReadCodWithGpvc(folder + "/prog.cod", folder);
  ASSERT_EQ(cod.line_address.count(14), 1u);
  const uint32_t line14 = cod.line_address.at(14);

  jx::test::GpsimRequest request;
  request.processor = "p16f877a";
  request.program = hex;
  request.stop_address = line14;
  request.ram = {0x20, 0x21};
  const jx::test::GpsimResult alone = jx::test::RunGpsim(request);
  ASSERT_TRUE(alone.ok && alone.reached_stop) << alone.error;

  TargetFixture fx("PIC16F877A");
  TDebugCapable& target = DebugDownload(fx, "PIC16F877A", hex);
  ASSERT_TRUE(target.AddBreakpoint(static_cast<int>(line14)));
  int pc = 0;
  ASSERT_TRUE(target.Run(pc, 0));
  EXPECT_EQ(pc, static_cast<int>(line14));
  EXPECT_EQ(ReadRam(target, 0x20, 2), (std::vector<uint8_t>{alone.ram.at(0x20), alone.ram.at(0x21)}));
  for (int k = 2; k <= 5; ++k) {
    ASSERT_TRUE(target.Run(pc, 0));
    EXPECT_EQ(ReadRam(target, 0x20, 2), (std::vector<uint8_t>{static_cast<uint8_t>(k), static_cast<uint8_t>(k * (k - 1) / 2)}));
  }
  // Bank mirrors of the common RAM read through 0x70..0x7F.
  target.WriteRAM(memdata{0x75, {0x5A}, 0});
  EXPECT_EQ(ReadRam(target, 0x1F5, 1)[0], 0x5A);
  // W after a step over "movf counter,w" is the counter.
  EXPECT_EQ(target.SingleStep(), static_cast<int>(line14) + 1);
  EXPECT_EQ(target.ReadSavedWByte().Data, (Bytes{5}));
}

// Breakpoints in a function two calls deep, in one called from main and from the interrupt, in
// the interrupt and in main, all software breakpoints, passed again and again.
std::string NestedCallsProgram(bool pic18) {
  return std::string(pic18 ? "#include <18F452.h>\n" : "#include <16F877A.h>\n") +
         "#device ICD=TRUE\n"
         "#fuses HS,NOWDT,NOLVP,DEBUG\n"
         "#use delay(clock=20000000)\n"
         "int8 arr[8];\n"
         "int8 i;\n"
         "int16 total;\n"
         "int8 ticks;\n"
         "int8 depth2(int8 n) {\n"
         "   return n + 1;\n"  // line 10
         "}\n"
         "int8 bump(int8 n) {\n"
         "   arr[n & 7] = n;\n"  // line 13
         "   return depth2(n);\n"  // line 14
         "}\n"
         "#int_timer0\n"
         "void timer0_isr(void) {\n"
         "   ticks++; set_timer0(0xC0);\n"  // line 18: the next interrupt comes 64 counts on
         "   bump(ticks);\n"  // line 19
         "}\n"
         "void main() {\n"
         "   total = 0;\n"
         "   i = 0;\n"
         "   ticks = 0;\n" +
         (pic18 ? "   setup_timer_0(RTCC_INTERNAL | RTCC_DIV_1 | RTCC_8_BIT);\n"
                : "   setup_timer_0(RTCC_INTERNAL | RTCC_DIV_1);\n") +
         "   enable_interrupts(INT_TIMER0);\n"
         "   enable_interrupts(GLOBAL);\n"
         "   while (1) {\n"
         "      i = bump(i);\n"  // line 29
         "      total += i;\n"  // line 30
         "   }\n"
         "}\n";
}

struct CoreCase {
  const char* name;
  bool pic18;
};

class NestedBreakpoints : public ::testing::TestWithParam<CoreCase> {};

TEST_P(NestedBreakpoints, RunsOnThroughEveryBreakpointWithTheValuesAndStacksTheProgramHas) {
  if (!ToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  const bool pic18 = GetParam().pic18;
  const std::string part = pic18 ? "PIC18F452" : "PIC16F877A";
  const std::string folder = jx::test::MakeTempDir("roadnested");
  std::string why;
  const auto hex = test::CompileWithTavc(NestedCallsProgram(pic18), pic18 ? "+FH" : "+FM", folder, why);
  ASSERT_TRUE(hex) << why;
  const CodFacts cod = ReadCodWithGpvc(folder + "/road.cod", folder, "road.c");
  for (int line : {10, 13, 14, 18, 19, 29, 30}) ASSERT_EQ(cod.line_address.count(line), 1u) << line;
  const auto at = [&cod](int line) { return cod.line_address.at(line); };
  const auto ram = [&cod](const char* name) { return static_cast<uint16_t>(cod.symbol.at(name)); };
  // A return address lies just after the call on its line: a few instructions on.
  const uint32_t unit = pic18 ? 2 : 1;
  const auto returns_after = [&](uint32_t address, int line) {
    return address > at(line) && address <= at(line) + 8 * unit;
  };

  sim::SimConfig config;
  config.clock_hz = 20'000'000;
  TargetFixture fx(part, config);
  TDebugCapable& target = DebugDownload(fx, part, *hex);
  target.SetBreakMode(1);
  for (int line : {10, 13, 18, 30}) ASSERT_TRUE(target.AddBreakpoint(static_cast<int>(at(line)))) << line;

  // Where each halt is: the breakpoint's own address.
  std::map<int, int> halts;
  int passes_in_main = 0, passes_in_isr = 0;
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    int pc = 0;
    ASSERT_TRUE(target.Run(pc, 0));
    const uint32_t halted = static_cast<uint32_t>(pc);
    const std::vector<uint32_t> stack = target.ReadReturnStack();
    const uint8_t i = ReadRam(target, ram("I"), 1)[0];
    if (halted == at(30)) {
      // main's k-th pass: i is k, total the sum of 1 .. k-1; main itself is not called.
      ++passes_in_main;
      std::vector<uint8_t> total = ReadRam(target, ram("TOTAL"), 2);
      EXPECT_EQ(i, passes_in_main);
      EXPECT_EQ(total[0] | total[1] << 8, passes_in_main * (passes_in_main - 1) / 2);
      EXPECT_TRUE(stack.empty()) << stack.size();
      ++halts[30];
    } else if (halted == at(18)) {
      // The interrupt's j-th entry: ticks is j-1; the interrupted address is on the stack.
      ++passes_in_isr;
      EXPECT_EQ(ReadRam(target, ram("TICKS"), 1)[0], passes_in_isr - 1);
      EXPECT_EQ(stack.size(), 1u);
      ++halts[18];
    } else if (halted == at(13) || halted == at(10)) {
      // bump, called from main or from the interrupt; depth2 one call deeper.
      const size_t deeper = halted == at(10) ? 1 : 0;
      ASSERT_FALSE(stack.empty());
      if (deeper) EXPECT_TRUE(returns_after(stack.back(), 14)) << std::hex << stack.back();
      const uint32_t caller = stack[stack.size() - 1 - deeper];
      if (returns_after(caller, 29)) {
        EXPECT_EQ(stack.size(), 1 + deeper);
        ++halts[halted == at(10) ? 1029 : 1013];
      } else {
        EXPECT_TRUE(returns_after(caller, 19)) << std::hex << caller;
        EXPECT_EQ(stack.size(), 2 + deeper);
        ++halts[halted == at(10) ? 2010 : 2013];
      }
    } else {
      ADD_FAILURE() << "halted at " << std::hex << pc;
    }
  }
  // Every breakpoint was passed, from both callers, more than once.
  for (int kind : {30, 18, 1029, 1013, 2010, 2013}) EXPECT_GE(halts[kind], 2) << kind;
  EXPECT_EQ(fx.unit->TargetError(), "");
}

INSTANTIATE_TEST_SUITE_P(Cores, NestedBreakpoints, ::testing::Values(CoreCase{"PIC18", true}, CoreCase{"PIC16", false}),
                         [](const ::testing::TestParamInfo<CoreCase>& info) { return std::string(info.param.name); });

// Halts that fall in the middle of a line, or of a character, lose nothing of the stream and add
// nothing to it: what arrives over several runs is exactly what the program printed.
TEST(DebugRoad, HaltsInTheMiddleOfACharacterKeepTheStreamWhole) {
  if (!ToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  const std::string folder = jx::test::MakeTempDir("roadstream");
  std::string why;
  const auto hex = test::CompileWithTavc(
      "#include <18F452.h>\n#device ICD=TRUE\n#fuses HS,NOWDT,NOLVP,DEBUG\n#use delay(clock=4000000)\n"
      "#use rs232(DEBUGGER)\nunsigned int16 n;\nvoid main() {\n   for (n = 0; ; n++)\n      printf(\"Line %lu\\r\\n\", n);\n}\n",
      "+FH", folder, why);
  ASSERT_TRUE(hex) << why;
  std::string printed;
  for (int n = 0; n < 200; ++n) printed += "Line " + std::to_string(n) + "\r\n";
  TargetFixture fx("PIC18F452");
  TDebugCapable& target = DebugDownload(fx, "PIC18F452", *hex);
  std::string stream;
  target.SetTargetOutput([&stream](uint8_t c) { stream += static_cast<char>(c); });
  // Halts after runs of differing lengths, so they fall at differing places of a character.
  for (int polls : {23, 37, 41, 59, 67, 83}) {
    int seen = 0;
    fx.holder.Idle = [&] {
      if (++seen == polls) target.Stop();
    };
    int pc = 0;
    EXPECT_FALSE(target.Run(pc, 1));
    fx.holder.Idle = nullptr;
  }
  EXPECT_GT(stream.size(), 40u);
  EXPECT_EQ(stream, printed.substr(0, stream.size()));
}

// A 14-bit program built for debugging as the IDE builds it: a timer interrupt, a function called
// from main and from the interrupt, and lines printed on the debugger's stream.
constexpr const char* kPic14StreamProgram =
    "#include <16F877A.h>\n"
    "#device ICD=TRUE\n"
    "#fuses HS,NOWDT,NOLVP,NOPROTECT\n"
    "#use delay(clock=20000000)\n"
    "#use rs232(DEBUGGER)\n"
    "int8 arr[8];\n"
    "int8 i;\n"
    "int16 total;\n"
    "int8 ticks;\n"
    "int8 bump(int8 n) {\n"
    "   arr[n & 7] = n;\n"
    "   return n + 1;\n"
    "}\n"
    "#int_timer0\n"
    "void timer0_isr(void) {\n"
    "   ticks++;\n"
    "   bump(ticks);\n"
    "}\n"
    "void main() {\n"
    "   total = 0;\n"
    "   i = 0;\n"
    "   ticks = 0;\n"
    "   setup_timer_0(RTCC_INTERNAL | RTCC_DIV_32);\n"
    "   enable_interrupts(INT_TIMER0);\n"
    "   enable_interrupts(GLOBAL);\n"
    "   while (1) {\n"
    "      i = bump(i);\n"
    "      total += i;\n"
    "      printf(\"i=%u\\r\\n\", i);\n"
    "      if (i == 5)\n"
    "         total++;\n"  // line 31: first reached when i is 5
    "   }\n"
    "}\n";

TEST(DebugRoad, Pic14ProgramWithAnInterruptACallAndTheStreamRunsAsInGpsimAlone) {
  if (!ToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  const std::string folder = jx::test::MakeTempDir("road14isr");
  std::string why;
  const auto hex = test::CompileWithTavc(kPic14StreamProgram, "+FM", folder, why);
  ASSERT_TRUE(hex) << why;
  const CodFacts cod = ReadCodWithGpvc(folder + "/road.cod", folder, "road.c");
  ASSERT_EQ(cod.line_address.count(31), 1u);
  const uint32_t line31 = cod.line_address.at(31);
  std::vector<uint32_t> ram;
  for (const char* name : {"ARR", "I", "TOTAL", "TICKS"}) {
    ASSERT_EQ(cod.symbol.count(name), 1u) << name;
    const uint32_t at = cod.symbol.at(name);
    const int size = std::string(name) == "ARR" ? 8 : std::string(name) == "TOTAL" ? 2 : 1;
    for (int k = 0; k < size; ++k) ram.push_back(at + static_cast<uint32_t>(k));
  }

  // gpsim alone, from reset to the line's first pass.
  jx::test::GpsimRequest request;
  request.processor = "p16f877a";
  request.program = *hex;
  request.stop_address = line31;
  request.max_cycles = 3'000'000;
  request.ram = ram;
  const jx::test::GpsimResult alone = jx::test::RunGpsim(request);
  ASSERT_TRUE(alone.ok && alone.reached_stop) << alone.error;
  EXPECT_NE(alone.ram.at(cod.symbol.at("TICKS")), 0) << "the interrupt ran";

  // The same under the unit, with the program's clock and the stream on.
  sim::SimConfig config;
  config.clock_hz = 20'000'000;
  TargetFixture fx("PIC16F877A", config);
  TDebugCapable& target = DebugDownload(fx, "PIC16F877A", *hex);
  std::string stream;
  target.SetTargetOutput([&stream](uint8_t c) { stream += static_cast<char>(c); });
  ASSERT_TRUE(target.AddBreakpoint(static_cast<int>(line31)));
  const int64_t give_up = fx.clock.NowMs() + 5000;
  fx.holder.Idle = [&] {
    if (fx.clock.NowMs() > give_up) target.Stop();
  };
  int pc = 0;
  EXPECT_TRUE(target.Run(pc, 1)) << "the program never reached line 31";
  fx.holder.Idle = nullptr;
  EXPECT_EQ(pc, static_cast<int>(line31));
  for (uint32_t address : ram)
    EXPECT_EQ(ReadRam(target, static_cast<uint16_t>(address), 1)[0], alone.ram.at(address)) << std::hex << address;
  EXPECT_EQ(stream, "i=1\r\ni=2\r\ni=3\r\ni=4\r\ni=5\r\n");
  EXPECT_EQ(fx.unit->TargetError(), "");
}

}  // namespace
}  // namespace jx::dbg
