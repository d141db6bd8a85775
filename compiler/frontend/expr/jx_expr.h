// The expression parser: turns the tokens of a C expression into intermediate code appended to
// a code list, folding what is constant while it parses. One recursive-descent routine per
// precedence level (comma, assignment, conditional, ||, &&, |, ^, &, equality, relational,
// shift, additive, multiplicative, unary, postfix).
//
// Results follow the code-list convention: the last record describes the value (a plain
// record whose Dest is the value, an operation record, or a BIT TEST / NOT BIT TST condition).
// Every entry point takes a status byte (169 = no error) and does nothing once it is not 169;
// the first error of an expression is the one left for the caller to report, with its detail
// text in the compile's diagnostics. Warnings are reported at once and never change the status.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "compiler/builtins/table/jx_builtins_table.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_env.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/ids/jx_ids.h"

namespace jx::fe {

// Parser state that lives for one compile. The owner of the compile state keeps one and calls
// ResetForCompile from compile set-up.
struct ExprState {
  bool BitwiseOpSeen = false;
  bool ShiftOpSeen = false;
  bool AssignmentSeen = false;
  bool SideEffectSeen = false;
  bool ConstExpressionMode = false;
  // Type of the target of the last assignment parsed (kept between expressions of a compile).
  uint16_t AssignTargetType = 0;
  bool RelationalDisabled = false;
  // The address of x has type pointer-to-Byte (set per compile; #TYPE "&!=*INT" clears it).
  bool AddressOfIsBytePointer = true;
  // Texts of the string literals of this compile, by their table number (for sizeof).
  std::unordered_map<uint32_t, std::string> StringTexts;

  void ResetForCompile() { *this = ExprState{}; }
};

// A label definition met where an expression statement (or an assembler operand) starts:
// "name:" leaves a Lab record of the name in the list, takes the ':' and is reported here.
struct ExprLabel {
  bool defined = false;
  uint16_t name_id = 0;
};

// Services of units built elsewhere that the parser asks. Unbound members have the stand-in
// given at each.
struct ExprHooks {
  // Bit address of the interrupt enable that a ROM table read masks. Unbound: 32663 (INTCON.7).
  std::function<uint16_t()> gie_bit_address;
  // Why the part's data memory does not hold ADDRESS (the error detail), empty when it does: a
  // constant address dereferenced must name a register of the part. Unbound: every address.
  std::function<std::string(uint64_t address)> data_address_refused;
  // Why an object of COUNT bytes at the constant address FIRST cannot be reached there (the
  // error detail: a byte the part lacks, or bytes that run past a bank's end on a core that
  // reaches an object under one bank selection), empty when it can. Unbound: each byte is
  // asked of data_address_refused.
  std::function<std::string(uint64_t first, uint64_t count)> data_object_refused;
};

class ExprParser {
 public:
  // ENV's procs (the function table), when set, answers the constant-table queries and the
  // function index of generated calls.
  ExprParser(CompileContext& ctx, IdsTable& ids, Declarations& decl, const jx::ir::IrEnv& env,
             jx::builtins::BuiltinTable& builtins, jx::builtins::LibraryGenerators& generators,
             ExprState& state, ExprHooks hooks = {});
  ~ExprParser();
  ExprParser(const ExprParser&) = delete;
  ExprParser& operator=(const ExprParser&) = delete;

  // ---- Entry points. The first three start LIST afresh; the others use a list of their own.

  // RETURN value, SWITCH selector: a comma expression made a value, converted to WANTED_TYPE
  // (0 = keep its type).
  void ParseValueExpression(jx::ir::EXPR_RECORD& list, uint16_t wanted_type, uint8_t& status);
  // Expression statements, FOR init and step. With LABEL given, "name:" at the start defines a
  // label (reported there); without it the name is an ordinary operand.
  void ParseExpressionStatement(jx::ir::EXPR_RECORD& list, uint8_t& status,
                                ExprLabel* label = nullptr);
  // IF, WHILE, DO, FOR: the condition left in LIST. BARE: no parentheses around it (FOR).
  void ParseCondition(jx::ir::EXPR_RECORD& list, bool bare, uint8_t& status);
  // Array sizes, CASE labels, enum values, directive arguments.
  int32_t ParseConstantExpression(uint8_t& status);
  // A constant, or the address of a variable plus a constant (IS_ADDRESS, OFFSET).
  int32_t ParseConstantOrAddress(bool& is_address, uint16_t& offset, uint8_t& status);
  // A float initialiser: the value in the target's 32-bit float layout.
  uint32_t ParseFloatConstant(uint8_t& status);
  // An operand that must be a constant, a variable or a variable's address.
  void ParseConstantOperand(jx::ir::OPERAND& operand, uint8_t& status);
  // Why the part's data memory does not hold the register ADDRESS (the detail of error 90),
  // empty when it does.
  std::string DataAddressRefused(uint64_t address) const;
  // An inline-assembler operand (postfix level only). With LABEL given, "name:" defines a label.
  void ParseAsmOperand(jx::ir::OPERAND& operand, uint8_t& status, ExprLabel* label = nullptr);
  // Set around the angle-bracket list of a TYPEMOD declaration.
  void SetRelationalDisabled(bool disabled);

  // ---- For the built-in generators.

  // Appends the call of the ROM constant table "@const<n>" that reads the byte indexed by W.
  void EmitConstTableCall(jx::ir::EXPR_RECORD& list, uint32_t n);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace jx::fe
