// What the serial generators share: the stream they work on, the variables the routines keep
// their error bits in, and the routine names.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins::serial {

inline Rs232Stream& Current(BuiltinLibrary& lib) { return lib.Use().serial.Current(); }

// "rs232_errors": the byte the routines keep the ninth bit, the collision flag and the receive
// status in; declared on first use, once per compile.
uint16_t ErrorsVariable(BuiltinLibrary& lib);
// "MBUS_ERROR": the collision count of MBUS5 streams.
uint16_t MbusErrorVariable(BuiltinLibrary& lib);
// "@RS232_DELAY": the 12-bit core's delay-loop counter of the software routines (the other
// cores count in FSR); declared on first use, once per compile.
jx::ir::OPERAND DelayCounter(BuiltinLibrary& lib);

// Instruction cycles of one bit of the current stream.
uint32_t CyclesPerBit(BuiltinLibrary& lib);

// The routine's name id (library prefix + BASE); IS_NEW when it has to be generated.
uint16_t StreamRoutine(BuiltinLibrary& lib, const std::string& base, bool& is_new);

}  // namespace jx::builtins::serial
