#include "ide/shell/jxw_mru.h"

#include <algorithm>
#include <utility>

namespace jx::ide {

void MruList::Add(std::string_view path) {
  if (!IniFile::IsStorable(path)) return;
  // PATH may be one of the entries themselves (Reopen of a listed project): keep a copy before
  // the old place is erased.
  std::string entry(path);
  auto found = std::find(entries_.begin(), entries_.end(), entry);
  if (found != entries_.end()) entries_.erase(found);
  entries_.insert(entries_.begin(), std::move(entry));
  if (entries_.size() > kCapacity) entries_.resize(kCapacity);
}

bool MruList::Save(IniFile& ini, std::string_view section, std::string* error) const {
  if (!ini.WriteInteger(section, "count", static_cast<long>(entries_.size()), error)) return false;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (!ini.WriteString(section, std::to_string(i), entries_[i], error)) return false;
  return true;
}

void MruList::Load(const IniFile& ini, std::string_view section) {
  entries_.clear();
  long count = ini.ReadInteger(section, "count", 0);
  for (long i = count - 1; i >= 0; --i) {
    std::string path = ini.ReadString(section, std::to_string(i), "");
    if (!path.empty()) Add(path);
  }
}

}  // namespace jx::ide
