// A transport over a terminal device opened by path, in raw mode with non-blocking reads; test
// infrastructure for talking to a simulated unit served on a pseudo-terminal. Modem lines a
// pseudo-terminal lacks are ignored.
#pragma once

#include <deque>
#include <string>
#include <utility>

#include "debuglib/protocol/icd_transport.h"

namespace jx::dbg::sim {

class FdTransport final : public TIcdTransport {
 public:
  explicit FdTransport(std::string path) : path_(std::move(path)) {}
  ~FdTransport() override { Close(); }

  bool Open(int index) override;
  bool Close() override;
  bool Reopen() override { return Open(0); }
  bool IsOpen() const override { return fd_ >= 0; }
  std::string LastErrorText() const override { return error_; }
  void SetBaudRate(int rate) override { baud_rate_ = rate; }
  int BaudRate() const override { return baud_rate_; }
  int Available(int n) override;
  bool HasData() override;
  uint8_t ReadByte() override;
  uint8_t PeekByte(int i) override;
  void WriteByte(uint8_t b) override { WriteString(Bytes{b}); }
  void WriteString(const Bytes& bytes) override;
  void PurgeRx() override;
  void PurgeTx() override {}
  void SetDTR(bool) override {}
  void SetRTS(bool) override {}
  bool GetCTS() override { return false; }

 private:
  void Fill();

  std::string path_;
  int fd_ = -1;
  int baud_rate_ = 19200;
  std::string error_;
  std::deque<uint8_t> rx_;
};

}  // namespace jx::dbg::sim
