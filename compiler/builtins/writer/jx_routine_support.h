// Small services the generators of the #USE libraries share: routine names with the library
// prefix, declaring and defining a generated routine on the line of its directive, library
// calls that raise their failure, and the value of a constant argument.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

// The name id of the routine LibraryNamePrefix + BASE; IS_NEW when it has to be generated.
uint16_t RoutineName(BuiltinLibrary& lib, const std::string& base, bool& is_new);

// Declares the routine NAME_ID with PARAMS parameters of TYPE; the identifier of its first
// parameter (the routine's own identifier + 1), or 0 without parameters.
uint16_t DeclareRoutine(BuiltinLibrary& lib, uint16_t name_id, uint8_t params, uint16_t type);

// Defines the routine NAME_ID from CODE on source line LINE (0: the library line); RAM_CODE
// gives its parameters' size. A failed definition (a function of that name exists) raises its
// error.
void DefineRoutine(BuiltinLibrary& lib, uint16_t name_id, uint8_t ram_code,
                   const EXPR_RECORD& code, uint16_t line);

// EmitLibraryCall that raises Ecerror with the call's error.
void CallRoutine(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t routine,
                 const OPERAND& first = jx::ir::NewOpNone(),
                 const OPERAND& second = jx::ir::NewOpNone(),
                 const OPERAND& result = jx::ir::NewOpNone());

// A scratch run of TYPE in CODE; Ecerror 42 when none is free.
uint8_t TakeScratch(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t type);
void ReleaseScratch(BuiltinLibrary& lib, EXPR_RECORD& code, uint8_t index, uint16_t type);

// The value of a constant operand, sign-extended for the signed types.
int64_t ConstantValue(const OPERAND& op);

// A stream, bus or routine number in decimal.
inline std::string Dec(uint64_t n) { return std::to_string(n); }

}  // namespace jx::builtins
