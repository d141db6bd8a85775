/*
 * Waits for, collects and resets the byte stream of one transport, pumping the host's idle routine
 * meanwhile. ReadCount keeps a copy of what it reads in ReceivedBytes, and the no-response
 * exception later takes that record to show what did arrive. Access to the transport goes through
 * Device(), which throws when none is set; the exception's constructor tests the pointer itself,
 * so it can be built without one.
 */
#include "debuglib/protocol/comm_holder.h"

#include "debuglib/protocol/debug_log.h"
#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg {

void TCommHolder::Delay(int ms) {
  if (ms <= 0) return;
  const int64_t start = clock_.NowMs();
  while (clock_.NowMs() - start < ms) {
    CallIdle();
    clock_.SleepMs(1);
  }
}

Bytes TCommHolder::ReadCount(TIcdTransport& device, int n, int timeout_ms) {
  if (n <= 0) return {};
  const int64_t start = clock_.NowMs();
  for (;;) {
    CallIdle();
    if (device.Available(n) >= n) break;
    // On a time-out the bytes that did arrive stay in the device, so a later read or the drain in
    // EICDTAVNoRsp still finds them.
    if (clock_.NowMs() - start >= timeout_ms) return {};
    // The unit's bytes arrive in chunks; a 1 ms pause while none is there keeps the wait from
    // spinning a core and lets an injected clock move.
    clock_.SleepMs(1);
  }
  Bytes bytes;
  bytes.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) bytes.push_back(device.ReadByte());
  ReceivedBytes.insert(ReceivedBytes.end(), bytes.begin(), bytes.end());
  return bytes;
}

Bytes TCommHolder::ReadCount(int n, int timeout_ms) { return ReadCount(Device(), n, timeout_ms); }

Bytes TCommHolder::TakeReceivedBytes() {
  Bytes bytes;
  // The swap hands over the record and leaves the member empty, so the same bytes are not reported
  // twice.
  bytes.swap(ReceivedBytes);
  return bytes;
}

void TCommHolder::ResetLink() {
  TIcdTransport& device = Device();
  device.SetBaudRate(19200);
  device.PurgeTx();
  device.PurgeRx();
  if (ReopenOnReset) {
    device.Close();
    device.Open(0);
    Delay(100);
    device.SetDTR(false);
    Delay(100);
    // This purge comes while DTR is still low: it drops what the reopening brought in, yet cannot
    // discard what the unit sends after DTR rises.
    device.PurgeRx();
    device.SetDTR(true);
    return;
  }
  Delay(100);
  device.SetDTR(false);
  Delay(100);
  device.SetDTR(true);
}

TIcdTransport& TCommHolder::Device() {
  if (!CommDevice) throw EICDException("No communication established");
  return *CommDevice;
}

void TCommHolder::LogHost(const Bytes& bytes) {
  if (Log) Log->LogHost(bytes);
}

void TCommHolder::LogUnit(const Bytes& bytes) {
  if (Log) Log->LogUnit(bytes);
}

void TCommHolder::LogError(const std::string& text) {
  if (Log) Log->LogError(text);
}

// Lives here rather than with the other classes because it reads the transport.
EICDTAVNoRsp::EICDTAVNoRsp(const std::string& message, TCommHolder& holder)
    : EICDTAVLinkLevel(message) {
  // Gives bytes still on their way time to arrive before the drain.
  holder.Delay(100);
  Bytes drained;
  bool cut = false;
  if (holder.CommDevice) {
    TIcdTransport& device = *holder.CommDevice;
    while (device.HasData()) {
      drained.push_back(device.ReadByte());
      // Without this limit a unit that keeps sending would hold the loop for ever.
      if (static_cast<int>(drained.size()) >= kMaxDrained) {
        cut = true;
        break;
      }
    }
  }
  const Bytes recorded = holder.TakeReceivedBytes();
  std::string dump;
  // Recorded bytes were read before the drained ones, so this order shows them as they arrived.
  for (uint8_t b : recorded) dump += Hex2(b) + " ";
  for (uint8_t b : drained) dump += Hex2(b) + " ";
  if (cut) dump += "...";
  while (!dump.empty() && dump.back() == ' ') dump.pop_back();
  if (!dump.empty()) SetMessage(message + " Data in buffer: " + dump);
}

}  // namespace jx::dbg
