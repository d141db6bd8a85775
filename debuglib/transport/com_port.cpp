/*
 * Drives a serial line through termios and keeps received bytes in a ring buffer that the read
 * methods share. SetOpen is the centre of it: opening, closing, reopening and port changes go
 * through it, and it keeps the port tracker in step with the descriptor. OpenSerialDevice does the
 * checks and the locking, both for a real open and for the availability probe. Failures in
 * TComPort methods mostly leave through Raise, which records the message and throws.
 */
#include "debuglib/transport/com_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "debuglib/transport/serial_rate.h"

namespace jx::dbg {
namespace {

// How long a write may wait for room in the port's output queue.
constexpr int kWriteWaitMs = 2000;

// B0 means that termios has no constant for the rate; ApplyLineSettings then goes through
// SetArbitraryRate.
speed_t StandardRate(int rate) {
  switch (rate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    default: return B0;
  }
}

// True when PATH names a file under /dev once every link is followed.
bool UnderDev(const std::string& path) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return false;
  return std::string(resolved).rfind("/dev/", 0) == 0;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

// Port 3 is /dev/ttyUSB2 if that exists, else /dev/ttyACM2, else /dev/ttyS2, which is returned
// without a check that it exists.
std::string TSerialSystem::PortPath(int number) {
  if (number < 1) return {};
  const std::string n = std::to_string(number - 1);
  for (const char* family : {"/dev/ttyUSB", "/dev/ttyACM"}) {
    if (Exists(family + n)) return family + n;
  }
  return "/dev/ttyS" + n;
}

namespace {

// A pseudo-terminal (a serial line bridged by a program, such as a terminal server's) carries no
// modem lines; the kernel refuses the modem-line calls on it.
bool IsPseudoTerminal(int fd) {
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned major_number = major(st.st_rdev);
  // Linux gives the device majors 136 to 143 to the slave ends of Unix 98 pseudo-terminals.
  return major_number >= 136 && major_number <= 143;
}

}  // namespace

bool TSerialSystem::SetModemLine(int fd, int line, bool on) {
  if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
  // A refusal on a pseudo-terminal counts as success, so that opening a bridged line does not fail
  // when DTR is set. Other errors stay failures.
  return (errno == ENOTTY || errno == EINVAL) && IsPseudoTerminal(fd);
}

bool TSerialSystem::GetModemLines(int fd, int& bits) {
  if (ioctl(fd, TIOCMGET, &bits) == 0) return true;
  if ((errno != ENOTTY && errno != EINVAL) || !IsPseudoTerminal(fd)) return false;
  // With no modem lines to read, all of them are reported as off, so GetCTS gives false.
  bits = 0;
  return true;
}

std::string TNamedSerialPorts::PortPath(int number) {
  if (number >= 1 && named_) {
    // A name configured for "COM3" wins over the search by number; an empty answer falls back to
    // the base system.
    const std::string named = named_("COM" + std::to_string(number));
    if (!named.empty()) return named;
  }
  return base_.PortPath(number);
}

TSerialSystem& TSerialSystem::Default() {
  static TSerialSystem system;
  return system;
}

// Returns an open, locked descriptor that the caller must close, or -1 with the cause in REASON
// when one is given. The cause is turned into text before the descriptor is closed, because close
// may change errno.
int OpenSerialDevice(const std::string& path, std::string* reason) {
  auto refuse = [reason](const std::string& why, int fd) {
    if (reason) *reason = why;
    if (fd >= 0) close(fd);
    return -1;
  };
  char resolved[PATH_MAX];
  if (path.empty() || !realpath(path.c_str(), resolved)) return refuse(std::strerror(path.empty() ? ENOENT : errno), -1);
  if (!UnderDev(resolved)) return refuse("not a device under /dev", -1);
  // O_NONBLOCK keeps the open from waiting for a carrier and makes later reads and writes return
  // at once. O_NOCTTY keeps the port from becoming the process's controlling terminal.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(std::strerror(errno), -1);
  struct stat st {};
  if (fstat(fd, &st) != 0) return refuse(std::strerror(errno), fd);
  if (!S_ISCHR(st.st_mode) || !isatty(fd)) return refuse("not a serial port", fd);
  // Without LOCK_NB a port locked by another program would block the caller here instead of being
  // reported as in use.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    return refuse(err == EWOULDBLOCK ? std::string("another program is using it") : std::strerror(err), fd);
  }
  // Other opens of the device fail while we hold it (the lock above only binds programs that
  // ask for it).
  ioctl(fd, TIOCEXCL);
  return fd;
}

bool IsComPortAvailable(int port, const TPortTracker& tracker, TSerialSystem& system) {
  // Port numbers start at 1 (the tracker keeps a port opened by its name as number 0).
  if (port < 1) return false;
  // Ports already held by this library count as available. They must be recognised before the
  // probe, since the lock and exclusive mode of our own open would make it fail.
  if (tracker.IsHeld(port)) return true;
  const std::string path = system.PortPath(port);
  struct stat st {};
  // Comparing device numbers also finds a held device that was opened under another name or link.
  if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && tracker.HoldsDevice(st.st_rdev))
    return true;
  const int fd = OpenSerialDevice(path);
  if (fd < 0) return false;
  // Exclusive mode belongs to the terminal, not to this descriptor, so it is lifted explicitly
  // before closing.
  ioctl(fd, TIOCNXCL);
  close(fd);
  return true;
}

TComPort::TComPort(TPortTracker& tracker, TSerialSystem& system)
    : tracker_(tracker), system_(system), port_name_(system.PortPath(1)) {}

TComPort::~TComPort() {
  if (is_open_) {
    ioctl(fd_, TIOCNXCL);
    close(fd_);
    fd_ = -1;
    is_open_ = false;
    tracker_.Release(port_number_);
    tracker_.ReleaseDevice(device_);
  }
}

// Does not return: callers rely on the throw and have no exit of their own after it.
void TComPort::Raise(const std::string& message) {
  last_error_ = message;
  throw TComException(message);
}

void TComPort::RequireOpen() {
  if (fd_ < 0) Raise("The com port is not open");
}

// KEEP_STATE changes only the speed and leaves the other settings as they are on the device;
// without it the line is set up from scratch as raw, 8 data bits, no parity, one stop bit.
bool TComPort::ApplyLineSettings(bool keep_state) {
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return false;
  if (!keep_state) {
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // With software flow control on, the data bytes 0x11 and 0x13 could be taken as start and stop
    // signals and be lost from binary traffic.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // Reads return at once with what has arrived.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
  }
  const speed_t speed = StandardRate(baud_rate_);
  if (speed != B0) {
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return tcsetattr(fd_, TCSANOW, &tio) == 0;
  }
  // The mode flags go in first, with the speed the device already had; the special rate is then
  // set on top.
  return tcsetattr(fd_, TCSANOW, &tio) == 0 && SetArbitraryRate(fd_, baud_rate_);
}

void TComPort::SetOpen(bool open) {
  // A call that changes nothing still renews the tracker's entry for the port number.
  if (open == is_open_) {
    if (open) tracker_.Hold(port_number_);
    else tracker_.Release(port_number_);
    return;
  }
  if (!open) {
    ioctl(fd_, TIOCNXCL);
    close(fd_);
    fd_ = -1;
    is_open_ = false;
    tracker_.Release(port_number_);
    tracker_.ReleaseDevice(device_);
    return;
  }
  std::string reason;
  fd_ = OpenSerialDevice(port_name_, &reason);
  if (fd_ < 0) Raise("Could not open device: " + port_name_ + ": " + reason);
  if (!ApplyLineSettings(false)) {
    close(fd_);
    fd_ = -1;
    Raise("Could not setup COMM device");
  }
  is_open_ = true;
  // The port counts as open only if DTR could be raised. The tracker is told after this step, so a
  // failure here leaves no hold behind.
  try {
    SetDTR(true);
  } catch (...) {
    close(fd_);
    fd_ = -1;
    is_open_ = false;
    throw;
  }
  tracker_.Hold(port_number_);
  struct stat st {};
  device_ = fstat(fd_, &st) == 0 ? st.st_rdev : 0;
  tracker_.HoldDevice(device_);
}

void TComPort::SetPortName(const std::string& name) {
  if (name == port_name_) return;
  const bool was_open = is_open_;
  // Closing comes before the new name and number are stored, because SetOpen releases the tracker
  // entry under the current number. If the reopening fails, the port stays closed with the new
  // name already set.
  if (was_open) SetOpen(false);
  port_name_ = name;
  port_number_ = 0;
  if (was_open) SetOpen(true);
}

void TComPort::SetPortNumber(int number) {
  if (is_open_ && number == port_number_) return;
  // Only a closed port is probed first. An open one is switched directly, and a bad number shows
  // up as a failure to open.
  if (!is_open_ && !IsComPortAvailable(number, tracker_, system_)) {
    Raise("Invalid com port number: " + std::to_string(number));
  }
  const bool was_open = is_open_;
  if (was_open) SetOpen(false);
  port_name_ = system_.PortPath(number);
  port_number_ = number;
  if (was_open) SetOpen(true);
}

bool TComPort::Open(int) {
  SetOpen(true);
  return is_open_;
}

bool TComPort::Close() {
  if (!is_open_) return false;
  SetOpen(false);
  return true;
}

bool TComPort::Reopen() {
  if (is_open_) SetOpen(false);
  SetOpen(true);
  return is_open_;
}

void TComPort::SetBaudRate(int rate) {
  // On a closed port the rate is only remembered, and the next open applies it.
  baud_rate_ = rate;
  if (!is_open_) return;
  // Bytes still queued belong to the old rate, so both directions are emptied before the speed
  // changes.
  PurgeTx();
  PurgeRx();
  if (!ApplyLineSettings(true)) Raise("Could not change baud rate");
}

void TComPort::Fill() {
  RequireOpen();
  while (count_ < kRingSize) {
    uint8_t buffer[kRingSize];
    // Asks for no more than the free room, so unread bytes are not overwritten; what does not fit
    // waits in the kernel's queue.
    const ssize_t n = read(fd_, buffer, static_cast<size_t>(kRingSize - count_));
    // A device that went away (a serial adapter unplugged, the far end of a terminal closed)
    // fails its reads or reads as hung up: the link is lost, which no wait for data would ever
    // notice. (With no data waiting a read gives 0 as well; only a hang-up shows in a poll.)
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      Raise("The connection to " + port_name_ + " was lost: " + std::strerror(errno));
    if (n == 0) {
      pollfd pfd{fd_, POLLIN, 0};
      if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR)) != 0)
        Raise("The connection to " + port_name_ + " was lost");
    }
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      // In a ring of 8 with head 6 and 3 bytes stored, the next byte goes to slot (6 + 3) % 8 = 1.
      ring_[static_cast<size_t>((head_ + count_) % kRingSize)] = buffer[i];
      ++count_;
    }
  }
}

// Does not wait for N bytes: the result may be smaller, or larger when more has already arrived.
int TComPort::Available(int n) {
  if (count_ < n) Fill();
  return count_;
}

uint8_t TComPort::ReadByte() {
  if (count_ == 0) Fill();
  if (count_ == 0) Raise("No data on COM port");
  const uint8_t b = ring_[static_cast<size_t>(head_)];
  head_ = (head_ + 1) % kRingSize;
  --count_;
  return b;
}

// Positions start at 1, the byte that ReadByte would return next. Nothing is consumed.
uint8_t TComPort::PeekByte(int i) {
  if (i > count_) Fill();
  if (i < 1 || i > count_) Raise("The COM buffer is too small");
  return ring_[static_cast<size_t>((head_ + i - 1) % kRingSize)];
}

// Returns how many bytes the system accepted; fewer than SIZE means an error or a timeout. The
// time limit applies to each wait for room, not to the whole transfer, so a slow line that keeps
// moving is not cut off.
size_t TComPort::WriteAll(const uint8_t* bytes, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = write(fd_, bytes + sent, size - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    pollfd pfd{fd_, POLLOUT, 0};
    if (poll(&pfd, 1, kWriteWaitMs) <= 0) break;
  }
  return sent;
}

void TComPort::WriteByte(uint8_t b) {
  if (!is_open_ || WriteAll(&b, 1) != 1) Raise("Could not output to COM port");
}

void TComPort::WriteString(const Bytes& bytes) {
  // On a closed port this returns quietly, unlike WriteByte, which raises.
  if (!is_open_ || bytes.empty()) return;
  if (WriteAll(bytes.data(), bytes.size()) != bytes.size()) Raise("Could not output to " + port_name_);
}

void TComPort::PurgeRx() {
  // The ring holds bytes already taken from the kernel, which tcflush cannot reach, so it is
  // emptied separately, and even when the flush then fails.
  head_ = 0;
  count_ = 0;
  if (fd_ < 0 || tcflush(fd_, TCIFLUSH) != 0) Raise("Could not purge buffers");
}

void TComPort::PurgeTx() {
  // Drops bytes that were written but not yet transmitted.
  if (fd_ < 0 || tcflush(fd_, TCOFLUSH) != 0) Raise("Could not purge buffers");
}

void TComPort::SetDTR(bool on) {
  RequireOpen();
  if (!system_.SetModemLine(fd_, TIOCM_DTR, on)) Raise("Error changing DTR");
  // Stored only after the line was set, so a failed call leaves the remembered state unchanged.
  dtr_ = on;
}

void TComPort::SetRTS(bool on) {
  RequireOpen();
  if (!system_.SetModemLine(fd_, TIOCM_RTS, on)) Raise("Error changing RTS");
  rts_ = on;
}

bool TComPort::GetCTS() {
  RequireOpen();
  int bits = 0;
  if (!system_.GetModemLines(fd_, bits)) Raise("Could not get COM port state");
  return (bits & TIOCM_CTS) != 0;
}

}  // namespace jx::dbg
