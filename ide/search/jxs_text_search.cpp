/*
 * Prepares a search text once, as a folded copy and a skip table, then scans bytes with them. Hay
 * bytes are folded one by one during the comparison, so the hay is not copied. The forward search
 * jumps by the table; the backward one tries each position in turn.
 */
#include "ide/search/jxs_text_search.h"

namespace jx::ide {

SearchText::SearchText(std::string_view text, bool match_case) : match_case_(match_case) {
  for (int c = 0; c < 256; ++c)
    fold_[static_cast<size_t>(c)] = static_cast<uint8_t>(!match_case && c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  text_.reserve(text.size());
  for (char c : text) text_.push_back(static_cast<char>(Fold(static_cast<uint8_t>(c))));
  // Horspool's table: how far the window may move when its last byte is c.
  size_t m = text_.size();
  skip_.fill(m == 0 ? 1 : m);
  // The last byte is left out, or its skip could be 0 and the scan would stand still. "PORTA"
  // gives P 4, O 3, R 2, T 1 and A 5.
  for (size_t i = 0; i + 1 < m; ++i) skip_[static_cast<uint8_t>(text_[i])] = m - 1 - i;
}

bool SearchText::MatchesAt(std::string_view hay, size_t at) const {
  // AT is checked first so that the subtraction cannot wrap.
  if (text_.empty() || at > hay.size() || hay.size() - at < text_.size()) return false;
  for (size_t i = 0; i < text_.size(); ++i)
    if (Fold(static_cast<uint8_t>(hay[at + i])) != static_cast<uint8_t>(text_[i])) return false;
  return true;
}

size_t SearchText::FindIn(std::string_view hay, size_t from) const {
  const size_t m = text_.size();
  const size_t n = hay.size();
  if (m == 0 || from > n || n - from < m) return std::string_view::npos;
  const auto* h = reinterpret_cast<const uint8_t*>(hay.data());
  const auto* t = reinterpret_cast<const uint8_t*>(text_.data());
  const size_t last = m - 1;
  const uint8_t tail = t[last];
  for (size_t pos = from; pos + m <= n;) {
    uint8_t c = Fold(h[pos + last]);
    if (c == tail) {
      size_t i = 0;
      while (i < last && Fold(h[pos + i]) == t[i]) ++i;
      if (i == last) return pos;
    }
    // "PORTA" in "x = PORTA;" first sees P under its last byte, moves 4 and matches there.
    pos += skip_[c];
  }
  return std::string_view::npos;
}

size_t SearchText::FindLastIn(std::string_view hay, size_t end) const {
  const size_t m = text_.size();
  if (end > hay.size()) end = hay.size();
  if (m == 0 || end < m) return std::string_view::npos;
  const uint8_t head = static_cast<uint8_t>(text_[0]);
  // Testing before the decrement lets the unsigned position reach 0 and stop: end 10 and length 5
  // try 5 down to 0.
  for (size_t pos = end - m + 1; pos-- > 0;)
    if (Fold(static_cast<uint8_t>(hay[pos])) == head && MatchesAt(hay, pos)) return pos;
  return std::string_view::npos;
}

std::string FormatHitLine(std::string_view name, int line, int start_column, int end_column, std::string_view text) {
  std::string out;
  out.reserve(name.size() + text.size() + 40);
  out += "... \"";
  out += name;
  out += "\" Line ";
  out += std::to_string(line);
  out += '(';
  out += std::to_string(start_column);
  out += ',';
  out += std::to_string(end_column);
  out += "): ";
  out += text;
  return out;
}

}  // namespace jx::ide
