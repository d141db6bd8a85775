#include "ide/search/jxs_find_history.h"

#include <algorithm>

namespace jx::ide {

namespace {
constexpr const char* kSection = "findhistory";
}

void FindHistory::Load(const IniFile& ini) {
  entries_.clear();
  for (size_t i = 0; i < kMaxEntries; ++i) {
    std::string value = ini.ReadString(kSection, std::to_string(i), "");
    if (!value.empty()) entries_.push_back(value);
  }
}

bool FindHistory::Save(IniFile& ini, std::string* error) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (!ini.WriteString(kSection, std::to_string(i), entries_[i], error)) return false;
  for (size_t i = entries_.size(); i < kMaxEntries; ++i)
    if (ini.ValueExists(kSection, std::to_string(i)) && !ini.DeleteKey(kSection, std::to_string(i), error)) return false;
  return true;
}

void FindHistory::Add(const std::string& text) {
  if (text.empty() || !IniFile::IsStorable(text) || std::find(entries_.begin(), entries_.end(), text) != entries_.end()) return;
  entries_.insert(entries_.begin(), text);
  if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
}

}  // namespace jx::ide
