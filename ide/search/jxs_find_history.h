// The texts to find of past searches, newest first, at most ten, kept in the settings file's
// section "findhistory" under the keys "0" to "9".
#pragma once

#include <string>
#include <vector>

#include "common/ini/jx_ini.h"

namespace jx::ide {

class FindHistory {
 public:
  static constexpr size_t kMaxEntries = 10;

  // Appends the non-empty values of keys "0" to "9" in that order.
  void Load(const IniFile& ini);
  // Writes the list under the keys "0" to "9" (and removes keys beyond it), merged with what
  // the file holds now (MergeRecentList: another window of the program may have stored texts of
  // its own meanwhile); the list becomes that. False when the file could not be written.
  bool Save(IniFile& ini, std::string* error = nullptr);

  // Before each search: a text not yet in the list (compared exactly) goes to the top and the
  // eleventh entry drops out; a text already there keeps its place. Empty texts are not kept.
  void Add(const std::string& text);

  const std::vector<std::string>& Entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
  std::vector<std::string> loaded_;  // the list as Load or Save left it
  std::vector<std::string> added_;   // texts added since, newest first
};

}  // namespace jx::ide
