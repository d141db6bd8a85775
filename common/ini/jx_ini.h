// Settings files in the Windows profile format, with the same semantics:
// sections and keys compare without letter case, the first of duplicate keys wins, a missing
// file or key reads as the default, a value is the text after the first '=' with surrounding
// blanks removed (and one pair of matching surrounding quotes), ';' only starts a comment at
// the start of a line. A value is written so that it reads back as it was given. Every write rewrites the whole file through a temporary file and a
// rename, so a failed write leaves the old file whole; a write that would leave the text as it
// is does not touch the file. Lines that are not touched keep their text. The file is read when
// the object is made; nothing is held open.
//
// Several programs (two IDE windows, the IDE and the programmer) share one settings file, and
// each keeps the object it read at its start. A write therefore changes the file as it is at
// that moment, never the text this object read: under a lock on the file's folder the file is
// read again when another program changed it, this object's change is made to that text, and it
// is written whole once. And a write of the value this object last read or wrote for that key
// (a program storing its whole state) changes nothing, so what another program stored there
// since stays; a default read for a missing key is only stored while the key is still missing.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jx {

class IniFile {
 public:
  explicit IniFile(std::filesystem::path path);

  const std::filesystem::path& Path() const { return path_; }
  // True when the file on disk is no longer the one this object last read or wrote (another
  // program changed, replaced or removed it).
  bool ChangedOnDisk() const;

  // Re-reads the file (a missing or unreadable file reads as empty).
  void Reload();
  // Why the regular file at the name could not be read at the last read (no permission, more
  // than a settings file holds); empty when it was read, or is missing, a FIFO or a device. While
  // it is not empty every write is refused, so that what the file holds is never lost.
  const std::string& ReadFailure() const { return read_failure_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value) const;
  // Decimal, or hexadecimal with "0x" or "$"; the default when the text is no number.
  long ReadInteger(std::string_view section, std::string_view key, long default_value) const;
  // A number, non-zero meaning true; the default when the text is no number.
  bool ReadBool(std::string_view section, std::string_view key, bool default_value) const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // Key names of a section in file order (each name once).
  std::vector<std::string> ReadSection(std::string_view section) const;
  // Section names in file order.
  std::vector<std::string> ReadSections() const;

  // True when TEXT can be stored as a value: it holds no line break or other control character,
  // which would end the line it is written on (and could start a section of its own).
  static bool IsStorable(std::string_view text);

  // The text written after "key=" for VALUE, so that ReadString gives VALUE back as it is: a
  // value with blanks at an end, or with matching quotes at both ends, is put in double quotes
  // (which the reader strips again); any other value is written as it stands.
  static std::string EncodeValue(std::string_view value);

  // Writers return false when the file could not be written (ERROR says why); the object then
  // still holds the old contents. A section name, key or value that cannot stay one line of the
  // file (a control character; a ']' in a section name; a '=' in a key, or a key that would read
  // as a section or a comment) is refused the same way, so no caller can add a line or a
  // section.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                   std::string* error = nullptr);
  // WriteString with VALUE always between double quotes (which the reader takes off again): for
  // keys whose stored form is quoted.
  bool WriteQuotedString(std::string_view section, std::string_view key, std::string_view value,
                         std::string* error = nullptr);
  bool WriteInteger(std::string_view section, std::string_view key, long value,
                    std::string* error = nullptr);
  bool WriteBool(std::string_view section, std::string_view key, bool value,
                 std::string* error = nullptr);
  bool DeleteKey(std::string_view section, std::string_view key, std::string* error = nullptr);
  bool EraseSection(std::string_view section, std::string* error = nullptr);

  // Writes made between BeginUpdate and EndUpdate change only the object; EndUpdate writes the
  // file once (when anything changed) and returns what that write returned (after a failed
  // write the object holds the old contents again). Calls nest.
  void BeginUpdate();
  bool EndUpdate(std::string* error = nullptr);
  // Ends the outermost update without writing the file, for a caller that writes it with other
  // files of its own: the whole text the file would get, or nothing when no write changed it
  // (or the file cannot be read: ReadFailure). The object holds the old contents again.
  std::optional<std::string> TakeUpdate();

  // Changes the file as it is now, for a caller whose change depends on what is stored (a list
  // that takes this program's new entries before the ones another program stored): under the
  // folder's lock the file is read again, CHANGE reads and writes this object (its writes apply
  // to what it reads), and the file is written once. False (ERROR says why) when the write
  // failed; the object then holds the old contents.
  bool Update(const std::function<void(IniFile& now)>& change, std::string* error = nullptr);

 private:
  struct Line {
    std::string text;      // the line as read or written
    std::string section;   // for a section header: its name
    std::string key;       // for a key line: its name (trimmed)
    enum Kind { kOther, kSection, kKey } kind = kOther;
  };
  // One change of the file's lines; true when it changed them.
  using Edit = std::function<bool(std::vector<Line>& lines)>;
  // What this object last read or wrote for a key: the key's line (trimmed), or nothing when the
  // key was missing, with the default the read gave then.
  struct Known {
    std::optional<std::string> line;
    std::string missing_default;
  };

  static int FindSection(const std::vector<Line>& lines, std::string_view section);
  static int FindKey(const std::vector<Line>& lines, int section_line, std::string_view key);
  static int SectionEnd(const std::vector<Line>& lines, int section_line);
  int FindSection(std::string_view section) const { return FindSection(lines_, section); }
  int FindKey(int section_line, std::string_view key) const { return FindKey(lines_, section_line, key); }
  int SectionEnd(int section_line) const { return SectionEnd(lines_, section_line); }
  static std::string KnownKey(std::string_view section, std::string_view key);
  // Makes EDIT on the file as it is now and writes it (or, inside an update, on this object).
  bool Apply(const Edit& edit, std::string* error);
  // The file's lines as they are on disk now: the ones held when nobody changed the file.
  // FAILURE gets the file's read failure (ReadFailure) as it is now.
  std::vector<Line> LinesNow(std::string& eol, std::string& failure) const;
  // Refused (ERROR says why) when FAILURE is not empty.
  bool WriteLines(const std::vector<Line>& lines, const std::string& eol, const std::string& failure,
                  std::string* error);
  static std::string TextOf(const std::vector<Line>& lines, const std::string& eol);
  bool WriteStored(std::string_view section, std::string_view key, std::string_view value, std::string stored,
                   std::string* error);
  static Line ParseLine(std::string text);

  std::filesystem::path path_;
  std::vector<Line> lines_;
  std::string eol_ = "\n";  // the line end the file had when read
  std::string stamp_;       // the file's identity, size and times when last read or written
  std::string read_failure_;
  int update_depth_ = 0;
  bool pending_ = false;  // changes made during an update, not yet written
  bool locked_ = false;   // the folder's lock is held (Update)
  std::vector<Line> before_update_;
  std::vector<Edit> edits_;  // the changes of the update, made again on the file as it is then
  mutable std::map<std::string, Known> known_;
  std::map<std::string, Known> known_before_update_;
};

}  // namespace jx
