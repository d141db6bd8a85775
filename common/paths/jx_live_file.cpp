#include "common/paths/jx_live_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/paths/jx_replacing_file.h"

namespace jx {

namespace {

// Writes all of DATA to FD. A FIFO whose reader has gone gives EPIPE, and the SIGPIPE that comes
// with it is taken here: a log never ends its program. Returns 0 or the failure's errno.
int WriteWhole(int fd, std::string_view data) {
  sigset_t pipe_signal, before, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  sigemptyset(&pending);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  int err = 0;
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  if (err == EPIPE && !was_pending) {
    const timespec no_wait{};
    sigtimedwait(&pipe_signal, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return err;
}

bool SameNode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens TARGET to add to it, not following a link and never waiting (a FIFO's reader is held by
// the routine's own descriptor meanwhile); then its writes wait as usual. -1 (errno set) when it
// cannot be opened or is not what the routine wrote: the file IS, or for a device or FIFO any
// file that is neither regular nor a folder.
int OpenToAdd(const std::string& target, const struct stat* is) {
  const int fd = open(target.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat opened {};
  const int flags = fcntl(fd, F_GETFL);
  bool fits = fstat(fd, &opened) == 0 && flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
  if (fits) fits = is ? SameNode(opened, *is) : !S_ISREG(opened.st_mode) && !S_ISDIR(opened.st_mode);
  if (!fits) {
    close(fd);
    errno = EAGAIN;
    return -1;
  }
  return fd;
}

}  // namespace

LiveFile::~LiveFile() { Close(); }

bool LiveFile::Fail(const std::string& why, std::string* reason) {
  if (reason) *reason = why;
  return false;
}

bool LiveFile::Start(const std::string& path, std::string_view first, std::string* reason) {
  Close();
  path_ = path;
  failure_.clear();
  ReplacingFile file;
  std::string error;
  auto routine_failed = [&] { return Fail(file.FailureReason().empty() ? error : file.FailureReason(), reason); };
  if (!file.Open(path, &error)) return routine_failed();
  const std::string target = file.Target();
  if (file.InPlace()) {
    // A device or a FIFO: a descriptor of this object's own, opened while the routine's still
    // holds a FIFO's reader, carries the whole log; the routine's goes unused.
    fd_ = OpenToAdd(target, nullptr);
    const int err = errno;
    file.Abandon();
    if (fd_ < 0) return Fail(err == EAGAIN ? "it changed while it was opened" : std::strerror(err), reason);
    if (const int failed = WriteWhole(fd_, first); failed != 0) {
      close(std::exchange(fd_, -1));
      return Fail(std::strerror(failed), reason);
    }
    return true;
  }
  // The new file, which the rename puts at the target: the file opened afterwards must be it.
  struct stat made {};
  if (lstat(file.WritePath().c_str(), &made) != 0) {
    const int err = errno;
    file.Abandon();
    return Fail(std::strerror(err), reason);
  }
  file.Write(first);
  if (!file.Commit(&error)) return routine_failed();
  fd_ = OpenToAdd(target, &made);
  if (fd_ < 0) return Fail(errno == EAGAIN ? "it changed while it was opened" : std::strerror(errno), reason);
  return true;
}

bool LiveFile::Append(std::string_view text) {
  if (fd_ < 0) return false;
  if (const int failed = WriteWhole(fd_, text); failed != 0) {
    failure_ = std::strerror(failed);
    close(std::exchange(fd_, -1));
    return false;
  }
  return true;
}

bool LiveFile::Close(std::string* reason) {
  if (fd_ >= 0 && close(std::exchange(fd_, -1)) != 0 && failure_.empty()) failure_ = std::strerror(errno);
  if (failure_.empty()) return true;
  if (reason) *reason = failure_;
  failure_.clear();
  return false;
}

}  // namespace jx
