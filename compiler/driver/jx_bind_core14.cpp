#include "compiler/driver/jx_bind_core14.h"

#include <algorithm>
#include <string>

#include "common/interrupts/jx_interrupts.h"
#include "common/paths/jx_paths.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/cores/core14/jx_backend14.h"
#include "compiler/cores/core14/jx_calls14.h"
#include "compiler/cores/core14/jx_core14_encode.h"
#include "compiler/cores/core14/jx_core14_ids.h"
#include "compiler/cores/core14/jx_core14_text.h"
#include "compiler/codegen/place/jx_inline_ranges.h"
#include "compiler/cores/core14/jx_place14.h"
#include "compiler/driver/jx_compiler.h"
#include "compiler/driver/jx_program_segments.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "devicedb/jx_devrec.h"

namespace jx::driver {

namespace {

int PlacementSlot(int table_slot) {
  if (table_slot == interrupts::kGlobalSlot) return 0;
  if (table_slot == interrupts::kDefaultSlot) return -1;
  if (table_slot == interrupts::kNoSlot) return ir::kNoInterruptSlot;
  return table_slot;
}
int TableSlot(int placement_slot) {
  if (placement_slot == 0) return interrupts::kGlobalSlot;
  if (placement_slot == -1) return interrupts::kDefaultSlot;
  return placement_slot;
}

void ReportStatus(fe::CompileContext& ctx, uint8_t code, const std::string& detail) {
  if (code == ir::kErrInternal || code == ir::kErrLimit) {
    fe::SetInternalErrorTag(ctx, detail);
  } else if (!detail.empty()) {
    fe::SetErrorDetail(ctx, detail);
  }
  fe::ReportError(ctx, code, fe::kAtErrorPosition);
}

uint8_t ProgramPages(const DeviceModel& model) {
  return static_cast<uint8_t>(std::clamp<uint32_t>(model.GetRomPageCount(), 1, 4));
}

// The back end's, the call generator's and the placement's view of the compile.
class Core14Host : public codegen::BackendHost,
                   public codegen::CallHost,
                   public core14::PageHost,
                   public codegen::PlacementHost {
 public:
  explicit Core14Host(Compiler& compiler)
      : compiler_(compiler), ctx_(compiler.Context()), calls_(ctx_.procs, *this, *this) {}

  core14::Placer14* placer = nullptr;
  uint16_t opt_level = 9;
  // The inline expansions of this compile, for the debug files' function ranges.
  codegen::InlineRangeLog inline_ranges;

  // Back end.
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
  void GenFunctionCall(codegen::BackendBase& backend, uint16_t function, uint32_t& index) override {
    const uint16_t outer = generating_;
    generating_ = function;
    calls_.GenFunctionCall(backend, function, index);
    generating_ = outer;
  }
  void GenReturn(codegen::BackendBase& backend, uint32_t index) override { calls_.GenReturn(backend, index); }
  void GenLabelCall(codegen::BackendBase& backend, const ir::OPERAND& target) override {
    calls_.GenCallWithPageSelect(backend, target);
  }
  bool GenIsrJump(codegen::BackendBase&, uint16_t address) override {
    if (placer) placer->GenIsrJump(address);
    return true;
  }

  // Calls.
  Parameter DescribeParameter(uint32_t identifier) override {
    const uint16_t id = static_cast<uint16_t>(identifier);
    Parameter p;
    bool is_bit = false;
    p.location = ctx_.ids.GetIdentifierLocation(id, is_bit);
    p.bits = ctx_.ids.GetIdentifierSizeBits(id);
    p.storage_type = ctx_.ids.GetStorageType(id);
    p.is_array = ctx_.ids.IsArrayParameter(id);
    const fe::IDENTIFIER_RECORD& record = ctx_.ids.Rec(id);
    p.is_struct = ctx_.ids.IsStructOrUnionType(record.TypeId);
    p.refi = record.Has(fe::at::kRefi);
    return p;
  }
  uint16_t ParameterCount(uint32_t before) override {
    return ctx_.ids.ParameterEntryCount(static_cast<uint16_t>(before));
  }
  uint32_t FunctionForPointer(uint16_t pointer_type) override {
    uint16_t index = 0, name = 0;
    return ctx_.ids.FindFunctionForPointer(index, pointer_type, name) ? index : 0;
  }
  int InterruptSlotOf(uint16_t function) override {
    if (function == 0 || function > ctx_.procs.Count()) return ir::kNoInterruptSlot;
    return PlacementSlot(compiler_.Interrupts().FindInterruptSlotOfFunction(function));
  }
  uint16_t InterruptFlagBit(int slot) override { return compiler_.Interrupts().GetInterruptFlagBit(slot); }
  uint16_t GieBitAddress() override { return compiler_.Model().GetGieBitAddress(); }
  uint16_t SaveAreaLast() override { return ctx_.procs.InterruptSaveLast(); }
  bool GeneratingGlobalHandler() override { return generating_ != 0 && InterruptSlotOf(generating_) == 0; }
  bool IcdMode() override { return compiler_.Model().IsIcdMode(); }
  void Report(uint8_t code, const std::string& detail) override { ReportError(code, detail); }
  std::string FunctionName(uint16_t function) override {
    if (function == 0 || function > ctx_.procs.Count()) return {};
    return ctx_.names.NameText(ctx_.procs.Proc(function).NameId);
  }
  bool RetargetFinalJump(uint16_t callee, uint16_t label, uint8_t& bank) override {
    bank = 0;
    if (callee == 0 || callee > ctx_.procs.Count()) return false;
    return core14::RetargetFinalJump14(compiler_.Codegen().images, ctx_.procs.Proc(callee).ExitLabel, label);
  }
  void AddFunctionRange(uint16_t callee, uint32_t info, uint16_t start_label, uint16_t end_label) override {
    if (callee == 0 || callee > ctx_.procs.Count()) return;
    inline_ranges.Add(ctx_.procs.Proc(callee).NameId, info, start_label, end_label);
  }
  int FunctionPage(uint16_t function) override {
    if (function == 0 || function > ctx_.procs.Count() || !ctx_.procs.Proc(function).Placed) return -1;
    const uint32_t address = compiler_.Codegen().images.FunctionRomAddress(ctx_.procs.Proc(function).EntryLabel);
    return address == codegen::RomImages::kNoAddress ? -1 : static_cast<int>(address / core14::kPageWords);
  }
  uint8_t CurrentPage() override { return placer ? placer->CurrentPage() : 0; }
  uint8_t PageCount() override { return ProgramPages(compiler_.Model()); }

  // Placement.
  uint16_t InterruptOptions(int slot) override {
    return compiler_.Interrupts().GetInterruptFlags(TableSlot(slot));
  }
  uint16_t InterruptEnableBit(int slot) override { return compiler_.Interrupts().GetInterruptEnableBit(slot); }
  std::vector<int> InterruptPriorityOrder() override {
    std::vector<int> order;
    for (int i = 1; i <= interrupts::kMaxPositions; ++i) {
      const int position = compiler_.Interrupts().GetInterruptPriorityOrder(i);
      if (position > 0 && compiler_.Interrupts().HasInterruptHandler(position)) order.push_back(position);
    }
    return order;
  }
  bool SleepAtEnd() override { return compiler_.Build().sleep_at_end; }
  void ReportError(uint8_t code, const std::string& detail) override { ReportStatus(ctx_, code, detail); }
  void AppendErrText(const std::string& text) override {
    for (const std::string& line : SplitLines(text)) fe::WriteErrFileLine(ctx_, line);
  }
  uint16_t OptLevel() override { return opt_level; }
  uint16_t MainFunctionIndex() override { return ctx_.procs.FunctionIndex(fe::GetMainNameId(ctx_)); }

 private:
  Compiler& compiler_;
  fe::CompileContext& ctx_;
  core14::CallGenerator14 calls_;
  uint16_t generating_ = 0;
};

// `OscCalTarget`: the register loaded with the calibration value at reset, 0 for none.
uint16_t OscCalTarget(Compiler& compiler) {
  const DeviceModel& model = compiler.Model();
  const uint16_t r = model.GetOsccalAddress();
  if (r == 0 || model.GetDeviceFamily() == 3) return r;
  const codegen::FuseState& fuses = compiler.Codegen().fuses;
  const codegen::IsaDevice& device = compiler.IsaDevice();
  if (fuses.FuseIsSet("INTRC", device) == 2 || fuses.FuseIsSet("INTRC_IO", device) == 2) return r;
  if (fuses.FuseIsSet("INTRC", device) == 0 && fuses.FuseIsSet("INTRC_IO", device) == 0) return r;
  return 0;
}

// The list file's words and texts of the 14-bit core: word addresses, one word per line.
class Core14ListingCoder : public formats::ListingCoder {
 public:
  explicit Core14ListingCoder(core14::TextContext context) : text_(std::move(context)) {}
  void Reset() override {}
  void SetSymbolic(bool on) override { text_.SetSymbolic(on); }
  uint16_t Encode(const codegen::MACHINE_RECORD& record, uint32_t) override {
    return core14::EncodeMachineWord(record);
  }
  std::string Text(uint16_t word, uint32_t, const codegen::MACHINE_RECORD& record) override {
    return text_.FormatInstructionText(word, record);
  }
  bool IsUnused(const codegen::MACHINE_RECORD& record) const override {
    return core14::IsUnusedWord(record);
  }
  std::string AddressText(uint32_t word) const override { return codegen::Hex4(word); }
  bool TwoWordInstructions() const override { return false; }
  const char* RomUnitText() const override { return "words"; }

 private:
  core14::InstructionText text_;
};

}  // namespace

void PlaceCode14(Compiler& compiler, const ir::TypeFacts& types, ProgramSegments& program,
                 uint16_t opt_level, Core14Placement& out) {
  fe::CompileContext& ctx = compiler.Context();
  DeviceModel& model = compiler.Model();
  ir::ProcTable& procs = ctx.procs;
  codegen::RomImages& images = compiler.Codegen().images;
  out.words_placed = 0;
  out.placed.assign(static_cast<size_t>(procs.Count()) + 1, {0, 0});
  out.segments.clear();
  const uint16_t main_index = procs.FunctionIndex(fe::GetMainNameId(ctx));
  if (main_index == 0) return;  // reported by the call tree

  uint8_t opened = 0;
  codegen::RomSegments& segments = program.Get(opened);
  if (opened != fe::kNoError) {
    fe::ReportError(ctx, opened, fe::kAtErrorPosition);
    return;
  }
  core14::Backend14Device device;
  device.emit.scratch_address = model.GetScratchAddress();
  device.emit.scratch_size = model.GetScratchSize();
  device.emit.common_ram = model.DeviceHasCommonRam();
  device.emit.rom_pages = ProgramPages(model);
  device.pointer16 = model.PointerBits() == 16;
  core14::Emitter14 emitter(ctx.labels, device.emit);
  emitter.SetOptLevel(opt_level);
  emitter.ResetForCompile();
  Core14Host host(compiler);
  host.opt_level = opt_level;
  core14::Backend14 backend(emitter, host, types, device);
  backend.Peephole().SetPlainRam([&model](uint16_t address) { return model.IsGeneralPurposeRam(address); });
  core14::Placer14 placer(procs, segments, images, backend, host);
  host.placer = &placer;

  core14::Place14Layout layout;
  layout.save_area = procs.InterruptSaveStart();
  layout.scratch_size = device.emit.scratch_size;
  layout.scratch_address = device.emit.scratch_address;
  layout.pages = device.emit.rom_pages;
  layout.rom_words = model.GetRomSize();
  layout.save_w_in_common_ram = model.CurrentDevice().U8(devrec::kSfrIn100) != 0;
  layout.osccal_target = OscCalTarget(compiler);
  layout.icd = model.IsIcdMode();
  layout.sleep_at_end = host.SleepAtEnd();
  const BuildControl& build = compiler.Build();
  layout.reset_address = build.reset_address;
  layout.reset_area_end = build.reset_area_end;
  layout.interrupt_address = build.interrupt_address;
  layout.interrupt_area_end = build.interrupt_area_end;
  if (model.StackLimit() > 0) layout.stack_levels = model.StackLimit();
  if (!placer.PlaceCode(layout).ok()) return;  // reported by the placement
  for (const codegen::FunctionRange& range : placer.Ranges())
    compiler.Codegen().function_ranges.push_back(range);
  for (const codegen::FunctionRange& copy : host.inline_ranges.Resolve(images))
    compiler.Codegen().function_ranges.push_back(copy);

  CollectPlacement(segments, procs, images, out);
}

void CollectPlacement(const codegen::RomSegments& segments, const ir::ProcTable& procs,
                      const codegen::RomImages& images, Core14Placement& out) {
  for (size_t s = 1; s <= segments.Count(); ++s) {
    const codegen::ROM_SEGMENT& segment = segments.Segment(s);
    out.words_placed += segment.Used;
    formats::SegmentView view;
    view.page = segment.Page;
    view.start = segment.Start;
    view.end = segment.End;
    view.used = segment.Used;
    view.is_private = segment.Private != 0;
    out.segments.push_back(view);
  }
  for (uint16_t f = 1; f <= procs.Count(); ++f) {
    const ir::PROC_RECORD& p = procs.Proc(f);
    if (!p.Placed || p.Class == ir::kClassInline) continue;
    const uint32_t start = images.FunctionRomAddress(p.EntryLabel);
    if (start == codegen::RomImages::kNoAddress) continue;
    out.placed[f] = {start, std::max<uint32_t>(p.LengthWords, 1)};
  }
}

void BindCore14Stages(Compiler& compiler) {
  DriverUnits& units = compiler.Units();
  // The #ASM blocks match this core's instruction table.
  fe::CompileHost& host = compiler.Context().host;
  host.find_instruction = [](const std::string& word) {
    const uint16_t row = core14::FindInstrRow(word);
    return row == 0 ? -1 : static_cast<int>(row);
  };
  host.instruction_info = [](uint16_t row, uint8_t& id, uint32_t& first, uint32_t& second) {
    return core14::GetInstrInfo(row, id, first, second);
  };
  host.address_form = [](uint8_t id) { return core14::AddressFormOf(id); };
  // Words held in W keep their high byte in scratch byte 3: the code generator of this core
  // always has the 5-byte scratch area.
  auto call_tree = units.build_call_tree;
  units.build_call_tree = [call_tree, &compiler](CompileContext& c, const LinkRequest& r) {
    compiler.Model().UseLargeScratch();
    call_tree(c, r);
  };
  units.resolve_labels = [&compiler](CompileContext& c, const LinkRequest&) {
    const codegen::IsaStatus status =
        core14::ResolveLabels14(compiler.Codegen().images, ProgramPages(compiler.Model()));
    if (!status.ok()) ReportStatus(c, status.code, status.tag);
  };
  auto rom_image = units.build_rom_image;
  units.build_rom_image = [rom_image, &compiler](CompileContext& c, const LinkRequest& r) {
    const DeviceModel& model = compiler.Model();
    codegen::RomOutputCore core;
    core.encode = [](const codegen::MACHINE_RECORD& record, uint32_t) {
      return core14::EncodeMachineWord(record);
    };
    core.is_unused = [](const codegen::MACHINE_RECORD& record) { return core14::IsUnusedWord(record); };
    // Configuration words from word 0x2007, the ID words at the part's ID location.
    core.config_base = 0x400E;
    const uint16_t id_location = model.CurrentDevice().U16(devrec::kIdLocation);
    core.id_base = 2u * (id_location != 0 ? id_location : 0x2000);
    core.top_word_byte = model.GetRomSize() > 0 ? 2 * (model.GetRomSize() - 1) : 0;
    core.empty_word = 0x3FFF;
    core.extended_addresses = false;
    core.format0_name = "INHX8";
    compiler.Codegen().rom_output.SetCore(std::move(core));
    rom_image(c, r);
  };
}

std::unique_ptr<formats::ListingCoder> MakeCore14ListingCoder(Compiler& compiler) {
  core14::TextContext context;
  const DeviceModel& model = compiler.Model();
  context.is_general_purpose_ram = [&model](uint16_t address) { return model.IsGeneralPurposeRam(address); };
  context.scratch_address = model.GetScratchAddress();
  context.scratch_size = model.GetScratchSize();
  return std::make_unique<Core14ListingCoder>(std::move(context));
}

}  // namespace jx::driver
