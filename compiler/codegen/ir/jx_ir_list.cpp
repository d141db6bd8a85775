/*
 * Builds operands and appends records to code lists. Records are numbered from 1: NewCodeRecord
 * raises Count first and then clears the slot at that index, so slot 0 is never handed out. The
 * emitters all append this way and then fill in the last record, leaving the fields they do not
 * set at their cleared values. HighWater remembers the largest Count since the last emptying,
 * because callers may shorten a list at will and the records they dropped still have to be
 * cleared. The label counter at the end is independent of the lists.
 */
#include "compiler/codegen/ir/jx_ir_list.h"

#include <algorithm>

namespace jx::ir {

namespace {

OPERAND Make(uint8_t kind, uint16_t type, uint32_t value, uint16_t offset = 0) {
  OPERAND op;
  op.Kind = kind;
  op.VType = type;
  op.Value = value;
  op.Offset = offset;
  return op;
}

// Keeps the low 16 bits, so address 0x11FE9 becomes 0x1FE9. Constants do not pass through here and
// keep all 32 bits.
uint32_t Index16(uint32_t value) { return value & 0xFFFF; }

// Records a list holds before it first grows: enough for most statements.
constexpr size_t kFirstItems = 64;
// Indexes 0..65535: a list never needs more.
constexpr size_t kMostItems = size_t{UINT16_MAX} + 1;

// Lists take storage as records are handed out (NewCodeRecord), so a small program touches
// little memory. Emptying keeps what a list has grown to: lists are emptied once per statement
// and per function, and only the records handed out since the last emptying can differ from a
// cleared one.
void EmptyItems(EXPR_RECORD& list) {
  // Count can be cut back after records were filled, so HighWater decides how much to clear. With
  // 120 records cut back to 4, slots 0 to 120 are cleared; the + 1 below accounts for slot 0.
  const size_t used = std::max<size_t>(list.HighWater, list.Count);
  if (list.Items.empty()) {
    list.Items.resize(kFirstItems);
  } else {
    std::fill_n(list.Items.begin(), std::min(used + 1, list.Items.size()), CODE_RECORD{});
  }
  list.Count = 0;
  list.HighWater = 0;
  list.TempBytesNeeded = 0;
  list.IndirectIndex = 0;
  list.TempsInUse.reset();
}

}  // namespace

OPERAND NewOpW() { return Make(kOpW, kTypeByte, 0); }
OPERAND NewOpWTyped(uint16_t type) { return Make(kOpW, type, 0); }
OPERAND NewOpNone() { return Make(kOpNone, kTypeByte, 0); }
OPERAND NewOpConstTyped(uint32_t value, uint16_t type) { return Make(kOpConst, type, value); }
// The type does not limit the value: 300 is stored as 300 under type Byte.
OPERAND NewOpConst8(uint32_t value) { return Make(kOpConst, kTypeByte, value); }
OPERAND NewOpConst16(uint32_t value) { return Make(kOpConst, kTypeWord, value); }
OPERAND NewOpConst32(uint32_t value) { return Make(kOpConst, kTypeDWord, value); }
OPERAND NewOpConstBit(uint32_t value) { return Make(kOpConst, kTypeBit, value); }
OPERAND NewOpAddr8(uint32_t address) { return Make(kOpAddr, kTypeByte, Index16(address)); }
OPERAND NewOpAddr16(uint32_t address) { return Make(kOpAddr, kTypeWord, Index16(address)); }
OPERAND NewOpAddrTyped(uint32_t address, uint16_t type) {
  return Make(kOpAddr, type, Index16(address));
}
OPERAND NewOpVarAddress(uint32_t identifier, uint16_t offset) {
  return Make(kOpVarAddress, kTypeBytePointer, Index16(identifier), offset);
}
OPERAND NewOpVarOffset(uint32_t identifier, uint16_t offset, uint16_t type) {
  return Make(kOpVar, type, Index16(identifier), offset);
}
OPERAND NewOpVarTyped(uint32_t identifier, uint16_t type) {
  return Make(kOpVar, type, Index16(identifier));
}
OPERAND NewOpVarAddress8(uint32_t identifier) {
  return Make(kOpVarAddress, kTypeByte, Index16(identifier));
}
OPERAND NewOpDynAddress(uint32_t index, uint16_t type) {
  return Make(kOpDynAddress, type, Index16(index));
}
OPERAND NewOpLabel(uint32_t label) { return Make(kOpLab, kTypeNone, Index16(label)); }
OPERAND NewOpDyn8(uint32_t index) { return Make(kOpDyn, kTypeByte, Index16(index)); }
OPERAND NewOpDynTyped(uint32_t index, uint16_t type) {
  return Make(kOpDyn, type, Index16(index));
}

// Nothing is masked and the type is kept: byte 1 of 0x1234 is 0x12, but byte 0 is still 0x1234.
// The divisor is 64 bits wide, so the division is done in 64 bits, and -512 gives -2 for byte 1.
OPERAND OpBytePart(const OPERAND& op, uint8_t n) {
  OPERAND part = op;
  if (op.Kind == kOpConst) {
    // Signed division: truncation toward zero, as the target's integer division.
    int64_t divisor = int64_t{1} << (8 * (n & 3));
    part.Value = static_cast<uint32_t>(static_cast<int32_t>(op.Value) / divisor);
  } else {
    part.Offset = static_cast<uint16_t>(op.Offset + n);
  }
  return part;
}

void InitExprRecord(EXPR_RECORD& list) { EmptyItems(list); }

// The capacity has no name here because storage does not depend on it.
void InitFunctionCode(EXPR_RECORD& list, uint16_t) { EmptyItems(list); }

void NewCodeRecord(EXPR_RECORD& list) {
  // 65535 stays unused (it means "none" in a 16-bit field), so that every loop over a list's
  // records with a 16-bit index ends.
  if (list.Count >= UINT16_MAX - 1) throw IrError(kErrLimit, "code list");
  // The limit is checked before anything changes, so a refused append leaves the list as it was.
  ++list.Count;
  if (list.Count > list.HighWater) list.HighWater = list.Count;
  // The last valid index is size - 1, so record 64 makes a list of 64 slots grow to 128. A list
  // that was never initialised has size 0 and gets kFirstItems.
  if (list.Count >= list.Items.size())
    list.Items.resize(std::min(std::max(2 * list.Items.size(), kFirstItems), kMostItems));
  // The slot may still hold a record that was removed or cut off earlier.
  list.Items[list.Count] = CODE_RECORD{};
}

// Lowers Count only. The old contents stay in the slot until it is handed out again or the list is
// emptied, and HighWater still covers it.
void RemoveLastRecord(EXPR_RECORD& list) {
  if (list.Count > 0) --list.Count;
}

void EmitMove(EXPR_RECORD& list, const OPERAND& dest, const OPERAND& src) {
  NewCodeRecord(list);
  CODE_RECORD& r = list.Last();
  r.Op = kMove;
  r.Dest = dest;
  r.Src1 = src;
}

// The operand is both source and destination, so the operation works in place.
void EmitUnaryOp(EXPR_RECORD& list, uint8_t op, const OPERAND& operand) {
  NewCodeRecord(list);
  CODE_RECORD& r = list.Last();
  r.Op = op;
  r.Dest = operand;
  r.Src1 = operand;
}

void EmitBinaryOp(EXPR_RECORD& list, uint8_t op, const OPERAND& dest, const OPERAND& src1,
                  const OPERAND& src2) {
  NewCodeRecord(list);
  CODE_RECORD& r = list.Last();
  r.Op = op;
  r.Dest = dest;
  r.Src1 = src1;
  r.Src2 = src2;
}

namespace {
// Puts the instruction id in Src1 and leaves Dest empty; callers put the instruction's operand in
// Src2.
CODE_RECORD& NewMachCode(EXPR_RECORD& list, uint8_t instr) {
  NewCodeRecord(list);
  CODE_RECORD& r = list.Last();
  r.Op = kMachCode;
  r.Src1 = NewOpConst8(instr);
  return r;
}
}  // namespace

// Values above 127 mean a bit address: the low 7 bits are the bit number counted from the
// operand's first byte, and BitNo gets the mark. 159 gives 31, which is bit 7 of byte 3.
void EmitInstr(EXPR_RECORD& list, uint8_t instr, uint8_t kind, uint16_t value,
               uint16_t offset_or_bit) {
  CODE_RECORD& r = NewMachCode(list, instr);
  r.Src2.Kind = kind;
  r.Src2.Value = value;
  r.Src2.Offset = offset_or_bit & 127;
  if (offset_or_bit > 127) r.Src2.BitNo = kBitAddressMark;
}

// Here flag_source decides on the bit address, not the offset itself. Offset 300 with flag 5 stays
// 300; offset 130 with flag 200 becomes bit 2 with the mark.
void EmitInstrMasked(EXPR_RECORD& list, uint8_t instr, uint8_t kind, uint16_t value,
                     uint16_t offset_or_bit, uint16_t flag_source) {
  CODE_RECORD& r = NewMachCode(list, instr);
  r.Src2.Kind = kind;
  r.Src2.Value = value;
  r.Src2.Offset = offset_or_bit;
  if (flag_source > 127) {
    r.Src2.Offset = offset_or_bit & 127;
    r.Src2.BitNo = kBitAddressMark;
  }
}

void EmitInstrOp(EXPR_RECORD& list, uint8_t instr, const OPERAND& operand) {
  NewMachCode(list, instr).Src2 = operand;
}

void EmitBitInstr(EXPR_RECORD& list, uint8_t instr, const OPERAND& operand, uint8_t bit) {
  CODE_RECORD& r = NewMachCode(list, instr);
  r.Src2 = operand;
  // Turns byte offset and bit into one bit number: byte 2, bit 3 gives 2 * 8 + 3 = 19.
  r.Src2.Offset = static_cast<uint16_t>(operand.Offset * 8 + bit);
  r.Src2.BitNo = kBitAddressMark;
}

void EmitGoto(EXPR_RECORD& list, uint16_t label) {
  NewMachCode(list, kInstrGotoLabel).Src2 = NewOpLabel(label);
}

void EmitCGen(EXPR_RECORD& list, uint32_t code, uint32_t argument) {
  NewCodeRecord(list);
  CODE_RECORD& r = list.Last();
  r.Op = kCGen;
  r.Src1 = NewOpConst8(code & 0xFFFF);
  r.Src2 = NewOpConst8(argument & 0xFFFF);
}

void PushWResult(EXPR_RECORD& list, uint16_t type) {
  NewCodeRecord(list);
  list.Last().Dest = NewOpWTyped(type);
}

void PushLastResult(EXPR_RECORD& list) {
  // Copied before the append, because growing the list can move its records and a reference to the
  // old one would no longer be valid.
  OPERAND previous = list.Count > 0 ? list.Last().Dest : NewOpNone();
  NewCodeRecord(list);
  list.Last().Dest = previous;
}

void SetRecordLabel(EXPR_RECORD& list, uint16_t label) {
  if (list.Count > 0) list.Last().Label = label;
}

void SetConstOperand(EXPR_RECORD& list, uint8_t slot, int32_t value, uint16_t type) {
  // An empty list has no record to change, so the constant goes into Dest of a new one whichever
  // slot was asked for.
  if (slot == 3 || list.Count == 0) {
    NewCodeRecord(list);
    slot = 0;
  }
  // The two tests run in this order so that a Byte can widen twice: 70000 goes from Byte to Word
  // to DWord. Negative values and types other than Byte and Word keep their type.
  if (type == kTypeByte && value > 255) type = kTypeWord;
  if (type == kTypeWord && value > 65535) type = kTypeDWord;
  CODE_RECORD& r = list.Last();
  OPERAND& op = slot == 0 ? r.Dest : slot == 1 ? r.Src1 : r.Src2;
  op.Kind = kOpConst;
  op.VType = type;
  op.Value = static_cast<uint32_t>(value);
  op.Offset = 0;
  op.BitNo = 0;
}

uint16_t LabelCounter::NewLabel() {
  // Thrown before the increment, so the counter stays at the limit and later requests fail as
  // well.
  if (next_ >= kLabelLimit) throw IrError(kErrLimit, "labels");
  return static_cast<uint16_t>(next_++);
}

}  // namespace jx::ir
