#include "ide/shell/jxw_error_list.h"

#include <charconv>

#include "common/paths/jx_paths.h"

namespace jx::ide {

namespace {

std::optional<int> Decimal(std::string_view text) {
  int value = 0;
  if (text.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view Trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The number N of a line that starts with a word and "[N]" ("Error[12]   ..."); the index after
// the ']' goes to END.
std::optional<int> BracketNumber(std::string_view line, size_t* end) {
  size_t open = 0;
  while (open < line.size() && IsLetter(line[open])) ++open;
  if (open == 0 || open >= line.size() || line[open] != '[') return std::nullopt;
  size_t close = line.find(']', open);
  if (close == std::string_view::npos) return std::nullopt;
  auto number = Decimal(line.substr(open + 1, close - open - 1));
  if (number && end) *end = close + 1;
  return number;
}

// The Standard style names the file without quotes: "Error[12]   <file> <line> : <message>". The
// position is the first " : " after the file name whose word before it is a line number, so a
// file name with blanks in it is taken whole.
std::optional<SourcePosition> ParseBracketedPosition(std::string_view line) {
  size_t after = 0;
  if (!BracketNumber(line, &after)) return std::nullopt;
  size_t start = line.find_first_not_of(' ', after);
  if (start == std::string_view::npos) return std::nullopt;
  for (size_t at = line.find(" : ", start); at != std::string_view::npos; at = line.find(" : ", at + 1)) {
    if (at <= start) continue;
    size_t blank = line.rfind(' ', at - 1);
    if (blank == std::string_view::npos || blank <= start) continue;
    auto number = Decimal(line.substr(blank + 1, at - blank - 1));
    if (!number) continue;
    SourcePosition pos;
    pos.file = std::string(line.substr(start, blank - start));
    pos.line = *number;
    return pos;
  }
  return std::nullopt;
}

// The byte index of LINE after its first COUNT characters of code 32 and above (a count past the
// line's end goes on a byte a character).
size_t IndexAfterCounted(std::string_view line, int count) {
  size_t at = 0;
  int seen = 0;
  for (; at < line.size() && seen < count; ++at)
    if (static_cast<unsigned char>(line[at]) >= 32) ++seen;
  return at + static_cast<size_t>(count - seen);
}

}  // namespace

int EditorStartColumn(std::string_view line, int compiler_column) {
  if (compiler_column < 0) return compiler_column;
  size_t at = IndexAfterCounted(line, compiler_column);
  // The token starts at its first character, after the tabs that stand before it.
  while (at < line.size() && static_cast<unsigned char>(line[at]) < 32) ++at;
  return static_cast<int>(at) + 1;
}

int EditorEndColumn(std::string_view line, int compiler_column) {
  if (compiler_column < 0) return compiler_column;
  return static_cast<int>(IndexAfterCounted(line, compiler_column)) + 1;
}

std::optional<SourcePosition> ParseMessagePosition(std::string_view line) {
  if (line.empty()) return std::nullopt;
  char first = line[0];
  if (IsLetter(first)) return ParseBracketedPosition(line);
  if (first != '*' && first != '-' && first != '>' && first != '.') return std::nullopt;
  if (first == '.' && (line.size() < 5 || line[4] != '"')) return std::nullopt;
  size_t q1 = line.find('"');
  if (q1 == std::string_view::npos) return std::nullopt;
  size_t q2 = line.find('"', q1 + 1);
  if (q2 == std::string_view::npos) return std::nullopt;
  SourcePosition pos;
  pos.file = std::string(line.substr(q1 + 1, q2 - q1 - 1));
  std::string_view rest = line.substr(q2 + 1);
  // The ':' is searched after the file name, so a ':' inside the name changes nothing.
  size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  size_t blank = rest.rfind(' ', colon == 0 ? 0 : colon - 1);
  size_t word_start = blank == std::string_view::npos ? 0 : blank + 1;
  std::string_view word = rest.substr(word_start, colon - word_start);
  size_t paren = word.find('(');
  if (paren == std::string_view::npos) {
    auto l = Decimal(word);
    if (!l) return std::nullopt;
    pos.line = *l;
    return pos;
  }
  size_t comma = word.find(',', paren);
  if (comma == std::string_view::npos || word.back() != ')') return std::nullopt;
  auto l = Decimal(word.substr(0, paren));
  auto s = Decimal(word.substr(paren + 1, comma - paren - 1));
  auto e = Decimal(word.substr(comma + 1, word.size() - comma - 2));
  if (!l || !s || !e) return std::nullopt;
  pos.line = *l;
  pos.start_column = *s;
  pos.end_column = *e;
  return pos;
}

std::optional<int> MessageHelpNumber(std::string_view line) {
  if (line.starts_with("Error[")) return BracketNumber(line, nullptr);
  if (line.empty() || (line[0] != '*' && line[0] != '-' && line[0] != '>')) return std::nullopt;
  size_t at = line.find("Error");
  if (at == std::string_view::npos) return std::nullopt;
  size_t digit = line.find_first_of("0123456789", at);
  if (digit == std::string_view::npos) return std::nullopt;
  size_t end = line.find_first_not_of("0123456789", digit);
  return Decimal(line.substr(digit, end == std::string_view::npos ? std::string_view::npos : end - digit));
}

ErrorFileLines ReadErrorLines(std::string_view text) {
  ErrorFileLines out;
  out.lines = SplitLines(text);
  for (size_t i = 0; i < out.lines.size(); ++i) {
    const std::string& l = out.lines[i];
    if (l.starts_with("*") || l.starts_with("Error")) {
      out.first_error = static_cast<int>(i);
      break;
    }
  }
  return out;
}

std::optional<std::string> SuggestedCompiler(std::string_view first_line) {
  size_t at = first_line.find("- Try");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = Trim(first_line.substr(at + 5));
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

}  // namespace jx::ide
