/*
 * Keeps three lists that Save merges with the settings file: the current entries, the list as last
 * loaded, and the paths added since. Add updates the first and the third together; Load rebuilds
 * the first through Add and then resets the other two.
 */
#include "ide/shell/jxw_mru.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/ini/jx_recent_list.h"

namespace jx::ide {

void MruList::Add(std::string_view path) {
  if (!IniFile::IsStorable(path)) return;
  // PATH may be one of the entries themselves (Reopen of a listed project): keep a copy before
  // the old place is erased.
  std::string entry(path);
  auto found = std::find(entries_.begin(), entries_.end(), entry);
  if (found != entries_.end()) entries_.erase(found);
  entries_.insert(entries_.begin(), entry);
  if (entries_.size() > kCapacity) entries_.resize(kCapacity);
  std::erase(added_, entry);
  added_.insert(added_.begin(), std::move(entry));
  if (added_.size() > kCapacity) added_.resize(kCapacity);
}

std::vector<std::string> MruList::Stored(const IniFile& ini, std::string_view section) {
  MruList stored;
  stored.Load(ini, section);
  return stored.entries_;
}

bool MruList::Save(IniFile& ini, std::string_view section, std::string* error) const {
  bool ok = true;
  const bool written = ini.Update(
      [&](IniFile& now) {
        // The merge reads NOW, the settings as Update passes them in, so paths stored since Load
        // take part.
        const std::vector<std::string> merged =
            MergeRecentList(entries_, added_, loaded_, Stored(now, section), kCapacity,
                            [](const std::string& a, const std::string& b) { return a == b; });
        ok = now.WriteInteger(section, "count", static_cast<long>(merged.size()), error);
        for (size_t i = 0; ok && i < merged.size(); ++i) ok = now.WriteString(section, std::to_string(i), merged[i], error);
      },
      error);
  return written && ok;
}

void MruList::Load(const IniFile& ini, std::string_view section) {
  entries_.clear();
  long count = ini.ReadInteger(section, "count", 0);
  // With a count of 3 the keys 2, 1, 0 are added in turn, which leaves key 0 on top. A count of
  // zero or less adds nothing.
  for (long i = count - 1; i >= 0; --i) {
    std::string path = ini.ReadString(section, std::to_string(i), "");
    if (!path.empty()) Add(path);
  }
  loaded_ = entries_;
  // Add has also filled added_; without this, loaded paths would count as new ones in the next
  // Save.
  added_.clear();
}

}  // namespace jx::ide
