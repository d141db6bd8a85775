// The message box every window uses (with the batch error file), and the recently used files.
#pragma once

#include <string>
#include <vector>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_files_read.h"
#include "common/paths/jx_live_file.h"
#include "vilmo/core/vl_ui.h"

namespace jx::vilmo {

// Buttons of a message (flags) and its results.
constexpr int kMbOk = 1, kMbCancel = 2, kMbNo = 4, kMbYes = 8;
constexpr int kMrOk = 0, kMrCancel = 1, kMrNo = 2, kMrYes = 3, kMrOther = 4;

// The caption of the program's plain message boxes.
inline constexpr const char* kPlainCaption = "ICD Interface Program";

class Messages {
 public:
  explicit Messages(VilmoUi& ui) : ui_(ui) {}
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;

  // "+L": "ICD Error" messages with an OK button go to the batch error file instead of a box.
  void SetBatchLog(bool on) { batch_log_ = on; }
  // Creates "error.txt" in FOLDER (replacing an old one) and keeps it open until the program
  // ends, each line written as it comes (jx_live_file.h). When it cannot be written, or it is one
  // of the files the run reads (READ), a box says why, and the messages meant for it
  // are shown as boxes.
  bool OpenBatchErrorFile(const std::string& folder, const FilesRead& read);

  // A message box: BUTTONS a set of kMb flags, the result one of kMr.
  int Box(const std::string& text, const std::string& caption, int buttons = kMbOk);
  // An error text with caption "ICD Error".
  void Error(const std::string& text) { Box(text, "ICD Error", kMbOk); }
  // A Yes/No question: true for Yes.
  bool YesNo(const std::string& text, const std::string& caption) {
    return Box(text, caption, kMbYes | kMbNo) == kMrYes;
  }

  VilmoUi& Ui() { return ui_; }

 private:
  static std::string CannotWrite(const std::string& path, const std::string& reason);

  VilmoUi& ui_;
  bool batch_log_ = false;
  LiveFile error_file_;
};

// Recently used files, newest first, at most five.
class MruList {
 public:
  static constexpr size_t kMax = 5;
  void Add(const std::string& file);
  size_t Count() const { return items_.size(); }
  const std::string& Item(size_t index) const { return items_[index]; }
  const std::vector<std::string>& Items() const { return items_; }
  void LoadFromIni(const IniFile& ini, const std::string& section);
  // Writes the list merged with what the file holds now (MergeRecentList: another copy of the
  // program may have stored files of its own meanwhile).
  bool SaveToIni(IniFile& ini, const std::string& section) const;

 private:
  std::vector<std::string> items_;
  std::vector<std::string> loaded_;  // the list as LoadFromIni read it
  std::vector<std::string> added_;   // added or moved up since, newest first
};

}  // namespace jx::vilmo
