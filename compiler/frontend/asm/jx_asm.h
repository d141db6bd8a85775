// The inline assembler: the lines between #ASM and #ENDASM inside a function body. Each
// instruction is checked against the core's instruction table (mnemonic row, operand classes)
// and becomes one Mach Code record per program word the front end knows of; "name:" defines a
// statement label that C goto shares.
//
// While the block is open the lexer delivers mnemonics as mnemonic tokens whose value is the
// row of the instruction table, W and F as the numbers 0 and 1, and ASIS as 0x8010.
//
// CMake target: jx_frontend_asm.
#pragma once

#include <cstdint>

#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/expr/jx_expr.h"
#include "compiler/frontend/ids/jx_ids.h"

namespace jx::fe {

// Token codes and numbers of an #ASM block.
namespace asmtok {
inline constexpr uint8_t kIdent = 41, kNumber = 42, kStar = 57, kMinus = 60, kPlus = 64,
                         kComma = 87, kDot = 88, kAsm = 95, kEndAsm = 96, kMnemonic = 97,
                         kEof = 105;
inline constexpr uint32_t kAsis = 0x8010;
}  // namespace asmtok

// Where the block's code goes: the statement compiler's label and flush routines.
class AsmCodeSink {
 public:
  virtual ~AsmCodeSink() = default;
  // Defines a label written in the block (shared with C goto) at this place.
  virtual void DefineUserLabel(uint16_t label) = 0;
  // LINE 0xFFFF: the last consumed token's line; 0: the look-ahead token's.
  virtual void FlushAsmCode(const jx::ir::EXPR_RECORD& list, uint32_t line, uint8_t& status) = 0;
};

// Defines the statement label NAME (C "name:" and assembler labels alike): LABEL gets its
// number. Status 25 when the label is already defined, or when the name already stands for
// something other than a label in this scope.
void DefineStatementLabel(IdsTable& ids, uint16_t name, uint16_t& label, uint8_t& status);

// Finds (or creates, not yet defined) the label NAME that a jump names: LABEL gets its number.
// Status 61 when the name stands for something other than a label.
void FindGotoLabel(IdsTable& ids, uint16_t name, uint16_t& label, uint8_t& status);

class InlineAssembler {
 public:
  InlineAssembler(CompileContext& ctx, IdsTable& ids, ExprParser& expr, AsmCodeSink& sink)
      : ctx_(ctx), ids_(ids), expr_(expr), sink_(sink) {}

  // From the #ASM pseudo-token (the look-ahead token) to its #ENDASM.
  void CompileAsmBlock(uint8_t& status);

  // The instruction table lookup the lexer needs in #ASM mode (bind it as the compile host's
  // find_instruction): the row of an upper-case mnemonic, or -1.
  static int FindInstruction(const std::string& word);

 private:
  struct Instruction;

  uint8_t Peek() const { return ctx_.tok.code; }
  uint32_t PeekValue() const { return ctx_.tok.value; }
  uint8_t Take(uint8_t& status, uint32_t* value = nullptr);
  bool OperandOmitted() const;

  void CompileLabel(uint8_t& status);
  void CompileInstruction(uint8_t& status);
  // One operand of class set CLASSES into INS; SECOND: it is the second operand.
  void ParseOperand(Instruction& ins, uint32_t classes, bool second, uint8_t& status);
  void ParseTableMode(Instruction& ins, uint8_t& status);
  void ParseAddress(Instruction& ins, uint8_t& status);
  void ParseBitOperand(Instruction& ins, uint8_t& status);
  uint8_t BitNumber(uint8_t& status);

  CompileContext& ctx_;
  IdsTable& ids_;
  ExprParser& expr_;
  AsmCodeSink& sink_;
};

}  // namespace jx::fe
