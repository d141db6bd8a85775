// Function bodies and what follows from them: the statement compiler as the declaration
// parser's body hook, the function table its code goes to, the RAM allocator, and the link
// stages over both (A call tree, B frames, C aliases and the return variable, F the table dump)
// and the symbol file (M), the initializers with the start-up code, and the placement directives.
#include <algorithm>
#include <memory>
#include <string>

#include "compiler/driver/jx_compiler.h"
#include "compiler/driver/jx_expression_parts.h"
#include "compiler/driver/jx_function_table_host.h"
#include "compiler/driver/jx_placed_program.h"
#include "compiler/driver/jx_program_segments.h"
#include "compiler/driver/jx_symbol_view.h"
#include "compiler/driver/jx_unit_bindings.h"
#include "compiler/frontend/alloc/jx_init_code.h"
#include "compiler/frontend/alloc/jx_ram_alloc.h"
#include "compiler/frontend/alloc/jx_symbol_file.h"
#include "compiler/frontend/directives/jx_placement.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "compiler/frontend/stmt/jx_stmt.h"

namespace jx::driver {

namespace {

struct StatementUnit {
  StatementUnit(Compiler& compiler, const CoreTraits& traits)
      : alloc(compiler.Context().ids, compiler.Model(), fe::AllocRulesOf(traits)),
        host(compiler.Context(), compiler.Model(), compiler.Interrupts(), alloc),
        sink(compiler.Context()),
        startup(fe::StartupRulesOf(traits)),
        initializers(compiler.Context(), compiler.Context().ids, startup) {}
  fe::RamAllocator alloc;
  FunctionTableHost host;
  ContextErrorSink sink;
  fe::StartupCode startup;
  fe::InitializerParser initializers;
  fe::StmtState state;
  std::unique_ptr<fe::StatementCompiler> compiler;
  fe::PlacementServices placement_services;
  std::unique_ptr<fe::PlacementDirectives> placement;
};

// A #TASK function is entered only by the scheduler that a call of RTOS_RUN generates; without
// one that the call tree reaches, the task's exit would jump to a label nothing defines. The
// first such task is reported at its declaration.
void ReportTasksNeverRun(fe::CompileContext& c, DriverUnits& units) {
  if (!units.task_of_function || fe::GetErrorCount(c, 1) != 0) return;
  for (uint16_t f = 1; f <= c.procs.Count(); ++f) {
    const ir::PROC_RECORD& p = c.procs.Proc(f);
    if (p.IsTask || units.task_of_function(p.NameId) == 0) continue;
    uint8_t status = fe::kNoError;
    const uint16_t id = c.ids.FindFunctionByName(p.NameId, status);
    if (id != 0) fe::SetErrorPosition(c, c.ids.Side(id).DeclPos);
    fe::SetErrorDetail(c, "RTOS_RUN");
    fe::ReportError(c, ir::kErrUndefinedFunction, id != 0 ? fe::kAtExplicitPosition : fe::kAtErrorPosition);
    return;
  }
}

fe::CinitInputs CinitInputsOf(fe::CompileContext& ctx, StatementUnit& unit, DeviceModel& model,
                              const interrupts::InterruptTables& interrupts, DriverUnits& units) {
  fe::CinitInputs in(fe::InterruptPrioritySetupOf(interrupts, model.HighInts()), model.UseDelayClock());
  in.zero_ram = ctx.settings.zero_ram;
  if (units.external_memory) in.external_memory_start = units.external_memory(ctx).first;
  if (in.zero_ram) {
    in.device_ram_map.resize(DeviceModel::kMaxRamMap);
    model.CopyRamMap(in.device_ram_map.data());
  }
  // The save area exists with a dispatcher (named or #INT_DEFAULT handlers); stage B places it
  // after this stage, so the flag is written against the pending start and moved there then.
  in.any_interrupt_handler = ctx.procs.NeedsInterruptSaveArea();
  in.interrupt_area = fe::kSaveAreaPending;
  in.scratch_address = model.GetScratchAddress();
  in.scratch_size = model.GetScratchSize();
  in.osccal_address = model.GetOsccalAddress();
  in.rom_words = model.GetRomSize();
  in.usage_map = unit.alloc.UsageMap();
  const uint32_t main_line = unit.compiler ? unit.compiler->State().MainLine : 0;
  in.line = static_cast<uint16_t>(std::min<uint32_t>(main_line + 1, 0xFFFF));
  return in;
}

ir::ProcTableCore FunctionTableRulesOf(const CoreTraits& traits) {
  return traits.build == CoreBuild::kJxh ? ir::ProcTableCore::Core16()
                                         : ir::ProcTableCore::Core14();
}

}  // namespace

fe::RamAllocator& BindStatements(Compiler& compiler, fe::Declarations& decl, ExpressionParts& expr,
                                 ProgramSegments& segments, const fe::BUILD_CONTROL_RECORD& build) {
  fe::CompileContext& ctx = compiler.Context();
  auto& unit = compiler.Keep(std::make_unique<StatementUnit>(compiler, compiler.Traits()));
  ctx.procs.Bind(unit.host, ctx.labels, FunctionTableRulesOf(compiler.Traits()));
  unit.host.SetOrgSegments([&segments] { return segments.Opened(); });
  // A function declared while an #ORG segment is open is kept out of line, in its segment.
  ctx.decl_hooks.org_segment_open = [&unit] { return unit.host.OrgSegmentOpen(); };
  unit.host.SetTasks(
      [&compiler](uint16_t name) {
        const auto& of = compiler.Units().task_of_function;
        return of ? of(name) : uint16_t{0};
      },
      [&compiler](uint16_t task) {
        const auto& id = compiler.Units().task_function_id;
        return id ? id(task) : uint16_t{0};
      });
  segments.SetExternalRange([&compiler, &ctx] {
    DriverUnits& u = compiler.Units();
    return u.external_memory ? u.external_memory(ctx) : std::make_pair(uint32_t{0}, uint32_t{0x0FFFFFFF});
  });
  compiler.Units().init_rom_segments = [&segments](CompileContext&) { segments.Refresh(); };
  compiler.OnCompileReset([&unit] {
    unit.state.ResetForCompile();
    unit.alloc.Reset();
    unit.startup.Reset();
  });
  expr.startup = &unit.startup;
  expr.services.SetLibraryNamePrefix([&segments] {
    const codegen::RomSegments* s = segments.Opened();
    return s ? s->LibraryNamePrefix() : std::string("@");
  });

  fe::StmtHooks hooks;
  DeviceModel& model = compiler.Model();
  hooks.mark_code_begun = [&model] { model.LockDevice(); };
  hooks.bind_task_function = [&ctx](uint16_t name) {
    if (ctx.decl_hooks.bind_task_function) ctx.decl_hooks.bind_task_function(name);
  };
  hooks.jump_tables_allowed = [&compiler] { return compiler.Traits().build != CoreBuild::kJxb; };
  hooks.cdebug_directive = [&compiler](uint32_t mode) { compiler.DebugDirective(mode); };
  // The initial values of the locals just declared, at the head of their block, each run under
  // the line of its declaration.
  hooks.flush_local_init = [&unit](uint32_t line, uint8_t& status) {
    if (unit.startup.local_init.Count == 0) return;
    for (const auto& [run_line, run] :
         fe::StartupCode::LineRuns(unit.startup.local_init, static_cast<uint16_t>(line))) {
      if (status != fe::kNoError) break;
      unit.compiler->FlushStatementCode(run, run_line, status);
    }
    ir::InitExprRecord(unit.startup.local_init);
  };
  unit.compiler = std::make_unique<fe::StatementCompiler>(ctx, ctx.ids, decl, expr.parser,
                                                          ctx.procs, expr.env, compiler.Traits(),
                                                          expr.generators,
                                                          unit.state, hooks);
  fe::StatementCompiler& stmt = *unit.compiler;
  // A function behind #ORG takes the segment the directive opened.
  ctx.decl_hooks.function_body = [&stmt, &unit](fe::CompileContext& c, uint16_t name, uint8_t slot,
                                                bool returns_value, uint16_t entry, uint32_t line,
                                                uint8_t& status) {
    stmt.CompileFunctionBody(name, slot, returns_value, entry, line, status);
    if (status != fe::kNoError || !unit.host.OrgSegmentOpen()) return;
    if (const uint16_t f = c.procs.FunctionIndex(name); f != 0)
      unit.host.AttachOrgSegment(c.procs.Proc(f), false);
  };

  // Initializers: the image of each variable becomes code of "@cinit" or of its block.
  unit.initializers.constant = [&expr](fe::CompileContext&, uint8_t& status) {
    fe::InitValue v;
    uint16_t offset = 0;
    const int32_t value = expr.parser.ParseConstantOrAddress(v.is_address, offset, status);
    if (v.is_address) {
      v.id = static_cast<uint16_t>(value);
      v.offset = offset;
    } else {
      v.value = static_cast<uint32_t>(value);
    }
    return v;
  };
  // A const array's ROM table becomes the routine "@const" + its identifier, declared as a
  // library function returning a byte; the code placement writes its table-read routine. At
  // file scope the table takes the #ORG range just opened, as a function would (inside an
  // #ORG ... DEFAULT block the function table attaches it itself).
  unit.initializers.define_const_table = [&ctx, &unit](uint16_t id, const ir::EXPR_RECORD& table,
                                                       uint8_t& status) {
    if (status != fe::kNoError) return;
    const uint16_t name_id = ctx.names.InternName("@const" + std::to_string(id));
    if (ctx.procs.FunctionIndex(name_id) != 0) return;
    ctx.ids.AddFunctionIdentifier(name_id, 1, 0, 0);
    const bool file_scope = ctx.procs.OpenFunction() == 0;
    ir::Status st;
    try {
      ctx.procs.DefineLibraryFunction(name_id, 0, 0, 0, table, st, 1, 0);
    } catch (const ir::IrError& e) {
      st.Set(e.code(), e.detail());
    }
    if (st.ok() && file_scope && !unit.host.InOrgBlock() && unit.host.OrgSegmentOpen()) {
      if (const uint16_t f = ctx.procs.FunctionIndex(name_id); f != 0)
        unit.host.AttachOrgSegment(ctx.procs.Proc(f), false);
    }
    if (st.ok()) return;
    if (!st.detail.empty()) fe::SetInternalErrorTag(ctx, st.detail);
    status = st.code;
  };
  ctx.decl_hooks.initializer = [&unit](fe::CompileContext&, uint16_t id, uint8_t& status) {
    unit.initializers.ParseVariableInitializer(id, status);
  };
  ctx.decl_hooks.zero_static = [&unit](fe::CompileContext&, uint16_t id, uint8_t&) {
    unit.initializers.ZeroStatic(id);
  };

  DriverUnits& units = compiler.Units();
  units.init_call_tree = [](CompileContext& c) { c.procs.InitCallTree(); };
  units.reset_function_tables = [](CompileContext& c) { c.procs.InitFunctionTables(); };
  // "@cinit" goes into the function table before the call tree is walked, so that main()'s
  // call of it is a call of a known function (its frame and class settled with the rest).
  units.build_call_tree = [&unit, &model, &compiler, &units](CompileContext& c, const LinkRequest&) {
    if (fe::GetMainNameId(c) != 0 && c.procs.FunctionIndex(fe::GetMainNameId(c)) != 0)
      fe::BuildCinitFunction(c, unit.startup,
                             CinitInputsOf(c, unit, model, compiler.Interrupts(), units));
    c.procs.SetStackLimit(model.StackLimit());
    c.procs.BuildCallTree(unit.sink);
    ReportTasksNeverRun(c, units);
    // Program words a #ROM or #ORG took that the vectors need are said at the directive, before
    // the placement finds them taken.
    if (fe::GetErrorCount(c, 1) == 0)
      unit.placement->ReportVectorsTaken(compiler.Interrupts().AnyInterruptHandler(true, true, true));
  };
  units.allocate_frames = [&unit](CompileContext& c, const LinkRequest&) {
    if (c.procs.AllocateFunctionFrames(unit.sink).ok() && c.procs.NeedsInterruptSaveArea())
      fe::PlaceCinitSaveAreaFlag(c, c.procs.InterruptSaveStart());
    // A byte the interrupt entry writes that a #LOCATE or #RESERVE took is said at the
    // directive: every interrupt would write W over it.
    if (fe::GetErrorCount(c, 1) == 0) unit.placement->ReportReservedBytesNeeded(unit.alloc.InterruptEntryBytes());
  };
  // E: with #USE DYNAMIC_MEMORY, "@cinit" is built again now that every function's and
  // global's RAM is placed: the heap chain links the RAM that nobody uses.
  units.build_cinit = [&unit, &model, &compiler, &units](CompileContext& c, const LinkRequest&) {
    const uint16_t cinit = c.names.LookupName(false, "@cinit");
    if (!c.ids.dynamic_memory || cinit == 0 || c.procs.FunctionIndex(cinit) == 0) return;
    fe::CinitInputs in = CinitInputsOf(c, unit, model, compiler.Interrupts(), units);
    if (in.any_interrupt_handler) in.interrupt_area = c.procs.InterruptSaveStart();
    in.dynamic_memory = true;
    in.dynamic_head = c.ids.FindGlobalIdentifier(c.names.LookupName(false, "__DYNAMIC_HEAD"));
    fe::BuildCinitFunction(c, unit.startup, in);
  };
  units.resolve_aliases = [&unit](CompileContext& c, const LinkRequest&) {
    uint16_t name = c.names.LookupName(false, "_RETURN_");
    if (name == 0) name = c.names.LookupName(false, "_return_");
    unit.alloc.ResolveAliasesAndReturn(name);
    unit.placement->ReportOverlaysOutsideBank([&unit](uint16_t id) { return unit.alloc.OverlayProblem(id); });
  };
  // M: the symbol file, in the map form for debug format 2; the RAM section lists 1024
  // addresses on the 14-bit and 12-bit cores, and program addresses are in the list file's unit.
  units.write_symbol_file = [&unit, &compiler](CompileContext& c, const LinkRequest& request) {
    const bool pic18 = compiler.Traits().build == CoreBuild::kJxh;
    const uint32_t rom_words = compiler.Model().GetRomSize();
    const PlacedProgram placed(c, compiler.Codegen().images, rom_words, !pic18);
    DriverUnits& u = compiler.Units();
    const CompileSymbolView view(c, placed, compiler.Codegen().images, pic18 ? 2 : 1, rom_words,
                                 u.compiler_settings ? u.compiler_settings(c) : std::string(),
                                 u.task_schedule ? u.task_schedule() : std::string());
    fe::SymbolFileRules rules;
    rules.ram_addresses = pic18 ? 4096 : 1024;
    return fe::WriteSymbolFile(c, c.ids, unit.alloc, compiler.Model(), view, request.symbol_name,
                               request.SymbolMapForm(), rules);
  };
  units.dump_function_table = [](CompileContext& c, std::ostream& out) {
    c.procs.DumpFunctionTable(out);
  };
  // #BIT, #BYTE, #LOCATE, #RESERVE, #FILL_ROM, #ROM and #ORG among the declarations; the
  // program ranges #ROM and #ORG take are segments the code placement keeps clear.
  fe::PlacementServices& ps = unit.placement_services;
  ps.constant_expression = [&expr](fe::CompileContext&, uint8_t& status) {
    return expr.parser.ParseConstantExpression(status);
  };
  ps.locate_identifier = [&unit](bool is_bit, uint16_t name_id, uint16_t base_name_id,
                                 uint8_t& status, uint32_t address) {
    return unit.alloc.LocateIdentifier(is_bit, name_id, base_name_id, status, address);
  };
  ps.model = &compiler.Model();
  ps.rom_output = &compiler.Codegen().rom_output;
  ps.fuses = &compiler.Codegen().fuses;
  ps.build = &build;
  ps.org_segment = [&segments](uint32_t start, uint32_t end) {
    uint8_t status = 0;
    codegen::RomSegments& s = segments.Get(status);
    return status == fe::kNoError && s.OrgSegment(start, end);
  };
  ps.org_range = [&segments](uint32_t start, uint32_t end) {
    uint8_t status = 0;
    codegen::RomSegments& s = segments.Get(status);
    return status == fe::kNoError && s.OrgRange(start, end);
  };
  ps.finish_org_segment = [&segments] {
    if (codegen::RomSegments* s = segments.Opened()) s->FinishOrgSegment();
  };
  ps.close_org_segment = [&segments] {
    if (codegen::RomSegments* s = segments.Opened()) s->CloseOrgSegment();
  };
  ps.set_org_block_mode = [&segments](bool on) {
    uint8_t status = 0;
    segments.Get(status).SetOrgBlockMode(on);
  };
  ps.set_org_default_bank = [&segments](uint8_t bank) {
    uint8_t status = 0;
    segments.Get(status).SetOrgDefaultBank(bank);
  };
  // Each overlapping segment as a 146 "More info" line, then 111 "Invalid ORG range".
  ps.report_org_conflict = [&ctx, &segments](uint32_t start, uint32_t end,
                                             const std::string& what) -> uint8_t {
    uint8_t status = 0;
    codegen::RomSegments& s = segments.Get(status);
    for (const std::string& line : s.OrgConflictLines(start, end, what)) {
      fe::SetErrorDetail(ctx, line);
      fe::ReportError(ctx, 146, fe::kAtErrorPosition);
    }
    return 111;
  };
  unit.placement = std::make_unique<fe::PlacementDirectives>(ctx, ps, fe::PlacementRulesOf(compiler.Traits()));
  compiler.OnCompileReset([&unit] { unit.placement->ResetForCompile(); });
  compiler.Units().directive_taking_words = [&unit](uint32_t first, uint32_t last, fe::SourcePosition& where) {
    return unit.placement->DirectiveTaking(first, last, where);
  };
  auto place = [&unit](fe::CompileContext&, uint8_t token) -> uint8_t {
    return unit.placement->Compile(token);
  };
  units.placement_directive = place;
  ctx.decl_hooks.placement_directive = [place](fe::CompileContext& c, uint8_t token, uint8_t& status) {
    if (status != fe::kNoError) return;
    status = place(c, token);
  };
  return unit.alloc;
}

}  // namespace jx::driver
