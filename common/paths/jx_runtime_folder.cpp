#include "common/paths/jx_runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace jx {

namespace {

// FOLDER, made with mode 0700 when missing, when it is a folder of this user's own (not a
// link) whose mode is 0700 or, unless PRIVATE_MODE, tighter than open to others. Empty with
// WHY otherwise.
std::string OwnFolder(const std::string& folder, bool private_mode, std::string& why) {
  const bool made = mkdir(folder.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) {
    why = "Cannot make the folder " + folder + ": " + std::strerror(errno);
    return {};
  }
  // The folder itself, never what a link there names.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = errno == ELOOP || errno == ENOTDIR ? folder + " is not a folder (a link or a file stands there)"
                                             : "Cannot open the folder " + folder + ": " + std::strerror(errno);
    return {};
  }
  struct stat st {};
  // A folder made here gets its mode whatever the umask took away.
  if (made) fchmod(fd, 0700);
  const bool read = fstat(fd, &st) == 0;
  close(fd);
  if (!read) {
    why = "Cannot read the folder " + folder + ": " + std::strerror(errno);
  } else if (st.st_uid != getuid()) {
    why = "The folder " + folder + " belongs to another user (user id " + std::to_string(st.st_uid) + ")";
  } else if (private_mode ? (st.st_mode & 07777) != 0700 : (st.st_mode & 0022) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    why = "The folder " + folder + " is open to other users (mode " + mode + ", not 0700)";
  }
  return why.empty() ? folder : std::string();
}

}  // namespace

std::string UserRuntimeFolder(const std::string& name, std::string& why, const std::string& tmp) {
  why.clear();
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return dir;
  return OwnFolder(tmp + "/" + name + "-" + std::to_string(getuid()), true, why);
}

std::string UserRuntimeSubfolder(const std::string& folder, const std::string& sub, std::string& why) {
  why.clear();
  if (folder.empty()) {
    why = "no runtime folder";
    return {};
  }
  return OwnFolder(folder + "/" + sub, false, why);
}

}  // namespace jx
