// The comm-device holder: the one transport of a connection, the injected clock and idle
// routine, the waits built on them (Delay, ReadCount), the link reset, and the flags the unit's
// announcements set. One holder belongs to one loaded library; nothing here is global.
#pragma once

#include <cstdint>
#include <functional>

#include "common/clock/jx_clock.h"
#include "debuglib/protocol/icd_bytes.h"
#include "debuglib/protocol/icd_transport.h"

namespace jx::dbg {

class TDebugLog;

class TCommHolder {
 public:
  static constexpr int DefaultTimeout = 1000;

  explicit TCommHolder(jx::Clock& clock) : clock_(clock) {}

  jx::Clock& Clock() { return clock_; }
  // The transport in use (not owned); none means no communication is established.
  TIcdTransport* CommDevice = nullptr;
  // The host's idle routine, called in every wait so that its windows stay alive.
  std::function<void()> Idle;
  // The communication log (not owned); none writes nothing.
  TDebugLog* Log = nullptr;

  // Bytes the link level has read since its current send or receive began.
  Bytes ReceivedBytes;
  uint8_t BootloaderRevision = 0;
  // The link is a serial port: a link reset also closes and reopens it.
  bool ReopenOnReset = false;
  bool IsKorvo = false;
  bool StartedFromBootloader = false;

  void CallIdle() {
    if (Idle) Idle();
  }
  // Waits MS milliseconds, calling the idle routine and sleeping 1 ms on each iteration.
  void Delay(int ms);
  // Waits until DEVICE has N bytes, then reads them; the count is tested at least once even
  // when the time has already run out. Success appends the bytes to ReceivedBytes; a time-out
  // (or N = 0) gives an empty result.
  Bytes ReadCount(TIcdTransport& device, int n, int timeout_ms);
  Bytes ReadCount(int n, int timeout_ms);
  void ClearReceivedBytes() { ReceivedBytes.clear(); }
  Bytes TakeReceivedBytes();
  // Resets the unit with a DTR pulse at 19200 baud (a serial port is closed and reopened
  // first); the unit then announces itself.
  void ResetLink();

  // The transport, or EICDException "No communication established" when there is none.
  TIcdTransport& Device();

  void LogHost(const Bytes& bytes);
  void LogUnit(const Bytes& bytes);
  void LogError(const std::string& text);

 private:
  jx::Clock& clock_;
};

}  // namespace jx::dbg
