// Built-ins of timer 0 and the timer registers of timers 1-5, the watchdog, the restart cause,
// sleep and reset, the interrupt enable and flag bits, and the PWM duty of the CCP units.
//
// An interrupt level constant holds the enable register's address in bits 8-15 (its low byte
// on the 16-bit core, whose registers lie at 0xF00-0xFFF) and the enable mask in bits 0-7; on
// the 14-bit core bits 16-23 carry the interrupt-on-change pins of the port-change level.
#pragma once

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

void BuiltinRestartCause(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
// PARAM: timer number 0-5, or a register address.
void BuiltinGetTimer(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetTimer(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetupCounters(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetupTimer0(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetupWdt(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSleep(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinRestartWdt(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinResetCpu(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinEnableInterrupts(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinDisableInterrupts(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinClearInterrupt(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinJumpToIsr(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
// PARAM: the CCP unit 1-5.
void BuiltinSetPwmDuty(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);

}  // namespace jx::builtins
