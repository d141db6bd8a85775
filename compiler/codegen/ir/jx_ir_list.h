// Operand builders, code-list routines, emitters and the label counter of the intermediate code.
#pragma once

#include <cstdint>

#include "compiler/codegen/ir/jx_ir_code.h"

namespace jx::ir {

// ---- Operand builders (Offset and BitNo 0 unless stated; indexes and addresses are taken
// modulo 65536) ---------------------------------------------------------------------------

OPERAND NewOpW();
OPERAND NewOpWTyped(uint16_t type);
OPERAND NewOpNone();
OPERAND NewOpConstTyped(uint32_t value, uint16_t type);
OPERAND NewOpConst8(uint32_t value);
OPERAND NewOpConst16(uint32_t value);
OPERAND NewOpConst32(uint32_t value);
OPERAND NewOpConstBit(uint32_t value);
OPERAND NewOpAddr8(uint32_t address);
OPERAND NewOpAddr16(uint32_t address);
OPERAND NewOpAddrTyped(uint32_t address, uint16_t type);
OPERAND NewOpVarAddress(uint32_t identifier, uint16_t offset);
OPERAND NewOpVarOffset(uint32_t identifier, uint16_t offset, uint16_t type);
OPERAND NewOpVarTyped(uint32_t identifier, uint16_t type);
OPERAND NewOpVarAddress8(uint32_t identifier);
OPERAND NewOpDynAddress(uint32_t index, uint16_t type);
OPERAND NewOpLabel(uint32_t label);
OPERAND NewOpDyn8(uint32_t index);
OPERAND NewOpDynTyped(uint32_t index, uint16_t type);
inline OPERAND CopyOp(const OPERAND& op) { return op; }
// Byte n (0..3): a Const has its Value divided by 2^(8n) as a signed number; any other kind
// gets Offset + n.
OPERAND OpBytePart(const OPERAND& op, uint8_t n);

// ---- Lists -------------------------------------------------------------------------------

// Count 0, scratch state and IndirectIndex cleared; every record handed out since the last
// emptying is cleared again. A list takes storage as records are handed out, not up front, and
// keeps it when emptied.
void InitExprRecord(EXPR_RECORD& list);
// The same for a function's list. CAPACITY names the list's usual size (2000 records, 700 for
// the 14-bit and 12-bit cores); storage still grows only as records are handed out.
void InitFunctionCode(EXPR_RECORD& list, uint16_t capacity = 2000);
// Appends a cleared record; Items doubles when full. IrError 99 past 65535 records.
void NewCodeRecord(EXPR_RECORD& list);
inline void AddCodeRecord(EXPR_RECORD& list) { NewCodeRecord(list); }
// Removes the last record (Count - 1); nothing on an empty list.
void RemoveLastRecord(EXPR_RECORD& list);

void EmitMove(EXPR_RECORD& list, const OPERAND& dest, const OPERAND& src);
inline void EmitMoveCopy(EXPR_RECORD& list, const OPERAND& dest, const OPERAND& src) {
  EmitMove(list, dest, src);
}
void EmitUnaryOp(EXPR_RECORD& list, uint8_t op, const OPERAND& operand);
void EmitBinaryOp(EXPR_RECORD& list, uint8_t op, const OPERAND& dest, const OPERAND& src1,
                  const OPERAND& src2);
void EmitInstr(EXPR_RECORD& list, uint8_t instr, uint8_t kind, uint16_t value,
               uint16_t offset_or_bit);
void EmitInstrMasked(EXPR_RECORD& list, uint8_t instr, uint8_t kind, uint16_t value,
                     uint16_t offset_or_bit, uint16_t flag_source);
void EmitInstrOp(EXPR_RECORD& list, uint8_t instr, const OPERAND& operand);
void EmitBitInstr(EXPR_RECORD& list, uint8_t instr, const OPERAND& operand, uint8_t bit);
// Instruction id of a GOTO to a label.
inline constexpr uint8_t kInstrGotoLabel = 102;
void EmitGoto(EXPR_RECORD& list, uint16_t label);
void EmitCGen(EXPR_RECORD& list, uint32_t code, uint32_t argument);
void PushWResult(EXPR_RECORD& list, uint16_t type);
void PushLastResult(EXPR_RECORD& list);
void SetRecordLabel(EXPR_RECORD& list, uint16_t label);
// slot 0/1/2 = Dest/Src1/Src2 of record Count; 3 appends a record and uses its Dest.
void SetConstOperand(EXPR_RECORD& list, uint8_t slot, int32_t value, uint16_t type);

// True for a plain record (Op 0).
inline bool IsPlain(const CODE_RECORD& r) { return r.Op == kNop; }

// ---- Labels ------------------------------------------------------------------------------

// Labels from here up are never handed out: the statement compiler keeps 0xFFEE as its spare
// label for exchanging two labels, and the numbers above it stay clear of it.
inline constexpr uint16_t kLabelLimit = 0xFFEE;

// One counter for the whole compilation; 0 means no label and numbers are never reused.
class LabelCounter {
 public:
  void ResetLabelCounter() { next_ = 1; }
  // Returns the counter and then increments it. IrError 99 ("labels") once the counter has
  // reached kLabelLimit, for every user alike.
  uint16_t NewLabel();
  uint16_t Peek() const { return static_cast<uint16_t>(next_); }

 private:
  uint32_t next_ = 1;
};

}  // namespace jx::ir
