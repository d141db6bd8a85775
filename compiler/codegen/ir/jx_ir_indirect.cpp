#include "compiler/codegen/ir/jx_ir_indirect.h"

#include <algorithm>

#include "compiler/codegen/ir/jx_ir_convert.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/codegen/ir/jx_ir_values.h"
#include "compiler/codegen/ir/jx_prc.h"

namespace jx::ir {

namespace {

// Bytes a user-memory-space routine moves for an element of the type (a bit element is one
// byte of the space).
uint16_t ElementBytes(const IrEnv& env, uint16_t type) {
  return std::max<uint16_t>(1, TypeSize(env.types, type));
}

// The 16-bit address argument of a space routine: the base's low 24 bits plus the index,
// folded when the index is a constant, else added into a new Word temporary.
OPERAND TypemodAddress(const IrEnv& env, EXPR_RECORD& list, const CODE_RECORD& access,
                       Status& status) {
  const uint32_t base = access.Src1.Value & 0xFFFFFF;
  if (access.Src2.Kind == kOpConst) return NewOpConst16(base + access.Src2.Value);
  const uint8_t t = AllocTemp(list, env.types, kTypeWord, status);
  if (!status.ok()) return NewOpNone();
  const OPERAND address = NewOpDynTyped(t, kTypeWord);
  EmitBinaryOp(list, kAdd, address, NewOpConst16(base), access.Src2);
  return address;
}

// The address temporary is free once the calls that take it are made.
void FreeTypemodAddress(const IrEnv& env, EXPR_RECORD& list, const OPERAND& address) {
  if (address.Kind == kOpDyn)
    FreeTemp(list, env.types, static_cast<uint8_t>(address.Value), kTypeWord);
}

// A scratch buffer for an element: a structure takes as many bytes as it has.
uint8_t AllocElementBuffer(const IrEnv& env, EXPR_RECORD& list, uint16_t element,
                           Status& status) {
  const uint16_t bytes = ElementBytes(env, element);
  if (bytes == TempBytes(env.types, element)) return AllocTemp(list, env.types, element, status);
  return AllocTempBytes(list, bytes, status);
}

void AppendPlain(EXPR_RECORD& list, const OPERAND& value) {
  NewCodeRecord(list);
  list.Last().Dest = value;
}

void AppendRoutineCall(EXPR_RECORD& list, const IrServices::TypemodRoutine& routine,
                       const OPERAND& address, const OPERAND& buffer, uint8_t highest,
                       uint16_t bytes) {
  EmitBinaryOp(list, kFunction, NewOpConst16(routine.name_id), NewOpConst8(highest),
               NewOpConst16(routine.function_ref));
  AppendPlain(list, address);
  AppendPlain(list, buffer);
  SetConstOperand(list, 3, bytes, kTypeWord);
  EmitBinaryOp(list, kEndFunc, NewOpW(), NewOpW(), NewOpNone());
}

}  // namespace

void NarrowPointerLoad(const IrEnv& env, EXPR_RECORD& list) {
  if (list.Count < 2) return;
  CODE_RECORD& before = list[list.Count - 1];
  if (before.Dest.Kind != kOpW || (before.Op != kMove && before.Op != kAdd)) return;
  if (TypeSize(env.types, before.Src1.VType) <= 1) return;
  before.Dest.VType = kTypeBytePointer;
  list.Last().Src1.VType = kTypeBytePointer;
}

void LoadIndirectToFSR(const IrEnv& env, EXPR_RECORD& list) {
  if (list.Count == 0 || !IsPointerInW(list.Last().Src1.Kind)) return;
  const OPERAND pointer = list.Last().Src1;
  list.IndirectIndex = 0;
  RemoveLastRecord(list);
  // The width follows the removed record's own source: a byte pointer or a 16-bit one.
  const uint16_t width = pointer.Kind == kOpPtrW ? kTypeByte : kTypeWord;
  EmitMove(list, NewOpAddr8(env.regs.PointerLow), NewOpWTyped(width));
  NarrowPointerLoad(env, list);
  NewCodeRecord(list);
  CODE_RECORD& r = list.Last();
  r.Src1 = NewOpAddrTyped(env.regs.Indirect, pointer.VType);
  r.Src1.BitNo = pointer.BitNo;
  r.Dest.VType = pointer.VType;
}

void GenDereference(const IrEnv& env, EXPR_RECORD& list, Status& status) {
  if (!status.ok()) return;
  if (list.Count == 0 || !IsPlain(list.Last())) {
    status.Set(kErrNotLValue);
    return;
  }
  const OPERAND value = list.Last().Dest;
  if (value.Kind == kOpVar || value.Kind == kOpAddr || value.Kind == kOpUsa) return;
  if (!IsPointerInW(value.Kind)) {
    status.Set(kErrNotLValue);
    return;
  }
  MoveResultToW(list);
  list.IndirectIndex = static_cast<uint8_t>(list.Count);
  CODE_RECORD& move = list.Last();
  const uint16_t width = value.Kind == kOpPtrW ? kTypeBytePointer : kTypeWord;
  move.Op = kMove;
  move.Src1 = NewOpWTyped(width);
  move.Dest = NewOpAddrTyped(env.regs.PointerLow, width);
  NarrowPointerLoad(env, list);
  OPERAND object = NewOpAddrTyped(env.regs.Indirect, value.VType);
  object.BitNo = value.BitNo;
  AppendPlain(list, object);
  list.IndirectIndex = 0;
}

void GenLoadIndirect(const IrEnv& env, EXPR_RECORD& list, const OPERAND& destination,
                     const OPERAND& pointer) {
  OPERAND source = pointer;
  if (source.Kind == kOpPtrW) source.Kind = kOpW;
  source.VType = kTypeBytePointer;
  EmitMove(list, NewOpAddr8(env.regs.PointerLow), source);
  OPERAND target = destination;
  target.VType = kTypeBytePointer;
  EmitMove(list, target, NewOpAddrTyped(env.regs.Indirect, kTypeBytePointer));
}

void GenTypemodLoad(const IrEnv& env, EXPR_RECORD& list, OPERAND& destination, Status& status) {
  if (!status.ok()) return;
  const OPERAND given = destination;
  if (destination.Kind == kOpVar) destination.Kind = kOpVarAddress;
  if (list.Count > 1 && IsPlain(list.Last()) &&
      list.Last().Dest.Kind == list[list.Count - 1].Dest.Kind) {
    RemoveLastRecord(list);
  }
  if (list.Count == 0 || list.Last().Op != kTypemodAccess) {
    status.Set(kErrInternal, "USA");
    return;
  }
  const CODE_RECORD access = list.Last();
  const uint16_t element = access.Dest.VType;
  const IrServices::TypemodRoutine routine =
      env.services.GetTypemodFunction(static_cast<uint8_t>(access.Src1.Value >> 24), true);
  if (routine.name_id == 0) {
    status.Set(kErrTypemodFunction);  // a space written only
    return;
  }
  RemoveLastRecord(list);
  const OPERAND address = TypemodAddress(env, list, access, status);
  if (!status.ok()) return;
  const bool has_destination = given.Kind != kOpNone;
  uint8_t temporary = 0;
  OPERAND buffer = destination;
  if (!has_destination) {
    temporary = AllocElementBuffer(env, list, element, status);
    if (!status.ok()) return;
    buffer = NewOpDynAddress(temporary, element);
  }
  // The routine leaves the scratch bytes in use intact, its own buffer among them: it writes
  // the value there, so its frame must not lie over it.
  AppendRoutineCall(list, routine, address, buffer, HighestTempInUse(list),
                    ElementBytes(env, element));
  FreeTypemodAddress(env, list, address);
  if (has_destination) {
    AppendPlain(list, given);
  } else {
    // The temporary stays allocated: whatever consumes the value frees it (or the list's
    // re-initialisation does), so nothing allocated in between can overwrite it.
    OPERAND value = NewOpDynTyped(temporary, element);
    value.BitNo = access.Dest.BitNo;
    AppendPlain(list, value);
  }
  list.IndirectIndex = static_cast<uint8_t>(list.Count);
}

void GenTypemodStore(const IrEnv& env, EXPR_RECORD& list, const OPERAND& target,
                     Status& status) {
  if (!status.ok()) return;
  ConvertExprType(env, list, target.VType, 0, status);
  if (!status.ok()) return;
  const bool sub_byte = target.VType < kTypeByte;
  // A bit or a bit field is put into its byte as a byte value.
  if (sub_byte) ConvertExprType(env, list, kTypeByte, 0, status);
  // An element of a space (a structure copied from one) is read first.
  if (status.ok() && IsPlain(list.Last()) && list.Last().Dest.Kind == kOpUsa)
    MakeRValue(env, list, status);
  if (!status.ok()) return;
  const uint32_t at = target.Value;
  if (at < 1 || at > list.Count || list[at].Op != kTypemodAccess) {
    status.Set(kErrInternal, "USA");
    return;
  }
  const CODE_RECORD access = list[at];
  const uint8_t space = static_cast<uint8_t>(access.Src1.Value >> 24);
  const IrServices::TypemodRoutine routine = env.services.GetTypemodFunction(space, false);
  if (routine.name_id == 0) {
    status.Set(kErrTypemodFunction);  // a space read only
    return;
  }
  const OPERAND value = list.Last().Dest;
  // The value's buffer: a variable or a scratch temporary is passed by address; anything else
  // (W among it, which the address computation below changes) is first saved in a temporary.
  OPERAND buffer;
  uint8_t temporary = 0;
  if (value.Kind == kOpVar && !sub_byte && value.VType >= kTypeByte) {
    buffer = value;
    buffer.Kind = kOpVarAddress;
    buffer.VType = kTypeBytePointer;
  } else if (value.Kind == kOpDyn && !sub_byte && value.VType >= kTypeByte) {
    buffer = NewOpDynAddress(value.Value, value.VType);
  } else {
    temporary = AllocTemp(list, env.types, value.VType, status);
    if (!status.ok()) return;
    EmitMove(list, NewOpDynTyped(temporary, value.VType), value);
    buffer = NewOpDynAddress(temporary, value.VType);
  }
  const OPERAND address = TypemodAddress(env, list, access, status);
  if (!status.ok()) return;
  if (sub_byte) {
    // A bit or a bit field shares its byte: the byte is read, its bits replaced, the byte
    // written back (a space without a read routine gets the bits in a cleared byte).
    const uint8_t width = target.VType == kTypeBit ? 1 : static_cast<uint8_t>(target.VType);
    const uint8_t mask = static_cast<uint8_t>((1u << width) - 1u);
    const uint8_t position = static_cast<uint8_t>(target.BitNo & 7);
    const uint8_t bits = AllocTemp(list, env.types, kTypeByte, status);
    const uint8_t byte = AllocTemp(list, env.types, kTypeByte, status);
    if (!status.ok()) return;
    const OPERAND bits_op = NewOpDynTyped(bits, kTypeByte);
    const OPERAND byte_op = NewOpDynTyped(byte, kTypeByte);
    EmitBinaryOp(list, kBitAnd, bits_op, NewOpDynTyped(temporary, kTypeByte), NewOpConst8(mask));
    if (position != 0) EmitBinaryOp(list, kShl, bits_op, bits_op, NewOpConst8(position));
    const IrServices::TypemodRoutine reader = env.services.GetTypemodFunction(space, true);
    if (reader.name_id != 0) {
      AppendRoutineCall(list, reader, address, NewOpDynAddress(byte, kTypeByte),
                        HighestTempInUse(list), 1);
      EmitBinaryOp(list, kBitAnd, byte_op, byte_op,
                   NewOpConst8(static_cast<uint8_t>(~(mask << position))));
      EmitBinaryOp(list, kBitOr, byte_op, byte_op, bits_op);
    } else {
      EmitMove(list, byte_op, bits_op);
    }
    AppendRoutineCall(list, routine, address, NewOpDynAddress(byte, kTypeByte),
                      HighestTempInUse(list), 1);
    FreeTemp(list, env.types, byte, kTypeByte);
    FreeTemp(list, env.types, bits, kTypeByte);
  } else {
    AppendRoutineCall(list, routine, address, buffer, HighestTempInUse(list),
                      ElementBytes(env, target.VType));
  }
  FreeTypemodAddress(env, list, address);
  if (temporary != 0) {
    // The value comes back from the buffer where the calls may have overwritten its place
    // (W, a scratch byte); a constant or a variable is still what it was.
    if (value.Kind != kOpConst && value.Kind != kOpVar)
      EmitMove(list, value, NewOpDynTyped(temporary, value.VType));
    FreeTemp(list, env.types, temporary, value.VType);
  }
  list.IndirectIndex = static_cast<uint8_t>(list.Count);
  AppendPlain(list, value);
}

uint16_t MakeGotoPtrRoutine(const IrEnv& env, Status& status) {
  if (!status.ok()) return 0;
  bool is_new = false;
  const uint16_t name =
      env.services.InternNewName(env.services.LibraryNamePrefix() + "GOTOPTR", is_new);
  if (!is_new) return name;
  env.services.AddFunctionIdentifier(name);
  EXPR_RECORD code;
  InitExprRecord(code);
  NewCodeRecord(code);
  code.Last().Op = kGoto;
  code.Last().Dest = NewOpAddrTyped(env.regs.Indirect, ProgramAddressType(env.types));
  if (env.procs == nullptr) {
    status.Set(kErrInternal, "GOTOPTR");
    return name;
  }
  // An ordinary routine (kind 0): a constant-table kind would make placement emit a table.
  // Placed before its callers, it is listed with the library's routines: under the calling
  // statement it would be the first word a breakpoint on that line finds.
  env.procs->DefineLibraryFunction(name, 0, 0, env.services.LibraryLine(), code, status, 0, 0);
  return name;
}

}  // namespace jx::ir
