// The built-in library in the driver: #DEVICE fills the built-in table with the selected part's
// built-ins and #USE reaches the library's dispatcher. The library works over the expression
// parser's table, environment and library routines, the compiler's device model and interrupt
// tables, and the statement compiler's start-up code.
#include <functional>
#include <memory>
#include <string>

#include "compiler/builtins/peripherals/jx_lcd_builtins.h"
#include "compiler/builtins/registry/jx_device_builtins.h"
#include "compiler/builtins/rtos/jx_rtos_directives.h"
#include "compiler/builtins/rtos/jx_rtos_schedule.h"
#include "compiler/builtins/services/jx_builtin_library.h"
#include "compiler/builtins/strings/jx_string_output.h"
#include "compiler/driver/jx_compiler.h"
#include "compiler/driver/jx_expression_parts.h"
#include "compiler/driver/jx_unit_bindings.h"
#include "compiler/frontend/alloc/jx_init_code.h"
#include "compiler/frontend/directives/jx_directive_unit.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::driver {

namespace {

// #TASK, the binding of tasks to function bodies (also offered by prototypes), the tasks the
// call tree walks and the schedule the symbol file reports.
void BindRtos(Compiler& compiler, builtins::BuiltinLibrary& lib, fe::DirectiveServices& directives) {
  fe::CompileContext& ctx = compiler.Context();
  // The hook's line number is dropped, since ParseTask works from the text alone.
  directives.parse_task = [&lib](std::string& text, uint32_t) { builtins::ParseTask(lib, text); };
  ctx.decl_hooks.bind_task_function = [&lib, &ctx](uint16_t name) {
    // An Ecerror ends here as a reported error, so it does not unwind through the declaration code
    // that called the hook. The detail is set before the report.
    try {
      builtins::BindTaskFunction(lib, name);
    } catch (const fe::Ecerror& e) {
      fe::SetErrorDetail(ctx, e.what());
      fe::ReportError(ctx, e.Code(), fe::kAtErrorPosition);
    }
  };
  DriverUnits& units = compiler.Units();
  units.task_of_function = [&lib](uint16_t name) { return builtins::TaskOfFunction(lib.Use().rtos, name); };
  units.task_function_id = [&lib](uint16_t task) { return builtins::TaskFunctionId(lib.Use().rtos, task); };
  // The schedule knows functions by name id; the inner lambda turns each id into its text. The
  // task state is read when the hook runs, not when it is bound.
  units.task_schedule = [&lib, &ctx] {
    return builtins::WriteTaskSchedule(lib.Use().rtos,
                                       [&ctx](uint16_t name) { return ctx.names.NameText(name); });
  };
}

}  // namespace

// Fills the hooks, builds the library from them, then points the compiler's units and directives
// at it. The lambdas outlive this call, so they may hold references only to objects that do too,
// such as the context and the kept library.
void BindBuiltins(Compiler& compiler, ExpressionParts& expr, fe::DirectiveServices& directives) {
  fe::CompileContext& ctx = compiler.Context();
  builtins::LibraryHooks hooks;
  fe::StartupCode* startup = expr.startup;
  // Without start-up code these three hooks stay empty, and the rest is bound all the same. The
  // lambdas copy the pointer, because the local variable is gone when they run.
  if (startup) {
    hooks.add_startup_code = [startup](const ir::EXPR_RECORD& list) { startup->AddStartupCode(list); };
    hooks.declare_internal_variable = [&ctx, startup](uint16_t name, uint8_t initial, uint16_t type) {
      return fe::DeclareInternalVariable(ctx.ids, *startup, name, initial, type);
    };
    hooks.declare_dynamic_memory_head = [&ctx, startup] {
      fe::DeclareDynamicMemoryHead(ctx, ctx.ids, *startup);
    };
  }
  hooks.declare_byte_array = [&ctx](std::string_view name, uint16_t count) {
    return fe::DeclareByteArray(ctx, ctx.ids, name, count);
  };
  // The size is ignored: the request only marks the jump to the interrupt routine as used.
  hooks.set_interrupt_area_size = [&ctx](uint8_t) { ctx.procs.SetJumpToIsrUsed(); };

  LibraryDeviceHooks device;
  // Asked of the model at each call, so the answer follows the part selected by then.
  device.gie_bit_address = [&compiler] { return compiler.Model().GetGieBitAddress(); };
  // The hooks are moved into the library, so they must be complete before this line. The compiler
  // owns the library, and the reference it returns is what the later lambdas capture.
  auto& lib = compiler.Keep(std::make_unique<builtins::BuiltinLibrary>(
      ctx, expr.env, compiler.Model(), compiler.Interrupts(), expr.builtins, expr.library,
      expr.MemoryServicesOf(device), std::move(hooks)));
  // One library object serves successive compiles; only its state is cleared between them.
  compiler.OnCompileReset([&lib] { lib.ResetForCompile(); });
  // Here an error goes back to the generator as a status code instead of being reported on the
  // spot.
  expr.generators.SetStringOutput([&lib](ir::EXPR_RECORD& list, uint16_t routine,
                                         const ir::OPERAND& argument, ir::Status& status) {
    try {
      builtins::EmitStringArgument(lib, list, routine, argument);
    } catch (const fe::Ecerror& e) {
      status.Set(e.Code());
    }
  });

  // The handler already installed is moved into the new one before the assignment replaces it, so
  // both run, the earlier one first. It may be empty, hence the test before the call.
  directives.register_device_builtins = [&lib, &ctx,
                                         earlier = std::move(directives.register_device_builtins)](
                                            uint32_t line) {
    if (earlier) earlier(line);
    try {
      builtins::RegisterDeviceBuiltins(lib, static_cast<uint16_t>(line));
    } catch (const fe::Ecerror& e) {
      fe::SetInternalErrorTag(ctx, e.what());
      fe::ReportError(ctx, e.Code(), fe::kAtErrorPosition);
    }
  };
  // After the source: the LCD segments the program's lcd_symbol calls name.
  compiler.Units().end_of_source = [&lib](CompileContext&) { builtins::AddLcdSegmentEnableCode(lib); };
  directives.directive_use = [&lib](std::string& text, uint32_t line) {
    builtins::DirectiveUse(lib, text, static_cast<uint16_t>(line));
  };
  compiler.Units().debugger_stream_addresses =
      [&lib](const std::function<uint16_t(uint16_t)>& function_address) {
        return lib.GetDebuggerStreamAddresses(function_address);
      };
  // Comes last because the task hooks capture the library built above.
  BindRtos(compiler, lib, directives);
}

}  // namespace jx::driver
