// Built-ins on bits, bytes and small values: bit_set, bit_clear, bit_test, swap, abs, make8,
// make16, make32, label_address, goto_address, offsetofbit, shift_left, shift_right,
// rotate_left, rotate_right, isamong, toupper and tolower.
#pragma once

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

void BuiltinBitSet(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinBitClear(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinBitTest(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinSwap(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinAbs(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinMake8(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinMake16(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinMake32(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinLabelAddress(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinGotoAddress(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinOffsetOfBit(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
// PARAM 1 shifts or rotates left, 0 right. The bit shifted in is the trailing condition.
void BuiltinShift(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinRotate(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinIsAmong(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
// PARAM 1 toupper, 0 tolower.
void BuiltinToUpperLower(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);

}  // namespace jx::builtins
