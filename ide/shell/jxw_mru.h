// A list of the ten most recently used files or projects, newest first, as the "Reopen" menus
// show it and the settings file keeps it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/ini/jx_ini.h"

namespace jx::ide {

class MruList {
 public:
  static constexpr size_t kCapacity = 10;

  // Puts PATH at the top. A path already listed moves up (the count stays); a new one drops
  // the oldest entry when the list is full. Paths are compared exactly (file names on Linux
  // differ by letter case). A path the settings file cannot keep (a line break or another control
  // character in its name) is left out: the file still opens, it is just not listed.
  void Add(std::string_view path);
  const std::vector<std::string>& Entries() const { return entries_; }

  // "count" and the keys "0".."count-1" of SECTION, newest first, merged with what the file
  // holds now (MergeRecentList: another window of the program may have stored paths of its own
  // meanwhile).
  bool Save(IniFile& ini, std::string_view section, std::string* error = nullptr) const;
  // Reads SECTION back (keys from count-1 down to 0 are added, which rebuilds the order);
  // empty values are skipped.
  void Load(const IniFile& ini, std::string_view section);

 private:
  // SECTION's list as INI holds it, newest first.
  static std::vector<std::string> Stored(const IniFile& ini, std::string_view section);

  std::vector<std::string> entries_;
  std::vector<std::string> loaded_;  // the list as Load read it
  std::vector<std::string> added_;   // paths added or moved up since, newest first
};

}  // namespace jx::ide
