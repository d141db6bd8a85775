/*
 * Edits one debugger style record in memory and writes it back as a whole. Load fills two copies
 * from the database: setters change working_, while loaded_ stays as read and serves to detect
 * changes, both the user's and those made in the database meanwhile. Setters return a reason
 * through their error argument, whereas loading and saving show their messages through the UI
 * service. Save works only after a successful Load; it checks the name, stores the forced fuses,
 * writes, and then makes both copies equal to what was written.
 */
#include "devsmith/ds_icd_form.h"

#include <algorithm>
#include <cstdio>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "devsmith/ds_dates.h"
#include "devsmith/ds_icd_hex.h"
#include "devsmith/ds_record_text.h"
#include "devicedb/jx_devdb_change.h"
#include "devicedb/jx_devdb_report.h"
#include "devicedb/jx_devfields.h"

namespace jx::devsmith {

namespace {

// Pads with zeros to at least the given digits but does not cut: 0x1F00 with 6 digits gives
// "001F00", and a larger value shows all its digits.
std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// Maps A-Z to 1-26 and a-z to 27-52; 0 means the character is no style letter.
int StyleOfLetter(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  if (c >= 'a' && c <= 'z') return c - 'a' + 27;
  return 0;
}

// The width selects 32-bit or 16-bit access to the record, and the digits limit what may be typed.
// They differ for the start address: 4 bytes stored, 6 digits accepted.
struct FieldSpec {
  const char* caption;
  int offset;
  int width;   // bytes
  int digits;  // shown
};

FieldSpec SpecOf(IcdStyleForm::Field f) {
  switch (f) {
    case IcdStyleForm::Field::kStart: return {"Start Address", devrec::kIcdStartAddress, 4, 6};
    case IcdStyleForm::Field::kSize: return {"Size", devrec::kIcdSize, 2, 4};
    case IcdStyleForm::Field::kRomStart: return {"ROM Start", devrec::kIcdRomStart, 4, 8};
    case IcdStyleForm::Field::kRomEnd: return {"ROM End", devrec::kIcdRomEnd, 4, 8};
    case IcdStyleForm::Field::kW: return {"W", devrec::kIcdW, 2, 4};
  }
  return {"", 0, 0, 0};
}

}  // namespace

bool IcdStyleForm::Load(const std::string& name) {
  // Stays false on each early return below, which makes Save refuse after a failed load.
  loaded_ok_ = false;
  given_name_ = name;
  // The letter follows "@ICD" at index 4, so "@ICDB" gives style 2. A shorter name gives 0.
  const int style = name.size() >= 5 ? StyleOfLetter(name[4]) : 0;
  chips_.clear();
  int last_family = -1;
  TDeviceRecord found;
  try {
    ctx_.db.ForEachDevice(
        [&](const TDeviceRecord& d) {
          // Style 0 is left out, or a name without a letter would collect the chips whose style
          // field is 0. The last chip listed decides the address unit for the whole style.
          if (style != 0 && d.U8(devrec::kIcdStyle) == style) {
            chips_.push_back(d.Name());
            last_family = d.Family();
          }
          return true;
        },
        0x0F);
    if (!ctx_.db.FindDevice(name, found)) {
      ctx_.ui.Show("The debugger style " + name + " is not in the database " + ctx_.db.GetDeviceFileName() + ".",
                   BoxIcon::kError);
      return false;
    }
  } catch (const DeviceDbError& e) {
    ctx_.ui.Show(e.what(), BoxIcon::kError);
    return false;
  }
  // A style no chip uses gives word addresses.
  pic18_units_ = last_family == kFamilyPic18;
  TIcdStyleRecord rec;
  static_cast<DeviceRecordBytes&>(rec) = found;
  loaded_ = rec;
  working_ = rec;
  const std::string full = rec.Name();
  // The empty check matters because substr(1) throws on an empty string.
  name_text = full.empty() ? "" : full.substr(1);
  forced_fuses.clear();
  for (int i = 0; i < devrec::kIcdForcedCount; ++i) {
    const uint16_t index = rec.ForcedFuse(i);
    // Empty slots are skipped, so gaps close up in the text: names in slots 0 and 2 read "A, B",
    // and the next save puts them in slots 0 and 1.
    if (index == 0) continue;
    forced_fuses += ctx_.db.GetNameTableEntry(index) + ", ";
  }
  if (forced_fuses.size() >= 2) forced_fuses.resize(forced_fuses.size() - 2);
  loaded_ok_ = true;
  return true;
}

std::string IcdStyleForm::FieldText(Field field) const {
  const FieldSpec s = SpecOf(field);
  return Hex(s.width == 4 ? working_.U32(s.offset) : working_.U16(s.offset), s.digits);
}

bool IcdStyleForm::SetFieldText(Field field, std::string_view text, std::string* error) {
  const FieldSpec s = SpecOf(field);
  uint32_t v = 0;
  // The digit limit also keeps the value inside its field: 4 digits reach FFFF at most, so the
  // 16-bit cast below loses nothing. A refused text leaves the record as it was.
  if (!ParseHex(text, s.digits, v))
    return Fail(error, std::string(s.caption) + " takes a hexadecimal number of up to " + std::to_string(s.digits) +
                           " digits.");
  if (s.width == 4)
    working_.SetU32(s.offset, v);
  else
    working_.SetU16(s.offset, static_cast<uint16_t>(v));
  return true;
}

std::string IcdStyleForm::RamText(int row) const { return Hex(working_.ReservedRam(row), 4); }

bool IcdStyleForm::SetRamText(int row, std::string_view text, std::string* error) {
  uint32_t v = 0;
  // Checked before the row is turned into an offset, since a bad row would write into other parts
  // of the record.
  if (row < 0 || row >= kRamRows) return Fail(error, "There is no RAM row " + std::to_string(row + 1) + ".");
  if (!ParseHex(text, 4, v)) return Fail(error, "RAM takes a hexadecimal address of up to 4 digits (FFFF: none).");
  working_.SetU16(devrec::kIcdRam + 2 * row, static_cast<uint16_t>(v));
  return true;
}

// Walks from entry 1 on each call, as no row table is kept: an alias entry advances by 2, others
// by 1. With an alias in entry 3, rows 0 to 3 show entries 1, 2, 3 and 5. Any change of How can
// therefore move the rows below it.
int IcdStyleForm::ReadEntryOfRow(int row) const {
  if (row < 0 || row >= kReadRows) return 0;
  int e = 1;
  for (int r = 0; r < row; ++r) {
    e += working_.ReadHow(e) == kHowAlias ? 2 : 1;
    // Tested inside the loop, so that ReadHow is not asked for an entry past the last one.
    if (e > kReadEntries) return 0;
  }
  return e;
}

int IcdStyleForm::ReadHow(int row) const {
  const int e = ReadEntryOfRow(row);
  return e ? working_.ReadHow(e) : 0;
}

bool IcdStyleForm::AliasShown(int row) const {
  const int e = ReadEntryOfRow(row);
  // An alias at the last entry has no entry left for its address.
  return e != 0 && e < kReadEntries && working_.ReadHow(e) == kHowAlias;
}

std::string IcdStyleForm::ReadCellText(int row, int column) const {
  const int e = ReadEntryOfRow(row);
  if (e == 0) return "";
  switch (column) {
    case 0: return Hex(working_.ReadStart(e), 4);
    case 1: return Hex(working_.ReadLength(e), 2);
    case 2: return ListEntry(kReadHowList, working_.ReadHow(e));
    // The alias address is kept as the Start of the entry after the alias.
    case 3: return AliasShown(row) ? Hex(working_.ReadStart(e + 1), 4) : "";
  }
  return "";
}

bool IcdStyleForm::SetReadCellText(int row, int column, std::string_view text, std::string* error) {
  const int e = ReadEntryOfRow(row);
  if (e == 0) return Fail(error, "There is no read algorithm entry in row " + std::to_string(row + 1) + ".");
  uint32_t v = 0;
  switch (column) {
    case 0:
      if (!ParseHex(text, 4, v)) return Fail(error, "Start takes a hexadecimal address of up to 4 digits.");
      // An entry is written as a whole, so the two parts not being edited are read back and passed
      // along.
      working_.SetReadEntry(e, static_cast<uint16_t>(v), working_.ReadLength(e), working_.ReadHow(e));
      return true;
    case 1:
      if (!ParseHex(text, 2, v)) return Fail(error, "Len takes a hexadecimal count of up to 2 digits.");
      working_.SetReadEntry(e, working_.ReadStart(e), static_cast<uint8_t>(v), working_.ReadHow(e));
      return true;
    case 2: {
      const int how = ListIndex(kReadHowList, text);
      if (how < 0) return Fail(error, "How has no value \"" + std::string(text) + "\".");
      return SetReadHow(row, how);
    }
    case 3:
      // This test also guarantees that entry e + 1 exists for the write below.
      if (!AliasShown(row)) return Fail(error, "Only a \"Use Alias ==>\" row takes an alias address.");
      if (!ParseHex(text, 4, v)) return Fail(error, "The alias takes a hexadecimal address of up to 4 digits.");
      working_.SetReadEntry(e + 1, static_cast<uint16_t>(v), working_.ReadLength(e + 1), working_.ReadHow(e + 1));
      return true;
  }
  return Fail(error, "There is no read algorithm column " + std::to_string(column + 1) + ".");
}

// Gives no message, just false for a bad row or value. Turning a row into an alias does not clear
// the next entry: it stops having a row of its own, and gets it back when How changes again.
bool IcdStyleForm::SetReadHow(int row, int how) {
  const int e = ReadEntryOfRow(row);
  if (e == 0 || how < 0 || how > kHowAlias) return false;
  working_.SetReadEntry(e, working_.ReadStart(e), working_.ReadLength(e), static_cast<uint8_t>(how));
  return true;
}

void IcdStyleForm::InsertRow(int row) {
  const int e = ReadEntryOfRow(row);
  if (e == 0) return;
  // Runs from the top down so that each entry is copied before it is overwritten. For entry 2 that
  // is 48 from 47, and so on to 3 from 2. An alias and its address entry shift together.
  for (int i = kReadEntries; i > e; --i)
    working_.SetReadEntry(i, working_.ReadStart(i - 1), working_.ReadLength(i - 1), working_.ReadHow(i - 1));
  working_.SetReadEntry(e, working_.ReadStart(e), working_.ReadLength(e), 0);
}

void IcdStyleForm::DeleteRow(int row) {
  const int e = ReadEntryOfRow(row);
  if (e == 0) return;
  // Runs upward for the same reason. Entry 48 has no successor and keeps its value, so 47 and 48
  // end up equal.
  for (int i = e; i < kReadEntries; ++i)
    working_.SetReadEntry(i, working_.ReadStart(i + 1), working_.ReadLength(i + 1), working_.ReadHow(i + 1));
}

void IcdStyleForm::ClickSizeLabel() {
  const uint32_t start = working_.StartAddress();
  // Start 1F80 lies 896 past a multiple of 1024, giving 1024 - 896 = 128, shown as "0080". The
  // outer remainder turns the 1024 of an already aligned start, such as 2000, into 0.
  working_.SetU16(devrec::kIcdSize, static_cast<uint16_t>((1024 - start % 1024) % 1024));
}

std::string IcdStyleForm::LastLoadText() const { return FormatStamp(working_.F64(devrec::kIcdLastLoad), true); }

std::string IcdStyleForm::LoadedBytesText() const { return Hex(working_.U16(devrec::kIcdLoadedBytes), 3) + "h bytes"; }

std::string IcdStyleForm::LastChangedText() const { return FormatStamp(working_.F64(devrec::kIcdLastChanged)); }

bool IcdStyleForm::LoadHex() {
  FileDialogRequest request;
  request.title = "Load from HEX file";
  request.filter = "HEX files|*.hex";
  const std::optional<FileDialogAnswer> answer = ctx_.ui.OpenFile(request);
  // A cancelled dialog is no error, so there is no message.
  if (!answer) return false;
  return LoadHexFile(answer->file);
}

bool IcdStyleForm::LoadHexFile(const std::string& path) {
  std::string why;
  const std::optional<std::string> text = ReadNamedFile(path, bounds::kHex, &why);
  if (!text) {
    ctx_.ui.Show("Cannot read " + path + ": " + why + ".", BoxIcon::kError);
    return false;
  }
  // Held in 64 bits because doubling a 32-bit start can exceed 32 bits. Such a start is treated
  // below like an empty window, passed as first address 1 and last address 0.
  uint64_t start = working_.StartAddress();
  uint64_t size = working_.ExecutiveSize();
  // HEX files count in bytes, so word addresses are doubled: start 1F00 with size 0100 becomes the
  // byte window 3E00 to 3FFF.
  if (!pic18_units_) {
    start *= 2;
    size *= 2;
  }
  int count = 0;
  std::string error;
  // The image goes into a copy, so a file that fails halfway leaves the working record untouched.
  TIcdStyleRecord loaded = working_;
  // An empty window (size 0) takes no bytes.
  const bool ok = size == 0 || start > 0xFFFFFFFFull
                      ? LoadExecutiveHex(*text, 1, 0, loaded, &count, &error)
                      : LoadExecutiveHex(*text, static_cast<uint32_t>(start),
                                         static_cast<uint32_t>(std::min<uint64_t>(start + size - 1, 0xFFFFFFFFull)),
                                         loaded, &count, &error);
  if (!ok) {
    ctx_.ui.Show("Nothing was loaded from " + path + ": " + error, BoxIcon::kError);
    return false;
  }
  working_ = loaded;
  // Set only after a good load; when the file's date cannot be read, the stamp becomes 0.
  working_.SetF64(devrec::kIcdLastLoad, FileDateTime(path).value_or(0));
  working_.SetU16(devrec::kIcdLoadedBytes, static_cast<uint16_t>(count));
  ctx_.ui.Show(std::to_string(count) + " bytes loaded.");
  return true;
}

void IcdStyleForm::ParseForcedFuses() {
  // All slots are cleared first, so names removed from the text do not survive in the record.
  for (int i = 0; i < devrec::kIcdForcedCount; ++i) working_.SetU16(devrec::kIcdForcedFuses + 2 * i, 0);
  const std::string text = ToUpperAscii(forced_fuses);
  auto separator = [](char c) { return c == '\t' || c == ' ' || c == ','; };
  size_t pos = 0;
  auto skip = [&] {
    while (pos < text.size() && separator(text[pos])) ++pos;
  };
  skip();
  // A name's position picks its slot, and an unknown name leaves its slot 0: "NOLVP, NOSUCHFUSE,
  // NOPROTECT" fills slots 0 and 2.
  for (int entry = 0; entry < devrec::kIcdForcedCount && pos < text.size(); ++entry) {
    // A space ends a name only when no comma is left in the text: "A B" is two names, but in "A B,
    // C" the first name is "A B".
    size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(pos, end - pos);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    const int index = ctx_.db.FindNameTableEntry(name);
    if (index > 0)
      working_.SetU16(devrec::kIcdForcedFuses + 2 * entry, static_cast<uint16_t>(index));
    else
      ctx_.ui.Show(name + " is not a valid fuse", BoxIcon::kWarning);
    pos = end < text.size() ? end + 1 : end;
    // Swallows a run of separators, so doubled commas do not use up a slot.
    skip();
  }
  // The record holds 20 forced fuses: the names after them are left out, and the user is told.
  if (pos < text.size())
    ctx_.ui.Show("Forced Fuses holds at most " + std::to_string(devrec::kIcdForcedCount) + " names: " +
                     text.substr(pos) + " is left out.",
                 BoxIcon::kWarning);
}

// Expects the name with its leading '@', which Save puts there. An empty error with a false result
// means the user answered no, and the caller then shows nothing.
bool IcdStyleForm::CheckName(const std::string& name, std::string* error) {
  const int style = name.size() >= 5 && name.compare(0, 4, "@ICD") == 0 ? StyleOfLetter(name[4]) : 0;
  if (style == 0)
    return Fail(error, "A debugger style's name is ICD, its letter (A-Z or a-z) and an optional description, not \"" +
                           name.substr(1) + "\".");
  const int old_style = loaded_.StyleNumber();
  // With the letter unchanged, only the description can differ, so neither the database nor the
  // user is asked.
  if (style == old_style) return true;
  TIcdStyleRecord other;
  // Chips refer to a style by its letter's number, so two styles must not share one.
  if (ctx_.db.FindIcdStyle(style, other))
    return Fail(error, std::string("The style letter ") + name[4] + " is already used by " + other.Name().substr(1) +
                           ".");
  if (!chips_.empty() &&
      !ctx_.ui.Confirm(std::to_string(chips_.size()) + " chips use the style letter " + IcdStyleLetter(old_style) +
                       "; after the rename they name no style. Rename anyway?"))
    return Fail(error, "");
  return true;
}

bool IcdStyleForm::Save(std::string* new_name) {
  if (!loaded_ok_) return false;
  std::string name = "@" + name_text;
  // The limit counts the '@': "ICDA 16F EIGHT K" makes 17 characters and is cut to the 15 of
  // "@ICDA 16F EIGHT".
  if (name.size() > static_cast<size_t>(devrec::kNameMax)) {
    name.resize(devrec::kNameMax);
    ctx_.ui.Show(CutNameText("A debugger style's name", devrec::kNameMax - 1, name_text.size(), name.substr(1)),
                 BoxIcon::kWarning);
  }
  std::string error;
  // The check comes before the working record is touched, so a refused name leaves it unchanged.
  try {
    if (!CheckName(name, &error)) {
      if (!error.empty()) ctx_.ui.Show(error, BoxIcon::kError);
      return false;
    }
  } catch (const DeviceDbError& e) {
    ctx_.ui.Show(e.what(), BoxIcon::kError);
    return false;
  }
  StoreString(working_, devrec::kName, devrec::kNameMax, name);
  ParseForcedFuses();
  TIcdStyleRecord out = working_;
  // Stamped only when some byte differs, so saving an unedited record does not alter its date. The
  // comparison comes before the marker bytes below are set, so they do not count as an edit.
  if (!(out == loaded_)) out.SetF64(devrec::kIcdLastChanged, ctx_.now());
  out.SetU8(devrec::kSecondBlockFlag, 1);
  out.MarkContinuation();
  out.SetU8(kDeviceRecordSize - 1, 0);
  try {
    DeviceDbChange change(ctx_.db);
    TDeviceRecord current;
    // Reads the record again under its old name, since the name may just have been edited, and
    // compares it with the bytes first loaded. If they differ, the save is refused instead of
    // overwriting another change; the throw skips both the write and Commit.
    if (!ctx_.db.FindDevice(loaded_.Name(), current) || !(static_cast<DeviceRecordBytes&>(current) == loaded_))
      throw DeviceDbError(loaded_.Name() + " was changed in the database since it was opened; open it again.");
    ctx_.db.RewriteDeviceRecord(out);
    change.Commit();
  } catch (const DeviceDbError& e) {
    ctx_.ui.Show(std::string("Nothing was saved: ") + e.what(), BoxIcon::kError);
    return false;
  }
  // Both copies now match the database, so the form can be saved again without a new Load. The
  // given name is left alone, so CancelName still returns the old one.
  loaded_ = out;
  working_ = out;
  if (new_name) *new_name = name.substr(1);
  return true;
}

}  // namespace jx::devsmith
