// The ';' comment lines of an Intel HEX file as the programmer and the IDE read them: a free
// description shown before a download, a KEY=VALUE header (the firmware version keys live there),
// the part the code was built for, linked HEX files, and the BURNTIME directive, which writes a
// serial number or another ID into the target at download time from a counter or a list.
//
// Layout of the comment lines (each line trimmed of blanks and control characters first):
//   1. the description block: the ';' lines at the start of the file, up to a line ";$" (not
//      part of it), the first empty line or the first line without ';' (consumed);
//   2. the header block: the ';' lines after it, up to the first empty or other line; each is one
//      "key=value" entry with every blank removed;
//   3. the rest, whose ';' lines are still read for directives.
// Directives on any ';' line: "BURNTIME <arguments>", "LINKHEX <file>", and a line beginning
// with "PIC", which names the code's target part (the last one wins).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jx {

// A hexadecimal number: the text after the first lower-case 'x' (the whole text without one),
// upper-cased and trimmed. -1 when a character is no hexadecimal digit or the value does not fit
// 32 bits unsigned.
int64_t ParseHexNumber(std::string_view text);

// TEXT without tab, LF, CR and blank.
std::string RemoveWhitespace(std::string_view text);

enum class BurnSourceKind : uint8_t { kNext = 0, kNextFile = 1, kListFile = 2 };

class THexCommentInfo {
 public:
  // Largest ID field, in bytes; a larger range is refused as a malformed directive.
  static constexpr uint32_t kMaxFieldSize = 256;

  // Reads FILE_NAME. False when it cannot be read (WHY, when given, says why), and when a
  // BURNTIME directive fails its checks (reading stops there and the burn-time fields are
  // cleared).
  bool LoadFromFile(const std::string& file_name, std::string* why = nullptr);
  // The same over TEXT as the contents of FILE_NAME (relative value files and logs are found
  // beside FILE_NAME).
  bool LoadFromText(std::string_view text, const std::string& file_name);

  const std::string& GetTargetChip() const { return TargetChip; }
  const std::string& GetDescription() const { return Description; }
  // The header value of KEY (compared without letter case); empty when absent.
  std::string HeaderValue(std::string_view key) const;

  // Sets CurrentValue from the source: the NEXT value, or the first line (trimmed) of the
  // NEXTFILE/LISTFILE file. False when that file is empty or cannot be read.
  bool GetBurnTimeValue();
  // Whether VALUE can be written into the field.
  bool BurnTimeValueFits(std::string_view value) const;
  // Moves the source on after a value was taken (USED_VALUE: the value the user typed in place
  // of the source's). Only with BurnTimeValid; any error ends it without a change. Files are
  // replaced through a temporary file, so a failure loses nothing. False when the source could
  // not be moved on (its file could not be read or written, or holds no number to count on): the
  // next download is offered the same value again. An empty NEXTFILE or LISTFILE has nothing to
  // move on (true).
  bool AdvanceBurnTimeSource(const std::optional<std::string>& used_value);
  // Resets the burn-time fields.
  void Clear();

  // The bytes of VALUE as they go into the field: for program memory of a core other than the
  // PIC18 each field byte is a RETLW word (the byte, then 0x34).
  std::vector<uint8_t> FieldBytes(std::string_view value, bool pic18_target) const;

  // Fields, in declaration order.
  std::string TargetChip;
  std::string Description;
  std::string BurnTimeText;
  std::vector<std::string> Header;
  std::vector<std::string> DescriptionComments, OtherComments, LinkHexFiles;
  uint32_t FieldStart = 0, FieldEnd = 0;
  bool Binary = false;
  std::string SourceText;
  std::string PromptText;
  std::string LogFile;
  bool BurnTimeValid = false;
  BurnSourceKind SourceKind = BurnSourceKind::kNext;
  std::string CurrentValue;
  bool InEeprom = false;
  std::string FileName;

 private:
  bool ParseBurnTime(std::string_view arguments);
  bool CheckSource();
  // A file named by the directive, resolved against the HEX file's folder.
  std::string Resolve(const std::string& name) const;
};

// The burn log: one line per ID written, "<date time>\t<HEX file>\t ID value: <value>".
class TBurnLog {
 public:
  void SetFile(const std::string& name) { file_ = name; }
  const std::string& File() const { return file_; }
  // Appends the line for VALUE and HEX_FILE (with SUFFIX after it, e.g. "\tNOT PROGRAMMED");
  // false when the log cannot be written. It is added as every log is
  // (AppendToFile): the user's own link is followed, another user's refused, a folder refused,
  // a FIFO written in place when a program reads it.
  // WHY gets the reason of a failure.
  bool Append(const std::string& value, const std::string& hex_file, const std::string& suffix = {},
              std::string* why = nullptr) const;
  // The line Append writes (without its line end) for the time NOW_TEXT.
  static std::string Line(const std::string& now_text, const std::string& value, const std::string& hex_file);

 private:
  std::string file_;
};

// Whether PATH may be rewritten or appended to on behalf of a HEX file's comment: a regular file
// (or, when MAY_BE_MISSING, a name that does not exist yet), through a link only when it is the
// user's own (or root's), as every save follows links.
bool IsPlainFileForDirective(const std::string& path, bool may_be_missing);

}  // namespace jx
