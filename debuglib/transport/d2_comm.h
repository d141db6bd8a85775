// The USB transport: one debugger unit behind an FTDI USB chip, reached through the USB driver.
// Line settings are cached and re-applied at every open; every I/O operation first checks that
// the unit is still there and reopens it when it was unplugged or reset. Driver failures are
// recorded in the driver, never raised.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "debuglib/protocol/icd_transport.h"
#include "debuglib/transport/ftdi_driver.h"

namespace jx::dbg {

class TD2Comm final : public TIcdTransport {
 public:
  // Raises EicdvDriversNotFound "Unable to load FT2dxx Drivers" when DRIVER is not available.
  explicit TD2Comm(FtdiDriver& driver);
  ~TD2Comm() override;
  TD2Comm(const TD2Comm&) = delete;
  TD2Comm& operator=(const TD2Comm&) = delete;

  // Name of the configured port (set by the connection export); not used for opening.
  std::string PortName;
  // Called when the connection check could not bring a lost unit back, with the driver's text.
  std::function<void(const std::string& text)> OnConnectionLost;

  bool Open(int index) override;
  bool OpenBySerialNumber(const std::string& serial);
  bool OpenByDescription(const std::string& description);
  bool Close() override;
  bool Reopen() override;
  bool IsOpen() const override { return is_open_; }
  std::string LastErrorText() const override { return driver_.LastFtErrorText; }

  void SetBaudRate(int rate) override;
  int BaudRate() const override { return baud_rate_; }
  int Available(int n) override;
  bool HasData() override;
  uint8_t ReadByte() override;
  uint8_t PeekByte(int i) override;
  void WriteByte(uint8_t b) override;
  void WriteString(const Bytes& bytes) override;
  void PurgeRx() override;
  void PurgeTx() override;
  void SetDTR(bool on) override;
  void SetRTS(bool on) override;
  bool GetCTS() override;
  bool GetDSR() const { return dsr_; }

  // The other cached settings (kept at their initial values by the protocol layers).
  void SetDivisor(uint16_t divisor);
  void SetParity(uint8_t parity);
  void SetStopBits(uint8_t stop_bits);
  void SetWordLength(uint8_t word_length);
  void SetXon(uint8_t xon);
  void SetXoff(uint8_t xoff);
  void SetFlowControl(uint16_t mode);
  void SetReadTimeout(int ms);
  void SetWriteTimeout(int ms);
  void SetBreak(bool on);

  // How the last open chose the device: 0 by index, 1 by serial number, 2 by description.
  uint8_t OpenMode() const { return open_mode_; }
  int DeviceIndex() const { return device_index_; }

 private:
  bool FinishOpen(uint32_t status, FtHandle handle);
  void ReapplySettings();
  // Checks the unit is still there, reopening it when it vanished; false when not open.
  bool CheckConnection();
  void Fill();
  void MarkClosed();
  // Stores VALUE in FIELD after CALL succeeded (or at once while closed); see the setters.
  template <typename T, typename Call>
  void SetCached(T& field, T value, Call call);

  FtdiDriver& driver_;
  uint8_t open_mode_ = 0;
  int device_index_ = 0;
  std::string open_key_;
  int baud_rate_ = 0;
  FtHandle handle_ = kNoFtHandle;
  bool is_open_ = false;
  uint16_t divisor_ = 0;
  uint8_t parity_ = 0;
  uint8_t stop_bits_ = 0;
  uint8_t word_length_ = 0;
  uint8_t xon_ = 0;
  uint8_t xoff_ = 0;
  uint16_t flow_control_ = 0;
  bool dtr_ = false;
  bool rts_ = false;
  int read_timeout_ = 0;
  int write_timeout_ = 0;
  bool break_ = false;
  bool cts_ = false;
  bool dsr_ = false;
  // The last rate given; an open after Close applies it again.
  int last_rate_ = 0;
  std::deque<uint8_t> rx_buffer_;
  bool reconnecting_ = false;
};

}  // namespace jx::dbg
