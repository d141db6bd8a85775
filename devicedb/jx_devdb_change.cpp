#include "devicedb/jx_devdb_change.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
  lock_ = DeviceBlockFile::Open(path_, DeviceBlockFile::Mode::kWrite);
  std::filesystem::path p(path_);
  std::string folder = p.parent_path().string();
  if (folder.empty()) folder = ".";
  std::string tmpl = folder + "/." + p.filename().string() + ".XXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw DeviceDbError("Cannot create a temporary file in " + folder + ": " + Reason(errno), errno);
  temp_path_ = tmpl;
  try {
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    uint8_t block[kDeviceBlockSize];
    for (int b = 0; b < lock_->BlockCount(); ++b) {
      lock_->ReadBlock(b, block);
      WriteAll(fd, block, sizeof block, temp_path_);
    }
    if (::close(fd) != 0) throw DeviceDbError("Cannot write " + temp_path_ + ": " + Reason(errno), errno);
  } catch (...) {
    ::unlink(temp_path_.c_str());
    throw;
  }
  db_.SetDeviceFileName(temp_path_);
}

DeviceDbChange::~DeviceDbChange() {
  if (!done_) {
    ::unlink(temp_path_.c_str());
    Restore();
  }
}

void DeviceDbChange::Restore() {
  db_.SetDeviceFileName(path_);
  done_ = true;
}

void DeviceDbChange::Commit() {
  if (done_) throw DeviceDbError("The change of " + path_ + " has already ended");
  Restore();
  const int fd = ::open(temp_path_.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  const int err = errno;
  if (fd >= 0) ::close(fd);
  if (!synced || ::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    const int why = synced ? errno : err;
    ::unlink(temp_path_.c_str());
    throw DeviceDbError("Cannot replace " + path_ + ": " + Reason(why), why);
  }
  // The rename is durable once the folder is.
  std::string folder = std::filesystem::path(path_).parent_path().string();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  lock_.reset();
}

}  // namespace jx
