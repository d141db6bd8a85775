// Inside of the statement compiler, shared by its files: statements (jx_stmt.cpp) and the
// switch statement (jx_stmt_switch.cpp).
#pragma once

#include <cstdint>

#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::fe {

inline constexpr uint8_t kErrExpectParen = 40;  // "Expecting a ("

// An empty expression list, ready for records.
inline jx::ir::EXPR_RECORD NewList() {
  jx::ir::EXPR_RECORD list;
  jx::ir::InitExprRecord(list);
  return list;
}

}  // namespace jx::fe
