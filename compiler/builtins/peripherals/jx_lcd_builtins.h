// Built-ins of the LCD module (setup_lcd, lcd_load, lcd_symbol), read_calibration, and the
// step after the source that enables the LCD segments the program's lcd_symbol calls name.
#pragma once

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

void BuiltinSetupLcd(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinLcdLoad(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinLcdSymbol(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinReadCalibration(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);

// Once after the source: start-up code writes the segment-enable registers from the segments
// marked by lcd_symbol (nothing on a part without an LCD module).
void AddLcdSegmentEnableCode(BuiltinLibrary& lib);

}  // namespace jx::builtins
