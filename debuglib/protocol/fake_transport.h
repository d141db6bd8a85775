// An in-process transport for tests: what the host writes goes to a peer (a simulated unit or
// a test script), and what the peer or the test feeds becomes readable, at once or from a
// given time on the injected clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/clock/jx_clock.h"
#include "debuglib/protocol/icd_transport.h"

namespace jx::dbg {

// The other end of a FakeTransport.
class FakeTransportPeer {
 public:
  virtual ~FakeTransportPeer() = default;
  // Bytes the host wrote.
  virtual void HostWrote(const Bytes& bytes) = 0;
  // Bytes the peer has ready for the host now (called whenever the host looks for data).
  virtual Bytes Collect() = 0;
  // The host changed its modem lines or the line rate.
  virtual void LinesChanged(bool dtr, bool rts, int baud_rate) {}
  // The peer's modem status bits as the host reads them (0x10 CTS); -1: the transport's own.
  virtual int ModemBits() { return -1; }
};

class FakeTransport final : public TIcdTransport {
 public:
  explicit FakeTransport(jx::Clock& clock) : clock_(clock) {}

  void SetPeer(FakeTransportPeer* peer) { peer_ = peer; }
  // Bytes readable at once.
  void Feed(const Bytes& bytes);
  // Bytes readable once the clock reaches AT_MS.
  void FeedAt(const Bytes& bytes, int64_t at_ms);
  // Called with each write of the host, after it was recorded (a test's scripted answers).
  std::function<void(const Bytes&)> OnWrite;

  // Everything the host wrote, and each write separately.
  const Bytes& Written() const { return written_; }
  const std::vector<Bytes>& Writes() const { return writes_; }
  void ClearWritten();
  // Bytes not yet read by the host.
  size_t Pending() const;
  bool Dtr() const { return dtr_; }
  bool Rts() const { return rts_; }
  // The DTR states in the order the host set them.
  const std::vector<bool>& DtrHistory() const { return dtr_history_; }
  void SetCts(bool on) { cts_ = on; }

  bool Open(int index) override;
  bool Close() override;
  bool Reopen() override;
  bool IsOpen() const override { return open_; }
  std::string LastErrorText() const override { return open_ ? "" : "Device Not Opened."; }
  void SetBaudRate(int rate) override;
  int BaudRate() const override { return baud_rate_; }
  int Available(int n) override;
  bool HasData() override;
  uint8_t ReadByte() override;
  uint8_t PeekByte(int i) override;
  void WriteByte(uint8_t b) override;
  void WriteString(const Bytes& bytes) override;
  void PurgeRx() override;
  void PurgeTx() override {}
  void SetDTR(bool on) override;
  void SetRTS(bool on) override;
  bool GetCTS() override;

 private:
  void Fill();

  jx::Clock& clock_;
  FakeTransportPeer* peer_ = nullptr;
  bool open_ = true;
  int baud_rate_ = 19200;
  bool dtr_ = true;
  bool rts_ = false;
  bool cts_ = false;
  std::vector<bool> dtr_history_;
  std::deque<uint8_t> rx_;
  std::vector<std::pair<int64_t, Bytes>> scheduled_;
  Bytes written_;
  std::vector<Bytes> writes_;
};

}  // namespace jx::dbg
