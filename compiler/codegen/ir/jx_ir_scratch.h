// Scratch temporaries: the 32 scratch bytes of a code list, their allocation, and the
// routines that move values into them.
#pragma once

#include <cstdint>

#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::ir {

inline constexpr uint8_t kScratchBytes = 32;

// Bytes a temporary of the type occupies: 2 or 4 when TypeSize is 2 or 4, else 1.
uint8_t TempBytes(const TypeFacts& facts, uint16_t type);
// Index of the first byte of a new temporary; status 42 and result 0 when no run fits.
uint8_t AllocTemp(EXPR_RECORD& list, const TypeFacts& facts, uint16_t type, Status& status);
// Releases exactly the bytes AllocTemp marked for that index and type.
void FreeTemp(EXPR_RECORD& list, const TypeFacts& facts, uint8_t index, uint16_t type);
// The same for a run of COUNT bytes (a structure's buffer).
uint8_t AllocTempBytes(EXPR_RECORD& list, uint16_t count, Status& status);
void FreeTempBytes(EXPR_RECORD& list, uint8_t index, uint16_t count);
uint8_t HighestTempInUse(const EXPR_RECORD& list);
// Reserves one more scratch byte for a 4-byte operation (CGEN code 2). A failed allocation
// sets status 42 and adds no record.
void EmitCGenScratch32(EXPR_RECORD& list, const TypeFacts& facts, uint16_t type_a,
                       uint16_t type_b, Status& status);
// Saves OPERAND into a new temporary with a MOVE placed before the last record; OPERAND then
// names the temporary. A failed allocation sets status 42 and changes nothing.
void SpillBeforeLast(EXPR_RECORD& list, const TypeFacts& facts, OPERAND& operand,
                     Status& status);
// Makes the last result a temporary of the type. A failed allocation sets status 42 and
// changes nothing.
void SpillResultToTemp(EXPR_RECORD& list, const TypeFacts& facts, uint16_t type, Status& status);

}  // namespace jx::ir
