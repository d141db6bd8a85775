// PIC18 code generation and placement in the driver (link stage G): every function of the
// function table that is called or is main() is translated by the back end and placed in
// program memory after a reset-vector jump to main(); the driver's own stages then resolve the
// labels, build the ROM image and write the HEX file.
//
// What this placement does not do yet is refused with an internal error that names it, never
// left out silently: calls that pass arguments, constant tables, interrupt handlers, and the
// 14-bit and 12-bit cores (no back end for them yet). main() ends in SLEEP followed by a jump
// back to the SLEEP.
#include <algorithm>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "compiler/codegen/backend/jx_backend.h"
#include "compiler/codegen/emit/jx_emit.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/driver/jx_compiler.h"
#include "compiler/driver/jx_expression_parts.h"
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
using ir::IrError;

class DriverBackendHost : public codegen::BackendHost {
 public:
  explicit DriverBackendHost(fe::CompileContext& ctx) : ctx_(ctx) {}

  uint16_t IdentifierLocation(uint32_t identifier) override {
    bool is_bit = false;
    return ctx_.ids.GetIdentifierLocation(static_cast<uint16_t>(identifier), is_bit);
  }
  bool IsBitIdentifier(uint32_t identifier) override {
    bool is_bit = false;
    ctx_.ids.GetIdentifierLocation(static_cast<uint16_t>(identifier), is_bit);
    return is_bit;
  }
  uint16_t ScratchByteAddress(uint16_t function, uint16_t n) override {
    if (function == 0 || function > ctx_.procs.Count() || n < 1 || n > 32) return 0;
    return ctx_.procs.Proc(function).RamMap[n];
  }

  // A call: the callee's entry label called. An inline callee without code (the start-up
  // code of a program without initial values) leaves nothing.
  void GenFunctionCall(codegen::Backend& backend, uint16_t, uint32_t& index) override {
    codegen::CodeArray code = backend.CurrentCode();
    const uint16_t callee_name = static_cast<uint16_t>(code[index].Dest.Value);
    const uint32_t first = index;
    while (index < code.Count && code[index].Op != ir::kEndFunc) ++index;
    if (code[index].Op != ir::kEndFunc) throw IrError(ir::kErrInternal, "CALL WITHOUT END");
    const uint16_t f = ctx_.procs.FunctionIndex(callee_name);
    if (f == 0) throw IrError(ir::kErrUndefinedFunction, ctx_.names.NameText(callee_name));
    const ir::PROC_RECORD& callee = ctx_.procs.Proc(f);
    if (index != first + 1)
      throw IrError(ir::kErrInternal, "CALL WITH ARGUMENTS " + ctx_.names.NameText(callee_name));
    if (callee.Class == ir::kClassInline) {
      // The callee's code translated in place (its labels are its own: one call site).
      if (callee.CodeCount == 0) return;
      const uint32_t start = callee.CodeStart, last = start + callee.CodeCount - 1;
      for (uint32_t i = start; i <= last; ++i)
        if (ctx_.procs.Code(i).Op == ir::kReturn)
          throw IrError(ir::kErrInternal, "INLINE RETURN " + ctx_.names.NameText(callee_name));
      const codegen::CodeArray all{&ctx_.procs.Code(0), ctx_.procs.CodeCount()};
      uint32_t at = start;
      ir::Status status;
      backend.GenFunctionCode(f, all, at, last, status);
      backend.SetCurrentCode(code);
      if (!status.ok()) throw IrError(status.code, status.detail);
      return;
    }
    backend.Emitter().EmitInstrFlags(op::CALL_LABEL, codegen::kFlagLabelOperand, callee.EntryLabel);
    // The callee may leave any bank selected.
    backend.Emitter().SetCurrentBank(codegen::MachineEmitter::kNoBank);
  }
  void GenReturn(codegen::Backend& backend, uint32_t) override {
    backend.Emitter().EmitInstruction(op::RETURN, 0);
  }

 private:
  fe::CompileContext& ctx_;
};

struct CodegenUnit {
  explicit CodegenUnit(fe::CompileContext& ctx) : host(ctx), emitter(ctx.labels) {}
  DriverBackendHost host;
  codegen::MachineEmitter emitter;
  uint16_t opt_level = 9;
  uint32_t words_placed = 0;
  bool symbols_written = false;
  // Per function index: its first program word and length in words (length 0: not placed).
  std::vector<std::pair<uint32_t, uint32_t>> placed;
};

// Copies the emitter's machine list to program memory from word ADDRESS, with its labels.
uint32_t PlaceMachineList(codegen::MachineEmitter& e, codegen::RomImages& images,
                          uint32_t address) {

  for (uint16_t i = 1; i <= e.Count(); ++i) images.WriteRomWord(e.Record(i), address + i - 1u);
  for (const codegen::MachineLabel& l : e.LabelList())
    images.AddPageLabel(l.label, address + l.record - 1u);
  return address + e.Count();
}

void Refuse(fe::CompileContext& ctx, const std::string& what) {
  fe::SetInternalErrorTag(ctx, what);
  fe::ReportError(ctx, ir::kErrInternal, fe::kAtErrorPosition);
}

void PlaceCode(Compiler& compiler, CodegenUnit& unit, const ir::TypeFacts& types) {
  fe::CompileContext& ctx = compiler.Context();
  DeviceModel& model = compiler.Model();
  ir::ProcTable& procs = ctx.procs;
  codegen::RomImages& images = compiler.Codegen().images;
  unit.words_placed = 0;
  unit.symbols_written = false;
  unit.placed.assign(static_cast<size_t>(ctx.procs.Count()) + 1, {0, 0});
  const uint16_t main_index = procs.FunctionIndex(fe::GetMainNameId(ctx));
  if (main_index == 0) return;  // reported by the call tree
  if (compiler.Traits().build != CoreBuild::kJxh) {
    Refuse(ctx, "CODE GENERATOR: no back end for this core in this build");
    return;
  }
  if (compiler.Interrupts().AnyInterruptHandler(true, true, true)) {
    Refuse(ctx, "CODE GENERATOR: interrupt handlers are not placed in this build");
    return;
  }
  if (images.AttachPage(0) < 0) {
    Refuse(ctx, "CODE GENERATOR: no program page");
    return;
  }

  codegen::BackendDevice device;
  device.emit.access_split = model.GetAccessBankSplit();
  device.emit.scratch_address = model.GetScratchAddress();
  device.emit.scratch_size = model.GetScratchSize();
  device.pointer16 = model.PointerBits() == 16;
  codegen::MachineEmitter& e = unit.emitter;
  e.SetDevice(device.emit);
  e.SetOptLevel(unit.opt_level);
  e.ResetForCompile();
  codegen::Backend backend(e, unit.host, types, device);

  // The reset vector.
  e.ResetMachineList();
  e.EmitInstrFlags(op::GOTO_LABEL, codegen::kFlagLabelOperand, procs.Proc(main_index).EntryLabel);
  uint32_t pc = PlaceMachineList(e, images, 0);

  const codegen::CodeArray code{&procs.Code(0), procs.CodeCount()};
  for (uint16_t f = 1; f <= procs.Count(); ++f) {
    const ir::PROC_RECORD& p = procs.Proc(f);
    const bool used = f == main_index || p.Visits[1] + p.Visits[2] > 0;
    if (f != main_index && (!used || p.Class == ir::kClassNotUsed || p.Class == ir::kClassInline))
      continue;
    if (p.Class == ir::kClassConst || p.Class == ir::kClassConstBT) {
      Refuse(ctx, "CODE GENERATOR: constant tables are not placed in this build");
      return;
    }
    e.ResetMachineList();
    // Whatever bank the caller left selected.
    e.SetCurrentBank(codegen::MachineEmitter::kNoBank);
    // The function's own label (its identifier's location), where calls and the reset vector
    // go; the body's first label follows at the same address.
    e.DefineMachineLabel(p.EntryLabel);
    ir::Status status;
    uint32_t index = p.CodeStart;
    const uint32_t last = p.CodeStart + p.CodeCount - 1;
    if (p.CodeCount > 0) backend.GenFunctionCode(f, code, index, last, status);
    if (!status.ok()) {
      if (status.code == ir::kErrInternal) {
        Refuse(ctx, status.detail);
      } else {
        if (!status.detail.empty()) fe::SetErrorDetail(ctx, status.detail);
        fe::ReportError(ctx, status.code, fe::kAtErrorPosition);
      }
      return;
    }
    if (f == main_index) {
      const uint16_t stop = ctx.labels.NewLabel();
      e.DefineMachineLabel(stop);
      e.EmitInstruction(op::SLEEP, 0);
      e.EmitInstrFlags(op::JUMP_LABEL, codegen::kFlagLabelOperand, stop);
    } else {
      e.EmitInstruction(op::RETURN, 0);
    }
    const uint32_t start = pc;
    pc = PlaceMachineList(e, images, pc);
    unit.placed[f] = {start, pc - start};
  }
  unit.words_placed = pc;
}

// What the call-tree and statistics reports read: the program segment, every function of the
// function table with its placement and calls, the source files and the RAM figures.
formats::ReportInput ReportInputOf(Compiler& compiler, CodegenUnit& unit, fe::RamAllocator& alloc) {
  fe::CompileContext& ctx = compiler.Context();
  formats::ReportInput input;
  formats::SegmentView program;
  const uint32_t rom_words = compiler.Model().GetRomSize();
  program.end = rom_words == 0 ? 0 : rom_words - 1;
  program.used = unit.words_placed;
  input.segments.push_back(program);
  const uint16_t main_index = ctx.procs.FunctionIndex(fe::GetMainNameId(ctx));
  for (uint16_t f = 1; f <= ctx.procs.Count(); ++f) {
    const ir::PROC_RECORD& p = ctx.procs.Proc(f);
    formats::FunctionView view;
    view.name = ctx.names.NameText(p.NameId);
    const bool placed = f < unit.placed.size() && unit.placed[f].second > 0;
    view.placed = placed;
    view.length_words = placed ? unit.placed[f].second : 0;
    view.page = placed ? 0 : -1;
    view.is_inline = p.Class == ir::kClassInline;
    view.is_root = p.Class == ir::kClassRoot;
    view.is_main = f == main_index;
    view.total = p.Total;
    for (uint16_t e = p.CallList; e != 0; e = ctx.procs.Edge(e).Next) {
      const uint16_t callee = ctx.procs.Edge(e).Proc;
      view.callees.push_back(callee == 0 ? -1 : callee - 1);
    }
    if (placed) view.rom_byte_address = int64_t{unit.placed[f].first} * 2;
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

// The list file (N): the placed program with its source lines, the memory figures and, in two
// styles, the symbol table of the symbol file. Configuration words are not listed yet.
void WriteList(Compiler& compiler, CodegenUnit& unit, fe::RamAllocator& alloc,
               const LinkRequest& r) {
  fe::CompileContext& ctx = compiler.Context();
  DeviceModel& model = compiler.Model();
  formats::ListRequest request;
  request.list_file = r.list_name;
  request.sym_file = r.symbol_name;
  request.sym_written = unit.symbols_written;
  request.style = r.list_format;
  request.version = r.version;
  request.family = r.family_name;
  const std::time_t now = ctx.host.wall_clock ? ctx.host.wall_clock() : std::time(nullptr);
  if (const std::tm* local = std::localtime(&now)) request.time = *local;
  const uint32_t rom_words = model.GetRomSize();
  formats::SegmentView program;
  program.end = rom_words == 0 ? 0 : rom_words - 1;
  program.used = unit.words_placed;
  request.rom = formats::RomUsage({program});
  uint16_t free_main = 0, free_worst = 0, device = 0;
  alloc.CountFreeRam(free_main, free_worst, device);
  const uint16_t main_index = ctx.procs.FunctionIndex(fe::GetMainNameId(ctx));
  request.ram = formats::RamUsage(free_main, free_worst, device, main_index != 0,
                                  main_index ? ctx.procs.Proc(main_index).Total : 0);
  int main_depth = 0, interrupt_depth = 0;
  ctx.procs.GetStackDepths(main_depth, interrupt_depth);
  request.stack_main = static_cast<uint32_t>(std::max(main_depth, 0));
  request.stack_interrupt = static_cast<uint32_t>(std::max(interrupt_depth, 0));
  request.rom_start_word = model.GetExternalRomStart();
  request.rom_words = rom_words;
  request.scratch_listing = ctx.settings.scratch_name;
  codegen::Pic18Disassembler disassembler(compiler.IsaDevice());
  formats::ListFileWriter writer(compiler.Codegen().images, model.GetAccessBankSplit(),
                                 disassembler);
  std::string detail;
  uint8_t status = writer.WriteListFile(request, ctx.outputs, detail);
  if (status != fe::kNoError) {
    fe::SetErrorDetail(ctx, detail);
    fe::ReportError(ctx, status, fe::kAtErrorPosition);
  }
}

}  // namespace

void BindCodeGeneration(Compiler& compiler, ExpressionParts& expr, fe::RamAllocator& alloc) {
  auto& unit = compiler.Keep(std::make_unique<CodegenUnit>(compiler.Context()));
  DriverUnits& units = compiler.Units();
  units.set_opt_level = [&unit](CompileContext&, uint16_t level) { unit.opt_level = level; };
  units.place_code = [&compiler, &unit, &expr](CompileContext&, const LinkRequest&) {
    PlaceCode(compiler, unit, expr.types);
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
