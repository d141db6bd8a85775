// Text dump of a code list, written for the compiler's debugging directive.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "compiler/codegen/ir/jx_ir_code.h"

namespace jx::ir {

// The operation text of a CODE_OP ("???" for 43, 45 and any value above 46).
std::string_view CodeOpText(uint8_t op);
// One operand as the dump prints it, without padding.
std::string FormatOperand(const OPERAND& op);
// One record line (label column, operation, three operands, call details), without line end.
std::string FormatCodeRecord(const CODE_RECORD& record);
// The header line and one line per record 1..Count, each ended with EOL.
void DumpExprRecord(std::ostream& out, const EXPR_RECORD& list, std::string_view eol = "\r\n");

}  // namespace jx::ir
