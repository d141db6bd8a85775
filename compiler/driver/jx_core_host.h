// The back end's, the call generator's and the placement's view of the compile, as every
// core's binding gives it: the identifier table, the function table, the interrupt tables and
// the device. A core's host adds its call generator and what only its own generators ask
// (the PIC18's errata and final-jump retargeting; the program pages of the 14-bit and 12-bit
// cores; the 12-bit core's lack of interrupts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/codegen/backend/jx_backend_base.h"
#include "compiler/codegen/calls/jx_calls_base.h"
#include "compiler/codegen/isa/jx_rom_output.h"
#include "compiler/codegen/place/jx_inline_ranges.h"
#include "compiler/codegen/place/jx_placer.h"
#include "compiler/cores/core14/jx_calls14.h"
#include "compiler/cores/core14/jx_place14.h"
#include "compiler/driver/jx_bind_core14.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/device/jx_device_model.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_source_types.h"

namespace jx::driver {

class Compiler;
class ProgramSegments;

// The stages the 14-bit and 12-bit builds bind alike, with what differs between them: the
// instruction table the #ASM blocks match, how labels are resolved (stage K) with the part's
// program pages, and the ROM image's word format and configuration and ID addresses.
struct PagedCoreStages {
  uint16_t (*find_row)(std::string_view mnemonic);
  bool (*instruction_info)(uint16_t row, uint8_t& id, uint32_t& first, uint32_t& second);
  codegen::IsaStatus (*resolve_labels)(codegen::RomImages& images, uint8_t pages);
  uint8_t (*program_pages)(const DeviceModel& model);
  void (*rom_core)(const DeviceModel& model, codegen::RomOutputCore& core);
};
void BindPagedCoreStages(Compiler& compiler, const PagedCoreStages& stages);

// Stage G of the 14-bit and 12-bit cores begins: OUT is emptied and sized for the function
// table; false when the program has no main (the call tree reported it).
bool BeginPagedPlacement(Compiler& compiler, Core14Placement& out);
// The program segments to place into; nullptr when they cannot be opened (reported).
codegen::RomSegments* OpenProgramSegments(Compiler& compiler, ProgramSegments& program);
// After a successful placement: PLACER's function ranges for the debug files, and the
// segments and placed functions in OUT.
void KeepPagedPlacement(Compiler& compiler, const core14::Placer14& placer,
                        const codegen::RomSegments& segments, Core14Placement& out);

// A code generator's error CODE reported for the compile: an internal error or limit with
// DETAIL as its tag, any other with DETAIL as its detail text.
// MODE: where (fe::kAtErrorPosition, or fe::kAtExplicitPosition after SetErrorPosition).
void ReportCodegenStatus(fe::CompileContext& ctx, uint8_t code, const std::string& detail,
                         uint32_t mode = fe::kAtErrorPosition);

class CoreHost : public codegen::BackendHost,
                 public codegen::CallHost,
                 public codegen::PlacementHost {
 public:
  explicit CoreHost(Compiler& compiler);

  uint16_t opt_level = 9;
  // The inline expansions of this compile, for the debug files' function ranges.
  codegen::InlineRangeLog inline_ranges;

  // Back end.
  uint16_t IdentifierLocation(uint32_t identifier) override;
  bool IsBitIdentifier(uint32_t identifier) override;
  bool IsGlitchSensitiveBit(uint16_t bit_address) override;
  uint16_t ScratchByteAddress(uint16_t function, uint16_t n) override;
  void GenFunctionCall(codegen::BackendBase& backend, uint16_t function, uint32_t& index) override;
  void GenReturn(codegen::BackendBase& backend, uint32_t index) override;
  void GenInterruptHold(codegen::BackendBase& backend, uint16_t function, uint32_t index) override;
  // A placement begins: the call generator forgets what it knew of the last one.
  void BeginPlacement() { Calls().ResetForPlacement(); }

  // Calls.
  Parameter DescribeParameter(uint32_t identifier) override;
  uint16_t ParameterCount(uint32_t before) override;
  uint32_t FunctionForPointer(uint16_t pointer_type) override;
  std::vector<uint32_t> FunctionsForPointer(uint16_t pointer_type) override;
  int InterruptSlotOf(uint16_t function) override;
  uint16_t InterruptFlagBit(int slot) override;
  uint16_t GieBitAddress() override;
  uint16_t SaveAreaLast() override;
  std::vector<uint16_t> HighPriorityHandlers() override;
  bool GeneratingGlobalHandler() override;
  bool IcdMode() override;
  void Report(uint8_t code, const std::string& detail) override { ReportError(code, detail); }
  std::string FunctionName(uint16_t function) override;
  void AddFunctionRange(uint16_t callee, uint32_t info, uint16_t start_label,
                        uint16_t end_label) override;

  // Placement.
  uint16_t InterruptOptions(int slot) override;
  uint16_t InterruptEnableBit(int slot) override;
  std::vector<int> InterruptPriorityOrder() override;
  bool SleepAtEnd() override;
  void ReportError(uint8_t code, const std::string& detail) override;
  void SayAtDirectiveTaking(uint32_t first_word, uint32_t last_word) override;
  void SayAtFunction(uint16_t function) override;
  void AppendErrText(const std::string& text) override;
  uint16_t OptLevel() override { return opt_level; }
  uint16_t MainFunctionIndex() override;

 protected:
  // The core's call generator.
  virtual codegen::CallGeneratorBase& Calls() = 0;
  // F is a function of the function table.
  bool IsFunction(uint16_t f) const { return f != 0 && f <= ctx_.procs.Count(); }

  Compiler& compiler_;
  fe::CompileContext& ctx_;
  uint16_t generating_ = 0;  // the function whose call is being generated
  // Where the placement's errors are said until its next error that is not "More info".
  std::optional<fe::SourcePosition> said_at_;
};

// The host of the 14-bit and 12-bit cores, whose calls select the program page: PAGE_WORDS
// words a page, PAGES pages.
class PagedCoreHost : public CoreHost, public core14::PageHost {
 public:
  PagedCoreHost(Compiler& compiler, uint32_t page_words, uint8_t pages)
      : CoreHost(compiler), page_words_(page_words), pages_(pages) {}

  core14::Placer14* placer = nullptr;

  void GenLabelCall(codegen::BackendBase& backend, const ir::OPERAND& target) override;
  bool RetargetFinalJump(uint16_t callee, uint16_t label, uint8_t& bank) override;
  int FunctionPage(uint16_t function) override;
  uint8_t CurrentPage() override { return placer ? placer->CurrentPage() : 0; }
  uint8_t PageCount() override { return pages_; }

 protected:
  virtual core14::CallGenerator14& PagedCalls() = 0;
  codegen::CallGeneratorBase& Calls() override { return PagedCalls(); }

 private:
  uint32_t page_words_;
  uint8_t pages_;
};

}  // namespace jx::driver
