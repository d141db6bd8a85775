// Built-ins of the A/D converter and the comparators: setup_adc_ports (setup_port_a),
// setup_adc, set_adc_channel, read_adc and setup_comparator. The device record describes which
// register bits select the analog pins, the clock and the channel; the mode constants of the
// device header carry those bits in the same layout (one byte per register).
#pragma once

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

void BuiltinSetupAdcPorts(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetupAdc(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetAdcChannel(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinReadAdc(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetupComparator(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);

// A wait of at least MICROSECONDS at the #USE DELAY clock, or at the fastest clock of the core
// while no #USE DELAY gave one: a counted loop on pseudo register 0x1001.
void EmitMinimumDelay(BuiltinLibrary& lib, EXPR_RECORD& code, uint32_t microseconds);

}  // namespace jx::builtins
