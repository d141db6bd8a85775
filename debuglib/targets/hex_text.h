// The hexadecimal texts of addresses and values in the targets' messages and log lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace jx::dbg {

// VALUE as upper-case hexadecimal digits, at least DIGITS of them.
inline std::string HexText(int64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<long long>(value));
  return text;
}

}  // namespace jx::dbg
