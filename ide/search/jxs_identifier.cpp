/*
 * Picks words and file names out of a single line of text by scanning characters, with no
 * knowledge of comments or strings. Columns are 1-based outside and offsets 0-based inside.
 */
#include "ide/search/jxs_identifier.h"

#include <algorithm>

#include "common/paths/jx_paths.h"

namespace jx::ide {

bool IsIdentifierChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<IdentifierSpan> GetIdentifierAt(std::string_view line, int col, bool allow_digit_start) {
  if (line.empty()) return std::nullopt;
  const long n = static_cast<long>(line.size());
  // Positions outside the line count as non-identifier characters.
  auto ident = [&](long p) { return p >= 0 && p < n && IsIdentifierChar(line[static_cast<size_t>(p)]); };

  // The character at the caret has index col - 1, so the one to its left has col - 2. In "x =
  // count + 1;" with col 10, p runs from 8 down to 3 and the word starts at index 4.
  long p = static_cast<long>(col) - 2;
  while (ident(p)) --p;
  long start;
  if (p < 0) start = 0;
  else if (p < n && line[static_cast<size_t>(p)] == '#') start = p;
  else start = p + 1;

  long end = std::max(0L, static_cast<long>(col) - 1);
  while (ident(end)) ++end;

  if (start >= end || start >= n) return std::nullopt;
  // The blanks are taken just when an identifier follows them; "#use (" stays "#use".
  if (end - start >= 4 && ToUpperAscii(line.substr(static_cast<size_t>(start), 4)) == "#USE") {
    long e = end;
    while (e < n && IsBlank(line[static_cast<size_t>(e)])) ++e;
    if (ident(e)) {
      while (ident(e)) ++e;
      end = e;
    }
  }
  char first = line[static_cast<size_t>(start)];
  if (!allow_digit_start && first >= '0' && first <= '9') return std::nullopt;
  IdentifierSpan span;
  span.start_col = static_cast<int>(start) + 1;
  // The end offset is exclusive, so it equals the 1-based column of the last character: offsets 4
  // to 9 give columns 5 to 9.
  span.end_col = static_cast<int>(end);
  span.word = std::string(line.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
  return span;
}

std::optional<std::string> IncludeFileOnLine(std::string_view line) {
  size_t at = ToUpperAscii(line).find("#INCLUDE");
  if (at == std::string::npos) return std::nullopt;
  std::string_view rest = line.substr(at + 8);
  // The name's own delimiters come first: a "<" in a comment after a quoted name is not one.
  size_t angle = rest.find('<');
  size_t quote = rest.find('"');
  size_t open, close;
  if (angle != std::string_view::npos && (quote == std::string_view::npos || angle < quote)) {
    open = angle;
    close = rest.find('>', open + 1);
  } else {
    open = quote;
    close = open == std::string_view::npos ? open : rest.find('"', open + 1);
  }
  // A missing delimiter, an unclosed name and an empty one such as "<>" all give nothing.
  if (open == std::string_view::npos || close == std::string_view::npos || close == open + 1) return std::nullopt;
  return std::string(rest.substr(open + 1, close - open - 1));
}

}  // namespace jx::ide
