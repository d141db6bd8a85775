// Small pieces the export operations share: running a step whose failure text takes the
// operation's prefix, the texts several operations give, and cutting and trimming texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg::ops {

inline constexpr const char* kNoTarget = "Could not detect target chip";
inline constexpr const char* kNoDebugSupport = "There is no support for debugging the current target chip";
inline constexpr const char* kNoDebugging = "The target chip does not support debugging";
inline constexpr const char* kCommunicationFailed = "Communication failed ";
inline constexpr const char* kShortRead = "The ICD did not return the request amount of data";

// The most characters a text handed across the library's interface keeps.
inline constexpr size_t kMaxText = 255;

// TEXT cut to at most MAX characters.
inline std::string Cut(std::string text, size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

// TEXT without the blanks and tabs around it.
inline std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Runs BODY; a failure passing through ends the operation with PREFIX + its message in ERROR
// and false.
template <typename Body>
bool Prefixed(const std::string& prefix, std::string& error, Body&& body) {
  try {
    body();
    return true;
  } catch (const EICDException& e) {
    error = prefix + e.Message();
  } catch (const std::exception& e) {
    error = prefix + e.what();
  }
  return false;
}

// VALUE as eight hexadecimal digits (UPPER: upper case).
inline std::string Hex8(int32_t value, bool upper) {
  char text[16];
  std::snprintf(text, sizeof text, upper ? "%08X" : "%08x", static_cast<uint32_t>(value));
  return text;
}

}  // namespace jx::dbg::ops
