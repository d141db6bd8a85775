/*
 * Builds the records of a memset call: FSR0 takes the destination, a counter takes the count, and
 * a loop stores the value through POSTINC0, which moves FSR0 on. The operands are checked before a
 * label is taken or a record appended. Value, count and destination may each arrive in W, so the
 * order of the saves and loads decides what survives.
 */
#include "compiler/builtins/memory/jx_memset.h"

#include <string>

#include "compiler/builtins/memory/jx_copy_loop.h"
#include "compiler/builtins/memory/jx_memory14.h"
#include "compiler/builtins/memory/jx_memory_registers.h"
#include "compiler/builtins/memory/jx_pointer_load.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::builtins {

using namespace jx::ir;

void GenBuiltinMemset(const MemoryServices& services, EXPR_RECORD& list,
                      const OPERAND& destination, const OPERAND& value, const OPERAND& count,
                      Status& status) {
  if (!status.ok()) return;
  if (services.env == nullptr) {
    status.Set(kErrInternal, "MEMSET");
    return;
  }
  if (destination.Kind == kOpConst || destination.Kind == kOpStr || value.Kind == kOpStr ||
      count.Kind == kOpStr) {
    status.Set(kErrNotLValue);
    return;
  }
  // Two nested DECFSZ bytes that both start at 0 give 256 * 256 = 65536 passes, so no larger count
  // fits.
  if (count.Kind == kOpConst && count.Value > kMaxCount) {
    status.Set(kErrConstRange, std::to_string(count.Value) + " is not 0..65536");
    return;
  }
  if (HasSingleIndirectPointer(services)) {
    GenMemset14(services, list, destination, value, count, status);
    return;
  }
  IrEnv& env = *services.env;
  const CountForm form =
      CountFormOf(count, static_cast<uint8_t>(TypeSize(env.types, count.VType)));
  const uint16_t loop = env.labels.NewLabel();
  const uint16_t end = env.labels.NewLabel();
  list.IndirectIndex = 0;

  // A value in W would not live through the loads of FSR0 and the counter: it waits in 0x1001.
  OPERAND fill = value;
  fill.VType = kTypeByte;
  if (fill.Kind == kOpW) {
    const OPERAND transit = NewOpAddr8(kPseudo1);
    EmitMove(list, transit, fill);
    fill = transit;
  }
  const OPERAND counted = TakeCountFromW(list, count, form);
  // The destination is loaded before the counter because it may still be in W, and storing a
  // variable count goes through W.
  LoadDestination(services, list, destination);
  StoreCount(list, counted, form, end);
  EmitMove(list, NewOpAddr8(kPostinc0), fill);
  list.Last().Label = loop;
  CloseCountLoop(list, form, loop);
  // An empty record carries the end label, the target of the jump taken for a count of 0.
  NewCodeRecord(list);
  list.Last().Label = end;
  PushWResult(list, kTypeByte);
}

}  // namespace jx::builtins
