// The library generators the expression parser and the statement compiler call: integer
// multiply and divide through their runtime routines, float operations through the float
// routines' generator it is given, block copies through the memory built-ins, table routines
// defined in the function table. A string given to a one-Byte-parameter function is printed
// through the string output generator it is given (the plain stand-in call without one).
#pragma once

#include <functional>
#include <string>

#include "compiler/builtins/library/jx_library_calls.h"
#include "compiler/builtins/library/jx_muldiv.h"
#include "compiler/builtins/memory/jx_memcpy.h"
#include "compiler/builtins/table/jx_builtins_table.h"

namespace jx::builtins {

// Turns the last record, a float operation, into the float routines' call.
using FloatOperationGenerator = std::function<void(EXPR_RECORD& list, Status& status)>;

// Appends the code that prints ARGUMENT, a string, character by character through ROUTINE.
using StringOutputGenerator = std::function<void(EXPR_RECORD& list, uint16_t routine,
                                                 const OPERAND& argument, Status& status)>;

class LibraryRoutineGenerators : public LibraryGenerators {
 public:
  // Without FLOAT_OPERATION every float operation is refused (status 1).
  LibraryRoutineGenerators(LibraryCalls& calls, const jx::ir::IrEnv& env, MulDivDevice device,
                           MemoryServices memory, FloatOperationGenerator float_operation = {})
      : calls_(calls),
        muldiv_(calls, env, std::move(device)),
        memory_(std::move(memory)),
        float_operation_(std::move(float_operation)) {
    plain_.labels = &env.labels;
  }

  void GenFloatOperation(EXPR_RECORD& list, Status& status) override;
  void GenIntMulDiv(EXPR_RECORD& list, Status& status) override;
  void BuiltinMemcpy(EXPR_RECORD& list, const OPERAND& destination, const OPERAND& source,
                     const OPERAND& count, Status& status) override;
  void EmitStringArgument(EXPR_RECORD& list, uint16_t routine, const OPERAND& argument,
                          Status& status, uint8_t argument_number) override;
  void DefineRoutineFromCode(const std::string& name, const EXPR_RECORD& code) override;

  IntMulDiv& MulDiv() { return muldiv_; }
  void SetStringOutput(StringOutputGenerator string_output) {
    string_output_ = std::move(string_output);
  }

 private:
  LibraryCalls& calls_;
  IntMulDiv muldiv_;
  MemoryServices memory_;
  FloatOperationGenerator float_operation_;
  StringOutputGenerator string_output_;
  StandInGenerators plain_;
};

}  // namespace jx::builtins
