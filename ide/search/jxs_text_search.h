// Finding a text in bytes: the option bits the editor's searches take, a prepared search text
// that finds its matches with or without regard to letter case, and the line every hit of a
// search is listed with. Text is 8-bit bytes; letter case is that of ASCII.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace jx::ide {

// The search option bits of the editor and viewer.
inline constexpr uint8_t kSearchFind = 0x01;
inline constexpr uint8_t kSearchBackward = 0x02;
inline constexpr uint8_t kSearchMatchCase = 0x04;
// Start at the beginning (or at the end when backward) instead of the caret.
inline constexpr uint8_t kSearchWholeText = 0x08;
inline constexpr uint8_t kSearchReplace = 0x10;
inline constexpr uint8_t kSearchReplaceAll = 0x20;

// A text to find, prepared once for many searches (a skip table over its bytes).
class SearchText {
 public:
  SearchText(std::string_view text, bool match_case);

  bool Empty() const { return text_.empty(); }
  size_t Size() const { return text_.size(); }
  bool MatchCase() const { return match_case_; }
  // True when the text holds a CR or LF (so no line can hold it).
  bool HoldsLineEnd() const { return text_.find_first_of("\r\n") != std::string::npos; }

  // The first match that starts at FROM or later; npos when there is none.
  size_t FindIn(std::string_view hay, size_t from = 0) const;
  // The last match that ends at END or before; npos when there is none.
  size_t FindLastIn(std::string_view hay, size_t end) const;
  // True when the text stands at AT in HAY.
  bool MatchesAt(std::string_view hay, size_t at) const;

 private:
  uint8_t Fold(uint8_t c) const { return fold_[c]; }

  std::string text_;  // folded to upper case unless the case matters
  bool match_case_;
  std::array<uint8_t, 256> fold_{};
  std::array<size_t, 256> skip_{};
};

// The line a hit is listed with: "... " and a double quote, NAME, a double quote, " Line ",
// LINE, "(", START, ",", END, "): " and TEXT, the numbers in decimal.
std::string FormatHitLine(std::string_view name, int line, int start_column, int end_column, std::string_view text);

}  // namespace jx::ide
