// The intermediate-code services of one compiler, answered by its compile context: the target
// float format, functions used as values and user memory spaces through the identifier table,
// library routine names through the name table and the function table.
//
// Library calls go to the built-in library's call mechanism, float conversions to the float
// routines' generator. Without them (a unit test's set-up) a call fails with an internal error
// naming the routine, so a program that needs them is refused rather than given code that
// calls nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "compiler/builtins/float/jx_float_routines.h"
#include "compiler/builtins/library/jx_library_calls.h"
#include "compiler/codegen/ir/jx_ir_env.h"
#include "compiler/frontend/context/jx_context.h"

namespace jx::driver {

class ContextIrServices : public ir::IrServices {
 public:
  // LIBRARY (null: none) makes the library calls.
  explicit ContextIrServices(fe::CompileContext& ctx, builtins::LibraryCalls* library = nullptr)
      : ctx_(ctx), library_(library) {}

  // The generator of the integer/float conversion routines (null: none).
  void SetFloatRoutines(builtins::FloatRoutines* routines) { float_routines_ = routines; }

  uint32_t RealToPicFloat(double value) override;
  double PicFloatToReal(uint32_t bits) override;
  bool FunctionMatchesPointer(uint16_t name_id, uint16_t pointer_type) override;
  uint16_t TakeFunctionAddress(uint16_t name_id) override;
  uint16_t MakeIntToFloatRoutine(bool is_signed, ir::Status& status) override;
  uint16_t MakeLongToFloatRoutine(bool is_signed, ir::Status& status) override;
  uint16_t MakeFloatToIntRoutine(bool is_signed, ir::Status& status) override;
  uint16_t MakeFloatToLongRoutine(bool is_signed, ir::Status& status) override;
  void EmitLibraryCall(ir::EXPR_RECORD& list, uint16_t routine, const ir::OPERAND& argument,
                       const ir::OPERAND& second, const ir::OPERAND& result,
                       ir::Status& status) override;
  TypemodRoutine GetTypemodFunction(uint8_t space, bool for_read) override;
  // "@", or what PREFIX says: inside an #org block the library routines get copies of their own.
  std::string LibraryNamePrefix() override { return library_prefix_ ? library_prefix_() : std::string("@"); }
  void SetLibraryNamePrefix(std::function<std::string()> prefix) { library_prefix_ = std::move(prefix); }
  uint16_t InternNewName(const std::string& name, bool& is_new) override;
  void AddFunctionIdentifier(uint16_t name_id) override;
  uint16_t LibraryLine() override { return library_ ? library_->LibraryLine() : 0; }

 private:
  uint16_t MissingRoutine(const char* name, ir::Status& status);

  fe::CompileContext& ctx_;
  builtins::LibraryCalls* library_;
  builtins::FloatRoutines* float_routines_ = nullptr;
  std::function<std::string()> library_prefix_;
};

}  // namespace jx::driver
