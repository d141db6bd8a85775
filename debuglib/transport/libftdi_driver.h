// The USB driver on libftdi1, loaded with dlopen when the debugger library loads: the library
// counts as available only when it loaded and every call resolved. Device indexes count in one
// list of the unit maker's product ids followed by the other FTDI devices libftdi finds.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "debuglib/transport/ftdi_driver.h"

struct ftdi_context;
struct ftdi_device_list;
struct libusb_device;

namespace jx::dbg {

class LibFtdiDriver final : public FtdiDriver {
 public:
  static constexpr const char* kDefaultLibrary = "libftdi1.so.2";
  // Latency of the chip's receive timer: how long a read that finds nothing waits at most.
  static constexpr int kLatencyMs = 2;

  explicit LibFtdiDriver(const std::string& library = kDefaultLibrary);
  ~LibFtdiDriver() override;
  LibFtdiDriver(const LibFtdiDriver&) = delete;
  LibFtdiDriver& operator=(const LibFtdiDriver&) = delete;

  bool Available() const override { return api_ != nullptr; }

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

  struct Api;

 private:
  struct Device {
    ftdi_context* context = nullptr;
    std::vector<uint8_t> pending;  // read from the chip, not yet handed out
    uint32_t lost = FT_OK;         // set when a transfer failed: the unit may be gone
    uint8_t word_length = 8, stop_bits = 0, parity = 0;
    bool brk = false;
  };

  Device* Find(FtHandle handle);
  uint32_t Adopt(ftdi_context* context, FtHandle& handle);
  uint32_t ApplyLine(Device& device);
  void FreeList();

  void* library_ = nullptr;
  Api* api_ = nullptr;
  ftdi_context* list_context_ = nullptr;
  std::vector<ftdi_device_list*> lists_;
  std::vector<libusb_device*> devices_;
  std::map<FtHandle, Device> handles_;
  FtHandle next_handle_ = 1;
};

}  // namespace jx::dbg
