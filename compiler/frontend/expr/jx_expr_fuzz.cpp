// Fuzz target over the expression parser: the input is a source file whose leading declarations
// go into the identifier table and whose rest is read as expression statements, conditions and
// constant expressions in turn, each code list dumped.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "compiler/builtins/table/jx_builtins_table.h"
#include "compiler/codegen/ir/jx_ir_dump.h"
#include "compiler/codegen/ir/jx_ir_test_fakes.h"
#include "compiler/frontend/context/jx_fuzz_source.h"
#include "compiler/frontend/context/jx_setup.h"
#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/expr/jx_expr.h"
#include "compiler/frontend/ids/jx_ids_context.h"
#include "compiler/frontend/source/jx_lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = jx::fe::fuzz::FuzzFolder("expr");
  jx::fe::CompileContext ctx;
  if (!jx::fe::fuzz::SetUpFuzzSource(ctx, dir, std::string(reinterpret_cast<const char*>(data), size)))
    return 0;
  jx::fe::ContextIdsHost host(ctx, ctx.labels);
  ctx.ids.BindHost(&host);
  ctx.ids.InitIdentifierTable();
  jx::fe::Declarations decl(ctx, ctx.ids, ctx.decl, ctx.decl_hooks);
  jx::fe::IdsTypeFacts types(ctx.ids);
  jx::ir::test::FakeServices services;
  jx::ir::IrEnv env{types, services, ctx.labels};
  jx::builtins::BuiltinTable builtins;
  jx::builtins::StandInGenerators generators;
  generators.labels = &ctx.labels;
  jx::fe::ExprState state;
  jx::fe::ExprParser parser(ctx, ctx.ids, decl, env, builtins, generators, state);
  std::ostringstream out;
  try {
    uint8_t status = jx::fe::kNoError;
    while (status == jx::fe::kNoError && decl.StartsDeclaration())
      decl.CompileExternalDeclaration(status, false);
    for (int round = 0; round < 300 && jx::fe::PeekTokenKind(ctx) != jx::fe::tk::kEndOfFile;
         ++round) {
      jx::ir::EXPR_RECORD list;
      jx::ir::InitExprRecord(list);
      status = jx::fe::kNoError;
      jx::fe::ExprLabel label;
      switch (round % 3) {
        case 0: parser.ParseExpressionStatement(list, status, &label); break;
        case 1: parser.ParseCondition(list, false, status); break;
        default: parser.ParseConstantExpression(status); break;
      }
      jx::ir::DumpExprRecord(out, list);
      // Skip to the next ';' (always taking at least one token).
      uint8_t code = 0, s = 0;
      uint32_t value = 0;
      do {
        jx::fe::GetToken(ctx, code, value, s);
      } while (code != 89 && code != jx::fe::tk::kEndOfFile);
    }
  } catch (const jx::fe::Ecerror&) {
  } catch (const jx::ir::IrError&) {
  }
  jx::fe::CloseSources(ctx);
  return 0;
}
