// Built-ins of timers 1-5, the CCP units and the power-PWM module: setup_timer_1 ..
// setup_timer_5, setup_ccp1 .. setup_ccp5, setup_power_pwm, setup_power_pwm_pins,
// set_power_pwm_override and set_power_pwm0_duty .. set_power_pwm6_duty.
#pragma once

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

void BuiltinSetupTimer1(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetupTimer2(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetupTimer3(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetupTimer4(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetupTimer5(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
// PARAM: the CCP unit 1-5.
void BuiltinSetupCcp(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetupPowerPwm(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetupPowerPwmPins(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetPowerPwmOverride(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
// PARAM: the duty register PDCnL.
void BuiltinSetPowerPwmDuty(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);

}  // namespace jx::builtins
