#include "vilmo/core/vl_messages.h"

#include <algorithm>

#include "common/ini/jx_recent_list.h"
#include "common/paths/jx_paths.h"

namespace jx::vilmo {

bool Messages::OpenBatchErrorFile(const std::string& folder, const FilesRead& read) {
  const std::string path = WithTrailingSlash(folder) + "error.txt";
  // The file is started empty: a file the run is yet to read would be lost.
  std::string reason = read.Conflict(path);
  if (!reason.empty() || !error_file_.Start(path, "", &reason)) {
    // The messages meant for it are shown instead; the user learns why the file stays as it was.
    Box(CannotWrite(path, reason), kPlainCaption);
    return false;
  }
  return true;
}

std::string Messages::CannotWrite(const std::string& path, const std::string& reason) {
  return "Cannot write the batch error file " + path + ": " + reason;
}

int Messages::Box(const std::string& text, const std::string& caption, int buttons) {
  if (batch_log_ && buttons == kMbOk && caption == "ICD Error" && error_file_.IsOpen()) {
    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    if (error_file_.Append(line + "\n")) return kMrOk;
    // A full disk: this message and the later ones are shown, and why.
    std::string reason;
    error_file_.Close(&reason);
    Box(CannotWrite(error_file_.Path(), reason), kPlainCaption);
  }
  BoxStyle style = BoxStyle::kOk;
  if ((buttons & (kMbOk | kMbCancel)) == (kMbOk | kMbCancel)) style = BoxStyle::kOkCancel;
  else if ((buttons & (kMbYes | kMbNo | kMbCancel)) == (kMbYes | kMbNo | kMbCancel)) style = BoxStyle::kYesNoCancel;
  else if ((buttons & (kMbYes | kMbNo)) == (kMbYes | kMbNo)) style = BoxStyle::kYesNo;
  BoxIcon icon = BoxIcon::kNone;
  if (caption == "ICD Error") icon = BoxIcon::kError;
  else if (caption == "ICD Warning") icon = BoxIcon::kWarning;
  else if (style == BoxStyle::kYesNo || style == BoxStyle::kYesNoCancel) icon = BoxIcon::kQuestion;
  switch (ui_.Ask(MessageRequest{text, caption, style, icon})) {
    case BoxAnswer::kOk: return kMrOk;
    case BoxAnswer::kCancel: return kMrCancel;
    case BoxAnswer::kNo: return kMrNo;
    case BoxAnswer::kYes: return kMrYes;
    default: return kMrOther;
  }
}

void MruList::Add(const std::string& file) {
  // A name the settings file cannot keep (a line break or another control character) is not
  // listed; the file itself is still used.
  if (!IniFile::IsStorable(file)) return;
  const auto same = [&](const std::string& s) { return EqualsNoCase(s, file); };
  items_.erase(std::remove_if(items_.begin(), items_.end(), same), items_.end());
  items_.insert(items_.begin(), file);
  if (items_.size() > kMax) items_.resize(kMax);
  added_.erase(std::remove_if(added_.begin(), added_.end(), same), added_.end());
  added_.insert(added_.begin(), file);
  if (added_.size() > kMax) added_.resize(kMax);
}

void MruList::LoadFromIni(const IniFile& ini, const std::string& section) {
  const std::string count = ini.ReadString(section, "Count", "");
  if (count.empty()) return;
  items_.clear();
  // A damaged count never makes a longer list than the list can hold.
  const long n = std::clamp<long>(ini.ReadInteger(section, "Count", 0), 0, static_cast<long>(kMax));
  for (long i = 0; i < n; ++i) items_.push_back(ini.ReadString(section, "Item" + std::to_string(i), ""));
  loaded_ = items_;
  added_.clear();
}

bool MruList::SaveToIni(IniFile& ini, const std::string& section) const {
  bool ok = true;
  const bool written = ini.Update([&](IniFile& now) {
    MruList stored;
    stored.LoadFromIni(now, section);
    const std::vector<std::string> merged =
        MergeRecentList(items_, added_, loaded_, stored.items_, kMax,
                        [](const std::string& a, const std::string& b) { return EqualsNoCase(a, b); });
    // A list that stays as the file holds it is not written again (every connection saved it).
    if (merged == stored.items_ && now.ValueExists(section, "Count")) return;
    ok = now.EraseSection(section) && now.WriteInteger(section, "Count", static_cast<long>(merged.size()));
    for (size_t i = 0; ok && i < merged.size(); ++i) ok = now.WriteString(section, "Item" + std::to_string(i), merged[i]);
  });
  return written && ok;
}

}  // namespace jx::vilmo
