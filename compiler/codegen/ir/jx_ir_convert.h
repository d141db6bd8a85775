// Conversion of the last result of a code list to another value type.
#pragma once

#include <cstdint>

#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_env.h"

namespace jx::ir {

// Converts the last result to TYPE; FP_TYPE is the function-pointer type a function name
// must match. Errors 90 (constant out of range, with the range text), 103, 104 and those of
// MakeRValue.
void ConvertExprType(const IrEnv& env, EXPR_RECORD& list, uint16_t type, uint16_t fp_type,
                     Status& status);

}  // namespace jx::ir
