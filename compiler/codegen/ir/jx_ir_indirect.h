// Indirect access through the pointer register (FSR0 / INDF0 on the 16-bit core), reads and
// writes of user memory spaces through their routines, and the routine that jumps through a
// function pointer.
#pragma once

#include <cstdint>

#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_env.h"

namespace jx::ir {

void NarrowPointerLoad(const IrEnv& env, EXPR_RECORD& list);
void LoadIndirectToFSR(const IrEnv& env, EXPR_RECORD& list);
void GenDereference(const IrEnv& env, EXPR_RECORD& list, Status& status);
void GenLoadIndirect(const IrEnv& env, EXPR_RECORD& list, const OPERAND& destination,
                     const OPERAND& pointer);
// DESTINATION of kind 0 asks for a new temporary, which stays allocated for the consumer of
// the value (freed with the list).
void GenTypemodLoad(const IrEnv& env, EXPR_RECORD& list, OPERAND& destination, Status& status);
void GenTypemodStore(const IrEnv& env, EXPR_RECORD& list, const OPERAND& target,
                     Status& status);
// Name index of the routine that jumps to the address INDF0 reaches, created once.
uint16_t MakeGotoPtrRoutine(const IrEnv& env, Status& status);

}  // namespace jx::ir
