// Float operations of expressions made calls of the float routines: an integer operand is
// converted first (a constant at compile time, anything else by the integer-to-float
// routine), then the add, compare, multiply or divide routine is called with both operands.
// The value is left as the last record: a float in W (0x1001..0x1004) for + - * /, a
// condition on STATUS for the comparisons.
#pragma once

#include "compiler/builtins/float/jx_float_routines.h"
#include "compiler/codegen/ir/jx_ir_env.h"

namespace jx::builtins {

class FloatOperations {
 public:
  FloatOperations(FloatRoutines& routines, LibraryCalls& calls, const jx::ir::IrEnv& env)
      : routines_(routines), calls_(calls), env_(env) {}

  // The last record of CODE is a MUL, ADD, DIV, SUB, <, <=, == or <> record with a float
  // operand. Any other operator, or an operand that is neither a number nor a float (a
  // pointer, a bit), sets status 1 ("Floating point numbers not supported for this
  // operation").
  void GenFloatOperation(jx::ir::EXPR_RECORD& code, jx::ir::Status& status);

  FloatRoutines& Routines() { return routines_; }

 private:
  // The value of an integer constant as a float constant.
  jx::ir::OPERAND FloatConstant(const jx::ir::OPERAND& value) const;
  // Appends the call that converts the integer VALUE into a float in W.
  void ConvertToFloat(jx::ir::EXPR_RECORD& code, const jx::ir::OPERAND& value,
                      jx::ir::Status& status);
  // While the list's FSR0 mark is set, FSR0 is saved in a scratch run (returned; 0: none).
  uint8_t SaveFsr0BeforeCall(jx::ir::EXPR_RECORD& code, jx::ir::Status& status);
  void RestoreFsr0AfterCall(jx::ir::EXPR_RECORD& code, uint8_t saved);
  // Condition records on STATUS after the compare routine's call.
  void AppendCondition(jx::ir::EXPR_RECORD& code, uint8_t op);

  FloatRoutines& routines_;
  LibraryCalls& calls_;
  const jx::ir::IrEnv& env_;
};

}  // namespace jx::builtins
