/*
 * Answers what the code generators and the placement ask about a compile by looking it up in the
 * identifier, function and interrupt tables and the device model, and hooks the paged cores'
 * stages into the driver. State passes between calls in two members: generating_ is set while a
 * call is generated, and said_at_ holds a source position from a SayAt method until ReportError
 * uses it. Slot numbers are translated where the interrupt tables and the generators differ. A
 * paged placement goes through BeginPagedPlacement, OpenProgramSegments and KeepPagedPlacement in
 * that order. Function index 0 means no function.
 */
#include "compiler/driver/jx_core_host.h"

#include <utility>

#include "common/interrupts/jx_interrupts.h"
#include "common/paths/jx_paths.h"
#include "compiler/codegen/backend/jx_backend_procs.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/cores/core14/jx_core14_encode.h"
#include "compiler/driver/jx_compiler.h"
#include "compiler/driver/jx_driver_units.h"
#include "compiler/driver/jx_program_segments.h"
#include "compiler/frontend/ids/jx_ids.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"

namespace jx::driver {

namespace {

// The slots of the interrupt tables (-1 #INT_GLOBAL, 0 #INT_DEFAULT) as the placement and
// the call generator number them (0 #INT_GLOBAL, -1 #INT_DEFAULT); the named slots agree.
int PlacementSlot(int table_slot) {
  if (table_slot == interrupts::kGlobalSlot) return 0;
  if (table_slot == interrupts::kDefaultSlot) return -1;
  // Each side has its own constant for "no slot", so it must be mapped before the fall-through
  // that passes named slots on unchanged.
  if (table_slot == interrupts::kNoSlot) return ir::kNoInterruptSlot;
  return table_slot;
}
int TableSlot(int placement_slot) {
  if (placement_slot == 0) return interrupts::kGlobalSlot;
  if (placement_slot == -1) return interrupts::kDefaultSlot;
  return placement_slot;
}

}  // namespace

// The detail has to be stored before ReportError is called. An empty detail leaves the stored
// detail text alone for an ordinary error, while an internal error or limit sets its tag even when
// it is empty.
void ReportCodegenStatus(fe::CompileContext& ctx, uint8_t code, const std::string& detail, uint32_t mode) {
  if (code == ir::kErrInternal || code == ir::kErrLimit) {
    fe::SetInternalErrorTag(ctx, detail);
  } else if (!detail.empty()) {
    fe::SetErrorDetail(ctx, detail);
  }
  fe::ReportError(ctx, code, mode);
}

CoreHost::CoreHost(Compiler& compiler) : compiler_(compiler), ctx_(compiler.Context()) {}

// For a bit variable the result is a bit address (byte * 8 + bit), otherwise a byte address; a
// caller that must tell them apart asks IsBitIdentifier.
uint16_t CoreHost::IdentifierLocation(uint32_t identifier) {
  bool is_bit = false;
  return ctx_.ids.GetIdentifierLocation(static_cast<uint16_t>(identifier), is_bit);
}

bool CoreHost::IsBitIdentifier(uint32_t identifier) {
  bool is_bit = false;
  ctx_.ids.GetIdentifierLocation(static_cast<uint16_t>(identifier), is_bit);
  return is_bit;
}

// Tests the pin registers first, then scans the user identifiers for a volatile one that covers
// the bit. Bit address 0x103 is bit 3 of byte 0x20, so a volatile byte at 0x20 matches, as does a
// volatile bit variable located at 0x103 itself.
bool CoreHost::IsGlitchSensitiveBit(uint16_t bit_address) {
  const uint32_t byte = bit_address / 8u;
  if (compiler_.Model().IsPinRegister(byte)) return true;
  // A bit of a volatile variable (another program part or the hardware may read it at any
  // moment), or a volatile bit variable itself.
  const fe::IdsTable& ids = ctx_.ids;
  for (uint16_t id = fe::kFirstUserId; id <= ids.Count(); ++id) {
    const fe::IDENTIFIER_RECORD& r = ids.Rec(id);
    // Only volatile variables and parameters pass; one that also carries any of the three
    // attributes tested here is skipped before its location is asked for.
    if (!r.Has(fe::at::kVol) || (r.Kind != fe::kKindVar && r.Kind != fe::kKindPara) ||
        r.Has(fe::at::kConst) || r.Has(fe::at::kTypeM) || r.Has(fe::at::kNoRoom))
      continue;
    bool is_bit = false;
    const uint32_t location = ids.GetIdentifierLocation(id, is_bit);
    if (is_bit) {
      if (location == bit_address) return true;
      continue;
    }
    // Sizes are in bits and round up to whole bytes: 12 bits give (12 + 7) / 8 = 2, so a variable
    // at 0x20 covers 0x20 and 0x21.
    const uint32_t bytes = (ids.GetIdentifierSizeBits(id) + 7) / 8;
    if (byte >= location && byte < location + bytes) return true;
  }
  return false;
}

// A scratch index the frame allocation never gave is an internal error, not RAM address 0.
uint16_t CoreHost::ScratchByteAddress(uint16_t function, uint16_t n) {
  return codegen::ScratchByteFromProcTable(ctx_.procs, function, n);
}

// The previous value is put back afterwards, so when generating one call leads to another,
// GeneratingGlobalHandler again answers for the outer function once the inner call is done.
void CoreHost::GenFunctionCall(codegen::BackendBase& backend, uint16_t function, uint32_t& index) {
  const uint16_t outer = generating_;
  generating_ = function;
  Calls().GenFunctionCall(backend, function, index);
  generating_ = outer;
}

void CoreHost::GenReturn(codegen::BackendBase& backend, uint32_t index) {
  Calls().GenReturn(backend, index);
}

void CoreHost::GenInterruptHold(codegen::BackendBase& backend, uint16_t function, uint32_t index) {
  Calls().GenInterruptHold(backend, function, index);
}

codegen::CallHost::Parameter CoreHost::DescribeParameter(uint32_t identifier) {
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

uint16_t CoreHost::ParameterCount(uint32_t before) {
  return ctx_.ids.ParameterEntryCount(static_cast<uint16_t>(before));
}

// Gives the first function that FunctionsForPointer would list for the same type, or 0 when none
// matches.
uint32_t CoreHost::FunctionForPointer(uint16_t pointer_type) {
  uint16_t index = 0, name = 0;
  return ctx_.ids.FindFunctionForPointer(index, pointer_type, name) ? index : 0;
}

// The index serves as the search's cursor: it starts at 0, and each call goes on from the function
// found last, so neither variable may be reset inside the loop.
std::vector<uint32_t> CoreHost::FunctionsForPointer(uint16_t pointer_type) {
  std::vector<uint32_t> functions;
  uint16_t index = 0, name = 0;
  while (ctx_.ids.FindFunctionForPointer(index, pointer_type, name)) functions.push_back(index);
  return functions;
}

// Answers in the placement's numbering, so 0 means #INT_GLOBAL here; GeneratingGlobalHandler
// relies on that.
int CoreHost::InterruptSlotOf(uint16_t function) {
  if (!IsFunction(function)) return ir::kNoInterruptSlot;
  return PlacementSlot(compiler_.Interrupts().FindInterruptSlotOfFunction(function));
}

// The slot reaches the table untranslated, so it has to be a named slot, whose number is the same
// on both sides.
uint16_t CoreHost::InterruptFlagBit(int slot) { return compiler_.Interrupts().GetInterruptFlagBit(slot); }

uint16_t CoreHost::GieBitAddress() { return compiler_.Model().GetGieBitAddress(); }

uint16_t CoreHost::SaveAreaLast() { return ctx_.procs.InterruptSaveLast(); }

std::vector<uint16_t> CoreHost::HighPriorityHandlers() {
  std::vector<uint16_t> handlers;
  const interrupts::InterruptTables& table = compiler_.Interrupts();
  if (!table.AnyHighPriorityInterrupt()) return handlers;
  // Counting from 1 leaves out the global and default slots (-1 and 0 in the tables). Bit 0 of a
  // slot's flags marks it as high priority.
  for (int slot = 1; slot <= interrupts::kMaxPositions; ++slot) {
    if (table.HasInterruptHandler(slot) && (table.GetInterruptFlags(slot) & 1) != 0)
      handlers.push_back(table.GetInterruptHandler(slot));
  }
  return handlers;
}

// Can be true only while GenFunctionCall is running, since generating_ is 0 outside it.
bool CoreHost::GeneratingGlobalHandler() {
  return generating_ != 0 && InterruptSlotOf(generating_) == 0;
}

bool CoreHost::IcdMode() { return compiler_.Model().IsIcdMode(); }

std::string CoreHost::FunctionName(uint16_t function) {
  if (!IsFunction(function)) return {};
  return ctx_.names.NameText(ctx_.procs.Proc(function).NameId);
}

// The range is logged under the callee's name id, not its function index; an index outside the
// function table is dropped silently.
void CoreHost::AddFunctionRange(uint16_t callee, uint32_t info, uint16_t start_label,
                                uint16_t end_label) {
  if (!IsFunction(callee)) return;
  inline_ranges.Add(ctx_.procs.Proc(callee).NameId, info, start_label, end_label);
}

uint16_t CoreHost::InterruptOptions(int slot) {
  // Translation matters here because the two numberings swap 0 and -1: the placement's 0 has to
  // read the table's -1, the global slot.
  return compiler_.Interrupts().GetInterruptFlags(TableSlot(slot));
}

uint16_t CoreHost::InterruptEnableBit(int slot) {
  return compiler_.Interrupts().GetInterruptEnableBit(slot);
}

// Here i is a rank and position the slot holding it. Ranks without a slot or whose slot has no
// handler are left out: ranks giving 5, 0, 3, with handlers on 5 and 3, yield {5, 3}.
std::vector<int> CoreHost::InterruptPriorityOrder() {
  std::vector<int> order;
  for (int i = 1; i <= interrupts::kMaxPositions; ++i) {
    const int position = compiler_.Interrupts().GetInterruptPriorityOrder(i);
    if (position > 0 && compiler_.Interrupts().HasInterruptHandler(position))
      order.push_back(position);
  }
  return order;
}

bool CoreHost::SleepAtEnd() { return compiler_.Build().sleep_at_end; }

void CoreHost::ReportError(uint8_t code, const std::string& detail) {
  constexpr uint8_t kMoreInfo = 146;
  if (!said_at_) {
    ReportCodegenStatus(ctx_, code, detail);
    return;
  }
  fe::SetErrorPosition(ctx_, *said_at_);
  // Code 146 keeps the position, so several such lines and the error that follows them are all
  // said at the same place. The first other code clears it, and later errors go to the default
  // position again.
  if (code != kMoreInfo) said_at_.reset();
  ReportCodegenStatus(ctx_, code, detail, fe::kAtExplicitPosition);
}

void CoreHost::SayAtDirectiveTaking(uint32_t first_word, uint32_t last_word) {
  fe::SourcePosition where;
  // The hook is optional. When it is unbound or finds no directive, a position set earlier stays
  // in force.
  if (compiler_.Units().directive_taking_words &&
      compiler_.Units().directive_taking_words(first_word, last_word, where))
    said_at_ = where;
}

void CoreHost::SayAtFunction(uint16_t function) {
  if (!IsFunction(function)) return;
  // The declaration is found through the function's name; if no global identifier has it, said_at_
  // is left as it was.
  const uint16_t id = ctx_.ids.FindGlobalIdentifier(ctx_.procs.Proc(function).NameId);
  if (id != 0) said_at_ = ctx_.ids.Side(id).DeclPos;
}

void CoreHost::AppendErrText(const std::string& text) {
  for (const std::string& line : SplitLines(text)) fe::WriteErrFileLine(ctx_, line);
}

uint16_t CoreHost::MainFunctionIndex() { return ctx_.procs.FunctionIndex(fe::GetMainNameId(ctx_)); }

void PagedCoreHost::GenLabelCall(codegen::BackendBase& backend, const ir::OPERAND& target) {
  PagedCalls().GenCallWithPageSelect(backend, target);
}

// These cores always get bank 0 back. The callee's final jump is identified by its exit label.
bool PagedCoreHost::RetargetFinalJump(uint16_t callee, uint16_t label, uint8_t& bank) {
  bank = 0;
  if (!IsFunction(callee)) return false;
  return core14::RetargetFinalJump14(compiler_.Codegen().images, ctx_.procs.Proc(callee).ExitLabel,
                                     label);
}

// Gives -1 until the function is placed and its entry label has an address. With 0x800 words a
// page, address 0x1234 lies on page 2.
int PagedCoreHost::FunctionPage(uint16_t function) {
  if (!IsFunction(function) || !ctx_.procs.Proc(function).Placed) return -1;
  const uint32_t address =
      compiler_.Codegen().images.FunctionRomAddress(ctx_.procs.Proc(function).EntryLabel);
  return address == codegen::RomImages::kNoAddress ? -1 : static_cast<int>(address / page_words_);
}

// The call tree and ROM image hooks are copied and wrapped, so they must be bound before this
// runs. The lambdas hold STAGES by value but COMPILER by reference, so the compiler must outlive
// its hooks.
void BindPagedCoreStages(Compiler& compiler, const PagedCoreStages& stages) {
  DriverUnits& units = compiler.Units();
  fe::CompileHost& host = compiler.Context().host;
  host.find_instruction = [find = stages.find_row](const std::string& word) {
    // Row 0 means "not found" in the instruction table, while the host expects -1 for that.
    const uint16_t row = find(word);
    return row == 0 ? -1 : static_cast<int>(row);
  };
  host.instruction_info = stages.instruction_info;
  host.address_form = [](uint8_t id) { return core14::AddressFormOf(id); };
  // Words held in W keep their high byte in scratch byte 3: the code generator of these cores
  // always has the 5-byte scratch area.
  auto call_tree = units.build_call_tree;
  units.build_call_tree = [call_tree, &compiler](CompileContext& c, const LinkRequest& r) {
    compiler.Model().UseLargeScratch();
    call_tree(c, r);
  };
  // Replaces any earlier hook instead of wrapping it. The page count is read when the stage runs,
  // not at binding, so it reflects the device model at that time.
  units.resolve_labels = [&compiler, stages](CompileContext& c, const LinkRequest&) {
    const codegen::IsaStatus status =
        stages.resolve_labels(compiler.Codegen().images, stages.program_pages(compiler.Model()));
    if (!status.ok()) ReportCodegenStatus(c, status.code, status.tag);
  };
  auto rom_image = units.build_rom_image;
  // The core's word format and addresses must be set before the wrapped stage builds the image
  // from them.
  units.build_rom_image = [rom_image, &compiler, stages](CompileContext& c, const LinkRequest& r) {
    codegen::RomOutputCore core;
    stages.rom_core(compiler.Model(), core);
    compiler.Codegen().rom_output.SetCore(std::move(core));
    rom_image(c, r);
  };
}

bool BeginPagedPlacement(Compiler& compiler, Core14Placement& out) {
  fe::CompileContext& ctx = compiler.Context();
  out.words_placed = 0;
  // Functions are numbered from 1, so the list has one entry more than the table: three functions
  // need four entries, with entry 0 standing for none.
  out.placed.assign(static_cast<size_t>(ctx.procs.Count()) + 1, {0, 0});
  out.segments.clear();
  return ctx.procs.FunctionIndex(fe::GetMainNameId(ctx)) != 0;
}

codegen::RomSegments* OpenProgramSegments(Compiler& compiler, ProgramSegments& program) {
  uint8_t opened = 0;
  codegen::RomSegments& segments = program.Get(opened);
  // The result points at the segments PROGRAM handed out, not at a copy, and is given only when
  // opening raised no error.
  if (opened == fe::kNoError) return &segments;
  fe::ReportError(compiler.Context(), opened, fe::kAtErrorPosition);
  return nullptr;
}

void KeepPagedPlacement(Compiler& compiler, const core14::Placer14& placer,
                        const codegen::RomSegments& segments, Core14Placement& out) {
  // Ranges are appended to those already kept, so calling this twice for one placement would list
  // its functions twice.
  for (const codegen::FunctionRange& range : placer.Ranges())
    compiler.Codegen().function_ranges.push_back(range);
  CollectPlacement(segments, compiler.Context().procs, compiler.Codegen().images, out);
}

}  // namespace jx::driver
