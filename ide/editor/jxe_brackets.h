// Bracket matching and the editor commands built on it: the partner search, the Match Brace
// command, the automatic placing of a typed "}", Tab and Shift+Tab on selected lines, and the
// word a double-click selects.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ide/editor/jxe_text.h"

namespace jx::ide {

// The partner of the bracket at START (one of "()[]{}"): an opening bracket searches forward up
// to the end of LIMIT_LINE, a closing one backward to the start of LIMIT_LINE. Strings, block
// comments and line comments are passed over as the editor's matcher does. Nothing when there
// is no bracket at START or no partner within the limit.
std::optional<TextPos> FindPartner(const TextLines& text, TextPos start, int limit_line);

// The bracket a caret at CARET refers to: the character at the caret, else the one before it
// (never before column 1); nothing when neither is a bracket or the column is past the line.
std::optional<TextPos> BracketAtCaret(const TextLines& text, TextPos caret);

// What Match Brace does from CARET over the whole text: the caret's new place, and with
// EXTENDED the selection from ANCHOR to the caret (both brackets included). Nothing when there
// is no bracket at the caret or no partner.
struct BraceMove {
  TextPos anchor;
  TextPos caret;
};
std::optional<BraceMove> MatchBrace(const TextLines& text, TextPos caret, bool extended);

enum class TabType { kReal, kFixed, kSmart };

// The line a typed "}" at LINE (the "}" at column COL) becomes: when only blanks stand before
// the "}", they are replaced by the indentation of the line holding the matching "{". Nothing
// when the line stays as it is.
std::optional<std::string> PlaceClosingBrace(const TextLines& text, int line, int col, TabType tab_type,
                                             int tab_size);

// The lines FIRST..LAST indented (one tab with real tabs, TAB_SIZE blanks with fixed ones,
// nothing with smart tabs) or unindented (a leading tab, else up to TAB_SIZE leading blanks).
std::vector<std::string> IndentLines(const TextLines& text, int first, int last, bool unindent, TabType tab_type,
                                     int tab_size);

// The lines a selection from FROM to TO covers: a selection ending at column 1 does not take
// that line.
std::pair<int, int> SelectedLineRange(TextPos from, TextPos to);

// The word a double-click at column COL of LINE_TEXT selects: [start, end) as 1-based columns
// (end exclusive). The column is clamped to the line; on delimiters the word before them.
std::pair<int, int> WordAt(const std::string& line_text, int col);

}  // namespace jx::ide
