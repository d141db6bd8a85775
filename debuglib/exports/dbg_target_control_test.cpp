// Target control through the library's frame: a program our compiler built runs in the
// simulated unit (gpsim) until a breakpoint, a host window stops a run from the idle routine,
// single steps, and the texts of breakpoints, break mode and missing targets.
#include <gtest/gtest.h>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/exports/part_library_fixture_test.h"
#include "debuglib/protocol/command_utils.h"
#include "debuglib/targets/cod_facts_testing.h"
#include "debuglib/targets/target_test_fixture.h"

namespace jx::dbg {
namespace {

using test::PartLibrary;

constexpr const char* kProgram =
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

// gpvc is asked for as well as the simulator, because the tests take line and symbol addresses
// from the compiler's .cod file through it.
bool ToolsPresent() {
  return jx::test::GpsimAvailable() && sim::GpsimSession::Available() && jx::test::ToolOnPath("gpvc");
}

// The defaults are values a good run does not leave behind. Go of the library writes pc, w and
// halted after both the run and the read of the saved W have succeeded, so a failed run leaves pc
// at -1.
struct Halt {
  bool ok = false;
  int32_t pc = -1;
  uint8_t w = 0;
  bool halted = false;
  std::string error;
};

// Runs with the user stream off and under the kGo1 rule, which is why a call refused during such a
// run names DBG_GO1.
Halt Go(PartLibrary& f) {
  Halt h;
  h.ok = f.Call(rules::kGo1, h.error, [&](std::string& e) { return f.library->Go(h.pc, h.w, h.halted, 0, e); });
  return h;
}

// A failed read is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The vector keeps its count elements either way, so callers can index the result.
std::vector<uint8_t> ReadRam(PartLibrary& f, uint16_t address, uint16_t count) {
  std::vector<uint8_t> bytes(count);
  std::string error;
  EXPECT_TRUE(f.Call(rules::kReadRam, error,
                     [&](std::string& e) { return f.library->ReadRam(address, count, bytes.data(), e); }))
      << error;
  return bytes;
}

TEST(TargetControl, ACompiledProgramHaltsOnItsBreakpointAndShowsWhatTheHostComputes) {
  if (!ToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  PartLibrary f("PIC18F452", {}, true);
  std::string why;
  const auto hex = test::CompileWithTavc(kProgram, "+FH", f.dir, why);
  ASSERT_TRUE(hex) << why;
  const test::CodFacts cod = test::ReadCodWithGpvc(f.dir + "/road.cod", f.dir);
  // at() throws for a line or symbol that is not in the listing, so a changed program ends the
  // test here instead of breaking at address 0. The symbols are looked up in upper case, although
  // the source writes them in lower case.
  const int32_t line10 = static_cast<int32_t>(cod.line_address.at(10));
  const auto counter = static_cast<uint16_t>(cod.symbol.at("COUNTER"));
  const auto total = static_cast<uint16_t>(cod.symbol.at("TOTAL"));

  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  uint8_t debug = 1;
  ASSERT_TRUE(f.Call(rules::kDownload, error,
                     [&](std::string& e) { return f.library->Download(*hex, debug, true, nullptr, e); }))
      << error;
  EXPECT_EQ(debug, 1);
  // The reset comes before the first run because ResetTarget is what identifies the part and
  // enters debug mode; Go itself does neither and works on the current target.
  ASSERT_TRUE(f.Call(rules::kReset, error, [&](std::string& e) { return f.library->ResetTarget(e); })) << error;
  ASSERT_TRUE(f.Call(rules::kSetBreak, error, [&](std::string& e) { return f.library->SetBreak(line10, e); }))
      << error;

  // On halt k the counter has been raised k times, but total holds just the sums of the earlier
  // rounds: halts 1, 2 and 3 see counter 1, 2, 3 and total 0, 1, 3.
  for (int k = 1; k <= 3; ++k) {
    const Halt h = Go(f);
    ASSERT_TRUE(h.ok) << h.error;
    EXPECT_TRUE(h.halted);
    EXPECT_EQ(h.pc, line10);
    EXPECT_EQ(ReadRam(f, counter, 1)[0], k);
    const std::vector<uint8_t> sum = ReadRam(f, total, 2);
    // total is a 16-bit variable stored low byte first, so the two bytes are joined as low | high
    // << 8. At k = 3 that is 3 | 0 << 8 = 3, equal to 3 * 2 / 2.
    EXPECT_EQ(sum[0] | sum[1] << 8, k * (k - 1) / 2);
  }
  EXPECT_EQ(f.unit->TargetError(), "");

  // A single step moves one instruction on; its W is the W the executive saved.
  int32_t pc = 0;
  uint8_t w = 0;
  ASSERT_TRUE(f.Call(rules::kStep, error, [&](std::string& e) { return f.library->Step(pc, w, e); })) << error;
  EXPECT_EQ(pc, line10 + 2);
  // 0xFE8 is the address of WREG on the PIC18, so the W returned by Step is compared with the same
  // register read as RAM.
  EXPECT_EQ(w, ReadRam(f, 0xFE8, 1)[0]);

  // A write through the debugger is what the program sees next.
  const uint8_t hundred = 100;
  ASSERT_TRUE(f.Call(rules::kWriteRam, error,
                     [&](std::string& e) { return f.library->WriteRam(counter, 1, &hundred, e); }));
  ASSERT_TRUE(Go(f).halted);
  EXPECT_EQ(ReadRam(f, counter, 1)[0], 101);
}

// The stop request and the end of the run are judged apart: Stop succeeds although the unit no
// longer answers, and the silence shows up as the failure of Go.
TEST(TargetControl, ARunEndsOnTheHostsStopRequestEvenWhenTheUnitFallsSilent) {
  // A part whose program the unit keeps but does not execute: a run without a breakpoint goes on
  // until the host stops it. Both run exports, with and without the user stream.
  for (const uint8_t user_stream : {0, 1}) {
    // A new fixture for each value keeps the muted unit and the idle count of the first pass out
    // of the second.
    PartLibrary f("PIC16F877A");
    std::string error;
    ASSERT_TRUE(f.Establish(error)) << error;
    ASSERT_TRUE(f.Call(rules::kReset, error, [&](std::string& e) { return f.library->ResetTarget(e); })) << error;
    int idle = 0;
    bool stopped = false;
    f.library->AppInfo().IdleCallback = [&] {
      // Acts once, on the 30th idle call, when the run is well under way. Later calls return at
      // once, so no second stop is sent.
      if (++idle != 30) return;
      // The unit is muted before the stop is requested, so the run has to end without an answer
      // from it.
      f.unit->Faults().mute = true;
      std::string stop_error;
      stopped = f.Call(rules::kStop, stop_error, [&](std::string& e) { return f.library->Stop(e); });
    };
    Halt h;
    h.ok = f.Call(user_stream ? rules::kGo : rules::kGo1, h.error,
                  [&](std::string& e) { return f.library->Go(h.pc, h.w, h.halted, user_stream, e); });
    // The callback refers to idle and stopped, which are destroyed before f, so it is taken out
    // before the fixture can outlive them.
    f.library->AppInfo().IdleCallback = nullptr;
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(h.ok) << "user stream " << int(user_stream);
    EXPECT_EQ(h.error.rfind("Could not run program: ", 0), 0u) << h.error;
    // A failed run has to leave the library as free as a good one; Go clears its run flag through
    // RunEnds on every way out.
    EXPECT_FALSE(f.library->Busy());
    EXPECT_FALSE(f.library->TargetRunning());
  }
}

// No breakpoint is set before the first run, so the stop from the idle callback is what ends it.
TEST(TargetControl, AHostWindowStopsARunFromTheIdleRoutineAndLockedCallsAreRefusedMeanwhile) {
  if (!ToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  PartLibrary f("PIC18F452", {}, true);
  std::string why;
  const auto hex = test::CompileWithTavc(kProgram, "+FH", f.dir, why);
  ASSERT_TRUE(hex) << why;
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  uint8_t debug = 1;
  ASSERT_TRUE(f.Call(rules::kDownload, error,
                     [&](std::string& e) { return f.library->Download(*hex, debug, true, nullptr, e); }));
  // Stopping with no run in progress changes nothing.
  ASSERT_TRUE(f.Call(rules::kStop, error, [&](std::string& e) { return f.library->Stop(e); })) << error;
  ASSERT_TRUE(f.Call(rules::kReset, error, [&](std::string& e) { return f.library->ResetTarget(e); })) << error;

  int idle = 0;
  std::string reentered, stack_error;
  bool stopped = false, stack_ok = false;
  // 99 is a depth the test does not expect, so the 0 checked after the run must have been written
  // by ReadStack.
  uint16_t depth = 99;
  f.library->AppInfo().IdleCallback = [&] {
    // The two refusal checks come at idle call 20 and the stop at 40, so the run has to survive
    // the refused reset and go on idling in between.
    if (++idle == 20) {
      // The result of this call is dropped; its message is kept in reentered and compared once the
      // run is over.
      f.Call(rules::kReset, reentered, [&](std::string& e) { return f.library->ResetTarget(e); });
      stack_ok = f.Call(rules::kReadStack, stack_error,
                        [&](std::string& e) { return f.library->ReadStack(depth, nullptr, e); });
    }
    if (idle == 40) stopped = f.Call(rules::kStop, error, [&](std::string& e) { return f.library->Stop(e); });
  };
  const Halt h = Go(f);
  f.library->AppInfo().IdleCallback = nullptr;
  ASSERT_TRUE(h.ok) << h.error;
  EXPECT_TRUE(stopped);
  // halted tells whether the target stopped by itself, so a run ended by the host gives false
  // while Go still succeeds.
  EXPECT_FALSE(h.halted);
  // The program's position at the stop depends on timing, so the check asks just that the initial
  // -1 was replaced.
  EXPECT_GE(h.pc, 0);
  EXPECT_EQ(reentered, "Cannot perform command, the ICD is still executing the last command: DBG_GO1");
  // The stack snapshot answers without a word to the unit while the run waits.
  EXPECT_TRUE(stack_ok) << stack_error;
  EXPECT_EQ(depth, 0);
  EXPECT_FALSE(f.library->Busy());
  EXPECT_FALSE(f.library->TargetRunning());
  // The run after a stop goes on normally.
  const test::CodFacts cod = test::ReadCodWithGpvc(f.dir + "/road.cod", f.dir);
  // The break is set now, after the stopped run, so this second run can end by itself and report
  // halted as true.
  const int32_t line10 = static_cast<int32_t>(cod.line_address.at(10));
  ASSERT_TRUE(f.Call(rules::kSetBreak, error, [&](std::string& e) { return f.library->SetBreak(line10, e); }));
  const Halt again = Go(f);
  EXPECT_TRUE(again.ok && again.halted) << again.error;
  EXPECT_EQ(again.pc, line10);
}

// The address 0x1A2 contains a letter, which shows the case of the digits: the text for adding
// prints 000001a2, the one for removing 000001A2.
TEST(TargetControl, BreakpointTexts) {
  PartLibrary f("PIC18F452");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  // Both helpers empty the error first, so a text left by an earlier call cannot satisfy the next
  // comparison.
  auto set = [&](int32_t address) {
    error.clear();
    return f.Call(rules::kSetBreak, error, [&](std::string& e) { return f.library->SetBreak(address, e); });
  };
  auto clear = [&](int32_t address) {
    error.clear();
    return f.Call(rules::kClearBreak, error, [&](std::string& e) { return f.library->ClearBreak(address, e); });
  };
  // No breakpoints: clearing all succeeds.
  EXPECT_TRUE(clear(-1)) << error;
  // Hardware mode holds one breakpoint.
  EXPECT_TRUE(set(0x100)) << error;
  // 0x1A2 is even and inside program memory, so it passes the address checks and is refused by the
  // count: one breakpoint set, limit 1.
  EXPECT_FALSE(set(0x1A2));
  EXPECT_EQ(error, "The target chip does not support more than 1 breakpoints");
  // The refused address never entered the list. Since the limit is not -1, the failure is worded
  // as a breakpoint that was not set, not as a memory error.
  EXPECT_FALSE(clear(0x1A2));
  EXPECT_EQ(error, "Could not remove, breakpoint address: 000001A2 was not set");
  EXPECT_TRUE(clear(0x100)) << error;

  // Software mode: a page that will not take the break instruction.
  ASSERT_TRUE(f.Call(rules::kSetBreakMode, error, [&](std::string& e) { return f.library->SetBreakMode(1, e); }));
  // With break mode 1 MaxBreakpoints gives -1, which lifts the count check and makes SetBreak word
  // a failed add as memory that could not be modified.
  EXPECT_EQ(f.Target().BreakMode, 1);
  f.unit->Faults().ignore_debug_rom_writes = 100;
  EXPECT_FALSE(set(0x1A2));
  EXPECT_EQ(error, "Could not add breakpoint address: 000001a2, could not modify memory");
  f.unit->Faults().ignore_debug_rom_writes = 0;
}

// ClearBreak(-1) removes the first entry again and again until the list is empty, putting the
// program word back each time.
TEST(TargetControl, ClearingAllSoftwareBreakpointsPutsTheProgramBack) {
  PartLibrary f("PIC18F452");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  // Known contents for two neighbouring instruction words, at 0x100 and 0x102. A break goes on
  // each, so restoring one must not disturb the other.
  f.target->WriteProgram(0x100, {0x12, 0x0E, 0x20, 0x6E});
  ASSERT_TRUE(f.Call(rules::kSetBreakMode, error, [&](std::string& e) { return f.library->SetBreakMode(1, e); }));
  for (int32_t address : {0x100, 0x102}) {
    ASSERT_TRUE(f.Call(rules::kSetBreak, error, [&](std::string& e) { return f.library->SetBreak(address, e); }))
        << error;
  }
  // Proves that the breaks really changed program memory; without this, the comparison after
  // clearing would also pass for a program that was not touched.
  EXPECT_NE(f.target->ReadProgram(0x100, 4), (Bytes{0x12, 0x0E, 0x20, 0x6E}));
  ASSERT_TRUE(f.Call(rules::kClearBreak, error, [&](std::string& e) { return f.library->ClearBreak(-1, e); }))
      << error;
  EXPECT_EQ(f.target->ReadProgram(0x100, 4), (Bytes{0x12, 0x0E, 0x20, 0x6E}));
  EXPECT_EQ(f.Target().Breakpoints.Count(), 0);
  // The break mode stays: a host clears all in the middle of a step and sets its own again.
  EXPECT_EQ(f.Target().BreakMode, 1);
  // Both addresses are accepted again because the mode is still 1: back in hardware mode, with its
  // limit of one, the second would be refused.
  for (int32_t address : {0x100, 0x102}) {
    EXPECT_TRUE(f.Call(rules::kSetBreak, error, [&](std::string& e) { return f.library->SetBreak(address, e); }))
        << error;
  }
}

// The link is established although there is no part, so each failure below comes from the missing
// target and not from the connection.
TEST(TargetControl, WithoutATargetPartTheOperationsSayWhy) {
  PartLibrary f("");
  std::string error;
  ASSERT_TRUE(f.Establish(error));
  // Each case pairs an operation with the rule it is called under, since the rule and the
  // operation are passed to Call separately.
  struct Case {
    const char* name;
    TExportRule rule;
    TOperation op;
    const char* text;
  };
  // The results live outside the cases because the lambdas hold references to them and run later,
  // in the loop.
  int32_t pc = 0;
  uint8_t w = 0;
  bool halted = false;
  double mhz = 0;
  uint8_t bytes[4] = {};
  // Three wordings are expected. Most operations need the current part and say "target chip"; the
  // break mode and clock mode 1 use the shorter text. Clock mode 0 does not try to identify a
  // part, so it reports missing debug support instead.
  const std::vector<Case> cases = {
      {"go", rules::kGo1, [&](std::string& e) { return f.library->Go(pc, w, halted, 0, e); },
       "Could not detect target chip"},
      {"step", rules::kStep, [&](std::string& e) { return f.library->Step(pc, w, e); },
       "Could not detect target chip"},
      {"stop", rules::kStop, [&](std::string& e) { return f.library->Stop(e); }, "Could not detect target chip"},
      {"break", rules::kSetBreak, [&](std::string& e) { return f.library->SetBreak(0x10, e); },
       "Could not detect target chip"},
      {"break mode", rules::kSetBreakMode, [&](std::string& e) { return f.library->SetBreakMode(1, e); },
       "Could not detect target"},
      {"input", rules::kSendTargetInput, [&](std::string& e) { return f.library->SendTargetInput('a', e); },
       "Could not detect target chip"},
      {"reset", rules::kReset, [&](std::string& e) { return f.library->ResetTarget(e); },
       "Could not detect target chip"},
      {"run", rules::kRun, [&](std::string& e) { return f.library->ReleaseReset(e); },
       "Could not detect target chip"},
      {"clock", rules::kGetClockSpeed, [&](std::string& e) { return f.library->GetClockSpeed(0, mhz, e); },
       "Cannot calculate the clock speed for a target that does not support debugging"},
      {"clock 1", rules::kGetClockSpeed, [&](std::string& e) { return f.library->GetClockSpeed(1, mhz, e); },
       "Could not detect target"},
      {"read ram", rules::kReadRam, [&](std::string& e) { return f.library->ReadRam(0, 4, bytes, e); },
       "Could not detect target chip"},
      {"modify rom", rules::kModifyRom, [&](std::string& e) { return f.library->ModifyRom(0, 4, bytes, e); },
       "Could not detect target chip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    error.clear();
    EXPECT_FALSE(f.Call(c.rule, error, c.op));
    EXPECT_EQ(error, c.text);
    // Some of these operations throw and others return false; after either, the library must be
    // free for the next call.
    EXPECT_FALSE(f.library->Busy());
  }
}

// CollectOutput is a plain function with no object to keep characters in, so they gather here, and
// tests empty the string before they use it.
std::string g_output;
void CollectOutput(uint8_t ch) { g_output += static_cast<char>(ch); }

// DBG_SET_TARGET_OUTPUT is true only when a target was identified to take the receiver: no part,
// or a part the identification cannot find, gives false; the receiver still reaches the part a
// later identification finds.
TEST(TargetControl, TheTargetOutputIsTakenOnlyByAnIdentifiedTarget) {
  struct Case {
    const char* part;
    bool taken;
  } cases[] = {
      {"", false},
      {"PIC10F200", false},  // no device ID to identify it by
      {"PIC16F877A", true},
      {"PIC18F452", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    PartLibrary f(c.part);
    std::string error;
    ASSERT_TRUE(f.Establish(error));
    // Checks first that identification went as the case assumes, so a wrong result of
    // SetTargetOutput is not confused with a part found or missed.
    EXPECT_EQ(f.Pics().CurrentTarget() != nullptr, c.taken) << error;
    EXPECT_EQ(f.library->SetTargetOutput(CollectOutput), c.taken);
    // Without an identified target there is no user stream to push a character through, so these
    // cases end here.
    if (!c.taken) continue;
    g_output.clear();
    f.Target().UserStream.Push('k');
    EXPECT_EQ(g_output, "k");
  }
  // Set while no part is identified: false, and the part named later still gets it.
  PartLibrary f("PIC10F200");
  ASSERT_TRUE(f.Establish());
  EXPECT_FALSE(f.library->SetTargetOutput(CollectOutput));
  std::string error;
  ASSERT_TRUE(f.Call(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip("PIC18F452", e); }))
      << error;
  g_output.clear();
  // SetTargetOutput is not called again after ForceChip, so the z can arrive just through the
  // receiver handed over while it returned false.
  f.Target().UserStream.Push('z');
  EXPECT_EQ(g_output, "z");
}

// A program that reads the debugger's stream with getc() and echoes each character gets the
// characters the host sends through DBG_SEND_TARGET_INPUT, in the order typed, on both cores.
TEST(TargetControl, AProgramReadingTheDebuggersStreamGetsWhatTheHostSends) {
  if (!ToolsPresent()) JX_MISSING_TOOL() << "gpsim or gputils missing";
  struct Core {
    const char* part;
    const char* header;
    const char* option;
  } cores[] = {{"PIC18F452", "18F452", "+FH"}, {"PIC16F877A", "16F877A", "+FM"}};
  for (const Core& core : cores) {
    SCOPED_TRACE(core.part);
    sim::SimConfig config;
    // The same 20 MHz as the clock in the program's #use delay line below, so the simulated part
    // runs at the speed the program was built for.
    config.clock_hz = 20'000'000;
    PartLibrary f(core.part, config, true);
    std::string why;
    const auto hex = test::CompileWithTavc(std::string("#include <") + core.header + ".h>\n" +
                                               "#device ICD=TRUE\n#fuses HS,NOWDT,NOLVP,DEBUG\n"
                                               "#use delay(clock=20000000)\n#use rs232(DEBUGGER)\n"
                                               "char c;\nunsigned int8 count;\nvoid main() {\n"
                                               "   count = 0;\n   printf(\"ready\\r\\n\");\n   while (1) {\n"
                                               "      c = getc();\n      count++;\n      putc(c);\n   }\n}\n",
                                           core.option, f.dir, why);
    ASSERT_TRUE(hex) << why;
    const test::CodFacts cod = test::ReadCodWithGpvc(f.dir + "/road.cod", f.dir, "road.c");
    std::string error;
    ASSERT_TRUE(f.Establish(error)) << error;
    uint8_t debug = 1;
    ASSERT_TRUE(f.Call(rules::kDownload, error,
                       [&](std::string& e) { return f.library->Download(*hex, debug, true, nullptr, e); }))
        << error;
    ASSERT_TRUE(f.Call(rules::kReset, error, [&](std::string& e) { return f.library->ResetTarget(e); })) << error;
    g_output.clear();
    ASSERT_TRUE(f.library->SetTargetOutput(CollectOutput));
    // The host types one character after the echo of the one before (or the greeting), as a
    // user at the Monitor does; the run stops once the last echo came, or after a long while.
    const std::string typed = "Hi, PIC!";
    // Counts the characters already sent and so also gives the echo to wait for: at 0 the output
    // must be the greeting alone, then H is sent; at 1 it must be the greeting and H, then i is
    // sent.
    size_t sent = 0;
    // The limit is 5000 ms on the fixture's clock. It ends a run whose echo never comes, and the
    // comparison of the output then fails instead of the test hanging.
    const int64_t give_up = f.clock.NowMs() + 5000;
    std::string input_error;
    f.library->AppInfo().IdleCallback = [&] {
      const bool echoed = g_output == "ready\r\n" + typed.substr(0, sent);
      // An idle call that finds the last echo still missing does nothing, so no character is sent
      // ahead of its turn.
      if (echoed && sent < typed.size()) {
        f.Call(rules::kSendTargetInput, input_error, [&](std::string& e) { return f.library->SendTargetInput(typed[sent], e); });
        // Follows the call because the lambda reads typed[sent] by reference; raised earlier, it
        // would skip the first character.
        ++sent;
      } else if ((echoed && sent == typed.size()) || f.clock.NowMs() > give_up) {
        f.Call(rules::kStop, input_error, [&](std::string& e) { return f.library->Stop(e); });
      }
    };
    int32_t pc = -1;
    uint8_t w = 0;
    // Starts as true, the opposite of what is expected, so the check after the run shows that Go
    // wrote it.
    bool halted = true;
    ASSERT_TRUE(f.Call(rules::kGo1, error, [&](std::string& e) { return f.library->Go(pc, w, halted, 1, e); }))
        << error;
    f.library->AppInfo().IdleCallback = nullptr;
    EXPECT_FALSE(halted);
    // Sends and the stop share this string and their results are not checked, so its being empty
    // shows that none of them was refused.
    EXPECT_EQ(input_error, "");
    EXPECT_EQ(g_output, "ready\r\n" + typed);
    EXPECT_EQ(std::string(f.unit->TargetInput().begin(), f.unit->TargetInput().end()), typed);
    // The program's own variables: the last character it read, and how many.
    EXPECT_EQ(ReadRam(f, static_cast<uint16_t>(cod.symbol.at("C")), 1)[0], '!');
    // The last character alone would not reveal a lost or doubled one; the count does, as the
    // eight characters of the text must give 8.
    EXPECT_EQ(ReadRam(f, static_cast<uint16_t>(cod.symbol.at("COUNT")), 1)[0], typed.size());
    EXPECT_EQ(f.unit->TargetError(), "");
  }
}

TEST(TargetControl, ResetHoldReleaseVoltageAndClock) {
  PartLibrary f("PIC18F452");
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  // Copies the unit's command log from a position noted before an operation, so commands of
  // earlier steps do not count.
  auto commands_after = [&](size_t from) {
    return std::vector<uint8_t>(f.unit->Commands().begin() + static_cast<long>(from), f.unit->Commands().end());
  };
  // Looks for the wanted codes in order, with others allowed between them: 41 99 40 51 contains 41
  // 40 51, but 40 41 51 does not, since no 40 follows the 41. The size check keeps the index in
  // range once all are found.
  auto contains = [](const std::vector<uint8_t>& list, std::vector<uint8_t> wanted) {
    size_t at = 0;
    for (uint8_t c : list) {
      if (at < wanted.size() && c == wanted[at]) ++at;
    }
    return at == wanted.size();
  };

  size_t mark = f.unit->Commands().size();
  ASSERT_TRUE(f.Call(rules::kHalt, error, [&](std::string& e) { return f.library->HoldReset(e); })) << error;
  EXPECT_TRUE(contains(commands_after(mark), {0x10, 0x50}));

  mark = f.unit->Commands().size();
  ASSERT_TRUE(f.Call(rules::kMclrVdd, error, [&](std::string& e) { return f.library->MclrVdd(e); })) << error;
  // MclrVdd sets the target access and selects the voltage before it releases reset, and this
  // check fails if the codes come in another order.
  EXPECT_TRUE(contains(commands_after(mark), {0x41, 0x40, 0x51}));
  EXPECT_TRUE(f.unit->TargetRunning());

  ASSERT_TRUE(f.Call(rules::kSetProgrammingVoltage, error,
                     [&](std::string& e) { return f.library->SetProgrammingVoltage(1, e); }));
  // SetProgrammingVoltage returns true in both branches, so the state of the unit is what tells
  // whether the voltage was switched.
  EXPECT_TRUE(f.unit->VppOn());
  ASSERT_TRUE(f.Call(rules::kSetProgrammingVoltage, error,
                     [&](std::string& e) { return f.library->SetProgrammingVoltage(0, e); }));
  EXPECT_FALSE(f.unit->VppOn());

  // Ends the run that MclrVdd started. It also prepares the clock measurement: mode 0 takes the
  // current target as it is and does not enter debug mode itself.
  ASSERT_TRUE(f.Call(rules::kReset, error, [&](std::string& e) { return f.library->ResetTarget(e); })) << error;
  EXPECT_FALSE(f.unit->TargetRunning());
  double mhz = 0;
  ASSERT_TRUE(f.Call(rules::kGetClockSpeed, error, [&](std::string& e) { return f.library->GetClockSpeed(0, mhz, e); }))
      << error;
  // The expected clock is worked out from the simulated unit's own revision and count, so a change
  // of its configuration needs no new number here.
  EXPECT_DOUBLE_EQ(mhz, ClockFromCount(f.unit->Config().hardware_revision, f.unit->Config().target_speed_count));

  // Characters for the target's user stream wait in its queue.
  ASSERT_TRUE(f.Call(rules::kSendTargetInput, error, [&](std::string& e) { return f.library->SendTargetInput(0x141, e); }));
  ASSERT_EQ(f.Target().UserStream.Count(), 1);
  // SendTargetInput narrows its int to one byte, so 0x141 is queued as 0x41.
  EXPECT_EQ(f.Target().UserStream.Item(0), 0x41);
}

}  // namespace
}  // namespace jx::dbg
