/*
 * Gives every driver hook that no unit has bound a harmless default, so that the driver can call
 * its hooks without testing them first. Most defaults do nothing or answer zero, false or empty;
 * the declaration hooks report an error instead.
 */
#include "compiler/driver/jx_driver_units.h"

#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::driver {

namespace {

template <typename Hook, typename StandIn>
void Fill(Hook& hook, StandIn stand_in) {
  if (!hook) hook = std::move(stand_in);
}

// A declaration without its handler: "Expecting a declaration" at the look-ahead token.
uint8_t NoDeclarationHandler(CompileContext& ctx) {
  uint8_t status = fe::kNoError;
  fe::FlagError(ctx, status, 35);
  return status;
}

}  // namespace

void FillStandIns(DriverUnits& u) {
  auto nothing = [](CompileContext&) {};
  auto no_stage = [](CompileContext&, const LinkRequest&) {};
  auto no_dump = [](CompileContext&, std::ostream&) {};

  Fill(u.init_call_tree, nothing);
  Fill(u.reset_identifier_table, nothing);
  Fill(u.reset_function_tables, nothing);
  Fill(u.set_opt_level, [](CompileContext&, uint16_t) {});

  Fill(u.external_declaration, NoDeclarationHandler);
  Fill(u.typemod_declaration, NoDeclarationHandler);
  Fill(u.typedef_declaration, NoDeclarationHandler);
  // This hook takes an extra argument, so the shared handler needs a wrapper that drops it.
  Fill(u.placement_directive, [](CompileContext& ctx, uint8_t) { return NoDeclarationHandler(ctx); });

  Fill(u.end_of_source, nothing);
  Fill(u.get_build_control, [](CompileContext&) { return BuildControl{}; });

  Fill(u.pointers_are_16_bits, [](CompileContext&) { return false; });
  Fill(u.use_large_scratch, nothing);
  // These hooks share one type, which is what allows a single loop; a hook with another signature
  // needs its own Fill.
  for (StageHook* hook :
       {&u.build_call_tree, &u.allocate_frames, &u.resolve_aliases, &u.bind_imported_ram,
        &u.build_cinit, &u.place_code, &u.place_imported_code, &u.copy_imported_code,
        &u.resolve_labels, &u.build_rom_image, &u.write_hex_file, &u.write_list_file,
        &u.write_debug_file, &u.write_project_file})
    Fill(*hook, no_stage);
  Fill(u.dump_function_table, no_dump);
  Fill(u.write_symbol_file, [](CompileContext&, const LinkRequest&) { return false; });

  Fill(u.write_tree_or_stats, [](CompileContext&, const std::string&, bool) {});
  Fill(u.rom_usage, [](CompileContext&) -> uint8_t { return 0; });
  // Both outputs are written so that the caller never reads unset values.
  Fill(u.ram_usage, [](CompileContext&, uint8_t& main_level, uint8_t& worst_case) {
    main_level = 0;
    worst_case = 0;
  });
  Fill(u.free_imports, nothing);
  Fill(u.imported_modules, [](CompileContext&) { return std::vector<const coff::TCoff*>{}; });
  Fill(u.processor_id, [](CompileContext&) -> uint16_t { return 0; });
  // The result keeps its length of eight zero bytes rather than being an empty string.
  Fill(u.debugger_stream_addresses,
       [](const std::function<uint16_t(uint16_t)>&) { return std::string(8, '\0'); });

  Fill(u.dump_identifier_table, no_dump);
  Fill(u.dump_expression, [](CompileContext&, std::ostream&, bool) {});
}

}  // namespace jx::driver
