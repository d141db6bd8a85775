#include "debuglib/sim/sim_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace jx::dbg::sim {

using Bytes = std::vector<uint8_t>;

PtyServer::~PtyServer() {
  if (master_ >= 0) close(master_);
  if (lines_ >= 0) {
    close(lines_);
    unlink(lines_path_.c_str());
  }
}

bool PtyServer::OpenLines(const std::string& path, std::string& error) {
  if (mkfifo(path.c_str(), 0600) != 0) {
    error = "Cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  lines_path_ = path;
  lines_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (lines_ < 0) {
    error = "Cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void PtyServer::ReadLines(int64_t now) {
  if (lines_ < 0) return;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(lines_, buffer, sizeof buffer)) > 0) lines_text_.append(buffer, static_cast<size_t>(n));
  size_t end = 0;
  while ((end = lines_text_.find('\n')) != std::string::npos) {
    const std::string line = lines_text_.substr(0, end);
    lines_text_.erase(0, end + 1);
    if (line.size() != 2) continue;
    const bool on = line[1] == '1';
    if (line[0] == 'D') unit_.SetDtr(on, now);
    if (line[0] == 'R') unit_.SetRts(on, now);
  }
}

bool PtyServer::Open(std::string& error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error = std::string("Cannot create a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  const char* name = ptsname(master_);
  if (!name) {
    error = std::string("Cannot name the pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  slave_path_ = name;
  // Bytes for the host pass the slave's line discipline: raw mode keeps them as they are,
  // whenever the host opens the slave.
  termios tio{};
  if (tcgetattr(master_, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(master_, TCSANOW, &tio);
  }
  // Opening and closing the slave once makes the master report a hang-up until a host opens
  // it, so the unit announces itself to a host that is there.
  const int slave = open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
  if (slave >= 0) close(slave);
  return true;
}

bool PtyServer::WriteOut(const Bytes& out) {
  size_t sent = 0;
  while (sent < out.size()) {
    const ssize_t n = write(master_, out.data() + sent, out.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    } else {
      clock_.SleepMs(1);
    }
  }
  return true;
}

void PtyServer::Serve(int64_t max_ms, const std::function<bool()>& stop) {
  const int64_t start = clock_.NowMs();
  bool broken = false;
  unit_.SetFlush([this, &broken](int64_t now) { broken = broken || !WriteOut(unit_.ToHost(now)); });
  bool connected = false;
  int64_t connected_at = 0;
  bool announced = false;
  // A host that reopens the slave at once leaves no hang-up to see: its opens are watched.
  int opens = -1;
  if (ReopenResets) {
    opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (opens >= 0) inotify_add_watch(opens, slave_path_.c_str(), IN_OPEN);
  }
  while (clock_.NowMs() - start < max_ms && !(stop && stop())) {
    pollfd pfd{master_, POLLIN, 0};
    poll(&pfd, 1, 1);
    const int64_t now = clock_.NowMs();
    if (opens >= 0) {
      alignas(inotify_event) char events[4096];
      while (read(opens, events, sizeof events) > 0) {
        // A fresh start of the line: the unit speaks a while after the last open.
        connected_at = now;
        announced = false;
      }
    }
    if (pfd.revents & POLLHUP) {
      // No host holds the slave open.
      if (connected && !ReopenResets) break;
      connected = false;
      clock_.SleepMs(1);
      continue;
    }
    if (!connected) {
      connected = true;
      if (opens < 0) connected_at = now;
    }
    ReadLines(now);
    // Give the host a moment to put its end into raw mode before the unit speaks (a serial
    // host's link reset also pulses DTR and empties its input after reopening its port); a
    // host that sends its modem lines resets the unit itself.
    if (!announced && lines_ < 0 && now - connected_at >= (ReopenResets ? 400 : 50)) {
      unit_.Reset(now);
      announced = true;
    }
    if (pfd.revents & POLLIN) {
      uint8_t buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) unit_.FromHost(Bytes(buffer, buffer + n), now);
    }
    if (broken || !WriteOut(unit_.ToHost(now))) break;
  }
  unit_.SetFlush(nullptr);
  if (opens >= 0) close(opens);
}

}  // namespace jx::dbg::sim
