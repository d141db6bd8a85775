/*
 * Keeps generated routines unique within a compile and builds the records that call them. A
 * generator asks for a name, writes a body only if the name is new, and declares the routine
 * before defining it; later calls find it in the identifier table by its name id. The routines are
 * all defined with the same stored library line. Definition errors are dropped here, while a call
 * of a routine that cannot be found sets the caller's status.
 */
#include "compiler/builtins/library/jx_library_calls.h"

#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

// The name table is the only memory of what has been generated: id 0 means unknown, and asking
// interns the name. A second request reports it as known, so the caller must generate the routine
// after the first.
uint16_t LibraryCalls::InternNewName(const std::string& name, bool& is_new) {
  const uint16_t known = ctx_.names.LookupName(false, name);
  is_new = known == 0;
  return is_new ? ctx_.names.InternName(name) : known;
}

void LibraryCalls::EmitLibraryCall(EXPR_RECORD& code, uint16_t routine, const OPERAND& first,
                                   const OPERAND& second, const OPERAND& result,
                                   Status& status) {
  if (!status.ok()) return;
  if (inline_output_ && inline_output_(code, routine, first)) return;
  // The lookup comes before the first record is appended, so a missing routine leaves the code
  // list as it was.
  uint8_t found = jx::fe::kNoError;
  const uint16_t identifier = ctx_.ids.FindFunctionByName(routine, found);
  if (found != jx::fe::kNoError) {
    // The message names the call, not the routine's name: a routine never made (a stream whose
    // #USE RS232 failed) has no name to give.
    jx::fe::SetErrorDetail(ctx_, "");
    status.Set(found == kErrNotAFunction ? kErrNotAFunction : kErrNoRoutine, "In call_1");
    return;
  }
  EmitBinaryOp(code, kFunction, NewOpConst16(routine), NewOpConst8(HighestTempInUse(code)),
               NewOpConst16(identifier));
  // An argument record has only its Dest filled in, with the operand to pass, and FIRST goes
  // before SECOND.
  for (const OPERAND* argument : {&first, &second}) {
    if (argument->Kind == kOpNone) continue;
    NewCodeRecord(code);
    code.Last().Dest = *argument;
  }
  EmitBinaryOp(code, kEndFunc, NewOpW(), NewOpW(), NewOpNone());
  if (result.Kind == kOpNone) {
    PushWResult(code, kTypeByte);
  } else if (!(result.Kind == kOpAddr && result.Value == kPseudo2)) {
    EmitMove(code, result, NewOpAddrTyped(kPseudo2, result.VType));
  }
}

void LibraryCalls::DefineRoutineFromCode(const std::string& name, const EXPR_RECORD& code) {
  std::string lower = name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const uint16_t name_id = ctx_.names.InternName(lower);
  // The identifier is added outside the try block, so it exists even when the definition throws.
  ctx_.ids.AddFunctionIdentifier(name_id, 1, 0, kTypeByte);
  const uint8_t kind = lower.find("goto") != std::string::npos ? 2 : 1;
  Status ignored;
  try {
    ctx_.procs.DefineLibraryFunction(name_id, 0, 0, library_line_, code, ignored, kind, 0);
  } catch (const IrError&) {
    // A table that cannot be defined is reported where it is called.
  }
}

uint16_t LibraryCalls::DeclareRoutine(uint16_t name_id, uint8_t param_count, uint16_t param_type) {
  return ctx_.ids.AddFunctionIdentifier(name_id, 1, param_count, param_type);
}

// The kind passed here is 0, which sets these routines apart from the tables' 1 and 2.
void LibraryCalls::DefineRoutine(uint16_t name_id, uint8_t ram_code, const EXPR_RECORD& code) {
  Status ignored;
  ctx_.procs.DefineLibraryFunction(name_id, 0, ram_code, library_line_, code, ignored, 0, 0);
}

}  // namespace jx::builtins
