// The factory tests of the debugger unit and the production programmer's operations through
// the library's frame: the simulated unit, and the simulated test fixture on a port of its own
// (in process on the fake clock, and once over a pseudo-terminal through the serial port
// itself on the real clock).
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "debuglib/exports/part_library_fixture_test.h"
#include "debuglib/protocol/fake_transport.h"
#include "debuglib/sim/sim_fixture.h"
#include "debuglib/sim/sim_pty.h"
#include "debuglib/sim/unit_process_testing.h"

namespace jx::dbg {
namespace {

using test::PartLibrary;

// The rows of the fixture test as the fixture sees them: the record the unit drives, and the
// answer its probes read.
const std::map<Bytes, std::string>& FixtureWiring() {
  // This table repeats the rows of the library on purpose: a record or answer changed on one side
  // only makes the pattern test fail. The records are the keys, so no two rows may share one.
  static const std::map<Bytes, std::string> wiring = {
      {{0x2F, 0x00, 0x81, 0x00, 0x06, 0x30}, "*HLUL"}, {{0x2F, 0x00, 0x81, 0x00, 0x04, 0x0A}, "*LHDP"},
      {{0x0B, 0x02, 0x98, 0x04, 0x04, 0x01}, "*DUHH"}, {{0x2F, 0x02, 0x80, 0x00, 0x04, 0x1B}, "*HHHP"},
      {{0x0B, 0x02, 0x98, 0x20, 0x04, 0x20}, "*UDLL"}, {{0x0B, 0x00, 0x99, 0x24, 0x06, 0x02}, "*UUUP"},
      {{0x0F, 0x00, 0x91, 0x20, 0x06, 0x20}, "*ULUL"}, {{0x2B, 0x02, 0x88, 0x04, 0x04, 0x00}, "*LULH"},
      {{0x2F, 0x02, 0x80, 0x00, 0x04, 0x20}, "*LLLL"}};
  return wiring;
}

// A library whose unit sits in the simulated fixture, wired to it on the fake clock.
struct FixtureBench {
  // The unit must be wired before the library is built, so the configuration passes through Wired
  // on its way in. Establish comes last, when the fixture and the opener are in place. Both
  // handlers hold this, so a bench has to stay where it was constructed.
  explicit FixtureBench(sim::SimConfig config = {}) : f("", Wired(std::move(config))), peer(fixture, f.clock) {
    fixture.Config().pattern_answer = [this](char) {
      const auto found = FixtureWiring().find(f.unit->LastSignalRecord());
      return found == FixtureWiring().end() ? std::string("*????") : found->second;
    };
    // Each opening gets a new transport on the same peer, so the fixture's received text runs on
    // across openings. The port number is ignored here; the tests check it through fixture_ports.
    f.open_fixture = [this](int, int rate) {
      auto port = std::make_unique<FakeTransport>(f.clock);
      port->SetPeer(&peer);
      port->SetBaudRate(rate);
      return std::unique_ptr<TIcdTransport>(std::move(port));
    };
    EXPECT_TRUE(f.Establish());
  }
  static sim::SimConfig Wired(sim::SimConfig config) {
    // Test 3 needs a B4 that answers to RTS; a fixed level would fail one of its two checks.
    config.b4_follows_rts = true;
    return config;
  }
  // The numeric outputs start at 0, so a 0 after a failed test means the library never wrote that
  // value.
  struct Result {
    bool ok = false;
    std::string error, text;
    uint8_t current = 0, analog0 = 0, analog1 = 0;
  };
  Result Test(uint8_t test, uint8_t revision) {
    Result r;
    bool text_set = false;
    // The operation goes through the library's frame under its export rule, so error is what the
    // host would be given.
    r.ok = f.Call(rules::kTestProduction, r.error, [&](std::string& e) {
      return f.library->TestProduction(test, revision, r.text, text_set, r.current, r.analog0, r.analog1, e);
    });
    return r;
  }
  // The order matters: peer is built from fixture and from the clock inside f, so both must be
  // declared before it.
  PartLibrary f;
  sim::SimFixture fixture;
  sim::SimPeer peer;
};

TEST(FactoryTests, TheUnitsOwnChecks) {
  FixtureBench b;
  EXPECT_TRUE(b.Test(1, 0).ok);
  const auto version = b.Test(2, 0);
  EXPECT_TRUE(version.ok);
  EXPECT_EQ(version.text, "2.15");
  // The second call is made only when the expectation fails; it repeats the test to get its text.
  EXPECT_TRUE(b.Test(3, 0).ok) << b.Test(3, 0).error;
  EXPECT_TRUE(b.Test(4, 0).ok) << b.Test(4, 0).error;
  // Tests are numbered 1 to 8, so 9 is the first to reach the default branch.
  const auto nine = b.Test(9, 0);
  EXPECT_FALSE(nine.ok);
  EXPECT_EQ(nine.error, "This test is not supported in this DLL");
  // The analog inputs: 163 is out of range, 164 in; 89 out, 90 in.
  b.f.unit->Config().signal_states[3] = 163;
  auto six = b.Test(6, 0);
  EXPECT_FALSE(six.ok);
  EXPECT_EQ(six.error, "Analog input 0 (163) was not in range");
  // The reading comes out although the test failed.
  EXPECT_EQ(six.analog0, 163);
  b.f.unit->Config().signal_states[3] = 164;
  EXPECT_TRUE(b.Test(6, 0).ok);
  b.f.unit->Config().signal_states[4] = 89;
  auto seven = b.Test(7, 0);
  EXPECT_FALSE(seven.ok);
  EXPECT_EQ(seven.error, "Analog input 1 (89) was not in range");
  // The failed reading must still leave the voltage off, which holds because test 7 switches it
  // off before judging the value.
  EXPECT_FALSE(b.f.unit->VppOn());
  b.f.unit->Config().signal_states[4] = 90;
  seven = b.Test(7, 0);
  EXPECT_TRUE(seven.ok);
  EXPECT_EQ(seven.analog1, 90);
}

TEST(FactoryTests, ALineThatDoesNotFollowFailsItsCheck) {
  FixtureBench b;
  // B4 stuck: the report shows the same level whatever RTS does.
  b.f.unit->Config().signal_states[1] = 0x00;
  // A peer that passes data and DTR on to the unit but ignores RTS, and whose modem bits never
  // change. The unit keeps working over the link while both handshake lines are stuck.
  struct StuckPeer final : FakeTransportPeer {
    sim::SimUnit& unit;
    jx::Clock& clock;
    StuckPeer(sim::SimUnit& u, jx::Clock& c) : unit(u), clock(c) {}
    void HostWrote(const Bytes& bytes) override { unit.FromHost(bytes, clock.NowMs()); }
    Bytes Collect() override { return unit.ToHost(clock.NowMs()); }
    void LinesChanged(bool dtr, bool, int) override { unit.SetDtr(dtr, clock.NowMs()); }
    // The constant bit is CTS, permanently on. Test 4 therefore passes its first check, which
    // wants CTS on, and fails the second, which is why its expected text speaks of low.
    int ModemBits() override { return 0x10; }
  } stuck(*b.f.unit, b.f.clock);
  // The peer is swapped after the bench has established the link, so only the tests themselves
  // meet the stuck lines.
  b.f.driver.Devices[0].Peer = &stuck;
  // RTS is left on for the unit, which keeps B4 clear. Test 3 turns RTS off first and expects B4
  // set, so it fails at its first check.
  b.f.unit->SetRts(true, 0);
  const auto three = b.Test(3, 0);
  EXPECT_FALSE(three.ok);
  EXPECT_EQ(three.error, "B4 did not reflect RTS when set high");
  const auto four = b.Test(4, 0);
  EXPECT_FALSE(four.ok);
  EXPECT_EQ(four.error, "CTS did not reflect B5 when set to low");
}

TEST(FactoryTests, TheFixturePatternsByUnitType) {
  // The digits show both the type and the number of rows: 0x41 is type 2 with the five rows of the
  // first list, 0x60 is type 3 with the four of the second. 0xC0 is type 6, which has no rows, so
  // nothing is sent and the test passes.
  struct Case {
    uint8_t revision;
    const char* digits_sent;
  };
  for (const Case& c : {Case{0x00, "00000"}, Case{0x41, "22222"}, Case{0x60, "3333"}, Case{0xA5, "5555"},
                        Case{0xC0, ""}}) {
    SCOPED_TRACE(int(c.revision));
    FixtureBench b;
    const auto r = b.Test(5, c.revision);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(b.fixture.Received(), c.digits_sent);
    EXPECT_FALSE(b.f.unit->VppOn());
    // The port comes from the host's ICDK.INI, 2 when it names none.
    EXPECT_EQ(b.f.fixture_ports, std::vector<int>{2});
  }
  FixtureBench b;
  // The name is written in lower case while the library asks for ICDK.INI, so this also relies on
  // the file being found whatever its case. If it were not found, the port would be 2.
  b.f.Write("icdk.ini", "[Production Tests]\nPort=7\n");
  EXPECT_TRUE(b.Test(5, 0x60).ok);
  EXPECT_EQ(b.f.fixture_ports, std::vector<int>{7});
}

TEST(FactoryTests, FixtureAnswersThatFail) {
  {
    FixtureBench b;
    int asked = 0;
    // The counter never gets to 3, because the empty answer to the first row stops the test.
    b.fixture.Config().pattern_answer = [&](char) { return ++asked == 3 ? std::string("*XXXX") : std::string(); };
    // Rows 0 and 1 answer nothing; the first one already ends the test.
    const auto r = b.Test(5, 0x00);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error,
              "The test fixture did not provide enough data for test #0 the response should have been *HLUL rev0");
  }
  {
    FixtureBench b;
    // A copy of the bench's own handler, taken before it is replaced, so that the first two rows
    // still get their right answers. The third request is row 2, since the rows count from 0.
    const auto wiring = b.fixture.Config().pattern_answer;
    int asked = 0;
    b.fixture.Config().pattern_answer = [&](char type) { return ++asked == 3 ? std::string("*XXXX") : wiring(type); };
    const auto r = b.Test(5, 0x60);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error,
              "The test fixture provided an incorrect response: *XXXX for test #2 the response should have been "
              "*LULH rev3");
  }
  {
    FixtureBench b;
    // With no opener set, the library falls back to its own serial port, which refuses number 2.
    // The expected text shows OpenFixture's prefix and hint around the port's own message.
    b.f.open_fixture = nullptr;
    const auto r = b.Test(5, 0x00);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Could not set up COMM port: Invalid com port number: 2. Try modifying ICDK.INI.");
    // The current test opens its fixture in the same way and fails with it.
    EXPECT_FALSE(b.Test(8, 0).ok);
  }
}

TEST(FactoryTests, TheSupplyCurrent) {
  struct Case {
    const char* answer;
    bool ok;
    uint8_t current;
    const char* error;
  };
  // The limit for this build is 141 mA. 242 gives 14/256 * 2475 = 135.4 and passes, 241 gives
  // 145.0 and fails: these are the counts on either side of the limit. 200 and 128 give 541 and
  // 1238, so the byte holds 255 while the text keeps the full value. The last three never reach
  // the calculation: no answer, no digits, and too short to hold a line end.
  const Case cases[] = {
      {"250\r\n", true, 58, ""},
      {"128\r\n", false, 255, "The current(C=128\r\n 1238 ma) is not in range"},
      {"200\r\n", false, 255, "The current(C=200\r\n 541 ma) is not in range"},
      {"242\r\n", true, 135, ""},
      {"241\r\n", false, 145, "The current(C=241\r\n 145 ma) is not in range"},
      {"", false, 0, "The test fixture did not respond to command \"C\""},
      {"x\r\n", false, 0, "The test fixture provided an incorrect response: x\r\n"},
      {"7", false, 0, "The test fixture provided an incorrect response: 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    FixtureBench b;
    b.fixture.Config().current_answer = c.answer;
    const auto r = b.Test(8, 0);
    EXPECT_EQ(r.ok, c.ok) << r.error;
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.current, c.current);
    // The fixture gets a single command, whatever it answers.
    EXPECT_EQ(b.fixture.Received(), "C");
  }
}

TEST(ProductionProgrammer, SocketsStatusButtonAndProductionMode) {
  sim::SimConfig config;
  config.mode = sim::UnitMode::KorvoBootloader;
  PartLibrary f("", config);
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  // Finds the payload of the newest command with this code, searching backwards because the same
  // code is sent several times below. Commands and payloads share their index. The 0xEE fallback
  // matches none of the expected payloads, so a command that was never sent shows up as a failure.
  auto last = [&](uint8_t command) {
    for (size_t i = f.unit->Commands().size(); i-- > 0;) {
      if (f.unit->Commands()[i] == command) return f.unit->Payloads()[i];
    }
    return Bytes{0xEE};
  };
  ASSERT_TRUE(f.Call(rules::kKorvoSetTarget, error, [&](std::string& e) { return f.library->KorvoSetTarget('c', 0x01F4, e); }))
      << error;
  // Lower case 'c' is socket 2 with Vpp argument 3; upper case and plain numbers below get 4.
  EXPECT_EQ(last(0x22), Bytes{3});
  EXPECT_EQ(last(0x20), (Bytes{2, 0xF4, 0x01}));
  ASSERT_TRUE(f.Call(rules::kKorvoSetTarget, error, [&](std::string& e) { return f.library->KorvoSetTarget('H', 500, e); }));
  EXPECT_EQ(last(0x22), Bytes{4});
  EXPECT_EQ(last(0x20), (Bytes{7, 0xF4, 0x01}));
  ASSERT_TRUE(f.Call(rules::kKorvoSetTarget, error, [&](std::string& e) { return f.library->KorvoSetTarget(2, 500, e); }));
  EXPECT_EQ(last(0x22), Bytes{4});
  EXPECT_EQ(last(0x20)[0], 2);
  ASSERT_TRUE(f.Call(rules::kKorvoDeactivate, error, [&](std::string& e) { return f.library->KorvoDeactivate(2, e); }));
  EXPECT_EQ(last(0x21), Bytes{2});
  ASSERT_TRUE(f.Call(rules::kKorvoSetStatus, error, [&](std::string& e) { return f.library->KorvoSetStatus(5, e); }));
  EXPECT_EQ(last(0x23), Bytes{5});
  ASSERT_TRUE(f.Call(rules::kKorvoButtonControl, error, [&](std::string& e) { return f.library->KorvoButtonControl(1, e); }));
  EXPECT_EQ(last(0x25), Bytes{1});
  // Marks the end of the log so far, so the check below sees only what the production call sends,
  // and in which order.
  const size_t mark = f.unit->Commands().size();
  ASSERT_TRUE(f.Call(rules::kKorvoProduction, error, [&](std::string& e) { return f.library->KorvoProduction(e); }));
  EXPECT_EQ(std::vector<uint8_t>(f.unit->Commands().begin() + static_cast<long>(mark), f.unit->Commands().end()),
            (std::vector<uint8_t>{0x10, 0x41, 0x1C}));

  // Starts at 9 so that the 0 expected next proves the call wrote it, with no button report
  // waiting.
  uint8_t pressed = 9;
  ASSERT_TRUE(f.Call(rules::kKorvoButtonPressed, error, [&](std::string& e) { return f.library->KorvoButtonPressed(pressed, e); }));
  EXPECT_EQ(pressed, 0);
  f.unit->PressButton(0, f.clock.NowMs());
  ASSERT_TRUE(f.Call(rules::kKorvoButtonPressed, error, [&](std::string& e) { return f.library->KorvoButtonPressed(pressed, e); }));
  EXPECT_EQ(pressed, 1);
  // The value is 1 minus the unit's status byte, modulo 256: released (1) reads 0, any other
  // state its own value.
  for (const auto& [status, expected] :
       std::vector<std::pair<uint8_t, uint8_t>>{{1, 0}, {2, 255}, {0, 1}, {0x80, 0x81}, {0xFF, 2}}) {
    // The subtraction wraps in a byte: 1 - 0x80 is -127, which reads 0x81, and 1 - 0xFF is -254,
    // which reads 2.
    f.unit->PressButton(status, f.clock.NowMs());
    ASSERT_TRUE(f.Call(rules::kKorvoButtonPressed, error, [&](std::string& e) { return f.library->KorvoButtonPressed(pressed, e); }));
    EXPECT_EQ(pressed, expected) << int(status);
  }
}

TEST(ProductionProgrammer, ItsFixtureTestStopsAtTheFirstBadSocket) {
  sim::SimConfig config;
  config.mode = sim::UnitMode::KorvoBootloader;
  PartLibrary f("", config);
  sim::SimFixture fixture;
  sim::SimPeer peer(fixture, f.clock);
  // Every opening reaches the same fixture, so one fixture's settings can be changed between runs.
  f.open_fixture = [&](int, int) {
    auto port = std::make_unique<FakeTransport>(f.clock);
    port->SetPeer(&peer);
    return std::unique_ptr<TIcdTransport>(std::move(port));
  };
  std::string error;
  ASSERT_TRUE(f.Establish(error)) << error;
  ASSERT_TRUE(f.Call(rules::kKorvoProductionTest, error, [&](std::string& e) { return f.library->KorvoProductionTest(e); }))
      << error;
  // One echo request, then a question for each of the 17 sockets, A to Q, in order.
  std::string expected = "E";
  for (char s = 'A'; s <= 'Q'; ++s) expected += std::string("T") + s;
  EXPECT_EQ(fixture.Received(), expected);
  // JXW.INI in the host's folder names the port; 1 by default.
  EXPECT_EQ(f.fixture_ports, std::vector<int>{1});

  // Sockets A to C still pass; the run must stop at D and quote its answer.
  fixture.Config().failing_sockets = {'D'};
  EXPECT_FALSE(f.Call(rules::kKorvoProductionTest, error, [&](std::string& e) { return f.library->KorvoProductionTest(e); }));
  EXPECT_EQ(error, "The test fixture provided an incorrect response: TD0 for test TD the response should have been TD1");
  // Without the echo the run ends before any socket is tried, so the failing socket set above
  // plays no part.
  fixture.Config().echo = false;
  f.Write("jxw.ini", "[KORVO Production Tests]\nPort=4\n");
  EXPECT_FALSE(f.Call(rules::kKorvoProductionTest, error, [&](std::string& e) { return f.library->KorvoProductionTest(e); }));
  EXPECT_EQ(error, "Korvo Test Fixture didnot echo properly,make sure it is conencted properly");
  // Only the last entry counts, since the earlier runs added theirs to the same list.
  EXPECT_EQ(f.fixture_ports.back(), 4);
  // An ICD is no production programmer.
  PartLibrary icd("");
  ASSERT_TRUE(icd.Establish());
  EXPECT_FALSE(icd.Call(rules::kKorvoProductionTest, error, [&](std::string& e) { return icd.library->KorvoProductionTest(e); }));
  // The text lacks the COMM port prefix that KorvoProductionTest puts on its link and port
  // failures, so the refusal came before the operation ran.
  EXPECT_EQ(error, "Current ICD type does not support this operation");
}

// Port numbers name pseudo-terminals; they have no modem lines.
class PtySerialSystem final : public TSerialSystem {
 public:
  std::map<int, std::string> ports;
  std::string PortPath(int number) override {
    const auto found = ports.find(number);
    // An unknown number gives an empty path instead of some other terminal.
    return found == ports.end() ? std::string() : found->second;
  }
  // Reports success without doing anything, so that setting a line does not fail on a terminal
  // that has none.
  bool SetModemLine(int, int, bool) override { return true; }
  bool GetModemLines(int, int& bits) override {
    bits = 0;
    return true;
  }
};

TEST(FactoryTests, TheFixtureOnAPseudoTerminalThroughTheSerialPort) {
  if (!sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  // The library and the unit on the real clock, the fixture served on a pseudo-terminal.
  jx::Clock& clock = jx::SystemClock::Instance();
  sim::SimUnit unit;
  sim::SimPeer unit_peer(unit, clock);
  FakeFtdiDriver driver;
  driver.Devices.resize(1);
  driver.Devices[0].Peer = &unit_peer;
  PtySerialSystem serial;
  // The configuration points at the driver and the serial system, so both are declared before the
  // library and outlive it. OpenFixturePort stays unset, which sends OpenFixture through the real
  // TComPort.
  TLibraryConfig config;
  config.Usb = &driver;
  config.Serial = &serial;
  config.MakeTransport = [&](TDebuggerLibrary&) { return std::unique_ptr<TIcdTransport>(std::make_unique<TD2Comm>(driver)); };
  const std::string dir = jx::test::MakeTempDir("jx_dbg_fixture_pty");
  config.UserStateDir = dir;
  TDebuggerLibrary library(clock, config);
  // Sets the host's folder, where the library looks for the ICDK.INI written next.
  library.AppInfo().ExeName = dir + "/host";
  std::ofstream(dir + "/ICDK.INI") << "[Production Tests]\nPort=3\n";
  std::ofstream(dir + "/jxw.ini") << "";
  // Stands in for an exported call: the operation runs in the library's frame and its error comes
  // back through a short string of up to 255 characters.
  auto call = [&](const TExportRule& rule, std::string& error, const TOperation& op) {
    DbgShortString err{};
    const bool ok = library.Run(rule, &err, 255, op);
    error = FromShortString(&err);
    return ok;
  };
  std::string error;
  ASSERT_TRUE(call(rules::kEstablish, error, [&](std::string& e) { return library.EstablishCommunication(dir + "/jxw.ini", e); }))
      << error;

  // The failing answer comes first, so the second round also shows that port 3 can be opened again
  // after a failed test.
  for (const char* answer : {"128\r\n", "250\r\n"}) {
    SCOPED_TRACE(answer);
    sim::SimFixtureConfig fixture_config;
    fixture_config.current_answer = answer;
    sim::SimFixture fixture(fixture_config);
    sim::PtyServer server(fixture, clock);
    ASSERT_TRUE(server.Open(error)) << error;
    // Each round has its own terminal, so port 3 must be pointed at the new path before the test
    // opens it.
    serial.ports[3] = server.SlavePath();
    std::atomic<bool> stop{false};
    // The fixture needs its own thread because TestProduction blocks until the answer arrives. The
    // flag is atomic since this thread reads it while the test sets it.
    std::thread serving([&] { server.Serve(20000, [&] { return stop.load(); }); });
    std::string text;
    bool text_set = false;
    uint8_t current = 0, a0 = 0, a1 = 0;
    const bool ok = call(rules::kTestProduction, error, [&](std::string& e) {
      return library.TestProduction(8, 0, text, text_set, current, a0, a1, e);
    });
    stop = true;
    // Joined before anything is checked: the thread uses the server, the fixture and the flag,
    // which end with this round, and the fixture's received text may be read only once it has
    // stopped.
    serving.join();
    if (std::string(answer) == "128\r\n") {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, "The current(C=128\r\n 1238 ma) is not in range");
      EXPECT_EQ(current, 255);
    } else {
      EXPECT_TRUE(ok) << error;
      EXPECT_EQ(current, 58);
    }
    EXPECT_EQ(fixture.Received(), "C");
    // The port was closed again: this library no longer holds it.
    EXPECT_FALSE(library.PortTracker().IsHeld(3));
  }
}

}  // namespace
}  // namespace jx::dbg
