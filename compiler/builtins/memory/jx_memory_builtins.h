// The memory and string built-ins as table handlers: strcpy, memset, memcpy (over the copy
// generators of this folder), read_bank and write_bank.
#pragma once

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

void BuiltinStrcpy(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinMemset(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinMemcpy(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinReadBank(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinWriteBank(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);

}  // namespace jx::builtins
