// Shorter forms of the same meaning for a function's code before it is translated, for the
// optimizer levels above 0 (level 0 translates the code as the front end wrote it):
// - a test of one bit of a wider variable (x & 0x8000 as a condition) becomes a test of that
//   bit, as a byte's already is;
// - a shift into a temporary that a logic operation with a constant then stores back into the
//   shifted variable (crc = (crc << 1) ^ 0x1021) shifts the variable in place;
// - a loop tested at its top with a jump back at the end of every pass is tested at its bottom:
//   the test moves behind the body and jumps back while it holds, and the loop is entered by a
//   jump to the test (none when the counter's start value already passes it).
#pragma once

#include <vector>

#include "compiler/codegen/ir/jx_ir_code.h"

namespace jx::ir {

// CODE holds the records from index 1 (element 0 is not used); records may be removed and moved.
void ShortenFunctionCode(std::vector<CODE_RECORD>& code);

// The three rewrites one by one (ShortenFunctionCode runs them in this order).
void ShortenBitConditions(std::vector<CODE_RECORD>& code);
void ShiftInPlace(std::vector<CODE_RECORD>& code);
void TestLoopsAtTheBottom(std::vector<CODE_RECORD>& code);

}  // namespace jx::ir
