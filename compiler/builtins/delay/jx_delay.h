// #USE DELAY and the delay built-ins. The directive sets the oscillator clock that every timed
// generator reads and makes the two delay routines "@delay_ms<n>" and "@delay_us<n>", which wait
// for their byte parameter's count of milliseconds or microseconds. DELAY_CYCLES, DELAY_US and
// DELAY_MS wait a constant number of instruction cycles inline where that is short, and call
// the routines otherwise. One instruction cycle is four oscillator periods.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/builtins/services/jx_builtin_library.h"
#include "compiler/builtins/writer/jx_code_writer.h"

namespace jx::builtins {

inline constexpr uint8_t kErrSimpleValue = 79;  // "Expression must be a constant or simple variable"
inline constexpr uint8_t kErrConstRange = 90;   // "Constant out of the valid range"
// The most cycles DELAY_CYCLES waits inline.
inline constexpr uint32_t kMaxInlineCycles = 765;

// #USE DELAY(CLOCK=n[,RESTART_WDT]); TEXT follows the opening parenthesis. Raises Ecerror 86
// for a word other than CLOCK or RESTART_WDT, 87 for a value that is not a number, zero, or a
// clock no delay routine can be made for, 91 for text after the directive.
void ParseUseDelay(BuiltinLibrary& lib, std::string& text, uint16_t line);

void BuiltinDelayCycles(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                        uint16_t param);
void BuiltinDelayUs(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                    uint16_t param);
void BuiltinDelayMs(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                    uint16_t param);

// Exactly N instruction cycles inline (N up to kMaxInlineCycles): a three-cycle loop on
// pseudo register 0x1001 and NOPs.
void EmitDelayCycles(CodeWriter& w, uint32_t n);

// The delay routine NAME for X instruction cycles per unit (per millisecond or microsecond);
// its name id. Raises Ecerror 87 when no routine of one byte's count can be made for X.
uint16_t MakeDelayRoutine(BuiltinLibrary& lib, const std::string& name, uint16_t line, double x,
                          bool restart_wdt);

// VALUE as OUTER x INNER with both below 256 (INNER less ADJUST when it exceeds ADJUST). Raises
// Ecerror 90 when no such pair comes near.
void SplitDelayCount(uint32_t value, uint32_t& outer, uint32_t& inner, uint32_t adjust);

// Rounding to the nearest integer, halves to even.
double Nearest(double x);

}  // namespace jx::builtins
