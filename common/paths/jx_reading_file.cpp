/*
 * Opens a path only if it leads to a regular file within a byte bound, then reads it whole or in
 * part, with failures reported as an error number and a one-line reason. Open must succeed before
 * any read, since the reads work on the descriptor, size and bound it stored. Reads continue from
 * the descriptor's current offset and do not rewind. The three ReadNamed functions wrap open, read
 * and close in one call and return nullopt on failure; the local ReadingFile closes the descriptor
 * on each return path.
 */
#include "common/paths/jx_reading_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace jx {

namespace {

// Why a file of mode MODE is not read; empty for a regular file.
std::string WhatItIs(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(mode)) return "it is not a regular file but a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is not a regular file but a device";
  if (S_ISSOCK(mode)) return "it is not a regular file but a socket";
  return "it is not a regular file";
}

// Why PATH, which stat could not reach (ERR), is not read: a link to nothing says so.
std::string Unreachable(const std::filesystem::path& path, int err) {
  struct stat st {};
  // stat follows links and lstat does not, so ENOENT from the first with success here means the
  // link exists but its target does not.
  if (err == ENOENT && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Some file systems report a size of 0 for a link, hence the floor of 255. readlink writes no
    // terminating NUL, so its return value alone gives the length.
    std::vector<char> target(static_cast<size_t>(std::max<off_t>(st.st_size, 255)) + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
    std::string where(target.data(), n > 0 ? static_cast<size_t>(n) : 0);
    // A message stays one line, whatever the link holds.
    for (char& c : where)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return "it is a symbolic link to a file that does not exist" + (where.empty() ? std::string() : " (" + where + ")");
  }
  return std::strerror(err);
}

}  // namespace

std::string PastBound(const FileBound& bound) {
  const uint64_t mib = bound.bytes / bounds::kMiB;
  // Only a whole, nonzero number of MiB is shown as such. Exactly three times kMiB gives "3 MiB",
  // one byte more gives the full byte count, and a bound of 0 gives "0 bytes".
  const std::string most = bound.bytes % bounds::kMiB == 0 && mib > 0 ? std::to_string(mib) + " MiB"
                                                                      : std::to_string(bound.bytes) + " bytes";
  return "it holds more than " + most + ", the most " + std::string(bound.kind) + " holds";
}

ReadingFile::~ReadingFile() { Close(); }

// The source is left with fd_ at -1, so only one object closes the descriptor.
ReadingFile::ReadingFile(ReadingFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_), size_(other.size_), bound_(other.bound_) {}

ReadingFile& ReadingFile::operator=(ReadingFile&& other) noexcept {
  // On self-assignment, Close would drop the very descriptor about to be taken over.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
    size_ = other.size_;
    bound_ = other.bound_;
  }
  return *this;
}

void ReadingFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Gives up the descriptor without closing it: the caller must close it, and later reads here fail
// with EBADF.
int ReadingFile::Release() { return std::exchange(fd_, -1); }

// Always returns false, so a caller can record the error and return in one statement. A null why
// skips only the text.
bool ReadingFile::Fail(int error, std::string reason, std::string* why) {
  error_ = error;
  if (why) *why = std::move(reason);
  return false;
}

namespace {

int ErrorOf(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

}  // namespace

// Any file already open is closed first, even if this call then fails. fd_ is set only after every
// check has passed, so a failed Open leaves it at -1.
bool ReadingFile::Open(const std::filesystem::path& path, const FileBound& bound, std::string* why) {
  Close();
  bound_ = bound;
  error_ = 0;
  // Looked at before it is opened, so that no device is opened (opening one may act: a serial
  // line's modem lines change); checked again on the open descriptor, which is what is read.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // errno is saved first because Unreachable makes system calls that may overwrite it.
    const int err = errno;
    return Fail(err, Unreachable(path, err), why);
  }
  if (std::string what = WhatItIs(st.st_mode); !what.empty()) return Fail(ErrorOf(st.st_mode), what, why);
  // O_NONBLOCK: should a FIFO have taken the file's place since, the open does not wait for a
  // writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    return Fail(err, std::strerror(err), why);
  }
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Fail(err, std::strerror(err), why);
  }
  if (std::string what = WhatItIs(st.st_mode); !what.empty()) {
    ::close(fd);
    return Fail(ErrorOf(st.st_mode), what, why);
  }
  // A file of exactly the bound passes. This early check spares reading a file already too large;
  // ReadAll catches later growth.
  if (static_cast<uint64_t>(st.st_size) > bound.bytes) {
    ::close(fd);
    return Fail(EFBIG, PastBound(bound), why);
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

bool ReadingFile::ReadAll(std::string& out, std::string* why) {
  out.clear();
  if (fd_ < 0) return Fail(EBADF, std::strerror(EBADF), why);
  out.reserve(static_cast<size_t>(std::min(size_, bound_.bytes)));
  char buffer[65536];
  // One byte past the bound tells a file that grew past it.
  while (out.size() <= bound_.bytes) {
    // With a bound of 10, the first read asks for at most 11 bytes. If 10 arrive, the next asks
    // for 1: end of file there means success, while an eleventh byte ends the loop and fails with
    // EFBIG.
    const uint64_t room = bound_.bytes + 1 - out.size();
    const ssize_t got = ::read(fd_, buffer, static_cast<size_t>(std::min<uint64_t>(sizeof buffer, room)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int err = errno;
      out.clear();
      return Fail(err, std::strerror(err), why);
    }
    if (got == 0) return true;
    out.append(buffer, static_cast<size_t>(got));
  }
  out.clear();
  out.shrink_to_fit();
  return Fail(EFBIG, PastBound(bound_), why);
}

// Unlike ReadAll, it ignores the bound and treats a longer file as success, leaving the rest
// unread. A shorter file gives fewer bytes, also a success.
bool ReadingFile::ReadAtMost(size_t most, std::string& out, std::string* why) {
  out.clear();
  if (fd_ < 0) return Fail(EBADF, std::strerror(EBADF), why);
  out.reserve(static_cast<size_t>(std::min<uint64_t>(size_, most)));
  char buffer[65536];
  while (out.size() < most) {
    // read may return less than asked, so the loop goes on until most bytes are held or the file
    // ends.
    const ssize_t got = ::read(fd_, buffer, std::min(sizeof buffer, most - out.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int err = errno;
      out.clear();
      return Fail(err, std::strerror(err), why);
    }
    if (got == 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

std::optional<std::string> ReadNamedFileHead(const std::filesystem::path& path, size_t most, std::string* why) {
  constexpr FileBound kAnySize{UINT64_MAX, "a file"};
  ReadingFile file;
  std::string data;
  if (!file.Open(path, kAnySize, why) || !file.ReadAtMost(most, data, why)) return std::nullopt;
  return data;
}

std::optional<std::string> ReadNamedFileTail(const std::filesystem::path& path, size_t most, std::string* why) {
  constexpr FileBound kAnySize{UINT64_MAX, "a file"};
  ReadingFile file;
  std::string data;
  if (!file.Open(path, kAnySize, why)) return std::nullopt;
  // For a size of 100 and most of 30, reading starts at 70; a file no longer than most is read
  // from 0. The size dates from Open, so bytes appended since then do not move the start.
  const uint64_t start = file.Size() > most ? file.Size() - most : 0;
  if (::lseek(file.Descriptor(), static_cast<off_t>(start), SEEK_SET) < 0) {
    if (why) *why = std::strerror(errno);
    return std::nullopt;
  }
  if (!file.ReadAtMost(most, data, why)) return std::nullopt;
  return data;
}

std::optional<std::string> ReadNamedFile(const std::filesystem::path& path, const FileBound& bound,
                                         std::string* why) {
  ReadingFile file;
  std::string data;
  if (!file.Open(path, bound, why) || !file.ReadAll(data, why)) return std::nullopt;
  return data;
}

}  // namespace jx
