// The compiler's fixed error table: every error, warning and information message by its
// internal code, the number the user sees, its flags and its text.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace jx::fe {

inline constexpr uint8_t kNoError = 169;

// Row flags.
inline constexpr uint16_t kErrorFlagOrdinary = 1;
inline constexpr uint16_t kErrorFlagFatal = 2;
inline constexpr uint16_t kErrorFlagPreviousToken = 4;

struct ErrorTableEntry {
  uint8_t code;
  uint16_t flags;
  uint16_t number;
  std::string_view text;
};

// All rows in table order.
std::span<const ErrorTableEntry> ErrorTable();

// The first row with CODE; the first row ("No Errors") when no row has it.
const ErrorTableEntry& LookupErrorRow(uint8_t code);

// 0 no error, 1 error, 2 warning, 3 information, from the number the user sees.
int MessageClass(uint16_t number);

// True when CODE is a warning's. A report returns a warning's own code as the caller's status
// (without the report-every-error flag); a caller that owns a whole compile (the top-level
// loop) must treat such a status as 169, so that a warning never ends a compile that would
// then look clean.
bool IsWarningCode(uint8_t code);

}  // namespace jx::fe
