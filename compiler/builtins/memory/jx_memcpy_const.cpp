/*
 * Emits a copy from a ROM constant table to RAM. A short constant count with a known start index
 * becomes single stores of literals, the table being read while compiling. Otherwise a loop reads
 * program memory through the table pointer, with the interrupt mask saved before it and restored
 * after it. Both ways end with W as the value.
 */
#include "compiler/builtins/memory/jx_memcpy_const.h"

#include "compiler/builtins/memory/jx_copy_loop.h"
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

bool IsIndirect(const MemoryServices& services, const OPERAND& operand) {
  return IsRegister(operand, services.env->regs.Indirect);
}

// Up to 6 bytes into a fixed address or an array, or 5 through a pointer, from a known index.
bool FitsShortForm(const MemoryServices& services, const OPERAND& d, const OPERAND& n,
                   const StartIndex& start) {
  // Both must be known at compile time, because the short form looks the bytes up now.
  if (n.Kind != kOpConst || !start.known) return false;
  if (d.Kind == kOpVar || d.Kind == kOpDyn || IsIndirect(services, d)) return n.Value <= 5;
  if (d.Kind == kOpConst || d.Kind == kOpVarAddress || d.Kind == kOpAddr) return n.Value <= 6;
  return false;
}

// The bytes are read from the table now and stored one by one. Through a pointer they go to
// POSTINC0, which carries into FSR0H where a 256-byte boundary lies inside the destination.
void GenShortCopy(const MemoryServices& services, EXPR_RECORD& list, const OPERAND& d,
                  uint32_t table, uint32_t first, uint32_t n) {
  // Elements are 16 bits wide and are cut to a byte. An index past the table yields 0.
  auto value = [&](uint32_t i) {
    return NewOpConst8(services.const_table_value(table, static_cast<uint16_t>(first + i)) & 0xFF);
  };
  if (d.Kind == kOpVar || d.Kind == kOpDyn || IsIndirect(services, d)) {
    LoadDestination(services, list, d);
    list.IndirectIndex = 0;
    for (uint32_t i = 0; i < n; ++i) EmitMove(list, NewOpAddr8(kPostinc0), value(i));
  } else {
    OPERAND target = d;
    // The operand gives an address, but the store needs the object at it: a constant becomes a
    // direct address, &Var becomes Var.
    if (target.Kind == kOpConst) target.Kind = kOpAddr;
    if (target.Kind == kOpVarAddress) target.Kind = kOpVar;
    target.VType = kTypeByte;
    for (uint32_t i = 0; i < n; ++i) {
      OPERAND byte = target;
      // With an offset of 2 the fourth byte (i = 3) goes to offset 5.
      byte.Offset = static_cast<uint16_t>(d.Offset + i);
      EmitMove(list, byte, value(i));
    }
  }
  PushWResult(list, kTypeByte);
}

void GenTableLoop(const MemoryServices& services, EXPR_RECORD& list, const OPERAND& d,
                  uint32_t table, const StartIndex& start, OPERAND count, Status& status) {
  IrEnv& env = *services.env;
  // Indexes 0..255 fit one byte, so a table of exactly 256 elements still uses the short index.
  const bool long_table = services.const_table_length(table) > 256;
  const uint16_t count_bytes = TypeSize(env.types, count.VType);
  const CountForm form = CountFormOf(count, static_cast<uint8_t>(count_bytes));
  const uint16_t loop = env.labels.NewLabel();
  const uint16_t end = env.labels.NewLabel();
  const uint16_t gie = services.gie_bit_address();
  list.IndirectIndex = 0;

  count = TakeCountFromW(list, count, form);
  const bool index_in_w = !start.known && start.operand.Kind == kOpW;
  // An index in W must reach its temporary before loading the destination can overwrite it. In the
  // other case the destination goes first, as its address may itself be in W.
  if (!index_in_w) LoadDestination(services, list, d);
  uint8_t saved_index = 0;
  const uint16_t index_type = long_table ? kTypeWord : kTypeByte;
  if (!start.known) {
    saved_index = AllocTemp(list, env.types, index_type, status);
    if (!status.ok()) return;
    EmitMove(list, NewOpDynTyped(saved_index, index_type), start.operand);
  }
  if (index_in_w) LoadDestination(services, list, d);
  const uint8_t saved_mask = AllocTemp(list, env.types, kTypeByte, status);
  if (!status.ok()) return;
  // Must come before StoreCount, whose jump for a count of 0 lands on the restore.
  SaveInterruptMask(list, saved_mask, gie);
  StoreCount(list, count, form, end);

  // The table routine takes the index's low byte in W and, for a long table, its high byte in
  // TBLPTRH; it returns with the table pointer one past the element.
  const OPERAND tblptrh = NewOpAddr8(kTblptrH);
  if (start.known) {
    // A start of 300 gives 1 here and 44 in W. W is loaded last, since storing the constant in
    // TBLPTRH passes through it.
    EmitMove(list, tblptrh, NewOpConst8((start.value >> 8) & 0xFF));
    EmitMove(list, NewOpW(), NewOpConst8(start.value & 0xFF));
  } else {
    const OPERAND index = NewOpDynTyped(saved_index, index_type);
    OPERAND high = OpBytePart(index, 1);
    high.VType = kTypeByte;
    OPERAND low = OpBytePart(index, 0);
    low.VType = kTypeByte;
    EmitMove(list, tblptrh, long_table ? high : NewOpConst8(0));
    EmitMove(list, NewOpW(), low);
  }
  services.emit_const_table_call(list, table);
  // The pointer stands one past the element: this read steps it back, and the next one fetches the
  // element and moves on. The loop label is on the second read, so the step back happens once.
  EmitInstr(list, op::TBLRD_POSTDEC, kOpNone, 0, 0);
  EmitInstr(list, op::TBLRD_POSTINC, kOpNone, 0, 0);
  list.Last().Label = loop;
  EmitMove(list, NewOpAddr8(kPostinc0), NewOpAddr8(kTablat));
  CloseCountLoop(list, form, loop);
  // A count of 0 jumps here too: the mask is restored on every path.
  RestoreInterruptMask(list, saved_mask, gie, end);
  PushWResult(list, kTypeByte);
  FreeTemp(list, env.types, saved_mask, kTypeByte);
  // saved_index stays 0 when the start is known and no temporary was taken.
  if (saved_index) FreeTemp(list, env.types, saved_index, index_type);
}

}  // namespace

void GenMemcpy(const MemoryServices& services, EXPR_RECORD& list, const OPERAND& destination,
               const OPERAND& source, const OPERAND& count, Status& status) {
  if (!status.ok()) return;
  if (destination.Kind == kOpStr || count.Kind == kOpStr) {
    status.Set(kErrNotLValue);
    return;
  }
  // Calling an empty std::function throws, so all four are checked before anything is emitted.
  if (!services.const_table_value || !services.const_table_length ||
      !services.emit_const_table_call || !services.gie_bit_address) {
    status.Set(kErrInternal, "MEMCPY");
    return;
  }
  StartIndex start;
  // Comes before the choice of form, which depends on whether the start index is known.
  if (!FindStartIndex(list, source, start)) {
    status.Set(kErrInternal, "MEMCPY");
    return;
  }
  if (FitsShortForm(services, destination, count, start)) {
    GenShortCopy(services, list, destination, source.Value, start.value, count.Value);
    return;
  }
  GenTableLoop(services, list, destination, source.Value, start, count, status);
}

}  // namespace jx::builtins
