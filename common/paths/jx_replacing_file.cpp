#include "common/paths/jx_replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_temporaries.h"

namespace jx {

namespace {

constexpr size_t kBufferLimit = 1 << 16;
constexpr int kMostLinks = 40;  // as the system's own limit on a chain of links
// A temporary file's name: "." + the name of the file it replaces + kMark + kSuffixLength
// letters or digits.
constexpr std::string_view kMark = ".~jx";
constexpr size_t kSuffixLength = 8;

std::string Reason(int err) { return std::strerror(err); }

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a chain of symbolic links ends at (which need not exist yet); PATH itself when it
// is no link. Nothing (and errno set) for a chain that does not end.
std::optional<std::string> FollowLinks(std::string path) {
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n;
    while ((n = readlink(path.c_str(), buffer.data(), buffer.size())) >= 0 &&
           static_cast<size_t>(n) == buffer.size())
      buffer.resize(buffer.size() * 2);
    if (n < 0) return std::nullopt;
    std::string link(buffer.data(), static_cast<size_t>(n));
    path = !link.empty() && link[0] == '/' ? link : ParentOf(path) + "/" + link;
  }
  errno = ELOOP;
  return std::nullopt;
}

bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Letters or digits that nobody can guess.
std::string RandomSuffix() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kSuffixLength];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t v = static_cast<uint64_t>(now.tv_nsec) * 2654435761u ^ static_cast<uint64_t>(getpid()) << 20 ^
                 reinterpret_cast<uintptr_t>(&now);
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(v);
      v = v >> 8 | v << 56;
    }
  }
  std::string out;
  for (unsigned char b : bytes) out.push_back(kLetters[b % (sizeof kLetters - 1)]);
  return out;
}

std::string NewTemporaryName(const std::string& folder, const std::string& name) {
  return folder + "/." + name + std::string(kMark) + RandomSuffix();
}

// The name of the file that the temporary file NAME (without folder) replaces; empty when NAME
// is not made as a temporary file's name.
std::string ReplacedName(std::string_view name) {
  if (name.size() < 1 + 1 + kMark.size() + kSuffixLength || name[0] != '.') return {};
  const size_t mark = name.size() - kSuffixLength - kMark.size();
  if (name.substr(mark, kMark.size()) != kMark) return {};
  for (char c : name.substr(mark + kMark.size()))
    if (!IsLetterOrDigit(c)) return {};
  return std::string(name.substr(1, mark - 1));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The lock that marks a temporary file as its writer's: an open-file-description lock on one
// byte far past any data, so it neither meets the flock() a writer by name may take on the file
// (the device database's writer does) nor any lock on the data. TYPE is F_WRLCK for the
// writer (its descriptor is open for writing), F_RDLCK for a cleaner's test. Not waiting.
bool TakeMark(int fd, short type) {
  struct flock mark {};
  mark.l_type = type;
  mark.l_whence = SEEK_SET;
  mark.l_start = static_cast<off_t>(1) << 62;
  mark.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &mark) == 0;
}

// Takes the lock of the temporary file just created as FD at TEMP: a second descriptor of the
// same open file holds it until the file is renamed or removed. False when somebody else got
// to the name first (a cleaner that took it for a left one).
bool LockTemporary(int fd, const std::string& temp, int& lock_fd) {
  lock_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (lock_fd < 0) return false;
  struct stat ours {}, named {};
  if (TakeMark(lock_fd, F_WRLCK) && fstat(fd, &ours) == 0 && lstat(temp.c_str(), &named) == 0 &&
      SameFile(ours, named))
    return true;
  close(lock_fd);
  lock_fd = -1;
  return false;
}

// Creates a new temporary file for NAME in FOLDER with MODE (less the umask), locks it and
// enters it in the table of temporary files, with the ending signals held off in between so
// that no signal finds the file unlisted. Returns the descriptor (-1, errno set, on failure).
int CreateTemporary(const std::string& folder, const std::string& name, mode_t mode, std::string& temp,
                    int& lock_fd, int& slot) {
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  int fd = -1;
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && fd < 0 && err == EEXIST; ++attempt) {
    temp = NewTemporaryName(folder, name);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    err = errno;
    if (fd >= 0 && !LockTemporary(fd, temp, lock_fd)) {
      // Taken away at once: whoever took it removes it; this writer tries another name.
      close(fd);
      fd = -1;
      err = EEXIST;
    }
  }
  if (fd >= 0) slot = RegisterTemporaryFile(temp.c_str());
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = err;
  return fd;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ReplacingFile::~ReplacingFile() { Abandon(); }

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept { *this = std::move(other); }

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
  if (this == &other) return *this;
  Abandon();
  shown_ = std::move(other.shown_);
  target_ = std::move(other.target_);
  temp_ = std::move(other.temp_);
  buffer_ = std::move(other.buffer_);
  write_error_ = std::move(other.write_error_);
  fd_ = std::exchange(other.fd_, -1);
  lock_fd_ = std::exchange(other.lock_fd_, -1);
  slot_ = std::exchange(other.slot_, -1);
  open_ = std::exchange(other.open_, false);
  finished_ = std::exchange(other.finished_, false);
  in_place_ = std::exchange(other.in_place_, false);
  writer_ = other.writer_;
  other.temp_.clear();
  return *this;
}

void ReplacingFile::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // The lock goes last, once the temporary file is gone or renamed.
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
  ForgetTemporaryFile(slot_);
  slot_ = -1;
  open_ = false;
  finished_ = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
}

bool ReplacingFile::Fail(const std::string& why, std::string* error) {
  if (!temp_.empty() && !in_place_) unlink(temp_.c_str());
  Reset();
  if (error) *error = why;
  return false;
}

bool ReplacingFile::Open(const std::filesystem::path& path, std::string* error, Writer writer) {
  Abandon();
  shown_ = path.string();
  writer_ = writer;
  write_error_.clear();
  temp_.clear();
  in_place_ = false;
  std::optional<std::string> target = FollowLinks(shown_);
  if (!target) return Fail("cannot write " + shown_ + ": " + Reason(errno), error);
  target_ = *target;
  struct stat st {};
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Fail("cannot write " + shown_ + ": " + Reason(EISDIR), error);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, FIFO or terminal: written in place.
    in_place_ = true;
    open_ = true;
    if (writer_ == Writer::kByName) return true;
    fd_ = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return Fail("cannot write " + shown_ + ": " + Reason(errno), error);
    return true;
  }
  const std::string folder = ParentOf(target_);
  const std::string name = target_.substr(target_.find_last_of('/') + 1);
  fd_ = CreateTemporary(folder, name, exists ? 0600 : 0666, temp_, lock_fd_, slot_);
  if (fd_ < 0) {
    temp_.clear();
    return Fail("cannot create a temporary file in " + folder + ": " + Reason(errno), error);
  }
  if (exists) {
    // The owner first: a change of owner clears the set-id bits the mode then restores.
    if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
      // Only the owner's own groups are allowed; the mode is what matters.
    }
    if (fchmod(fd_, st.st_mode & 07777) != 0) return Fail("cannot write " + shown_ + ": " + Reason(errno), error);
  }
  open_ = true;
  if (writer_ == Writer::kByName && close(std::exchange(fd_, -1)) != 0)
    return Fail("cannot write " + shown_ + ": " + Reason(errno), error);
  return true;
}

bool ReplacingFile::FlushBuffer() {
  if (buffer_.empty() || !write_error_.empty()) return write_error_.empty();
  if (fd_ < 0) {
    write_error_ = Reason(EBADF);
    return false;
  }
  if (!WriteAll(fd_, buffer_.data(), buffer_.size())) write_error_ = Reason(errno);
  buffer_.clear();
  return write_error_.empty();
}

bool ReplacingFile::Write(std::string_view data) {
  if (!open_ || finished_ || !write_error_.empty()) return false;
  if (writer_ == Writer::kByName) {
    write_error_ = "the file is written by name";
    return false;
  }
  if (buffer_.size() + data.size() > kBufferLimit) {
    if (!FlushBuffer()) return false;
    if (data.size() >= kBufferLimit) {
      if (!WriteAll(fd_, data.data(), data.size())) write_error_ = Reason(errno);
      return write_error_.empty();
    }
  }
  buffer_.append(data);
  return true;
}

bool ReplacingFile::Commit(std::string* error,
                           const std::function<bool(const std::string& target, std::string* error)>& before_replace) {
  if (!Finish(error)) return false;
  if (in_place_) {
    Reset();
    return true;
  }
  if (before_replace && !before_replace(target_, error)) {
    Abandon();
    return false;
  }
  return Replace(error);
}

bool ReplacingFile::Finish(std::string* error) {
  if (!open_) {
    if (error) *error = "cannot write " + shown_ + ": " + Reason(EBADF);
    return false;
  }
  if (finished_) return true;
  const std::string cannot = "cannot write " + shown_ + ": ";
  if (!FlushBuffer()) return Fail(cannot + write_error_, error);
  if (in_place_) {
    // Devices and FIFOs take no flush to a disk; their close is checked all the same.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && close(fd) != 0) {
      const int err = errno;
      Reset();
      if (error) *error = cannot + Reason(err);
      return false;
    }
    finished_ = true;
    return true;
  }
  if (fd_ < 0) {
    // Written by name: the data reaches the disk through a descriptor of our own.
    fd_ = open(temp_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) return Fail(cannot + Reason(errno), error);
  }
  if (fsync(fd_) != 0) return Fail(cannot + Reason(errno), error);
  if (close(std::exchange(fd_, -1)) != 0) return Fail(cannot + Reason(errno), error);
  finished_ = true;
  return true;
}

bool ReplacingFile::CanReplace(std::string* error) const {
  if (!open_) {
    if (error) *error = "cannot replace " + shown_ + ": " + Reason(EBADF);
    return false;
  }
  if (in_place_) return true;
  const std::string folder = ParentOf(target_);
  struct stat dir {}, old {};
  int err = 0;
  if (stat(folder.c_str(), &dir) != 0) {
    err = errno;
  } else if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    err = errno;
  } else if (lstat(target_.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) {
      err = EISDIR;
    } else if ((dir.st_mode & S_ISVTX) && geteuid() != 0 && old.st_uid != geteuid() && dir.st_uid != geteuid()) {
      // In a folder such as /tmp only the file's owner may replace it.
      err = EPERM;
    }
  } else if (errno != ENOENT) {
    err = errno;
  }
  if (err == 0) {
    // The new file must still be where it was written.
    struct stat temp {};
    if (lstat(temp_.c_str(), &temp) != 0) err = errno;
  }
  if (err != 0 && error) *error = "cannot replace " + shown_ + ": " + Reason(err);
  return err == 0;
}

bool ReplacingFile::Replace(std::string* error) {
  if (!finished_ && !Finish(error)) return false;
  if (in_place_) {
    Reset();
    return true;
  }
  if (rename(temp_.c_str(), target_.c_str()) != 0)
    return Fail("cannot replace " + shown_ + ": " + Reason(errno), error);
  Reset();
  return true;
}

void ReplacingFile::Abandon() {
  if (!open_) return;
  if (!in_place_ && !temp_.empty()) unlink(temp_.c_str());
  Reset();
}

bool WriteFileAtomic(const fs::path& path, std::string_view data, std::string* error) {
  ReplacingFile file;
  if (!file.Open(path, error)) return false;
  file.Write(data);
  return file.Commit(error);
}

bool WriteFileWithBackup(const fs::path& path, std::string_view data, const fs::path& backup, std::string* error) {
  ReplacingFile file;
  if (!file.Open(path, error)) return false;
  file.Write(data);
  return file.Commit(error, [&](const std::string& target, std::string* why) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    fs::path folder = backup.parent_path();
    if (folder.empty()) folder = ".";
    // The old file itself becomes the backup through a second name, so it is never copied
    // half; where the file system has no second names its bytes are copied.
    std::string link_name = NewTemporaryName(folder.string(), backup.filename().string());
    if (link(target.c_str(), link_name.c_str()) == 0) {
      if (rename(link_name.c_str(), backup.c_str()) == 0) return true;
      unlink(link_name.c_str());
    }
    std::optional<std::string> old = ReadFileBytes(target);
    std::string copy_error;
    if (old && WriteFileAtomic(backup, *old, &copy_error)) return true;
    if (why) *why = "cannot write the backup " + backup.string() + (copy_error.empty() ? "" : ": " + copy_error);
    return false;
  });
}

int RemoveLeftTemporaries(const fs::path& folder, const std::function<bool(std::string_view replaced_name)>& ours) {
  const std::string dir_name = folder.empty() ? std::string(".") : folder.string();
  DIR* dir = opendir(dir_name.c_str());
  if (!dir) return 0;
  std::vector<std::string> candidates;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const std::string replaced = ReplacedName(name);
    if (!replaced.empty() && ours(replaced)) candidates.push_back(name);
  }
  closedir(dir);
  int removed = 0;
  for (const std::string& name : candidates) {
    const std::string path = dir_name + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held {}, named {};
    // Only a regular file of this user that nobody holds, and still the one at that name.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        TakeMark(fd, F_RDLCK) && lstat(path.c_str(), &named) == 0 && SameFile(held, named) &&
        unlink(path.c_str()) == 0)
      ++removed;
    close(fd);
  }
  return removed;
}

std::string LinkTarget(const std::string& path) { return FollowLinks(path).value_or(std::string()); }

}  // namespace jx
