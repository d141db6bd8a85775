/*
 * Finds the partner of a bracket by scanning the text, and derives caret moves, selections and
 * re-indented lines from it. FindPartner chooses a forward or backward scan by the kind of
 * bracket; MatchBrace first lets BracketAtCaret settle which bracket is meant, while
 * PlaceClosingBrace starts from the typed brace itself. The line and word helpers at the end work
 * without the search. Columns are 1-based and string indexes 0-based, hence the many steps of one.
 * The text is only read: results are positions or new line contents for the caller to apply.
 */
#include "ide/editor/jxe_brackets.h"

#include <algorithm>
#include <utility>

#include "ide/editor/jxe_colouring.h"

namespace jx::ide {

namespace {

// Returns 0 for anything but a bracket, which is what IsBracket tests.
char PartnerOf(char c) {
  switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    default: return 0;
  }
}

bool IsBracket(char c) { return PartnerOf(c) != 0; }

// Forward scan from just after the bracket.
std::optional<TextPos> SearchForward(const TextLines& text, TextPos start, char bracket, int limit_line) {
  const char partner = PartnerOf(bracket);
  int depth = 0;
  // Both flags live outside the line loop, so an open string or block comment carries on into the
  // next line; a pending backslash does not.
  bool in_string = false;
  bool in_block = false;
  for (int line = start.line; line <= limit_line && line <= text.LineCount(); ++line) {
    std::string s = text.Line(line);
    size_t i = line == start.line ? static_cast<size_t>(start.col) : 0;  // 0-based: after the bracket
    bool escaped = false;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (in_block) {
        if (c == '*' && i + 1 < s.size() && s[i + 1] == '/') {
          in_block = false;
          ++i;
        }
        continue;
      }
      if (in_string) {
        if (escaped) escaped = false;
        else if (c == '\\') escaped = true;
        else if (c == '"') in_string = false;
        continue;
      }
      if (escaped) {
        escaped = false;
        continue;
      }
      // Outside strings too, a backslash takes the next character out of play, so an escaped quote
      // there opens no string.
      if (c == '\\') {
        escaped = true;
        continue;
      }
      if (c == '"') {
        in_string = true;
        continue;
      }
      if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        in_block = true;
        ++i;
        continue;
      }
      if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') break;
      if (c == bracket) {
        ++depth;
      } else if (c == partner) {
        // In f(a, g(b), ")"); from column 2, the "(" at 7 raises the depth to 1, the ")" at 9
        // lowers it to 0, the quoted one at 13 is skipped and the one at 15 is the partner.
        if (depth == 0) return TextPos{line, static_cast<int>(i) + 1};
        --depth;
      }
    }
    // A string may go on over the line end (the line-change marker is not a quote).
  }
  return std::nullopt;
}

// Backward scan from just before the bracket.
std::optional<TextPos> SearchBackward(const TextLines& text, TextPos start, char bracket, int limit_line) {
  const char partner = PartnerOf(bracket);
  int depth = 0;
  for (int line = start.line; line >= limit_line && line >= 1; --line) {
    std::string s = text.Line(line);
    size_t first_line_comment = s.find("//");
    int depth_at_line_start = depth;
    // Index of the character left of the bracket: column 5 has index 4, so the scan starts at 3. A
    // bracket in column 1 gives -1 and the scan goes straight to the line above, which is why i is
    // signed.
    long i = line == start.line ? start.col - 2 : static_cast<long>(s.size()) - 1;
    for (; i >= 0; --i) {
      char c = s[static_cast<size_t>(i)];
      if (c == '"') {
        if (i > 0 && s[static_cast<size_t>(i - 1)] == '\\') continue;
        // Pass the string back to its opening quote (or the line start).
        long j = i - 1;
        while (j >= 0 && !(s[static_cast<size_t>(j)] == '"' && (j == 0 || s[static_cast<size_t>(j - 1)] != '\\'))) --j;
        i = j;  // the loop's step moves before the opening quote
        continue;
      }
      if (c == '/' && i > 0 && s[static_cast<size_t>(i - 1)] == '/') {
        // A line comment read backward: brackets after "//" do not count.
        if (line == start.line) return std::nullopt;
        // Drops what was counted to the right of "//": in "x // ))" the two brackets had raised
        // the depth by 2.
        depth = depth_at_line_start;
        --i;
        continue;
      }
      if (c == '/' && i > 0 && s[static_cast<size_t>(i - 1)] == '*') {
        // The end of a block comment: skip back to its opening, over lines if need be. The
        // line is not copied for it: a long line holds many comments.
        long j = i - 2;
        int l = line;
        std::string earlier;
        const std::string* t = &s;
        while (true) {
          bool found = false;
          for (; j >= 1; --j) {
            if ((*t)[static_cast<size_t>(j)] == '*' && (*t)[static_cast<size_t>(j - 1)] == '/') {
              found = true;
              break;
            }
          }
          if (found) break;
          // An opening that lies beyond the limit ends the whole search, not just this comment.
          if (--l < limit_line || l < 1) return std::nullopt;
          earlier = text.Line(l);
          t = &earlier;
          j = static_cast<long>(earlier.size()) - 1;
        }
        if (l != line) {
          // Moving the outer loop's own variable makes the scan go on from the line where the
          // comment opens. The saved depth and the "//" position must change with it, as they
          // belong to the line being read.
          line = l;
          s = std::move(earlier);
          first_line_comment = s.find("//");
          depth_at_line_start = depth;
        }
        // j is at the "*" of the opening, so this is its "/", and the loop's step moves before it.
        i = j - 1;
        continue;
      }
      if (c == bracket) {
        ++depth;
      } else if (c == partner) {
        if (depth == 0) {
          // A partner to the right of the line's first "//" is passed over without touching the
          // depth.
          if (first_line_comment != std::string::npos && static_cast<long>(first_line_comment) < i) continue;
          return TextPos{line, static_cast<int>(i) + 1};
        }
        --depth;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<TextPos> FindPartner(const TextLines& text, TextPos start, int limit_line) {
  std::string s = text.Line(start.line);
  if (start.col < 1 || start.col > static_cast<int>(s.size())) return std::nullopt;
  char c = s[static_cast<size_t>(start.col - 1)];
  if (!IsBracket(c)) return std::nullopt;
  bool backward = c == ')' || c == ']' || c == '}';
  return backward ? SearchBackward(text, start, c, limit_line) : SearchForward(text, start, c, limit_line);
}

std::optional<TextPos> BracketAtCaret(const TextLines& text, TextPos caret) {
  std::string s = text.Line(caret.line);
  int n = static_cast<int>(s.size());
  // The character at the caret wins: between the two brackets of "()" the caret refers to the ")".
  if (caret.col >= 1 && caret.col <= n && IsBracket(s[static_cast<size_t>(caret.col - 1)])) return caret;
  // The caret may stand one column past the last character: on the line "}" column 2 refers to
  // column 1.
  if (caret.col >= 2 && caret.col - 1 <= n && IsBracket(s[static_cast<size_t>(caret.col - 2)]))
    return TextPos{caret.line, caret.col - 1};
  return std::nullopt;
}

std::optional<BraceMove> MatchBrace(const TextLines& text, TextPos caret, bool extended) {
  auto at = BracketAtCaret(text, caret);
  if (!at) return std::nullopt;
  char c = text.Line(at->line)[static_cast<size_t>(at->col - 1)];
  bool backward = c == ')' || c == ']' || c == '}';
  auto partner = FindPartner(text, *at, backward ? 1 : text.LineCount());
  if (!partner) return std::nullopt;
  // Anchor and caret are equal, so nothing is selected.
  if (!extended) return BraceMove{*partner, *partner};
  if (!backward) return BraceMove{*at, TextPos{partner->line, partner->col + 1}};
  return BraceMove{TextPos{at->line, at->col + 1}, *partner};
}

std::optional<std::string> PlaceClosingBrace(const TextLines& text, int line, int col, TabType tab_type,
                                             int tab_size) {
  std::string s = text.Line(line);
  if (col < 1 || col > static_cast<int>(s.size()) || s[static_cast<size_t>(col - 1)] != '}') return std::nullopt;
  // A tab before the brace counts as text here, and the line is left alone.
  for (int i = 0; i < col - 1; ++i)
    if (s[static_cast<size_t>(i)] != ' ') return std::nullopt;
  auto open = FindPartner(text, TextPos{line, col}, 1);
  if (!open) return std::nullopt;
  // What counts is the indentation of the line, not the column of the "{": for "    if (a) {" it
  // is 4.
  std::string open_line = text.Line(open->line);
  int indent = 0;
  while (indent < static_cast<int>(open_line.size()) && open_line[static_cast<size_t>(indent)] == ' ') ++indent;
  // Stays empty for smart tabs, which puts the brace in column 1.
  std::string lead;
  if (tab_type == TabType::kFixed) {
    lead.assign(static_cast<size_t>(indent), ' ');
  } else if (tab_type == TabType::kReal) {
    // At least 1, as it divides below. An indentation of 4 with size 3 becomes one tab and one
    // blank.
    int size = std::max(1, tab_size);
    lead.assign(static_cast<size_t>(indent / size), '\t');
    lead.append(static_cast<size_t>(indent % size), ' ');
  }
  return lead + s.substr(static_cast<size_t>(col - 1));
}

std::vector<std::string> IndentLines(const TextLines& text, int first, int last, bool unindent, TabType tab_type,
                                     int tab_size) {
  std::vector<std::string> out;
  int size = std::max(1, tab_size);
  for (int line = first; line <= last; ++line) {
    std::string s = text.Line(line);
    if (!unindent) {
      if (tab_type == TabType::kReal) s.insert(0, "\t");
      else if (tab_type == TabType::kFixed) s.insert(0, static_cast<size_t>(size), ' ');
    } else if (!s.empty() && s[0] == '\t') {
      s.erase(0, 1);
    } else {
      // Removes at most one step: with size 3, four blanks leave one, and two blanks leave none.
      size_t blanks = 0;
      while (blanks < s.size() && blanks < static_cast<size_t>(size) && s[blanks] == ' ') ++blanks;
      s.erase(0, blanks);
    }
    // Unchanged lines are returned too, so entry k always stands for line first + k.
    out.push_back(s);
  }
  return out;
}

std::pair<int, int> SelectedLineRange(TextPos from, TextPos to) {
  // A selection made upward arrives with its ends reversed.
  if (to.line < from.line || (to.line == from.line && to.col < from.col)) std::swap(from, to);
  int last = to.line;
  if (to.col == 1 && to.line > from.line) --last;
  return {from.line, last};
}

std::pair<int, int> WordAt(const std::string& s, int col) {
  int n = static_cast<int>(s.size());
  if (n == 0) return {col, col};
  int p = std::clamp(col - 1, 0, n - 1);
  while (p >= 0 && IsWordDelimiter(s[static_cast<size_t>(p)])) --p;
  // Nothing but delimiters up to here: an empty range at the column as given, not the clamped one.
  if (p < 0) return {col, col};
  int a = p;
  while (a > 0 && !IsWordDelimiter(s[static_cast<size_t>(a - 1)])) --a;
  int b = p;
  while (b < n && !IsWordDelimiter(s[static_cast<size_t>(b)])) ++b;
  // b is already one past the word, so adding 1 gives the exclusive end. In "#include <a.h>"
  // column 9 is a blank; p steps back to 7, a reaches 0 and b 8, giving 1 and 9.
  return {a + 1, b + 1};
}

}  // namespace jx::ide
