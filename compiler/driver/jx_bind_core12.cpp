#include "compiler/driver/jx_bind_core12.h"

#include <algorithm>
#include <string>

#include "common/paths/jx_paths.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/cores/core12/jx_calls12.h"
#include "compiler/cores/core12/jx_core12_encode.h"
#include "compiler/cores/core12/jx_core12_regs.h"
#include "compiler/cores/core12/jx_core12_text.h"
#include "compiler/cores/core12/jx_place12.h"
#include "compiler/cores/core14/jx_backend14.h"
#include "compiler/cores/core14/jx_calls14.h"
#include "compiler/cores/core14/jx_core14_encode.h"
#include "compiler/driver/jx_compiler.h"
#include "compiler/driver/jx_program_segments.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "devicedb/jx_devrec.h"

namespace jx::driver {

namespace {

using core14::Backend14;

void ReportStatus(fe::CompileContext& ctx, uint8_t code, const std::string& detail) {
  if (code == ir::kErrInternal || code == ir::kErrLimit) {
    fe::SetInternalErrorTag(ctx, detail);
  } else if (!detail.empty()) {
    fe::SetErrorDetail(ctx, detail);
  }
  fe::ReportError(ctx, code, fe::kAtErrorPosition);
}

uint8_t ProgramPages(const DeviceModel& model) {
  return static_cast<uint8_t>(std::max<uint32_t>(model.GetRomPageCount(), 1));
}

// RAM banks of the part: the bank of its highest usable address, plus one.
uint8_t RamBanks(const DeviceModel& model) {
  uint32_t highest = 0;
  for (uint32_t a = 0; a < 512; ++a)
    if (model.IsGeneralPurposeRam(a)) highest = a;
  return static_cast<uint8_t>(std::min<uint32_t>(highest / core12::kBankSize + 1, 4));
}

// The back end's, the call generator's and the placement's view of the compile.
class Core12Host : public core14::Backend14Host,
                   public core14::Calls14Host,
                   public codegen::PlacementHost {
 public:
  explicit Core12Host(Compiler& compiler)
      : compiler_(compiler), ctx_(compiler.Context()), stubs_(ctx_.labels), calls_(ctx_.procs, *this, stubs_) {}

  core12::CallStubTable& Stubs() { return stubs_; }
  core14::Placer14* placer = nullptr;
  uint8_t current_page = 0;
  uint16_t opt_level = 9;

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
  void GenFunctionCall(Backend14& backend, uint16_t function, uint32_t& index) override {
    calls_.GenFunctionCall(backend, function, index);
  }
  void GenReturn(Backend14& backend, uint32_t index) override { calls_.GenReturn(backend, index); }
  void GenLabelCall(Backend14& backend, const ir::OPERAND& target) override {
    calls_.GenCallWithPageSelect(backend, target);
  }
  void GenIsrJump(Backend14&, uint16_t) override {
    throw ir::IrError(ir::kErrInternal, "GENOP SCR=no interrupts");
  }
  uint16_t AddressStubLabel(uint16_t label) override { return stubs_.AddressStubFor(label); }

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
  // The 12-bit core has no interrupts.
  int InterruptSlotOf(uint16_t) override { return ir::kNoInterruptSlot; }
  uint16_t InterruptFlagBit(int) override { return 0; }
  uint16_t GieBitAddress() override { return 0; }
  uint16_t SaveAreaLast() override { return 0; }
  bool GeneratingGlobalHandler() override { return false; }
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
  int FunctionPage(uint16_t function) override {
    if (function == 0 || function > ctx_.procs.Count() || !ctx_.procs.Proc(function).Placed) return -1;
    const uint32_t address = compiler_.Codegen().images.FunctionRomAddress(ctx_.procs.Proc(function).EntryLabel);
    return address == codegen::RomImages::kNoAddress ? -1 : static_cast<int>(address / core12::kPageWords);
  }
  uint8_t CurrentPage() override { return placer ? placer->CurrentPage() : 0; }
  uint8_t PageCount() override { return ProgramPages(compiler_.Model()); }

  // Placement.
  uint16_t InterruptOptions(int) override { return 0; }
  uint16_t InterruptEnableBit(int) override { return 0; }
  std::vector<int> InterruptPriorityOrder() override { return {}; }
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
  core12::CallStubTable stubs_;
  core12::CallGenerator12 calls_;
};

// The calibration register stored at word 0: on a part with one, unless its configuration
// selects an oscillator other than the internal one.
uint16_t OscCalStore(Compiler& compiler) {
  const DeviceModel& model = compiler.Model();
  const uint16_t r = model.GetOsccalAddress();
  if (r == 0) return 0;
  const codegen::FuseState& fuses = compiler.Codegen().fuses;
  const codegen::IsaDevice& device = compiler.IsaDevice();
  if (fuses.FuseIsSet("INTRC", device) == 0) return r;  // no fuse named INTRC
  if (fuses.FuseIsSet("INTRC", device) == 2 || fuses.FuseIsSet("INTRC_IO", device) == 2) return r;
  return 0;
}

class Core12ListingCoder : public formats::ListingCoder {
 public:
  explicit Core12ListingCoder(core12::TextContext context) : text_(std::move(context)) {}
  void Reset() override {}
  void SetSymbolic(bool on) override { text_.SetSymbolic(on); }
  uint16_t Encode(const codegen::MACHINE_RECORD& record, uint32_t) override {
    return core12::EncodeMachineWord(record);
  }
  std::string Text(uint16_t word, uint32_t, const codegen::MACHINE_RECORD& record) override {
    return text_.DecodeMachineWord12(word, record);
  }
  bool IsUnused(const codegen::MACHINE_RECORD& record) const override { return core12::IsUnusedWord(record); }
  std::string AddressText(uint32_t word) const override { return codegen::Hex4(word); }
  bool TwoWordInstructions() const override { return false; }
  const char* RomUnitText() const override { return "words"; }

 private:
  core12::InstructionText12 text_;
};

}  // namespace

void PlaceCode12(Compiler& compiler, const ir::TypeFacts& types, ProgramSegments& program,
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

  // PA2 is not handled: a part of more than four pages would need it for its upper pages.
  if (model.GetRomPageCount() > 4) {
    ReportStatus(ctx, ir::kErrInternal, "JX_PR more than four program pages");
    return;
  }
  // The calibration store is a MOVWF at word 0: it reaches only registers below 0x20 of bank 0
  // (and a CALL of the last program word could not carry its address).
  if (model.GetOsccalAddress() > 0x1F) {
    ReportStatus(ctx, ir::kErrInternal, "JX_PR OSCCAL above bank 0's registers");
    return;
  }
  uint8_t opened = 0;
  codegen::RomSegments& segments = program.Get(opened);
  if (opened != fe::kNoError) {
    fe::ReportError(ctx, opened, fe::kAtErrorPosition);
    return;
  }
  core14::Backend14Device device;
  device.emit.scratch_address = model.GetScratchAddress();
  device.emit.scratch_size = model.GetScratchSize();
  device.emit.common_ram = false;
  device.emit.rom_pages = ProgramPages(model);
  device.emit.core12 = true;
  device.emit.ram_banks = RamBanks(model);
  device.pointer16 = false;
  // With 8-bit pointers on a part of several banks FSR's value lives in the last scratch byte
  // (on a part with port E the two last ones).
  if (model.PointerBits() == 8 && device.emit.ram_banks > 1) {
    const uint16_t last = static_cast<uint16_t>(device.emit.scratch_address + device.emit.scratch_size - 1);
    if (model.DeviceHasPortE()) {
      device.emit.fsr_shadow = static_cast<uint16_t>(last - 1);
      device.emit.fsr_shadow2 = last;
    } else {
      device.emit.fsr_shadow = last;
    }
    if (last >= core12::kUnbankedTop) {
      ReportStatus(ctx, ir::kErrInternal, "JX_PR scratch area beyond the unbanked registers");
      return;
    }
  }
  core14::Emitter14 emitter(ctx.labels, device.emit);
  emitter.SetOptLevel(opt_level);
  emitter.ResetForCompile();
  Core12Host host(compiler);
  host.opt_level = opt_level;
  core14::Backend14 backend(emitter, host, types, device);
  backend.Peephole().SetPlainRam([&model](uint16_t address) { return model.IsGeneralPurposeRam(address); });
  core12::Place12Extra extra;
  extra.osccal_store = OscCalStore(compiler);
  // The top word holds the reset GOTO unless it holds the part's calibration value (a flash
  // part's HEX file leaves it out: the erased word runs on to word 0 all the same).
  const std::string name = model.GetDeviceName();
  extra.reset_goto = model.GetOsccalAddress() == 0 && name.find('F') == std::string::npos;
  extra.select_bank_in_main = device.emit.ram_banks > 1;
  core12::Placer12 placer(procs, segments, images, backend, host, host.Stubs(), extra);
  host.placer = &placer;

  core14::Place14Layout layout;
  layout.scratch_size = device.emit.scratch_size;
  layout.scratch_address = device.emit.scratch_address;
  layout.pages = device.emit.rom_pages;
  layout.rom_words = model.GetRomSize();
  layout.icd = model.IsIcdMode();
  layout.sleep_at_end = host.SleepAtEnd();
  const BuildControl& build = compiler.Build();
  layout.reset_address = build.reset_address;
  layout.reset_area_end = build.reset_area_end;
  layout.interrupt_address = -1;
  if (model.StackLimit() > 0) layout.stack_levels = model.StackLimit();
  if (!placer.PlaceCode(layout).ok()) return;  // reported by the placement
  for (const codegen::FunctionRange& range : placer.Ranges())
    compiler.Codegen().function_ranges.push_back(range);

  CollectPlacement(segments, procs, images, out);
}

void BindCore12Stages(Compiler& compiler) {
  DriverUnits& units = compiler.Units();
  fe::CompileHost& host = compiler.Context().host;
  host.find_instruction = [](const std::string& word) {
    const uint16_t row = core12::FindInstrRow(word);
    return row == 0 ? -1 : static_cast<int>(row);
  };
  host.instruction_info = [](uint16_t row, uint8_t& id, uint32_t& first, uint32_t& second) {
    return core12::GetInstrInfo(row, id, first, second);
  };
  host.address_form = [](uint8_t id) { return core14::AddressFormOf(id); };
  // The back end keeps its temporaries in a 5-byte scratch area, as on the 14-bit core.
  auto call_tree = units.build_call_tree;
  units.build_call_tree = [call_tree, &compiler](CompileContext& c, const LinkRequest& r) {
    compiler.Model().UseLargeScratch();
    call_tree(c, r);
  };
  units.resolve_labels = [&compiler](CompileContext& c, const LinkRequest&) {
    const codegen::IsaStatus status =
        core12::ResolveLabels12(compiler.Codegen().images, ProgramPages(compiler.Model()));
    if (!status.ok()) ReportStatus(c, status.code, status.tag);
  };
  auto rom_image = units.build_rom_image;
  units.build_rom_image = [rom_image, &compiler](CompileContext& c, const LinkRequest& r) {
    const DeviceModel& model = compiler.Model();
    codegen::RomOutputCore core;
    core.encode = [](const codegen::MACHINE_RECORD& record, uint32_t) {
      return core12::EncodeMachineWord(record);
    };
    core.is_unused = [](const codegen::MACHINE_RECORD& record) { return core12::IsUnusedWord(record); };
    // The configuration word at word 0xFFF, the ID words at the part's ID location.
    core.config_base = 0x1FFE;
    const uint16_t id_location = model.CurrentDevice().U16(devrec::kIdLocation);
    core.id_base = 2u * (id_location != 0 ? id_location : model.GetRomSize());
    core.top_word_byte = model.GetRomSize() > 0 ? 2 * (model.GetRomSize() - 1) : 0;
    core.empty_word = 0xFFF;
    core.erased_word = 0xFFF;
    core.id_high_bits = 0;
    core.extended_addresses = false;
    core.format0_name = "INHX8";
    compiler.Codegen().rom_output.SetCore(std::move(core));
    rom_image(c, r);
  };
}

std::unique_ptr<formats::ListingCoder> MakeCore12ListingCoder(Compiler& compiler) {
  core12::TextContext context;
  const DeviceModel& model = compiler.Model();
  context.is_usable_ram = [&model](uint16_t address) { return model.IsGeneralPurposeRam(address); };
  context.scratch_address = model.GetScratchAddress();
  context.scratch_size = model.GetScratchSize();
  return std::make_unique<Core12ListingCoder>(std::move(context));
}

}  // namespace jx::driver
