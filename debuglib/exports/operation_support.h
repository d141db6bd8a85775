// Small pieces the export operations share: running a step whose failure text takes the
// operation's prefix, and the texts several operations give.
#pragma once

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
