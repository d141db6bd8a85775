// The serial build of the library (its link a serial port) against simulated units served on
// pseudo-terminals on the real clock: the baud rates the settings ask for, the port the PORT text
// names, units of the MC family, the firmware update over the serial line, the low-level port
// commands and the link diagnostics.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "common/clock/jx_clock.h"
#include "common/testsupport/jx_golden.h"
#include "debuglib/exports/com_diagnostics.h"
#include "debuglib/exports/dbg_library.h"
#include "debuglib/exports/export_rules.h"
#include "debuglib/protocol/fake_transport.h"
#include "debuglib/sim/sim_fixture.h"
#include "debuglib/sim/sim_mc_unit.h"
#include "debuglib/sim/sim_peer.h"
#include "debuglib/sim/sim_pty.h"
#include "debuglib/sim/sim_unit.h"
#include "debuglib/sim/unit_process_testing.h"
#include "debuglib/targets/target_factory.h"
#include "debuglib/transport/com_port.h"

namespace jx::dbg {
namespace {

// Port numbers name pseudo-terminals.
class PtyPorts final : public TSerialSystem {
 public:
  // Read on each PortPath call, so a test can add a port after the library is built, as the
  // diagnostics test does with port 2.
  std::map<int, std::string> ports;
  // A number without an entry gets a path made to be absent: 7 becomes /dev/jx-no-such-port7,
  // which lets a test name a port that cannot be opened.
  std::string PortPath(int number) override {
    const auto found = ports.find(number);
    return found == ports.end() ? "/dev/jx-no-such-port" + std::to_string(number) : found->second;
  }
};

// A simulated device served on a pseudo-terminal in a thread of its own, and a serial library
// whose port PORT_NUMBER is that terminal. The device may be looked at once Stop() returned.
class SerialBench {
 public:
  // The terminal must be open before its path goes into the port map, and the serving thread must
  // run before the library sends anything. The bench keeps using DEVICE from that thread, so the
  // device has to be declared before the bench and outlive it.
  explicit SerialBench(sim::SimDevice& device, int port_number = 1)
      : server_(device, jx::SystemClock::Instance()) {
    server_.ReopenResets = true;
    std::string error;
    EXPECT_TRUE(server_.Open(error)) << error;
    ports.ports[port_number] = server_.SlavePath();
    // The lambda hands stop_ to the serving loop, which is how Stop() ends it from the test's
    // thread.
    serving_ = std::thread([this] { server_.Serve(120000, [this] { return stop_.load(); }); });
    TLibraryConfig config;
    // The tests put their settings under a section of this same name in jxw.ini, so the two have
    // to change together.
    config.Name = "ICD-KLINK";
    config.LogFileName = kSerialLogFileName;
    config.SerialBuild = true;
    config.Serial = &ports;
    config.UserStateDir = dir + "/state";
    // MakeTransportIfNone calls this whenever the library holds no transport, so it can run more
    // than once in a bench's life, for instance when a test connects again after its port was
    // dropped.
    config.MakeTransport = [this](TDebuggerLibrary& library) {
      return std::unique_ptr<TIcdTransport>(std::make_unique<TComPort>(library.PortTracker(), ports));
    };
    config.MakeTargetFactory = MakeDeviceTargetFactory;
    // The function looks at open_fixture when it is called, not when the bench is built, so a test
    // can set it after construction. Without one the port is refused like a number that does not
    // exist.
    config.OpenFixturePort = [this](int number, int rate) {
      if (!open_fixture) throw EICDException("Invalid com port number: " + std::to_string(number));
      return open_fixture(number, rate);
    };
    library = std::make_unique<TDebuggerLibrary>(jx::SystemClock::Instance(), config);
    library->SetDeviceFile(std::string(JX_STAGE_DIR) + "/utils/devices.dat");
    library->AppInfo().ExeName = dir + "/host";
    // An empty settings file is there from the start, so a test that writes none still connects
    // with the defaults, port 1 at 115200.
    Settings("");
  }
  ~SerialBench() {
    // The library goes first, so that whatever it does while closing its port still finds the unit
    // being served. Stop() then joins the thread, since destroying a std::thread that is still
    // joinable ends the process.
    library.reset();
    Stop();
  }
  // It may be called twice: tests call it to look at the unit, and the destructor calls it again,
  // when joinable() is false. The join also makes what the thread wrote to the device visible to
  // the test, with no lock needed.
  void Stop() {
    stop_ = true;
    if (serving_.joinable()) serving_.join();
  }
  const std::string& Terminal() const { return server_.SlavePath(); }
  // Each call replaces the whole file. The temporary stream closes at the end of the statement, so
  // the text is on disk before the next Establish reads it.
  void Settings(const std::string& text) { std::ofstream(dir + "/jxw.ini") << text; }
  // ERROR is replaced on every call, successful ones too. The diagnostics tests rely on this:
  // their report comes back through the error text of a call that returned true.
  bool Call(const TExportRule& rule, std::string& error, const TOperation& op) {
    DbgShortString err{};
    const bool ok = library->Run(rule, &err, 255, op);
    error = FromShortString(&err);
    return ok;
  }
  bool Establish(std::string& error) {
    return Call(rules::kEstablish, error,
                [&](std::string& e) { return library->EstablishCommunication(dir + "/jxw.ini", e); });
  }
  // Binary mode keeps the line ends as given. The full path comes back, ready to pass to
  // UpdateFirmware.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return dir + "/" + name;
  }

  // The library keeps a pointer to this map, and members are destroyed in reverse order, so it has
  // to stay declared ahead of the library.
  PtyPorts ports;
  std::string dir = jx::test::MakeTempDir("jx_dbg_serial");
  // Opens the test fixture's port; none: there is none.
  std::function<std::unique_ptr<TIcdTransport>(int, int)> open_fixture;
  // Tests that inspect the unit afterwards reset this themselves before Stop(), in the same order
  // as the destructor.
  std::unique_ptr<TDebuggerLibrary> library;

 private:
  sim::PtyServer server_;
  std::atomic<bool> stop_{false};
  std::thread serving_;
};

bool Ptys() { return sim::UnitProcess::PseudoTerminalsAvailable(); }

class SerialRates : public ::testing::TestWithParam<int> {};

TEST_P(SerialRates, TheUnitAndThePortMoveToTheRateOfTheSettings) {
  if (!Ptys()) GTEST_SKIP() << "no pseudo-terminals here";
  sim::SimUnit unit;
  SerialBench b(unit);
  // The parameter is the only thing that differs between the instances; the same rate is then
  // expected of the library's port and, at the end, of the unit itself.
  b.Settings("[ICD-KLINK]\nPORT=Com1\nBAUD_RATE=" + std::to_string(GetParam()) + "\n");
  std::string error;
  ASSERT_TRUE(b.Establish(error)) << error;
  EXPECT_EQ(b.library->FirmwareText(), "TAV 2.15");
  ASSERT_NE(b.library->SerialPort(), nullptr);
  EXPECT_EQ(b.library->SerialPort()->BaudRate(), GetParam());
  // The link answers at that rate.
  uint8_t revision = 0;
  ASSERT_TRUE(b.Call(rules::kReadRevision, error, [&](std::string& e) { return b.library->ReadRevision(revision, e); }))
      << error;
  EXPECT_EQ(revision, 0x41);
  // The unit's own rate is read only after the library has let go of the port and the serving
  // thread has ended.
  b.library.reset();
  b.Stop();
  EXPECT_EQ(unit.BaudRate(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, SerialRates, ::testing::Values(9600, 19200, 38400, 57600, 115200, 250000));

TEST(SerialConnection, SettingsThatNameNoRateOrPort) {
  if (!Ptys()) GTEST_SKIP() << "no pseudo-terminals here";
  struct Case {
    const char* settings;
    int port;        // the terminal's port number
    bool connects;
    const char* error;
    // Rows that are refused leave this at 0, and the loop goes on to the next row before it would
    // be compared.
    int rate;
  };
  // SerialPortNumber walks back over the trailing digits: for COM12 it stops after the M and reads
  // 12. The Com7 row fails while the port is being selected, as only port 1 has a terminal. The
  // 12345 row names a good port, so its error is about the rate.
  const Case cases[] = {
      // No section: COM1 at 115200.
      {"", 1, true, "", 115200},
      // The number the text ends with: COM12 is port 12.
      {"[ICD-KLINK]\nPORT=COM12\nBAUD_RATE=38400\n", 12, true, "", 38400},
      {"[ICD-KLINK]\nPORT=Com7\n", 1, false, "COMM port does not exist", 0},
      {"[ICD-KLINK]\nPORT=Com1\nBAUD_RATE=12345\n", 1, false, "Invalid baud rate 12345", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    sim::SimUnit unit;
    SerialBench b(unit, c.port);
    b.Settings(c.settings);
    std::string error;
    EXPECT_EQ(b.Establish(error), c.connects) << error;
    if (!c.connects) {
      EXPECT_EQ(error, c.error);
      continue;
    }
    ASSERT_NE(b.library->SerialPort(), nullptr);
    EXPECT_EQ(b.library->SerialPort()->BaudRate(), c.rate);
  }
  // A device path names the port itself.
  sim::SimUnit unit;
  // The terminal is registered as port 5, but the settings give its path. Text that begins with
  // /dev/ goes to SetPortName and the number is not consulted.
  SerialBench b(unit, 5);
  b.Settings("[ICD-KLINK]\nPORT=" + b.Terminal() + "\nBAUD_RATE=57600\n");
  std::string error;
  ASSERT_TRUE(b.Establish(error)) << error;
  EXPECT_EQ(b.library->SerialPort()->PortName(), b.Terminal());
}

TEST(SerialConnection, AnMcUnitConnectsWithItsVersionAndNoPart) {
  if (!Ptys()) GTEST_SKIP() << "no pseudo-terminals here";
  struct Case {
    // The row with 0 ends in McEstablish's EICDnoresponse text and the row with 'x' in its
    // EICDCannotChangeBaudRate text; 'u' is the reply that lets the connection go on.
    uint8_t baud_reply;
    // The high byte shows as a lower-case hex digit and the top bit of the low byte does not show:
    // 0x0A85 reads a.05 and 0x0285 reads 2.05.
    uint16_t version;
    bool connects;
    const char* text;  // the firmware text, or the error
  };
  for (const Case& c : {Case{'u', 0x0A85, true, "MC a.05"}, Case{'u', 0x0285, true, "MC 2.05"},
                        Case{0, 0x0285, false, "No response from icd, check connection and power to icd"},
                        Case{'x', 0x0285, false, "Cannot detect ICD type"}}) {
    SCOPED_TRACE(c.text);
    sim::SimMcConfig config;
    config.baud_reply = c.baud_reply;
    config.firmware_version = c.version;
    sim::SimMcUnit unit(config);
    SerialBench b(unit);
    b.Settings("[ICD-KLINK]\nPORT=Com1\nBAUD_RATE=115200\n");
    std::string error;
    EXPECT_EQ(b.Establish(error), c.connects) << error;
    // This holds for a connected MC unit as well: the kind stays as ClassifyIcd left it, and only
    // the firmware text tells that McEstablish succeeded. Code that tests for ikIcd or ikKorvo,
    // such as ResumeConnectedLink and the EnsureLink step in GetSerialOptions, therefore passes an
    // MC unit by.
    EXPECT_EQ(b.library->UnitKind(), ikNoAnswer);
    if (!c.connects) {
      EXPECT_EQ(error, c.text);
      continue;
    }
    EXPECT_EQ(b.library->FirmwareText(), c.text);
    EXPECT_EQ(b.library->ProcessorText(), "");
    // An MC unit stays at 19200 whatever the settings say.
    EXPECT_EQ(b.library->SerialPort()->BaudRate(), 19200);
    std::vector<DbgShortString> slots(8);
    // Going in, count is the number of slots; coming out, the number filled. Eight slots leave
    // room for the six records of GetSerialOptions.
    int32_t count = 8;
    ASSERT_TRUE(b.library->GetOptions(slots.data(), count));
    ASSERT_EQ(count, 6);
    EXPECT_EQ(FromShortString(&slots[0]), std::string("ICD F/W;SR;;") + c.text + ";The version of the firmware in the ICD unit");
    // The third field lists the available ports among 1 to 9, here just the bench's terminal, and
    // the fourth is the port chosen by the settings.
    EXPECT_EQ(FromShortString(&slots[2]), "Port;L;Com1;Com1;PC Serial communications port to be used for the ICD");
    // The option shows the rate from the settings, 115200, although the port itself was checked
    // above to run at 19200.
    EXPECT_EQ(FromShortString(&slots[3]),
              "Baud Rate;I;;115200;Speed for the serial communications from the PC to the ICD");
  }
}

// Firmware for a unit of the MC family, with its switch code at 0x1F00-0x1FFF.
constexpr const char* kMcFirmware =
    "; SWITCH_CODE_START = 0x1F00\n"
    "; SWITCH_CODE_LENGTH = 0x100\n"
    ":1000000001000200030004000500060007000800CC\n"
    ":020000040000FA\n"
    ":103E000011112222333344045505660677078808CA\n"
    ":08020000AA00BB00CC00DD00E8\n"
    ":00000001FF\n";

TEST(SerialFirmware, UpdatesOverTheSerialLine) {
  if (!Ptys()) GTEST_SKIP() << "no pseudo-terminals here";
  struct Case {
    const char* name;
    bool with_loader;     // the firmware names its part: the MC unit needs the loader first
    int mute_after;       // the unit falls silent after this many words of its memory (-1 never)
    bool ok;
    const char* error;
    // One pass of kMcFirmware is 8 words at 0x0000, 8 at 0x1F00 and 4 at 0x0100, so 20.
    size_t words;         // words the unit's memory took
  };
  // In both loader rows the 20 words are those of booload.hex, and firmware.hex is never written.
  // In the second row the unit still answers as an MC unit after the loader; in the third it goes
  // silent right after the loader's last word, so the library cannot reconnect.
  const Case cases[] = {
      {"mc_firmware", false, -1, true, "", 20},
      {"loader_then_still_mc", true, -1, false, "The ICD did not start the firmware loader", 20},
      {"loader_then_no_reconnection", true, 20, false, "No response from icd, check connection and power to icd", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimMcUnit unit;
    unit.Faults().mute_after_unit_words = c.mute_after;
    SerialBench b(unit);
    b.Settings("[ICD-KLINK]\nPORT=Com1\n");
    std::string error;
    ASSERT_TRUE(b.Establish(error)) << error;
    // The loader file is written in every row, though only the rows whose firmware names a part
    // use it.
    b.Write("booload.hex", kMcFirmware);
    // The added line is a comment in the hex file. It leaves the data unchanged, and naming the
    // part there is what makes the update go through the loader.
    const std::string file = b.Write("firmware.hex", std::string(kMcFirmware) + (c.with_loader ? ";PIC16F877A\n" : ""));
    const bool ok = b.Call(rules::kUpdateFirmware, error,
                           [&](std::string& e) { return b.library->UpdateFirmware(file, nullptr, e); });
    EXPECT_EQ(ok, c.ok) << error;
    EXPECT_EQ(error, c.error);
    b.library.reset();
    b.Stop();
    // An assertion that stops the test, because the loop below reads entries up to index 19.
    ASSERT_EQ(unit.UnitWriteOrder.size(), c.words);
    // The switch code has to be written last. In the file its record at byte address 0x3E00, word
    // 0x1F00, comes before the one at 0x0200, yet the 8 + 4 ordinary words take places 0 to 11 and
    // the switch code places 12 to 19.
    for (size_t i = 12; i < 20; ++i) EXPECT_EQ(unit.UnitWriteOrder[i], 0x1F00u + (i - 12)) << i;
    // Hex file addresses count bytes and the data is low byte first: DD 00 at byte 0x0206 is word
    // 0x0103 with the value 0x00DD.
    EXPECT_EQ(unit.UnitMemory[0x0103], 0x00DD);
  }
}

TEST(SerialFirmware, AnIcdTakesItsFirmwareOverTheSerialLine) {
  if (!Ptys()) GTEST_SKIP() << "no pseudo-terminals here";
  sim::SimUnit unit;
  SerialBench b(unit);
  b.Settings("[ICD-KLINK]\nPORT=Com1\nBAUD_RATE=57600\n");
  std::string error;
  ASSERT_TRUE(b.Establish(error)) << error;
  const std::string file = b.Write("firmware.hex",
                                   ":1000000001000200030004000500060007000800CC\n:08020000AA00BB00CC00DD00E8\n"
                                   ":00000001FF\n");
  ASSERT_TRUE(b.Call(rules::kUpdateFirmware, error, [&](std::string& e) { return b.library->UpdateFirmware(file, nullptr, e); }))
      << error;
  b.library.reset();
  b.Stop();
  // The unit's ROM is compared byte by byte at the hex file's own addresses, unlike the MC unit's
  // memory, which is indexed by word.
  EXPECT_EQ(sim::SimMemory::Read(unit.Memory().unit_rom, 0, 8), (Bytes{1, 0, 2, 0, 3, 0, 4, 0}));
  EXPECT_EQ(sim::SimMemory::Read(unit.Memory().unit_rom, 0x200, 4), (Bytes{0xAA, 0, 0xBB, 0}));
  // The update has to leave the unit running its ICD firmware again, not waiting in a loader.
  EXPECT_EQ(unit.Mode(), sim::UnitMode::IcdFirmware);
}

TEST(SerialPortCommands, TheTroubleshootersPortCommands) {
  if (!Ptys()) GTEST_SKIP() << "no pseudo-terminals here";
  sim::SimUnit unit;
  SerialBench b(unit);
  b.Settings("[ICD-KLINK]\nPORT=Com1\n");
  std::string error;
  ASSERT_TRUE(b.Establish(error)) << error;
  // Runs one low-level command by its number. The answered flag is dropped, as these tests judge
  // by the result, the error and the state of the port.
  auto ll = [&](int sub, const std::string& text, std::string& reply) {
    bool answered = false;
    return b.Call(rules::kSendLowLevelCommand, error,
                  [&](std::string& e) { return b.library->SendLowLevelCommand(sub, text, reply, answered, e); });
  };
  std::string reply;
  // Set aside: the library has no port, and a reset has none to reset.
  ASSERT_TRUE(ll(0, "", reply));
  EXPECT_EQ(b.library->Transport(), nullptr);
  EXPECT_FALSE(ll(4, "", reply));
  EXPECT_EQ(error, "Cannot reset: the port was not opened");
  EXPECT_FALSE(ll(2, "Port=x\r\nBaud=19200", reply));
  EXPECT_EQ(error, "'x' is not a valid integer value");
  // A refused open leaves the library without a port, and the one set aside is kept, as command 1
  // further down still brings it back.
  EXPECT_EQ(b.library->Transport(), nullptr);
  // A port of its own for the troubleshooter, reset, then the one set aside back.
  ASSERT_TRUE(ll(2, "Port=1\r\nBaud=19200", reply)) << error;
  ASSERT_NE(b.library->SerialPort(), nullptr);
  EXPECT_TRUE(b.library->SerialPort()->IsOpen());
  ASSERT_TRUE(ll(4, "", reply)) << error;
  ASSERT_TRUE(ll(1, "", reply)) << error;
  ASSERT_NE(b.library->SerialPort(), nullptr);
  EXPECT_TRUE(b.library->SerialPort()->IsOpen());
  uint8_t revision = 0;
  // An open port alone would not show that the link was resumed; a command the unit answers does.
  EXPECT_TRUE(b.Call(rules::kReadRevision, error, [&](std::string& e) { return b.library->ReadRevision(revision, e); }))
      << error;
  ASSERT_TRUE(ll(3, "", reply));
  EXPECT_EQ(b.library->Transport(), nullptr);
  // Disconnecting twice: the second finds no port.
  ASSERT_TRUE(b.Establish(error)) << error;
  // Establishing had to make a new transport first, since command 3 left none.
  EXPECT_TRUE(b.Call(rules::kDisconnect, error, [&](std::string& e) { return b.library->Disconnect(e); }));
  EXPECT_EQ(b.library->Transport(), nullptr);
  EXPECT_TRUE(b.Call(rules::kDisconnect, error, [&](std::string& e) { return b.library->Disconnect(e); }));
}

TEST(SerialDiagnostics, AHealthyUnitAndAPortAnotherProgramHolds) {
  if (!Ptys()) GTEST_SKIP() << "no pseudo-terminals here";
  sim::SimUnit unit;
  SerialBench b(unit);
  b.Settings("[ICD-KLINK]\nPORT=Com1\nBAUD_RATE=115200\n");
  std::string error;
  ASSERT_TRUE(b.Establish(error)) << error;
  std::string report;
  // The settings name Com1 and no other port has a terminal, so -1 here tests the connection's own
  // port.
  ASSERT_TRUE(b.Call(rules::kTestComm, report, [&](std::string& e) { return b.library->TestComm(-1, e); })) << report;
  EXPECT_EQ(report, "Port result: ok\r\nReset result: ok\r\nPacket result: ok\r\nBaud result: ok for all rates\r\n");
  // The tested port is the link port now, back at the connection's speed, and it answers.
  ASSERT_NE(b.library->SerialPort(), nullptr);
  // The baud test moves the port through other rates, so this checks that the connection's rate
  // was put back afterwards.
  EXPECT_EQ(b.library->SerialPort()->BaudRate(), 115200);
  EXPECT_TRUE(b.library->SerialPort()->IsOpen());
  uint8_t revision = 0;
  EXPECT_TRUE(b.Call(rules::kReadRevision, error, [&](std::string& e) { return b.library->ReadRevision(revision, e); }))
      << error;
  EXPECT_EQ(revision, unit.Config().hardware_revision);

  // Another program holds port 2.
  sim::SimUnit other;
  // This terminal is opened but not served, so nothing would answer on it.
  sim::PtyServer other_server(other, jx::SystemClock::Instance());
  ASSERT_TRUE(other_server.Open(error)) << error;
  b.ports.ports[2] = other_server.SlavePath();
  const int held = OpenSerialDevice(other_server.SlavePath());
  ASSERT_GE(held, 0);
  // The call succeeds although the port cannot be had: a failed test is a line of the report, not
  // a failed call.
  ASSERT_TRUE(b.Call(rules::kTestComm, report, [&](std::string& e) { return b.library->TestComm(2, e); })) << report;
  close(held);
  // The spelling is that of the library's message and has to match it letter for letter.
  EXPECT_EQ(report.substr(0, report.find("\r\n")), "Port result: Port number: 2 is not avalible");
  EXPECT_NE(report.find("Reset result: Could not open com port: 2 "), std::string::npos) << report;
  // The port set aside is the link port again.
  ASSERT_NE(b.library->SerialPort(), nullptr);
  // A test that passed leaves the tested port as the link port; one that could not open its port
  // brings the earlier port back.
  EXPECT_EQ(b.library->SerialPort()->PortNumber(), 1);
}

TEST(SerialDiagnostics, APortIsTestedWithoutAConnection) {
  if (!Ptys()) GTEST_SKIP() << "no pseudo-terminals here";
  sim::SimUnit unit;
  SerialBench b(unit, 3);
  std::string report;
  // No Establish comes before this, so the test has to make and open its port by itself.
  ASSERT_TRUE(b.Call(rules::kTestComm, report, [&](std::string& e) { return b.library->TestComm(3, e); })) << report;
  EXPECT_EQ(report, "Port result: ok\r\nReset result: ok\r\nPacket result: ok\r\nBaud result: ok for all rates\r\n");
  // The tested port is the library's port now.
  ASSERT_NE(b.library->SerialPort(), nullptr);
  EXPECT_EQ(b.library->SerialPort()->PortNumber(), 3);
  // A port with nothing behind it reports its failures line by line.
  SerialBench empty(unit, 3);
  // This bench knows port 3 only, so number 4 leads to a path that does not exist.
  ASSERT_TRUE(empty.Call(rules::kTestComm, report, [&](std::string& e) { return empty.library->TestComm(4, e); }))
      << report;
  EXPECT_EQ(report.substr(0, report.find("\r\n")), "Port result: Port number: 4 is not avalible");
}

TEST(SerialFactoryTests, TheSerialBuildsRangesAndTexts) {
  if (!Ptys()) GTEST_SKIP() << "no pseudo-terminals here";
  sim::SimUnit unit;
  SerialBench b(unit);
  sim::SimFixture fixture;
  sim::SimPeer peer(fixture, jx::SystemClock::Instance());
  // Both arguments come from the library. The port number is ignored, since the simulated fixture
  // is reached through its peer and not through a terminal.
  b.open_fixture = [&](int, int rate) {
    auto port = std::make_unique<FakeTransport>(jx::SystemClock::Instance());
    port->SetPeer(&peer);
    port->SetBaudRate(rate);
    return std::unique_ptr<TIcdTransport>(std::move(port));
  };
  b.Settings("[ICD-KLINK]\nPORT=Com1\n");
  std::string error;
  ASSERT_TRUE(b.Establish(error)) << error;
  auto test = [&](uint8_t number, uint8_t revision, uint8_t& current) {
    std::string text;
    bool text_set = false;
    uint8_t a0 = 0, a1 = 0;
    return b.Call(rules::kTestProduction, error, [&](std::string& e) {
      return b.library->TestProduction(number, revision, text, text_set, current, a0, a1, e);
    });
  };
  struct Case {
    const char* answer;
    bool ok;
    // The four rows fit (256 - answer) * 58 / 6, rounded: 250 gives 58, 244 gives 116 and 243
    // gives 126, so a lower answer means more current. For 100 the result is 1508, which does not
    // fit a byte; the caller gets 255 while the error text keeps the full value.
    uint8_t current;
    const char* error;
  };
  // Above 120 mA fails in the serial build.
  for (const Case& c : {Case{"100\r\n", false, 255, "The current(C=100\r\n 1508 ma) is not in range"},
                        Case{"250\r\n", true, 58, ""}, Case{"244\r\n", true, 116, ""},
                        Case{"243\r\n", false, 126, "The current(C=243\r\n 126 ma) is not in range"}}) {
    SCOPED_TRACE(c.answer);
    // The answer keeps its line end, and the error text quotes it as received, which is why the
    // expected messages have a line break after the number.
    fixture.Config().current_answer = c.answer;
    uint8_t current = 0;
    error.clear();
    EXPECT_EQ(test(8, 0, current), c.ok) << error;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(current, c.current);
  }
  // The pattern test's text names no unit type in this build.
  fixture.Config().pattern_answer = [](char) { return std::string("*XXXX"); };
  uint8_t current = 0;
  // Each pattern is answered with *XXXX, so the test already fails at the first one, #0, which
  // expects *HLUL.
  EXPECT_FALSE(test(5, 0, current));
  EXPECT_EQ(error,
            "The test fixture provided an incorrect response: *XXXX for test #0 the response should have been *HLUL");
  EXPECT_FALSE(test(9, 0, current));
  EXPECT_EQ(error, "This test is not supported in this DLL");
}

}  // namespace
}  // namespace jx::dbg
