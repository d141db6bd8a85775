// The debug operations that do not need a running program: RAM reads through the alias rules
// and their read groups, valid RAM, the user stream and the shadow stack during a run, the
// debug executive, the clock, and stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "debuglib/targets/debug_capable.h"
#include "debuglib/targets/target_test_fixture.h"

namespace jx::dbg {
namespace {

using test::TargetFixture;

// Counts over the unit's whole command log, which keeps growing, so a caller takes the count
// before an operation and looks at the difference.
int CountCommands(const sim::SimUnit& unit, uint8_t code) {
  return static_cast<int>(std::count(unit.Commands().begin(), unit.Commands().end(), code));
}

// A style record that reads 0x20 directly and 0x21 at READ_AT.
TIcdStyleRecord TwoByteStyle(const TIcdStyleRecord& base, uint16_t read_at) {
  TIcdStyleRecord style = base;
  // All 48 entries are cleared first, so no rule from the base record can answer a read or add a
  // command to the count.
  for (int e = 1; e <= 48; ++e) style.SetReadEntry(e, 0, 0, 0);
  style.SetReadEntry(1, 0x20, 1, 1);
  // An entry of kind 6 takes its read address from the entry after it, so entries 2 and 3 work as
  // a pair and must stay adjacent.
  style.SetReadEntry(2, 0x21, 1, 6);
  style.SetReadEntry(3, read_at, 1, 0);
  return style;
}

// From 0x20 to 0x26 lie five bytes nobody asked for (0x21 to 0x25), and one command still fetches
// both ends. From 0x20 to 0x27 lie six, and the read splits into two commands.
TEST(DebugRam, ReadGroupsBridgeFiveUnrequestedBytesAndNoMore) {
  TargetFixture fx("PIC18F452", {}, false);
  auto& target = dynamic_cast<TDebugCapable&>(fx.Target("PIC18F452"));
  sim::SimMemory::Write(fx.unit->Memory().ram, 0x20, {1, 2, 3, 4, 5, 6, 7, 8});
  struct Case {
    uint16_t read_at;
    int commands;
  };
  for (const Case& c : {Case{0x26, 1}, Case{0x27, 2}}) {
    target.SetIcdRecord(TwoByteStyle(target.IcdStyle, c.read_at));
    const int before = CountCommands(*fx.unit, 0x60);
    uint8_t bytes[2] = {};
    target.ReadRAM(0x20, 2, bytes);
    EXPECT_EQ(CountCommands(*fx.unit, 0x60) - before, c.commands) << std::hex << c.read_at;
    EXPECT_EQ(bytes[0], 1);
    // RAM holds 1 to 8 from 0x20 on, so address A holds A - 0x1F: 7 at 0x26 and 8 at 0x27. The
    // requested address 0x21 itself holds 2, which would show that the alias was ignored.
    EXPECT_EQ(bytes[1], c.read_at - 0x1F);
  }
}

// A style record whose read table is (0x20, 4) read directly and 0x24..0x27 read at 0x20..0x23,
// 0x30 blackout, 0x31 the program counter's low byte.
TIcdStyleRecord AliasStyle(const TIcdStyleRecord& base) {
  TIcdStyleRecord style = base;
  for (int e = 1; e <= 48; ++e) style.SetReadEntry(e, 0, 0, 0);
  style.SetReadEntry(1, 0x20, 4, 1);
  style.SetReadEntry(2, 0x24, 4, 6);
  // The source of entry 2: 0x24 + k is read at 0x20 + k.
  style.SetReadEntry(3, 0x20, 4, 0);
  style.SetReadEntry(4, 0x30, 1, 4);
  style.SetReadEntry(5, 0x31, 1, 5);
  return style;
}

TEST(DebugRam, AliasesShareOneReadAndUnreadableAddressesReadZero) {
  TargetFixture fx("PIC18F452", {}, false);
  auto& target = dynamic_cast<TDebugCapable&>(fx.Target("PIC18F452"));
  target.SetIcdRecord(AliasStyle(target.IcdStyle));
  sim::SimMemory::Write(fx.unit->Memory().ram, 0x20, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
  sim::SimMemory::Write(fx.unit->Memory().ram, 0x30, {0x99, 0xAA});
  target.LastPC = 0x1234;
  // Filled with 0xEE so that a zero in the result proves ReadRAM wrote it, rather than skipping
  // the unreadable address.
  std::vector<uint8_t> bytes(0x13, 0xEE);
  int before = CountCommands(*fx.unit, 0x60);
  target.ReadRAM(0x20, 0x13, bytes.data());
  EXPECT_EQ(CountCommands(*fx.unit, 0x60) - before, 1);
  // Index 4 to 7 repeats index 0 to 3 instead of showing the 0x55 to 0x88 stored there. Index 0x10
  // (address 0x30) is 0 although RAM holds 0x99, and index 0x11 (address 0x31) is the low byte of
  // LastPC 0x1234, not the stored 0xAA.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0x34, 0}));
  before = CountCommands(*fx.unit, 0x60);
  target.ReadRAM(0x40, 4, bytes.data());
  EXPECT_EQ(CountCommands(*fx.unit, 0x60), before) << "nothing readable: no command";
  EXPECT_EQ(bytes[0], 0);

  std::vector<uint8_t> flags(6, 0xEE);
  // Covers 0x2E to 0x32, so only 0x31, at index 3, is readable: a byte answered from the program
  // counter counts as valid. The sixth flag keeps its 0xEE because nothing is written past the
  // count.
  target.ValidRAM(0x2E, 5, flags.data());
  EXPECT_EQ(flags, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0xEE})) << "flags are indexed from the start address";
}

TEST(DebugRun, UserStreamDeliversInputInTypedOrderAndTracksTheShadowStack) {
  // In the stream below each byte follows a 0x08. 0x01 asks for input, 0x02 pushes the value that
  // comes next, and 0x03 pops. 0x41 and 0x42 are pushed and the pop takes 0x42, so 0x41 is left.
  sim::SimConfig config;
  // The program asks for two characters and reports two calls and one return.
  config.target_output = {0x08, 0x01, 0x08, 0x01, 0x08, 0x02, 0x08, 0x41, 0x08, 0x02, 0x08, 0x42, 0x08, 0x03, 0x08, 'h', 0x08, 'i'};
  TargetFixture fx("PIC18F452", config, false);
  auto& target = dynamic_cast<TDebugCapable&>(fx.Target("PIC18F452"));
  std::string output;
  target.SetTargetOutput([&](uint8_t c) { output += static_cast<char>(c); });
  target.SendTargetInput('a');
  target.SendTargetInput('b');
  int polls = 0;
  // Nothing in this stream halts the target, so the idle callback has to end the run; without it
  // Run would not return.
  fx.holder.Idle = [&] {
    if (++polls == 40) target.Stop();
  };
  int pc = 0;
  EXPECT_FALSE(target.Run(pc, 1));
  fx.holder.Idle = nullptr;
  EXPECT_EQ(fx.unit->TargetInput(), (Bytes{'a', 'b'}));
  EXPECT_EQ(output, "hi");
  ASSERT_EQ(target.StackSnapshot.Count(), 1);
  EXPECT_EQ(target.StackSnapshot.Item(0), 0x41);
  EXPECT_FALSE(target.Running);
}

TEST(DebugRun, StopWithoutARunOnlyClearsRunning) {
  TargetFixture fx("PIC16F877A", {}, false);
  auto& target = dynamic_cast<TDebugCapable&>(fx.Target("PIC16F877A"));
  const size_t commands = fx.unit->Commands().size();
  // Set by hand in place of a real run. Stop sends nothing to the unit, as the unchanged command
  // count shows; halting the target is left to the run that sees the flag cleared.
  target.Running = true;
  target.Stop();
  EXPECT_FALSE(target.Running);
  EXPECT_EQ(fx.unit->Commands().size(), commands);
}

TEST(DebugRun, APopOnAnEmptyShadowStackEndsTheRun) {
  sim::SimConfig config;
  config.target_output = {0x08, 0x03};
  TargetFixture fx("PIC18F452", config, false);
  auto& target = dynamic_cast<TDebugCapable&>(fx.Target("PIC18F452"));
  int pc = 0;
  // The exception leaves through Run, which must still clear Running on the way out, or the host
  // would take the target to be running.
  EXPECT_THROW(target.Run(pc, 1), EBSStructEmpty);
  EXPECT_FALSE(target.Running);
}

TEST(DebugExecutive, WrittenOnceWithItsJumpAndVerified) {
  TargetFixture fx("PIC18F452", {}, false);
  auto& target = dynamic_cast<TDebugCapable&>(fx.Target("PIC18F452"));
  target.WriteDebugExecutive({}, true, true, 99, 99, 100, 100, true);
  target.WriteDebugExecutive({}, true, true, 99, 99, 100, 100, true);
  // 0x240 bytes of executive plus the four bytes of the two-word PIC18 GOTO.
  EXPECT_EQ(target.ExecutiveImageSize(), 0x240 + 4) << "a second write does not add another copy";
  EXPECT_EQ(fx.factory.Environment().Results.GetText(), "");
  // GOTO 0x7DC0 at the debug vector: k = 0x3EE0.
  EXPECT_EQ(fx.part->ReadProgram(0x200028, 4), (Bytes{0xE0, 0xEF, 0x3E, 0xF0}));
  EXPECT_EQ(target.ImageName, "Debugger");

  TargetFixture fx14("PIC16F877A", {}, false);
  auto& target14 = dynamic_cast<TDebugCapable&>(fx14.Target("PIC16F877A"));
  target14.WriteDebugExecutive({}, true, true, 99, 99, 100, 100, false);
  // GOTO 0x700 (the low 11 bits of 0x1F00) at word 0x2004.
  EXPECT_EQ(fx14.part->ReadProgram(0x2004, 2), (Bytes{0x00, 0x2F}));
  // Here the image is 0x100 words of two bytes each, and the jump is a single word.
  EXPECT_EQ(target14.ExecutiveImageSize(), 2 * 0x100 + 2);
  // Set only when the exception carries the expected message, so a write that fails for another
  // reason does not pass as a cancel.
  bool cancelled = false;
  try {
    target14.WriteDebugExecutive([](int, uint8_t, const std::string&) { return false; }, false, false, 0, 0, 0, 0,
                                 false);
  } catch (const EICDMemoryWriteFailed& e) {
    cancelled = e.Message() == "Canceled by the user";
  }
  EXPECT_TRUE(cancelled) << "the executive download stops on a false answer whatever the cancel flag";
}

TEST(DebugClock, MeasuredFromTheUnitsCount) {
  sim::SimConfig config;
  config.target_speed_count = 16;
  config.hardware_revision = 0x41;  // type 010: factor 20
  TargetFixture fx("PIC18F452", config, false);
  auto& target = dynamic_cast<TDebugCapable&>(fx.Target("PIC18F452"));
  EXPECT_DOUBLE_EQ(target.MeasureClock(), 40.0);
  uint16_t cal = 0;
  double mhz = 0;
  // Calibration raises for this part, so a caller cannot mistake the untouched zeros in cal and
  // mhz for a result.
  EXPECT_THROW(target.CalibrateOscillator(cal, mhz), EICDException);
}

}  // namespace
}  // namespace jx::dbg
