// What the expression parser of one compiler works over, kept with the compiler: its
// intermediate-code services, type facts and environment, the built-in table, the library
// generators and the parser with its per-compile state. The statement compiler shares them.
#pragma once

#include <memory>

#include "compiler/builtins/table/jx_builtins_table.h"
#include "compiler/codegen/ir/jx_ir_env.h"
#include "compiler/cores/traits/jx_core_traits.h"
#include "compiler/driver/jx_ir_services.h"
#include "compiler/frontend/expr/jx_expr.h"
#include "compiler/frontend/ids/jx_ids_context.h"

namespace jx::driver {

ir::CoreRegisters RegistersOf(const CoreTraits& traits);

struct ExpressionParts {
  ExpressionParts(fe::CompileContext& ctx, const CoreTraits& traits, fe::Declarations& decl)
      : services(ctx),
        types(ctx.ids),
        env{types, services, ctx.labels, RegistersOf(traits), &ctx.procs},
        parser(ctx, ctx.ids, decl, env, builtins, generators, state) {
    generators.labels = &ctx.labels;
  }
  ContextIrServices services;
  fe::IdsTypeFacts types;
  ir::IrEnv env;
  builtins::BuiltinTable builtins;
  builtins::StandInGenerators generators;
  fe::ExprState state;
  fe::ExprParser parser;
};

}  // namespace jx::driver
