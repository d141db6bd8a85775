// The option scanner of the #USE directives and #TASK: words up to a delimiter, numbers and
// times. The directive text reaches it without blanks (the front end removed them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jx::builtins {

// Moves the characters of TEXT up to the first one in DELIMITERS into WORD, upper-cased; that
// delimiter goes to DELIMITER (left as it was when TEXT ran out) and is removed from TEXT too.
void NextOptionWord(std::string& text, std::string_view delimiters, char& delimiter,
                    std::string& word);

// The next word (up to one of DELIMITERS) as a number: "0X" or "$" and hexadecimal digits, or
// decimal digits. Raises Ecerror 87 "Expecting Number" for an empty word and "Not a number: "
// with the word for anything else that does not convert whole into 32 bits.
uint32_t ParseOptionNumber(std::string& text, std::string_view delimiters);

// A time in units of 100 ns: a number followed by S, MS, US or NS (any case); a number without
// a unit before "," or ")" counts as milliseconds; one that ends the text as 100-ns units. A
// "," or ")" after the time is removed. Raises Ecerror 87 "Expecting Number", "Not a number: "
// with the word, "Expect S,MS,US or NS", or "Time out of range: " with the word for a time
// beyond 32 bits of 100-ns units.
uint32_t ParseOptionTime(std::string& text);

// Removes leading tabs and blanks; anything left raises Ecerror 91 with the rest in double
// quotes.
void CheckEndOfDirective(std::string& text);

}  // namespace jx::builtins
