// What the value, conversion and indirect-access routines need from the rest of the compiler:
// the identifier table (function addresses, user memory spaces, library routine names), the
// built-in library (float routines and library calls), the target float format, and the
// label counter, type facts and core registers of the compile.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::ir {

class ProcTable;

class IrServices {
 public:
  virtual ~IrServices() = default;

  // Target float layout <-> host reals.
  virtual uint32_t RealToPicFloat(double value) = 0;
  virtual double PicFloatToReal(uint32_t bits) = 0;

  // Function names used as values: whether the function fits the function-pointer type, and
  // its entry label (the address is marked as taken).
  virtual bool FunctionMatchesPointer(uint16_t name_id, uint16_t pointer_type) = 0;
  virtual uint16_t TakeFunctionAddress(uint16_t name_id) = 0;

  // Float routines of the built-in library, generated on first use; each returns the
  // routine's name index.
  virtual uint16_t MakeIntToFloatRoutine(bool is_signed, Status& status) = 0;
  virtual uint16_t MakeLongToFloatRoutine(bool is_signed, Status& status) = 0;
  virtual uint16_t MakeFloatToIntRoutine(bool is_signed, Status& status) = 0;
  virtual uint16_t MakeFloatToLongRoutine(bool is_signed, Status& status) = 0;
  // Appends a call of a library routine: FUNCTION, a plain record per present argument
  // (kind 0 = absent), End Func, then the result move or a plain W record.
  virtual void EmitLibraryCall(EXPR_RECORD& list, uint16_t routine, const OPERAND& argument,
                               const OPERAND& second, const OPERAND& result,
                               Status& status) = 0;

  // User memory spaces: the read or write routine of space INDEX. function_ref is what the
  // FUNCTION record carries in Src2.Value.
  struct TypemodRoutine {
    uint16_t name_id = 0;
    uint16_t function_ref = 0;  // the routine's identifier, as a call names its callee
  };
  virtual TypemodRoutine GetTypemodFunction(uint8_t space, bool for_read) = 0;

  // Library routine names: the prefix ("@" or "@@"), interning, and declaring the name as a
  // library function without parameters.
  virtual std::string LibraryNamePrefix() = 0;
  virtual uint16_t InternNewName(const std::string& name, bool& is_new) = 0;
  virtual void AddFunctionIdentifier(uint16_t name_id) = 0;
  // The source line the library's routines are listed under (the #DEVICE that chose the part),
  // so a routine made for a statement is not taken for that statement's own code; 0: the
  // current line.
  virtual uint16_t LibraryLine() = 0;
};

struct IrEnv {
  const TypeFacts& types;
  IrServices& services;
  LabelCounter& labels;
  CoreRegisters regs = CoreRegisters::Core16();
  ProcTable* procs = nullptr;  // needed only to define generated routines
};

}  // namespace jx::ir
