// The communication diagnostics, the low-level command processor and the MC road of the
// download, through the library's frame, against the simulated units behind the USB transport
// on the fake clock.
#include <fstream>

#include <gtest/gtest.h>

#include "debuglib/exports/com_diagnostics.h"
#include "debuglib/exports/library_fixture_test.h"
#include "debuglib/protocol/icd_exceptions.h"
#include "debuglib/sim/sim_mc_unit.h"

namespace jx::dbg {
namespace {

using test::LibraryFixture;

// The report travels through the frame's error text: the library writes it into the string the
// frame hands over, and the caller gets it back in REPORT, on success as well as on failure.
bool TestComm(LibraryFixture& f, int port, std::string& report) {
  return f.Run(rules::kTestComm, report, [&](std::string& e) { return f.library->TestComm(port, e); });
}

TEST(Diagnostics, AHealthyLinkGivesFourOkLines) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  const int made_before = f.transports_made;
  std::string report;
  ASSERT_TRUE(TestComm(f, 0, report)) << report;
  EXPECT_EQ(report, "Port result: ok\r\nReset result: ok\r\nPacket result: ok\r\nBaud result: ok for all rates\r\n");
  // The run leaves the transport of its last port test: open at 250000 baud.
  ASSERT_NE(f.library->Transport(), nullptr);
  // A transport of its own (the address of a freed one may come back, so the count tells).
  EXPECT_GT(f.transports_made, made_before);
  EXPECT_TRUE(f.library->Transport()->IsOpen());
  EXPECT_EQ(f.library->Transport()->BaudRate(), 250000);
  EXPECT_FALSE(f.library->Busy());
}

// Establish is not called here, so the transport found afterwards can only be one that the
// diagnostics made for themselves.
TEST(Diagnostics, APortIsTestedWithoutAConnection) {
  LibraryFixture f;
  std::string report;
  ASSERT_TRUE(TestComm(f, 0, report)) << report;
  EXPECT_EQ(report, "Port result: ok\r\nReset result: ok\r\nPacket result: ok\r\nBaud result: ok for all rates\r\n");
  ASSERT_NE(f.library->Transport(), nullptr);
  EXPECT_TRUE(f.library->Transport()->IsOpen());
}

TEST(Diagnostics, ALinkFailingAt250000) {
  sim::SimConfig config;
  // Only the one rate is made to fail. The other three lines stay ok and the call still returns
  // true, because a failed check is told in the report and not by the result.
  config.link_test_fails_at = 250000;
  LibraryFixture f(config);
  ASSERT_TRUE(f.Establish());
  std::string report;
  ASSERT_TRUE(TestComm(f, 0, report));
  EXPECT_EQ(report,
            "Port result: ok\r\nReset result: ok\r\nPacket result: ok\r\n"
            "Baud result: Baud rates that failed: 250000\r\n");
}

TEST(Diagnostics, NoUnitAtThePort) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  std::string report;
  // Each of the four lines carries its own failure text, and the call still succeeds.
  ASSERT_TRUE(TestComm(f, 5, report));
  EXPECT_EQ(report,
            "Port result: Could not open the USB port. Device Not Found.\r\n"
            "Reset result: No response from the device.\r\n"
            "Packet result: Could not open the USB port. Device Not Found.No Acknowledgment\r\n"
            "Baud result: COMM test failed: No response from the device.\r\n");
  // The last port test left an unopened transport.
  ASSERT_NE(f.library->Transport(), nullptr);
  EXPECT_FALSE(f.library->Transport()->IsOpen());
}

TEST(Diagnostics, AUnitThatDoesNotAcknowledge) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  // The fault is set after Establish, since the connection itself needs a unit that acknowledges.
  f.unit.Faults().drop_packets = 1000;
  std::string report;
  ASSERT_TRUE(TestComm(f, 0, report));
  EXPECT_NE(report.find("Packet result: No Acknowledgment\r\n"), std::string::npos) << report;
}

TEST(Diagnostics, TheReportIsCutToErrMax) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  DbgShortString err{};
  // Run is called with its own buffer to set the limit of 20. "Port result: " takes 13 characters,
  // which leaves 7 for "Could n".
  ASSERT_TRUE(f.library->Run(rules::kTestComm, &err, 20, [&](std::string& e) { return f.library->TestComm(7, e); }));
  EXPECT_EQ(FromShortString(&err), "Port result: Could n");
}

TEST(Diagnostics, AMissingDriverNamesThePortInThePortLine) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  f.driver.Loaded = false;
  std::string report;
  // RunCommTest is called directly, without the frame, so the report arrives in full and port 3 is
  // named as it was passed.
  EXPECT_TRUE(RunCommTest(*f.library, 3, report));
  EXPECT_EQ(report,
            "Port result: Could not open com port: 3 Unable to load FT2dxx Drivers\r\n"
            "Reset result: Unable to load FT2dxx Drivers\r\n"
            "Packet result: Unable to load FT2dxx Drivers\r\n"
            "Baud result: Unable to load FT2dxx Drivers\r\n");
}

// Runs one low-level command through the frame and keeps what came back. It holds the fixture by
// reference, so the fixture must outlive it.
struct LowLevel {
  explicit LowLevel(LibraryFixture& fixture) : f(fixture) {}
  bool operator()(int32_t sub, const std::string& command) {
    error.clear();
    // This marker is replaced only when the command reports that it set a reply, which lets a test
    // tell an empty reply from none at all.
    reply = "(untouched)";
    return f.Run(rules::kSendLowLevelCommand, error, [&](std::string& e) {
      bool answered = false;
      std::string text;
      const bool result = f.library->SendLowLevelCommand(sub, command, text, answered, e);
      if (answered) reply = text;
      return result;
    });
  }
  LibraryFixture& f;
  std::string reply;
  std::string error;
};

TEST(LowLevel, SendAPacketAndReadItsReply) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  LowLevel ll(f);
  // Clearing the log first makes the comparison below see this command's frame alone.
  f.driver.Devices[0].Writes.clear();
  // Sub 0x85 is operation 5: the packet of code 0x10 goes out whole, the first byte back is the
  // acknowledgement.
  ASSERT_TRUE(ll(0x85, std::string(1, '\x10'))) << ll.error;
  // The last byte is the exclusive or of those after the first: 0x01 ^ 0x10 = 0x11. The unit's
  // reply follows the same rule: 0x04 ^ 0x90 ^ 0x02 ^ 0x15 ^ 0x00 = 0x83.
  EXPECT_EQ(f.driver.Devices[0].Writes, (std::vector<Bytes>{{0x04, 0x01, 0x10, 0x11}}));
  EXPECT_EQ(ll.reply, "\x06");
  // The reply frame, four bytes at a time; the rest stays.
  ASSERT_TRUE(ll(8, "MaxChars=4"));
  EXPECT_EQ(ll.reply, std::string("\x04\x04\x90\x02", 4));
  ASSERT_TRUE(ll(8, "timeout=200"));
  // Setting names match whatever their case, so "timeout" counts. Without MaxChars there is no
  // limit, and the read ends at the first byte that fails to arrive, after the three that were
  // left.
  EXPECT_EQ(ll.reply, std::string("\x15\x00\x83", 3));
  // Operation 7 with nothing arriving: an empty reply after the time-out and the pause, then 0x06.
  f.driver.Devices[0].Writes.clear();
  const int64_t start = f.clock.NowMs();
  ASSERT_TRUE(ll(7, "TimeOut=50"));
  EXPECT_EQ(ll.reply, "");
  // 50 ms of time-out plus the 100 ms pause, which operation 7 makes after each read, the empty
  // one included.
  EXPECT_GE(f.clock.NowMs() - start, 150);
  EXPECT_EQ(f.driver.Devices[0].Writes, (std::vector<Bytes>{{0x06}}));
  ASSERT_TRUE(ll(6, std::string("\x10", 1)));
  // Operation 6 only sends, so no reply is set; what the unit answers is left for the purge of
  // operation 10.
  EXPECT_EQ(ll.reply, "(untouched)");
  ASSERT_TRUE(ll(10, ""));
  ASSERT_TRUE(ll(9, ""));
  EXPECT_EQ(f.driver.Devices[0].Writes.back(), Bytes{0x06});
}

TEST(LowLevel, Failures) {
  LibraryFixture f;
  LowLevel ll(f);
  // Without a transport, operation 4 sets its error text itself, while operation 5 raises and the
  // frame turns the exception into the error text.
  EXPECT_FALSE(ll(4, ""));
  EXPECT_EQ(ll.error, "Cannot reset: the port was not opened");
  EXPECT_FALSE(ll(5, "\x10"));
  EXPECT_EQ(ll.error, "No communication has been established");
  ASSERT_TRUE(f.Establish());
  // The transport is checked before the command text, so the empty command shows its own error
  // only once a connection exists.
  EXPECT_FALSE(ll(5, ""));
  EXPECT_EQ(ll.error, "Internal error");
  EXPECT_FALSE(ll(8, "TimeOut=soon"));
  EXPECT_EQ(ll.error, "'soon' is not a valid integer value");
  // A single LF separates the lines. TimeOut is read first and is valid; the empty MaxChars then
  // raises, as an empty value does not fall back to the default.
  EXPECT_FALSE(ll(8, "MaxChars=\nTimeOut=5"));
  EXPECT_EQ(ll.error, "'' is not a valid integer value");
  // Operations above 10 do nothing and leave the error text alone.
  DbgShortString err{};
  SetShortString(&err, 255, "before");
  EXPECT_FALSE(f.library->Run(rules::kSendLowLevelCommand, &err, 255, [&](std::string& e) {
    std::string reply;
    bool answered = false;
    return f.library->SendLowLevelCommand(11, "", reply, answered, e);
  }));
  EXPECT_EQ(FromShortString(&err), "before");
  EXPECT_TRUE(ll(2, "Port=1\r\nBaud=19200"));
}

TEST(LowLevel, HoldResetSendReadRestoreLeavesTheTransportAsItWas) {
  LibraryFixture f;
  ASSERT_TRUE(f.Establish());
  // Kept to compare identity: hold and restore must move this same object, not build another.
  TIcdTransport* transport = f.library->Transport();
  LowLevel ll(f);
  ASSERT_TRUE(ll(0, ""));
  EXPECT_EQ(f.library->Transport(), nullptr);
  EXPECT_EQ(f.library->HeldTransport(), transport);
  std::string error;
  EXPECT_FALSE(f.Run(rules::kIcdReset, error, [&](std::string& e) { return f.library->IcdReset(e); }));
  EXPECT_EQ(error, "No communication has been established");
  EXPECT_FALSE(ll(4, ""));
  EXPECT_FALSE(ll(5, "\x10"));
  EXPECT_FALSE(ll(8, "TimeOut=10"));
  ASSERT_TRUE(ll(1, ""));
  EXPECT_EQ(f.library->Transport(), transport);
  EXPECT_TRUE(transport->IsOpen());
  // Hold on a USB link does not close the port, so it comes back open and at the rate it had.
  EXPECT_EQ(transport->BaudRate(), 250000);
  // With the transport back: reset, send, read, and the library's own commands work on.
  ASSERT_TRUE(ll(4, ""));
  ASSERT_TRUE(ll(5, "\x10"));
  ASSERT_TRUE(ll(7, "TimeOut=20"));
  // Operation 5 took the acknowledgement byte, so operation 7 collects the seven bytes of the
  // reply frame and then acknowledges it.
  EXPECT_EQ(ll.reply, std::string("\x04\x04\x90\x02\x15\x00\x83", 7));
  std::string name;
  EXPECT_TRUE(f.Run(rules::kGetTargetName, error, [&](std::string& e) { return f.library->GetTargetName(name, false, e); }))
      << error;
  EXPECT_EQ(name, "PIC16F877A");
  // Restoring twice leaves no transport.
  ASSERT_TRUE(ll(1, ""));
  // The first restore emptied the held place. The second destroys the live transport and moves
  // that empty place in, so the pointer taken above must not be used from here on.
  EXPECT_EQ(f.library->Transport(), nullptr);
}

TEST(McRoad, AnMcUnitConnectsAsKindZeroAndTakesADownload) {
  LibraryFixture f;
  sim::SimMcUnit mc;
  sim::SimPeer mc_peer{mc, f.clock};
  // The peer is exchanged before Establish, so the connection attempt already meets the MC unit.
  f.driver.Devices[0].Peer = &mc_peer;
  std::string error;
  EXPECT_FALSE(f.Establish(error));
  EXPECT_EQ(error, "No response from icd");
  EXPECT_EQ(f.library->UnitKind(), ikNoAnswer);
  const std::string hex = f.dir + "/p.hex";
  // File addresses count bytes and program words are stored low byte first: 0x20 is word 0x10,
  // holding 0x0001 and then 0x0002. Byte address 0x4210 is word 0x2108, which ends up as data
  // EEPROM address 0x08.
  std::ofstream(hex) << ":0400200001000200D9\n:02421000C300E9\n:00000001FF\n";
  uint8_t option = 1;
  ASSERT_TRUE(f.Run(rules::kDownload, error, [&](std::string& e) { return f.library->McDownload(hex, option, nullptr, e); }))
      << error;
  // The option is passed by reference and the download changes it from 1 to 0.
  EXPECT_EQ(option, 0);
  EXPECT_EQ(mc.TargetProgram[0x10], 0x0001);
  EXPECT_EQ(mc.TargetProgram[0x11], 0x0002);
  EXPECT_EQ(mc.TargetEeprom[0x08], 0xC3);
}

}  // namespace
}  // namespace jx::dbg
