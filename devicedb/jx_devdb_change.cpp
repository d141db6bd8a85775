#include "devicedb/jx_devdb_change.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace jx {

namespace {

std::string Reason(int err) { return std::strerror(err); }

void WriteAll(int fd, const uint8_t* data, size_t size, const std::string& path) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw DeviceDbError("Cannot write " + path + ": " + Reason(errno), errno);
    done += static_cast<size_t>(n);
  }
}

}  // namespace

DeviceDbChange::DeviceDbChange(DeviceDb& db) : db_(db), path_(db.GetDeviceFileName()) {
  // The copy is made through the suite's one routine for replacing a file: it lies beside the
  // database (or the file a link to it names) and keeps the database's mode. A database reached
  // through another user's link is refused before anything of it is opened.
  std::string why;
  if (!copy_.Open(path_, &why, ReplacingFile::Writer::kByName)) throw DeviceDbError("Cannot change " + path_ + ": " + why);
  // The writer lock is held on the database itself, opened for reading only: it is never
  // written, only replaced. The copy's own name (a descriptor's path) means nothing to the
  // user: messages name the database.
  lock_ = DeviceBlockFile::Open(copy_.Target(), DeviceBlockFile::Mode::kLock, path_);
  const std::string& temp = copy_.WritePath();
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw DeviceDbError("Cannot write " + path_ + ": " + Reason(errno), errno);
  try {
    uint8_t block[kDeviceBlockSize];
    for (int b = 0; b < lock_->BlockCount(); ++b) {
      lock_->ReadBlock(b, block);
      WriteAll(fd, block, sizeof block, path_);
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throw DeviceDbError("Cannot write " + path_ + ": " + Reason(errno), errno);
  db_.SetDeviceFileName(temp, path_);
}

DeviceDbChange::~DeviceDbChange() {
  if (!done_) Restore();
}

void DeviceDbChange::Restore() {
  db_.SetDeviceFileName(path_);
  done_ = true;
}

void DeviceDbChange::Commit() {
  if (done_) throw DeviceDbError("The change of " + path_ + " has already ended");
  Restore();
  std::string why;
  if (!copy_.Commit(&why)) throw DeviceDbError("Cannot replace " + path_ + ": " + why);
  // The rename is durable once the folder is.
  std::string folder = std::filesystem::path(copy_.Target()).parent_path().string();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  lock_.reset();
}

}  // namespace jx
