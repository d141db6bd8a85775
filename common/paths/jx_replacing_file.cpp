#include "common/paths/jx_replacing_file.h"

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

// Six letters or digits that nobody can guess.
std::string RandomSuffix() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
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

// Creates a new file ".<name>.XXXXXX" in FOLDER with MODE (less the umask) and enters it in the
// table of temporary files, with the ending signals held off in between so that no signal
// finds the file unlisted. Returns the descriptor (-1, errno set, on failure).
int CreateTemporary(const std::string& folder, const std::string& name, mode_t mode, std::string& temp,
                    int& slot) {
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  int fd = -1;
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && fd < 0 && err == EEXIST; ++attempt) {
    temp = folder + "/." + name + "." + RandomSuffix();
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    err = errno;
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
  slot_ = std::exchange(other.slot_, -1);
  open_ = std::exchange(other.open_, false);
  in_place_ = std::exchange(other.in_place_, false);
  writer_ = other.writer_;
  other.temp_.clear();
  return *this;
}

void ReplacingFile::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  ForgetTemporaryFile(slot_);
  slot_ = -1;
  open_ = false;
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
  fd_ = CreateTemporary(folder, name, exists ? 0600 : 0666, temp_, slot_);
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
  if (!open_ || !write_error_.empty()) return false;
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
  if (!open_) {
    if (error) *error = "cannot write " + shown_ + ": " + Reason(EBADF);
    return false;
  }
  const std::string cannot = "cannot write " + shown_ + ": ";
  if (!FlushBuffer()) return Fail(cannot + write_error_, error);
  if (in_place_) {
    // Devices and FIFOs take no flush to a disk; their close is checked all the same.
    const int fd = std::exchange(fd_, -1);
    const bool closed = fd < 0 || close(fd) == 0;
    const int err = errno;
    Reset();
    if (!closed) {
      if (error) *error = cannot + Reason(err);
      return false;
    }
    return true;
  }
  if (fd_ < 0) {
    // Written by name: the data reaches the disk through a descriptor of our own.
    fd_ = open(temp_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) return Fail(cannot + Reason(errno), error);
  }
  if (fsync(fd_) != 0) return Fail(cannot + Reason(errno), error);
  if (close(std::exchange(fd_, -1)) != 0) return Fail(cannot + Reason(errno), error);
  if (before_replace && !before_replace(target_, error)) {
    unlink(temp_.c_str());
    Reset();
    return false;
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
    std::string link_name = (folder / ("." + backup.filename().string() + "." + RandomSuffix())).string();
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

}  // namespace jx
