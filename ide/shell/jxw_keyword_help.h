// Help > Keyword at cursor: the word under the editor's caret and the help topic it names.
#pragma once

#include <string>
#include <string_view>

namespace jx::ide {

// The identifier at 1-based COLUMN of LINE (letters, digits and '_'; the caret may also stand
// just after it). A '#' right before it belongs to it, and "#use" takes the blanks and the word
// after it ("#use delay"). Empty when the caret is on no identifier.
std::string IdentifierAtColumn(std::string_view line, int column);

// The help topic of an identifier: a leading '#' becomes '_', and a word starting with "_USE"
// (any case) loses the blanks and tabs that follow those four characters and becomes "_USE_"
// plus the rest ("#use delay" gives "_USE_delay"). Empty for an empty identifier.
std::string KeywordTopic(std::string_view identifier);

}  // namespace jx::ide
