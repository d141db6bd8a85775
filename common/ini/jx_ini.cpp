/*
 * Holds a settings file as a vector of parsed lines and makes each change as a function over such
 * a vector, so one change can run on this object and again on the text then on disk. Readers
 * search lines_ and note in known_ what they found; key writers compare with that note before they
 * hand an Edit to Apply. Outside an update Apply edits and writes the lines LinesNow gives; inside
 * one it queues the edit, and EndUpdate or TakeUpdate replays the queue. Both need a BeginUpdate
 * before them, whose snapshot they put back.
 */
#include "common/ini/jx_ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <utility>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

namespace jx {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view StripQuotes(std::string_view s) {
  // The size check keeps a lone quote from counting as both ends of a pair. At most one pair goes:
  // ""a"" becomes "a" with its quotes, while 'a" stays whole.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

// Takes the sign first, then the base mark, so "-$10" gives -16. The whole text must be used up:
// "12px" gives nothing, and neither does a number too large for long.
std::optional<long> ParseInteger(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

// Why NAME cannot be a section name (empty when it can).
std::string SectionNameFault(std::string_view name) {
  if (!IniFile::IsStorable(name)) return "a control character";
  // ParseLine ends a name at the first ']', so "a]b" would read back as "a".
  if (name.find(']') != std::string_view::npos) return "a ']'";
  if (Trim(name).empty()) return "no name";
  return {};
}

// Why NAME cannot be a key (empty when it can).
std::string KeyFault(std::string_view name) {
  if (!IniFile::IsStorable(name)) return "a control character";
  if (name.find('=') != std::string_view::npos) return "a '='";
  std::string_view t = Trim(name);
  // Must come before the front() calls below, which need a character.
  if (t.empty()) return "no name";
  if (t.front() == '[' || t.front() == ';') return "a leading '" + std::string(1, t.front()) + "'";
  return {};
}

bool Refuse(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// The lock of a settings file's folder (flock on the folder itself, so no file of its own is
// left behind): two programs never read, change and write one settings file at once. It is
// waited for a while (a holder only reads and writes a small file) and then done without: a
// lock that cannot be had never keeps a setting from being written.
class FolderLock {
 public:
  // The lock belongs to the opened descriptor, so a second FolderLock in the same program would
  // wait for the first one; HELD_ALREADY skips it while Update holds the lock.
  FolderLock(const std::filesystem::path& file, bool held_already) {
    if (held_already) return;
    std::string folder = file.parent_path().string();
    if (folder.empty()) folder = ".";
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    for (int attempt = 0; attempt < 300; ++attempt) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      ::usleep(10000);
    }
    ::close(fd_);
    fd_ = -1;
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // which releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

bool IniFile::IsStorable(std::string_view text) {
  // Unsigned, so that the bytes of UTF-8 text from 0x80 up are not negative and do not fall below
  // 0x20.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string IniFile::EncodeValue(std::string_view value) {
  // Tabs never reach here: a value with a control character is refused before.
  const bool blank_end = !value.empty() && (value.front() == ' ' || value.back() == ' ');
  // A value that StripQuotes would shorten gets an outer pair for the reader to remove: 'x' is
  // stored as "'x'" and comes back as 'x'.
  if (blank_end || StripQuotes(value).size() != value.size()) return "\"" + std::string(value) + "\"";
  return std::string(value);
}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) { Reload(); }

// Sorts a line by its first non-blank character and keeps its text whole. A '[' without a ']'
// stays kOther even when a '=' follows, so searches pass over the line but TextOf still writes it.
IniFile::Line IniFile::ParseLine(std::string text) {
  Line line;
  line.text = std::move(text);
  std::string_view t = Trim(line.text);
  if (!t.empty() && t.front() == '[') {
    size_t close = t.find(']');
    if (close != std::string_view::npos) {
      line.kind = Line::kSection;
      line.section = std::string(Trim(t.substr(1, close - 1)));
    }
    return line;
  }
  if (t.empty() || t.front() == ';') return line;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return line;
  line.kind = Line::kKey;
  line.key = std::string(Trim(t.substr(0, eq)));
  return line;
}

namespace {

// The lines and line end of the file's text BYTES.
std::string LineEndOf(const std::string& bytes) {
  // The file's own line end, kept when it is written; new files get LF.
  const size_t pos = bytes.find_first_of("\r\n");
  // The first line end decides for the whole file: "a\r\nb" gives CRLF, "a\rb" a lone CR. The size
  // check covers a '\r' that is the last byte.
  if (pos != std::string::npos && bytes[pos] == '\r') return pos + 1 < bytes.size() && bytes[pos + 1] == '\n' ? "\r\n" : "\r";
  return "\n";
}

}  // namespace

// known_ is left alone here: it notes what the program saw, and the writers still compare with
// that after the file is read again.
void IniFile::Reload() {
  lines_.clear();
  eol_ = "\n";
  read_failure_.clear();
  // Taken before the read: a change while it reads is seen as a change afterwards.
  stamp_ = FileStamp(path_);
  // Only a regular file holds settings: a FIFO (which would wait for a writer) or a device reads
  // as none, and a write puts the whole text into it. A regular file that cannot be read is kept
  // as it is.
  std::string why;
  std::optional<std::string> bytes = ReadNamedFile(path_, bounds::kSettings, &why);
  if (!bytes) {
    struct stat st {};
    // For a missing file stat fails and read_failure_ stays empty, so a later write may create it.
    if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) read_failure_ = why;
    return;
  }
  eol_ = LineEndOf(*bytes);
  std::vector<std::string> texts = SplitLines(*bytes);
  lines_.reserve(texts.size());
  for (std::string& text : texts) lines_.push_back(ParseLine(std::move(text)));
}

bool IniFile::ChangedOnDisk() const { return FileStamp(path_) != stamp_; }

int IniFile::FindSection(const std::vector<Line>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == Line::kSection && EqualsNoCase(lines[i].section, Trim(section))) return static_cast<int>(i);
  return -1;
}

// Gives the index one past the section's last line, which is the next header or lines.size(), so
// the range is half open.
int IniFile::SectionEnd(const std::vector<Line>& lines, int section_line) {
  size_t i = static_cast<size_t>(section_line) + 1;
  while (i < lines.size() && lines[i].kind != Line::kSection) ++i;
  return static_cast<int>(i);
}

int IniFile::FindKey(const std::vector<Line>& lines, int section_line, std::string_view key) {
  if (section_line < 0) return -1;
  int end = SectionEnd(lines, section_line);
  for (int i = section_line + 1; i < end; ++i)
    if (lines[i].kind == Line::kKey && EqualsNoCase(lines[i].key, Trim(key))) return i;
  return -1;
}

// The zero byte keeps the two names apart: "ab" with "c" and "a" with "bc" would otherwise share
// one entry. Lower case matches the caseless search.
std::string IniFile::KnownKey(std::string_view section, std::string_view key) {
  return ToLowerAscii(Trim(section)) + '\0' + ToLowerAscii(Trim(key));
}

// Finds the line, notes it in known_ for WriteStored and DeleteKey, then cuts the value from its
// text. A missing key is noted too, with the default, so that writing the default back can be told
// from a real change.
std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  int line = FindKey(FindSection(section), key);
  if (line < 0) {
    known_[KnownKey(section, key)] = Known{std::nullopt, std::string(default_value)};
    return std::string(default_value);
  }
  std::string_view text = lines_[line].text;
  known_[KnownKey(section, key)] = Known{std::string(Trim(text)), {}};
  // A kKey line holds a '=', so find succeeds. A later '=' belongs to the value: "a=b=c" gives
  // "b=c".
  std::string_view value = Trim(text.substr(text.find('=') + 1));
  return std::string(StripQuotes(value));
}

long IniFile::ReadInteger(std::string_view section, std::string_view key, long default_value) const {
  if (!ValueExists(section, key)) {
    // Noted as the text WriteInteger would store, so that WriteStored recognises the default when
    // it comes back. A true default of ReadBool is thus noted as "1", as WriteBool writes it.
    known_[KnownKey(section, key)] = Known{std::nullopt, std::to_string(default_value)};
    return default_value;
  }
  return ParseInteger(ReadString(section, key, "")).value_or(default_value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool default_value) const {
  return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section) >= 0; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindKey(FindSection(section), key) >= 0;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  int start = FindSection(section);
  if (start < 0) return keys;
  int end = SectionEnd(start);
  for (int i = start + 1; i < end; ++i) {
    if (lines_[i].kind != Line::kKey) continue;
    // FindKey returns the first of duplicate keys, so a name is listed once, in the spelling of
    // that first line.
    bool seen = false;
    for (const std::string& k : keys) seen = seen || EqualsNoCase(k, lines_[i].key);
    if (!seen) keys.push_back(lines_[i].key);
  }
  return keys;
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (line.kind != Line::kSection) continue;
    bool seen = false;
    for (const std::string& n : names) seen = seen || EqualsNoCase(n, line.section);
    if (!seen) names.push_back(line.section);
  }
  return names;
}

void IniFile::BeginUpdate() {
  // Only the outermost call takes the snapshot; a nested one would save lines that already hold
  // changes.
  if (update_depth_++ == 0) {
    before_update_ = lines_;
    known_before_update_ = known_;
    edits_.clear();
  }
}

bool IniFile::EndUpdate(std::string* error) {
  if (update_depth_ > 0) --update_depth_;
  if (update_depth_ > 0) return true;
  std::vector<Edit> edits = std::move(edits_);
  edits_.clear();
  const bool pending = std::exchange(pending_, false);
  // The lines from before the update must be back before LinesNow runs: while the disk is
  // unchanged it returns lines_, and edits replayed on already edited lines could report no
  // change, leaving the file unwritten.
  lines_ = std::move(before_update_);
  before_update_.clear();
  if (!pending) {
    known_before_update_.clear();
    // Nothing was changed: the object holds what it held (its own writes were none).
    return true;
  }
  FolderLock lock(path_, locked_);
  std::string eol, failure;
  std::vector<Line> now = LinesNow(eol, failure);
  bool changed = false;
  // The edit stands left of the ||, so it runs even after an earlier one reported a change.
  for (const Edit& edit : edits) changed = edit(now) || changed;
  if (changed && !WriteLines(now, eol, failure, error)) {
    known_ = std::move(known_before_update_);
    known_before_update_.clear();
    return false;
  }
  lines_ = std::move(now);
  eol_ = eol;
  if (!changed) stamp_ = FileStamp(path_);
  known_before_update_.clear();
  return true;
}

std::optional<std::string> IniFile::TakeUpdate() {
  update_depth_ = 0;
  std::vector<Edit> edits = std::move(edits_);
  edits_.clear();
  const bool pending = std::exchange(pending_, false);
  lines_ = std::move(before_update_);
  before_update_.clear();
  // The notes go back as well, and stamp_ is not renewed, so once the caller has written the text
  // ChangedOnDisk reports it.
  known_ = std::move(known_before_update_);
  known_before_update_.clear();
  if (!pending) return std::nullopt;
  std::string eol, failure;
  std::vector<Line> now = LinesNow(eol, failure);
  if (!failure.empty()) return std::nullopt;
  bool changed = false;
  for (const Edit& edit : edits) changed = edit(now) || changed;
  if (!changed) return std::nullopt;
  return TextOf(now, eol);
}

bool IniFile::Update(const std::function<void(IniFile& now)>& change, std::string* error) {
  FolderLock lock(path_, locked_);
  const bool was_locked = std::exchange(locked_, true);
  // Not done inside an open update, where Reload would drop the changes lines_ already holds.
  if (update_depth_ == 0 && ChangedOnDisk()) Reload();
  BeginUpdate();
  change(*this);
  const bool ok = EndUpdate(error);
  locked_ = was_locked;
  return ok;
}

std::string IniFile::TextOf(const std::vector<Line>& lines, const std::string& eol) {
  std::string out;
  for (const Line& line : lines) {
    out += line.text;
    // Ends the last line too, so a file that had no final line end gets one when it is rewritten.
    out += eol;
  }
  return out;
}

std::vector<IniFile::Line> IniFile::LinesNow(std::string& eol, std::string& failure) const {
  eol = eol_;
  failure = read_failure_;
  if (!ChangedOnDisk()) return lines_;
  // Read into a separate object, so a write that fails later leaves this one's lines as they were.
  IniFile now(path_);
  eol = now.eol_;
  failure = now.read_failure_;
  return std::move(now.lines_);
}

bool IniFile::WriteLines(const std::vector<Line>& lines, const std::string& eol, const std::string& failure,
                         std::string* error) {
  if (!failure.empty())
    return Refuse(error, path_.string() + " cannot be read (" + failure + "): it is not written, so that what it holds is kept");
  if (!WriteFileAtomic(path_, TextOf(lines, eol), error)) return false;
  // Without a new stamp this object's own write would look like another program's change.
  stamp_ = FileStamp(path_);
  return true;
}

bool IniFile::Apply(const Edit& edit, std::string* error) {
  if (update_depth_ > 0) {
    // Made on lines_ at once, so that reads within the update see it.
    if (edit(lines_)) pending_ = true;
    // Queued even when it changed nothing here, since the file may differ when the queue is
    // replayed.
    edits_.push_back(edit);
    return true;
  }
  FolderLock lock(path_, locked_);
  std::string eol, failure;
  std::vector<Line> now = LinesNow(eol, failure);
  if (!edit(now)) {
    // Nothing to write; the object now holds what the file holds.
    if (ChangedOnDisk()) Reload();
    return true;
  }
  if (!WriteLines(now, eol, failure, error)) return false;
  lines_ = std::move(now);
  eol_ = eol;
  return true;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value,
                          std::string* error) {
  return WriteStored(section, key, value, EncodeValue(value), error);
}

bool IniFile::WriteQuotedString(std::string_view section, std::string_view key, std::string_view value,
                                std::string* error) {
  return WriteStored(section, key, value, "\"" + std::string(value) + "\"", error);
}

// Writes STORED, the text after "key=" that reads back as VALUE.
bool IniFile::WriteStored(std::string_view section, std::string_view key, std::string_view value,
                          std::string stored, std::string* error) {
  if (std::string fault = SectionNameFault(section); !fault.empty())
    return Refuse(error, path_.string() + ": a section name with " + fault + " can not be stored");
  if (std::string fault = KeyFault(key); !fault.empty())
    return Refuse(error, path_.string() + ": a key with " + fault + " can not be stored");
  if (!IsStorable(value))
    return Refuse(error, path_.string() + ": the value of " + std::string(Trim(key)) +
                             " holds a line break or another control character and can not be stored");
  const std::string text = std::string(Trim(key)) + "=" + stored;
  const std::string known_key = KnownKey(section, key);
  bool only_if_missing = false;
  if (auto known = known_.find(known_key); known != known_.end()) {
    // The value this program read or wrote last: it did not change it, and what another
    // program stored since stays.
    if (known->second.line && *known->second.line == text) return true;
    // A default read for a missing key fills the gap, and only that.
    only_if_missing = !known->second.line && known->second.missing_default == value;
  }
  const std::string section_name(Trim(section));
  const std::string key_name(Trim(key));
  // Captures copies, since a queued edit runs after this call, when the caller's views may be
  // gone.
  Edit edit = [section_name, key_name, text, only_if_missing](std::vector<Line>& lines) {
    const int sec = FindSection(lines, section_name);
    if (sec < 0) {
      lines.push_back(ParseLine("[" + section_name + "]"));
      lines.push_back(ParseLine(text));
      return true;
    }
    const int at = FindKey(lines, sec, key_name);
    if (at >= 0) {
      // The same line again leaves the file as it is: nothing is rewritten or synced.
      if (only_if_missing || lines[at].text == text) return false;
      lines[at] = ParseLine(text);
      return true;
    }
    // New key: after the section's last non-blank line.
    int end = SectionEnd(lines, sec);
    while (end - 1 > sec && Trim(lines[end - 1].text).empty()) --end;
    // With the header at 0, keys at 1 and 2, a blank at 3 and the next header at 4, END goes from
    // 4 to 3, so the new key lands above the blank line.
    lines.insert(lines.begin() + end, ParseLine(text));
    return true;
  };
  if (!Apply(edit, error)) return false;
  // Noted only after Apply succeeded, so a failed write can be tried again rather than skipped as
  // known.
  known_[known_key] = Known{text, {}};
  return true;
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, long value,
                           std::string* error) {
  return WriteString(section, key, std::to_string(value), error);
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value,
                        std::string* error) {
  return WriteString(section, key, value ? "1" : "0", error);
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key, std::string* error) {
  const std::string known_key = KnownKey(section, key);
  // Missing when this program looked: whatever another program stored since stays.
  if (auto known = known_.find(known_key); known != known_.end() && !known->second.line) return true;
  const std::string section_name(Trim(section));
  const std::string key_name(Trim(key));
  Edit edit = [section_name, key_name](std::vector<Line>& lines) {
    const int at = FindKey(lines, FindSection(lines, section_name), key_name);
    if (at < 0) return false;
    lines.erase(lines.begin() + at);
    return true;
  };
  if (!Apply(edit, error)) return false;
  // A second DeleteKey then returns early, even if another program has stored the key again.
  known_[known_key] = Known{std::nullopt, {}};
  return true;
}

bool IniFile::EraseSection(std::string_view section, std::string* error) {
  const std::string section_name(Trim(section));
  Edit edit = [section_name](std::vector<Line>& lines) {
    const int sec = FindSection(lines, section_name);
    if (sec < 0) return false;
    lines.erase(lines.begin() + sec, lines.begin() + SectionEnd(lines, sec));
    return true;
  };
  if (!Apply(edit, error)) return false;
  // Its keys are unknown again: what this program writes there next is written.
  const std::string prefix = ToLowerAscii(section_name) + '\0';
  // The zero byte ends the prefix, so erasing "ab" does not forget the keys of "abc".
  std::erase_if(known_, [&prefix](const auto& entry) { return entry.first.starts_with(prefix); });
  return true;
}

}  // namespace jx
