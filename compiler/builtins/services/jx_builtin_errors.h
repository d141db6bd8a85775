// The errors the built-in handlers and the #USE directives raise (rows of the error table).
#pragma once

#include <cstdint>
#include <string>

#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

inline constexpr uint8_t kErrBadCharConstant = 2;   // "Character constant constructed incorrectly"
inline constexpr uint8_t kErrUndefinedName = 9;     // "Undefined identifier"
inline constexpr uint8_t kErrMustBeConstant = 21;   // "Expression must evaluate to a constant"
inline constexpr uint8_t kErrBitsOutOfRange = 29;   // "Number of bits is out of range"
inline constexpr uint8_t kErrExpectLvalue = 41;     // "Expecting LVALUE such as a variable name  or  * expression"
inline constexpr uint8_t kErrNumericExpected = 43;  // "A numeric expression must appear here"
inline constexpr uint8_t kErrNotAMember = 47;       // "Element is not a member"
inline constexpr uint8_t kErrExpectStruct = 48;     // "Expecting a structure/union"
inline constexpr uint8_t kErrOptionInvalid = 86;    // "Option invalid"
inline constexpr uint8_t kErrUseRange = 87;         // "USE parameter value is out of range"
inline constexpr uint8_t kErrLibraryNotFound = 88;  // "Library in USE not found"
inline constexpr uint8_t kErrExtraCharacters = 91;  // "Extra characters on preprocessor command line"
inline constexpr uint8_t kErrBadParameters = 95;    // "Invalid parameters to built in function"

// Refuses a #USE parameter: error 87 with DETAIL.
[[noreturn]] inline void RefuseUseValue(const std::string& detail) {
  throw jx::fe::Ecerror(kErrUseRange, detail);
}

}  // namespace jx::builtins
