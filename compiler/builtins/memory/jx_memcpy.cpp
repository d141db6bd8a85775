/*
 * Checks the operands of a memcpy and passes the work to the generator that fits: the ones for
 * cores with a single indirect pointer, the table copy for a string constant, or the FSR0/FSR1
 * loop here. Operand errors are set in the status before any record is appended.
 */
#include "compiler/builtins/memory/jx_memcpy.h"

#include <string>

#include "compiler/builtins/memory/jx_copy_loop.h"
#include "compiler/builtins/memory/jx_memcpy_const.h"
#include "compiler/builtins/memory/jx_memory14.h"
#include "compiler/builtins/memory/jx_memory_registers.h"
#include "compiler/builtins/memory/jx_pointer_load.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

// The copy loop: FSR0 walks the destination, FSR1 the source, 0x1002 (0x1003) counts.
void GenCopyLoop(const MemoryServices& services, EXPR_RECORD& list, const OPERAND& destination,
                 const OPERAND& source, OPERAND count) {
  IrEnv& env = *services.env;
  const uint16_t count_bytes = TypeSize(env.types, count.VType);
  const CountForm form = CountFormOf(count, static_cast<uint8_t>(count_bytes));
  const uint16_t loop = env.labels.NewLabel();
  const uint16_t end = env.labels.NewLabel();
  // The loop takes over FSR0, so no earlier value may still count as reachable through it.
  list.IndirectIndex = 0;

  // A count in W is taken before loading the pointers can destroy it.
  count = TakeCountFromW(list, count, form);
  LoadDestinationAndSource(services, list, destination, source);

  StoreCount(list, count, form, end);
  EmitMove(list, NewOpAddr8(kPostinc0), NewOpAddr8(kPostinc1));
  // The label sits after the counter's store, so a turn repeats only the move; POSTINC advances
  // both pointers.
  list.Last().Label = loop;
  CloseCountLoop(list, form, loop);
  // An empty record carries the end label, where a count of 0 arrives.
  NewCodeRecord(list);
  list.Last().Label = end;
  PushWResult(list, kTypeByte);
}

}  // namespace

void GenBuiltinMemcpy(const MemoryServices& services, EXPR_RECORD& list,
                      const OPERAND& destination, const OPERAND& source, const OPERAND& count,
                      Status& status) {
  if (!status.ok()) return;
  if (services.env == nullptr) {
    status.Set(kErrInternal, "MEMCPY");
    return;
  }
  if (destination.Kind == kOpStr || count.Kind == kOpStr) {
    status.Set(kErrNotLValue);
    return;
  }
  // 65536 itself is allowed: both counter bytes then start at 0.
  if (count.Kind == kOpConst && count.Value > kMaxCount) {
    status.Set(kErrConstRange, std::to_string(count.Value) + " is not 0..65536");
    return;
  }
  // Asked before the source's kind, because such a core needs its own generator for string sources
  // too.
  if (HasSingleIndirectPointer(services)) {
    if (source.Kind == kOpStr)
      GenMemcpyFromConst14(services, list, destination, source, count, status);
    else
      GenMemcpy14(services, list, destination, source, count, status);
    return;
  }
  if (source.Kind == kOpStr) {
    GenMemcpy(services, list, destination, source, count, status);
    return;
  }
  GenCopyLoop(services, list, destination, source, count);
}

}  // namespace jx::builtins
