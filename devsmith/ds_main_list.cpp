/*
 * Keeps a list of record names in step with a database file that other programs may change too.
 * Fill reads the names for the current mode and remembers the file's stamp; later stamps are
 * compared with it to tell whether patching entries_ is enough or the list must be read again.
 * Delete and the copies take a stamp inside a DeviceDbChange, commit, and hand it to Wrote, which
 * decides between the two. An index is a position in entries_, so after a refill it may name
 * another entry.
 */
#include "devsmith/ds_main_list.h"

#include <sys/stat.h>

#include <algorithm>

#include "devsmith/ds_grid.h"

#include "common/paths/jx_paths.h"
#include "devsmith/ds_dates.h"
#include "devicedb/jx_devdb_change.h"

namespace jx::devsmith {

std::string BuildIcdChoiceText(DeviceDb& db) {
  std::vector<std::string> descriptions(53);
  std::vector<bool> found(53, false);
  db.ForEachIcdStyle([&](const TIcdStyleRecord& rec) {
    const int style = rec.StyleNumber();
    // When two records share a style number the first one visited wins, even with an empty
    // description, so found is kept apart from the texts.
    if (style > 0 && !found[style]) {
      found[style] = true;
      const std::string name = rec.Name();
      // "@ICDB 18F 32K" leaves "18F 32K". The size test matters for a name like "@ICDY", where
      // substr(6) would throw.
      descriptions[style] = name.size() > 6 ? name.substr(6) : "";
    }
    return true;
  });
  std::string text = "none";
  // Empty styles keep their separator so that positions match style numbers: styles 1 and 3 alone
  // give "none|first||third" once the loop below has cut the tail.
  for (int style = 1; style <= 52; ++style) text += "|" + descriptions[style];
  while (!text.empty() && text.back() == '|') text.pop_back();
  return text;
}

MainList::MainList(DevsmithContext& ctx, DevsmithForms& forms, std::vector<std::string> args)
    : ctx_(ctx), forms_(forms), args_(std::move(args)) {}

bool MainList::SelectorOnly() const { return !args_.empty() && ToUpperAscii(args_[0]) == "+S"; }

void MainList::Start() {
  try {
    icd_choices_ = BuildIcdChoiceText(ctx_.db);
  } catch (const DeviceDbError&) {
    icd_choices_ = "none";  // Fill reports the damaged database
  }
  Fill();
}

void MainList::SetMode(int mode) {
  // A mode out of range leaves the current one, but the list is still filled again.
  if (mode >= kPicParts && mode <= kMemory) mode_ = mode;
  Fill();
}

MainList::Stamp MainList::DatabaseStamp() const {
  struct stat st {};
  // A file that cannot be examined gives the zero stamp, so one missing at both looks counts as
  // unchanged.
  if (::stat(ctx_.db.GetDeviceFileName().c_str(), &st) != 0) return {};
  return {static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino), static_cast<long long>(st.st_size),
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

int MainList::Refresh(int index) {
  if (DatabaseStamp() == filled_) return index;
  // The name is copied before Fill clears the list, then searched for, as positions shift: with
  // entry 3 deleted elsewhere, index 5 comes back as 4.
  const std::string kept = HasEntry(index) ? entries_[index] : std::string();
  Fill();
  const auto at = std::find(entries_.begin(), entries_.end(), kept);
  return kept.empty() || at == entries_.end() ? -1 : static_cast<int>(at - entries_.begin());
}

bool MainList::Wrote(const Stamp& before) {
  // Equal stamps mean nothing else changed the file between the last fill and this change. Taking
  // the new stamp keeps Refresh from treating our own write as a foreign one.
  if (before == filled_) {
    filled_ = DatabaseStamp();
    return true;
  }
  Fill();
  return false;
}

void MainList::Fill() {
  if (!args_.empty() && ToUpperAscii(args_[0]) == "+ICD") mode_ = kIcdStyles;
  entries_.clear();
  // Taken before the read: a change made while it reads shows at the next look.
  filled_ = DatabaseStamp();
  try {
    if (mode_ == kIcdStyles) {
      ctx_.db.ForEachIcdStyle([&](const TIcdStyleRecord& rec) {
        // The leading "@" is dropped for display; RecordName puts it back for lookups.
        entries_.push_back(rec.Name().substr(1));
        return true;
      });
    } else {
      ctx_.db.ForEachDevice(
          [&](const TDeviceRecord& rec) {
            entries_.push_back(rec.Name());
            return true;
          },
          mode_ == kMemory ? kMemoryDeviceFamilies : kMicrocontrollerFamilies);
    }
  } catch (const DeviceDbError& e) {
    // Names read before the failure are dropped, so a partial list is not shown.
    entries_.clear();
    ctx_.ui.Show(e.what(), BoxIcon::kError);
  }
}

std::string MainList::RecordName(int index) const {
  return mode_ == kIcdStyles ? "@" + entries_[index] : entries_[index];
}

void MainList::Edit(int index) {
  if (!HasEntry(index)) return;
  const std::string entry = entries_[index];
  std::string name;
  switch (mode_) {
    case kPicParts: name = forms_.EditDevice(entry); break;
    case kIcdStyles: name = forms_.EditIcdStyle(entry); break;
    default: name = forms_.EditMemoryDevice(entry); break;
  }
  // The form saved the record in its place (or another program changed the database meanwhile).
  if (DatabaseStamp() != filled_) Fill();
  else if (HasEntry(index)) entries_[index] = name;
}

void MainList::Delete(int index) {
  if (!HasEntry(index)) {
    ctx_.ui.Show("Select an entry in the list first.");
    return;
  }
  const std::string entry = entries_[index];
  // Asked before the change begins, so the database is not held while the user decides. The record
  // is therefore looked up again by name afterwards.
  if (!ctx_.ui.Confirm("Delete " + entry + "?")) return;
  Stamp before;
  try {
    DeviceDbChange change(ctx_.db);
    before = DatabaseStamp();
    TDeviceRecord rec;
    if (!ctx_.db.FindDevice(RecordName(index), rec))
      throw DeviceDbError(RecordName(index) + " is no longer in the database.");
    // The record is renamed, not removed; its block can then be taken by a later new record.
    rec.SetName("@UNUSED");
    ctx_.db.RewriteDeviceRecord(rec);
    change.Commit();
  } catch (const DeviceDbError& e) {
    ctx_.ui.Show(std::string("Nothing was deleted: ") + e.what(), BoxIcon::kError);
    return;
  }
  // After a refill the entry is gone already, and erasing at index would drop another one.
  if (Wrote(before)) entries_.erase(entries_.begin() + index);
}

void MainList::Copy(int index) {
  if (!HasEntry(index)) {
    ctx_.ui.Show("Select an entry in the list first.");
    return;
  }
  const std::optional<std::string> answer = ctx_.ui.AskText("Make New Device", "New Device Name:", "");
  if (!answer) return;
  try {
    if (mode_ == kIcdStyles)
      CopyStyle(index, ToUpperAscii(*answer));
    else
      CopyDevice(index, ToUpperAscii(*answer));
  } catch (const DeviceDbError& e) {
    ctx_.ui.Show(std::string("Nothing was copied: ") + e.what(), BoxIcon::kError);
  }
}

void MainList::CopyDevice(int index, const std::string& answer) {
  std::string name = answer;
  // Cut before the checks below, so that the duplicate test sees the name that will be stored.
  if (name.size() > static_cast<size_t>(devrec::kNameMax)) {
    name.resize(devrec::kNameMax);
    ctx_.ui.Show(CutNameText("A device name", devrec::kNameMax, answer.size(), name), BoxIcon::kWarning);
  }
  if (name.empty() || name[0] == '@') {
    ctx_.ui.Show("A device name is not empty and does not start with '@'.", BoxIcon::kError);
    return;
  }
  TDeviceRecord rec;
  bool exists = false;
  for (const std::string& e : entries_) exists = exists || e == name;
  if (exists || ctx_.db.FindDevice(name, rec)) {
    ctx_.ui.Show("That device is already defined.", BoxIcon::kError);
    return;
  }
  Stamp before;
  {
    DeviceDbChange change(ctx_.db);
    before = DatabaseStamp();
    if (!ctx_.db.FindDevice(entries_[index], rec))
      throw DeviceDbError(entries_[index] + " is no longer in the database.");
    rec.SetName(name);
    // Day 45640 is stored as 15640. A memory device keeps the day of its source.
    if (mode_ == kPicParts)
      rec.SetU16(devrec::kCreatedDay, static_cast<uint16_t>(WholeDay(ctx_.now()) - 30000));
    ctx_.db.WriteNewDeviceRecord(rec);
    change.Commit();
  }
  // Called before the form opens, so that filled_ covers the copy just written and AddCopy can
  // recognize a later save by the form.
  const bool listed_as_before = Wrote(before);
  const std::string shown = mode_ == kPicParts ? forms_.EditDevice(name) : forms_.EditMemoryDevice(name);
  AddCopy(listed_as_before, shown);
}

void MainList::AddCopy(bool listed_as_before, const std::string& shown) {
  // Filled again, the list holds the copy already; the form may have renamed it since.
  if (listed_as_before && DatabaseStamp() != filled_) {
    Fill();
    return;
  }
  if (listed_as_before) entries_.push_back(shown);
  else Fill();
}

void MainList::CopyStyle(int index, const std::string& answer) {
  std::string name = answer;
  // "Z TEST" and "ICDZ TEST" both become "@ICDZ TEST". An empty answer becomes "@ICD", which has
  // no letter and is refused below.
  if (name.size() >= 3 && name.compare(0, 3, "ICD") == 0) name.erase(0, 3);
  if (name.compare(0, 4, "@ICD") != 0) name = "@ICD" + name;
  if (name.size() > static_cast<size_t>(devrec::kNameMax)) {
    // The lengths shown to the user leave out the "@" that was added, hence one less here and in
    // the limit.
    const size_t typed = name.size() - 1;
    name.resize(devrec::kNameMax);
    ctx_.ui.Show(CutNameText("A debugger style's name", devrec::kNameMax - 1, typed, name.substr(1)), BoxIcon::kWarning);
  }
  const char letter = name.size() >= 5 ? name[4] : 0;
  // 'A' to 'Z' give 1 to 26 and 'a' to 'z' give 27 to 52; 0 means no style letter.
  const int style = (letter >= 'A' && letter <= 'Z') ? letter - 'A' + 1 : (letter >= 'a' && letter <= 'z') ? letter - 'a' + 27 : 0;
  if (style == 0) {
    ctx_.ui.Show("A debugger style's name starts with its letter (A-Z), then a blank and a description.",
                 BoxIcon::kError);
    return;
  }
  TIcdStyleRecord rec;
  if (ctx_.db.FindIcdStyle(style, rec)) {
    ctx_.ui.Show("That device is already defined: the style letter " + std::string(1, letter) + " belongs to " +
                     rec.Name().substr(1) + ".",
                 BoxIcon::kError);
    return;
  }
  const std::string& entry = entries_[index];
  // List entries lack the "@", so the letter stands at 3 here, not at 4 as in name.
  const char from = entry.size() >= 4 ? entry[3] : 0;
  const int from_style = (from >= 'A' && from <= 'Z') ? from - 'A' + 1 : (from >= 'a' && from <= 'z') ? from - 'a' + 27 : 0;
  Stamp before;
  {
    DeviceDbChange change(ctx_.db);
    before = DatabaseStamp();
    // The source is found by its letter, so one whose description changed meanwhile is still
    // copied, as it stands now.
    if (!ctx_.db.FindIcdStyle(from_style, rec)) throw DeviceDbError(entry + " is no longer in the database.");
    rec.SetName(name);
    rec.SetU8(devrec::kSecondBlockFlag, 1);
    rec.MarkContinuation();
    rec.SetU8(kDeviceRecordSize - 1, 0);
    ctx_.db.WriteNewDeviceRecord(rec);
    change.Commit();
  }
  const bool listed_as_before = Wrote(before);
  AddCopy(listed_as_before, forms_.EditIcdStyle(name.substr(1)));
}

}  // namespace jx::devsmith
