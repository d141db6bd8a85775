// Values, conditions and operand descriptors: turning the last result of a code list into a
// value, a condition, or an operand taken off the list for a binary operation or assignment.
#pragma once

#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_env.h"

namespace jx::ir {

void MakeRValue(const IrEnv& env, EXPR_RECORD& list, Status& status);
// MakeRValue; a float result gives status 1.
void MakeIntRValue(const IrEnv& env, EXPR_RECORD& list, Status& status);
void MakeCondition(const IrEnv& env, EXPR_RECORD& list, Status& status);
// Turns the condition at the end of the list into the value 0 or 1 in W.
void ConditionToValue(const IrEnv& env, EXPR_RECORD& list);
void SaveResultOperand(const IrEnv& env, EXPR_RECORD& list, VALUE_DESC& descriptor,
                       uint16_t type, Status& status);
void PopOperand(const IrEnv& env, EXPR_RECORD& list, VALUE_DESC& descriptor, Status& status);
void PopShiftOperand(const IrEnv& env, EXPR_RECORD& list, VALUE_DESC& descriptor,
                     Status& status);
void PopLValue(const IrEnv& env, EXPR_RECORD& list, VALUE_DESC& descriptor, Status& status);
void PopCondition(const IrEnv& env, EXPR_RECORD& list, VALUE_DESC& descriptor, Status& status);
void MoveResultToW(EXPR_RECORD& list);
void MoveResultToWFromSrc2(EXPR_RECORD& list);
void FoldAddressOffset(EXPR_RECORD& list);

bool IsLValueResult(const EXPR_RECORD& list);
bool IsConstResult(const EXPR_RECORD& list);
bool IsSimpleResult(const EXPR_RECORD& list);
bool IsConstExpression(const EXPR_RECORD& list);

}  // namespace jx::ir
