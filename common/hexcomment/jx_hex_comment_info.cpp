/*
 * Reads the comment lines of a HEX file for its description, header entries, chip, linked files
 * and one BURNTIME directive, which names an address field and the source of the value to put
 * there. LoadFromText sorts the lines and has ParseBurnTime split the directive and CheckSource
 * resolve its source. After a successful load with BurnTimeValid set, the order is
 * GetBurnTimeValue, BurnTimeValueFits, FieldBytes and, once the value is used,
 * AdvanceBurnTimeSource, which rewrites the HEX file or the value file. TBurnLog adds one line per
 * used value to a log.
 */
#include "common/hexcomment/jx_hex_comment_info.h"

#include <algorithm>
#include <fcntl.h>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "common/paths/jx_replacing_file.h"

namespace jx {

namespace {

// Control characters count as blanks here. Without the cast, bytes from 0x80 up could be negative
// and would be trimmed from UTF-8 text.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && IsTrimmed(text[first])) ++first;
  while (last > first && IsTrimmed(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string Without(std::string_view text, char drop) {
  std::string out;
  for (char c : text)
    if (c != drop) out += c;
  return out;
}

// Blanks take the place of the quotes so that a following Trim removes the outer pair; a quote in
// the middle stays behind as a blank.
std::string QuotesToBlanks(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '"') c = ' ';
  return out;
}

// A decimal integer with an optional sign; nothing for any other text or a value beyond 64 bits.
std::optional<int64_t> Decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // Checked before the multiplication, so that value * 10 + 9 can never overflow.
    if (value > (INT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// Blank-separated tokens; a blank inside double quotes does not separate and runs of blanks count
// as one.
std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::string current;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) {
      if (!current.empty()) tokens.push_back(std::move(current));
      current.clear();
      continue;
    }
    current += c;
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

// The value of a "KEY=value" token when its key is NAME (any case); empty otherwise.
std::string ValueOf(std::string_view token, std::string_view name) {
  const size_t eq = token.find('=');
  if (eq == std::string_view::npos || !EqualsNoCase(token.substr(0, eq), name)) return {};
  return std::string(token.substr(eq + 1));
}

// Lines with their line ends, so a rewrite keeps the file's own line ends.
struct TextLine {
  std::string text;
  std::string end;
};

std::vector<TextLine> LinesWithEnds(std::string_view data) {
  std::vector<TextLine> lines;
  size_t i = 0;
  while (i < data.size()) {
    TextLine line;
    while (i < data.size() && data[i] != '\r' && data[i] != '\n') line.text += data[i++];
    if (i < data.size()) {
      // "\r\n" is taken as one line end; a lone "\r" or "\n" is one as well.
      if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') {
        line.end = "\r\n";
        i += 2;
      } else {
        line.end = std::string(1, data[i++]);
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string Join(const std::vector<TextLine>& lines) {
  std::string out;
  for (const TextLine& line : lines) out += line.text + line.end;
  return out;
}

// Rewrites PATH through the save routine (which follows the user's own link to its file and
// refuses another user's).
bool Rewrite(const std::string& path, const std::string& data) { return WriteFileAtomic(path, data); }

}  // namespace

// Whatever stands before the first lower-case x is skipped, so 0x1F00 and 1F00 both give 0x1F00.
// Text without digits gives 0. A character that is not a hexadecimal digit, or a value above
// 0xFFFFFFFF, gives -1, so callers must test for a negative result.
int64_t ParseHexNumber(std::string_view text) {
  const size_t x = text.find('x');
  const std::string digits = ToUpperAscii(Trim(x == std::string_view::npos ? text : text.substr(x + 1)));
  int64_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return -1;
    value = value * 16 + digit;
    // Testing after each digit keeps the value within 32 bits before the next multiplication, so
    // long input cannot overflow.
    if (value > 0xFFFFFFFFll) return -1;
  }
  return value;
}

std::string RemoveWhitespace(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r' && c != ' ') out += c;
  return out;
}

// With MAY_BE_MISSING a path that does not exist is accepted too. Other stat errors, folders and
// devices give false.
bool IsPlainFileForDirective(const std::string& path, bool may_be_missing) {
  // As every save: the user's own link leads to its file, another user's is refused.
  if (!RefusedLink(path).empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return may_be_missing && errno == ENOENT;
  return S_ISREG(st.st_mode);
}

// Resets the burn-time fields alone. File name, description, header, chip and linked files keep
// what was read before a bad directive.
void THexCommentInfo::Clear() {
  BurnTimeText.clear();
  FieldStart = FieldEnd = 0;
  Binary = false;
  SourceText.clear();
  PromptText.clear();
  LogFile.clear();
  BurnTimeValid = false;
  SourceKind = BurnSourceKind::kNext;
  CurrentValue.clear();
  InEeprom = false;
}

// When the file cannot be read, only FileName is set, and the other members stay as they were.
bool THexCommentInfo::LoadFromFile(const std::string& file_name, std::string* why) {
  const std::optional<std::string> data = ReadNamedFile(file_name, bounds::kHex, why);
  if (!data) {
    FileName = file_name;
    return false;
  }
  return LoadFromText(*data, file_name);
}

// Walks the lines through three blocks: description, header, rest. A line that is not a comment
// ends either of the first two, and ";$" ends the description at once. Directives are recognised
// in any block. A bad BURNTIME line stops the load and returns false, so the lines after it are
// not read; a file without one loads with BurnTimeValid false.
bool THexCommentInfo::LoadFromText(std::string_view text, const std::string& file_name) {
  *this = THexCommentInfo();
  // This must be set before the lines are read, because CheckSource resolves value and log files
  // against the folder of FileName.
  FileName = file_name;
  enum { kDescription, kHeader, kRest } block = kDescription;
  std::vector<std::string> description;
  for (const std::string& raw : SplitLines(text)) {
    const std::string line = Trim(raw);
    const bool comment = !line.empty() && line[0] == ';';
    if (!comment) {
      // An empty or other line ends the first two blocks and is consumed.
      if (block == kDescription) block = kHeader;
      else if (block == kHeader) block = kRest;
      continue;
    }
    const std::string body = Trim(std::string_view(line).substr(1));
    if (block == kDescription && body == "$") {
      block = kHeader;
      continue;
    }
    // This happens before the directives are tested, so a directive inside the first block is part
    // of the description as well.
    if (block == kDescription) description.push_back(Trim(Without(line, ';')));
    if (block == kHeader) Header.push_back(RemoveWhitespace(std::string_view(line).substr(1)));
    const std::string upper = ToUpperAscii(body);
    if (StartsWith(upper, "BURNTIME")) {
      // Nine characters are the word BURNTIME and one separator; LINKHEX below takes eight in the
      // same way.
      BurnTimeText = body.size() > 9 ? body.substr(9) : std::string();
      if (!ParseBurnTime(BurnTimeText) || !CheckSource()) {
        Clear();
        return false;
      }
      BurnTimeValid = true;
    } else if (StartsWith(upper, "LINKHEX")) {
      LinkHexFiles.push_back(Trim(body.size() > 8 ? body.substr(8) : std::string()));
    } else if (StartsWith(upper, "PIC")) {
      // A later PIC line replaces an earlier one.
      TargetChip = Trim(Without(body, ';'));
    } else if (block == kDescription) {
      DescriptionComments.push_back(line);
    } else if (block == kRest) {
      OtherComments.push_back(line);
    }
  }
  std::string joined;
  for (size_t i = 0; i < description.size(); ++i) joined += (i ? "\r" : "") + description[i];
  Description = Trim(joined);
  return true;
}

// Header entries were stored without blanks, so "; FIRMWARE_MAJOR = 2" is found as
// FIRMWARE_MAJOR=2 and gives "2". The key matches in any case and the first match wins; an unknown
// key gives an empty string.
std::string THexCommentInfo::HeaderValue(std::string_view key) const {
  for (const std::string& entry : Header) {
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && EqualsNoCase(std::string_view(entry).substr(0, eq), key)) return entry.substr(eq + 1);
  }
  return {};
}

// Takes the tokens in a fixed order: range, kind, an optional EEPROM, the source, then up to two
// options. For 0x2000,0x2003 BINARY NEXT="5" the field is four bytes long, as both ends are
// included. Members are filled on the way, so after false they may be half set and the caller has
// to Clear them.
bool THexCommentInfo::ParseBurnTime(std::string_view arguments) {
  const std::vector<std::string> tokens = Tokens(arguments);
  size_t next = 0;
  // Gives an empty string once the tokens run out, so a part that is absent fails the test for
  // that part.
  auto take = [&]() -> std::string { return next < tokens.size() ? tokens[next++] : std::string(); };
  const std::string range = take();
  const size_t comma = range.find(',');
  if (comma == std::string::npos) return false;
  const int64_t start = ParseHexNumber(range.substr(0, comma));
  const int64_t end = ParseHexNumber(range.substr(comma + 1));
  // A reversed, unreadable or oversized range would make the field's buffer meaningless.
  if (start < 0 || end < start || end - start + 1 > kMaxFieldSize) return false;
  FieldStart = static_cast<uint32_t>(start);
  FieldEnd = static_cast<uint32_t>(end);
  const std::string kind = ToUpperAscii(take());
  if (kind != "BINARY" && kind != "STRING") return false;
  Binary = kind == "BINARY";
  std::string source = take();
  InEeprom = ToUpperAscii(source) == "EEPROM";
  if (InEeprom) {
    // An EEPROM field must end within 16-bit addresses.
    if (FieldEnd > 0xFFFF) return false;
    source = take();
  }
  if (source.empty()) return false;
  if (ValueOf(source, "NEXT").empty() && ValueOf(source, "NEXTFILE").empty() && ValueOf(source, "LISTFILE").empty())
    return false;
  SourceText = source;
  for (int option = 0; option < 2 && next < tokens.size(); ++option) {
    const std::string token = take();
    // The prompt keeps its key and quotes here, the log only its quotes; CheckSource takes them
    // off.
    if (!ValueOf(token, "PROMPT").empty()) PromptText = token;
    else if (const std::string log = ValueOf(token, "LOG"); !log.empty()) LogFile = log;
  }
  return true;
}

// A FileName without a folder has an empty parent path, which is replaced by the current folder.
std::string THexCommentInfo::Resolve(const std::string& name) const {
  const std::filesystem::path folder = std::filesystem::path(FileName).parent_path();
  return ResolveAgainst(folder.empty() ? std::filesystem::path(".") : folder, name).string();
}

// Turns the raw texts of ParseBurnTime into usable ones, so it has to run after it, and once only.
// SourceText becomes the bare number for NEXT, or the resolved path for the two file kinds.
bool THexCommentInfo::CheckSource() {
  const std::string upper = ToUpperAscii(SourceText);
  // The '=' belongs to the prefix, so NEXTFILE= is never taken for NEXT=.
  if (StartsWith(upper, "NEXTFILE=")) SourceKind = BurnSourceKind::kNextFile;
  else if (StartsWith(upper, "NEXT=")) SourceKind = BurnSourceKind::kNext;
  else if (StartsWith(upper, "LISTFILE=")) SourceKind = BurnSourceKind::kListFile;
  else return false;
  const std::string value = Trim(QuotesToBlanks(SourceText.substr(SourceText.find('=') + 1)));
  if (SourceKind == BurnSourceKind::kNext) {
    // Only digits are looked at here (the value is counted in decimal when it is used).
    const size_t x = value.find('x');
    const std::string digits = ToUpperAscii(x == std::string::npos ? value : value.substr(x + 1));
    if (digits.find_first_not_of("0123456789ABCDEF") != std::string::npos) return false;
    SourceText = value;
  } else {
    // The value file is named by the HEX file: found beside it, and only a plain file is used.
    const std::string path = Resolve(value);
    if (value.empty() || !IsPlainFileForDirective(path, false)) return false;
    SourceText = path;
  }
  if (!PromptText.empty()) {
    const size_t eq = PromptText.find('=');
    PromptText = Trim(QuotesToBlanks(eq == std::string::npos ? PromptText : PromptText.substr(eq + 1)));
    if (PromptText.empty()) return false;
  }
  if (!LogFile.empty()) {
    const std::string log = Trim(QuotesToBlanks(LogFile));
    if (log.empty()) return false;
    // The log is resolved like a value file but need not exist yet.
    LogFile = Resolve(log);
  }
  return true;
}

// Fetches the value without using it up: repeated calls give the same value until the source is
// advanced. For both file kinds it is the trimmed first line. An unreadable or empty file gives
// false and leaves CurrentValue alone.
bool THexCommentInfo::GetBurnTimeValue() {
  if (SourceKind == BurnSourceKind::kNext) {
    CurrentValue = SourceText;
    return true;
  }
  const std::optional<std::string> data = ReadNamedFile(SourceText, bounds::kBurnValues);
  if (!data) return false;
  const std::vector<std::string> lines = SplitLines(*data);
  if (lines.empty()) return false;
  CurrentValue = Trim(lines[0]);
  return true;
}

// Text fits when it is no longer than the field. A binary value must be a decimal number that 32
// bits can hold, signed or unsigned. In a one-byte field 255 fits and 256 does not; -1 becomes
// 0xFFFFFFFF and needs at least four bytes.
bool THexCommentInfo::BurnTimeValueFits(std::string_view value) const {
  const uint32_t size = FieldEnd - FieldStart + 1;
  if (!Binary) return value.size() <= size;
  const std::optional<int64_t> number = Decimal(value);
  if (!number || *number < INT32_MIN || *number > static_cast<int64_t>(UINT32_MAX)) return false;
  // Returning here also keeps the shift below under 32 bits, where it would be undefined.
  if (size >= 4) return true;
  const uint32_t unsigned_value = static_cast<uint32_t>(*number);
  return unsigned_value < (1u << (8 * size));
}

// Builds the bytes to store in the field. When the target is not a PIC18 and the field is not in
// EEPROM, each field position takes two bytes, so the result is twice as long. A binary value goes
// low byte first: 258 in two positions gives 02 01, or 02 34 01 34 in the two-byte layout. A text
// that is no number counts as 0 there, so BurnTimeValueFits should be asked first.
std::vector<uint8_t> THexCommentInfo::FieldBytes(std::string_view value, bool pic18_target) const {
  const size_t size = FieldEnd - FieldStart + 1;
  const bool words = !pic18_target && !InEeprom;
  if (Binary) {
    const uint32_t number = static_cast<uint32_t>(Decimal(value).value_or(0));
    std::vector<uint8_t> bytes(words ? 2 * size : size, 0);
    // The number has only four bytes; further positions of a longer field stay 0.
    for (size_t j = 0; j < std::min<size_t>(size, 4); ++j) {
      const uint8_t byte = static_cast<uint8_t>(number >> (8 * j));
      if (words) {
        bytes[2 * j] = byte;
        bytes[2 * j + 1] = 0x34;
      } else {
        bytes[j] = byte;
      }
    }
    return bytes;
  }
  if (!words) {
    std::vector<uint8_t> bytes(size, '0');
    const size_t n = std::min(size, value.size());
    // Text is set to the right and filled with the character '0' on the left, so "42" in four
    // bytes gives "0042". Of a longer text the last characters are kept.
    for (size_t j = 0; j < n; ++j) bytes[size - n + j] = static_cast<uint8_t>(value[value.size() - n + j]);
    return bytes;
  }
  std::vector<uint8_t> bytes;
  for (size_t j = 0; j < size; ++j) {
    // In this layout text starts at the left and the remaining positions get 0, so "42" in four
    // positions ends with two zero characters.
    bytes.push_back(j < value.size() ? static_cast<uint8_t>(value[j]) : 0);
    bytes.push_back(0x34);
  }
  return bytes;
}

// Moves the source on after a value was used. NEXT and NEXTFILE store the used value plus one,
// counting from USED_VALUE when it is given; LISTFILE drops its first line whatever was used.
// Without a valid directive there is nothing to do and the result is true. False means that a
// number or file could not be read, or the rewrite failed.
bool THexCommentInfo::AdvanceBurnTimeSource(const std::optional<std::string>& used_value) {
  if (!BurnTimeValid) return true;
  std::optional<int64_t> base;
  if (SourceKind == BurnSourceKind::kNext) {
    if (!Decimal(SourceText)) return false;
    base = used_value ? Decimal(*used_value) : Decimal(SourceText);
    if (!base) return false;
    const std::string next = std::to_string(*base + 1);
    const std::optional<std::string> data = ReadNamedFile(FileName, bounds::kHex);
    if (!data) return false;
    std::vector<TextLine> lines = LinesWithEnds(*data);
    for (TextLine& line : lines) {
      const std::string upper = ToUpperAscii(line.text);
      // The search runs on the upper-case copy, and its positions are used in the original line,
      // whose other text keeps its case.
      const size_t at = upper.find("NEXT=\"");
      if (upper.find(";BURNTIME") == std::string::npos || at == std::string::npos) continue;
      const size_t start = at + 6;
      const size_t blank = line.text.find(' ', start);
      // The closing quote is expected just before the next blank, or at the end of the line. In
      // NEXT="7" LOG=x only the 7 between START and CLOSING is replaced, and the quotes stay.
      const size_t closing = blank == std::string::npos ? line.text.size() - 1 : blank - 1;
      if (closing < start) continue;
      line.text.replace(start, closing - start, next);
    }
    if (!Rewrite(FileName, Join(lines))) return false;
    if (used_value) SourceText = *used_value;
    return true;
  }
  // Tested again here because the file may have been replaced since the directive was loaded.
  if (!IsPlainFileForDirective(SourceText, false)) return false;
  const std::optional<std::string> data = ReadNamedFile(SourceText, bounds::kBurnValues);
  if (!data) return false;
  // An empty file has nothing to advance and counts as success; past this point lines[0] exists.
  if (data->empty()) return true;
  std::vector<TextLine> lines = LinesWithEnds(*data);
  if (SourceKind == BurnSourceKind::kNextFile) {
    const std::optional<int64_t> number = Decimal(Trim(lines[0].text));
    if (!number) return false;
    base = used_value ? Decimal(*used_value) : number;
    if (!base) return false;
    // Only the first line's text changes; its line end and the lines below are written back as
    // they were.
    lines[0].text = std::to_string(*base + 1);
  } else {
    // The next entry moves up to the first line, where GetBurnTimeValue will find it.
    lines.erase(lines.begin());
  }
  return Rewrite(SourceText, Join(lines));
}

std::string TBurnLog::Line(const std::string& now_text, const std::string& value, const std::string& hex_file) {
  return now_text + "\t" + hex_file + "\tID value: " + value;
}

// Adds one line stamped with local time, tab-separated: time, HEX file, then "ID value: " and the
// value, with SUFFIX directly behind it. Without a file name it writes nothing, returns false and
// gives the reason in WHY if that is not null.
bool TBurnLog::Append(const std::string& value, const std::string& hex_file, const std::string& suffix,
                      std::string* why) const {
  if (file_.empty()) {
    if (why) *why = "no log file is named";
    return false;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string line = Line(stamp, value, hex_file) + suffix + "\n";
  return AppendToFile(file_, line, nullptr, why);
}

}  // namespace jx
