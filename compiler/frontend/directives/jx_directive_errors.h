// Error codes the directive units share (rows of the error table).
#pragma once

#include <cstdint>

namespace jx::fe {

inline constexpr uint8_t kInternal = 36;             // "Internal Error - Contact TAV"
inline constexpr uint8_t kExpectingParen = 40;       // "Expecting a ("
inline constexpr uint8_t kNumberExpected = 43;       // "A numeric expression must appear here"
inline constexpr uint8_t kExpectingCloseParen = 49;  // "Expecting a close paren"
inline constexpr uint8_t kOutOfRange = 90;           // "Constant out of the valid range"
inline constexpr uint8_t kInvalidOrgRange = 111;     // "Invalid ORG range"

}  // namespace jx::fe
