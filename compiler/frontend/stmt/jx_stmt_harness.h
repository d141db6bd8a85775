// The units a statement compile needs around the statement compiler, over one compile
// context that has been set up: identifier table, declaration and expression parsers, a
// function table whose host is the identifier table, and the statement compiler bound as the
// function-body hook. For tests and the fuzz target; the compiler binds its own units.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "compiler/builtins/table/jx_builtins_table.h"
#include "compiler/codegen/ir/jx_ir_test_fakes.h"
#include "compiler/codegen/ir/jx_prc.h"
#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/expr/jx_expr.h"
#include "compiler/frontend/ids/jx_ids_context.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "compiler/frontend/stmt/jx_stmt.h"

namespace jx::fe::testing {

// The function table's view of the identifier table (no interrupts, no RTOS, no #org).
class IdsProcHost : public jx::ir::ProcTableHost {
 public:
  // Both references are kept but not owned, so the context and the identifier table have to
  // outlive this host.
  IdsProcHost(CompileContext& ctx, IdsTable& ids) : ctx_(ctx), ids_(ids) {}
  // Looks the name up among the global identifiers and copies out what the function table asks
  // for; the identifier's Location serves as the entry label. A name that is not found, or that
  // belongs to something other than a function, yields a default FunctionDecl rather than an
  // error.
  FunctionDecl DescribeFunction(uint16_t name_id) override {
    FunctionDecl d;
    const uint16_t id = ids_.FindGlobalIdentifier(name_id);
    if (id != 0 && ids_.IsFunctionIdentifier(id)) {
      d.entry_label = ids_.Rec(id).Location;
      d.identifier = id;
      d.inline_attr = ids_.Rec(id).Has(at::kInline);
      d.separate_attr = ids_.Rec(id).Has(at::kSeparate);
    }
    return d;
  }
  std::string NameText(uint16_t name_id) override { return ctx_.names.NameText(name_id); }
  uint16_t LookupName(std::string_view text) override { return ctx_.names.LookupName(false, text); }
  uint16_t MainNameId() override { return GetMainNameId(ctx_); }
  bool IsBitTableArray(uint32_t) override { return false; }
  std::vector<uint16_t> FunctionsForPointer(uint16_t) override { return {}; }
  // Narrowed to 16 bits, so a line number past 65535 wraps: 65537 comes back as 1.
  uint16_t CurrentLine() override { return static_cast<uint16_t>(GetCurrentLine(ctx_)); }
  bool InterruptSlotTaken(int) override { return false; }
  void SetInterruptHandler(int, uint16_t) override {}
  int FindInterruptSlotOfFunction(uint16_t) override { return jx::ir::kNoInterruptSlot; }
  bool AnyInterruptHandler() override { return false; }
  bool AnyNamedInterruptHandler() override { return false; }
  bool GlobalInterruptHandler() override { return false; }
  uint16_t TaskOfFunction(uint16_t) override { return 0; }
  uint16_t TaskFunctionId(uint16_t) override { return 0; }
  bool InOrgBlock() override { return false; }
  void AttachOrgSegment(jx::ir::PROC_RECORD&, bool) override {}
  uint16_t ScratchSize() override { return 5; }
  uint32_t ProgramWords() override { return 16384; }
  uint16_t ProgramPages() override { return 1; }
  // A fixed answer with the status left alone: allocation here does not depend on the variables
  // declared and cannot fail.
  uint16_t AllocateGlobalVariables(uint16_t, jx::ir::Status&) override { return 0x60; }
  void RestoreRamMap() override {}
  uint16_t AllocateFunctionVariables(jx::ir::PROC_RECORD&, jx::ir::Status&) override { return 0; }

 private:
  CompileContext& ctx_;
  IdsTable& ids_;
};

// The #ASM, #ENDASM and #CDEBUG words as the directive unit hands them to the parser.
inline bool StatementDirectives(CompileContext& ctx, const std::string& word) {
  if (word == "ASM") {
    // The reader's mode changes together with the token, before control returns to the caller.
    ctx.reader.assembler_mode = true;
    ctx.tok.code = st::kAsm;
    ctx.tok.value = 0;
  } else if (word == "ENDASM") {
    ctx.reader.assembler_mode = false;
    ctx.tok.code = st::kEndAsm;
    ctx.tok.value = 0;
  } else if (word.rfind("CDEBUG", 0) == 0) {
    // Matched by prefix because the mode digit is part of the word: CDEBUG3 gives the value 3, a
    // bare CDEBUG gives 0xFF. Just the one character after the prefix is read.
    ctx.tok.code = st::kCdebug;
    ctx.tok.value = word.size() > 6 ? static_cast<uint32_t>(word[6] - '0') : 0xFF;
  } else {
    // For other words the token and the reader stay as they were, and false tells the caller that
    // nothing was handled.
    return false;
  }
  return true;
}

// Everything around the statement compiler for one set-up context.
struct StmtUnits {
  // Builds the units in dependency order, since each constructor is handed objects made further
  // up; moving a line up can dereference a unique_ptr that is still empty. The context must
  // already be set up.
  StmtUnits(CompileContext& context, StmtHooks hooks = {},
            const std::function<void(jx::ir::LabelCounter&)>& prepare_labels = {})
      : ctx(context) {
    labels.ResetLabelCounter();
    // Has to follow the reset, which would undo it, and precede the units that are given the
    // counter. A test can use it to start the numbering elsewhere, for example close to
    // kSpareLabel.
    if (prepare_labels) prepare_labels(labels);
    ids_host = std::make_unique<ContextIdsHost>(ctx, labels);
    ids = std::make_unique<IdsTable>(ids_host.get());
    ids->InitIdentifierTable();
    decl = std::make_unique<Declarations>(ctx, *ids, decl_state, decl_hooks);
    types = std::make_unique<IdsTypeFacts>(*ids);
    proc_host = std::make_unique<IdsProcHost>(ctx, *ids);
    procs = std::make_unique<jx::ir::ProcTable>(*proc_host, labels);
    env = std::make_unique<jx::ir::IrEnv>(
        jx::ir::IrEnv{*types, services, labels, jx::ir::CoreRegisters::Core16(), procs.get()});
    // Points at the same counter that the identifier host, the function table and the environment
    // were given, so there is one label numbering for the whole compile.
    generators.labels = &labels;
    expr_state.ResetForCompile();
    parser = std::make_unique<ExprParser>(ctx, *ids, *decl, *env, builtins, generators, expr_state);
    stmt_state.ResetForCompile();
    // The caller's hooks are moved away here, so the parameter must not be read after this
    // statement.
    stmt = std::make_unique<StatementCompiler>(ctx, *ids, *decl, *parser, *procs, *env,
                                               JxhTraits(), generators, stmt_state, std::move(hooks));
    // Bound last because it calls through stmt, which needs the declaration parser to exist first.
    // This closes the circle: declarations call the statement compiler for a body, and that
    // compiler holds the declarations. The status is passed by reference, so an error in a body
    // reaches the declaration parser.
    decl_hooks.function_body = [this](CompileContext&, uint16_t name, uint8_t slot, bool returns,
                                      uint16_t entry, uint32_t line, uint8_t& status) {
      stmt->CompileFunctionBody(name, slot, returns, entry, line, status);
    };
  }
  // The function-body hook captures this and the units are wired to sibling members, so a copy
  // would still point into the old object. Deleting the copy also rules out an implicit move.
  StmtUnits(const StmtUnits&) = delete;
  StmtUnits& operator=(const StmtUnits&) = delete;

  // Members are destroyed in reverse order, so a unit goes before the ones it was built from: stmt
  // first, then parser, down to ids and labels. Keep a new member below whatever it depends on.
  // The context belongs to the caller.
  CompileContext& ctx;
  jx::ir::LabelCounter labels;
  std::unique_ptr<ContextIdsHost> ids_host;
  std::unique_ptr<IdsTable> ids;
  DeclState decl_state;
  DeclHooks decl_hooks;
  std::unique_ptr<Declarations> decl;
  std::unique_ptr<IdsTypeFacts> types;
  std::unique_ptr<IdsProcHost> proc_host;
  std::unique_ptr<jx::ir::ProcTable> procs;
  jx::ir::test::FakeServices services;
  std::unique_ptr<jx::ir::IrEnv> env;
  jx::builtins::BuiltinTable builtins;
  jx::builtins::StandInGenerators generators;
  ExprState expr_state;
  std::unique_ptr<ExprParser> parser;
  StmtState stmt_state;
  std::unique_ptr<StatementCompiler> stmt;
};

}  // namespace jx::fe::testing
