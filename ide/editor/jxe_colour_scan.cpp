#include "ide/editor/jxe_colour_scan.h"

#include <algorithm>

namespace jx::ide {

namespace {

// What reading one character did.
struct Step {
  uint8_t cls = kClassFont;
  bool token_ended = false;   // the open token ended here and has a class
  bool token_has_char = false;  // ... and this character is its last
  uint8_t token_cls = kClassFont;
};

// KEEP_HEAD: the token's first characters are kept (else only counted).
void Extend(ColourState& s, char ch, bool keep_head) {
  if (s.token_length < ColourState::kTokenHead) {
    if (keep_head) s.token_head.push_back(ch);
    ++s.token_length;
  }
}

uint8_t TokenClass(const ColourState& s, const Keywords& keywords) {
  if (!s.token_head.empty() && s.token_head[0] == '#') return kClassPreprocessor;
  if (s.token_length >= 2 && s.token_length < ColourState::kTokenHead && keywords.IsKeyword(s.token_head)) return kClassKeyword;
  return kClassFont;
}

void EndToken(ColourState& s) {
  s.token_length = 0;
  s.token_head.clear();
}

// Reads CH (the line's last character when LAST; NEXT: the one after it, -1 at the end) as
// ColourLine does. CLASSIFY: the class of a token that ends here is wanted (a keyword lookup),
// which needs the token's first characters kept.
Step Read(ColourState& s, char ch, int next, bool last, const Keywords& keywords, bool classify = true) {
  Step r;
  switch (s.mode) {
    case ColourState::kLineComment:
      r.cls = kClassComment;
      return r;
    case ColourState::kBlockComment:
      r.cls = kClassComment;
      if (s.fresh) {
        s.fresh = false;
        s.star = false;
      } else if (s.star && ch == '/') {
        s.mode = ColourState::kCode;
        s.star = false;
        EndToken(s);
      } else {
        s.star = ch == '*';
      }
      s.after_backslash = ch == '\\';
      return r;
    case ColourState::kString:
      Extend(s, ch, classify);
      if (ch == '"' && !s.after_backslash) s.mode = ColourState::kCode;
      s.after_backslash = ch == '\\';
      return r;
    case ColourState::kCode:
      break;
  }
  const bool delimiter = IsWordDelimiter(ch);
  if (delimiter || last) {
    if (!delimiter) Extend(s, ch, classify);
    if (s.token_length > 0) {
      r.token_ended = true;
      r.token_has_char = !delimiter;
      if (classify) r.token_cls = TokenClass(s, keywords);
    }
    EndToken(s);
  } else {
    Extend(s, ch, classify);
  }
  const bool quote = ch == '"' && !s.after_backslash;
  s.after_backslash = ch == '\\';
  if (ch == '/' && next == '*') {
    s.mode = ColourState::kBlockComment;
    s.fresh = true;
    s.star = false;
    r.cls = kClassComment;
  } else if (quote) {
    s.mode = ColourState::kString;
  } else if (ch == '/' && next == '/') {
    s.mode = ColourState::kLineComment;
    r.cls = kClassComment;
  }
  return r;
}

}  // namespace

ColourState LineStartState(bool in_comment) {
  ColourState s;
  if (in_comment) s.mode = ColourState::kBlockComment;
  return s;
}

LineColourer::LineColourer(const Keywords& keywords, long line_length, ColourState start)
    : keywords_(keywords), line_length_(line_length), state_(std::move(start)) {}

void LineColourer::Shown(std::string_view text, long at, int next, std::vector<uint8_t>& classes) {
  for (size_t i = 0; i < text.size(); ++i) {
    const long pos = at + static_cast<long>(i);
    const int following = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : next;
    const Step r = Read(state_, text[i], following, pos == line_length_ - 1, keywords_);
    classes.push_back(r.cls);
    if (r.token_ended) {
      const size_t end = r.token_has_char ? classes.size() : classes.size() - 1;
      std::fill(classes.begin() + static_cast<long>(std::min(token_shown_, end)), classes.begin() + static_cast<long>(end), r.token_cls);
    }
    // A token that is not open now starts at the next character at the earliest.
    if (state_.token_length == 0) token_shown_ = classes.size();
  }
}

void LineColourer::Hidden(const HiddenEffect& effect, std::vector<uint8_t>& classes) {
  if (effect.entry_token_class) {
    std::fill(classes.begin() + static_cast<long>(std::min(token_shown_, classes.size())), classes.end(), *effect.entry_token_class);
    token_shown_ = classes.size();
  }
  state_ = effect.after;
  if (state_.token_length == 0) token_shown_ = classes.size();
}

HiddenEffect PassHidden(const Keywords& keywords, std::string_view text, long at, int next, long line_length,
                        const ColourState& entry) {
  HiddenEffect effect;
  ColourState s = entry;
  bool entry_token_open = entry.token_length > 0;
  // Where the token open now began in TEXT (its first characters are taken from there at the
  // end, not kept character by character).
  size_t token_begin = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A line comment colours the rest of the line: nothing after it changes the state.
    if (s.mode == ColourState::kLineComment) break;
    const long pos = at + static_cast<long>(i);
    const int following = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : next;
    const bool token_was_open = s.token_length > 0;
    // Only the class of the token open on entry matters: the others end unseen.
    const Step r = Read(s, text[i], following, pos == line_length - 1, keywords, entry_token_open);
    if (entry_token_open && (r.token_ended || s.token_length == 0)) {
      if (r.token_ended) effect.entry_token_class = r.token_cls;
      entry_token_open = false;
    }
    if (!token_was_open && s.token_length > 0) token_begin = i;
  }
  // The token open at the end began inside the stretch (one open on entry kept its head).
  if (!entry_token_open && s.token_length > 0) s.token_head.assign(text.substr(token_begin, s.token_length));
  effect.after = std::move(s);
  return effect;
}

}  // namespace jx::ide
