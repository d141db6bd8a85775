/*
 * Emits the counter part of a byte loop: choosing its width, loading it, jumping past the loop for
 * a zero count and closing the loop. A caller gets the form from CountFormOf and hands the same
 * form to the other steps: TakeCountFromW while W is still intact, StoreCount, its own labelled
 * loop body, then CloseCountLoop. For kNone these steps emit nothing, so the body runs once.
 */
#include "compiler/builtins/memory/jx_copy_loop.h"

#include "compiler/builtins/memory/jx_memory_registers.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;

namespace {

// Counter start values of a constant count of 2 .. 65536 in the 16-bit form.
uint32_t WordCounterStart(uint32_t n) {
  // 600 is 0x258: low 88, high 2 + 1 = 3, giving 88 + 2 * 256 turns. 65536 gives 0 and 0, since
  // the mask cuts 256 to 0.
  const uint32_t low = n & 0xFF;
  const uint32_t high = ((n >> 8) + (low != 0 ? 1 : 0)) & 0xFF;
  return high << 8 | low;
}

}  // namespace

CountForm CountFormOf(const OPERAND& count, uint8_t count_bytes) {
  if (count.Kind == kOpConst) {
    // 256 still fits one byte, as a start of 0 makes 256 turns.
    if (count.Value == 1) return CountForm::kNone;
    return count.Value > 256 ? CountForm::kWord : CountForm::kByte;
  }
  return count_bytes >= 2 ? CountForm::kWord : CountForm::kByte;
}

OPERAND TakeCountFromW(EXPR_RECORD& list, const OPERAND& count, CountForm form) {
  if (count.Kind != kOpW || form == CountForm::kNone) return count;
  const OPERAND counter =
      NewOpAddrTyped(kCountLow, form == CountForm::kWord ? kTypeWord : kTypeByte);
  OPERAND in_w = count;
  in_w.VType = counter.VType;
  EmitMove(list, counter, in_w);
  return counter;
}

void EmitSkipUnlessZero(EXPR_RECORD& list) {
  EmitBitInstr(list, op::BTFSC, NewOpAddr8(kStatus), kZeroBit);
}

void StoreCount(EXPR_RECORD& list, const OPERAND& count, CountForm form, uint16_t end_label) {
  const OPERAND low = NewOpAddr8(kCountLow);
  const OPERAND high = NewOpAddr8(kCountHigh);
  if (form == CountForm::kNone) return;
  if (count.Kind == kOpConst) {
    if (form == CountForm::kWord) {
      EmitMove(list, NewOpAddr16(kCountLow), NewOpConst16(WordCounterStart(count.Value)));
    } else {
      EmitMove(list, low, count);
      // Without this jump a constant 0 would run 256 times.
      if (count.Value == 0) EmitGoto(list, end_label);
    }
    return;
  }
  if (form == CountForm::kByte) {
    // MOVF sets Z, so a count of 0 jumps past the loop. A one-bit count is loaded with MOVLW,
    // which does not: IORLW 0 tests it.
    EmitMove(list, NewOpW(), count);
    if (count.VType == kTypeBit) EmitInstr(list, op::IORLW, kOpConst, 0, 0);
    EmitInstrOp(list, op::MOVWF, low);
    EmitSkipUnlessZero(list);
    EmitGoto(list, end_label);
    return;
  }
  EmitMove(list, NewOpAddr16(kCountLow), count);
  // The OR of both bytes is zero only for a count of 0.
  EmitInstrOp(list, op::MOVF_W, low);
  EmitInstrOp(list, op::IORWF_W, high);
  EmitSkipUnlessZero(list);
  EmitGoto(list, end_label);
  // A low byte of 0 already stands for one run of 256.
  EmitInstrOp(list, op::MOVF_F, low);
  EmitBitInstr(list, op::BTFSS, NewOpAddr8(kStatus), kZeroBit);
  EmitInstrOp(list, op::INCF_F, high);
}

void CloseCountLoop(EXPR_RECORD& list, CountForm form, uint16_t loop_label) {
  if (form == CountForm::kNone) return;
  // DECFSZ skips the GOTO when the byte reaches 0. The low byte is then 0, so each further turn of
  // the high byte adds 256.
  EmitInstrOp(list, op::DECFSZ_F, NewOpAddr8(kCountLow));
  EmitGoto(list, loop_label);
  if (form == CountForm::kWord) {
    EmitInstrOp(list, op::DECFSZ_F, NewOpAddr8(kCountHigh));
    EmitGoto(list, loop_label);
  }
}

}  // namespace jx::builtins
