// The byte counter shared by the copy and fill loops of the 16-bit core.
//
// A count lives in pseudo register 0x1002 (one byte) or 0x1002/0x1003 (low, high). The loop
// body runs once, then DECFSZ steps the counter down; a byte that starts at 0 gives 256 turns.
// A 16-bit count n starts with low = n mod 256 and high = n div 256, plus one when low is not 0,
// so that the low byte's first run and the high byte's further runs of 256 add up to n.
#pragma once

#include <cstdint>

#include "compiler/codegen/ir/jx_ir_code.h"

namespace jx::builtins {

enum class CountForm : uint8_t {
  kNone,    // a constant 1: no counter and no loop
  kByte,    // one counter byte in 0x1002
  kWord,    // low byte in 0x1002, high byte in 0x1003
};

inline constexpr uint16_t kCountLow = jx::ir::kPseudo2;
inline constexpr uint16_t kCountHigh = jx::ir::kPseudo3;
// The largest count a 16-bit counter holds (a high byte of 0 turns 256 times).
inline constexpr uint32_t kMaxCount = 65536;

// The form a count needs: a constant by its value, a variable by its width.
CountForm CountFormOf(const jx::ir::OPERAND& count, uint8_t count_bytes);

// A count held in W is stored into the counter at once, before W is needed for anything else;
// the counter then stands for the count. Any other count is returned as it is.
jx::ir::OPERAND TakeCountFromW(jx::ir::EXPR_RECORD& list, const jx::ir::OPERAND& count,
                               CountForm form);

// Appends the store of COUNT into the counter and the jump to END_LABEL for a count of 0.
// A count must not be in W (callers store such a count into the counter first).
void StoreCount(jx::ir::EXPR_RECORD& list, const jx::ir::OPERAND& count, CountForm form,
                uint16_t end_label);

// Appends DECFSZ / GOTO loop for each counter byte of the form.
void CloseCountLoop(jx::ir::EXPR_RECORD& list, CountForm form, uint16_t loop_label);

// Appends BTFSC STATUS,Z (skips the next instruction unless the last result was zero).
void EmitSkipUnlessZero(jx::ir::EXPR_RECORD& list);

}  // namespace jx::builtins
