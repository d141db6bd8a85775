/*
 * Keeps the past search texts as three lists: the current one, a copy as last read or written, and
 * the texts added since. Load fills the first two, Add changes the first and third, and Save gives
 * all three to MergeRecentList together with a fresh read of the file.
 */
#include "ide/search/jxs_find_history.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/ini/jx_recent_list.h"

namespace jx::ide {

namespace {
constexpr const char* kSection = "findhistory";
}

void FindHistory::Load(const IniFile& ini) {
  entries_.clear();
  added_.clear();
  for (size_t i = 0; i < kMaxEntries; ++i) {
    // Missing and empty keys are skipped, so gaps close up: values under "0" and "2" become
    // entries 0 and 1.
    std::string value = ini.ReadString(kSection, std::to_string(i), "");
    if (!value.empty()) entries_.push_back(value);
  }
  loaded_ = entries_;
}

bool FindHistory::Save(IniFile& ini, std::string* error) {
  std::vector<std::string> merged;
  bool ok = true;
  const bool written = ini.Update(
      [&](IniFile& now) {
        std::vector<std::string> stored;
        for (size_t i = 0; i < kMaxEntries; ++i) {
          std::string value = now.ReadString(kSection, std::to_string(i), "");
          if (!value.empty()) stored.push_back(std::move(value));
        }
        merged = MergeRecentList(entries_, added_, loaded_, stored, kMaxEntries,
                                 [](const std::string& a, const std::string& b) { return a == b; });
        // The first failed write clears ok, which ends both loops with the error text still in
        // place.
        for (size_t i = 0; ok && i < merged.size(); ++i) ok = now.WriteString(kSection, std::to_string(i), merged[i], error);
        for (size_t i = merged.size(); ok && i < kMaxEntries; ++i)
          if (now.ValueExists(kSection, std::to_string(i))) ok = now.DeleteKey(kSection, std::to_string(i), error);
      },
      error);
  if (!written || !ok) return false;
  // The members change after a successful write, so a failed Save keeps added_ for another try.
  entries_ = merged;
  loaded_ = std::move(merged);
  added_.clear();
  return true;
}

void FindHistory::Add(const std::string& text) {
  if (text.empty() || !IniFile::IsStorable(text) || std::find(entries_.begin(), entries_.end(), text) != entries_.end()) return;
  entries_.insert(entries_.begin(), text);
  if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
  added_.insert(added_.begin(), text);
  if (added_.size() > kMaxEntries) added_.resize(kMaxEntries);
}

}  // namespace jx::ide
