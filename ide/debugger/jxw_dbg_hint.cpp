// The mouse-over evaluation's pure parts: the expression under the mouse and where its hint
// goes on the screen.
#include <algorithm>
#include <cctype>

#include "ide/debugger/jxw_dbg_session.h"

namespace jx::ide {

namespace {

bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// T[C] with C 1-based; '\0' outside the text.
char At(const std::string& t, int c) { return c >= 1 && c <= static_cast<int>(t.size()) ? t[static_cast<size_t>(c - 1)] : '\0'; }

void SkipBlanksBack(const std::string& t, int& c) {
  while (c >= 1 && (At(t, c) == ' ' || At(t, c) == '\t')) --c;
}

// The identifier around column C (1-based): START is its first column; a word may not begin with
// a digit. Empty when there is none.
std::string IdentifierAt(const std::string& t, int c, int& start) {
  if (!IsIdentChar(At(t, c))) return {};
  int first = c, last = c;
  while (IsIdentChar(At(t, first - 1))) --first;
  while (IsIdentChar(At(t, last + 1))) ++last;
  while (first <= last && std::isdigit(static_cast<unsigned char>(At(t, first)))) ++first;
  if (first > last) return {};
  start = first;
  return t.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
}

std::string Slice(const std::string& t, int from, int to) {
  return t.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

}  // namespace

std::string ExpressionAt(const std::string& t, int c) {
  const int n = static_cast<int>(t.size());
  if (c < 1 || c > n) return {};
  if (At(t, c) == '(') {
    int depth = 0;
    for (int i = c; i <= n; ++i) {
      if (At(t, i) == '(') ++depth;
      else if (At(t, i) == ')' && --depth == 0) return Slice(t, c, i);
    }
    return {};
  }
  if (At(t, c) == ')') {
    int depth = 0;
    for (int i = c; i >= 1; --i) {
      if (At(t, i) == ')') ++depth;
      else if (At(t, i) == '(' && --depth == 0) return Slice(t, i, c);
    }
    return {};
  }
  std::string tail;
  if (At(t, c) == '[') {
    int close = c;
    while (close <= n && At(t, close) != ']') ++close;
    tail = Slice(t, c, std::min(close, n));
    c = std::max(c - 1, 0);
    SkipBlanksBack(t, c);
  }
  std::string name;
  while (c > 0) {
    std::string groups;
    while (c >= 1 && At(t, c) == ']') {
      int open = c - 1;
      while (open >= 1 && At(t, open) != '[') --open;
      if (open < 1) break;
      groups = Slice(t, open, c) + groups;
      c = std::max(open - 1, 0);
      SkipBlanksBack(t, c);
    }
    int start = 0;
    const std::string word = IdentifierAt(t, c, start);
    if (word.empty()) break;
    name = word + groups + name;
    c = start - 1;
    SkipBlanksBack(t, c);
    if (c < 1 || At(t, c) != '.') break;
    name = "." + name;
    --c;
    SkipBlanksBack(t, c);
  }
  if (name.empty() || name[0] == '.') return {};
  return name + tail;
}

HintPlacement PlaceHint(int x, int y, int text_width, int line_height, int lines, int screen_width,
                        int screen_height) {
  HintPlacement p;
  p.width = std::min(text_width + 4, screen_width / 2 - 30);
  p.height = lines * line_height + 7;
  p.left = x;
  if (x + p.width > screen_width) p.left = std::max(x - p.width, 15);
  p.top = y + line_height;
  if (p.top > 20) {
    const int start_top = p.top;
    while (p.top > 20 && p.height + p.top > screen_height) p.top -= 20;
    // Moved up, the hint would sit under the pointer: it steps aside.
    if (p.top != start_top) p.left += p.left == x ? 5 : -5;
  }
  if (p.top <= 20 && p.height + p.top > screen_height) p.height = screen_height - p.top - 20;
  return p;
}

}  // namespace jx::ide
