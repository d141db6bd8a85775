// The source formatter: a single pass over the lines of a C source that adjusts blanks around
// parentheses, commas, semicolons, operators and braces, re-indents blocks by 3 blanks per
// brace level, moves opening braces onto a line of their own or onto the end of the line
// before, adds blank lines between blocks, splits long lines and puts the C keywords into upper
// or lower case. It keeps a little state between lines but does not parse C.
//
// String and character literals and comments are left exactly as they are: the spacing and
// keyword passes skip them, and braces, semicolons and parentheses inside them take no part in
// the layout rules. Keywords are matched as whole words. A long line is split only at a blank
// between tokens, so a split never cuts a token, a literal or a comment. Open braces are kept on
// a stack, so each closing brace aligns with the line of its own opening brace.
#pragma once

#include <string>
#include <vector>

namespace jx::jxw {

struct FormatOptions {
  bool KeywordsUpper = true;   // "Key Words in Upper Case"
  bool BlankLines = true;      // "Add blank lines between blocks"
  bool SplitLong = false;      // "Split long lines"
  bool TrailBrace = false;     // "Trail brace at end of line"
  bool SpaceIn = false;        // "In Parentheses"
  bool SpaceOut = true;        // "Out of Parentheses"
  bool SpaceComma = true;      // "Coma"
  bool SpaceSemicolon = true;  // "Semicolon"
  bool SpaceOperators = true;  // "Operators (+, -, *. /. =, <, >)"
  bool SpaceAndOr = false;     // "And/Or Sign"
  bool SpaceBraces = false;    // "Braces" (only while TrailBrace)
};

// The keyword table, in order.
const std::vector<std::string>& FormatterKeywords();

class SourceFormatter {
 public:
  explicit SourceFormatter(const FormatOptions& options);

  // `FormatCode` on text lines: one run over LINES, the formatted lines.
  std::vector<std::string> Format(const std::vector<std::string>& lines);

  // `AdjustSpacing` of a text that starts outside any comment (public for tests).
  std::string AdjustSpacing(const std::string& text);

 private:
  // Where a piece of text starts: in code or inside a block comment.
  enum class Start : bool { kCode = false, kComment = true };

  struct Output {
    std::string text;
    Start start;
  };

  // The per-call flags of `ProcessLine`.
  struct LineFlags {
    bool EmitLine = true;
    bool BlankBefore = false;
    bool BlankAfter = false;
  };

  void ProcessLine(std::string L, Start start);
  void writeline(const std::string& line, Start start);
  std::string AdjustSpacing(const std::string& text, Start start);
  void SplitLongLine(std::string& L, Start& start);
  void ApplyKeywordCase(std::string& L, Start start);
  void SplitAtBrace(std::string& L, Start& start, size_t q, LineFlags& flags, bool close_first);
  void AlignClosingBrace(std::string& L, Start& start);
  // The text before 1-based position K becomes a line of its own (processed when not blank);
  // L keeps the text from K on, and START becomes the state there.
  void SplitOff(std::string& L, Start& start, size_t k);
  void PushBrace(int indent);
  void PopBrace();

  FormatOptions options_;
  std::vector<std::string> InputLines;
  size_t InputIndex = 0;
  std::vector<Output> OutputLines;
  int Indent = 0;
  int PendingIndents = 0;
  // The indentation of the line of each open brace, innermost last: a closing brace stands
  // where the line of its own opening brace starts.
  std::vector<int> OpenBraceIndents;
};

}  // namespace jx::jxw
