/*
 * Carries bytes to and from a debugger unit through the FTDI driver and keeps the link alive
 * across unplugging. Reads, writes, purges and the CTS query first pass CheckConnection, which
 * asks the driver for its status and, on a lost link, closes the port, reopens it the same way as
 * before and calls the owner's handlers. Received bytes move from the driver's queue through Fill
 * into rx_buffer_, which ReadByte and PeekByte serve. Settings live in fields, so they can be
 * given while the port is closed; each successful open sends them all through ReapplySettings.
 */
#include "debuglib/transport/d2_comm.h"

#include <algorithm>
#include <vector>

#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg {
namespace {

// Upper bound on the bytes one Fill takes, and so on its temporary buffer; the rest stays queued
// in the driver for a later Fill.
constexpr uint32_t kMaxFill = 65536;

// Restores FLAG to false when the scope ends, also by an exception.
struct FlagScope {
  // Not made for nesting: an inner scope on the same flag would clear it too early.
  // CheckConnection therefore tests reconnecting_ before it makes one.
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  bool& flag_;
};

}  // namespace

// A code without a text of its own keeps its number, so 18 gives "ERROR CODE 18".
std::string FtStatusText(uint32_t status) {
  switch (status) {
    case FT_OK: return "Sucessful";
    case FT_INVALID_HANDLE: return "Invalid Handle.";
    case FT_DEVICE_NOT_FOUND: return "Device Not Found.";
    case FT_DEVICE_NOT_OPENED: return "Device Not Opened.";
    case FT_IO_ERROR: return "General IO Error.";
    case FT_INSUFFICIENT_RESOURCES: return "Insufficient Resources.";
    case FT_INVALID_PARAMETER: return "Invalid Parameter.";
    default: return "ERROR CODE " + std::to_string(status);
  }
}

// Throws when the driver is not available, so a constructed object can count on having one.
TD2Comm::TD2Comm(FtdiDriver& driver) : driver_(driver) {
  if (!driver_.Available()) throw EicdvDriversNotFound("Unable to load FT2dxx Drivers");
}

TD2Comm::~TD2Comm() { Close(); }

// Changes one cached setting. On a closed port the value is only stored, for the next open to
// send. On an open port an equal value costs no driver call, and a new one is stored only once
// CALL reports success, so the field keeps the last value the driver accepted.
template <typename T, typename Call>
void TD2Comm::SetCached(T& field, T value, Call call) {
  if (!is_open_) {
    field = value;
    return;
  }
  if (value == field) return;
  if (call()) field = value;
}

// --- Opening and closing -------------------------------------------------------------------

bool TD2Comm::FinishOpen(uint32_t status, FtHandle handle) {
  // Common end of the three ways to open. The handle is kept only on success, and bytes left from
  // an earlier connection are dropped before the settings go out.
  is_open_ = driver_.Check(status, "Unable to open");
  handle_ = is_open_ ? handle : kNoFtHandle;
  rx_buffer_.clear();
  if (is_open_) ReapplySettings();
  return is_open_;
}

// The mode and the index are stored before the driver is asked, so Reopen can repeat this open
// even if it fails now. The other two open methods do the same with open_key_.
bool TD2Comm::Open(int index) {
  if (is_open_) Close();
  open_mode_ = 0;
  device_index_ = index;
  FtHandle handle = kNoFtHandle;
  const uint32_t status = driver_.Open(index, handle);
  return FinishOpen(status, handle);
}

bool TD2Comm::OpenBySerialNumber(const std::string& serial) {
  if (is_open_) Close();
  open_mode_ = 1;
  open_key_ = serial;
  FtHandle handle = kNoFtHandle;
  const uint32_t status = driver_.OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, handle);
  return FinishOpen(status, handle);
}

bool TD2Comm::OpenByDescription(const std::string& description) {
  if (is_open_) Close();
  open_mode_ = 2;
  open_key_ = description;
  FtHandle handle = kNoFtHandle;
  const uint32_t status = driver_.OpenEx(description, FT_OPEN_BY_DESCRIPTION, handle);
  return FinishOpen(status, handle);
}

// Repeats the last open by the same route: 1 by serial number, 2 by description, otherwise by
// index.
bool TD2Comm::Reopen() {
  bool open = false;
  switch (open_mode_) {
    case 1: open = OpenBySerialNumber(open_key_); break;
    case 2: open = OpenByDescription(open_key_); break;
    default: open = Open(device_index_); break;
  }
  if (open) ReapplySettings();
  return open;
}

// Resets the state without asking the driver, so it also works when the handle is already dead.
// last_rate_ survives: after a session at 115200, baud_rate_ is -1 and ReapplySettings takes
// 115200 from last_rate_.
void TD2Comm::MarkClosed() {
  is_open_ = false;
  handle_ = kNoFtHandle;
  baud_rate_ = -1;
  rx_buffer_.clear();
}

// False when nothing was open or the driver refused; after a refusal the port still counts as open
// and keeps its handle.
bool TD2Comm::Close() {
  if (!is_open_) return false;
  if (!driver_.Check(driver_.Close(handle_), "Unable to close port")) return false;
  MarkClosed();
  return true;
}

void TD2Comm::ReapplySettings() {
  // The cache marks the rate unknown after Close; the unit still runs at the last rate given.
  if (baud_rate_ == -1) baud_rate_ = last_rate_;
  // Each value is replaced by one the setter cannot match, so every setting reaches the driver.
  const bool brk = break_;
  break_ = !brk;
  SetBreak(brk);
  const int rate = baud_rate_;
  baud_rate_ = -1;
  SetBaudRate(rate);
  const uint16_t divisor = divisor_;
  divisor_ = 0xFFFF;
  SetDivisor(divisor);
  // The driver takes word length, stop bits and parity in one call. Each is therefore put back
  // before the next is spoiled; spoiling all three first would send 0xFF for those still waiting.
  // The flow control mode with its XON and XOFF characters, and the two timeouts, follow the same
  // pattern.
  const uint8_t parity = parity_;
  parity_ = 0xFF;
  SetParity(parity);
  const uint8_t stop_bits = stop_bits_;
  stop_bits_ = 0xFF;
  SetStopBits(stop_bits);
  const uint8_t word_length = word_length_;
  word_length_ = 0xFF;
  SetWordLength(word_length);
  const uint8_t xon = xon_;
  xon_ = 0xFF;
  SetXon(xon);
  const uint8_t xoff = xoff_;
  xoff_ = 0xFF;
  SetXoff(xoff);
  const uint16_t flow = flow_control_;
  flow_control_ = 0xFFFF;
  SetFlowControl(flow);
  const bool dtr = dtr_;
  dtr_ = !dtr;
  SetDTR(dtr);
  const bool rts = rts_;
  rts_ = !rts;
  SetRTS(rts);
  const int read_timeout = read_timeout_;
  read_timeout_ = -1;
  SetReadTimeout(read_timeout);
  const int write_timeout = write_timeout_;
  write_timeout_ = -1;
  SetWriteTimeout(write_timeout);
}

// --- The connection check ------------------------------------------------------------------

bool TD2Comm::CheckConnection() {
  // Returns whether the port can be used. Statuses 1 to 4 (invalid handle, not found, not opened,
  // IO error) start a reconnect; 5 and 6 count as connected.
  if (!is_open_) return false;
  uint32_t rx = 0, tx = 0, events = 0;
  const uint32_t status = driver_.GetStatus(handle_, rx, tx, events);
  if (driver_.Check(status, "FT_GetStatus")) return true;
  // Resources or parameters: nothing a reopen would mend.
  if (status > FT_IO_ERROR) return true;
  // The reconnect handler talks through this transport; its own checks must not reconnect
  // again, or a flapping unit would recurse without end.
  if (reconnecting_) return is_open_;
  FlagScope scope(reconnecting_);
  // The unit was unplugged or reset: the old handle is gone whatever closing it reports.
  const int rate = baud_rate_;
  // Close leaves the port marked open when the driver refuses, so MarkClosed follows to force the
  // state. It also wipes the rate, which is why that was saved first and is put back for the
  // reopen to send.
  Close();
  MarkClosed();
  baud_rate_ = rate;
  if (Reopen()) {
    if (OnReconnect) {
      OnReconnect();
    } else {
      Reopen();
    }
  }
  // The reason to report is the failure met while reopening, not that of this last look.
  const std::string reason = driver_.LastFtErrorText;
  // If the reopen failed, the handle is kNoFtHandle here, so this status query fails too and the
  // loss is reported.
  if (!driver_.Check(driver_.GetStatus(handle_, rx, tx, events), "Connection Lost")) {
    if (OnConnectionLost) OnConnectionLost(reason);
  }
  return is_open_;
}

// --- Receiving -----------------------------------------------------------------------------

void TD2Comm::Fill() {
  if (!is_open_) return;
  uint32_t waiting = 0;
  if (!driver_.Check(driver_.GetQueueStatus(handle_, waiting), "FT_GetQueueStatus Failed") || waiting == 0) return;
  // Only as much as is already waiting is requested, so the read need not wait for its timeout.
  // With 100000 bytes waiting, 65536 are read now and 34464 stay in the driver.
  std::vector<uint8_t> chunk(std::min(waiting, kMaxFill));
  uint32_t got = 0;
  if (!driver_.Check(driver_.Read(handle_, chunk.data(), static_cast<uint32_t>(chunk.size()), got),
                     "Unable to read from HW")) {
    return;
  }
  // The count is capped at the chunk's size, so the copy stays inside the chunk whatever the
  // driver reports.
  rx_buffer_.insert(rx_buffer_.end(), chunk.begin(), chunk.begin() + std::min<uint32_t>(got, chunk.size()));
}

// Returns all that is buffered, which may be more or less than N. N only decides whether the
// driver is asked: with 10 bytes buffered, Available(4) returns 10 without a queue query.
int TD2Comm::Available(int n) {
  CheckConnection();
  if (static_cast<int>(rx_buffer_.size()) < n) Fill();
  return static_cast<int>(rx_buffer_.size());
}

bool TD2Comm::HasData() {
  if (Available(1) > 0) return true;
  // A second look catches a byte that arrived just after the first one.
  Fill();
  return !rx_buffer_.empty();
}

// Gives 0 when there is no data or no connection, which looks the same as a received 0; callers
// that must tell them apart ask Available or HasData first.
uint8_t TD2Comm::ReadByte() {
  if (!CheckConnection()) return 0;
  // Bytes already buffered come first whatever arrives meanwhile, so the driver is asked only
  // when the buffer is empty (each ask is a USB round trip).
  if (rx_buffer_.empty()) Fill();
  if (rx_buffer_.empty()) return 0;
  const uint8_t b = rx_buffer_.front();
  rx_buffer_.pop_front();
  return b;
}

uint8_t TD2Comm::PeekByte(int i) {
  CheckConnection();
  if (i < 1) return 0;
  if (rx_buffer_.size() < static_cast<size_t>(i)) Fill();
  if (rx_buffer_.size() < static_cast<size_t>(i)) return 0;
  return rx_buffer_[static_cast<size_t>(i - 1)];
}

// --- Sending and purging -------------------------------------------------------------------

void TD2Comm::WriteByte(uint8_t b) { WriteString(Bytes{b}); }

// Sends nothing on a closed or lost port, or for empty input; no result tells the caller.
void TD2Comm::WriteString(const Bytes& bytes) {
  if (!CheckConnection() || bytes.empty()) return;
  uint32_t written = 0;
  if (!driver_.Check(driver_.Write(handle_, bytes.data(), static_cast<uint32_t>(bytes.size()), written),
                     "Unable to write to device")) {
    return;
  }
  // A short write loses bytes of a frame: it counts as a driver failure.
  if (written != bytes.size()) driver_.Check(FT_IO_ERROR, "Unable to write to device");
}

// Both places are emptied, since bytes Fill has already fetched are out of the driver's reach. The
// local buffer is cleared even without a connection.
void TD2Comm::PurgeRx() {
  if (CheckConnection()) driver_.Check(driver_.Purge(handle_, FT_PURGE_RX), "Unable to purge buffer");
  rx_buffer_.clear();
}

void TD2Comm::PurgeTx() {
  if (CheckConnection()) driver_.Check(driver_.Purge(handle_, FT_PURGE_TX), "Unable to purge buffer");
}

// --- Modem lines and cached settings -------------------------------------------------------

bool TD2Comm::GetCTS() {
  // Without a connection or a valid answer, the last known state is returned.
  if (!CheckConnection()) return cts_;
  uint32_t status = 0;
  if (driver_.Check(driver_.GetModemStatus(handle_, status), "Error when getting modem status")) {
    cts_ = (status & FT_MODEM_CTS) != 0;
    dsr_ = (status & FT_MODEM_DSR) != 0;
  }
  return cts_;
}

void TD2Comm::SetDTR(bool on) {
  SetCached(dtr_, on, [&] { return driver_.Check(driver_.SetDtr(handle_, on), "Unable to set DTR"); });
}

void TD2Comm::SetRTS(bool on) {
  SetCached(rts_, on, [&] { return driver_.Check(driver_.SetRts(handle_, on), "Unable to set RTS"); });
}

void TD2Comm::SetBreak(bool on) {
  SetCached(break_, on, [&] { return driver_.Check(driver_.SetBreak(handle_, on), "Unable to set break"); });
}

// Unlike SetCached, this stores the rate whatever the driver answers. -1 means unknown and is kept
// out of last_rate_, so a real rate remains for the next open.
void TD2Comm::SetBaudRate(int rate) {
  if (is_open_ && rate != baud_rate_) {
    driver_.Check(driver_.SetBaudRate(handle_, static_cast<uint32_t>(rate)), "Unable to set baud rate");
  }
  baud_rate_ = rate;
  if (rate != -1) last_rate_ = rate;
}

void TD2Comm::SetDivisor(uint16_t divisor) {
  if (is_open_ && divisor != divisor_) driver_.Check(driver_.SetDivisor(handle_, divisor), "Unable to set divisor");
  divisor_ = divisor;
}

// The driver sets all three data characteristics together, so the two unchanged ones are sent
// again from their fields.
void TD2Comm::SetParity(uint8_t parity) {
  SetCached(parity_, parity, [&] {
    return driver_.Check(driver_.SetDataCharacteristics(handle_, word_length_, stop_bits_, parity),
                         "Unable to set device characteristics");
  });
}

void TD2Comm::SetStopBits(uint8_t stop_bits) {
  SetCached(stop_bits_, stop_bits, [&] {
    return driver_.Check(driver_.SetDataCharacteristics(handle_, word_length_, stop_bits, parity_),
                         "Unable to set device characteristics");
  });
}

void TD2Comm::SetWordLength(uint8_t word_length) {
  SetCached(word_length_, word_length, [&] {
    return driver_.Check(driver_.SetDataCharacteristics(handle_, word_length, stop_bits_, parity_),
                         "Unable to set device characteristics");
  });
}

void TD2Comm::SetXon(uint8_t xon) {
  SetCached(xon_, xon, [&] {
    return driver_.Check(driver_.SetFlowControl(handle_, flow_control_, xon, xoff_), "Unable to set flow control");
  });
}

void TD2Comm::SetXoff(uint8_t xoff) {
  SetCached(xoff_, xoff, [&] {
    return driver_.Check(driver_.SetFlowControl(handle_, flow_control_, xon_, xoff), "Unable to set flow control");
  });
}

void TD2Comm::SetFlowControl(uint16_t mode) {
  SetCached(flow_control_, mode, [&] {
    return driver_.Check(driver_.SetFlowControl(handle_, mode, xon_, xoff_), "Unable to set flow control");
  });
}

// The driver takes both timeouts in one call, so the write timeout goes along from its field.
// Negative values are sent as 0: with write_timeout_ at -1, SetReadTimeout(500) sends 500 and 0.
void TD2Comm::SetReadTimeout(int ms) {
  if (is_open_ && ms != read_timeout_) {
    driver_.Check(driver_.SetTimeouts(handle_, static_cast<uint32_t>(std::max(ms, 0)),
                                      static_cast<uint32_t>(std::max(write_timeout_, 0))),
                  "Unable to set read/write timeout");
  }
  read_timeout_ = ms;
}

void TD2Comm::SetWriteTimeout(int ms) {
  if (is_open_ && ms != write_timeout_) {
    driver_.Check(driver_.SetTimeouts(handle_, static_cast<uint32_t>(std::max(read_timeout_, 0)),
                                      static_cast<uint32_t>(std::max(ms, 0))),
                  "Unable to set read/write timeout");
  }
  write_timeout_ = ms;
}

}  // namespace jx::dbg
