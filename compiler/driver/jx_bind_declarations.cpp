// The identifier table and the declaration parser in the driver: the table answers its questions
// through the compile context, and the top-level loop's declaration handlers are the parser's.
#include <memory>

#include "compiler/driver/jx_compiler.h"
#include "compiler/driver/jx_unit_bindings.h"
#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/ids/jx_ids_context.h"

namespace jx::driver {

fe::Declarations& BindDeclarations(Compiler& compiler) {
  fe::CompileContext& ctx = compiler.Context();
  auto& host = compiler.Keep(std::make_unique<fe::ContextIdsHost>(ctx, ctx.labels));
  ctx.ids.BindHost(&host);
  // An imported function is entered in the function table as an empty function.
  host.define_empty_function = [&ctx](uint16_t name_id) {
    ir::EXPR_RECORD empty;
    ir::InitExprRecord(empty);
    ir::Status status;
    ctx.procs.DefineLibraryFunction(name_id, 0, 0, 0, empty, status, 0, 0);
  };

  fe::DeclHooks& hooks = ctx.decl_hooks;
  hooks.largest_array_bytes = compiler.Traits().largest_array;
  hooks.largest_const_array_bytes = compiler.Traits().largest_const_array;
  DeviceModel& model = compiler.Model();
  hooks.reserve_ram_byte = [&model](uint64_t address) { return model.ReserveRamByteOrSayWhy(address); };

  auto& decl = compiler.Keep(
      std::make_unique<fe::Declarations>(ctx, ctx.ids, ctx.decl, ctx.decl_hooks));
  DriverUnits& units = compiler.Units();
  // After compile set-up, before the names so far are marked as the predefined ones.
  units.reset_identifier_table = [](CompileContext& c) { c.ids.InitIdentifierTable(); };
  units.external_declaration = [&decl](CompileContext&) {
    uint8_t status = fe::kNoError;
    decl.CompileExternalDeclaration(status, false);
    return status;
  };
  units.typemod_declaration = [&decl](CompileContext&) {
    uint8_t status = fe::kNoError;
    decl.CompileTypemod(status);
    return status;
  };
  units.typedef_declaration = [&decl](CompileContext&) {
    uint8_t status = fe::kNoError;
    decl.CompileTypedef(status);
    return status;
  };
  units.dump_identifier_table = [](CompileContext& c, std::ostream& out) {
    c.ids.DumpIdentifierTable(out);
  };
  return decl;
}

}  // namespace jx::driver
