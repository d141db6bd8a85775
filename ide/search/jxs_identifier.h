// The identifier around a column of a line (used to preset searches, for help on a keyword, by
// the editor's pop-up menu and by the debugger's mouse-over evaluation), the help topic a
// word names, and the file an #include line names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jx::ide {

// Identifier characters: digits, ASCII letters and "_".
bool IsIdentifierChar(char c);

struct IdentifierSpan {
  int start_col = 0;  // 1-based column of the word's first character
  int end_col = 0;    // 1-based column of its last character
  std::string word;
};

// The identifier around column COL (1-based caret column) of LINE: the identifier characters
// left of the caret (with a "#" just before them) and from the caret on; a word beginning with
// "#USE" takes in the blanks and the identifier that follow it. Nothing on an empty line, when
// no character is taken, or when the word starts with a digit and DIGIT_START is false.
std::optional<IdentifierSpan> GetIdentifierAt(std::string_view line, int col, bool allow_digit_start);

// The help topic for a word is KeywordTopic (ide/shell/jxw_keyword_help.h).

// The file an #include line names: between "<" and ">", or between the first two double
// quotes when there is no "<" before them. Nothing for other lines.
std::optional<std::string> IncludeFileOnLine(std::string_view line);

}  // namespace jx::ide
