// What the expression parser of one compiler works over, kept with the compiler: its
// intermediate-code services, type facts and environment, the built-in table, the library
// routines with their generators and the parser with its per-compile state. The statement
// compiler shares them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "compiler/builtins/float/jx_float_operation.h"
#include "compiler/builtins/float/jx_float_routines.h"
#include "compiler/builtins/library/jx_library_calls.h"
#include "compiler/builtins/library/jx_library_generators.h"
#include "compiler/builtins/table/jx_builtins_table.h"
#include "compiler/codegen/ir/jx_ir_env.h"
#include "compiler/codegen/ir/jx_prc.h"
#include "compiler/cores/traits/jx_core_traits.h"
#include "compiler/driver/jx_ir_services.h"
#include "compiler/frontend/alloc/jx_init_code.h"
#include "compiler/frontend/expr/jx_expr.h"
#include "compiler/frontend/ids/jx_ids_context.h"

namespace jx::driver {

ir::CoreRegisters RegistersOf(const CoreTraits& traits);

// The device facts the library generators and the parser ask for.
struct LibraryDeviceHooks {
  builtins::MulDivDevice muldiv;
  std::function<uint16_t()> gie_bit_address;
  std::function<std::string(uint64_t address)> data_address_refused;
  std::function<std::string(uint64_t first, uint64_t count)> data_object_refused;
};

struct ExpressionParts {
  ExpressionParts(fe::CompileContext& ctx, const CoreTraits& traits, fe::Declarations& decl,
                  const LibraryDeviceHooks& device)
      : library(ctx),
        services(ctx, &library),
        types(ctx.ids),
        env{types, services, ctx.labels, RegistersOf(traits), &ctx.procs},
        float_routines(library, env, FloatCoreOf(traits)),
        float_operations(float_routines, library, env),
        generators(library, env, device.muldiv, MemoryServicesOf(device),
                   [this](ir::EXPR_RECORD& list, ir::Status& status) {
                     float_operations.GenFloatOperation(list, status);
                   }),
        parser(ctx, ctx.ids, decl, env, builtins, generators, state,
               fe::ExprHooks{device.gie_bit_address, device.data_address_refused, device.data_object_refused}) {
    services.SetFloatRoutines(&float_routines);
  }

  builtins::LibraryCalls library;
  ContextIrServices services;
  fe::IdsTypeFacts types;
  ir::IrEnv env;
  builtins::FloatRoutines float_routines;
  builtins::FloatOperations float_operations;
  builtins::BuiltinTable builtins;
  builtins::LibraryRoutineGenerators generators;
  fe::ExprState state;
  fe::ExprParser parser;
  // The program's start-up code and library variables (bound with the statement compiler).
  fe::StartupCode* startup = nullptr;

  static builtins::FloatCore FloatCoreOf(const CoreTraits& traits) {
    return traits.build == CoreBuild::kJxh ? builtins::FloatCore::Core16()
                                           : builtins::FloatCore::Core14();
  }
  builtins::MemoryServices MemoryServicesOf(const LibraryDeviceHooks& device) {
    builtins::MemoryServices memory;
    memory.env = &env;
    memory.emit_const_table_call = [this](ir::EXPR_RECORD& list, uint32_t table) {
      parser.EmitConstTableCall(list, table);
    };
    memory.gie_bit_address = device.gie_bit_address;
    memory.const_table_length = [this](uint32_t table) -> uint16_t {
      return env.procs ? env.procs->ConstTableLength(table) : 0;
    };
    memory.const_table_value = [this](uint32_t table, uint16_t index) -> uint16_t {
      return env.procs ? env.procs->ConstTableValue(table, index) : 0;
    };
    return memory;
  }
};

}  // namespace jx::driver
