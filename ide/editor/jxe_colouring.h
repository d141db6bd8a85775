// The source editor's colouring of C text, line by line: block comments (which may run over
// lines), line comments, keywords and preprocessor words. Everything else (strings, numbers,
// identifiers) keeps the Font colours. The only state carried from one line to the next is
// whether a block comment is still open, so colouring from any line on needs only the state at
// the end of the line before.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ide/editor/jxe_keywords.h"

namespace jx::ide {

// Colour classes, numbered as the colour scheme's elements.
enum ColourClass : uint8_t {
  kClassFont = 0,
  kClassComment = 2,
  kClassKeyword = 3,
  kClassPreprocessor = 4,
};

// True for the characters that separate words (and tokens): tab, CR, LF, blank, the quotes,
// backslash, "@" and , . / ? ; : < > [ ] { } - = + | ( ) % & ^ $ ! ~ * `. "#" belongs to words.
bool IsWordDelimiter(char c);

struct LineColours {
  std::vector<uint8_t> classes;  // one class per character of the line
  bool comment_open = false;     // a block comment is still open at the line's end
};

// Colours LINE (without its line end). IN_COMMENT: a block comment is open at its start.
LineColours ColourLine(std::string_view line, bool in_comment, const Keywords& keywords);
// The same into OUT, whose memory is used again (a caller colouring line after line).
void ColourLine(std::string_view line, bool in_comment, const Keywords& keywords, LineColours& out);

// Colours a whole text given as lines (from scratch).
std::vector<LineColours> ColourLines(const std::vector<std::string>& lines, const Keywords& keywords);

}  // namespace jx::ide
