/*
 * Cuts directive text apart from the front: a call removes what it has read, so the next one
 * starts at the following option. NextOptionWord finds and upper-cases a word; the number and time
 * parsers turn a "0X" prefix into "$" and convert the word as a whole. For a time, the delimiter
 * that ended the word also serves as the unit. Bad input leaves as an Ecerror exception.
 */
#include "compiler/builtins/services/jx_option_scanner.h"

#include <charconv>

#include "compiler/builtins/services/jx_builtin_errors.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// WORD as a number: "$" and hexadecimal digits, or decimal digits, all of it, within 32 bits.
bool ConvertWhole(const std::string& word, uint64_t& value) {
  if (word.empty()) return false;
  const bool hex = word[0] == '$';
  if (!hex && (word[0] < '0' || word[0] > '9')) return false;
  const char* first = word.data() + (hex ? 1 : 0);
  const char* last = word.data() + word.size();
  if (first == last) return false;
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(first, last, v, hex ? 16 : 10);
  // "1.5" stops at the point, so end falls short of last; 4294967296 sets ec because it needs 33
  // bits.
  if (ec != std::errc() || end != last) return false;
  value = v;
  return true;
}

// "0X" at the start becomes "$".
std::string WithDollar(const std::string& word) {
  if (word.size() >= 2 && word[0] == '0' && word[1] == 'X') return "$" + word.substr(2);
  return word;
}

}  // namespace

void NextOptionWord(std::string& text, std::string_view delimiters, char& delimiter,
                    std::string& word) {
  word.clear();
  size_t i = 0;
  while (i < text.size() && delimiters.find(text[i]) == std::string_view::npos) {
    word += Upper(text[i]);
    ++i;
  }
  if (i < text.size()) {
    delimiter = text[i];
    ++i;
  }
  text.erase(0, i);
}

uint32_t ParseOptionNumber(std::string& text, std::string_view delimiters) {
  char delimiter = 0;
  std::string word;
  NextOptionWord(text, delimiters, delimiter, word);
  if (word.empty()) throw jx::fe::Ecerror(kErrUseRange, "Expecting Number");
  uint64_t value = 0;
  if (!ConvertWhole(WithDollar(word), value)) throw jx::fe::Ecerror(kErrUseRange, "Not a number: " + word);
  return static_cast<uint32_t>(value);
}

uint32_t ParseOptionTime(std::string& text) {
  char delimiter = 0;
  std::string word;
  // The first letter of a unit works as a delimiter: "10MS," gives the word "10", the delimiter M
  // and the rest "S,".
  NextOptionWord(text, "SsMmUuNn,)", delimiter, word);
  if (word.empty()) throw jx::fe::Ecerror(kErrUseRange, "Expecting Number");
  uint64_t value = 0;
  if (!ConvertWhole(WithDollar(word), value)) throw jx::fe::Ecerror(kErrUseRange, "Not a number: " + word);
  const char unit = Upper(delimiter);
  if (unit == 'M' || unit == 'U' || unit == 'N') {
    if (text.empty() || Upper(text[0]) != 'S') throw jx::fe::Ecerror(kErrUseRange, "Expect S,MS,US or NS");
    text.erase(0, 1);
  }
  switch (unit) {
    // The product is taken in 64 bits, so 500 seconds becomes 5000000000 and meets the range test
    // below instead of wrapping.
    case 'S': value *= 10000000; break;
    case 'M': case ',': case ')': value *= 10000; break;
    case 'U': value *= 10; break;
    // Integer division drops the remainder: 250 ns gives 2, and less than 100 ns gives 0.
    case 'N': value /= 100; break;
    default: break;  // the text ran out: 100-ns units as they stand
  }
  if (value > UINT32_MAX) throw jx::fe::Ecerror(kErrUseRange, "Time out of range: " + word);
  // After a unit the "," or ")" is still in the text, because the unit letter was the delimiter.
  if (!text.empty() && (text[0] == ',' || text[0] == ')')) text.erase(0, 1);
  return static_cast<uint32_t>(value);
}

void CheckEndOfDirective(std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  text.erase(0, i);
  if (!text.empty()) throw jx::fe::Ecerror(kErrExtraCharacters, "\"" + text + "\"");
}

}  // namespace jx::builtins
