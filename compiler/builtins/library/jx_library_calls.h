// Library routines of one compile: their names (each generated once per compile, however often
// it is called), their definition in the function table, and the call records that reach them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::fe {
struct CompileContext;
}  // namespace jx::fe

namespace jx::builtins {

// Errors of a call of a routine that is missing.
inline constexpr uint8_t kErrNoRoutine = 117;       // "STDOUT not defined (may be missing #USE RS232)"
inline constexpr uint8_t kErrNotAFunction = 44;     // "Expecting function name"

class LibraryCalls {
 public:
  explicit LibraryCalls(jx::fe::CompileContext& ctx) : ctx_(ctx) {}

  // Compile set-up: no library line yet.
  void ResetForCompile() { library_line_ = 0; }
  // The source line generated routines are attributed to (set when a device is selected; 0
  // means the current line).
  void SetLibraryLine(uint16_t line) { library_line_ = line; }
  uint16_t LibraryLine() const { return library_line_; }

  // The name id of NAME; IS_NEW is true when the name was not known before (it is interned
  // then). A generator generates its routine only for a new name.
  uint16_t InternNewName(const std::string& name, bool& is_new);

  // Appends a call of ROUTINE: a FUNCTION record, one argument record for each of FIRST and
  // SECOND that is present (kind 0 = absent), End Func, then the result: a move of pseudo
  // register 0x1002 into RESULT (typed as RESULT), a plain W record when RESULT is absent, or
  // nothing when RESULT is 0x1002 itself.
  void EmitLibraryCall(jx::ir::EXPR_RECORD& code, uint16_t routine, const jx::ir::OPERAND& first,
                       const jx::ir::OPERAND& second, const jx::ir::OPERAND& result,
                       jx::ir::Status& status);

  // Makes a finished code list a table routine of the function table under NAME (letters A-Z
  // lower-cased): a jump table of the function being compiled when the name contains "goto",
  // else a constant table.
  void DefineRoutineFromCode(const std::string& name, const jx::ir::EXPR_RECORD& code);

  // Declares NAME_ID a library routine returning a byte, with PARAM_COUNT parameters of
  // PARAM_TYPE; returns the routine's identifier (its parameters follow it).
  uint16_t DeclareRoutine(uint16_t name_id, uint8_t param_count, uint16_t param_type);
  // Defines the routine NAME_ID from CODE; RAM_CODE gives the size of its parameters. Errors of
  // the definition (a duplicate name) are not the caller's.
  void DefineRoutine(uint16_t name_id, uint8_t ram_code, const jx::ir::EXPR_RECORD& code);

  jx::fe::CompileContext& Context() { return ctx_; }

  // The serial library's inline transmit: given a call of ROUTINE with FIRST, it appends the
  // inline form and returns true when ROUTINE is the current stream's inline transmit.
  using InlineOutput = std::function<bool(jx::ir::EXPR_RECORD& code, uint16_t routine,
                                          const jx::ir::OPERAND& first)>;
  void SetInlineOutput(InlineOutput inline_output) { inline_output_ = std::move(inline_output); }

 private:
  jx::fe::CompileContext& ctx_;
  uint16_t library_line_ = 0;
  InlineOutput inline_output_;
};

}  // namespace jx::builtins
