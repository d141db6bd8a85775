// The expression parser in the driver: constant expressions of declarations and of #IF, the
// relational switch of TYPEMOD lists, #TYPE's address-of rule and the #CDEBUG expression dumps.
// Its intermediate-code services are the compile context's (ContextIrServices); the built-in
// table starts empty; the library generators make the runtime routines, with the device model
// answering for the scratch area and the interrupt enable bit.
#include <memory>
#include <string>

#include "compiler/codegen/ir/jx_ir_dump.h"
#include "compiler/driver/jx_compiler.h"
#include "compiler/driver/jx_expression_parts.h"
#include "compiler/driver/jx_unit_bindings.h"
#include "compiler/frontend/directives/jx_directive_unit.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::driver {

ir::CoreRegisters RegistersOf(const CoreTraits& traits) {
  switch (traits.build) {
    case CoreBuild::kJxm: return ir::CoreRegisters::Core14();
    case CoreBuild::kJxb: return ir::CoreRegisters::Core12();
    case CoreBuild::kJxh: break;
  }
  return ir::CoreRegisters::Core16();
}

ExpressionParts& BindExpressions(Compiler& compiler, fe::Declarations& decl,
                                 fe::DirectiveServices& directives) {
  fe::CompileContext& ctx = compiler.Context();
  DeviceModel& model = compiler.Model();
  LibraryDeviceHooks device;
  device.muldiv.scratch_address = [&model] { return uint16_t{model.GetScratchAddress()}; };
  device.muldiv.use_large_scratch = [&model] { model.UseLargeScratch(); };
  device.muldiv.has_interrupts = [&model] { return model.GetGieBitAddress() != 0; };
  device.gie_bit_address = [&model] { return model.GetGieBitAddress(); };
  device.data_address_refused = [&model](uint64_t address) {
    return model.HoldsDataAddress(address) ? std::string() : model.OutOfRamRangeText(address);
  };
  device.data_object_refused = [&model](uint64_t first, uint64_t count) {
    return model.PlacedObjectProblem(first, count);
  };
  auto& unit =
      compiler.Keep(std::make_unique<ExpressionParts>(ctx, compiler.Traits(), decl, device));
  fe::ExprParser& expr = unit.parser;
  // After the directive unit's reset: both leave the address-of rule at its default.
  compiler.OnCompileReset([&unit] {
    unit.state.ResetForCompile();
    unit.library.ResetForCompile();
  });
  // Library routines are attributed to the line of the #DEVICE that selected the part.
  directives.register_device_builtins = [&unit, earlier = std::move(directives.register_device_builtins)](
                                            uint32_t line) {
    unit.library.SetLibraryLine(static_cast<uint16_t>(line));
    if (earlier) earlier(line);
  };

  auto constant = [&expr](fe::CompileContext&, uint8_t& status) {
    return expr.ParseConstantExpression(status);
  };
  ctx.decl_hooks.constant_expression = constant;
  ctx.host.constant_expression = constant;
  ctx.decl_hooks.set_relational = [&expr](fe::CompileContext&, bool enabled) {
    expr.SetRelationalDisabled(!enabled);
  };
  directives.set_address_of_is_byte_pointer = [&unit](bool byte_pointer) {
    unit.state.AddressOfIsBytePointer = byte_pointer;
  };

  compiler.Units().dump_expression = [&expr](fe::CompileContext& c, std::ostream& out,
                                              bool condition) {
    ir::EXPR_RECORD list;
    ir::InitExprRecord(list);
    uint8_t status = fe::kNoError;
    if (condition) expr.ParseCondition(list, false, status);
    else expr.ParseExpressionStatement(list, status);
    if (status != fe::kNoError) {
      fe::ReportError(c, status, fe::kAtErrorPosition);
      return;
    }
    ir::DumpExprRecord(out, list);
  };
  return unit;
}

}  // namespace jx::driver
