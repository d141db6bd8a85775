// Fuzz target over the directives: the input is a source file read through the real reader
// and lexer with the directive unit bound (the staged device database, fuses, ROM output,
// interrupt tables); every placement pseudo-token is compiled by the placement directives over
// a RAM allocator, and every initializer read into the start-up lists.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "compiler/codegen/isa/jx_isa_device_model.h"
#include "compiler/cores/traits/jx_core_traits.h"
#include "compiler/frontend/alloc/jx_init_code.h"
#include "compiler/frontend/alloc/jx_ram_alloc.h"
#include "compiler/frontend/context/jx_fuzz_source.h"
#include "compiler/frontend/context/jx_setup.h"
#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/directives/jx_directive_unit.h"
#include "compiler/frontend/directives/jx_placement.h"
#include "compiler/frontend/source/jx_lexer.h"

// Writes the input to a source file, compiles its directives and declarations in a simplified
// top-level loop, then places the globals. The directive unit handles '#' words while tokens are
// read and leaves pseudo-tokens, which the loop passes to the placement directives. Both sides
// share one device model, ROM output and fuse state, so what a directive selects or reserves is
// seen by the later ones and by the allocator. Reported errors are an expected outcome, and the
// function returns 0 for them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace jx;
  using namespace jx::fe;
  const std::string& dir = jx::fe::fuzz::FuzzFolder("directives");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // CompileSetup opens it.
  std::ofstream(dir + "/main.c", std::ios::binary | std::ios::trunc)
      << std::string(reinterpret_cast<const char*>(data), size);
  const CoreTraits& traits = JxhTraits();
  DeviceDb db(std::string(JX_STAGE_DIR) + "/utils/devices.dat");
  DeviceModel model(traits, db);
  codegen::DeviceModelIsaDevice isa(model);
  codegen::FuseState fuses;
  codegen::RomOutput rom;
  interrupts::InterruptTables interrupts;
  interrupts.SelectInterruptTables(traits.interrupt_letter);
  CompileContext ctx;
  DirectiveServices services;
  services.model = &model;
  services.device_file_name = [&db] { return db.GetDeviceFileName(); };
  services.fuses = &fuses;
  services.isa_device = &isa;
  services.rom_output = &rom;
  services.interrupts = &interrupts;
  services.ids = &ctx.ids;
  // The unit keeps references to ctx and services, so both must outlive it.
  DirectiveUnit unit(ctx, services);
  unit.Install();
  model.ResetDeviceState();

  LocateDeviceDatabase(ctx, dir + "/", dir, "");
  SetupRequest request;
  request.base = dir + "/main";
  request.extension = "c";
  request.error_style = 0xC002;
  if (CompileSetup(ctx, request) != kNoError) return 0;
  ctx.ids.InitIdentifierTable();
  unit.ResetForCompile();

  RamAllocator alloc(ctx.ids, model, AllocRulesOf(traits));
  StartupCode startup;
  InitializerParser init(ctx, ctx.ids, startup);
  DeclState state;
  DeclHooks hooks;
  hooks.initializer = [&init](CompileContext&, uint16_t id, uint8_t& status) {
    init.ParseVariableInitializer(id, status);
  };
  Declarations decl(ctx, ctx.ids, state, hooks);
  PlacementServices place_services;
  // With this bound, addresses and values in the placement directives are parsed as whole constant
  // expressions, not as single numbers.
  place_services.constant_expression = [&decl](CompileContext&, uint8_t& status) {
    return decl.ConstantExpression(status);
  };
  place_services.locate_identifier = [&alloc](bool bit, uint16_t name, uint16_t base,
                                              uint8_t& status, uint32_t address) {
    return alloc.LocateIdentifier(bit, name, base, status, address);
  };
  place_services.model = &model;
  place_services.rom_output = &rom;
  place_services.fuses = &fuses;
  // Without the build record, #ROM and #ORG would return before taking their word once a device is
  // selected, and the loop would meet the same token again.
  place_services.build = &unit.BuildControl();
  PlacementDirectives placement(ctx, place_services);

  try {
    NextTokenFromSource(ctx);
    // The limit on rounds bounds the time one input can take.
    for (int round = 0; round < 2000 && PeekTokenKind(ctx) != tk::kEndOfFile; ++round) {
      uint8_t code = PeekTokenKind(ctx);
      uint8_t status = kNoError;
      // These are the codes from dtok::kBit to dtok::kOrg, which Compile dispatches on.
      if (code >= 98 && code <= 104) {
        placement.Compile(code);
      } else if (decl.StartsDeclaration()) {
        decl.CompileExternalDeclaration(status, false);
      }
      // A placement directive has already taken its own word. In the remaining cases one token is
      // dropped, so each round moves forward even on text that starts no declaration.
      if (status != kNoError || !(code >= 98 && code <= 104)) {
        uint8_t c, s;
        uint32_t value;
        GetToken(ctx, c, value, s);
        // Returns to file level, in case a declaration broke off inside a scope.
        ctx.ids.SetCurrentScope(0);
        ctx.ids.SetBlockDepth(0);
      }
    }
    // Placing variables needs the RAM of a chosen part.
    if (model.IsDeviceSelected()) {
      uint8_t status = kNoError;
      alloc.AllocateGlobalVariables(0, 0, status);
      alloc.ResolveAliasesAndReturn(0);
    }
  } catch (const Ecerror&) {
  } catch (const ir::IrError&) {
  }
  CloseSources(ctx);
  std::string summary;
  WriteErrorSummary(ctx, true, summary);
  return 0;
}
