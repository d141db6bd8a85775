/*
 * Trims text, formats the time and prints hex for the debug windows, keeping no state between
 * calls.
 */
#include "ide/debugger/jxw_dbg_text.h"

#include <cstdio>
#include <ctime>

namespace jx::ide {

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string ClockTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // strftime needs room for the closing zero, so FORMAT may give at most 15 characters.
  char text[16];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

std::string DbgHex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%.*X", digits, value);
  return text;
}

}  // namespace jx::ide
