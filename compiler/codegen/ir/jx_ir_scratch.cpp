#include "compiler/codegen/ir/jx_ir_scratch.h"

#include <algorithm>

#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::ir {

uint8_t TempBytes(const TypeFacts& facts, uint16_t type) {
  uint16_t size = TypeSize(facts, type);
  return size == 2 || size == 4 ? static_cast<uint8_t>(size) : 1;
}

uint8_t AllocTemp(EXPR_RECORD& list, const TypeFacts& facts, uint16_t type, Status& status) {
  return AllocTempBytes(list, TempBytes(facts, type), status);
}

void FreeTemp(EXPR_RECORD& list, const TypeFacts& facts, uint8_t index, uint16_t type) {
  FreeTempBytes(list, index, TempBytes(facts, type));
}

uint8_t AllocTempBytes(EXPR_RECORD& list, uint16_t count, Status& status) {
  if (!status.ok()) return 0;
  const unsigned n = std::max<unsigned>(count, 1);
  for (unsigned i = 1; i + n - 1 <= kScratchBytes; ++i) {
    bool free = true;
    for (unsigned b = i; b < i + n; ++b) free = free && !list.TempsInUse.test(b);
    if (!free) continue;
    for (unsigned b = i; b < i + n; ++b) list.TempsInUse.set(b);
    const unsigned last = i + n - 1;
    list.TempBytesNeeded = static_cast<uint8_t>(std::max<unsigned>(list.TempBytesNeeded, last));
    return static_cast<uint8_t>(i);
  }
  status.Set(kErrTooComplex);
  return 0;
}

void FreeTempBytes(EXPR_RECORD& list, uint8_t index, uint16_t count) {
  const unsigned n = std::max<unsigned>(count, 1);
  for (unsigned b = index; b < unsigned{index} + n && b < list.TempsInUse.size(); ++b) {
    list.TempsInUse.reset(b);
  }
}

uint8_t HighestTempInUse(const EXPR_RECORD& list) {
  for (uint8_t i = kScratchBytes; i >= 1; --i) {
    if (list.TempsInUse.test(i)) return i;
  }
  return 0;
}

namespace {

// Opens a slot before the last record: the last record moves up one place and the slot
// (its old position) is returned cleared. On an empty list the slot is simply appended.
CODE_RECORD& OpenSlotBeforeLast(EXPR_RECORD& list) {
  if (list.Count == 0) {
    NewCodeRecord(list);
    return list.Last();
  }
  CODE_RECORD last = list.Last();
  NewCodeRecord(list);
  list.Last() = last;
  CODE_RECORD& slot = list.Items[list.Count - 1];
  slot = CODE_RECORD{};
  return slot;
}

}  // namespace

void EmitCGenScratch32(EXPR_RECORD& list, const TypeFacts& facts, uint16_t type_a,
                       uint16_t type_b, Status& status) {
  if (!status.ok()) return;
  if (std::max(TypeSize(facts, type_a), TypeSize(facts, type_b)) != 4) return;
  const uint8_t index = AllocTemp(list, facts, kTypeByte, status);
  if (!status.ok()) return;
  const bool append = list.Count <= 1 || list.Last().Op == kBitTest ||
                      list.Last().Op == kNotBitTest;
  if (append) {
    EmitCGen(list, 2, index);
    return;
  }
  CODE_RECORD& slot = OpenSlotBeforeLast(list);
  CODE_RECORD& moved = list.Last();
  // The directive takes the moved record's place, line and label, so a jump to the label
  // still reaches the reservation first.
  slot.Line = moved.Line;
  slot.Label = moved.Label;
  moved.Label = 0;
  slot.Op = kCGen;
  slot.Src1 = NewOpConst8(2);
  slot.Src2 = NewOpConst8(index);
}

void SpillBeforeLast(EXPR_RECORD& list, const TypeFacts& facts, OPERAND& operand,
                     Status& status) {
  if (!status.ok()) return;
  const uint8_t index = AllocTemp(list, facts, operand.VType, status);
  if (!status.ok()) return;
  CODE_RECORD& slot = OpenSlotBeforeLast(list);
  slot.Op = kMove;
  slot.Dest = NewOpDynTyped(index, operand.VType);
  slot.Src1 = operand;
  slot.Src2 = NewOpNone();
  operand = slot.Dest;
}

void SpillResultToTemp(EXPR_RECORD& list, const TypeFacts& facts, uint16_t type,
                       Status& status) {
  if (!status.ok()) return;
  const uint8_t index = AllocTemp(list, facts, type, status);
  if (!status.ok()) return;
  // An operation record keeps its work: its result is moved by a record of its own.
  if (list.Count == 0 || !IsPlain(list.Last())) PushLastResult(list);
  CODE_RECORD& r = list.Last();
  r.Op = kMove;
  r.Src1 = r.Dest;
  r.Dest = NewOpDynTyped(index, type);
  r.Src2 = NewOpNone();
  PushLastResult(list);
}

}  // namespace jx::ir
