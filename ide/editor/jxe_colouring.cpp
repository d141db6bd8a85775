/*
 * Gives each character of a line a colour class in a pass from left to right. Every character
 * starts as Font; a token is painted when its end is reached, a comment as one whole range. Lines
 * have to be coloured in order, since the comment flag returned for one line is the start state of
 * the next. The stretch reader in jxe_colour_scan.cpp applies the same rules character by
 * character and is tested against this result, so a rule changed here must change there too.
 */
#include "ide/editor/jxe_colouring.h"

#include <string>

namespace jx::ide {

// The double quote and the slash have to stay in this list, because ColourLine looks for strings
// and line comments only at delimiters.
bool IsWordDelimiter(char c) {
  switch (c) {
    case '\t': case '\r': case '\n': case ' ': case '\'': case '"': case '\\': case '@':
    case ',': case '.': case '/': case '?': case ';': case ':': case '<': case '>':
    case '[': case ']': case '{': case '}': case '-': case '=': case '+': case '|':
    case '(': case ')': case '%': case '&': case '^': case '$': case '!': case '~':
    case '*': case '`':
      return true;
    default:
      return false;
  }
}

namespace {

void Fill(std::vector<uint8_t>& classes, size_t from, size_t to, uint8_t cls) {
  for (size_t i = from; i < to && i < classes.size(); ++i) classes[i] = cls;
}

}  // namespace

LineColours ColourLine(std::string_view s, bool in_comment, const Keywords& keywords) {
  LineColours out;
  ColourLine(s, in_comment, keywords, out);
  return out;
}

void ColourLine(std::string_view s, bool in_comment, const Keywords& keywords, LineColours& out) {
  const size_t n = s.size();
  out.comment_open = false;
  out.classes.assign(n, kClassFont);
  size_t c = 0;
  if (in_comment) {
    size_t close = s.find("*/");
    if (close == std::string_view::npos) {
      Fill(out.classes, 0, n, kClassComment);
      out.comment_open = true;
      return;
    }
    Fill(out.classes, 0, close + 2, kClassComment);
    c = close + 2;
  }
  // The tokenizer: a token ends at a word delimiter (or at the line's end); strings only keep
  // delimiters inside them from ending tokens, so a string's characters join the token that
  // ends at the next delimiter after it.
  bool in_string = false;
  // In "#abc"def; the token starts after the opening quote, runs on through the closing one and
  // ends at the semicolon, so offsets 1 to 8 become preprocessor.
  size_t token_start = c;
  size_t segment_first = c;
  for (; c < n; ++c) {
    char ch = s[c];
    if (in_string) {
      if (ch == '"' && (c == segment_first || s[c - 1] != '\\')) in_string = false;
      continue;
    }
    bool block_open = ch == '/' && c + 1 < n && s[c + 1] == '*';
    bool delimiter = IsWordDelimiter(ch);
    bool last = c + 1 == n;
    if (delimiter || last) {
      size_t end = delimiter ? c : c + 1;
      if (end > token_start) {
        std::string_view token = s.substr(token_start, end - token_start);
        if (token[0] == '#') Fill(out.classes, token_start, end, kClassPreprocessor);
        else if (token.size() >= 2 && keywords.IsKeyword(token)) Fill(out.classes, token_start, end, kClassKeyword);
      }
      token_start = c + 1;
    }
    if (block_open) {
      size_t close = s.find("*/", c + 2);
      if (close == std::string_view::npos) {
        Fill(out.classes, c, n, kClassComment);
        out.comment_open = true;
        return;
      }
      Fill(out.classes, c, close + 2, kClassComment);
      // The loop's own increment then lands on the first character after the comment.
      c = close + 1;
      token_start = segment_first = close + 2;
      continue;
    }
    if (!delimiter) continue;
    if (ch == '"' && (c == 0 || s[c - 1] != '\\')) in_string = !in_string;
    if (!in_string && ch == '/' && c + 1 < n && s[c + 1] == '/') {
      Fill(out.classes, c, n, kClassComment);
      return;
    }
  }
}

std::vector<LineColours> ColourLines(const std::vector<std::string>& lines, const Keywords& keywords) {
  std::vector<LineColours> out;
  out.reserve(lines.size());
  bool open = false;
  for (const std::string& l : lines) {
    out.push_back(ColourLine(l, open, keywords));
    open = out.back().comment_open;
  }
  return out;
}

}  // namespace jx::ide
