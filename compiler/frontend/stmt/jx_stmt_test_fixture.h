// Test fixture of the statement compiler: a small C source compiled through the real reader,
// lexer, declaration parser and expression parser into a fresh function table, with the
// statement compiler bound as the function-body hook. A function's code is shown one record a
// line with its source line in front.
#pragma once

#include <memory>
#include <string>

#include "compiler/codegen/ir/jx_ir_dump.h"
#include "compiler/frontend/source/jx_frontend_testing.h"
#include "compiler/frontend/stmt/jx_stmt_harness.h"

namespace jx::fe::testing {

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
    units_ = std::make_unique<StmtUnits>(*ctx_, stmt_hooks, before_labels);
    procs_ = units_->procs.get();
    uint8_t status = kNoError;
    units_->decl->CompileDeclarationsToEnd(status);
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
  jx::builtins::StandInGenerators& Generators() { return units_->generators; }

  // Set before Compile.
  StmtHooks stmt_hooks;
  std::function<void(jx::ir::LabelCounter&)> before_labels;

  SourceTree tree_;
  std::unique_ptr<CompileContext> ctx_;
  std::unique_ptr<StmtUnits> units_;
  jx::ir::ProcTable* procs_ = nullptr;
};

}  // namespace jx::fe::testing
