// printf, fprintf and sprintf. The format string is compiled, not interpreted: literal text
// becomes character output (calls with literals or a loop over the string's table in program
// memory) and each conversion a call of a number-output routine generated once per kind and
// output routine ("@PRINTF_U_<key>", "@PRINTF_D_<key>", "@PRINTF_X_<key>", "@PRINTF_LU_<key>",
// "@PRINTF_LD_<key>", "@PRINTF_L32U_<key>", "@PRINTF_L32D_<key>", "@PRINTF_F_<key>",
// "@PRINTF_E_<key>"). printf prints through the current serial stream's transmit routine (or a
// function named as its first argument), fprintf through a named stream's, sprintf through the
// generated routine "@SPRINTF" that stores each character in RAM followed by a 0.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

inline constexpr uint8_t kErrPointerToConstant = 78;   // "Attempt to create a pointer to a constant"
inline constexpr uint8_t kErrPrintfType = 100;         // "Printf format type is invalid"
inline constexpr uint8_t kErrPrintfFormat = 101;       // "Printf format (%) invalid"
inline constexpr uint8_t kErrPrintfCount = 102;        // "Printf variable count (%) does not match actual count"
inline constexpr uint8_t kErrStdoutUndefined = 117;    // "STDOUT not defined (may be missing #USE RS232)"

void BuiltinPrintf(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t);
void BuiltinFprintf(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t);
void BuiltinSprintf(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t);

// The code of one formatted output through OUT; ARGS hold the call's arguments from index 0,
// FORMAT the index of the format. Raises Ecerror with the first error; code appended before it
// stays. Ends the list with a Byte value record.
void CompilePrintfFormat(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t out,
                         std::vector<OPERAND>& args, size_t format);

// The name id of "@SPRINTF", generated on first use.
uint16_t MakeSprintfRoutine(BuiltinLibrary& lib);

// The part of a routine's name that tells its output routine OUT.
std::string PrintfKey(BuiltinLibrary& lib, uint16_t out);

// Number-output routines for OUT (their name ids).
uint16_t MakePrintfUnsigned8Routine(BuiltinLibrary& lib, uint16_t out);
uint16_t MakePrintfSigned8Routine(BuiltinLibrary& lib, uint16_t out);
uint16_t MakePrintfHexRoutine(BuiltinLibrary& lib, uint16_t out);
uint16_t MakePrintf16Routine(BuiltinLibrary& lib, uint16_t out, bool is_signed);
uint16_t MakePrintf32Routine(BuiltinLibrary& lib, uint16_t out, bool is_signed);
uint16_t MakePrintfFloatRoutine(BuiltinLibrary& lib, uint16_t out, bool fixed);

}  // namespace jx::builtins
