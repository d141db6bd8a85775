/*
 * Moves bytes between a terminal descriptor and the queue rx_. Fill drains what the descriptor
 * holds, and the reading methods then serve from the queue without waiting for more. Writes go
 * straight to the descriptor. While closed, reads find an empty queue and writes drop their bytes.
 */
#include "debuglib/sim/fd_transport.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace jx::dbg::sim {

bool FdTransport::Open(int) {
  if (fd_ >= 0) return true;
  fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    error_ = std::string("Cannot open ") + path_ + ": " + std::strerror(errno);
    return false;
  }
  termios tio{};
  if (tcgetattr(fd_, &tio) == 0) {
    cfmakeraw(&tio);
    // With both at zero a read returns at once even when nothing waits.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &tio);
  }
  return true;
}

bool FdTransport::Close() {
  if (fd_ < 0) return false;
  close(fd_);
  fd_ = -1;
  rx_.clear();
  return true;
}

void FdTransport::Fill() {
  if (fd_ < 0) return;
  uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    rx_.insert(rx_.end(), buffer, buffer + n);
  }
}

int FdTransport::Available(int n) {
  if (static_cast<int>(rx_.size()) < n) Fill();
  return static_cast<int>(rx_.size());
}

bool FdTransport::HasData() {
  if (Available(1) > 0) return true;
  Fill();
  return !rx_.empty();
}

uint8_t FdTransport::ReadByte() {
  Fill();
  if (rx_.empty()) return 0;
  const uint8_t b = rx_.front();
  rx_.pop_front();
  return b;
}

uint8_t FdTransport::PeekByte(int i) {
  Fill();
  // Positions count from 1, so PeekByte(1) is what ReadByte would take next.
  if (i < 1 || static_cast<size_t>(i) > rx_.size()) return 0;
  return rx_[static_cast<size_t>(i - 1)];
}

void FdTransport::WriteString(const Bytes& bytes) {
  if (fd_ < 0) return;
  size_t sent = 0;
  int idle_rounds = 0;
  // Gives up after 1000 rounds in a row without progress, about one second; an accepted byte
  // restarts the count.
  while (sent < bytes.size() && idle_rounds < 1000) {
    const ssize_t n = write(fd_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      idle_rounds = 0;
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      error_ = std::string("Cannot write to ") + path_ + ": " + std::strerror(errno);
      return;
    } else {
      ++idle_rounds;
      usleep(1000);
    }
  }
}

void FdTransport::PurgeRx() {
  // Drops input the terminal still holds; the queue has only what Fill took.
  if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
  rx_.clear();
}

}  // namespace jx::dbg::sim
