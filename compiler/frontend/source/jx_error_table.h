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

}  // namespace jx::fe
