/*
 * Emits the moves that put the addresses of a copy into FSR0 and FSR1. The one-pointer load is
 * also the FSR0 step of the two-pointer load, which only adds the choice of which pointer goes
 * first.
 */
#include "compiler/builtins/memory/jx_pointer_load.h"

#include "compiler/builtins/memory/jx_memory_registers.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

OPERAND Fsr0(const MemoryServices& services) {
  return NewOpAddrTyped(services.env->regs.PointerLow, kTypeBytePointer);
}

}  // namespace

OPERAND ArrayAddress(const TypeFacts& types, const OPERAND& operand) {
  if (operand.Kind != kOpVar) return operand;
  const uint16_t type = operand.VType;
  // A typedef is resolved first, so a variable whose type is a typedef of a pointer is loaded by
  // its value and not by its address.
  const bool pointer = IsPointerType(type) ||
                       (type > kTypeVoid && types.UserTypeIsPointer(types.ResolveTypedef(type)));
  if (pointer) return operand;
  OPERAND address = operand;
  address.Kind = kOpVarAddress;
  return address;
}

void LoadDestination(const MemoryServices& services, EXPR_RECORD& list,
                     const OPERAND& destination) {
  if (IsRegister(destination, services.env->regs.Indirect)) return;
  EmitMove(list, Fsr0(services), AsPointer(destination));
}

void LoadDestinationAndSource(const MemoryServices& services, EXPR_RECORD& list,
                              const OPERAND& destination, const OPERAND& source) {
  const OPERAND fsr1 = NewOpAddrTyped(kFsr1L, kTypeBytePointer);
  // A one-byte pointer loads only FSR1L, and read_bank and write_bank leave a bank in FSR1H.
  if (services.env->types.PointerBytes() == 1) EmitMove(list, NewOpAddr8(kFsr1H), NewOpConst8(0));
  const bool source_in_fsr0 = IsRegister(source, services.env->regs.Indirect);
  // When neither case holds, FSR0 goes first, which also takes a destination out of W before the
  // load of FSR1 can use W.
  const bool source_first = source.Kind == kOpW || source_in_fsr0;
  if (source_first) EmitMove(list, fsr1, source_in_fsr0 ? Fsr0(services) : AsPointer(source));
  LoadDestination(services, list, destination);
  if (!source_first) EmitMove(list, fsr1, AsPointer(source));
}

}  // namespace jx::builtins
