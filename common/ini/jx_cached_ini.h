// A settings file that a program reads once and keeps: it is read again only when the file on
// disk has changed since (another program wrote it), so a program that consults its settings
// often pays for one read, and a write through it never puts back what another program changed
// meanwhile. Writes go through the kept object to the file at once, as IniFile's do.
#pragma once

#include <optional>
#include <string>

#include "common/ini/jx_ini.h"

namespace jx {

class CachedIniFile {
 public:
  explicit CachedIniFile(std::string path = {}) : path_(std::move(path)) {}

  // Keeps INI, read already (its file becomes the one named).
  void Adopt(IniFile ini) {
    path_ = ini.Path().string();
    ini_.emplace(std::move(ini));
  }
  // Names the file (a file of another name is read when next asked for).
  void SetPath(std::string path) { path_ = std::move(path); }
  const std::string& Path() const { return path_; }

  // The file's settings as they are on disk now.
  IniFile& Get();

 private:
  std::string path_;
  std::optional<IniFile> ini_;
};

}  // namespace jx
