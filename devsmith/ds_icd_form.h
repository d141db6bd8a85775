// The ICD Information form without a toolkit: one debugger style record with its name, the
// debug executive (start, size, image loaded from an Intel HEX file), the reserved ROM range and
// RAM addresses, the register read algorithm, the forced fuses, and the chips that use it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devsmith/ds_context.h"
#include "devicedb/jx_devrec.h"

namespace jx::devsmith {

class IcdStyleForm {
 public:
  static constexpr int kRamRows = devrec::kIcdRamCount;
  static constexpr int kReadRows = 47;
  static constexpr int kReadEntries = devrec::kIcdReadCount;
  static constexpr int kHowAlias = 6;  // "Use Alias ==>": the next entry holds the alias address

  explicit IcdStyleForm(DevsmithContext& ctx) : ctx_(ctx) {}

  // Reads the style record NAME (with its leading '@') and the chips that use it. False (after
  // a message) when it cannot be read.
  bool Load(const std::string& name);
  bool Loaded() const { return loaded_ok_; }
  const TIcdStyleRecord& Working() const { return working_; }
  const TIcdStyleRecord& LoadedRecord() const { return loaded_; }

  // The name without its leading '@' ("ICD", the letter and the description).
  std::string name_text;
  // The forced fuses as names separated by ", ".
  std::string forced_fuses;

  // Hexadecimal fields: "Start Address:" (6 digits), "Size:" (4), "ROM Start:" and "ROM End:"
  // (8), "W" (4). A text with more digits, or no hexadecimal number, is refused.
  enum class Field { kStart, kSize, kRomStart, kRomEnd, kW };
  std::string FieldText(Field field) const;
  bool SetFieldText(Field field, std::string_view text, std::string* error);

  // "B" when the chips of the style are PIC18 chips (addresses in bytes), else "W".
  std::string UnitText() const { return pic18_units_ ? "B" : "W"; }
  const std::vector<std::string>& Chips() const { return chips_; }

  // The reserved RAM words: four hexadecimal digits each, "FFFF" for no entry.
  std::string RamText(int row) const;
  bool SetRamText(int row, std::string_view text, std::string* error);

  // The read algorithm table: 47 rows over entries 1-48, an alias entry taking the row of the
  // entry before it. Columns 0 "Start" (4 digits), 1 "Len" (2), 2 "How", 3 the alias address
  // (shown only on rows whose How is "Use Alias ==>").
  int ReadEntryOfRow(int row) const;  // 1-48, 0 for a row past the last entry
  std::string ReadCellText(int row, int column) const;
  bool SetReadCellText(int row, int column, std::string_view text, std::string* error);
  int ReadHow(int row) const;
  bool SetReadHow(int row, int how);
  bool AliasShown(int row) const;
  // "+": the selected row's entry and those after it move up one place (entry 48 is lost) and
  // its How becomes "None". "-": the entries after the row's entry move down one place.
  void InsertRow(int row);
  void DeleteRow(int row);
  // A click on "Size:": the size becomes the distance from the start up to the next multiple
  // of 1024.
  void ClickSizeLabel();

  std::string LastLoadText() const;    // "dd-mmm-yy  hh:mm"
  std::string LoadedBytesText() const; // "37Fh bytes"
  std::string LastChangedText() const;

  // "Load from HEX file": asks for the file, then loads it.
  bool LoadHex();
  // Loads the executive image from PATH into the window the start and size give; shows
  // "<n> bytes loaded." or the reason nothing was loaded.
  bool LoadHexFile(const std::string& path);

  // Writes the record back. True when written (NEW_NAME gets the name without '@'); false
  // (after a message) when the name is not a style name or the database refused the write.
  bool Save(std::string* new_name);
  // The name Cancel returns: the given name without its first character.
  std::string CancelName() const { return given_name_.empty() ? "" : given_name_.substr(1); }

 private:
  void ParseForcedFuses();
  bool CheckName(const std::string& name, std::string* error);

  DevsmithContext& ctx_;
  bool loaded_ok_ = false;
  std::string given_name_;
  TIcdStyleRecord loaded_;
  TIcdStyleRecord working_;
  std::vector<std::string> chips_;
  bool pic18_units_ = false;
};

}  // namespace jx::devsmith
