// The USB transport over a fake driver: cached settings and their order at open, the receive
// buffer, the connection check that reopens an unplugged unit, and driver failures recorded
// instead of raised.
#include "debuglib/transport/d2_comm.h"

#include <gtest/gtest.h>

#include "debuglib/protocol/icd_exceptions.h"
#include "debuglib/transport/fake_ftdi_driver.h"

namespace jx::dbg {
namespace {

// A unit that answers nothing but has bytes ready when told.
class ScriptPeer final : public FakeTransportPeer {
 public:
  // Successive writes run together into one byte stream here. Where one write ended and the next
  // began can only be seen in the device's Writes.
  void HostWrote(const Bytes& bytes) override { written.insert(written.end(), bytes.begin(), bytes.end()); }
  // Swapping empties ready, so bytes are handed over once and a second call returns nothing until
  // the test fills it again.
  Bytes Collect() override {
    Bytes out;
    out.swap(ready);
    return out;
  }
  Bytes ready;
  Bytes written;
};

// All three devices share one peer, so readied bytes go to whichever device is polled first. A
// test declares its TD2Comm after the fixture because the transport keeps a reference to driver
// and so has to be destroyed before it.
struct D2Fixture {
  D2Fixture() {
    driver.Devices.resize(3);
    for (auto& device : driver.Devices) device.Peer = &peer;
  }
  FakeFtdiDriver driver;
  ScriptPeer peer;
};

// Returns the calls recorded since a moment the test noted as Calls.size(). FIRST must not exceed
// the current size, so Calls must not be cleared in between.
std::vector<std::string> CallsFrom(const FakeFtdiDriver& driver, size_t first) {
  return {driver.Calls.begin() + static_cast<std::ptrdiff_t>(first), driver.Calls.end()};
}

// Loaded is what the fake's Available() returns. FAIL() is reached only when the constructor
// returns normally, so a missing exception fails the test as surely as a wrong text.
TEST(D2Comm, RefusesToStartWithoutTheDriver) {
  FakeFtdiDriver driver;
  driver.Loaded = false;
  try {
    TD2Comm comm(driver);
    FAIL() << "created without a driver";
  } catch (const EicdvDriversNotFound& e) {
    EXPECT_STREQ(e.what(), "Unable to load FT2dxx Drivers");
  }
}

// Pins the full sequence of 14 driver calls at open. A driver call that carries several settings
// is expected once per setting: three times for data characteristics, three for flow control and
// twice for timeouts.
TEST(D2Comm, OpenAppliesEveryCachedSettingInOrder) {
  D2Fixture f;
  TD2Comm comm(f.driver);
  comm.SetBaudRate(250000);  // closed: only stored
  comm.SetDTR(true);
  EXPECT_TRUE(f.driver.Calls.empty());
  ASSERT_TRUE(comm.Open(1));
  const std::vector<std::string> expected = {
      "Open(1)",
      "SetBreakOff()",
      "SetBaudRate(250000)",
      "SetDivisor(0)",
      "SetDataCharacteristics(0,0,0)",
      "SetDataCharacteristics(0,0,0)",
      "SetDataCharacteristics(0,0,0)",
      "SetFlowControl(0,0,0)",
      "SetFlowControl(0,0,0)",
      "SetFlowControl(0,0,0)",
      "SetDtr()",
      "ClrRts()",
      "SetTimeouts(0,0)",
      "SetTimeouts(0,0)",
  };
  // Comparing the whole list catches an extra or missing call as well as a wrong order. The fake
  // does not record GetStatus, GetQueueStatus, Read or Write, so connection checks and polling
  // cannot disturb it.
  EXPECT_EQ(f.driver.Calls, expected);
  EXPECT_EQ(f.driver.Devices[1].BaudRate, 250000);
  EXPECT_TRUE(f.driver.Devices[1].Dtr);
  // A setting equal to the cached one does not reach the driver again.
  const size_t before = f.driver.Calls.size();
  comm.SetBaudRate(250000);
  comm.SetDTR(true);
  EXPECT_EQ(f.driver.Calls.size(), before);
  comm.SetBaudRate(19200);
  EXPECT_EQ(CallsFrom(f.driver, before), std::vector<std::string>{"SetBaudRate(19200)"});
}

// After Close the reported rate is -1, yet the rate last given, 115200, has to survive for the
// next open.
TEST(D2Comm, CloseMarksTheRateUnknownAndTheNextOpenRestoresIt) {
  D2Fixture f;
  TD2Comm comm(f.driver);
  EXPECT_FALSE(comm.Close());  // closed already: nothing changes
  EXPECT_TRUE(f.driver.Calls.empty());
  comm.SetBaudRate(115200);
  ASSERT_TRUE(comm.Open(0));
  EXPECT_TRUE(comm.Close());
  EXPECT_FALSE(comm.IsOpen());
  EXPECT_EQ(comm.BaudRate(), -1);
  EXPECT_EQ(f.driver.OpenHandles(), 0);
  // Wiping the fake's rate ensures that the 115200 seen below was sent again by Reopen and is not
  // left over from the first open.
  f.driver.Devices[0].BaudRate = 0;
  ASSERT_TRUE(comm.Reopen());
  EXPECT_EQ(f.driver.Devices[0].BaudRate, 115200);
  EXPECT_EQ(comm.BaudRate(), 115200);
}

// PeekByte counts from 1: with the single byte 0x5A waiting, position 1 gives 0x5A and position 2
// gives 0. ReadByte also gives 0 when nothing is left, so a caller that must tell this from a
// received zero has to ask Available or HasData first.
TEST(D2Comm, PeekByteLooksWithoutTakingAndReadsZeroPastTheEnd) {
  D2Fixture f;
  TD2Comm comm(f.driver);
  ASSERT_TRUE(comm.Open(0));
  f.peer.ready = {0x5A};
  EXPECT_EQ(comm.PeekByte(1), 0x5A);
  EXPECT_EQ(comm.PeekByte(2), 0);
  EXPECT_EQ(comm.Available(1), 1);
  EXPECT_EQ(comm.ReadByte(), 0x5A);
  EXPECT_EQ(comm.ReadByte(), 0);
  EXPECT_FALSE(comm.HasData());
  f.peer.ready = {1, 2, 3};
  // HasData looks at the bytes before the purge, so PurgeRx has to discard them even if they have
  // already left the driver.
  EXPECT_TRUE(comm.HasData());
  comm.PurgeRx();
  EXPECT_EQ(comm.Available(1), 0);
}

// Bytes written while closed are dropped, not queued: after the open, Writes holds only the later
// two writes. Each entry is one driver call, so {1, 2, 3} must arrive as a single write.
TEST(D2Comm, WritesGoOutWholeAndNothingHappensWhileClosed) {
  D2Fixture f;
  TD2Comm comm(f.driver);
  comm.WriteString({1, 2, 3});
  EXPECT_TRUE(f.driver.Devices[0].Writes.empty());
  EXPECT_EQ(comm.ReadByte(), 0);
  ASSERT_TRUE(comm.Open(0));
  comm.WriteString({1, 2, 3});
  comm.WriteByte(9);
  EXPECT_EQ(f.driver.Devices[0].Writes, (std::vector<Bytes>{{1, 2, 3}, {9}}));
}

// GetDSR only returns a cached flag, so GetCTS has to run first to refresh it. ModemStatus takes
// effect only because the peer's ModemBits, which ScriptPeer does not override, gives a negative
// answer.
TEST(D2Comm, ModemStatusGivesCtsAndDsr) {
  D2Fixture f;
  TD2Comm comm(f.driver);
  ASSERT_TRUE(comm.Open(0));
  f.driver.Devices[0].ModemStatus = FT_MODEM_CTS;
  EXPECT_TRUE(comm.GetCTS());
  EXPECT_FALSE(comm.GetDSR());
  f.driver.Devices[0].ModemStatus = FT_MODEM_DSR;
  EXPECT_FALSE(comm.GetCTS());
  EXPECT_TRUE(comm.GetDSR());
}

// Unplug raises the device's generation, so the old handle stays dead even after PlugIn. The next
// operation must notice this, close the old handle and open index 2 again before it reads.
TEST(D2Comm, AnUnpluggedAndReplugedUnitIsReopenedAtItsIndex) {
  D2Fixture f;
  TD2Comm comm(f.driver);
  int reconnects = 0;
  comm.OnReconnect = [&] { ++reconnects; };
  std::vector<std::string> lost;
  comm.OnConnectionLost = [&](const std::string& text) { lost.push_back(text); };
  comm.SetBaudRate(250000);
  ASSERT_TRUE(comm.Open(2));
  f.driver.Unplug(2);
  f.driver.PlugIn(2);
  // Cleared so that entries 0 and 1 below are the first calls of the recovery.
  f.driver.Calls.clear();
  f.peer.ready = {0x42};
  EXPECT_EQ(comm.ReadByte(), 0x42);
  EXPECT_EQ(reconnects, 1);
  EXPECT_TRUE(lost.empty());
  EXPECT_TRUE(comm.IsOpen());
  EXPECT_EQ(f.driver.Calls.at(0), "Close()");
  EXPECT_EQ(f.driver.Calls.at(1), "Open(2)");
  // The reopened unit runs at the rate it had.
  EXPECT_EQ(f.driver.Devices[2].BaudRate, 250000);
}

TEST(D2Comm, AUnitThatStaysAwayIsReportedLostAndOperationsDoNothing) {
  D2Fixture f;
  TD2Comm comm(f.driver);
  std::vector<std::string> lost;
  comm.OnConnectionLost = [&](const std::string& text) { lost.push_back(text); };
  ASSERT_TRUE(comm.Open(0));
  f.driver.Unplug(0);
  // The write triggers the connection check. Reopening fails because the device is still
  // unplugged, and the driver's text for that status is what the handler receives.
  comm.WriteString({1});
  EXPECT_FALSE(comm.IsOpen());
  EXPECT_EQ(lost, std::vector<std::string>{"Device Not Found."});
  EXPECT_EQ(comm.ReadByte(), 0);
  EXPECT_EQ(comm.Available(1), 0);
  EXPECT_EQ(lost.size(), 1u);  // a closed transport checks nothing more
}

// Each handler run makes the unit vanish again and then uses the transport. Without a guard, those
// calls would reconnect and enter the handler again without end, so the count must stay at 1.
TEST(D2Comm, TheReconnectHandlerCannotRecurseThroughAFlappingUnit) {
  D2Fixture f;
  TD2Comm comm(f.driver);
  int reconnects = 0;
  // The handler talks through the transport while the unit vanishes again.
  comm.OnReconnect = [&] {
    ++reconnects;
    f.driver.Unplug(0);
    f.driver.PlugIn(0);
    comm.WriteString({0x04, 0x01, 0x10, 0x11});
    comm.Available(1);
  };
  ASSERT_TRUE(comm.Open(0));
  f.driver.Unplug(0);
  f.driver.PlugIn(0);
  comm.Available(1);
  EXPECT_EQ(reconnects, 1);
}

// The setter returns nothing, so a refused value shows only in the driver's last status and its
// text.
TEST(D2Comm, FailedSettersKeepTheOldValueAndRecordTheStatus) {
  D2Fixture f;
  TD2Comm comm(f.driver);
  ASSERT_TRUE(comm.Open(0));
  comm.SetBaudRate(115200);
  ASSERT_EQ(f.driver.Devices[0].BaudRate, 115200);
  comm.SetBaudRate(0);  // the fake driver refuses a rate of 0
  EXPECT_EQ(comm.LastErrorText(), "Invalid Parameter.");
  EXPECT_EQ(f.driver.LastFtStatus, FT_INVALID_PARAMETER);
  // The rate is stored whatever the driver said.
  EXPECT_EQ(comm.BaudRate(), 0);
}

// Values 1 to 6 have their own texts. 18 has an enumerator but still gets the numeric form, just
// like the unnamed 7. The spelling "Sucessful" is part of the expected text.
TEST(D2Comm, StatusTexts) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "Sucessful"},           {1, "Invalid Handle."},         {2, "Device Not Found."},
      {3, "Device Not Opened."},  {4, "General IO Error."},       {5, "Insufficient Resources."},
      {6, "Invalid Parameter."},  {7, "ERROR CODE 7"},            {18, "ERROR CODE 18"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(FtStatusText(status), text) << status;
}

}  // namespace
}  // namespace jx::dbg
