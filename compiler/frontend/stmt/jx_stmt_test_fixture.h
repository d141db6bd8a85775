// Test fixture of the statement compiler: a small C source compiled through the real reader,
// lexer, declaration parser and expression parser into a fresh function table, with the
// statement compiler bound as the function-body hook. A function's code is shown one record a
// line with its source line in front.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "compiler/builtins/table/jx_builtins_table.h"
#include "compiler/codegen/ir/jx_ir_dump.h"
#include "compiler/codegen/ir/jx_ir_test_fakes.h"
#include "compiler/codegen/ir/jx_prc.h"
#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/expr/jx_expr.h"
#include "compiler/frontend/ids/jx_ids_context.h"
#include "compiler/frontend/source/jx_frontend_testing.h"
#include "compiler/frontend/stmt/jx_stmt.h"

namespace jx::fe::testing {

// The function table's view of the identifier table (no interrupts, no RTOS, no #org).
class IdsProcHost : public jx::ir::ProcTableHost {
 public:
  IdsProcHost(CompileContext& ctx, IdsTable& ids) : ctx_(ctx), ids_(ids) {}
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
    ctx.reader.assembler_mode = true;
    ctx.tok.code = st::kAsm;
    ctx.tok.value = 0;
  } else if (word == "ENDASM") {
    ctx.reader.assembler_mode = false;
    ctx.tok.code = st::kEndAsm;
    ctx.tok.value = 0;
  } else if (word.rfind("CDEBUG", 0) == 0) {
    ctx.tok.code = st::kCdebug;
    ctx.tok.value = word.size() > 6 ? static_cast<uint32_t>(word[6] - '0') : 0xFF;
  } else {
    return false;
  }
  return true;
}

// A compile of one source through declarations and function bodies.
class StmtCompile {
 public:
  explicit StmtCompile(const std::string& tag = "stmt") : tree_(tag) {}

  // Compiles SOURCE to its end; returns the status the declaration loop ended with.
  uint8_t Compile(const std::string& source) {
    ctx_ = std::make_unique<CompileContext>();
    ctx_->host.directive = &StatementDirectives;
    const std::string path = tree_.Write("t.c", source);
    if (::jx::fe::testing::Setup(*ctx_, path) != kNoError) return 255;
    labels_.ResetLabelCounter();
    if (before_labels) before_labels(labels_);
    ids_host_ = std::make_unique<ContextIdsHost>(*ctx_, labels_);
    ids_ = std::make_unique<IdsTable>(ids_host_.get());
    ids_->InitIdentifierTable();
    decl_state_ = DeclState{};
    decl_ = std::make_unique<Declarations>(*ctx_, *ids_, decl_state_, decl_hooks_);
    types_ = std::make_unique<IdsTypeFacts>(*ids_);
    proc_host_ = std::make_unique<IdsProcHost>(*ctx_, *ids_);
    procs_ = std::make_unique<jx::ir::ProcTable>(*proc_host_, labels_);
    env_ = std::make_unique<jx::ir::IrEnv>(
        jx::ir::IrEnv{*types_, services_, labels_, jx::ir::CoreRegisters::Core16(), procs_.get()});
    generators_.labels = &labels_;
    expr_state_.ResetForCompile();
    parser_ = std::make_unique<ExprParser>(*ctx_, *ids_, *decl_, *env_, builtins_, generators_,
                                           expr_state_);
    stmt_state_.ResetForCompile();
    stmt_ = std::make_unique<StatementCompiler>(*ctx_, *ids_, *decl_, *parser_, *procs_, *env_,
                                                generators_, stmt_state_, stmt_hooks);
    decl_hooks_.function_body = [this](CompileContext&, uint16_t name, uint8_t slot,
                                       bool returns, uint16_t entry, uint32_t line,
                                       uint8_t& status) {
      stmt_->CompileFunctionBody(name, slot, returns, entry, line, status);
    };
    uint8_t status = kNoError;
    decl_->CompileDeclarationsToEnd(status);
    if (status != kNoError) status = ReportError(*ctx_, status, kAtErrorPosition);
    return status;
  }

  // The code of function NAME, one record a line: "line  record".
  std::string Code(const std::string& name) const {
    const uint16_t f = procs_->FunctionIndex(ctx_->names.LookupName(false, name));
    if (f == 0) return "(no function " + name + ")\n";
    const jx::ir::PROC_RECORD& p = procs_->Proc(f);
    std::string out;
    for (uint32_t i = p.CodeStart; i < p.CodeStart + p.CodeCount; ++i) {
      std::string line = std::to_string(procs_->Code(i).Line);
      line.insert(0, line.size() < 3 ? 3 - line.size() : 0, ' ');
      std::string record = jx::ir::FormatCodeRecord(procs_->Code(i));
      while (!record.empty() && record.back() == ' ') record.pop_back();
      out += line + " " + record + "\n";
    }
    return out;
  }

  // The first error's internal code (169 when none).
  uint8_t FirstError() const { return ctx_->diag.first.code; }
  uint16_t Errors() const { return GetErrorCount(*ctx_, 1); }
  uint16_t Warnings() const { return GetErrorCount(*ctx_, 2); }
  std::string ErrText() { return FinishErr(*ctx_, tree_.Dir()); }
  uint16_t Name(const std::string& text) const { return ctx_->names.LookupName(false, text); }
  uint16_t Id(const std::string& text) { return ids_->FindGlobalIdentifier(Name(text)); }

  // Set before Compile.
  StmtHooks stmt_hooks;
  std::function<void(jx::ir::LabelCounter&)> before_labels;

  SourceTree tree_;
  std::unique_ptr<CompileContext> ctx_;
  jx::ir::LabelCounter labels_;
  std::unique_ptr<ContextIdsHost> ids_host_;
  std::unique_ptr<IdsTable> ids_;
  DeclState decl_state_;
  DeclHooks decl_hooks_;
  std::unique_ptr<Declarations> decl_;
  std::unique_ptr<IdsTypeFacts> types_;
  std::unique_ptr<IdsProcHost> proc_host_;
  std::unique_ptr<jx::ir::ProcTable> procs_;
  jx::ir::test::FakeServices services_;
  std::unique_ptr<jx::ir::IrEnv> env_;
  jx::builtins::BuiltinTable builtins_;
  jx::builtins::StandInGenerators generators_;
  ExprState expr_state_;
  std::unique_ptr<ExprParser> parser_;
  StmtState stmt_state_;
  std::unique_ptr<StatementCompiler> stmt_;
};

}  // namespace jx::fe::testing
