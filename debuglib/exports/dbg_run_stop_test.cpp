// Runs that the host stops, through the library's frame, against programs our compiler built
// running in the simulated unit (gpsim), on both cores: a program waiting in getc() gets what the
// host types in a later run although the unit asked for it during an earlier one; and a stop
// that meets the target's own halt on a breakpoint (the halt's report on its way while the stop
// request goes out) leaves the program as it made it, halted on the breakpoint with the link in
// step.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/exports/part_library_fixture_test.h"
#include "debuglib/targets/cod_facts_testing.h"
#include "debuglib/targets/target_test_fixture.h"

namespace jx::dbg {
namespace {

using test::PartLibrary;

bool RunStopToolsPresent() {
  return jx::test::GpsimAvailable() && sim::GpsimSession::Available() && jx::test::ToolOnPath("gpvc");
}

struct RunCore {
  const char* part;
  const char* header;
  const char* option;
};
constexpr RunCore kRunCores[] = {{"PIC18F452", "18F452", "+FH"}, {"PIC16F877A", "16F877A", "+FM"}};

sim::SimConfig RunAt20MHz() {
  sim::SimConfig config;
  config.clock_hz = 20'000'000;
  return config;
}

// A connected library with the compiled SOURCE downloaded and the target reset; the .cod facts.
test::CodFacts StartRunProgram(PartLibrary& f, const RunCore& core, const std::string& source) {
  std::string why;
  const auto hex = test::CompileWithTavc(source, core.option, f.dir, why);
  EXPECT_TRUE(hex) << why;
  if (!hex) return {};
  std::string error;
  EXPECT_TRUE(f.Establish(error)) << error;
  uint8_t debug = 1;
  EXPECT_TRUE(f.Call(rules::kDownload, error, [&](std::string& e) { return f.library->Download(*hex, debug, true, nullptr, e); }))
      << error;
  EXPECT_TRUE(f.Call(rules::kReset, error, [&](std::string& e) { return f.library->ResetTarget(e); })) << error;
  return test::ReadCodWithGpvc(f.dir + "/road.cod", f.dir, "road.c");
}

uint8_t RunRamByte(PartLibrary& f, uint32_t address) {
  uint8_t byte = 0;
  std::string error;
  EXPECT_TRUE(f.Call(rules::kReadRam, error,
                     [&](std::string& e) { return f.library->ReadRam(static_cast<uint16_t>(address), 1, &byte, e); }))
      << error;
  return byte;
}

struct RunEnd {
  bool ok = false;
  int32_t pc = -1;
  bool halted = false;
  std::string error;
};

RunEnd GoOn(PartLibrary& f, uint8_t user_stream) {
  RunEnd end;
  uint8_t w = 0;
  end.ok = f.Call(rules::kGo1, end.error,
                  [&](std::string& e) { return f.library->Go(end.pc, w, end.halted, user_stream, e); });
  return end;
}

std::string g_stream_output;
void CollectStream(uint8_t ch) { g_stream_output += static_cast<char>(ch); }

std::string EchoInputProgram(const RunCore& core) {
  return std::string("#include <") + core.header + ".h>\n" +
         "#device ICD=TRUE\n#fuses HS,NOWDT,NOLVP,DEBUG\n#use delay(clock=20000000)\n#use rs232(DEBUGGER)\n"
         "char c;\nunsigned int8 count;\nvoid main() {\n   count = 0;\n   printf(\"ready\\r\\n\");\n   while (1) {\n"
         "      c = getc();\n      count++;\n      printf(\"got %c\\r\\n\", c);\n   }\n}\n";
}

// A program that prints "ready" and then waits in getc() for each character, printing what it
// got: each run the host stops a while after the answer came (or after a while with nothing
// typed), so the program asks for its next character as the run ends, and the unit asks once.
// What the host types in a later run still reaches it (the request was forgotten at the stop:
// the call returned true, nothing arrived, and the program's variable kept the first character).
TEST(RunStop, InputTypedAfterAStoppedRunReachesTheProgramWaitingInGetc) {
  if (!RunStopToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  for (const RunCore& core : kRunCores) {
    SCOPED_TRACE(core.part);
    PartLibrary f(core.part, RunAt20MHz(), true);
    const test::CodFacts cod = StartRunProgram(f, core, EchoInputProgram(core));
    ASSERT_FALSE(HasFailure());
    g_stream_output.clear();
    ASSERT_TRUE(f.library->SetTargetOutput(CollectStream));
    struct Run {
      std::string typed;     // sent at the run's first idle call
      std::string awaited;   // the output that ends the run (300 ms after it came)
    } runs[] = {{"A", "ready\r\ngot A\r\n"},
                {"B", "ready\r\ngot A\r\ngot B\r\n"},
                {"", ""},  // nothing typed: stopped after 500 ms, the request still stands
                {"C", "ready\r\ngot A\r\ngot B\r\ngot C\r\n"}};
    int expected_count = 0;
    for (const Run& run : runs) {
      SCOPED_TRACE("typed '" + run.typed + "'");
      bool typed = false;
      int64_t came_at = -1;
      const int64_t started = f.clock.NowMs();
      std::string input_error;
      f.library->AppInfo().IdleCallback = [&] {
        if (!typed) {
          typed = true;
          for (const char ch : run.typed)
            f.Call(rules::kSendTargetInput, input_error, [&](std::string& e) { return f.library->SendTargetInput(ch, e); });
        }
        if (came_at < 0 && !run.awaited.empty() && g_stream_output == run.awaited) came_at = f.clock.NowMs();
        const bool settled = run.awaited.empty() ? f.clock.NowMs() - started > 500
                                                 : came_at >= 0 && f.clock.NowMs() - came_at > 300;
        if (settled || f.clock.NowMs() - started > 8000)
          f.Call(rules::kStop, input_error, [&](std::string& e) { return f.library->Stop(e); });
      };
      const RunEnd end = GoOn(f, 1);
      f.library->AppInfo().IdleCallback = nullptr;
      ASSERT_TRUE(end.ok) << end.error;
      EXPECT_FALSE(end.halted);
      EXPECT_EQ(input_error, "");
      if (!run.awaited.empty()) {
        EXPECT_EQ(g_stream_output, run.awaited);
        ++expected_count;
      }
      // The program's own variables: the last character it read, and how many.
      EXPECT_EQ(RunRamByte(f, cod.symbol.at("COUNT")), expected_count);
      if (expected_count > 0) EXPECT_EQ(RunRamByte(f, cod.symbol.at("C")), 'A' + expected_count - 1);
    }
    EXPECT_EQ(std::string(f.unit->TargetInput().begin(), f.unit->TargetInput().end()), "ABC");
    EXPECT_EQ(f.unit->TargetError(), "");
  }
}

// Line numbers of the program below.
constexpr int kTicksLine = 8;  // ticks++;   the timer interrupt's first line

std::string TickProgram(const RunCore& core) {
  return std::string("#include <") + core.header + ".h>\n" +  // 1
         "#device ICD=TRUE\n#fuses HS,NOWDT,NOLVP,DEBUG\n#use delay(clock=20000000)\n"
         "unsigned int8 ticks, seen, i;\n"  // 5
         "#int_timer0\n"
         "void timer0_isr(void) {\n"
         "   ticks++;\n"  // 8
         "   seen++;\n"
         "}\n"  // 10
         "void main() {\n"
         "   ticks = 0;\n   seen = 0;\n   i = 0;\n" +  // 12-14
         (core.header == std::string("18F452") ? "   setup_timer_0(RTCC_INTERNAL | RTCC_DIV_1 | RTCC_8_BIT);\n"
                                                 : "   setup_timer_0(RTCC_INTERNAL | RTCC_DIV_1);\n") +
         "   enable_interrupts(INT_TIMER0);\n   enable_interrupts(GLOBAL);\n"
         "   while (1)\n      i++;\n}\n";
}

// A breakpoint in the timer interrupt is passed again and again, as the Break Log's loop does;
// in some runs the host stops the run just after the target has halted on the breakpoint by
// itself, while the unit's report of that halt is still on its way (held back here, as a busy
// line does), so the stop request meets a halted target. Every such run ends on the breakpoint
// with the program's state as the program made it: ticks and seen move together (the next run
// went on past the breakpoint's own instruction, ticks++, which left ticks one behind seen per
// stop; or the halt's report was taken for the stop's status and every command after read the
// reply of the one before). PIC18 software breakpoints and a 14-bit hardware breakpoint, with the
// user stream off and on.
TEST(RunStop, AStopMeetingTheTargetsOwnHaltOnABreakpointLeavesTheProgramAsItWas) {
  if (!RunStopToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  struct Case {
    RunCore core;
    uint8_t break_mode;
    uint8_t user_stream;
  } cases[] = {{kRunCores[0], 1, 0}, {kRunCores[0], 1, 1}, {kRunCores[1], 0, 0}, {kRunCores[1], 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.core.part) + " stream " + std::to_string(c.user_stream));
    PartLibrary f(c.core.part, RunAt20MHz(), true);
    const test::CodFacts cod = StartRunProgram(f, c.core, TickProgram(c.core));
    ASSERT_FALSE(HasFailure());
    std::string error;
    ASSERT_TRUE(f.Call(rules::kSetBreakMode, error, [&](std::string& e) { return f.library->SetBreakMode(c.break_mode, e); }))
        << error;
    ASSERT_TRUE(f.Call(rules::kReset, error, [&](std::string& e) { return f.library->ResetTarget(e); })) << error;
    ASSERT_EQ(cod.line_address.count(kTicksLine), 1u);
    const auto breakpoint = static_cast<int32_t>(cod.line_address.at(kTicksLine));
    ASSERT_TRUE(f.Call(rules::kSetBreak, error, [&](std::string& e) { return f.library->SetBreak(breakpoint, e); }))
        << error;
    const uint32_t ticks = cod.symbol.at("TICKS"), seen = cod.symbol.at("SEEN");
    int halts = 0;
    for (int run = 0; run < 8; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const bool crossing = run % 2 == 1;
      bool stopped = false, went = false;
      if (crossing) {
        // The unit's reply after the run's start, the halt's report, comes 40 ms late; the host
        // stops the run once the target has halted.
        f.library->AppInfo().IdleCallback = [&] {
          if (!went && f.unit->TargetRunning()) {
            went = true;
            f.unit->Faults().delay_replies = 1;
            f.unit->Faults().delay_ms = 40;
          }
          if (stopped || !went || f.unit->TargetRunning()) return;
          stopped = true;
          f.Call(rules::kStop, error, [&](std::string& e) { return f.library->Stop(e); });
        };
      }
      const RunEnd end = GoOn(f, c.user_stream);
      f.library->AppInfo().IdleCallback = nullptr;
      f.unit->Faults().delay_replies = 0;
      ASSERT_TRUE(end.ok) << end.error;
      EXPECT_EQ(stopped, crossing);
      // Halted by itself on the breakpoint, whether or not the host asked for a stop meanwhile.
      EXPECT_TRUE(end.halted);
      EXPECT_EQ(end.pc, breakpoint);
      ++halts;
      const uint8_t t = RunRamByte(f, ticks), s = RunRamByte(f, seen);
      EXPECT_EQ(t, s);
      // One interrupt per halt: the breakpoint's instruction runs once for each.
      EXPECT_EQ(t, halts - 1);
    }
    EXPECT_EQ(f.unit->TargetError(), "");
  }
}

}  // namespace
}  // namespace jx::dbg
