// The directive unit in the driver: #DEVICE, the option directives, #BUILD, #EXPORT and #IMPORT
// and the pseudo-tokens of the placement directives, over the compiler's device model, fuses,
// ROM output, interrupt tables and identifier table. The build-control record it keeps is what
// the driver reads after the source.
#include <memory>
#include <utility>

#include "common/paths/jx_paths.h"
#include "compiler/driver/jx_compiler.h"
#include "compiler/driver/jx_unit_bindings.h"
#include "compiler/frontend/directives/jx_directive_unit.h"

namespace jx::driver {

namespace {

fe::BuildCoreRules RulesOf(const CoreTraits& traits) {
  fe::BuildCoreRules rules;
  switch (traits.build) {
    case CoreBuild::kJxh: rules = {true, 32767}; break;
    case CoreBuild::kJxm: rules = {false, 2047}; break;
    case CoreBuild::kJxb: rules = {false, 511}; break;
  }
  return rules;
}

}  // namespace

DirectiveBinding BindDirectives(Compiler& compiler) {
  fe::CompileContext& ctx = compiler.Context();
  auto& services = compiler.Keep(std::make_unique<fe::DirectiveServices>());
  services.model = &compiler.Model();
  services.device_file_name = [&compiler] { return compiler.Database().GetDeviceFileName(); };
  services.fuses = &compiler.Codegen().fuses;
  services.isa_device = &compiler.IsaDevice();
  services.rom_output = &compiler.Codegen().rom_output;
  services.interrupts = &compiler.Interrupts();
  services.ids = &ctx.ids;
  // #OPT: the code generator's optimisation level, as the call's OptLevel sets it.
  services.set_opt_level = [&compiler](uint16_t level) {
    compiler.Units().set_opt_level(compiler.Context(), level);
  };

  services.init_rom_segments = [&compiler] {
    if (compiler.Units().init_rom_segments) compiler.Units().init_rom_segments(compiler.Context());
  };

  auto& unit = compiler.Keep(std::make_unique<fe::DirectiveUnit>(ctx, services, RulesOf(compiler.Traits())));
  unit.Install();
  compiler.OnCompileReset([&unit] { unit.ResetForCompile(); });
  compiler.Units().get_build_control = [&unit](CompileContext&) {
    const fe::BUILD_CONTROL_RECORD& record = unit.BuildControl();
    BuildControl build;
    build.kind = record.BuildKind;
    // A name in a source file may use either separator.
    build.output_name = ToSlash(record.OutputFile);
    build.reset_address = record.ResetAddress;
    build.reset_area_end = record.ResetEnd;
    build.interrupt_address = record.InterruptAddress;
    build.interrupt_area_end = record.InterruptEnd;
    build.sleep_at_end = record.SleepAtEnd;
    build.kind_given_at = record.ExportAt;
    return build;
  };
  compiler.Units().external_memory = [&unit](CompileContext&) {
    const fe::BUILD_CONTROL_RECORD& record = unit.BuildControl();
    return std::make_pair(record.MemoryStart, record.MemoryEnd);
  };
  return {services, unit.BuildControl()};
}

}  // namespace jx::driver
