#include "compiler/builtins/memory/jx_memcpy.h"

namespace jx::builtins {

void GenBuiltinMemcpy(const MemoryServices& services, jx::ir::EXPR_RECORD& list,
                      const jx::ir::OPERAND& destination, const jx::ir::OPERAND& source,
                      const jx::ir::OPERAND& count, jx::ir::Status& status) {
  (void)services;
  (void)list;
  (void)destination;
  (void)source;
  (void)count;
  status.Set(jx::ir::kErrInternal, "memcpy");
}

}  // namespace jx::builtins
