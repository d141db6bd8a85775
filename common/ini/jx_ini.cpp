#include "common/ini/jx_ini.h"

#include <charconv>
#include <optional>
#include <string>
#include <utility>

#include "common/paths/jx_paths.h"

namespace jx {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view StripQuotes(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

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
  if (name.find(']') != std::string_view::npos) return "a ']'";
  if (Trim(name).empty()) return "no name";
  return {};
}

// Why NAME cannot be a key (empty when it can).
std::string KeyFault(std::string_view name) {
  if (!IniFile::IsStorable(name)) return "a control character";
  if (name.find('=') != std::string_view::npos) return "a '='";
  std::string_view t = Trim(name);
  if (t.empty()) return "no name";
  if (t.front() == '[' || t.front() == ';') return "a leading '" + std::string(1, t.front()) + "'";
  return {};
}

bool Refuse(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

}  // namespace

bool IniFile::IsStorable(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string IniFile::EncodeValue(std::string_view value) {
  // Tabs never reach here: a value with a control character is refused before.
  const bool blank_end = !value.empty() && (value.front() == ' ' || value.back() == ' ');
  if (blank_end || StripQuotes(value).size() != value.size()) return "\"" + std::string(value) + "\"";
  return std::string(value);
}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) { Reload(); }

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

void IniFile::Reload() {
  lines_.clear();
  eol_ = "\n";
  // Taken before the read: a change while it reads is seen as a change afterwards.
  stamp_ = FileStamp(path_);
  std::optional<std::string> bytes = ReadFileBytes(path_);
  if (!bytes) return;
  // The file's own line end, kept when it is written; new files get LF.
  const size_t pos = bytes->find_first_of("\r\n");
  if (pos != std::string::npos && (*bytes)[pos] == '\r')
    eol_ = pos + 1 < bytes->size() && (*bytes)[pos + 1] == '\n' ? "\r\n" : "\r";
  std::vector<std::string> texts = SplitLines(*bytes);
  lines_.reserve(texts.size());
  for (std::string& text : texts) lines_.push_back(ParseLine(std::move(text)));
}

bool IniFile::ChangedOnDisk() const { return FileStamp(path_) != stamp_; }

int IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Line::kSection && EqualsNoCase(lines_[i].section, Trim(section)))
      return static_cast<int>(i);
  return -1;
}

int IniFile::SectionEnd(int section_line) const {
  size_t i = static_cast<size_t>(section_line) + 1;
  while (i < lines_.size() && lines_[i].kind != Line::kSection) ++i;
  return static_cast<int>(i);
}

int IniFile::FindKey(int section_line, std::string_view key) const {
  if (section_line < 0) return -1;
  int end = SectionEnd(section_line);
  for (int i = section_line + 1; i < end; ++i)
    if (lines_[i].kind == Line::kKey && EqualsNoCase(lines_[i].key, Trim(key))) return i;
  return -1;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  int line = FindKey(FindSection(section), key);
  if (line < 0) return std::string(default_value);
  std::string_view text = lines_[line].text;
  std::string_view value = Trim(text.substr(text.find('=') + 1));
  return std::string(StripQuotes(value));
}

long IniFile::ReadInteger(std::string_view section, std::string_view key, long default_value) const {
  if (!ValueExists(section, key)) return default_value;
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
  if (update_depth_++ == 0) before_update_ = lines_;
}

bool IniFile::EndUpdate(std::string* error) {
  if (update_depth_ > 0) --update_depth_;
  if (update_depth_ > 0 || !pending_) return true;
  pending_ = false;
  std::vector<Line> lines = std::move(lines_);
  lines_ = std::move(before_update_);
  before_update_.clear();
  return Save(lines, error);
}

std::optional<std::string> IniFile::TakeUpdate() {
  update_depth_ = 0;
  std::optional<std::string> text;
  if (pending_) text = TextOf(lines_);
  pending_ = false;
  lines_ = std::move(before_update_);
  before_update_.clear();
  return text;
}

std::string IniFile::TextOf(const std::vector<Line>& lines) const {
  std::string out;
  for (const Line& line : lines) {
    out += line.text;
    out += eol_;
  }
  return out;
}

bool IniFile::Save(const std::vector<Line>& lines, std::string* error) {
  if (update_depth_ > 0) {
    lines_ = lines;
    pending_ = true;
    return true;
  }
  if (!WriteFileAtomic(path_, TextOf(lines), error)) return false;
  lines_ = lines;
  stamp_ = FileStamp(path_);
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
  std::vector<Line> lines = lines_;
  std::string text = std::string(Trim(key)) + "=" + stored;
  int sec = FindSection(section);
  if (sec < 0) {
    lines.push_back(ParseLine("[" + std::string(Trim(section)) + "]"));
    lines.push_back(ParseLine(text));
    return Save(lines, error);
  }
  int at = FindKey(sec, key);
  if (at >= 0) {
    // The same line again leaves the file as it is: nothing is rewritten or synced.
    if (lines[at].text == text) return true;
    lines[at] = ParseLine(text);
    return Save(lines, error);
  }
  // New key: after the section's last non-blank line.
  int end = SectionEnd(sec);
  while (end - 1 > sec && Trim(lines[end - 1].text).empty()) --end;
  lines.insert(lines.begin() + end, ParseLine(text));
  return Save(lines, error);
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
  int at = FindKey(FindSection(section), key);
  if (at < 0) return true;
  std::vector<Line> lines = lines_;
  lines.erase(lines.begin() + at);
  return Save(lines, error);
}

bool IniFile::EraseSection(std::string_view section, std::string* error) {
  int sec = FindSection(section);
  if (sec < 0) return true;
  std::vector<Line> lines = lines_;
  lines.erase(lines.begin() + sec, lines.begin() + SectionEnd(sec));
  return Save(lines, error);
}

}  // namespace jx
