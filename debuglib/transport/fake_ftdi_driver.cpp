/*
 * Simulates the USB driver in memory, so the transport can be exercised without hardware. Open
 * ties a new handle to a device and its current plug generation, and later calls on that handle,
 * except Close, go through Reach, which decides whether the device still answers. Received bytes
 * travel from the peer into the handle's pending buffer during GetQueueStatus, and Read takes them
 * from there, so the queue must be polled before a read can return anything. Writes and line
 * changes reach the peer at once. Failures are only returned as a status; recording them through
 * Check is left to the caller.
 */
#include "debuglib/transport/fake_ftdi_driver.h"

#include <algorithm>

namespace jx::dbg {
namespace {

// Joins numbers with commas and no spaces, so {0, 0, 0} becomes "0,0,0". Tests compare these texts
// literally, so the format must not change.
std::string Args(std::initializer_list<long long> values) {
  std::string text;
  for (long long v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
  return text;
}

}  // namespace

// An unknown or closed handle gives FT_INVALID_HANDLE, a vanished device FT_DEVICE_NOT_FOUND. The
// returned pointer points into Devices, so it must not be kept across a resize of that vector.
FakeFtdiDevice* FakeFtdiDriver::Reach(FtHandle handle, uint32_t& status) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    status = FT_INVALID_HANDLE;
    return nullptr;
  }
  FakeFtdiDevice& device = Devices.at(it->second.device);
  // The generation keeps old handles dead after a replug. A handle opened at generation 0 fails
  // once Unplug has made it 1, even when Plugged is true again; only a new Open picks up the 1.
  if (!device.Plugged || generation_[it->second.device] != it->second.generation) {
    status = FT_DEVICE_NOT_FOUND;
    return nullptr;
  }
  status = FT_OK;
  return &device;
}

// The peer gets DTR, RTS and the rate together, whichever of them changed.
void FakeFtdiDriver::TellPeer(FakeFtdiDevice& device) {
  if (device.Peer) device.Peer->LinesChanged(device.Dtr, device.Rts, device.BaudRate);
}

// Unplugged devices are still counted, so the indexes of the others do not shift.
uint32_t FakeFtdiDriver::ListCount(uint32_t& count) {
  Record("ListCount()");
  count = static_cast<uint32_t>(Devices.size());
  return FT_OK;
}

uint32_t FakeFtdiDriver::ListSerialNumber(uint32_t index, std::string& text) {
  Record("ListSerialNumber(" + Args({index}) + ")");
  // Checked before the range, so with FailListingAt at 1, index 0 is listed and every higher index
  // gives FT_IO_ERROR. The test for >= 0 must come first, since -1 cast to unsigned would be a
  // huge index.
  if (FailListingAt >= 0 && index >= static_cast<uint32_t>(FailListingAt)) return FT_IO_ERROR;
  if (index >= Devices.size()) return FT_DEVICE_NOT_FOUND;
  text = Devices[index].SerialNumber;
  return FT_OK;
}

uint32_t FakeFtdiDriver::ListDescription(uint32_t index, std::string& text) {
  Record("ListDescription(" + Args({index}) + ")");
  if (FailListingAt >= 0 && index >= static_cast<uint32_t>(FailListingAt)) return FT_IO_ERROR;
  if (index >= Devices.size()) return FT_DEVICE_NOT_FOUND;
  text = Devices[index].Description;
  return FT_OK;
}

// An unplugged device is reported as not found even if it is also held by another program. On any
// failure HANDLE is left at kNoFtHandle.
uint32_t FakeFtdiDriver::Open(int index, FtHandle& handle) {
  Record("Open(" + Args({index}) + ")");
  handle = kNoFtHandle;
  if (index < 0 || static_cast<size_t>(index) >= Devices.size() || !Devices[index].Plugged) return FT_DEVICE_NOT_FOUND;
  if (Devices[index].HeldByOtherProgram) return FT_DEVICE_NOT_OPENED;
  // Numbers are not reused after Close, so a stale handle cannot come to mean a newer connection.
  handle = next_++;
  handles_[handle] = Handle{static_cast<size_t>(index), generation_[static_cast<size_t>(index)], {}};
  return FT_OK;
}

// The first device with a matching text decides the result: if it is unplugged or held, a later
// duplicate is not tried. A match also goes through Open, so Calls then shows both OpenEx and
// Open.
uint32_t FakeFtdiDriver::OpenEx(const std::string& key, uint32_t flag, FtHandle& handle) {
  Record("OpenEx(" + key + "," + Args({flag}) + ")");
  for (size_t i = 0; i < Devices.size(); ++i) {
    const std::string& text = flag == FT_OPEN_BY_SERIAL_NUMBER ? Devices[i].SerialNumber : Devices[i].Description;
    if (text == key) return Open(static_cast<int>(i), handle);
  }
  handle = kNoFtHandle;
  return FT_DEVICE_NOT_FOUND;
}

// Does not use Reach, so the handle of an unplugged device can still be released. Closing it a
// second time gives FT_INVALID_HANDLE.
uint32_t FakeFtdiDriver::Close(FtHandle handle) {
  Record("Close()");
  if (!handles_.erase(handle)) return FT_INVALID_HANDLE;
  return FT_OK;
}

uint32_t FakeFtdiDriver::GetQueueStatus(FtHandle handle, uint32_t& rx_bytes) {
  rx_bytes = 0;
  uint32_t status = FT_OK;
  FakeFtdiDevice* device = Reach(handle, status);
  // The data calls report a vanished device as FT_IO_ERROR, while GetStatus reports
  // FT_DEVICE_NOT_FOUND for the same state.
  if (!device) return status == FT_DEVICE_NOT_FOUND ? FT_IO_ERROR : status;
  Bytes& pending = handles_[handle].pending;
  // Collecting adds to what earlier polls left unread, so the count covers old and new bytes in
  // order of arrival.
  if (device->Peer) {
    const Bytes more = device->Peer->Collect();
    pending.insert(pending.end(), more.begin(), more.end());
  }
  rx_bytes = static_cast<uint32_t>(pending.size());
  return FT_OK;
}

// Only the returned status carries information; the three counters are always 0, even with bytes
// pending.
uint32_t FakeFtdiDriver::GetStatus(FtHandle handle, uint32_t& rx_bytes, uint32_t& tx_bytes, uint32_t& events) {
  rx_bytes = tx_bytes = events = 0;
  uint32_t status = FT_OK;
  Reach(handle, status);
  return status;
}

// Takes only what a poll has already moved into pending and never waits. Asking for 10 bytes with
// 3 pending gives 3, and with none pending it succeeds with 0.
uint32_t FakeFtdiDriver::Read(FtHandle handle, uint8_t* buffer, uint32_t size, uint32_t& got) {
  got = 0;
  uint32_t status = FT_OK;
  if (!Reach(handle, status)) return status == FT_DEVICE_NOT_FOUND ? FT_IO_ERROR : status;
  Bytes& pending = handles_[handle].pending;
  got = std::min<uint32_t>(size, static_cast<uint32_t>(pending.size()));
  std::copy(pending.begin(), pending.begin() + got, buffer);
  pending.erase(pending.begin(), pending.begin() + got);
  return FT_OK;
}

// A write is accepted whole and kept as one entry in Writes. The peer sees it before this returns,
// so an answer it prepares at once is there for the next GetQueueStatus.
uint32_t FakeFtdiDriver::Write(FtHandle handle, const uint8_t* buffer, uint32_t size, uint32_t& written) {
  written = 0;
  uint32_t status = FT_OK;
  FakeFtdiDevice* device = Reach(handle, status);
  if (!device) return status == FT_DEVICE_NOT_FOUND ? FT_IO_ERROR : status;
  const Bytes bytes(buffer, buffer + size);
  device->Writes.push_back(bytes);
  if (device->Peer) device->Peer->HostWrote(bytes);
  written = size;
  return FT_OK;
}

uint32_t FakeFtdiDriver::SetBaudRate(FtHandle handle, uint32_t rate) {
  Record("SetBaudRate(" + Args({rate}) + ")");
  uint32_t status = FT_OK;
  FakeFtdiDevice* device = Reach(handle, status);
  if (!device) return status;
  // Accepts 1 to 3000000. A refused rate leaves the device and the peer as they were, though the
  // attempt is already in Calls.
  if (rate == 0 || rate > 3000000) return FT_INVALID_PARAMETER;
  device->BaudRate = static_cast<int>(rate);
  TellPeer(*device);
  return FT_OK;
}

// The divisor is not stored; a test can see it only in Calls. The same holds for data
// characteristics, flow control and timeouts.
uint32_t FakeFtdiDriver::SetDivisor(FtHandle handle, uint16_t divisor) {
  Record("SetDivisor(" + Args({divisor}) + ")");
  uint32_t status = FT_OK;
  Reach(handle, status);
  return status;
}

uint32_t FakeFtdiDriver::SetDataCharacteristics(FtHandle handle, uint8_t word_length, uint8_t stop_bits,
                                                uint8_t parity) {
  Record("SetDataCharacteristics(" + Args({word_length, stop_bits, parity}) + ")");
  uint32_t status = FT_OK;
  Reach(handle, status);
  return status;
}

uint32_t FakeFtdiDriver::SetFlowControl(FtHandle handle, uint16_t mode, uint8_t xon, uint8_t xoff) {
  Record("SetFlowControl(" + Args({mode, xon, xoff}) + ")");
  uint32_t status = FT_OK;
  Reach(handle, status);
  return status;
}

uint32_t FakeFtdiDriver::SetDtr(FtHandle handle, bool on) {
  Record(on ? "SetDtr()" : "ClrDtr()");
  uint32_t status = FT_OK;
  FakeFtdiDevice* device = Reach(handle, status);
  if (!device) return status;
  device->Dtr = on;
  TellPeer(*device);
  return FT_OK;
}

uint32_t FakeFtdiDriver::SetRts(FtHandle handle, bool on) {
  Record(on ? "SetRts()" : "ClrRts()");
  uint32_t status = FT_OK;
  FakeFtdiDevice* device = Reach(handle, status);
  if (!device) return status;
  device->Rts = on;
  TellPeer(*device);
  return FT_OK;
}

uint32_t FakeFtdiDriver::GetModemStatus(FtHandle handle, uint32_t& bits) {
  Record("GetModemStatus()");
  bits = 0;
  uint32_t status = FT_OK;
  FakeFtdiDevice* device = Reach(handle, status);
  if (!device) return status;
  bits = device->ModemStatus;
  if (device->Peer) {
    const int peer_bits = device->Peer->ModemBits();
    // A peer that answers 0 or more replaces the device's ModemStatus, so 0 means all lines off. A
    // negative answer leaves ModemStatus in force.
    if (peer_bits >= 0) bits = static_cast<uint32_t>(peer_bits);
  }
  return FT_OK;
}

// The break state is kept on the device but not passed to the peer.
uint32_t FakeFtdiDriver::SetBreak(FtHandle handle, bool on) {
  Record(on ? "SetBreakOn()" : "SetBreakOff()");
  uint32_t status = FT_OK;
  FakeFtdiDevice* device = Reach(handle, status);
  if (!device) return status;
  device->Break = on;
  return FT_OK;
}

uint32_t FakeFtdiDriver::Purge(FtHandle handle, uint32_t mask) {
  Record("Purge(" + Args({mask}) + ")");
  uint32_t status = FT_OK;
  FakeFtdiDevice* device = Reach(handle, status);
  if (!device) return status;
  // Only the receive bit has an effect, because writes are delivered at once and leave nothing to
  // purge. Both places must be emptied: the peer's waiting bytes and those already moved into
  // pending.
  if (mask & FT_PURGE_RX) {
    // What has arrived by now is discarded; bytes still on their way arrive later.
    if (device->Peer) device->Peer->Collect();
    handles_[handle].pending.clear();
  }
  return FT_OK;
}

uint32_t FakeFtdiDriver::SetTimeouts(FtHandle handle, uint32_t read_ms, uint32_t write_ms) {
  Record("SetTimeouts(" + Args({read_ms, write_ms}) + ")");
  uint32_t status = FT_OK;
  Reach(handle, status);
  return status;
}

// DATA is overwritten only on success.
uint32_t FakeFtdiDriver::ReadEeprom(FtHandle handle, FtProgramData& data) {
  Record("ReadEeprom()");
  uint32_t status = FT_OK;
  FakeFtdiDevice* device = Reach(handle, status);
  if (!device) return status;
  data = device->Eeprom;
  return FT_OK;
}

}  // namespace jx::dbg
