/*
 * Finds the word at a caret position and turns it into the name of a help topic.
 * IdentifierAtColumn cuts the text out of the line and KeywordTopic rewrites it, so the result of
 * the first is the input of the second; an empty string passes through both as "no topic". Neither
 * keeps any state.
 */
#include "ide/shell/jxw_keyword_help.h"

#include "common/paths/jx_paths.h"

namespace jx::ide {

namespace {

bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string IdentifierAtColumn(std::string_view line, int column) {
  const long n = static_cast<long>(line.size());
  long p = static_cast<long>(column) - 1;
  // p may equal n: the caret then stands behind the last character, and the word before it can
  // still be taken.
  if (p < 0 || p > n) return {};
  auto word = [&](long i) { return i >= 0 && i < n && IsWordChar(line[static_cast<size_t>(i)]); };
  if (!word(p)) {
    // The caret just after a word names that word.
    if (!word(p - 1)) return {};
    --p;
  }
  long start = p, end = p + 1;
  while (word(start - 1)) --start;
  while (word(end)) ++end;
  if (start > 0 && line[static_cast<size_t>(start - 1)] == '#') --start;
  std::string text(line.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
  if (EqualsNoCase(text, "#use")) {
    long next = end;
    while (next < n && IsBlank(line[static_cast<size_t>(next)])) ++next;
    long after = next;
    while (word(after)) ++after;
    // Without a following word the text stays "#use", with no trailing blanks.
    if (after > next) text = std::string(line.substr(static_cast<size_t>(start), static_cast<size_t>(after - start)));
  }
  return text;
}

std::string KeywordTopic(std::string_view identifier) {
  std::string word(identifier);
  if (word.empty()) return word;
  if (word[0] == '#') word[0] = '_';
  if (word.size() >= 4 && ToUpperAscii(word.substr(0, 4)) == "_USE") {
    size_t rest = 4;
    while (rest < word.size() && IsBlank(word[rest])) ++rest;
    // "#use delay" arrives here as "_use delay"; skipping the blank leaves "delay", which gives
    // "_USE_delay".
    word = "_USE_" + word.substr(rest);
  }
  return word;
}

}  // namespace jx::ide
