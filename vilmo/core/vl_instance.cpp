/*
 * Keeps a second copy from running beside the first by means of an flock on a file, and lets it
 * call the first copy forward over a Unix socket. Acquire takes the lock before it touches the
 * socket, and the destructor removes the socket before it gives up the lock. A missing socket
 * costs only the request to come forward, not the lock.
 */
#include "vilmo/core/vl_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "common/paths/jx_runtime_folder.h"

namespace jx::vilmo {

namespace {

constexpr const char* kLockName = "/vilmo-instance.lock";
constexpr const char* kSocketName = "/vilmo-instance.sock";

bool SocketAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The terminator must fit as well, so a path as long as sun_path is refused.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

InstanceGuard::~InstanceGuard() {
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    // Done while the lock is still held, so it cannot remove the socket of a copy that starts
    // next.
    unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) close(lock_fd_);
}

std::string InstanceGuard::RuntimeDir(std::string& why, const std::string& tmp) {
  return UserRuntimeFolder("vilmo", why, tmp);
}

bool InstanceGuard::Acquire(const std::string& folder) {
  const std::string lock_path = folder + kLockName;
  lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Without a lock file nothing can tell copies apart: the program runs.
  if (lock_fd_ < 0) return true;
  // The kernel drops the lock when its holder ends, so a leftover file blocks nobody.
  if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    close(lock_fd_);
    lock_fd_ = -1;
    return false;
  }
  socket_path_ = folder + kSocketName;
  // A socket file left by a crash would make bind fail.
  unlink(socket_path_.c_str());
  sockaddr_un address;
  if (!SocketAddress(socket_path_, address)) return true;
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ >= 0 &&
      (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listen_fd_, 4) != 0)) {
    close(listen_fd_);
    listen_fd_ = -1;
  }
  return true;
}

bool InstanceGuard::AcceptRequest() {
  if (listen_fd_ < 0) return false;
  const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The connection itself is the request; no bytes are sent.
void InstanceGuard::SignalFirstCopy(const std::string& folder) {
  sockaddr_un address;
  if (!SocketAddress(folder + kSocketName, address)) return;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  (void)connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  close(fd);
}

}  // namespace jx::vilmo
