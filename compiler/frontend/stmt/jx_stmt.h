// The statement compiler: turns the statements of a function body into intermediate code and
// appends it, statement by statement, to the code of the open function in the function table.
// Recursive descent on the lexer's look-ahead token; expressions go to the expression parser.
// All control flow is labels, label-only records and GOTO records.
//
// Every routine passes a status byte (169 = no error) and does nothing further once it is not
// 169. The first error of a statement is reported by CompileStatement, which then skips to the
// next "{", "}" or ";" and carries on.
//
// Bind CompileFunctionBody as the declaration parser's function_body hook (DeclHooks).
//
// CMake target: jx_frontend_stmt.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "compiler/builtins/table/jx_builtins_table.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_env.h"
#include "compiler/codegen/ir/jx_prc.h"
#include "compiler/cores/traits/jx_core_traits.h"
#include "compiler/frontend/asm/jx_asm.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/expr/jx_expr.h"
#include "compiler/frontend/ids/jx_ids.h"

namespace jx::fe {

// Token codes the statement compiler reads.
namespace st {
inline constexpr uint8_t kGoto = 27, kReturn = 28, kBreak = 30, kContinue = 31, kIf = 32,
                         kElse = 33, kFor = 34, kDo = 35, kWhile = 36, kSwitch = 37,
                         kCase = 38, kDefault = 39;
inline constexpr uint8_t kIdent = 41;
inline constexpr uint8_t kLParen = 79, kRParen = 80, kLBrace = 83, kRBrace = 84, kColon = 86,
                         kSemicolon = 89;
inline constexpr uint8_t kCdebug = 90, kAsm = 95, kEndAsm = 96;
inline constexpr uint8_t kEof = 105;
}  // namespace st

// Labels from here up are never handed out: the empty-loop label exchange uses 0xFFEE as its
// spare, and 0xFFFF means "none" in a 16-bit reference.
inline constexpr uint16_t kSpareLabel = 0xFFEE;

// What lives for one compile; ReturnLabel, VoidFunction, HasReturn and the result type belong
// to the function being compiled.
struct StmtState {
  // Statements append their code straight to the function (inside a body, reachable). An
  // unreachable statement's code is held back and dropped unless a label inside it is defined.
  bool CodeEnabled = false;
  bool CodeAppended = false;  // some list was appended (empty loop bodies)
  uint16_t BreakLabel = 0;
  uint16_t ContinueLabel = 0;
  uint16_t ReturnLabel = 0;
  bool VoidFunction = false;
  bool HasReturn = false;
  uint16_t ResultType = 8;
  uint16_t StatementCount = 0;
  uint32_t MainLine = 0;
  bool InBody = false;  // a function body is being compiled

  void ResetForCompile() { *this = StmtState{}; }
};

// Services of other units. An unbound member does what its comment says.
struct StmtHooks {
  // Offers the function being compiled to the RTOS task binding (0 when the body ends).
  // Unbound: nothing.
  std::function<void(uint16_t name)> bind_task_function;
  // Code has begun: a later #DEVICE may no longer change the device. Unbound: nothing.
  std::function<void()> mark_code_begun;
  // Appends the pending initialisation code of the locals just declared, with LINE.
  // Unbound: nothing.
  std::function<void(uint32_t line, uint8_t& status)> flush_local_init;
  // A #CDEBUG inside a body (its mode). Unbound: ignored.
  std::function<void(uint32_t mode)> cdebug_directive;
  // The device's core has computed-jump tables (the 14-bit and 16-bit cores). Unbound: true.
  std::function<bool()> jump_tables_allowed;
};

class StatementCompiler : private AsmCodeSink {
 public:
  StatementCompiler(CompileContext& ctx, IdsTable& ids, Declarations& decl, ExprParser& expr,
                    jx::ir::ProcTable& procs, const jx::ir::IrEnv& env, const CoreTraits& traits,
                    jx::builtins::LibraryGenerators& generators, StmtState& state,
                    StmtHooks hooks = {});
  StatementCompiler(const StatementCompiler&) = delete;
  StatementCompiler& operator=(const StatementCompiler&) = delete;

  // The body of function NAME after its "{": SLOT is its interrupt slot (0 none), ENTRY its
  // entry label, LINE the line of its declarator.
  void CompileFunctionBody(uint16_t name, uint8_t slot, bool returns_value, uint16_t entry,
                           uint32_t line, uint8_t& status);
  // One statement. EMIT false compiles it unreachable (errors reported, code dropped); a
  // non-zero label replaces the continue or break target for this statement.
  void CompileStatement(uint8_t& status, bool emit, uint16_t continue_label,
                        uint16_t break_label);

  // Appends LIST to the open function with LINE (0xFFFF: the last consumed token's line, 0:
  // the look-ahead token's), when code is enabled.
  void FlushStatementCode(const jx::ir::EXPR_RECORD& list, uint32_t line, uint8_t& status);
  void EmitLabelHere(uint16_t label, uint32_t line);
  void EmitJump(uint16_t label, uint32_t line);
  void ExpectSemicolon(uint8_t& status);
  static void RetargetLabel(jx::ir::EXPR_RECORD& list, uint16_t old_label, uint16_t new_label);

  // A fresh label; status 99 once the numbers near the reserved top are reached.
  uint16_t NewLabel(uint8_t& status);

  const StmtState& State() const { return st_; }

 private:
  // AsmCodeSink.
  void FlushAsmCode(const jx::ir::EXPR_RECORD& list, uint32_t line, uint8_t& status) override {
    FlushStatementCode(list, line, status);
  }
  void DefineUserLabel(uint16_t label) override;
  // A label or jump of the compiler's own: a failure leaves the status and the message texts
  // of the compile as they were.
  void FlushOwnCode(const jx::ir::EXPR_RECORD& list, uint32_t line);

  uint8_t Peek() const { return ctx_.tok.code; }
  uint32_t PeekValue() const { return ctx_.tok.value; }
  uint8_t Take(uint8_t& status, uint32_t* value = nullptr);
  uint32_t LookAheadLine() const;
  uint32_t LastTokenLine() const;

  void DispatchStatement(uint8_t& status, bool emit, uint16_t continue_label,
                         uint16_t break_label);
  void CompileCompound(uint8_t& status, bool emit, uint16_t continue_label, uint16_t break_label);
  bool ConditionLabels(const jx::ir::EXPR_RECORD& c, uint16_t& if_false, uint16_t& if_true,
                       uint8_t& status);
  void TakeParenthesizedCondition(jx::ir::EXPR_RECORD& c, uint8_t& status);
  void CompileIf(uint8_t& status);
  void CompileWhile(uint8_t& status);
  void CompileDo(uint8_t& status);
  void CompileFor(uint8_t& status);
  void CompileGoto(uint8_t& status);
  void CompileReturn(uint8_t& status);
  void CompileBreakOrContinue(uint8_t& status, bool is_break);
  void CompileExpressionStatement(uint8_t& status, uint16_t continue_label,
                                  uint16_t break_label);
  void EmitStartupCall(uint8_t& status);
  // Code sinks: the open function, or the innermost unreachable statement being held back.
  void SinkAppend(const jx::ir::EXPR_RECORD& list, uint16_t line, uint8_t& status);
  uint32_t SinkPosition() const;
  void SinkInsert(const jx::ir::EXPR_RECORD& list, uint32_t position, uint16_t line,
                  uint8_t& status);
  void SinkRenameLabel(uint16_t old_label, uint16_t new_label);
  // A statement label is defined here: held-back code around it must be kept.
  void NoteLabelDefined();
  // Compiles a statement that cannot be reached. Its code is dropped, unless it defines a label
  // (a goto may lead there): then it is kept and the code before it jumps around it; with
  // EXIT_BEFORE_ELSE given and an else following, its end jumps to a new label put there.
  // True when the code was kept.
  bool CompileUnreachable(uint8_t& status, uint16_t continue_label, uint16_t break_label,
                          uint16_t* exit_before_else = nullptr);

  struct HeldList {
    jx::ir::EXPR_RECORD list;
    uint16_t line = 0;
  };
  struct HeldRegion {
    std::vector<HeldList> lists;
    bool defines_label = false;
  };
  std::vector<HeldRegion> held_;
  void CompileSwitch(uint8_t& status);
  void BuildJumpTable(jx::ir::EXPR_RECORD& dispatch, uint16_t sw, uint32_t min, uint32_t max,
                      uint16_t break_label, uint16_t table_default, uint8_t& status);
  void ClosingStatements(uint8_t& status);

  // A condition whose list ends in a plain Const record; its value in VALUE.
  static bool IsConstantCondition(const jx::ir::EXPR_RECORD& c, uint32_t& value);
  void SetIrStatus(const jx::ir::Status& ir_status, uint8_t& status);

  CompileContext& ctx_;
  IdsTable& ids_;
  Declarations& decl_;
  ExprParser& expr_;
  jx::ir::ProcTable& procs_;
  const jx::ir::IrEnv& env_;
  const CoreTraits& traits_;  // the build's instruction ids and core registers
  jx::builtins::LibraryGenerators& generators_;
  StmtState& st_;
  StmtHooks hooks_;
  InlineAssembler asm_;
  int nesting_ = 0;  // statements open inside each other (limit kMaxNestingDepth)
};

}  // namespace jx::fe
