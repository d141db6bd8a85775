/*
 * Records the identity of each existing file a run reads and tests a proposed output against that
 * list. Names are resolved through stat, so different spellings and links that reach one file
 * compare equal.
 */
#include "common/paths/jx_files_read.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace jx {

namespace fs = std::filesystem;

// A file that exists never equals one that does not, whatever their paths.
bool FileIdentity::operator==(const FileIdentity& other) const {
  if (exists && other.exists) return device == other.device && inode == other.inode;
  return !exists && !other.exists && path == other.path;
}

FileIdentity IdentityOf(const std::string& name, std::map<std::string, std::string>* canonical) {
  FileIdentity id;
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    // Files that exist are compared by device and inode alone.
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
  }
  // The cache is consulted only after stat fails, so a name that has since come to exist is not
  // answered with its stored path.
  if (canonical) {
    if (auto known = canonical->find(name); known != canonical->end()) {
      id.path = known->second;
      return id;
    }
  }
  std::error_code ec;
  fs::path path = fs::weakly_canonical(fs::absolute(fs::path(name), ec), ec);
  id.path = ec ? name : path.string();
  if (canonical) canonical->emplace(name, id.path);
  return id;
}

bool FilesRead::Note(const std::string& file) { return Note(IdentityOf(file)); }

bool FilesRead::Note(const FileIdentity& file) {
  if (!file.exists || Reads(file)) return false;
  files_.push_back(file);
  return true;
}

bool FilesRead::Reads(const FileIdentity& file) const {
  return std::find(files_.begin(), files_.end(), file) != files_.end();
}

std::string FilesRead::Conflict(const std::string& output) const {
  // An output that does not exist yet cannot conflict, because Note stores only existing files.
  return Reads(IdentityOf(output)) ? Reason() : std::string();
}

}  // namespace jx
