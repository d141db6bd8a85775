/*
 * Keeps one function's machine list, its labels and a caller's cursor in step while records are
 * appended and erased. Slot 0 is a placeholder, so real indices start at 1 and 0 can mean none.
 * Labels and the cursor hold plain indices, so erasing has to shift them too.
 */
#include "compiler/codegen/emit/jx_emitter_base.h"

#include <algorithm>

namespace jx::codegen {

uint8_t EmitterBase::MachineRecordInstr(int delta) const {
  const int i = static_cast<int>(Count()) + delta;
  if (i < 1 || i > Count()) return no_record_id_;
  return records_[static_cast<size_t>(i)].InstrId;
}

uint16_t EmitterBase::LabelRecordIndex(uint16_t label) const {
  for (auto it = label_list_.rbegin(); it != label_list_.rend(); ++it)
    if (it->label == label) return it->record;
  return 0;
}

uint16_t EmitterBase::LabelAtPosition(uint16_t position) const {
  for (const MachineLabel& l : label_list_)
    if (l.record == position) return l.label;
  return 0;
}

void EmitterBase::ClearList() {
  records_.assign(1, MACHINE_RECORD{});  // grows with the function being emitted
  label_list_.clear();
}

void EmitterBase::PushRecord(const MACHINE_RECORD& r) {
  // Tested before the append, so the throw leaves a full list unchanged.
  if (Count() >= kMaxRecords) throw ir::IrError(ir::kErrLimit, kMachineListLimit);
  records_.push_back(r);
}

void EmitterBase::ApplyCodeRef(const ir::OPERAND& operand, uint16_t& extra, uint16_t& flags,
                               uint16_t& line) const {
  // The range is tested before the cast to eight bits, which would turn 257 into 1.
  if (operand.Offset < 1 || operand.Offset > ir::CodeRefTable::kCapacity) return;
  if (const ir::CODE_REF* ref = code_refs_.Entry(static_cast<uint8_t>(operand.Offset))) {
    extra = ref->Proc;
    flags |= ref->Flags;
    line = ref->Line;
  }
}

uint16_t EmitterBase::EraseRecords(uint16_t first, uint16_t last, bool& moved_label) {
  moved_label = false;
  if (first == 0 || first > last || first > Count()) return 0;
  last = std::min<uint16_t>(last, Count());
  const uint16_t n = static_cast<uint16_t>(last - first + 1);
  records_.erase(records_.begin() + first, records_.begin() + last + 1);
  // Erasing 2..3 gives n = 2: labels on 2 or 3 go to 2, and one on 4 becomes 2 as well.
  for (MachineLabel& l : label_list_) {
    if (l.record >= first && l.record <= last) {
      l.record = first;
      moved_label = true;
    } else if (l.record > last) {
      l.record = static_cast<uint16_t>(l.record - n);
    }
  }
  if (cursor_ && *cursor_ > first)
    *cursor_ = static_cast<uint16_t>(*cursor_ > last ? *cursor_ - n : first);
  return n;
}

}  // namespace jx::codegen
