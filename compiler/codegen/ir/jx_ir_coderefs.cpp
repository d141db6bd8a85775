/*
 * Fills a fixed table of code references and looks entries up by index; slot 0 stays unused, so
 * index 0 can mean that no reference exists and needs no further error path.
 */
#include "compiler/codegen/ir/jx_ir_coderefs.h"

namespace jx::ir {

uint8_t CodeRefTable::AddCodeRef(uint16_t value, uint8_t count, uint16_t proc, uint8_t flags,
                                 uint16_t line) {
  if (count_ >= kCapacity) return 0;
  ++count_;
  entries_[count_] = CODE_REF{value, count == 0 ? uint8_t{1} : count, proc, flags, line};
  return count_;
}

uint16_t CodeRefTable::CodeRefProc(uint8_t index) const {
  const CODE_REF* entry = Entry(index);
  return entry ? entry->Proc : 0;
}

const CODE_REF* CodeRefTable::Entry(uint8_t index) const {
  return index >= 1 && index <= count_ ? &entries_[index] : nullptr;
}

}  // namespace jx::ir
