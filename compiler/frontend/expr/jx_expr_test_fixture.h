// Test fixture of the expression parser: a small C text whose declarations go into a fresh
// identifier table through the real declaration parser, followed by the expression under test,
// read through the real lexer. Results are shown as one line per code record,
// "OP|dest|src1|src2" with the record's label as "L<n> " in front.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/builtins/table/jx_builtins_table.h"
#include "compiler/codegen/ir/jx_ir_dump.h"
#include "compiler/codegen/ir/jx_ir_test_fakes.h"
#include "compiler/codegen/ir/jx_prc_test_host.h"
#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/expr/jx_expr.h"
#include "compiler/frontend/ids/jx_ids_context.h"
#include "compiler/frontend/source/jx_frontend_testing.h"

namespace jx::fe::testing {

class ExprFixture : public ::testing::Test {
 protected:
  ExprFixture() : tree_("expr") {}

  // Reads DECLARATIONS (C text) and leaves the look-ahead token on EXPRESSION.
  void Open(const std::string& declarations, const std::string& expression) {
    parser_.reset();
    decl_.reset();
    ctx_ = std::make_unique<CompileContext>();
    std::string path = tree_.Write("t.c", declarations + "\n" + expression + "\n");
    ASSERT_EQ(::jx::fe::testing::Setup(*ctx_, path), kNoError);
    host_ = std::make_unique<ContextIdsHost>(*ctx_, ctx_->labels);
    ids_ = &ctx_->ids;
    ids_->BindHost(host_.get());
    ids_->InitIdentifierTable();
    decl_ = std::make_unique<Declarations>(*ctx_, *ids_, ctx_->decl, ctx_->decl_hooks);
    uint8_t status = kNoError;
    for (;;) {
      if (status != kNoError) break;
      const uint8_t token = ctx_->tok.code;
      if (token == 26) decl_->CompileTypedef(status);
      else if (token == 25) decl_->CompileTypemod(status);
      else if (decl_->StartsDeclaration() || token == 91 || token == 92 ||
               (token == 41 && ids_->IsTypemodName(static_cast<uint16_t>(ctx_->tok.value), false)))
        decl_->CompileExternalDeclaration(status, false);
      else break;
    }
    ASSERT_EQ(status, kNoError) << "declarations: " << declarations;
    ctx_->procs.Bind(proc_host_, ctx_->labels);
    types_ = std::make_unique<IdsTypeFacts>(*ids_);
    env_ = std::make_unique<jx::ir::IrEnv>(jx::ir::IrEnv{*types_, services_, ctx_->labels, jx::ir::CoreRegisters::Core16(), &ctx_->procs});
    generators_.labels = &ctx_->labels;
    generators_.context = ctx_.get();
    state_.ResetForCompile();
    parser_ = std::make_unique<ExprParser>(*ctx_, *ids_, *decl_, *env_, builtins_, generators_,
                                           state_);
  }

  // The records of LIST, one line each; labels are renumbered 1, 2, ... in the order they
  // first appear, so the lines do not depend on labels taken by the declarations.
  static std::string Lines(const jx::ir::EXPR_RECORD& list) {
    std::map<uint32_t, uint32_t> renumber;
    auto map = [&](uint32_t label) {
      auto it = renumber.find(label);
      if (it == renumber.end()) it = renumber.emplace(label, renumber.size() + 1).first;
      return it->second;
    };
    jx::ir::EXPR_RECORD copy = list;
    for (uint16_t i = 1; i <= copy.Count; ++i) {
      jx::ir::CODE_RECORD& r = copy[i];
      for (jx::ir::OPERAND* op : {&r.Dest, &r.Src1, &r.Src2})
        if (op->Kind == jx::ir::kOpLab) op->Value = map(op->Value);
      if (r.Label) r.Label = static_cast<uint16_t>(map(r.Label));
    }
    std::string out;
    for (const std::string& line : jx::ir::test::Compact(copy)) out += line + "\n";
    return out;
  }

  // Parses EXPRESSION as an expression statement after DECLARATIONS; the status goes to
  // status_ and the records are returned.
  std::string Statement(const std::string& declarations, const std::string& expression) {
    Open(declarations, expression);
    status_ = kNoError;
    if (!parser_) return "no parser";
    parser_->ParseExpressionStatement(list_, status_);
    return Lines(list_);
  }

  // The constant value of EXPRESSION (a conditional expression), with its status in status_.
  int32_t Constant(const std::string& declarations, const std::string& expression) {
    Open(declarations, expression);
    status_ = kNoError;
    return parser_->ParseConstantExpression(status_);
  }

  // The single record a folded expression leaves, as "value:type".
  std::string Folded(const std::string& expression, const std::string& declarations = "") {
    Open(declarations, expression);
    status_ = kNoError;
    parser_->ParseValueExpression(list_, 0, status_);
    if (status_ != kNoError) return "status " + std::to_string(status_);
    if (list_.Count != 1) return "records " + std::to_string(list_.Count) + ": " + Lines(list_);
    return jx::ir::FormatOperand(list_.Last().Dest);
  }

  uint16_t Name(const std::string& text) { return ctx_->names.LookupName(false, text); }
  uint16_t Id(const std::string& text) {
    return ids_ ? ids_->FindGlobalIdentifier(Name(text)) : 0;
  }
  // Warnings counted so far.
  uint16_t Warnings() { return GetErrorCount(*ctx_, 2); }
  std::string ErrText() { return FinishErr(*ctx_, tree_.Dir()); }

  SourceTree tree_;
  std::unique_ptr<CompileContext> ctx_;
  std::unique_ptr<ContextIdsHost> host_;
  IdsTable* ids_ = nullptr;
  std::unique_ptr<Declarations> decl_;
  std::unique_ptr<IdsTypeFacts> types_;
  jx::ir::test::FakeServices services_;
  jx::ir::test::FakeHost proc_host_;
  std::unique_ptr<jx::ir::IrEnv> env_;
  jx::builtins::BuiltinTable builtins_;
  jx::builtins::StandInGenerators generators_;
  ExprState state_;
  std::unique_ptr<ExprParser> parser_;
  jx::ir::EXPR_RECORD list_;
  uint8_t status_ = kNoError;
};

}  // namespace jx::fe::testing
