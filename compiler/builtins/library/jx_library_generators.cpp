/*
 * Passes each request of the expression parser and statement compiler on to the object that does
 * the work, with the optional float and string generators consulted at the time of the call.
 */
#include "compiler/builtins/library/jx_library_generators.h"

namespace jx::builtins {

void LibraryRoutineGenerators::GenFloatOperation(EXPR_RECORD& list, Status& status) {
  if (!status.ok()) return;
  // An empty generator turns the operation into an error on the caller's status and leaves the
  // list unchanged.
  if (float_operation_) float_operation_(list, status);
  else status.Set(jx::ir::kErrFloatNotSupported);
}

void LibraryRoutineGenerators::GenIntMulDiv(EXPR_RECORD& list, Status& status) {
  muldiv_.GenIntMulDiv(list, status);
}

void LibraryRoutineGenerators::BuiltinMemcpy(EXPR_RECORD& list, const OPERAND& destination,
                                             const OPERAND& source, const OPERAND& count,
                                             Status& status) {
  GenBuiltinMemcpy(memory_, list, destination, source, count, status);
}

void LibraryRoutineGenerators::EmitStringArgument(EXPR_RECORD& list, uint16_t routine,
                                                  const OPERAND& argument, Status& status,
                                                  uint8_t argument_number) {
  if (!status.ok()) return;
  // The string generator is looked up on each call, so one set after construction takes effect
  // from then on. It is not given the argument number; only the fallback uses that.
  if (string_output_) {
    string_output_(list, routine, argument, status);
    return;
  }
  plain_.EmitStringArgument(list, routine, argument, status, argument_number);
}

void LibraryRoutineGenerators::DefineRoutineFromCode(const std::string& name,
                                                     const EXPR_RECORD& code) {
  calls_.DefineRoutineFromCode(name, code);
}

}  // namespace jx::builtins
