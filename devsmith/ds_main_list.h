// The main window of Devsmith without a toolkit: the list of records in three modes (PIC parts,
// debugger styles, memory devices), the Edit, Delete, Copy and Select commands, the start
// arguments ("+S": selection tool only; "+ICD": debugger styles), and the "ICD" choice list the
// Edit Device form offers.
#pragma once

#include <string>
#include <vector>

#include "devsmith/ds_context.h"

namespace jx::devsmith {

// The '|'-separated "ICD" choice list: "none", then for 'A'-'Z' and 'a'-'z' the description of
// that style (its name without "@ICD", the letter and the separator after it), or an empty
// entry when there is no such style; trailing empty entries are left out. Entry n is style n.
std::string BuildIcdChoiceText(DeviceDb& db);

class MainList {
 public:
  enum Mode { kPicParts = 0, kIcdStyles = 1, kMemory = 2 };
  static constexpr const char* kModeCaptions[3] = {"PIC Parts", "ICD Styles", "Memory"};

  MainList(DevsmithContext& ctx, DevsmithForms& forms, std::vector<std::string> args);

  // What creating the main window does: builds the "ICD" choice list and fills the list.
  void Start();
  // Started as the selection tool only ("+S" in any letter case).
  bool SelectorOnly() const;
  const std::string& IcdChoiceText() const { return icd_choices_; }

  int GetMode() const { return mode_; }
  // Selects a mode and fills the list again.
  void SetMode(int mode);
  // Fills the list for the current mode ("+ICD" forces the debugger styles first). A database
  // that cannot be read gives an empty list and a message.
  void Fill();
  // Fills the list again when another program changed the database since it was filled (parts it
  // added or deleted show), and returns where entry INDEX stands then (-1 when it is gone).
  int Refresh(int index);
  const std::vector<std::string>& Entries() const { return entries_; }

  // The buttons, on entry INDEX (-1: none selected).
  void Edit(int index);
  void Delete(int index);
  void Copy(int index);
  void Select() { forms_.ShowSelectionTool(); }

 private:
  bool HasEntry(int index) const { return index >= 0 && index < static_cast<int>(entries_.size()); }
  // The record name of an entry in the current mode.
  std::string RecordName(int index) const;
  void CopyDevice(int index, const std::string& answer);
  void CopyStyle(int index, const std::string& answer);
  // The database file as it stands now: its identity, size and time (all zero when missing).
  struct Stamp {
    long long device = 0, inode = 0, size = 0, time_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp DatabaseStamp() const;
  // After a change of this program's own, made on the database as BEFORE (under its lock): the
  // list stays as the command leaves it when it was the database's until then; else it is filled
  // again (false).
  bool Wrote(const Stamp& before);
  // The copy SHOWN (the name its form returned) into the list.
  void AddCopy(bool listed_as_before, const std::string& shown);

  DevsmithContext& ctx_;
  DevsmithForms& forms_;
  std::vector<std::string> args_;
  std::string icd_choices_ = "none";
  int mode_ = kPicParts;
  std::vector<std::string> entries_;
  Stamp filled_;  // the database the entries were read from
};

}  // namespace jx::devsmith
