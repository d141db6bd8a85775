// Text through a one-character output routine (a serial transmit routine, the SPRINTF routine
// or a user function with one byte parameter): characters of a constant string as calls with
// literals or as a loop over the string's table in program memory, one character repeated, and
// a zero-terminated string in RAM walked with the pointer register. A character for the current
// hardware stream without a transmit routine is written to the UART's transmit register where
// it is printed.
#pragma once

#include <cstdint>

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

// Elements FIRST..LAST of constant table TABLE (nothing when LAST < FIRST).
void EmitConstStringOutput(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t out, uint32_t table,
                           uint32_t first, uint32_t last);

// CH printed COUNT times (none for 0; counts beyond a byte run as several loops).
void EmitRepeatedChar(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t out, uint8_t ch,
                      uint32_t count);

// ARG printed as a string: a constant string up to its 0 element, anything else as the address
// of a zero-terminated string in RAM. Ends with a Byte value record. Raises Ecerror 41 for a
// numeric constant, 42 when no scratch byte is free.
void EmitStringArgument(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t out, const OPERAND& arg);

// The list's records: a constant string operand's first element: Const 0, or the operand that
// the record its Offset names holds (a constant, or an index computed at run time); Ecerror 78
// when the Offset names no record of the list.
OPERAND ConstStringStart(const EXPR_RECORD& code, const OPERAND& str);

}  // namespace jx::builtins
