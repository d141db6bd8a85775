// The serial transport over pseudo-terminals: line settings, the receive ring, the port
// tracker and exclusivity, the refusal of names that are no serial device, and a session with
// the simulated unit served by another process.
#include "debuglib/transport/com_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "common/clock/jx_clock.h"
#include "common/ini/jx_ini.h"
#include "common/testsupport/jx_golden.h"
#include "debuglib/protocol/comm_holder.h"
#include "debuglib/protocol/icd_commands.h"
#include "debuglib/sim/unit_process_testing.h"
#include "debuglib/transport/serial_rate.h"

namespace jx::dbg {
namespace {

// Port numbers name the pseudo-terminals of a test; modem lines are recorded (a
// pseudo-terminal has none).
class TestSerialSystem final : public TSerialSystem {
 public:
  std::string PortPath(int number) override {
    auto it = paths.find(number);
    return it == paths.end() ? "/dev/jx-no-such-port-" + std::to_string(number) : it->second;
  }
  bool SetModemLine(int, int line, bool on) override {
    lines.emplace_back(line, on);
    return !refuse_lines;
  }
  bool GetModemLines(int, int& bits) override {
    bits = cts ? TIOCM_CTS : 0;
    return !refuse_lines;
  }
  std::map<int, std::string> paths;
  std::vector<std::pair<int, bool>> lines;
  bool refuse_lines = false;
  bool cts = false;
};

// The master side of a pseudo-terminal; its slave stands for the serial device.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) slave_ = ptsname(master_);
  }
  ~Pty() {
    if (master_ >= 0) close(master_);
  }
  int Master() const { return master_; }
  const std::string& Slave() const { return slave_; }
  void Send(const Bytes& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  Bytes Received() {
    Bytes all;
    uint8_t buffer[4096];
    for (int tries = 0; tries < 200; ++tries) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        all.insert(all.end(), buffer, buffer + n);
        tries = 0;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!all.empty()) break;
      }
    }
    return all;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

class ComPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
    system_.paths[1] = pty_.Slave();
  }
  TPortTracker tracker_;
  TestSerialSystem system_;
  Pty pty_;
};

std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const TComException& e) {
    return e.what();
  }
  return "(no error)";
}

TEST_F(ComPortTest, OpensPortOneRawAt19200With8N1AndRaisesDtr) {
  TComPort port(tracker_, system_);
  EXPECT_EQ(port.PortName(), pty_.Slave());
  EXPECT_EQ(port.BaudRate(), 19200);
  EXPECT_FALSE(tracker_.IsHeld(1));
  ASSERT_TRUE(port.Open(0));
  EXPECT_TRUE(tracker_.IsHeld(1));
  termios tio{};
  ASSERT_EQ(tcgetattr(pty_.Master(), &tio), 0);  // the slave's settings
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_EQ(tio.c_lflag & ICANON, 0u);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(system_.lines, (std::vector<std::pair<int, bool>>{{TIOCM_DTR, true}}));
  EXPECT_TRUE(port.Dtr());
  EXPECT_TRUE(port.Close());
  EXPECT_FALSE(port.Close());
  EXPECT_FALSE(tracker_.IsHeld(1));
}

TEST_F(ComPortTest, RatesWithoutAConstantGoThroughTheKernelsArbitraryRate) {
  TComPort port(tracker_, system_);
  port.SetBaudRate(250000);  // closed: stored for the open
  ASSERT_TRUE(port.Open(0));
  EXPECT_EQ(TerminalRate(pty_.Master()), 250000);
  port.SetBaudRate(115200);
  EXPECT_EQ(TerminalRate(pty_.Master()), 115200);
  port.SetBaudRate(250000);
  EXPECT_EQ(TerminalRate(pty_.Master()), 250000);
  EXPECT_EQ(port.BaudRate(), 250000);
}

TEST_F(ComPortTest, BytesBothWays) {
  TComPort port(tracker_, system_);
  ASSERT_TRUE(port.Open(0));
  port.WriteString({0x04, 0x01, 0x10, 0x11});
  port.WriteByte(0x06);
  EXPECT_EQ(pty_.Received(), (Bytes{0x04, 0x01, 0x10, 0x11, 0x06}));
  pty_.Send({0x90, 0x91});
  for (int i = 0; i < 1000 && port.Available(2) < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(port.PeekByte(2), 0x91);
  EXPECT_EQ(port.ReadByte(), 0x90);
  EXPECT_EQ(port.ReadByte(), 0x91);
  EXPECT_FALSE(port.HasData());
  EXPECT_EQ(ErrorOf([&] { port.ReadByte(); }), "No data on COM port");
  EXPECT_EQ(ErrorOf([&] { port.PeekByte(1); }), "The COM buffer is too small");
  pty_.Send({1, 2, 3});
  for (int i = 0; i < 1000 && port.Available(3) < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  port.PurgeRx();
  EXPECT_EQ(port.Buffered(), 0);
}

TEST_F(ComPortTest, TheRingHolds4097BytesAndWraps) {
  TComPort port(tracker_, system_);
  ASSERT_TRUE(port.Open(0));
  Bytes bytes(5000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 251);
  pty_.Send(bytes);
  auto fill_up = [&] {
    for (int i = 0; i < 2000 && port.Available(TComPort::kRingSize) < TComPort::kRingSize; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  fill_up();
  ASSERT_EQ(port.Buffered(), TComPort::kRingSize);
  // A full ring reads nothing more.
  EXPECT_EQ(port.Available(TComPort::kRingSize + 1), TComPort::kRingSize);
  EXPECT_EQ(port.ReadByte(), bytes[0]);
  fill_up();
  ASSERT_EQ(port.Buffered(), TComPort::kRingSize);
  // Byte 4097 went to ring index 0, after index 4096.
  EXPECT_EQ(port.PeekByte(TComPort::kRingSize), bytes[TComPort::kRingSize]);
  EXPECT_EQ(port.PeekByte(TComPort::kRingSize - 1), bytes[TComPort::kRingSize - 1]);
}

TEST_F(ComPortTest, AClosedPortRaisesExceptForWriteString) {
  TComPort port(tracker_, system_);
  port.WriteString({1, 2});  // nothing, no failure
  EXPECT_EQ(ErrorOf([&] { port.Available(1); }), "The com port is not open");
  EXPECT_EQ(ErrorOf([&] { port.SetDTR(true); }), "The com port is not open");
  EXPECT_EQ(ErrorOf([&] { port.GetCTS(); }), "The com port is not open");
  EXPECT_EQ(ErrorOf([&] { port.WriteByte(1); }), "Could not output to COM port");
  EXPECT_EQ(ErrorOf([&] { port.PurgeRx(); }), "Could not purge buffers");
}

TEST_F(ComPortTest, ModemLineFailuresRaiseAndAFailedOpenLeavesThePortClosed) {
  TComPort port(tracker_, system_);
  system_.refuse_lines = true;
  EXPECT_EQ(ErrorOf([&] { port.SetOpen(true); }), "Error changing DTR");
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(tracker_.IsHeld(1));
  system_.refuse_lines = false;
  ASSERT_TRUE(port.Open(0));
  system_.cts = true;
  EXPECT_TRUE(port.GetCTS());
  port.SetRTS(true);
  EXPECT_TRUE(port.Rts());
  system_.refuse_lines = true;
  EXPECT_EQ(ErrorOf([&] { port.SetRTS(false); }), "Error changing RTS");
  EXPECT_EQ(ErrorOf([&] { port.GetCTS(); }), "Could not get COM port state");
}

TEST_F(ComPortTest, OnlySerialDevicesOpen) {
  const std::string dir = jx::test::MakeTempDir("jx_com_port");
  const std::string file = dir + "/port";
  std::ofstream(file) << "not a port";
  const std::string link = dir + "/link";
  ASSERT_EQ(symlink(pty_.Slave().c_str(), link.c_str()), 0);
  // Each refusal says why, after the name.
  constexpr const char* kNotUnderDev = "not a device under /dev";
  const struct {
    std::string name;
    bool opens;
    std::string reason;
  } cases[] = {
      {file, false, kNotUnderDev},                   // a file: never
      {"/dev/null", false, "not a serial port"},     // a device, but no terminal
      {dir, false, kNotUnderDev},                    // a folder
      {"", false, std::strerror(ENOENT)},
      {"relative/ttyS0", false, std::strerror(ENOENT)},
      {link, true, ""},                              // a link to a terminal device under /dev
      {pty_.Slave(), true, ""},
  };
  for (const auto& [name, opens, reason] : cases) {
    TComPort port(tracker_, system_);
    port.SetPortName(name);
    if (name != pty_.Slave()) {
      EXPECT_EQ(port.PortNumber(), 0);
    }
    if (opens) {
      EXPECT_TRUE(port.Open(0)) << name;
    } else {
      EXPECT_EQ(ErrorOf([&] { port.SetOpen(true); }), "Could not open device: " + name + ": " + reason);
      EXPECT_FALSE(port.IsOpen());
    }
  }
}

TEST_F(ComPortTest, PortsHeldElsewhereAreNotAvailableButOursAre) {
  system_.paths[3] = pty_.Slave();
  // Another program holds the port.
  const int other = open(pty_.Slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(IsComPortAvailable(3, tracker_, system_));
  TComPort port(tracker_, system_);
  EXPECT_EQ(ErrorOf([&] { port.SetPortNumber(3); }), "Invalid com port number: 3");
  close(other);
  EXPECT_TRUE(IsComPortAvailable(3, tracker_, system_));
  // This library holds it through another object: it still counts as available.
  TComPort holder(tracker_, system_);
  holder.SetPortNumber(3);
  ASSERT_TRUE(holder.Open(0));
  EXPECT_EQ(holder.PortNumber(), 3);
  EXPECT_TRUE(IsComPortAvailable(3, tracker_, system_));
  port.SetPortNumber(3);
  EXPECT_EQ(port.PortName(), pty_.Slave());
  // A second open of a held port fails: the port is ours alone (the system refuses the open, or
  // for a user it lets past, the lock does).
  const std::string second = ErrorOf([&] { port.SetOpen(true); });
  EXPECT_TRUE(second == "Could not open device: " + pty_.Slave() + ": " + std::strerror(EBUSY) ||
              second == "Could not open device: " + pty_.Slave() + ": another program is using it")
      << second;
  EXPECT_FALSE(IsComPortAvailable(150, tracker_, system_));
  EXPECT_FALSE(IsComPortAvailable(-1, tracker_, system_));
  EXPECT_FALSE(tracker_.IsHeld(-1));
  tracker_.Hold(100);
  EXPECT_FALSE(tracker_.IsHeld(100));
}

// A port this library holds open under one name (a device path, as PORT=/dev/pts/N gives it) is
// in use by it under any other name that reaches the same device (a port number the settings'
// [Serial Ports] map to it, a link): the probe counts it as available without opening the device
// again, which a unit on a terminal takes for a reset (as root, the exclusive-open guard lets a
// second open through). Once the port is closed, the probe may open it again.
TEST_F(ComPortTest, APortHeldUnderAnotherNameIsProbedWithoutAnotherOpen) {
  const std::string link = jx::test::MakeTempDir("jx_com_link") + "/port";
  ASSERT_EQ(symlink(pty_.Slave().c_str(), link.c_str()), 0);
  // Port 1 names another device here; 3 and 4 name the terminal.
  system_.paths.erase(1);
  system_.paths[3] = pty_.Slave();
  system_.paths[4] = link;
  TComPort port(tracker_, system_);
  port.SetPortName(pty_.Slave());
  ASSERT_TRUE(port.Open(0));
  EXPECT_EQ(port.PortNumber(), 0);
  // Every open of the device from here on shows.
  const int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(opens, 0);
  ASSERT_GE(inotify_add_watch(opens, pty_.Slave().c_str(), IN_OPEN), 0);
  auto opened = [&] {
    alignas(inotify_event) char events[4096];
    return read(opens, events, sizeof events) > 0;
  };
  for (const int number : {3, 4}) {
    SCOPED_TRACE(number);
    EXPECT_TRUE(IsComPortAvailable(number, tracker_, system_));
    EXPECT_FALSE(opened());
  }
  // The link still works: what the unit sends arrives.
  pty_.Send({0x42});
  for (int wait = 0; wait < 200 && port.Available(1) == 0; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(port.Available(1), 1);
  EXPECT_EQ(port.ReadByte(), 0x42);
  // No port 0 exists, whatever the library holds (a port opened by its name counted as port 0).
  EXPECT_FALSE(IsComPortAvailable(0, tracker_, system_));
  port.Close();
  EXPECT_TRUE(IsComPortAvailable(3, tracker_, system_));
  EXPECT_TRUE(opened());
  close(opens);
}

TEST(ComPortNames, PortNumbersNameSerialDevices) {
  TSerialSystem system;
  EXPECT_EQ(system.PortPath(0), "");
  EXPECT_EQ(system.PortPath(-3), "");
  const std::string one = system.PortPath(1);
  EXPECT_TRUE(one == "/dev/ttyUSB0" || one == "/dev/ttyACM0" || one == "/dev/ttyS0") << one;
}

TEST(ComPortNames, TheSettingsNameTheDevicesOfPortNumbers) {
  const std::string dir = jx::test::MakeTempDir("comnames");
  const std::string ini = dir + "/jxw.ini";
  std::ofstream(ini) << "[serial ports]\ncom2=/dev/pts/77\nCOM3=\n";
  TestSerialSystem base;
  base.paths[2] = "/dev/base-2";
  base.paths[3] = "/dev/base-3";
  std::optional<IniFile> settings{IniFile(ini)};
  TNamedSerialPorts named(base, [&](const std::string& key) {
    return settings ? settings->ReadString("Serial Ports", key, "") : std::string();
  });
  EXPECT_EQ(named.PortPath(2), "/dev/pts/77");
  // An empty entry, a number the settings do not name and no settings leave the base rule.
  EXPECT_EQ(named.PortPath(3), "/dev/base-3");
  EXPECT_EQ(named.PortPath(4), "/dev/jx-no-such-port-4");
  settings.reset();
  EXPECT_EQ(named.PortPath(2), "/dev/base-2");
  // The modem lines stay the base system's.
  int bits = 0;
  base.cts = true;
  EXPECT_TRUE(named.GetModemLines(-1, bits));
  EXPECT_EQ(bits, TIOCM_CTS);
}

TEST(ComPortUnit, TalksToTheSimulatedUnitInAnotherProcess) {
  if (!sim::UnitProcess::PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  sim::UnitProcess unit(std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit",
                        {"--mode", "icd-boot", "--core", "pic18", "--max-seconds", "60"});
  ASSERT_FALSE(unit.Path().empty());
  TPortTracker tracker;
  TestSerialSystem system;
  system.paths[4] = unit.Path();
  {
    TComPort port(tracker, system);
    port.SetPortNumber(4);
    port.SetBaudRate(250000);
    ASSERT_TRUE(port.Open(0));
    TCommHolder holder(jx::SystemClock::Instance());
    holder.CommDevice = &port;
    TPacketLink link(holder);
    TIcdCommands commands(link);
    EXPECT_EQ(link.ProbeFirmwareMode(), 0x90);
    EXPECT_TRUE(holder.StartedFromBootloader);
    EXPECT_EQ(commands.CmdGetFirmwareVersion(), "2.15");
    commands.CmdChangeBaudRate(115200, 1000);
    EXPECT_EQ(port.BaudRate(), 115200);
    commands.CmdWriteTargetROM(memdata{0x1000, {0xDE, 0xAD, 0xBE, 0xEF}, 0});
    EXPECT_EQ(commands.CmdReadTargetROM(0x1000, 4).Data, (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  }
  EXPECT_EQ(unit.Wait(), 0);
}

}  // namespace
}  // namespace jx::dbg
