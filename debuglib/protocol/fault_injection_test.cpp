// Faults injected at the simulated unit: every call ends, within its time-out, either with the
// right result or with the failure text the link level defines. Nothing waits in wall time.
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "debuglib/protocol/command_utils.h"
#include "debuglib/protocol/fake_transport.h"
#include "debuglib/protocol/icd_commands.h"
#include "debuglib/protocol/icd_exceptions.h"
#include "debuglib/protocol/link_fixture_test.h"
#include "debuglib/sim/sim_peer.h"

namespace jx::dbg {
namespace {

using test::Block;

// A complete host stack on a simulated unit. The members are declared in the order they depend on
// each other, because each is built from ones above it: the clock first, then transport, unit and
// peer, then holder, link and commands. Reordering them would bind references to objects not yet
// constructed. The constructor body also stores the addresses of the peer and the transport, so an
// object has to stay where it was built and must not be copied.
struct SimLink {
  explicit SimLink(sim::SimConfig config = {}) : unit(std::move(config)) {
    transport.SetPeer(&peer);
    holder.CommDevice = &transport;
  }
  jx::FakeClock clock{0};
  FakeTransport transport{clock};
  sim::SimUnit unit;
  sim::SimPeer peer{unit, clock};
  TCommHolder holder{clock};
  TPacketLink link{holder};
  TIcdCommands commands{link};
};

// One row of the fault table: the fault to set on the unit, the call to make under it, and how and
// by when that call must end.
struct Case {
  const char* what;
  std::function<void(sim::SimFaults&)> fault;
  std::function<void(TIcdCommands&)> call;
  const char* message;  // null: the call succeeds; a text ending in '*' is matched as a prefix
  int64_t limit_ms;     // the longest the call may take
};

// Sets the fault, notes the simulated time, makes the call and compares the outcome with the row.
// A null message demands a normal return and a text demands an EICDException; an exception of
// another type is not caught here and fails the test. The time limit is checked after an expected
// failure as well as after a success.
void RunCase(const Case& c, SimLink& s) {
  c.fault(s.unit.Faults());
  const int64_t start = s.clock.NowMs();
  try {
    c.call(s.commands);
    EXPECT_EQ(c.message, nullptr) << c.what << ": succeeded";
  } catch (const EICDException& e) {
    // Has to be the ASSERT form: it leaves the function when the call failed although success was
    // expected, and building a std::string from the null message below would be undefined.
    ASSERT_NE(c.message, nullptr) << c.what << ": " << e.what();
    const std::string expected = c.message;
    if (!expected.empty() && expected.back() == '*') {
      // The size counts the '*', so one less is compared on both sides: for "abc*" the first 3
      // characters. This lets a row skip the tail of a buffer dump.
      EXPECT_EQ(std::string(e.what()).substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1))
          << c.what;
    } else {
      EXPECT_EQ(e.what(), expected) << c.what;
    }
  }
  // Measured on the fake clock, so a limit of several seconds costs no real time.
  EXPECT_LE(s.clock.NowMs() - start, c.limit_ms) << c.what;
}

// The fault counts are set around the three passes of an exchange: two dropped replies leave a
// third pass that succeeds, three leave none. The limits follow the same sum, for example 3 *
// (1000 + 1000) + 200 = 6200 ms when every reply is dropped and 3 * (1000 + 10 * 150) + 200 = 7700
// ms when every reply is damaged. A change to the waits or the number of passes in the link has to
// be carried over here.
TEST(FaultInjection, CommandsEndWithTheirFailureTextInTime) {
  // Limits: an acknowledge wait of 1 s that may run to about twice that with stray bytes, three
  // passes of (acknowledge + reply wait + 10 x 100 ms for damaged replies), and the 100 ms of
  // the no-response dump.
  const Case cases[] = {
      {"mute unit, halt", [](sim::SimFaults& f) { f.mute = true; }, [](TIcdCommands& c) { c.CmdHaltTarget(); },
       "Did not ack message 53", 2100},
      {"mute unit, version", [](sim::SimFaults& f) { f.mute = true; },
       [](TIcdCommands& c) { c.CmdGetFirmwareVersion(); }, "Cannot get firmware version: Check ICD power", 2100},
      {"packets dropped", [](sim::SimFaults& f) { f.drop_packets = 100; },
       [](TIcdCommands& c) { c.CmdReadTargetROM(0x1000, 16); }, "Could not read target ROM: Did not ack message 44",
       2100},
      {"every packet NAKed", [](sim::SimFaults& f) { f.nak_packets = 100000; },
       [](TIcdCommands& c) { c.CmdWriteTargetROM(Block(0, {1, 2})); },
       "Could not write to target ROM: Did not ack message 42", 2100},
      {"one packet NAKed", [](sim::SimFaults& f) { f.nak_packets = 1; },
       [](TIcdCommands& c) { c.CmdWriteTargetROM(Block(0, {1, 2})); }, nullptr, 100},
      {"every reply dropped", [](sim::SimFaults& f) { f.drop_replies = 3; },
       [](TIcdCommands& c) { c.CmdGetTargetSpeed(); }, "Cannot determine the target speed: No response from the ICD",
       3 * (1000 + 1000) + 200},
      {"two replies dropped", [](sim::SimFaults& f) { f.drop_replies = 2; },
       [](TIcdCommands& c) { EXPECT_EQ(c.CmdGetTargetSpeed(), 16); }, nullptr, 2 * 1000 + 100},
      {"one reply damaged", [](sim::SimFaults& f) { f.corrupt_replies = 1; },
       [](TIcdCommands& c) { EXPECT_EQ(c.CmdHaltTarget(), 0u); }, nullptr, 200},
      {"every reply damaged", [](sim::SimFaults& f) { f.corrupt_replies = 1000; },
       [](TIcdCommands& c) { c.CmdHaltTarget(); }, "No response from the ICD Data in buffer: 04 05 D0*",
       3 * (1000 + 10 * 150) + 200},
      {"completion damaged", [](sim::SimFaults& f) { f.corrupt_replies = 1000; },
       [](TIcdCommands& c) { c.CmdEraseTarget(2); }, "Could not erase the target: No response from the ICD*",
       3 * (1000 + 10 * 150) + 200},
      {"wrong mode", [](sim::SimFaults& f) { f.wrong_mode_replies = 3; },
       [](TIcdCommands& c) { c.CmdEraseTarget(1); },
       "Could not erase the target: Unit in wrong mode or command not supported", 200},
      {"stray bytes before the reply", [](sim::SimFaults& f) { f.stray_bytes = {0x42, 0x42}; },
       [](TIcdCommands& c) { EXPECT_EQ(c.CmdGetTargetFamily(), 7); }, nullptr, 200},
      {"stray ACK-like bytes", [](sim::SimFaults& f) { f.stray_bytes = {0x06, 0x05, 0x07}; },
       [](TIcdCommands& c) { c.CmdDebugReadRAM(0x20, 2); }, nullptr, 3 * 2000},
      {"reply late by 1.5 s", [](sim::SimFaults& f) {
         // One reply comes 1.5 s late and the halt must still succeed, within 3 * 2000 = 6000 ms.
         f.delay_replies = 1;
         f.delay_ms = 1500;
       }, [](TIcdCommands& c) { EXPECT_EQ(c.CmdHaltTarget(), 0u); }, nullptr, 3 * 2000},
      {"reply late by 30 s", [](sim::SimFaults& f) {
         // A delay of 30 s lies far beyond the limit of 3100 ms, so the call has to give up. The
         // text it ends with is that of a missing acknowledge, not of a missing reply.
         f.delay_replies = 1;
         f.delay_ms = 30000;
       }, [](TIcdCommands& c) { c.CmdHaltTarget(); }, "Did not ack message 53", 1000 + 2100},
      {"RAM read slow but in time", [](sim::SimFaults& f) {
         // Fifteen seconds is less than the 20 s a RAM read waits, so the first pass must succeed.
         // The limit of 15100 ms is shorter than that wait, which rules out a pass that timed out
         // first.
         f.delay_replies = 1;
         f.delay_ms = 15000;
       }, [](TIcdCommands& c) { c.CmdDebugReadRAM(0x20, 1); }, nullptr, 15100},
      {"RS232 test, mute", [](sim::SimFaults& f) { f.mute = true; }, [](TIcdCommands& c) { c.CmdTestRS232Link(1000); },
       "RS232 link test failed: Did not ack message 12", 2100},
      {"max packet size never fails", [](sim::SimFaults& f) { f.mute = true; },
       [](TIcdCommands& c) { EXPECT_EQ(c.CmdGetMaxPacketSize(), 0); }, nullptr, 2100},
      {"reset into debugger, reply lost", [](sim::SimFaults& f) { f.drop_replies = 1; },
       [](TIcdCommands& c) { c.CmdResetIntoDebugger(); }, "No response from the ICD", 500 + 2000 + 200},
  };
  // A new stack for each row, because some faults are never used up (100000 NAKs) and late bytes
  // may still be on their way. An ASSERT inside RunCase leaves only that function, so the
  // remaining rows still run.
  for (const Case& c : cases) {
    SimLink s;
    RunCase(c, s);
  }
}

// Probing is tried against each kind of unit, with the failure texts spelled out in full. The
// firmware start times lie on both sides of the 7000 ms allowed for a start: 6900 must succeed and
// 8000 must fail.
TEST(FaultInjection, ProbingEndsWithTheProbeTexts) {
  struct ProbeCase {
    const char* what;
    sim::UnitMode mode;
    std::function<void(sim::SimConfig&, sim::SimFaults&)> setup;
    const char* message;  // null: probing succeeds
  };
  const ProbeCase cases[] = {
      {"silent unit", sim::UnitMode::Silent, [](sim::SimConfig&, sim::SimFaults&) {}, "No response from the device."},
      {"announcement damaged every time", sim::UnitMode::IcdFirmware,
       [](sim::SimConfig&, sim::SimFaults& f) { f.corrupt_replies = 100; }, "Bad response from the device."},
      {"announcement damaged once", sim::UnitMode::IcdFirmware,
       [](sim::SimConfig&, sim::SimFaults& f) { f.corrupt_replies = 1; }, nullptr},
      {"firmware needs reloading", sim::UnitMode::NeedsReload, [](sim::SimConfig&, sim::SimFaults&) {},
       "The TAV firmware needs reloading"},
      {"loader, firmware damaged", sim::UnitMode::IcdBootloader,
       [](sim::SimConfig& c, sim::SimFaults&) { c.firmware_damaged = true; }, "The TAV firmware needs reloading"},
      {"loader, firmware too slow", sim::UnitMode::IcdBootloader,
       [](sim::SimConfig& c, sim::SimFaults&) { c.firmware_start_ms = 8000; }, "No response from the ICD."},
      {"KORVO loader, firmware too slow", sim::UnitMode::KorvoBootloader,
       [](sim::SimConfig& c, sim::SimFaults&) { c.firmware_start_ms = 8000; }, "No response from the Korvo."},
      {"loader, start command dropped", sim::UnitMode::IcdBootloader,
       [](sim::SimConfig&, sim::SimFaults& f) { f.drop_packets = 1; }, "Did not ack message B0"},
      {"loader, firmware slow but in time", sim::UnitMode::IcdBootloader,
       [](sim::SimConfig& c, sim::SimFaults&) { c.firmware_start_ms = 6900; }, nullptr},
  };
  for (const ProbeCase& c : cases) {
    sim::SimConfig config;
    // The mode is set before the unit is built from this configuration; the row's setup then
    // changes the unit's own configuration and faults, after construction but before probing.
    config.mode = c.mode;
    SimLink s(config);
    c.setup(s.unit.Config(), s.unit.Faults());
    // Comes before the clock is read, so any time the reset takes does not count towards the
    // limit.
    s.holder.ResetLink();
    const int64_t start = s.clock.NowMs();
    try {
      s.link.ProbeFirmwareMode();
      EXPECT_EQ(c.message, nullptr) << c.what;
    } catch (const EICDException& e) {
      ASSERT_NE(c.message, nullptr) << c.what << ": " << e.what();
      // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    // One limit for all rows, 1000 + 1500 + 2000 + 7000 + 200 = 11700 ms, which covers the longest
    // path through the loader and the firmware start.
    EXPECT_LE(s.clock.NowMs() - start, 1000 + 10 * 150 + 2000 + 7000 + 200) << c.what;
  }
}

TEST(FaultInjection, AButtonReportInPlaceOfTheReplyCostsOnePass) {
  sim::SimConfig config;
  config.mode = sim::UnitMode::KorvoFirmware;
  SimLink s(config);
  s.unit.PressButton(0x00, 0);
  // Starts at a value the report does not carry, so the 0 checked below must have been written by
  // the call.
  uint8_t status = 9;
  EXPECT_TRUE(s.link.ReadButtonReport(status));
  EXPECT_EQ(status, 0);
  // The one button press was used up by the first read, so a second read must find nothing.
  EXPECT_FALSE(s.link.ReadButtonReport(status));
  // A report that arrives while a command waits for its reply is logged and the pass repeated.
  s.unit.Faults().stray_bytes = {0x04, 0x02, 0xA0, 0x00, 0xA2};
  EXPECT_EQ(s.commands.CmdKorvoReadTargetVdd(0), 0x01F4);
}

// Random faults against random commands: each call returns or fails with the library's own
// exception, always within a bound derived from the waits, and the link keeps working.
TEST(FaultInjection, RandomFaultsNeverHangOrCrash) {
  // The fixed seed gives the same sequence of faults and calls on each run, so a failing round can
  // be reproduced.
  std::mt19937 rng(20260102);
  SimLink s;
  const std::vector<std::function<void(TIcdCommands&)>> calls = {
      [](TIcdCommands& c) { c.CmdHaltTarget(); },
      [](TIcdCommands& c) { c.CmdReadTargetROM(0x0100, 8); },
      [](TIcdCommands& c) { c.CmdWriteTargetROM(Block(0x0100, {1, 2, 3, 4})); },
      [](TIcdCommands& c) { c.CmdDebugReadRAM(0x20, 4); },
      [](TIcdCommands& c) { c.CmdGetFirmwareVersion(); },
      [](TIcdCommands& c) { c.CmdReadTargetDataEEPROM(0x10, 2); },
      [](TIcdCommands& c) { c.CmdSingleStep(); },
      [](TIcdCommands& c) { c.CmdEraseTarget(0); },
      [](TIcdCommands& c) { c.CmdGetTargetSpeed(); },
  };
  // The longest wait of these: three passes of a 1 s acknowledge (twice with stray bytes), a
  // 20 s RAM read and ten damaged replies, plus the no-response dump.
  const int64_t bound = 3 * (2 * 1000 + 20000 + 10 * 150) + 200;
  int failures = 0;
  for (int round = 0; round < 120; ++round) {
    sim::SimFaults& f = s.unit.Faults();
    // Starts from no fault at all, so that a round has at most one kind active.
    f = {};
    // Seven outcomes pick a fault and the eighth leaves the unit alone. The counts start at 0, so
    // a chosen fault may also do nothing, and they reach past what the link tolerates: up to 14
    // damaged replies against the ten allowed for in one pass.
    switch (rng() % 8) {
      case 0: f.drop_packets = static_cast<int>(rng() % 3); break;
      case 1: f.nak_packets = static_cast<int>(rng() % 4); break;
      case 2: f.drop_replies = static_cast<int>(rng() % 4); break;
      case 3: f.corrupt_replies = static_cast<int>(rng() % 15); break;
      case 4: f.delay_replies = 1; f.delay_ms = static_cast<int64_t>(rng() % 3000); break;
      case 5: f.wrong_mode_replies = static_cast<int>(rng() % 4); break;
      case 6: f.stray_bytes = Bytes(1 + rng() % 5, static_cast<uint8_t>(rng())); break;
      default: break;
    }
    const int64_t start = s.clock.NowMs();
    try {
      calls[rng() % calls.size()](s.commands);
    } catch (const EICDException&) {
      // Failing is a legal outcome of a round and is only counted. An exception of another type
      // would escape the loop and fail the test.
      ++failures;
    }
    // The bound works out to 3 * (2000 + 20000 + 1500) + 200 = 70700 ms of simulated time. The
    // first overrun ends the test and names its round.
    ASSERT_LE(s.clock.NowMs() - start, bound) << "round " << round;
    // Let late bytes arrive and drain them, as a host does before its next command.
    s.unit.Faults() = {};
    // Longer than the largest injected delay of 2999 ms, so a late reply has arrived before the
    // purge. The order matters: PurgeRx drops only what has arrived, and purging first would leave
    // the late bytes to be taken for an answer in the next round.
    s.holder.Delay(3000);
    s.transport.PurgeRx();
  }
  // Without a single failure the faults would not be reaching the link, and the loop would have
  // proved nothing.
  EXPECT_GT(failures, 0);
  // With the faults gone the link works again.
  EXPECT_EQ(s.commands.CmdGetTargetFamily(), 7);
}

}  // namespace
}  // namespace jx::dbg
