// A USB driver for tests: attached devices with their ids, EEPROM strings and state (held by
// another program, unplugged), each optionally wired to a peer that stands for the unit behind
// it. Every driver call is recorded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "debuglib/protocol/fake_transport.h"
#include "debuglib/transport/ftdi_driver.h"

namespace jx::dbg {

struct FakeFtdiDevice {
  std::string SerialNumber = "FT000001";
  std::string Description = "TAV ICD-V40";  // as the device list gives it
  FtProgramData Eeprom{0x0403, 0xF9D0, "TAV", "TV", "TAV ICD-V40", "FT000001"};
  bool HeldByOtherProgram = false;  // opening fails
  bool Plugged = true;
  uint32_t ModemStatus = 0;
  FakeTransportPeer* Peer = nullptr;  // the unit behind the chip; none swallows the bytes
  // Line state the host set.
  bool Dtr = false;
  bool Rts = false;
  int BaudRate = 0;
  bool Break = false;
  std::vector<Bytes> Writes;
};

class FakeFtdiDriver final : public FtdiDriver {
 public:
  std::vector<FakeFtdiDevice> Devices;
  bool Loaded = true;
  // Listing fails from this index on (-1: never).
  int FailListingAt = -1;
  // Every call, as "Name(arguments)".
  std::vector<std::string> Calls;
  int OpenHandles() const { return static_cast<int>(handles_.size()); }

  // Unplugs device INDEX: its handles fail from now on; PlugIn brings it back.
  void Unplug(size_t index) { Devices.at(index).Plugged = false; ++generation_[index]; }
  void PlugIn(size_t index) { Devices.at(index).Plugged = true; }

  bool Available() const override { return Loaded; }
  uint32_t ListCount(uint32_t& count) override;
  uint32_t ListSerialNumber(uint32_t index, std::string& text) override;
  uint32_t ListDescription(uint32_t index, std::string& text) override;
  uint32_t Open(int index, FtHandle& handle) override;
  uint32_t OpenEx(const std::string& key, uint32_t flag, FtHandle& handle) override;
  uint32_t Close(FtHandle handle) override;
  uint32_t GetQueueStatus(FtHandle handle, uint32_t& rx_bytes) override;
  uint32_t GetStatus(FtHandle handle, uint32_t& rx_bytes, uint32_t& tx_bytes, uint32_t& events) override;
  uint32_t Read(FtHandle handle, uint8_t* buffer, uint32_t size, uint32_t& got) override;
  uint32_t Write(FtHandle handle, const uint8_t* buffer, uint32_t size, uint32_t& written) override;
  uint32_t SetBaudRate(FtHandle handle, uint32_t rate) override;
  uint32_t SetDivisor(FtHandle handle, uint16_t divisor) override;
  uint32_t SetDataCharacteristics(FtHandle handle, uint8_t word_length, uint8_t stop_bits, uint8_t parity) override;
  uint32_t SetFlowControl(FtHandle handle, uint16_t mode, uint8_t xon, uint8_t xoff) override;
  uint32_t SetDtr(FtHandle handle, bool on) override;
  uint32_t SetRts(FtHandle handle, bool on) override;
  uint32_t GetModemStatus(FtHandle handle, uint32_t& status) override;
  uint32_t SetBreak(FtHandle handle, bool on) override;
  uint32_t Purge(FtHandle handle, uint32_t mask) override;
  uint32_t SetTimeouts(FtHandle handle, uint32_t read_ms, uint32_t write_ms) override;
  uint32_t ReadEeprom(FtHandle handle, FtProgramData& data) override;

 private:
  struct Handle {
    size_t device;
    int generation;
    Bytes pending;
  };
  // The open device of HANDLE; STATUS says why there is none.
  FakeFtdiDevice* Reach(FtHandle handle, uint32_t& status);
  void Record(const std::string& call) { Calls.push_back(call); }
  void TellPeer(FakeFtdiDevice& device);

  std::map<FtHandle, Handle> handles_;
  std::map<size_t, int> generation_;
  FtHandle next_ = 100;
};

}  // namespace jx::dbg
