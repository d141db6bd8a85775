/*
 * Keeps one parsed INI file, rereading it when its path or disk copy changes.
 */
#include "common/ini/jx_cached_ini.h"

namespace jx {

IniFile& CachedIniFile::Get() {
  if (!ini_ || ini_->Path() != path_) {
    ini_.emplace(path_);
  } else if (ini_->ChangedOnDisk()) {
    ini_->Reload();
  }
  return *ini_;
}

}  // namespace jx
