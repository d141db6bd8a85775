// Status values of the expression reader and evaluator, numbered as in the compiler's error
// table, and their texts.
#pragma once

#include <cstdint>
#include <string>

namespace jx::watch {

inline constexpr int kStatusOk = 129;

namespace err {
inline constexpr int kIllegalCharacter = 1;
inline constexpr int kTooManyIdentifiers = 2;
inline constexpr int kFloatNotSupported = 3;
inline constexpr int kBadCharConstant = 5;
inline constexpr int kStringTooLong = 6;
inline constexpr int kDefineSyntax = 8;
inline constexpr int kMacroNeedsParameters = 9;
inline constexpr int kEndInDefine = 10;
inline constexpr int kExpansionTooLarge = 11;
inline constexpr int kUndefinedIdentifier = 12;
inline constexpr int kBadSyntax = 22;
inline constexpr int kUnclosedComment = 25;
inline constexpr int kExpectingBracket = 30;
inline constexpr int kUnknownType = 34;
inline constexpr int kBadQualifier = 38;
inline constexpr int kSubscriptRange = 45;
inline constexpr int kExpectingLvalue = 49;
inline constexpr int kNumericExpected = 51;
inline constexpr int kTooComplex = 50;
inline constexpr int kExpectingVariable = 54;
inline constexpr int kNotAMember = 56;
inline constexpr int kExpectingStructure = 57;
inline constexpr int kExpectingCloseParen = 58;
inline constexpr int kExpectingColon = 60;
inline constexpr int kLvalueRequired = 61;
inline constexpr int kTooManySubscripts = 64;
inline constexpr int kDivideByZero = 65;
inline constexpr int kMustBePointer = 66;
inline constexpr int kFunctionIdentifier = 117;
}  // namespace err

// The load result of a system error: its number as the platform's file functions report it
// (2 no such file, 3 no such folder, 4 too many open files, 5 access denied, 31 any other)
// shifted left by 8.
uint16_t SystemErrorResult(int errno_value);

// The text of status N ("" for a number the library never produces).
const char* ErrorText(int n);

}  // namespace jx::watch
