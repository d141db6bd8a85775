/*
 * Simulates a serial transport in memory, driven by an injected clock. Received bytes come from
 * direct feeds, from feeds scheduled for a later time and from an optional peer; Fill moves what
 * is due into the receive queue, and the reading methods call it as they need. Writes are recorded
 * for tests and passed to the peer, which also hears of line and baud rate changes.
 */
#include "debuglib/protocol/fake_transport.h"

#include <algorithm>

namespace jx::dbg {

void FakeTransport::Feed(const Bytes& bytes) { rx_.insert(rx_.end(), bytes.begin(), bytes.end()); }

void FakeTransport::FeedAt(const Bytes& bytes, int64_t at_ms) {
  scheduled_.emplace_back(at_ms, bytes);
  // A stable sort keeps feeds with the same time in the order they were given.
  std::stable_sort(scheduled_.begin(), scheduled_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

void FakeTransport::ClearWritten() {
  written_.clear();
  writes_.clear();
}

size_t FakeTransport::Pending() const {
  size_t n = rx_.size();
  // Scheduled bytes count even when their time has not come.
  for (const auto& item : scheduled_) n += item.second.size();
  return n;
}

bool FakeTransport::Open(int) {
  open_ = true;
  return true;
}

bool FakeTransport::Close() {
  if (!open_) return false;
  open_ = false;
  // Scheduled feeds survive a close and can still arrive after the next open.
  rx_.clear();
  return true;
}

bool FakeTransport::Reopen() { return Open(0); }

bool FakeTransport::GetCTS() {
  const int bits = peer_ ? peer_->ModemBits() : -1;
  // A negative value from the peer, or no peer, falls back to the level held in cts_.
  return bits >= 0 ? (bits & 0x10) != 0 : cts_;
}

void FakeTransport::SetBaudRate(int rate) {
  baud_rate_ = rate;
  if (peer_) peer_->LinesChanged(dtr_, rts_, baud_rate_);
}

void FakeTransport::Fill() {
  // Nothing arrives while closed; due feeds wait in the schedule.
  if (!open_) return;
  const int64_t now = clock_.NowMs();
  size_t due = 0;
  while (due < scheduled_.size() && scheduled_[due].first <= now) {
    Feed(scheduled_[due].second);
    ++due;
  }
  scheduled_.erase(scheduled_.begin(), scheduled_.begin() + static_cast<std::ptrdiff_t>(due));
  if (peer_) Feed(peer_->Collect());
}

int FakeTransport::Available(int n) {
  // Skips the refill when enough is queued. The result is the whole queue length, which can exceed
  // n.
  if (static_cast<int>(rx_.size()) < n) Fill();
  return static_cast<int>(rx_.size());
}

bool FakeTransport::HasData() {
  if (Available(1) > 0) return true;
  Fill();
  return !rx_.empty();
}

uint8_t FakeTransport::ReadByte() {
  if (!open_) return 0;
  Fill();
  if (rx_.empty()) return 0;
  const uint8_t b = rx_.front();
  rx_.pop_front();
  return b;
}

uint8_t FakeTransport::PeekByte(int i) {
  Fill();
  // Positions count from 1, so PeekByte(1) is the byte ReadByte would return next.
  if (i < 1 || static_cast<size_t>(i) > rx_.size()) return 0;
  return rx_[static_cast<size_t>(i - 1)];
}

void FakeTransport::WriteByte(uint8_t b) { WriteString(Bytes{b}); }

void FakeTransport::WriteString(const Bytes& bytes) {
  if (!open_ || bytes.empty()) return;
  written_.insert(written_.end(), bytes.begin(), bytes.end());
  // Keeps the boundaries between writes, which the flat written_ loses.
  writes_.push_back(bytes);
  if (peer_) peer_->HostWrote(bytes);
  if (OnWrite) OnWrite(bytes);
}

void FakeTransport::PurgeRx() {
  // What has arrived by now is discarded; bytes still on their way arrive later.
  Fill();
  rx_.clear();
}

void FakeTransport::SetDTR(bool on) {
  dtr_ = on;
  // Records each call, even one that leaves the level unchanged.
  dtr_history_.push_back(on);
  if (peer_) peer_->LinesChanged(dtr_, rts_, baud_rate_);
}

void FakeTransport::SetRTS(bool on) {
  rts_ = on;
  if (peer_) peer_->LinesChanged(dtr_, rts_, baud_rate_);
}

}  // namespace jx::dbg
