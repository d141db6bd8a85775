// The serial transport: a debugger unit on a serial port, through termios in raw mode with
// reads that return at once. Port numbers ("COM" numbers) name serial devices through the
// serial system; a port name must resolve to a terminal device under /dev, so a name from a
// settings file can open nothing else. The port tracker remembers which port numbers this
// library holds, so that they still count as available. Failures raise TComException.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "debuglib/protocol/icd_transport.h"

namespace jx::dbg {

class TComException : public std::runtime_error {
 public:
  explicit TComException(const std::string& message) : std::runtime_error(message) {}
};

// Port numbers 0 to 99 this library holds open, and the devices it holds open under any name
// (a port number, a device path, a link to it), by device number.
class TPortTracker {
 public:
  static constexpr int kPorts = 100;
  bool IsHeld(int port) const { return port >= 0 && port < kPorts && held_[static_cast<size_t>(port)]; }
  void Hold(int port) { Set(port, true); }
  void Release(int port) { Set(port, false); }
  bool HoldsDevice(uint64_t device) const { return std::find(devices_.begin(), devices_.end(), device) != devices_.end(); }
  void HoldDevice(uint64_t device) { devices_.push_back(device); }
  void ReleaseDevice(uint64_t device) {
    const auto found = std::find(devices_.begin(), devices_.end(), device);
    if (found != devices_.end()) devices_.erase(found);
  }

 private:
  void Set(int port, bool held) {
    if (port >= 0 && port < kPorts) held_[static_cast<size_t>(port)] = held;
  }
  std::array<bool, kPorts> held_{};
  std::vector<uint64_t> devices_;
};

// The system side of serial ports: how a port number names a device, and the modem-line calls
// (pseudo-terminals used in tests have no modem lines).
class TSerialSystem {
 public:
  virtual ~TSerialSystem() = default;
  // The device of port NUMBER: /dev/ttyUSB<n-1> when it exists, else /dev/ttyACM<n-1> when it
  // exists, else /dev/ttyS<n-1>; empty for numbers below 1.
  virtual std::string PortPath(int number);
  // LINE: TIOCM_DTR or TIOCM_RTS. A pseudo-terminal has no modem lines: changing one does
  // nothing there, and it reads none.
  virtual bool SetModemLine(int fd, int line, bool on);
  virtual bool GetModemLines(int fd, int& bits);
  static TSerialSystem& Default();
};

// Port numbers as the settings name them: the settings file's [Serial Ports] "COM<n>" gives the
// device of port n (a pseudo-terminal, a port under another name); a number it does not name is
// the base system's. The settings file is looked up at each call, so a changed file counts at once.
class TNamedSerialPorts final : public TSerialSystem {
 public:
  // NAMED gives the settings' [Serial Ports] value of a key "COM<n>" (empty: none).
  TNamedSerialPorts(TSerialSystem& base, std::function<std::string(const std::string& key)> named)
      : base_(base), named_(std::move(named)) {}
  std::string PortPath(int number) override;
  bool SetModemLine(int fd, int line, bool on) override { return base_.SetModemLine(fd, line, on); }
  bool GetModemLines(int fd, int& bits) override { return base_.GetModemLines(fd, bits); }

 private:
  TSerialSystem& base_;
  std::function<std::string(const std::string& key)> named_;
};

// Opens PATH for reading and writing, exclusively, without becoming its controlling terminal;
// -1 when it cannot be opened, is not a terminal device under /dev, or another program holds it
// (REASON, when given, then says which: the system's own text where it gave one).
int OpenSerialDevice(const std::string& path, std::string* reason = nullptr);
// False for a port number below 1. True when the tracker holds PORT or the device PORT names (under whatever name the library
// opened it: it is never opened a second time, which a unit on a terminal takes for a reset), or
// the device of PORT can be opened exclusively (it is closed again at once).
bool IsComPortAvailable(int port, const TPortTracker& tracker, TSerialSystem& system = TSerialSystem::Default());

class TComPort final : public TIcdTransport {
 public:
  static constexpr int kRingSize = 4097;

  explicit TComPort(TPortTracker& tracker, TSerialSystem& system = TSerialSystem::Default());
  ~TComPort() override;
  TComPort(const TComPort&) = delete;
  TComPort& operator=(const TComPort&) = delete;

  void SetOpen(bool open);
  void SetPortName(const std::string& name);
  const std::string& PortName() const { return port_name_; }
  void SetPortNumber(int number);
  // The port number the name came from; 0 for a name given directly.
  int PortNumber() const { return port_number_; }
  bool Dtr() const { return dtr_; }
  bool Rts() const { return rts_; }
  int Buffered() const { return count_; }

  // The transport contract. Open and Reopen open the configured port (INDEX is not used).
  bool Open(int index) override;
  bool Close() override;
  bool Reopen() override;
  bool IsOpen() const override { return is_open_; }
  std::string LastErrorText() const override { return last_error_; }
  void SetBaudRate(int rate) override;
  int BaudRate() const override { return baud_rate_; }
  int Available(int n) override;
  bool HasData() override { return Available(1) != 0; }
  uint8_t ReadByte() override;
  uint8_t PeekByte(int i) override;
  void WriteByte(uint8_t b) override;
  void WriteString(const Bytes& bytes) override;
  void PurgeRx() override;
  void PurgeTx() override;
  void SetDTR(bool on) override;
  void SetRTS(bool on) override;
  bool GetCTS() override;

 private:
  [[noreturn]] void Raise(const std::string& message);
  void RequireOpen();
  void Fill();
  // Writes all of BYTES, waiting for room while the port takes them; the number written.
  size_t WriteAll(const uint8_t* bytes, size_t size);
  bool ApplyLineSettings(bool keep_state);

  TPortTracker& tracker_;
  TSerialSystem& system_;
  bool is_open_ = false;
  std::string port_name_;
  int port_number_ = 1;
  bool dtr_ = false;
  bool rts_ = false;
  int baud_rate_ = 19200;
  std::array<uint8_t, kRingSize> ring_{};
  int head_ = 0;
  int count_ = 0;
  int fd_ = -1;
  // The device number of the open port, which the tracker holds.
  uint64_t device_ = 0;
  std::string last_error_;
};

}  // namespace jx::dbg
