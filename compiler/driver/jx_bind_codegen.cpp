// PIC18 code generation and placement in the driver (link stage G): the placement unit puts
// the reset vector and every used function into program memory, callees first, through the
// back end, the call generator and the machine-code optimizer; the driver's own stages then
// resolve the labels, build the ROM image and write the HEX file.
//
// The 14-bit and 12-bit cores place their programs through the 14-bit back end (jx_bind_core14,
// jx_bind_core12).
#include <algorithm>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/interrupts/jx_interrupts.h"
#include "common/paths/jx_paths.h"
#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/calls/jx_calls.h"
#include "compiler/codegen/opt/jx_optimizer.h"
#include "compiler/codegen/place/jx_inline_ranges.h"
#include "compiler/codegen/place/jx_placer.h"
#include "compiler/codegen/emit/jx_emit.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/driver/jx_bind_core12.h"
#include "compiler/driver/jx_bind_core14.h"
#include "compiler/driver/jx_compile_listing.h"
#include "compiler/driver/jx_compiler.h"
#include "compiler/driver/jx_core_host.h"
#include "compiler/driver/jx_expression_parts.h"
#include "compiler/driver/jx_fast_handlers.h"
#include "compiler/driver/jx_program_segments.h"
#include "compiler/driver/jx_unit_bindings.h"
#include "compiler/formats/listing/jx_listing.h"
#include "compiler/formats/reports/jx_reports.h"
#include "compiler/frontend/alloc/jx_ram_alloc.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "compiler/frontend/source/jx_reader.h"

namespace jx::driver {

namespace {

namespace op = codegen::op;

// The host of the PIC18 back end, call generator and placement.
class DriverCodegenHost : public CoreHost {
 public:
  explicit DriverCodegenHost(Compiler& compiler) : CoreHost(compiler), calls_(ctx_.procs, *this) {}

  bool RetargetFinalJump(uint16_t callee, uint16_t label, uint8_t& bank) override {
    if (!IsFunction(callee)) return false;
    return codegen::RetargetFinalJumpInImages(compiler_.Codegen().images,
                                              ctx_.procs.Proc(callee).ExitLabel, label, bank);
  }
  bool Erratum7() override { return compiler_.Model().DeviceHasErratum(7); }
  bool Erratum12() override { return compiler_.Model().DeviceHasErratum(12); }

 protected:
  codegen::CallGeneratorBase& Calls() override { return calls_; }

 private:
  codegen::CallGenerator calls_;
};

struct CodegenUnit {
  explicit CodegenUnit(Compiler& compiler)
      : host(compiler), emitter(compiler.Context().labels) {}
  DriverCodegenHost host;
  codegen::MachineEmitter emitter;
  codegen::MachineOptimizer optimizer;
  uint32_t words_placed = 0;
  bool symbols_written = false;
  // Per function index: its first program word and length in words (length 0: not placed).
  std::vector<std::pair<uint32_t, uint32_t>> placed;
  // The program segments as the placement left them (empty when nothing was placed).
  std::vector<formats::SegmentView> segments;
};

// The program memory for the reports and the list file: the placement's segments, or the whole
// program memory with nothing used when no code was placed.
std::vector<formats::SegmentView> SegmentViews(Compiler& compiler, const CodegenUnit& unit) {
  if (!unit.segments.empty()) return unit.segments;
  formats::SegmentView program;
  const uint32_t rom_words = compiler.Model().GetRomSize();
  program.end = rom_words == 0 ? 0 : rom_words - 1;
  return {program};
}

void Refuse(fe::CompileContext& ctx, const std::string& what) {
  fe::SetInternalErrorTag(ctx, what);
  fe::ReportError(ctx, ir::kErrInternal, fe::kAtErrorPosition);
}

void PlaceCode(Compiler& compiler, CodegenUnit& unit, const ir::TypeFacts& types,
               ProgramSegments& program) {
  fe::CompileContext& ctx = compiler.Context();
  DeviceModel& model = compiler.Model();
  ir::ProcTable& procs = ctx.procs;
  codegen::RomImages& images = compiler.Codegen().images;
  unit.words_placed = 0;
  unit.symbols_written = false;
  unit.placed.assign(static_cast<size_t>(ctx.procs.Count()) + 1, {0, 0});
  unit.segments.clear();
  const uint16_t main_index = procs.FunctionIndex(fe::GetMainNameId(ctx));
  if (main_index == 0) return;  // reported by the call tree
  if (compiler.Traits().build == CoreBuild::kJxm || compiler.Traits().build == CoreBuild::kJxb) {
    Core14Placement placement;
    if (compiler.Traits().build == CoreBuild::kJxm)
      PlaceCode14(compiler, types, program, unit.host.opt_level, placement);
    else
      PlaceCode12(compiler, types, program, unit.host.opt_level, placement);
    unit.placed = std::move(placement.placed);
    unit.segments = std::move(placement.segments);
    unit.words_placed = placement.words_placed;
    return;
  }
  if (compiler.Traits().build != CoreBuild::kJxh) {
    Refuse(ctx, "CODE GENERATOR: no back end for this core in this build");
    return;
  }

  uint8_t opened = 0;
  codegen::RomSegments& segments = program.Get(opened);
  if (opened != fe::kNoError) {
    fe::ReportError(ctx, opened, fe::kAtErrorPosition);
    return;
  }
  const uint32_t rom_words = model.GetRomSize();

  codegen::BackendDevice device;
  device.emit.access_split = model.GetAccessBankSplit();
  device.emit.scratch_address = model.GetScratchAddress();
  device.emit.scratch_size = model.GetScratchSize();
  device.pointer16 = model.PointerBits() == 16;
  codegen::MachineEmitter& e = unit.emitter;
  e.SetDevice(device.emit);
  e.SetOptLevel(unit.host.opt_level);
  e.ResetForCompile();
  unit.optimizer.InitSharedSequences();
  codegen::Backend backend(e, unit.host, types, device);
  codegen::CodePlacer placer(procs, segments, images, e, backend, unit.optimizer, unit.host);
  unit.host.inline_ranges.Clear();
  unit.host.BeginPlacement();

  codegen::PlacementLayout layout;
  layout.save_area = procs.InterruptSaveStart();
  layout.scratch_size = static_cast<uint8_t>(device.emit.scratch_size);
  layout.scratch_address = static_cast<uint16_t>(device.emit.scratch_address);
  layout.large_rom = rom_words > codegen::RomSegments::kPageWords;
  const BuildControl& build = compiler.Build();
  layout.reset_address = build.reset_address;
  layout.reset_area_end = build.reset_area_end;
  layout.interrupt_address = build.interrupt_address;
  layout.interrupt_area_end = build.interrupt_area_end;
  if (model.StackLimit() > 0) layout.stack_levels = model.StackLimit();
  if (!placer.PlaceCode(layout).ok()) return;  // reported by the placement
  codegen::FunctionRange range;
  for (size_t i = 0; placer.GetFunctionRange(i, range); ++i)
    compiler.Codegen().function_ranges.push_back(range);
  for (codegen::FunctionRange copy : unit.host.inline_ranges.Resolve(images)) {
    copy.Start *= 2;  // byte addresses, as the placement's own ranges
    copy.End *= 2;
    compiler.Codegen().function_ranges.push_back(copy);
  }

  Core14Placement placement;
  placement.placed.assign(unit.placed.size(), {0, 0});
  CollectPlacement(segments, procs, images, placement);
  CheckFastHandlers(compiler, placement.placed);
  unit.placed = std::move(placement.placed);
  unit.segments = std::move(placement.segments);
  unit.words_placed = placement.words_placed;
}

// The program-memory unit the reports count in: a word on the 14-bit and 12-bit cores, a byte
// on the 16-bit core.
uint32_t RomUnitBytes(Compiler& compiler) {
  return compiler.Traits().build == CoreBuild::kJxh ? 2 : 1;
}

// What the call-tree and statistics reports read: the program segment, every function of the
// function table with its placement and calls, the source files and the RAM figures.
formats::ReportInput ReportInputOf(Compiler& compiler, CodegenUnit& unit, fe::RamAllocator& alloc) {
  fe::CompileContext& ctx = compiler.Context();
  formats::ReportInput input;
  input.segments = SegmentViews(compiler, unit);
  // The 14-bit core counts its program memory in words, the 16-bit core in bytes.
  const uint32_t unit_bytes = RomUnitBytes(compiler);
  input.unit_bytes = unit_bytes;
  const uint16_t main_index = ctx.procs.FunctionIndex(fe::GetMainNameId(ctx));
  for (uint16_t f = 1; f <= ctx.procs.Count(); ++f) {
    const ir::PROC_RECORD& p = ctx.procs.Proc(f);
    formats::FunctionView view;
    view.name = ctx.names.NameText(p.NameId);
    const bool placed = f < unit.placed.size() && unit.placed[f].second > 0;
    view.placed = placed;
    view.length_words = placed ? unit.placed[f].second : 0;
    view.page = placed ? static_cast<int>(unit.placed[f].first / codegen::RomSegments::kPageWords) : -1;
    view.is_inline = p.Class == ir::kClassInline;
    view.is_root = p.Class == ir::kClassRoot;
    view.is_main = f == main_index;
    view.total = p.Total;
    for (uint16_t e = p.CallList; e != 0; e = ctx.procs.Edge(e).Next) {
      const uint16_t callee = ctx.procs.Edge(e).Proc;
      view.callees.push_back(callee == 0 ? -1 : callee - 1);
    }
    if (placed) view.rom_byte_address = int64_t{unit.placed[f].first} * unit_bytes;
    input.functions.push_back(std::move(view));
  }
  for (const fe::SourceFileEntry& file : ctx.reader.files)
    input.sources.push_back({file.name, file.lines, file.statements});
  uint16_t free_main = 0, free_worst = 0, device = 0;
  alloc.CountFreeRam(free_main, free_worst, device);
  input.ram = formats::RamUsage(free_main, free_worst, device, main_index != 0,
                                main_index ? ctx.procs.Proc(main_index).Total : 0);
  return input;
}

// The list file (N): the placed program with its source lines, the memory figures, the
// configuration words and, in two styles, the symbol table of the symbol file.
void WriteList(Compiler& compiler, CodegenUnit& unit, fe::RamAllocator& alloc,
               const LinkRequest& r) {
  fe::CompileContext& ctx = compiler.Context();
  DeviceModel& model = compiler.Model();
  formats::ListRequest request;
  request.list_file = r.list_name;
  request.sym_text = unit.symbols_written ? ctx.outputs.SymbolFileText() : nullptr;
  request.sym_map_form = r.SymbolMapForm();
  request.style = r.list_format;
  request.version = r.version;
  request.family = r.family_name;
  const std::time_t now = ctx.host.wall_clock ? ctx.host.wall_clock() : std::time(nullptr);
  if (const std::tm* local = std::localtime(&now)) request.time = *local;
  const uint32_t rom_words = model.GetRomSize();
  request.rom = formats::RomUsage(SegmentViews(compiler, unit), RomUnitBytes(compiler));
  uint16_t free_main = 0, free_worst = 0, device = 0;
  alloc.CountFreeRam(free_main, free_worst, device);
  const uint16_t main_index = ctx.procs.FunctionIndex(fe::GetMainNameId(ctx));
  request.ram = formats::RamUsage(free_main, free_worst, device, main_index != 0,
                                  main_index ? ctx.procs.Proc(main_index).Total : 0);
  // The levels the placed code takes, as the return-stack check counts them.
  const ir::ProcTable::StackUse stack = ctx.procs.PlacedStackUse();
  request.stack_main = static_cast<uint32_t>(std::max(stack.main, 0));
  request.stack_interrupt = static_cast<uint32_t>(std::max(stack.interrupt, 0));
  request.rom_start_word = model.GetExternalRomStart();
  request.rom_words = rom_words;
  request.scratch_listing = ctx.settings.scratch_name;
  request.config_words = ListedConfigWords(compiler);
  CompileListing listing(compiler);
  formats::ListFileWriter writer(compiler.Codegen().images, listing.Coder());
  std::string detail;
  uint8_t status = writer.WriteListFile(request, ctx.outputs, detail);
  if (status != fe::kNoError) {
    // The scratch listing is read through a name of its own descriptor: the user knows it by
    // its file name.
    if (detail == request.scratch_listing) detail = ctx.settings.source_base + ".$$$";
    fe::SetErrorDetail(ctx, detail);
    fe::ReportError(ctx, status, fe::kAtErrorPosition);
  }
}

}  // namespace

void BindCodeGeneration(Compiler& compiler, ExpressionParts& expr, fe::RamAllocator& alloc,
                        ProgramSegments& segments) {
  auto& unit = compiler.Keep(std::make_unique<CodegenUnit>(compiler));
  DriverUnits& units = compiler.Units();
  units.set_opt_level = [&unit](CompileContext&, uint16_t level) { unit.host.opt_level = level; };
  units.place_code = [&compiler, &unit, &expr, &segments](CompileContext&, const LinkRequest&) {
    PlaceCode(compiler, unit, expr.types, segments);
  };
  // Stage J: the code of imported modules fills segments after the placement; the reports and
  // the list file count it.
  units.copy_imported_code = [&unit, &segments](CompileContext&, const LinkRequest&) {
    const codegen::RomSegments* placed = segments.Opened();
    if (placed == nullptr) return;
    for (size_t s = 1; s <= placed->Count() && s <= unit.segments.size(); ++s) {
      unit.words_placed += placed->Segment(s).Used - unit.segments[s - 1].used;
      unit.segments[s - 1].used = placed->Segment(s).Used;
    }
  };
  auto symbol_file = units.write_symbol_file;
  units.write_symbol_file = [symbol_file, &unit](CompileContext& c, const LinkRequest& r) {
    unit.symbols_written = symbol_file(c, r);
    return unit.symbols_written;
  };
  units.write_list_file = [&compiler, &unit, &alloc](CompileContext&, const LinkRequest& r) {
    WriteList(compiler, unit, alloc, r);
  };
  units.write_tree_or_stats = [&compiler, &unit, &alloc](CompileContext& c, const std::string& name,
                                                          bool) {
    const std::string main_source = c.reader.files.empty() ? name : c.reader.files[0].name;
    formats::ReportResult result =
        formats::WriteTreeOrStats(name, main_source, ReportInputOf(compiler, unit, alloc), c.outputs);
    if (result.status != fe::kNoError) {
      fe::SetErrorDetail(c, result.detail);
      fe::ReportError(c, result.status, fe::kAtErrorPosition);
    }
  };
  // The settings the program was compiled with, read by the IDE before it debugs the program.
  units.compiler_settings = [&compiler, &unit](CompileContext& c) {
    const DeviceModel& model = compiler.Model();
    formats::CompilerSettingsView view;
    view.processor = model.GetDeviceName();
    view.pointer_bits = model.PointerBits();
    if (model.GetAdcChannelCount() > 0) view.adc_bits = model.GetAdcResolution();
    view.opt_level = unit.host.opt_level;
    std::string signature;
    fe::GetOptionSignature(c, signature);
    view.short_bits = formats::TypeTokenBits(static_cast<uint8_t>(signature[2]));
    view.int_bits = formats::TypeTokenBits(static_cast<uint8_t>(signature[3]));
    view.long_bits = formats::TypeTokenBits(static_cast<uint8_t>(signature[4]));
    view.case_sensitive = signature[0] != 0;
    view.icd = model.IsIcdMode();
    view.predefined = c.settings.predefined_symbols;
    std::ostringstream out;
    formats::WriteCompilerSettings(out, view);
    return out.str();
  };
  // The summary's figures are the reports' own, as the list file shows them.
  units.rom_usage = [&compiler, &unit, &alloc](CompileContext&) -> uint8_t {
    return static_cast<uint8_t>(std::min<uint32_t>(
        100, formats::RomUsage(ReportInputOf(compiler, unit, alloc).segments).percent));
  };
  units.ram_usage = [&compiler, &unit, &alloc](CompileContext&, uint8_t& main_level,
                                                uint8_t& worst_case) {
    const formats::RamFigures ram = ReportInputOf(compiler, unit, alloc).ram;
    main_level = static_cast<uint8_t>(std::min<uint32_t>(ram.percent_main, 100));
    worst_case = static_cast<uint8_t>(std::min<uint32_t>(ram.percent_worst, 100));
  };
}

}  // namespace jx::driver
