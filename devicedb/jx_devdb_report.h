// Small helpers the device database's units share: a fault handed back through an error string,
// and a number written as the database's text forms write it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace jx {

// Stores TEXT in *ERROR when ERROR is given; returns false, for `return Fail(error, ...)`.
inline bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// VALUE as "0x" and at least DIGITS upper-case hex digits.
inline std::string PrefixedHex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

}  // namespace jx
