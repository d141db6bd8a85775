// The USB driver as the USB transport sees it: the calls of a D2XX-style driver (device list,
// open by index, serial number or description, queue status, read, write, line settings,
// modem lines, purge, EEPROM), each returning a D2XX status. The library binds libftdi1 behind
// this interface (LibFtdiDriver); tests use a fake.
#pragma once

#include <cstdint>
#include <string>

namespace jx::dbg {

// Driver status values.
enum FtStatus : uint32_t {
  FT_OK = 0,
  FT_INVALID_HANDLE = 1,
  FT_DEVICE_NOT_FOUND = 2,
  FT_DEVICE_NOT_OPENED = 3,
  FT_IO_ERROR = 4,
  FT_INSUFFICIENT_RESOURCES = 5,
  FT_INVALID_PARAMETER = 6,
  FT_OTHER_ERROR = 18,
};

// "Invalid Handle.", "Device Not Found.", ... for status values 1-6, "Sucessful" for 0, else
// "ERROR CODE " and the number.
std::string FtStatusText(uint32_t status);

// Purge masks and open flags.
inline constexpr uint32_t FT_PURGE_RX = 1;
inline constexpr uint32_t FT_PURGE_TX = 2;
inline constexpr uint32_t FT_OPEN_BY_SERIAL_NUMBER = 1;
inline constexpr uint32_t FT_OPEN_BY_DESCRIPTION = 2;
// Modem status bits.
inline constexpr uint32_t FT_MODEM_CTS = 0x10;
inline constexpr uint32_t FT_MODEM_DSR = 0x20;

using FtHandle = int;
inline constexpr FtHandle kNoFtHandle = -1;

// The earliest form of the EEPROM's program data: ids and the four strings.
struct FtProgramData {
  uint16_t VendorId = 0;
  uint16_t ProductId = 0;
  std::string Manufacturer;    // at most 32 bytes
  std::string ManufacturerId;  // at most 16 bytes
  std::string Description;     // at most 64 bytes
  std::string SerialNumber;    // at most 16 bytes
};

class FtdiDriver {
 public:
  virtual ~FtdiDriver() = default;

  // The binding loaded and every call it needs resolved.
  virtual bool Available() const = 0;

  // Number of attached devices; the index of each call below counts in this list.
  virtual uint32_t ListCount(uint32_t& count) = 0;
  virtual uint32_t ListSerialNumber(uint32_t index, std::string& text) = 0;
  virtual uint32_t ListDescription(uint32_t index, std::string& text) = 0;

  virtual uint32_t Open(int index, FtHandle& handle) = 0;
  // FLAG: FT_OPEN_BY_SERIAL_NUMBER or FT_OPEN_BY_DESCRIPTION.
  virtual uint32_t OpenEx(const std::string& key, uint32_t flag, FtHandle& handle) = 0;
  virtual uint32_t Close(FtHandle handle) = 0;

  // Bytes received and waiting to be read.
  virtual uint32_t GetQueueStatus(FtHandle handle, uint32_t& rx_bytes) = 0;
  // Device health: fails with 1-4 when the device vanished or cannot be reached.
  virtual uint32_t GetStatus(FtHandle handle, uint32_t& rx_bytes, uint32_t& tx_bytes, uint32_t& events) = 0;
  virtual uint32_t Read(FtHandle handle, uint8_t* buffer, uint32_t size, uint32_t& got) = 0;
  virtual uint32_t Write(FtHandle handle, const uint8_t* buffer, uint32_t size, uint32_t& written) = 0;

  virtual uint32_t SetBaudRate(FtHandle handle, uint32_t rate) = 0;
  virtual uint32_t SetDivisor(FtHandle handle, uint16_t divisor) = 0;
  virtual uint32_t SetDataCharacteristics(FtHandle handle, uint8_t word_length, uint8_t stop_bits, uint8_t parity) = 0;
  virtual uint32_t SetFlowControl(FtHandle handle, uint16_t mode, uint8_t xon, uint8_t xoff) = 0;
  virtual uint32_t SetDtr(FtHandle handle, bool on) = 0;
  virtual uint32_t SetRts(FtHandle handle, bool on) = 0;
  virtual uint32_t GetModemStatus(FtHandle handle, uint32_t& status) = 0;
  virtual uint32_t SetBreak(FtHandle handle, bool on) = 0;
  virtual uint32_t Purge(FtHandle handle, uint32_t mask) = 0;
  virtual uint32_t SetTimeouts(FtHandle handle, uint32_t read_ms, uint32_t write_ms) = 0;
  virtual uint32_t ReadEeprom(FtHandle handle, FtProgramData& data) = 0;

  // The last status that was not FT_OK, and its text; shared by every user of the driver.
  uint32_t LastFtStatus = FT_OK;
  std::string LastFtErrorText;

  // Records STATUS when it is not FT_OK; true when it is. SITE names the call for a reader of
  // the code (the texts are not shown).
  bool Check(uint32_t status, const char* site) {
    if (status == FT_OK) return true;
    LastFtStatus = status;
    LastFtErrorText = FtStatusText(status);
    (void)site;
    return false;
  }
};

}  // namespace jx::dbg
