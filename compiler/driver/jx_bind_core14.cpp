/*
 * Binds the 14-bit core to the driver's link stages, ROM output and list file. BindCore14Stages
 * hands the shared paged-core code this core's instruction lookups, label resolver and word
 * encoder. PlaceCode14 does the placement: it describes the part in a device record, builds
 * emitter, host, back end and placer on top of one another, runs the placer over a layout, and
 * keeps the outcome only if that succeeds. CollectPlacement turns placed segments and functions
 * into the records the reports read. The host and the placer need each other, so the host is built
 * first and given its placer pointer before placement starts.
 */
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
#include "compiler/driver/jx_core_host.h"
#include "compiler/driver/jx_program_segments.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "devicedb/jx_devrec.h"

namespace jx::driver {

namespace {

// The result stays within 1 to 4: a page count of 0 gives 1, and 8 gives 4. The host, the
// placement layout and the bound stages all take their page count from here, so they agree.
uint8_t Core14ProgramPages(const DeviceModel& model) {
  return static_cast<uint8_t>(std::clamp<uint32_t>(model.GetRomPageCount(), 1, 4));
}

// The host of the 14-bit back end, call generator and placement.
class Core14Host : public PagedCoreHost {
 public:
  // The base class is constructed before calls_, which is why ctx_ can already be used in the
  // initializer.
  explicit Core14Host(Compiler& compiler)
      : PagedCoreHost(compiler, core14::kPageWords, Core14ProgramPages(compiler.Model())),
        calls_(ctx_.procs, *this, *this) {}

  // The jump is generated by the placer, so this has an effect only once PlaceCode14 has set the
  // pointer; with no placer it emits nothing and still returns true.
  bool GenIsrJump(codegen::BackendBase&, uint16_t address) override {
    if (placer) placer->GenIsrJump(address);
    return true;
  }

 protected:
  core14::CallGenerator14& PagedCalls() override { return calls_; }

 private:
  core14::CallGenerator14 calls_;
};

// `OscCalTarget`: the register loaded with the calibration value at reset, 0 for none.
uint16_t OscCalTarget(Compiler& compiler) {
  const DeviceModel& model = compiler.Model();
  const uint16_t r = model.GetOsccalAddress();
  // A part of family 3 gets its register whatever the oscillator fuses say.
  if (r == 0 || model.GetDeviceFamily() == 3) return r;
  const codegen::FuseState& fuses = compiler.Codegen().fuses;
  const codegen::IsaDevice& device = compiler.IsaDevice();
  if (fuses.FuseIsSet("INTRC", device) == 2 || fuses.FuseIsSet("INTRC_IO", device) == 2) return r;
  // Both names must be unknown to the part for this default to apply. If INTRC answers 1 and
  // INTRC_IO answers 0, neither test matches and the result is 0, so no calibration value is
  // loaded.
  if (fuses.FuseIsSet("INTRC", device) == 0 && fuses.FuseIsSet("INTRC_IO", device) == 0) return r;
  return 0;
}

// The list file's words and texts of the 14-bit core: word addresses, one word per line.
class Core14ListingCoder : public formats::ListingCoder {
 public:
  explicit Core14ListingCoder(core14::TextContext context) : text_(std::move(context)) {}
  // Nothing is cleared here, so the symbolic setting held in text_ survives a reset.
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
  if (!BeginPagedPlacement(compiler, out)) return;  // no main: reported by the call tree

  codegen::RomSegments* opened = OpenProgramSegments(compiler, program);
  if (!opened) return;
  codegen::RomSegments& segments = *opened;
  core14::Backend14Device device;
  // The emitter and the back end are both constructed from this record, so its fields have to be
  // filled in before either one.
  device.emit.scratch_address = model.GetScratchAddress();
  device.emit.scratch_size = model.GetScratchSize();
  device.emit.common_ram = model.DeviceHasCommonRam();
  device.emit.rom_pages = Core14ProgramPages(model);
  device.pointer16 = model.PointerBits() == 16;
  core14::Emitter14 emitter(ctx.labels, device.emit);
  emitter.SetOptLevel(opt_level);
  emitter.ResetForCompile();
  Core14Host host(compiler);
  host.opt_level = opt_level;
  core14::Backend14 backend(emitter, host, types, device);
  backend.Peephole().SetPlainRam([&model](uint16_t address) { return model.IsGeneralPurposeRam(address); });
  core14::Placer14 placer(procs, segments, images, backend, host);
  // Must be set before PlaceCode runs, or the host would drop interrupt jumps requested during
  // placement.
  host.placer = &placer;

  core14::Place14Layout layout;
  layout.save_area = procs.InterruptSaveStart();
  layout.scratch_size = device.emit.scratch_size;
  layout.scratch_address = device.emit.scratch_address;
  layout.pages = device.emit.rom_pages;
  layout.rom_words = model.GetRomSize();
  layout.save_w_in_common_ram = model.InterruptSavesWInCommonRam();
  layout.osccal_target = OscCalTarget(compiler);
  layout.icd = model.IsIcdMode();
  layout.sleep_at_end = host.SleepAtEnd();
  const BuildControl& build = compiler.Build();
  layout.reset_address = build.reset_address;
  layout.reset_area_end = build.reset_area_end;
  layout.interrupt_address = build.interrupt_address;
  layout.interrupt_area_end = build.interrupt_area_end;
  // A limit of zero or less leaves the layout's own default number of stack levels in force.
  if (model.StackLimit() > 0) layout.stack_levels = model.StackLimit();
  if (!placer.PlaceCode(layout).ok()) return;  // reported by the placement
  KeepPagedPlacement(compiler, placer, segments, out);
  // Expanded copies are resolved against the ROM images, so this follows a successful placement.
  // The ranges are appended to those already recorded.
  for (const codegen::FunctionRange& copy : host.inline_ranges.Resolve(images))
    compiler.Codegen().function_ranges.push_back(copy);
}

void CollectPlacement(const codegen::RomSegments& segments, const ir::ProcTable& procs,
                      const codegen::RomImages& images, Core14Placement& out) {
  // Segments are numbered from 1, so the last index equals Count(). Totals and views are added to
  // what OUT already holds; it should start out empty.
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
  // Function indexes also start at 1 and are used directly as subscripts, so three functions need
  // a `placed` table of four entries.
  for (uint16_t f = 1; f <= procs.Count(); ++f) {
    const ir::PROC_RECORD& p = procs.Proc(f);
    // Functions skipped here or below keep the entry the caller gave them, which reads as not
    // placed when its length is 0.
    if (!p.Placed || p.Class == ir::kClassInline) continue;
    const uint32_t start = images.FunctionRomAddress(p.EntryLabel);
    if (start == codegen::RomImages::kNoAddress) continue;
    // The length is raised to at least 1 because 0 would mark a placed function as not placed.
    out.placed[f] = {start, std::max<uint32_t>(p.LengthWords, 1)};
  }
}

void BindCore14Stages(Compiler& compiler) {
  PagedCoreStages stages;
  stages.find_row = core14::FindInstrRow;
  stages.instruction_info = core14::GetInstrInfo;
  stages.resolve_labels = core14::ResolveLabels14;
  stages.program_pages = Core14ProgramPages;
  stages.rom_core = [](const DeviceModel& model, codegen::RomOutputCore& core) {
    core.encode = [](const codegen::MACHINE_RECORD& record, uint32_t) {
      return core14::EncodeMachineWord(record);
    };
    core.is_unused = [](const codegen::MACHINE_RECORD& record) { return core14::IsUnusedWord(record); };
    // Configuration words from word 0x2007, the ID words at the part's ID location.
    core.config_base = 0x400E;
    const uint16_t id_location = model.CurrentDevice().U16(devrec::kIdLocation);
    // Bases are byte addresses, two per program word: the fallback word 0x2000 becomes byte
    // 0x4000.
    core.id_base = 2u * (id_location != 0 ? id_location : 0x2000);
    // For 2048 words the top word starts at byte 2 * 2047 = 4094. The size test keeps an empty ROM
    // from wrapping below zero.
    core.top_word_byte = model.GetRomSize() > 0 ? 2 * (model.GetRomSize() - 1) : 0;
    core.empty_word = 0x3FFF;
    core.extended_addresses = false;
    core.format0_name = "INHX8";
  };
  BindPagedCoreStages(compiler, stages);
}

std::unique_ptr<formats::ListingCoder> MakeCore14ListingCoder(Compiler& compiler,
                                                              const codegen::ListingNames* names) {
  core14::TextContext context;
  context.names = names;
  const DeviceModel& model = compiler.Model();
  // The predicate refers to the compiler's device model and travels into the returned coder, so
  // the compiler must outlive that coder.
  context.is_general_purpose_ram = [&model](uint16_t address) { return model.IsGeneralPurposeRam(address); };
  context.scratch_address = model.GetScratchAddress();
  context.scratch_size = model.GetScratchSize();
  return std::make_unique<Core14ListingCoder>(std::move(context));
}

}  // namespace jx::driver
