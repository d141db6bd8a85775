/*
 * Wraps the library's declare, define, call and scratch services for the generators, so that a
 * failure arrives as an Ecerror instead of a Status to check. A generator asks for the routine's
 * name, declares and defines it when the name is new, and then appends calls to it. Scratch runs
 * are taken and released in pairs.
 */
#include "compiler/builtins/writer/jx_routine_support.h"

#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

uint16_t RoutineName(BuiltinLibrary& lib, const std::string& base, bool& is_new) {
  return lib.Calls().InternNewName(lib.Env().services.LibraryNamePrefix() + base, is_new);
}

uint16_t DeclareRoutine(BuiltinLibrary& lib, uint16_t name_id, uint8_t params, uint16_t type) {
  const uint16_t routine = lib.Calls().DeclareRoutine(name_id, params, type);
  return params == 0 ? 0 : static_cast<uint16_t>(routine + 1);
}

void DefineRoutine(BuiltinLibrary& lib, uint16_t name_id, uint8_t ram_code,
                   const EXPR_RECORD& code, uint16_t line) {
  LibraryCalls& calls = lib.Calls();
  // The line in force is saved, since the directive's line applies to this definition only. It is
  // put back before the status is checked and again in the handler, so neither kind of failure
  // leaves it changed.
  const uint16_t library_line = calls.LibraryLine();
  if (line != 0) calls.SetLibraryLine(line);
  try {
    Status status;
    lib.Context().procs.DefineLibraryFunction(name_id, 0, ram_code, calls.LibraryLine(), code,
                                              status, 0, 0);
    calls.SetLibraryLine(library_line);
    if (!status.ok()) throw jx::fe::Ecerror(status.code, status.detail);
  } catch (const IrError& e) {
    calls.SetLibraryLine(library_line);
    throw jx::fe::Ecerror(e.code(), e.detail());
  }
}

void CallRoutine(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t routine, const OPERAND& first,
                 const OPERAND& second, const OPERAND& result) {
  Status status;
  lib.Calls().EmitLibraryCall(code, routine, first, second, result, status);
  if (!status.ok()) throw jx::fe::Ecerror(status.code, status.detail);
}

// The index must go back through ReleaseScratch with the same type.
uint8_t TakeScratch(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t type) {
  Status status;
  const uint8_t index = AllocTemp(code, lib.Env().types, type, status);
  if (!status.ok()) throw jx::fe::Ecerror(status.code, status.detail);
  return index;
}

void ReleaseScratch(BuiltinLibrary& lib, EXPR_RECORD& code, uint8_t index, uint16_t type) {
  FreeTemp(code, lib.Env().types, index, type);
}

// The type decides how the stored bits are read: 0xFF is -1 as a signed byte but 255 as an
// unsigned one. The masks drop bits above the type's width before the sign is extended.
int64_t ConstantValue(const OPERAND& op) {
  switch (op.VType) {
    case kTypeSByte: return static_cast<int8_t>(op.Value & 0xFF);
    case kTypeSWord: return static_cast<int16_t>(op.Value & 0xFFFF);
    case kTypeSDWord: return static_cast<int32_t>(op.Value);
    default: return op.Value;
  }
}

}  // namespace jx::builtins
