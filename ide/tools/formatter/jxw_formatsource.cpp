#include "ide/tools/formatter/jxw_formatsource.h"

#include <stdexcept>

namespace jx::jxw {

namespace {

// What the scanner is inside of at a character.
enum class Scan : uint8_t { kCode, kLineComment, kBlockComment, kString, kChar };

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Operator tokens that the spacing blocks would cut apart; they are left as they stand.
constexpr const char* kWholeTokens[] = {"<<=", ">>=", "->", "&=", "|="};

// One flag per character of S: true where it is code, false inside a string or character
// literal, a comment, a number or a token the spacing must not touch. END gets the state after S.
std::vector<char> CodeMask(const std::string& s, bool in_comment, Scan* end = nullptr) {
  std::vector<char> code(s.size(), 0);
  Scan state = in_comment ? Scan::kBlockComment : Scan::kCode;
  // Preprocessor lines keep their own spacing: a header name or a macro's parameter list
  // changes meaning with a blank.
  size_t first = s.find_first_not_of(' ');
  bool directive = !in_comment && first != std::string::npos && s[first] == '#';
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i], next = i + 1 < s.size() ? s[i + 1] : '\0';
    switch (state) {
      case Scan::kCode:
        if (c == '/' && next == '/') {
          state = Scan::kLineComment;
          ++i;
        } else if (c == '/' && next == '*') {
          state = Scan::kBlockComment;
          ++i;
        } else if (c == '"') {
          state = Scan::kString;
        } else if (c == '\'') {
          state = Scan::kChar;
        } else if (c >= '0' && c <= '9' && (i == 0 || !IsIdentChar(s[i - 1]))) {
          // A number, exponent signs included ("1e-5").
          while (i + 1 < s.size()) {
            char d = s[i + 1];
            bool sign = (d == '+' || d == '-') && (s[i] == 'e' || s[i] == 'E' || s[i] == 'p' || s[i] == 'P');
            if (!IsIdentChar(d) && d != '.' && !sign) break;
            ++i;
          }
        } else {
          bool token = false;
          for (const char* t : kWholeTokens) {
            size_t n = std::char_traits<char>::length(t);
            if (s.compare(i, n, t) == 0) {
              i += n - 1;
              token = true;
              break;
            }
          }
          if (!token) code[i] = !directive;
        }
        break;
      case Scan::kLineComment: break;
      case Scan::kBlockComment:
        if (c == '*' && next == '/') {
          state = Scan::kCode;
          ++i;
        }
        break;
      case Scan::kString:
      case Scan::kChar:
        if (c == '\\') ++i;
        else if (c == (state == Scan::kString ? '"' : '\'')) state = Scan::kCode;
        break;
    }
  }
  if (end) *end = state;
  return code;
}

// The structural characters ('{', '}', ';', ')', '#') count only where they are code; a
// directive line's characters count too, so its layout rules stay as they were.
std::vector<char> StructureMask(const std::string& s, bool in_comment) {
  std::vector<char> mask(s.size(), 0);
  Scan state = in_comment ? Scan::kBlockComment : Scan::kCode;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i], next = i + 1 < s.size() ? s[i + 1] : '\0';
    switch (state) {
      case Scan::kCode:
        if (c == '/' && next == '/') {
          state = Scan::kLineComment;
          ++i;
        } else if (c == '/' && next == '*') {
          state = Scan::kBlockComment;
          ++i;
        } else if (c == '"') {
          state = Scan::kString;
        } else if (c == '\'') {
          state = Scan::kChar;
        } else {
          mask[i] = 1;
        }
        break;
      case Scan::kBlockComment:
        if (c == '*' && next == '/') {
          state = Scan::kCode;
          ++i;
        }
        break;
      case Scan::kString:
      case Scan::kChar:
        if (c == '\\') ++i;
        else if (c == (state == Scan::kString ? '"' : '\'')) state = Scan::kCode;
        break;
      default: break;
    }
  }
  return mask;
}

Scan EndScan(const std::string& s, bool in_comment) {
  Scan end;
  CodeMask(s, in_comment, &end);
  return end;
}

// 0-based index of the first structural X in S, or npos.
size_t FindStruct(const std::string& s, bool in_comment, char x) {
  std::vector<char> mask = StructureMask(s, in_comment);
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == x && mask[i]) return i;
  return std::string::npos;
}

bool Has(const std::string& s, bool in_comment, char x) { return FindStruct(s, in_comment, x) != std::string::npos; }

// The line's first X is at its final position.
bool FirstIsLast(const std::string& s, bool in_comment, char x) {
  size_t at = FindStruct(s, in_comment, x);
  return at != std::string::npos && at + 1 == s.size();
}

// A preprocessor line: its first character after blanks is '#', outside a comment.
bool IsDirective(const std::string& s, bool in_comment) {
  const size_t first = s.find_first_not_of(' ');
  return !in_comment && first != std::string::npos && s[first] == '#';
}

// Blanks at the start of S among its first Length(S) - 1 characters; -1 for an empty S.
int LeadingBlanks(const std::string& s) {
  if (s.empty()) return -1;
  size_t n = 0;
  while (n + 1 < s.size() && s[n] == ' ') ++n;
  return static_cast<int>(n);
}

bool IsBlank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

std::string Trim(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
  return s.substr(begin, end - begin);
}

std::string Reindent(const std::string& s, int n) { return std::string(static_cast<size_t>(n > 0 ? n : 0), ' ') + Trim(s); }

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The spacing pass's text: S with its code mask, both changed together. Positions are 1-based;
// a position outside the text holds no character.
class Spacing {
 public:
  Spacing(std::string s, bool in_comment) : s_(std::move(s)), code_(CodeMask(s_, in_comment)) {}
  char At(long k) const { return k >= 1 && k <= Length() ? s_[static_cast<size_t>(k - 1)] : '\0'; }
  bool Code(long k) const { return k >= 1 && k <= Length() && code_[static_cast<size_t>(k - 1)]; }
  bool CodeBlank(long k) const { return At(k) == ' ' && Code(k); }
  long Length() const { return static_cast<long>(s_.size()); }
  void Delete(long k) {
    if (k < 1 || k > Length()) return;
    s_.erase(static_cast<size_t>(k - 1), 1);
    code_.erase(code_.begin() + (k - 1));
  }
  void InsertBlank(long k) {
    if (k < 1 || k > Length() + 1) return;
    s_.insert(static_cast<size_t>(k - 1), 1, ' ');
    code_.insert(code_.begin() + (k - 1), 1);
  }
  const std::string& Text() const { return s_; }

 private:
  std::string s_;
  std::vector<char> code_;
};

// A line longer than this is refused: the pass is quadratic in the length of a line.
constexpr size_t kLongestLine = 4096;

}  // namespace

const std::vector<std::string>& FormatterKeywords() {
  static const std::vector<std::string> kKeywords = {
      "AUTO",   "BREAK",    "CASE",   "CHAR",   "CONST",  "CONTINUE", "DEFAULT",  "DO",     "DOUBLE",  "ELSE",
      "ENTRY",  "ENUM",     "EXTERN", "FLOAT",  "FOR",    "GOTO",     "IF",       "INLINE", "INT",     "INT1",
      "INT8",   "INT16",    "INT32",  "LONG",   "REGISTER", "RETURN", "SEPARATE", "SHORT",  "SIGNED",  "SIZEOF",
      "STATIC", "STRUCT",   "SWITCH", "TYPEDEF", "TYPEMOD", "UNION",  "UNSIGNED", "VOID",   "VOLATILE", "WHILE"};
  return kKeywords;
}

SourceFormatter::SourceFormatter(const FormatOptions& options) : options_(options) {
  if (!options_.TrailBrace) options_.SpaceBraces = false;
}

std::string SourceFormatter::AdjustSpacing(const std::string& text) { return AdjustSpacing(text, Start::kCode); }

std::string SourceFormatter::AdjustSpacing(const std::string& text, Start start) {
  Spacing S(text, start == Start::kComment);
  const FormatOptions& o = options_;
  const long L0 = S.Length();
  long j = 0;
  for (long i = 0; i <= L0; ++i) {
    // Runs of blanks, at positions without the shift.
    if (S.CodeBlank(i + 1) && S.CodeBlank(i + 2)) S.Delete(i + 1);
    if (S.CodeBlank(i) && S.CodeBlank(i + 1)) S.Delete(i);
    if (S.CodeBlank(i - 1) && S.CodeBlank(i - 2)) S.Delete(i - 1);

    auto p = [&] { return i + j; };
    auto is = [&](char c) { return S.At(p()) == c && S.Code(p()); };
    auto before_exists = [&] { return p() - 1 >= 1; };
    auto after_exists = [&] { return p() + 1 <= S.Length(); };
    auto delete_before = [&] {
      if (S.At(p() - 1) == ' ') {
        S.Delete(p() - 1);
        --j;
      }
    };
    auto delete_after = [&] {
      if (S.At(p() + 1) == ' ') {
        S.Delete(p() + 1);
        --j;
      }
    };
    auto insert_before = [&] {
      S.InsertBlank(p());
      ++j;
    };
    auto insert_after = [&] {
      S.InsertBlank(p() + 1);
      ++j;
    };

    if (is('(')) {
      if (!o.SpaceOut) delete_before();
      if (before_exists() && o.SpaceOut) insert_before();
      if (!o.SpaceIn) delete_after();
      if (after_exists() && o.SpaceIn) insert_after();
    }
    if (is(')')) {
      if (!o.SpaceIn) delete_before();
      if ((S.At(p() - 1) != ' ' || !before_exists()) && o.SpaceIn) insert_before();
      if (!o.SpaceOut) delete_after();
      if (after_exists() && o.SpaceOut) insert_after();
    }
    for (auto [c, on] : {std::pair{',', o.SpaceComma}, std::pair{';', o.SpaceSemicolon}}) {
      if (is(c)) {
        delete_before();
        if (!on) delete_after();
        if (after_exists() && on) insert_after();
      }
    }
    if (is('=')) {
      if (S.At(p() + 1) == '=') {
        if (!o.SpaceOperators) delete_before();
        if (before_exists() && o.SpaceOperators) insert_before();
        if (S.At(p() + 2) == ' ' && !o.SpaceOperators) {
          S.Delete(p() + 2);
          --j;
        }
        if (p() + 2 <= S.Length() && o.SpaceOperators) {
          S.InsertBlank(p() + 2);
          ++j;
        }
      }
      char c = S.At(p());
      if (c != S.At(p() + 1) && c != S.At(p() - 1)) {
        if (!o.SpaceOperators) delete_before();
        if (before_exists() && o.SpaceOperators) insert_before();
        if (!o.SpaceOperators) delete_after();
        if (after_exists() && o.SpaceOperators) insert_after();
      }
    }
    for (char op : {'+', '-', '*', '/', '%', '^', '<', '>', '!'}) {
      if (!is(op)) continue;
      if (!o.SpaceOperators) delete_before();
      if (before_exists() && S.At(p() - 1) != S.At(p()) && S.At(p() + 1) != S.At(p()) && o.SpaceOperators)
        insert_before();
      if (S.At(p() + 1) == '=') {
        if (S.At(p() + 2) == ' ' && !o.SpaceOperators) {
          S.Delete(p() + 2);
          --j;
        }
        if (p() + 2 <= S.Length() && o.SpaceOperators) {
          S.InsertBlank(p() + 2);
          ++j;
        }
      }
      if (S.At(p() + 1) != '=' && S.At(p() + 1) != S.At(p())) {
        if (!o.SpaceOperators) delete_after();
        if (after_exists() && S.At(p() - 1) != S.At(p()) && o.SpaceOperators) insert_after();
      }
      break;
    }
    if (is('&') || is('|')) {
      if (!o.SpaceAndOr) delete_before();
      if (before_exists() && S.At(p() - 1) != S.At(p()) && o.SpaceAndOr) insert_before();
      if (!o.SpaceAndOr) delete_after();
      if (after_exists() && S.At(p() + 1) != S.At(p()) && o.SpaceAndOr) insert_after();
    }
    if (is('{')) {
      size_t first = S.Text().find('{');
      if (!IsBlank(S.Text().substr(0, first))) {
        if (!o.SpaceBraces) delete_before();
        if (before_exists() && o.SpaceBraces) insert_before();
      }
    }
  }
  // The runs of blanks the loop left behind it: its blank rules look at positions without the
  // shift, so after many insertions the end of a long line is never reached and a second run
  // would change the line again.
  for (long k = S.Length() - 1; k >= 1; --k)
    if (S.CodeBlank(k) && S.CodeBlank(k + 1)) S.Delete(k + 1);
  return S.Text();
}

std::vector<std::string> SourceFormatter::Format(const std::vector<std::string>& lines) {
  for (size_t n = 0; n < lines.size(); ++n)
    if (lines[n].size() > kLongestLine)
      throw std::length_error("Line " + std::to_string(n + 1) + " is too long to format (more than " +
                              std::to_string(kLongestLine) + " characters)");
  InputLines = lines;
  InputLines.emplace_back();
  InputIndex = 0;
  OutputLines.clear();
  Indent = 0;
  PendingIndents = 0;
  OpenBraceIndents.clear();
  bool in_comment = false;
  for (InputIndex = 0; InputIndex < InputLines.size(); ++InputIndex) {
    const std::string& line = InputLines[InputIndex];
    ProcessLine(line, in_comment ? Start::kComment : Start::kCode);
    in_comment = EndScan(line, in_comment) == Scan::kBlockComment;
  }
  std::vector<std::string> out;
  out.reserve(OutputLines.size());
  for (Output& line : OutputLines) out.push_back(std::move(line.text));
  return out;
}

void SourceFormatter::writeline(const std::string& line, Start start) { OutputLines.push_back({line, start}); }

void SourceFormatter::PushBrace(int indent) { OpenBraceIndents.push_back(indent); }

void SourceFormatter::PopBrace() {
  if (!OpenBraceIndents.empty()) OpenBraceIndents.pop_back();
}

void SourceFormatter::SplitOff(std::string& L, Start& start, size_t k) {
  std::string head = L.substr(0, k - 1);
  Start head_start = start;
  L = L.substr(k - 1);
  start = EndScan(head, start == Start::kComment) == Scan::kBlockComment ? Start::kComment : Start::kCode;
  if (!IsBlank(head)) ProcessLine(head, head_start);
}

void SourceFormatter::SplitLongLine(std::string& L, Start& start) {
  if (L.size() <= 80) return;
  // The last blank between tokens at or before column 80 (a directive line is never split).
  std::vector<char> mask = CodeMask(L, start == Start::kComment);
  size_t split = 0;
  for (size_t k = 80; k >= 2; --k) {
    if (L[k - 1] == ' ' && mask[k - 1] && !IsBlank(L.substr(0, k - 1))) {
      split = k;
      break;
    }
  }
  if (split == 0) return;
  SplitOff(L, start, split);
  if (Indent > 0) L = Reindent(L, Indent);
}

void SourceFormatter::ApplyKeywordCase(std::string& L, Start start) {
  std::vector<char> mask = StructureMask(L, start == Start::kComment);
  // A directive's own name ("#if", "#else") keeps its case.
  size_t first = L.find_first_not_of(' ');
  if (start == Start::kCode && first != std::string::npos && L[first] == '#') {
    size_t k = L.find_first_not_of(' ', first + 1);
    while (k != std::string::npos && k < L.size() && IsIdentChar(L[k])) mask[k++] = 0;
  }
  for (const std::string& K : FormatterKeywords()) {
    const std::string from = options_.KeywordsUpper ? Lower(K) : K;
    const std::string to = options_.KeywordsUpper ? K : Lower(K);
    size_t at = 0;
    while ((at = L.find(from, at)) != std::string::npos) {
      size_t end = at + from.size();
      bool word = (at == 0 || !IsIdentChar(L[at - 1])) && (end == L.size() || !IsIdentChar(L[end]));
      bool code = true;
      for (size_t k = at; k < end && code; ++k) code = mask[k] != 0;
      if (word && code) L.replace(at, from.size(), to);
      at = end;
    }
  }
}

void SourceFormatter::SplitAtBrace(std::string& L, Start& start, size_t q, LineFlags& flags, bool close_first) {
  if (q < L.size()) {
    // Text follows the brace: the text up to the brace is a line of its own (which opens the
    // block again), then the rest.
    if (!close_first) PopBrace();
    flags.BlankAfter = false;
    SplitOff(L, start, q + 1);
    flags.EmitLine = false;
    return;
  }
  // The text before the brace is a line of its own, without the blanks that stood before the
  // brace.
  size_t end = q - 1;
  while (end > 0 && L[end - 1] == ' ') --end;
  L.erase(end, q - 1 - end);
  // A brace after a closing one ("} else {") opens its block where the closed one stood, once
  // the text before it has closed that block.
  const int closed_at = OpenBraceIndents.empty() ? 0 : OpenBraceIndents.back();
  SplitOff(L, start, end + 1);
  if (close_first) PushBrace(closed_at);
  L = Reindent(L, OpenBraceIndents.empty() ? 0 : OpenBraceIndents.back());
}

void SourceFormatter::AlignClosingBrace(std::string& L, Start& start) {
  size_t at = FindStruct(L, start == Start::kComment, '}');
  SplitOff(L, start, at + 1);
  if (!OpenBraceIndents.empty())
    L = Reindent(L, OpenBraceIndents.back());
  else
    L = Trim(L);
}

void SourceFormatter::ProcessLine(std::string L, Start start) {
  // A rest of the line still to be processed as a line of its own, after this one.
  bool more = true;
  while (more) {
    more = false;
    std::string rest;
    Start rest_start = Start::kCode;
    LineFlags f;
    f.EmitLine = !L.empty() && L != " ";
    bool comment = start == Start::kComment;

    int lead = LeadingBlanks(L);
    if (lead > 0) L = std::string(static_cast<size_t>(lead), ' ') + AdjustSpacing(L.substr(static_cast<size_t>(lead)), start);
    if (Indent > 0) L = Reindent(L, Indent);

    if (InputIndex > 0) {
      std::string O = OutputLines.empty() ? std::string() : OutputLines.back().text;
      bool o_comment = !OutputLines.empty() && OutputLines.back().start == Start::kComment;
      bool p_hash = false;
      for (size_t k = InputIndex; k-- > 0;) {
        if (!IsBlank(InputLines[k])) {
          p_hash = InputLines[k][0] == '#';
          break;
        }
      }
      const bool l_blank = IsBlank(L), o_blank = IsBlank(O);
      // A preprocessor line ends where it ends: it continues no statement and none continues it
      // (successive "#use ...(...)" lines went 0, 3 and 6 blanks in).
      const bool directives = IsDirective(L, comment) || IsDirective(O, o_comment);
      if (p_hash && !Has(L, comment, '#') && !l_blank) f.BlankBefore = options_.BlankLines;
      if (!directives && FirstIsLast(O, o_comment, ')') && FirstIsLast(L, comment, ')') && !o_blank && !l_blank) {
        ++PendingIndents;
        Indent += 3;
        L = "   " + L;
      }
      if (!directives && FirstIsLast(O, o_comment, ')') && !FirstIsLast(O, o_comment, ';') &&
          FirstIsLast(L, comment, ';') && !o_blank && !l_blank && !Has(L, comment, '{')) {
        ++PendingIndents;
        Indent += 3;
        L = "   " + L;
      }
      if (FirstIsLast(L, comment, ';') && PendingIndents > 0 && !l_blank) {
        if (!Has(O, o_comment, '{')) {
          f.BlankAfter = options_.BlankLines;
          Indent -= 3 * PendingIndents;
        } else {
          Indent = LeadingBlanks(O);
        }
        PendingIndents = 0;
      }
      if (!Has(L, comment, ';') && !Has(O, o_comment, '{') && FirstIsLast(O, o_comment, ';') &&
          !Has(L, comment, '}') && !Has(L, comment, '{') && !l_blank && !o_blank)
        f.BlankBefore = options_.BlankLines;
    }

    if (options_.SplitLong) {
      SplitLongLine(L, start);
      comment = start == Start::kComment;
    }
    ApplyKeywordCase(L, start);

    // The closing brace of a line: aligned with the line of its opening brace.
    auto close_brace = [&] {
      AlignClosingBrace(L, start);
      comment = start == Start::kComment;
      Indent -= 3;
      PopBrace();
      f.BlankAfter = options_.BlankLines;
      if (!OutputLines.empty() && IsBlank(OutputLines.back().text)) OutputLines.pop_back();
      // A second closing brace on the line is a line of its own, after this one.
      std::vector<char> mask = StructureMask(L, comment);
      for (size_t k = FindStruct(L, comment, '}') + 1; k < L.size(); ++k) {
        if (L[k] == '}' && mask[k]) {
          rest = L.substr(k);
          rest_start = start;
          L.erase(k);
          more = true;
          break;
        }
      }
    };

    size_t brace = FindStruct(L, comment, '{');
    const size_t first_close = FindStruct(L, comment, '}');
    // A line that closes a block before it opens one ("} else {"): the close comes first, so the
    // new block's brace is not taken for the one being closed.
    const bool close_first = brace != std::string::npos && first_close < brace;
    bool closed = false;
    if (brace != std::string::npos && close_first && options_.TrailBrace) {
      close_brace();
      closed = true;
      f.BlankAfter = false;
      PushBrace(LeadingBlanks(L));
      Indent = LeadingBlanks(L) + 3;
    } else if (brace != std::string::npos) {
      if (!close_first) PushBrace(LeadingBlanks(L));
      bool alone = IsBlank(L.substr(0, brace)) && IsBlank(L.substr(brace + 1));
      if (options_.TrailBrace) {
        // The brace moves onto the end of the line before, unless that line ends in a comment
        // (where the brace would be commented out).
        if (alone && !OutputLines.empty()) {
          const Output& O = OutputLines.back();
          if (EndScan(O.text, O.start == Start::kComment) == Scan::kCode) {
            Output moved = O;
            OutputLines.pop_back();
            PopBrace();
            // The line was split already if it was long; with its brace it is not split again
            // (that would split the brace off once more, without end).
            const bool split = options_.SplitLong;
            options_.SplitLong = false;
            ProcessLine(moved.text + "{", moved.start);
            options_.SplitLong = split;
            f.EmitLine = false;
          }
        }
      } else {
        SplitAtBrace(L, start, brace + 1, f, close_first);
        comment = start == Start::kComment;
        f.BlankBefore = false;
        if (!f.EmitLine) {
          // The rest after the brace is processed after this call's output (none).
          rest = L;
          rest_start = start;
          more = true;
          L.clear();
        }
      }
      // The block is indented 3 more than the line that holds its brace: this line when it is
      // still to be written (a brace that trails it), else the line just written.
      if (Has(L, comment, '{'))
        Indent = LeadingBlanks(f.EmitLine ? L : OutputLines.empty() ? std::string() : OutputLines.back().text) + 3;
    }

    if (!closed && Has(L, comment, '}')) close_brace();

    if (f.BlankBefore) writeline("", Start::kCode);
    if (f.EmitLine) writeline(L, start);
    if (f.BlankAfter) writeline("", Start::kCode);
    if (more) {
      L = std::move(rest);
      start = rest_start;
    }
  }
}

}  // namespace jx::jxw
