#include "debuglib/sim/sim_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
  // Opened for writing too, so the FIFO never reports a hang-up between two writers.
  lines_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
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
  bool served = false;  // a host has been there
  // A host that opens the port and closes it without a byte (a check that the port exists, as a
  // serial host makes before it opens the port for good) has not had its session yet.
  bool heard = false;
  int64_t connected_at = 0;
  bool announced = false;
  // Opens of the slave are watched, so the server waits for a host without polling the master's
  // hang-up, and a host that reopens the slave at once (leaving no hang-up to see) is noticed.
  int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (opens >= 0 && inotify_add_watch(opens, slave_path_.c_str(), IN_OPEN) < 0) {
    close(opens);
    opens = -1;
  }
  // Give the host a moment to put its end into raw mode before the unit speaks (a serial host's
  // link reset also pulses DTR and empties its input after reopening its port); a host that
  // sends its modem lines resets the unit itself.
  const int64_t announce_after = ReopenResets ? 400 : 50;
  for (;;) {
    int64_t now = clock_.NowMs();
    if ((max_ms > 0 && now - start >= max_ms) || (stop && stop())) break;
    // Whether a host holds the slave open: the master reports a hang-up while none does.
    pollfd master{master_, POLLIN, 0};
    poll(&master, 1, 0);
    const bool hung_up = (master.revents & POLLHUP) != 0;
    if (hung_up && connected) {
      connected = false;
      if (!ReopenResets && heard) break;
    } else if (!hung_up && !connected) {
      connected = true;
      if (!served || !ReopenResets) connected_at = now;
      served = true;
    }
    // Sleep until the unit has something to do, bytes or modem lines arrive, a host opens the
    // slave, or the announcement is due; a signal ends the wait at once.
    int64_t wake = unit_.NextDueMs(now);
    if (connected && !announced && lines_ < 0) wake = std::min(wake, connected_at + announce_after);
    if (max_ms > 0) wake = std::min(wake, start + max_ms);
    const int timeout = static_cast<int>(std::clamp<int64_t>(wake - now, 0, 1000));
    pollfd fds[3];
    nfds_t count = 0;
    const int master_slot = connected ? static_cast<int>(count) : -1;
    if (connected) fds[count++] = {master_, POLLIN, 0};
    const int opens_slot = opens >= 0 ? static_cast<int>(count) : -1;
    if (opens >= 0) fds[count++] = {opens, POLLIN, 0};
    if (lines_ >= 0) fds[count++] = {lines_, POLLIN, 0};
    if (count > 0) {
      poll(fds, count, connected || opens >= 0 ? timeout : std::min(timeout, 50));
    } else {
      clock_.SleepMs(std::min(timeout, 50));
    }
    now = clock_.NowMs();
    if (opens_slot >= 0 && (fds[opens_slot].revents & POLLIN)) {
      alignas(inotify_event) char events[4096];
      bool opened = false;
      while (read(opens, events, sizeof events) > 0) opened = true;
      // A fresh start of the line: the unit speaks a while after the last open.
      if (opened && ReopenResets) {
        connected_at = now;
        announced = false;
      }
    }
    if (!connected) continue;
    ReadLines(now);
    if (!announced && lines_ < 0 && now - connected_at >= announce_after) {
      unit_.Reset(now);
      announced = true;
    }
    if (master_slot >= 0 && (fds[master_slot].revents & POLLIN)) {
      uint8_t buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        heard = true;
        unit_.FromHost(Bytes(buffer, buffer + n), now);
      }
    }
    if (broken || !WriteOut(unit_.ToHost(now))) break;
  }
  unit_.SetFlush(nullptr);
  if (opens >= 0) close(opens);
}

}  // namespace jx::dbg::sim
