/*
 * Builds the records of strcpy for two kinds of source. A pointer source is copied from FSR1 to
 * FSR0; a string constant is read from program memory through the table pointer, with a scratch
 * copy of INTCON held across the loop. The entry function checks the operands and the services,
 * then picks the path or hands the call to the version for cores with a single indirect pointer.
 * Both loops here store a byte before they act on its being 0, so the terminator is copied and
 * nothing limits the length.
 */
#include "compiler/builtins/memory/jx_strcpy.h"

#include "compiler/builtins/memory/jx_copy_loop.h"
#include "compiler/builtins/memory/jx_memory14.h"
#include "compiler/builtins/memory/jx_memory_registers.h"
#include "compiler/builtins/memory/jx_pointer_load.h"
#include "compiler/builtins/memory/jx_table_read.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;

namespace {

// Copies bytes until the one copied is 0 (MOVF INDF1,F tests it; MOVFF leaves Z alone).
void GenStrcpyFromPointer(const MemoryServices& services, EXPR_RECORD& list,
                          const OPERAND& destination, const OPERAND& source) {
  IrEnv& env = *services.env;
  const uint16_t loop = env.labels.NewLabel();
  const uint16_t end = env.labels.NewLabel();
  list.IndirectIndex = 0;
  LoadDestinationAndSource(services, list, ArrayAddress(env.types, destination), source);
  // The test has to come before the move, because the move advances FSR1 past the byte. Z then
  // lives through the MOVFF and is looked at once the byte is stored.
  EmitInstrOp(list, op::MOVF_F, NewOpAddr8(kIndf1));
  list.Last().Label = loop;
  EmitMove(list, NewOpAddr8(kPostinc0), NewOpAddr8(kPostinc1));
  EmitBitInstr(list, op::BTFSS, NewOpAddr8(kStatus), kZeroBit);
  EmitGoto(list, loop);
  NewCodeRecord(list);
  list.Last().Label = end;
  PushWResult(list, kTypeByte);
}

// Reads the table with TBLRD*+ from the start index until a 0 has been stored.
void GenStrcpyFromConst(const MemoryServices& services, EXPR_RECORD& list,
                        const OPERAND& destination, const OPERAND& text, Status& status) {
  IrEnv& env = *services.env;
  StartIndex start;
  if (!FindStartIndex(list, text, start)) {
    status.Set(kErrInternal, "STRCPY");
    return;
  }
  const uint32_t table = text.Value;
  // An index into at most 256 bytes fits in W alone; a longer table also needs the high byte in
  // TBLPTRH.
  const bool long_table = services.const_table_length(table) > 256;
  const uint16_t gie = services.gie_bit_address();
  const uint16_t loop = env.labels.NewLabel();
  const uint16_t end = env.labels.NewLabel();
  list.IndirectIndex = 0;

  // An index in W is saved before loading FSR0 can destroy it.
  OPERAND index = start.known ? NewOpConst16(start.value) : start.operand;
  uint8_t saved_index = 0;
  uint16_t index_type = kTypeByte;
  if (!start.known && index.Kind == kOpW) {
    index_type = long_table ? kTypeWord : kTypeByte;
    saved_index = AllocTemp(list, env.types, index_type, status);
    if (!status.ok()) return;
    const OPERAND saved = NewOpDynTyped(saved_index, index_type);
    EmitMove(list, saved, index);
    index = saved;
  }
  LoadDestination(services, list, ArrayAddress(env.types, destination));
  const uint8_t saved_mask = AllocTemp(list, env.types, kTypeByte, status);
  if (!status.ok()) return;
  SaveInterruptMask(list, saved_mask, gie);
  if (long_table) {
    // The high byte of the index, 0 for an index of one byte.
    const bool wide = index.Kind == kOpConst || TypeSize(env.types, index.VType) >= 2;
    // A constant index of 0x128 puts 1 here and 0x28 = 40 in W below. W is loaded last because
    // this move may go through it.
    EmitMove(list, NewOpAddr8(kTblptrH), wide ? ByteOf(index, 1) : NewOpConst8(0));
  }
  EmitMove(list, NewOpW(),
           index.Kind == kOpConst ? NewOpConst8(index.Value & 0xFF) : ByteOf(index, 0));
  services.emit_const_table_call(list, table);
  // TBLRD*- steps the table pointer back by one, so the first TBLRD*+ of the loop reads the byte
  // just before the place where the pointer stood.
  EmitInstr(list, op::TBLRD_POSTDEC, kOpNone, 0, 0);
  EmitInstr(list, op::TBLRD_POSTINC, kOpNone, 0, 0);
  list.Last().Label = loop;
  EmitMove(list, NewOpW(), NewOpAddr8(kTablat));
  EmitMove(list, NewOpAddr8(kPostinc0), NewOpW());
  // IORLW 0 leaves W as it is but sets Z from it, and BTFSS then skips the jump back after a 0.
  EmitInstr(list, op::IORLW, kOpConst, 0, 0);
  EmitBitInstr(list, op::BTFSS, NewOpAddr8(kStatus), kZeroBit);
  EmitGoto(list, loop);
  RestoreInterruptMask(list, saved_mask, gie, 0);
  PushWResult(list, kTypeByte);
  list.Last().Label = end;
  // The scratch bytes stay taken until the last record that reads them is in the list. A
  // saved_index of 0 means that none was allocated for the index.
  FreeTemp(list, env.types, saved_mask, kTypeByte);
  if (saved_index) FreeTemp(list, env.types, saved_index, index_type);
}

}  // namespace

void GenBuiltinStrcpy(const MemoryServices& services, EXPR_RECORD& list,
                      const OPERAND& destination, const OPERAND& source, Status& status) {
  if (!status.ok()) return;
  if (services.env == nullptr) {
    status.Set(kErrInternal, "STRCPY");
    return;
  }
  if (destination.Kind == kOpStr) {
    status.Set(kErrNotLValue);
    return;
  }
  // A string constant without const_table_length does not enter this branch and ends in the
  // internal error below.
  if (HasSingleIndirectPointer(services) && (source.Kind != kOpStr || services.const_table_length)) {
    GenStrcpy14(services, list, destination, source, status);
    return;
  }
  if (source.Kind != kOpStr) {
    GenStrcpyFromPointer(services, list, destination, source);
    return;
  }
  // The table path calls these three services without testing them again.
  if (!services.const_table_length || !services.emit_const_table_call ||
      !services.gie_bit_address) {
    status.Set(kErrInternal, "STRCPY");
    return;
  }
  GenStrcpyFromConst(services, list, destination, source, status);
}

}  // namespace jx::builtins
