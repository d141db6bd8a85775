// The library generators the expression parser and the statement compiler call: integer
// multiply and divide through their runtime routines, block copies through the memory
// built-ins, table routines defined in the function table. Float operations and string
// arguments keep their plain stand-in forms until their generators land.
#pragma once

#include <string>

#include "compiler/builtins/library/jx_library_calls.h"
#include "compiler/builtins/library/jx_muldiv.h"
#include "compiler/builtins/memory/jx_memcpy.h"
#include "compiler/builtins/table/jx_builtins_table.h"

namespace jx::builtins {

class LibraryRoutineGenerators : public LibraryGenerators {
 public:
  LibraryRoutineGenerators(LibraryCalls& calls, const jx::ir::IrEnv& env, MulDivDevice device,
                           MemoryServices memory)
      : calls_(calls), muldiv_(calls, env, std::move(device)), memory_(std::move(memory)) {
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

 private:
  LibraryCalls& calls_;
  IntMulDiv muldiv_;
  MemoryServices memory_;
  StandInGenerators plain_;
};

}  // namespace jx::builtins
