// The built-ins that drive single pins and whole ports: output_high, output_low,
// output_toggle, output_float, output_bit, input, input_state, output_x, input_x, set_tris_x,
// the pull-up switch and ext_int_edge. Direction code comes from the port's mode (PortIo).
#pragma once

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

void BuiltinOutputHigh(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinOutputLow(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinOutputToggle(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinOutputFloat(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
// The value is the trailing condition at the end of the list.
void BuiltinOutputBit(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinInput(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinInputState(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
// PARAM: the port letter.
void BuiltinOutputPort(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinInputPort(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSetTris(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
// set_tris_e on parts whose port E has no pin 7: only TRISE bits 0-2 change.
void BuiltinSetTrisE(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinPortPullups(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinExtIntEdge(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);

}  // namespace jx::builtins
