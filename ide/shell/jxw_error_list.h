// The compiler-message lines of the Output pane: which lines name an error, where a line
// points to in the source, and which help topic belongs to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jx::ide {

struct SourcePosition {
  std::string file;
  int line = 0;
  int start_column = -1;  // -1: from column 1
  int end_column = -1;    // -1: to the end of the line
};

// The position a message line points to, in every style the compiler writes its messages in:
// lines that begin with '*', '-', '>' or '.' (the last only with a double quote as the fifth
// character), with the file name in double quotes and a position word "<line>" or
// "<line>(<start>,<end>)" before the first ':' after it; and the Standard style's lines
// "Error[<n>]   <file> <line> : <message>". Nothing for any other line, or when the numbers
// are not decimal.
std::optional<SourcePosition> ParseMessagePosition(std::string_view line);

// The editor columns of a compiler position on LINE (the line's text). The compiler counts the
// characters of code 32 and above before a token (from 0: a tab or another control character
// counts nothing), the editor counts every byte from 1. START is where the token begins (past
// the tabs before it), END the byte after its last character. Negative columns (whole line)
// stay.
int EditorStartColumn(std::string_view line, int compiler_column);
int EditorEndColumn(std::string_view line, int compiler_column);

// The number after the first "Error" of a message line beginning with '*', '-' or '>', or the
// number of a Standard-style line "Error[<n>] ..."; nothing for other lines and for warnings.
std::optional<int> MessageHelpNumber(std::string_view line);

// The lines of an error file as the compile command reads them: all lines, and the first line
// that marks an error (begins with '*' or with "Error").
struct ErrorFileLines {
  std::vector<std::string> lines;
  int first_error = -1;
};
ErrorFileLines ReadErrorLines(std::string_view text);

// The compiler a first error line suggests: the text after "- Try " (blanks removed); nothing
// when the line holds no "- Try" or names nothing.
std::optional<std::string> SuggestedCompiler(std::string_view first_line);

}  // namespace jx::ide
