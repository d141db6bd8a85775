// #USE RS232 and the serial built-ins. Each directive declares one stream of the stream table:
// a hardware UART when the pins are the part's UART pins, bit-banged software otherwise. The
// directive sets the UART up in the start-up code and generates the stream's transmit and
// receive routines ("@PUTCHAR_<n>_", "@GETCH_<n>_", "@PUTCHAR_BIU_<n>", "@GETCH_BIU_<n>");
// a hardware stream that needs no transmit routine writes its characters to the UART inline.
// The built-ins PUTCHAR, PUTS, GETCH, GETS, KBHIT, SET_UART_SPEED and SETUP_UART work on a
// stream given as a constant argument, or on STDOUT/STDIN.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/builtins/services/jx_builtin_library.h"
#include "compiler/builtins/writer/jx_code_writer.h"

namespace jx::builtins {

inline constexpr uint8_t kErrBaudRange = 83;       // "Baud rate out of range"
inline constexpr uint8_t kErrNeedDelay = 84;       // "Must have a #USE DELAY before a #USE RS232"
inline constexpr uint8_t kErrStreamRange = 115;    // "Stream must be a constant in the valid range"
inline constexpr uint8_t kErrLimitReached = 99;    // "Internal compiler limit reached"

// #USE RS232(options); TEXT follows the opening parenthesis, LINE is the directive's line.
void ParseUseRs232(BuiltinLibrary& lib, std::string& text, uint16_t line);

// The baud-rate and control-register set-up of the current stream's UART. Raises Ecerror 83
// when no divisor comes within 3.0 % of the baud rate.
void EmitUartSetup(BuiltinLibrary& lib, EXPR_RECORD& code, bool enable_receiver);

// The routines of the current stream.
void MakePutcSoftwareRoutine(BuiltinLibrary& lib, uint16_t line);
void MakeGetcSoftwareRoutine(BuiltinLibrary& lib, uint16_t line);
void MakePutcHardwareRoutine(BuiltinLibrary& lib, uint16_t line);
void MakeGetcHardwareRoutine(BuiltinLibrary& lib, uint16_t line);

// A library call of ROUTINE that is the current stream's inline transmit: the character FIRST
// written to the UART. False (nothing appended) for any other routine.
bool EmitInlinePutc(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t routine,
                    const OPERAND& first);

void BuiltinPutchar(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t);
void BuiltinPuts(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t);
void BuiltinGetch(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t);
void BuiltinGets(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t);
void BuiltinKbhit(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t);
void BuiltinSetUartSpeed(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                         uint16_t);

// A stream argument: a constant 1..the declared streams; it becomes the current stream.
// Raises Ecerror 115 otherwise.
void SelectStreamArgument(BuiltinLibrary& lib, const OPERAND& stream);

}  // namespace jx::builtins
