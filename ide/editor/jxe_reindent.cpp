/*
 * Rewrites the leading blanks of a range of lines in one forward pass, by recursive descent over
 * line endings and braces. Run starts Block at level 0; Block and Statement take a line with Read,
 * write it with Indent, then look at how it ends to decide whether to go a level deeper. They
 * share the current line and its code bounds, which the next Read replaces, also when an inner
 * call makes it. Indent has to run before those tests because it tracks #asm. The output starts as
 * a copy of the input, so lines that Read skips come out unchanged.
 */
#include "ide/editor/jxe_reindent.h"

#include <algorithm>

#include "common/paths/jx_paths.h"
#include "ide/editor/jxe_colouring.h"

namespace jx::ide {

namespace {

enum class Word { kNothing, kColon, kHash, kCase, kAsm, kEndAsm, kIdentifier };

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Reindenter {
 public:
  Reindenter(const TextLines& text, int first, int last, int tab_size)
      : text_(text), next_(first), first_(first), last_(last), tab_size_(std::max(1, tab_size)) {
    // Which lines start inside a block comment.
    bool open = false;
    Keywords none;
    for (int l = 1; l <= last && l <= text.LineCount(); ++l) {
      starts_in_comment_.push_back(open);
      open = ColourLine(text.Line(l), open, none).comment_open;
    }
    // The nearest non-blank line above sets the base. Only leading spaces count, so a line that
    // starts with a tab gives 0, as does having no such line.
    for (int l = first - 1; l >= 1; --l) {
      std::string s = text.Line(l);
      if (s.find_first_not_of(" \t") == std::string::npos) continue;
      base_ = static_cast<int>(s.find_first_not_of(' '));
      break;
    }
    for (int l = first; l <= last; ++l) out_.push_back(text.Line(l));
  }

  std::vector<std::string> Run() {
    Block(0);
    return out_;
  }

 private:
  bool CoveredFromFirstColumn(int line) const {
    if (starts_in_comment_[static_cast<size_t>(line - 1)]) return true;
    std::string s = text_.Line(line);
    return s.starts_with("/*");
  }

  bool Read() {
    while (next_ <= last_ && CoveredFromFirstColumn(next_)) ++next_;
    if (next_ > last_) return false;
    current_ = next_++;
    std::string s = text_.Line(current_);
    size_t lead = 0;
    while (lead < s.size() && static_cast<unsigned char>(s[lead]) <= ' ') ++lead;
    text_line_ = s.substr(lead);
    // The code ends at the first slash of a line comment outside strings.
    size_t end = text_line_.size();
    bool in_string = false;
    for (size_t i = 0; i < text_line_.size(); ++i) {
      char c = text_line_[i];
      if (c == '"' && (i == 0 || text_line_[i - 1] != '\\')) in_string = !in_string;
      // The first slash stays in the code, so "if (a) // why" ends in '/', which
      // OpensUnbracedBlock takes as opening nothing.
      if (!in_string && c == '/' && i + 1 < text_line_.size() && text_line_[i + 1] == '/') {
        end = i + 1;
        break;
      }
    }
    while (end > 0 && (text_line_[end - 1] == ' ' || text_line_[end - 1] == '\t')) --end;
    code_end_ = end;
    code_length_ = end;
    // Inside a continued line, code_length_ drops the final backslash and the blanks before it
    // while code_end_ keeps them for EndsWithBackslash: "x = a; \" gives 6 and 8.
    if (continuation_ && end > 0 && text_line_[end - 1] == '\\') {
      size_t k = end - 1;
      while (k > 0 && (text_line_[k - 1] == ' ' || text_line_[k - 1] == '\t')) --k;
      code_length_ = k;
    }
    return true;
  }

  char LastCodeChar() const { return code_end_ > 0 ? text_line_[code_end_ - 1] : '\0'; }
  bool EndsWithBackslash() const { return LastCodeChar() == '\\'; }

  // Returns exactly COUNT words, padded with kNothing. A character that starts no word stops the
  // scan, so "case 1:" gives kCase, kNothing, kNothing.
  std::vector<Word> FirstWords(size_t count) const {
    std::vector<Word> words;
    size_t i = 0;
    while (words.size() < count) {
      while (i < code_end_ && (text_line_[i] == ' ' || text_line_[i] == '\t')) ++i;
      if (i >= code_end_) {
        words.push_back(Word::kNothing);
        break;
      }
      char c = text_line_[i];
      if (c == ':') {
        words.push_back(Word::kColon);
        ++i;
      } else if (c == '#') {
        words.push_back(Word::kHash);
        ++i;
      } else if (IsLetter(c)) {
        size_t start = i;
        while (i < code_end_ && (IsLetter(text_line_[i]) || IsDigit(text_line_[i]))) ++i;
        std::string w = ToLowerAscii(text_line_.substr(start, i - start));
        words.push_back(w == "case" ? Word::kCase : w == "asm" ? Word::kAsm : w == "endasm" ? Word::kEndAsm
                                                                                          : Word::kIdentifier);
      } else {
        words.push_back(Word::kNothing);
        break;
      }
    }
    while (words.size() < count) words.push_back(Word::kNothing);
    return words;
  }

  void Indent(int level) {
    bool column_one = false;
    if (text_line_.starts_with("}") && level > 0) {
      --level;
    } else {
      std::vector<Word> w = FirstWords(3);
      if (w[0] == Word::kHash && w[1] == Word::kAsm) in_asm_ = true;
      if (w[0] == Word::kHash && w[1] == Word::kEndAsm) in_asm_ = false;
      // A case label with a name stands one level out, while other labels, "default:" among them,
      // go to column one whatever the base is.
      if (w[0] == Word::kCase && w[1] == Word::kIdentifier && w[2] == Word::kColon) --level;
      else if (w[0] == Word::kIdentifier && w[1] == Word::kColon) column_one = true;
    }
    int blanks = column_one ? 0 : base_ + level * tab_size_;
    out_[static_cast<size_t>(current_ - first_)] = std::string(static_cast<size_t>(std::max(0, blanks)), ' ') + text_line_;
  }

  bool OpensUnbracedBlock() const {
    // The lines a backslash continues all stand one level in, whatever they end with (an
    // operator that carries an expression on must not push the next line deeper).
    if (continuation_) return false;
    if (text_line_.empty() || code_length_ < 1 || in_asm_ || text_line_[0] == '#') return false;
    char last = text_line_[code_length_ - 1];
    if (std::string_view(",;:{}/").find(last) != std::string_view::npos) return false;
    // The look-ahead stays within the selection; Statement then finds no line to read and returns.
    if (current_ == last_) return true;
    std::string next = text_.Line(current_ + 1);
    size_t lead = 0;
    while (lead < next.size() && static_cast<unsigned char>(next[lead]) <= ' ') ++lead;
    return lead == next.size() || next[lead] != '{';
  }

  bool PreprocessorContinuation() const { return text_line_.starts_with("#") && EndsWithBackslash(); }

  int BraceBalance() const {
    int balance = 0;
    for (size_t i = 0; i < code_length_ && i < text_line_.size(); ++i) {
      if (text_line_[i] == '{') ++balance;
      if (text_line_[i] == '}') --balance;
    }
    return balance;
  }

  void Block(int level) {
    while (Read()) {
      Indent(level);
      if (OpensUnbracedBlock()) {
        Statement(level + 1);
        if (continuation_ && !EndsWithBackslash()) return;
      } else if (PreprocessorContinuation()) {
        // The flag lasts as long as the continued line: the inner Block returns on the first line
        // without a final backslash, and the old value comes back for the lines after it.
        bool was = continuation_;
        continuation_ = true;
        Block(level + 1);
        continuation_ = was;
      } else {
        if (continuation_ && !EndsWithBackslash()) return;
        // "} else {" balances to 0, so the block goes on at the same level although Indent moved
        // that line one out.
        int balance = BraceBalance();
        if (balance > 0) {
          Block(level + 1);
          // The inner block may have read the continued line's last line.
          if (continuation_ && !EndsWithBackslash()) return;
        } else if (balance < 0 && level > 0) {
          return;
        }
      }
    }
  }

  void Statement(int level) {
    if (!Read()) return;
    // Reached when a comment line that Read skips stands between the head and its brace: the brace
    // lines up with the head and the body goes one level in.
    if (text_line_.starts_with("{")) {
      Indent(level - 1);
      Block(level);
    } else {
      Indent(level);
      if (OpensUnbracedBlock()) Statement(level + 1);
    }
  }

  const TextLines& text_;
  int next_, first_, last_, tab_size_;
  int base_ = 0;
  int current_ = 0;
  std::string text_line_;
  size_t code_end_ = 0, code_length_ = 0;
  bool continuation_ = false;
  bool in_asm_ = false;
  std::vector<bool> starts_in_comment_;
  std::vector<std::string> out_;
};

}  // namespace

std::vector<std::string> ReindentLines(const TextLines& text, int first, int last, int tab_size) {
  // The clamping keeps line numbers valid for the comment table, which is indexed by line minus
  // one.
  first = std::max(1, first);
  last = std::min(last, text.LineCount());
  if (first > last) return {};
  return Reindenter(text, first, last, tab_size).Run();
}

}  // namespace jx::ide
