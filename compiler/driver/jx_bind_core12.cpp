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
#include "compiler/driver/jx_core_host.h"
#include "compiler/driver/jx_program_segments.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "devicedb/jx_devrec.h"

namespace jx::driver {

namespace {

uint8_t Core12ProgramPages(const DeviceModel& model) {
  return static_cast<uint8_t>(std::max<uint32_t>(model.GetRomPageCount(), 1));
}

// RAM banks of the part: the bank of its highest usable address, plus one.
uint8_t RamBanks(const DeviceModel& model) {
  uint32_t highest = 0;
  for (uint32_t a = 0; a < 512; ++a)
    if (model.IsGeneralPurposeRam(a)) highest = a;
  return static_cast<uint8_t>(std::min<uint32_t>(highest / core12::kBankSize + 1, 4));
}

// The host of the 12-bit back end, call generator and placement: the core has no interrupts,
// and labels are called and addressed through stubs in the first half of their page.
class Core12Host : public PagedCoreHost {
 public:
  explicit Core12Host(Compiler& compiler)
      : PagedCoreHost(compiler, core12::kPageWords, Core12ProgramPages(compiler.Model())),
        stubs_(ctx_.labels), calls_(ctx_.procs, *this, *this, stubs_) {}

  core12::CallStubTable& Stubs() { return stubs_; }

  bool GenIsrJump(codegen::BackendBase&, uint16_t) override {
    throw ir::IrError(ir::kErrInternal, "GENOP SCR=no interrupts");
  }
  uint16_t AddressStubLabel(uint16_t label) override { return stubs_.AddressStubFor(label); }
  int InterruptSlotOf(uint16_t) override { return ir::kNoInterruptSlot; }
  uint16_t InterruptFlagBit(int) override { return 0; }
  uint16_t GieBitAddress() override { return 0; }
  uint16_t SaveAreaLast() override { return 0; }
  bool GeneratingGlobalHandler() override { return false; }
  uint16_t InterruptOptions(int) override { return 0; }
  uint16_t InterruptEnableBit(int) override { return 0; }
  std::vector<int> InterruptPriorityOrder() override { return {}; }

 protected:
  core14::CallGenerator14& PagedCalls() override { return calls_; }

 private:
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
  if (!BeginPagedPlacement(compiler, out)) return;  // no main: reported by the call tree

  // PA2 is not handled: a part of more than four pages would need it for its upper pages.
  if (model.GetRomPageCount() > 4) {
    ReportCodegenStatus(ctx, ir::kErrInternal, "JX_PR more than four program pages");
    return;
  }
  // The calibration store is a MOVWF at word 0: it reaches only registers below 0x20 of bank 0
  // (and a CALL of the last program word could not carry its address).
  if (model.GetOsccalAddress() > 0x1F) {
    ReportCodegenStatus(ctx, ir::kErrInternal, "JX_PR OSCCAL above bank 0's registers");
    return;
  }
  codegen::RomSegments* opened = OpenProgramSegments(compiler, program);
  if (!opened) return;
  codegen::RomSegments& segments = *opened;
  core14::Backend14Device device;
  device.emit.scratch_address = model.GetScratchAddress();
  device.emit.scratch_size = model.GetScratchSize();
  device.emit.common_ram = false;
  device.emit.rom_pages = Core12ProgramPages(model);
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
      ReportCodegenStatus(ctx, ir::kErrInternal, "JX_PR scratch area beyond the unbanked registers");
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
  KeepPagedPlacement(compiler, placer, segments, out);
  // The copies of functions expanded in line, for the debug files as on the other cores.
  for (const codegen::FunctionRange& copy : host.inline_ranges.Resolve(images))
    compiler.Codegen().function_ranges.push_back(copy);
}

void BindCore12Stages(Compiler& compiler) {
  PagedCoreStages stages;
  stages.find_row = core12::FindInstrRow;
  stages.instruction_info = core12::GetInstrInfo;
  stages.resolve_labels = core12::ResolveLabels12;
  stages.program_pages = Core12ProgramPages;
  stages.rom_core = [](const DeviceModel& model, codegen::RomOutputCore& core) {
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
  };
  BindPagedCoreStages(compiler, stages);
}

std::unique_ptr<formats::ListingCoder> MakeCore12ListingCoder(Compiler& compiler,
                                                              const codegen::ListingNames* names) {
  core12::TextContext context;
  context.names = names;
  const DeviceModel& model = compiler.Model();
  context.is_usable_ram = [&model](uint16_t address) { return model.IsGeneralPurposeRam(address); };
  context.scratch_address = model.GetScratchAddress();
  context.scratch_size = model.GetScratchSize();
  return std::make_unique<Core12ListingCoder>(std::move(context));
}

}  // namespace jx::driver
