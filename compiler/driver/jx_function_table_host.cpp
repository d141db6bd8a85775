/*
 * Adapts the function table's requests to the identifier and name tables, interrupt tables, device
 * model and RAM allocator, converting slot numbers, integer widths and error codes on the way. The
 * interrupt methods translate slots through TableSlot where the two numberings meet. The #org
 * methods ask the org_segments_ callback afresh on each call and treat an unset callback or a null
 * result as no segments. Allocation errors come back as a plain code and are moved into the
 * caller's ir::Status, while ContextErrorSink carries a code and detail on to the error table.
 */
#include "compiler/driver/jx_function_table_host.h"

#include <algorithm>

#include "compiler/codegen/place/jx_segments.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "compiler/frontend/source/jx_reader.h"

namespace jx::driver {

namespace {

// The function table numbers the default handler -1 and the global one 0; the interrupt
// tables the other way round.
int TableSlot(int slot) {
  // The swap is its own inverse, so this one function converts in both directions: -1 becomes 0
  // and 0 becomes -1 again, while a slot such as 5 stays 5.
  if (slot == -1) return 0;
  if (slot == 0) return -1;
  return slot;
}

}  // namespace

ir::ProcTableHost::FunctionDecl FunctionTableHost::DescribeFunction(uint16_t name_id) {
  FunctionDecl d;
  const uint16_t id = ctx_.ids.FindGlobalIdentifier(name_id);
  // Id 0 means the name was not found. That case, and a name that is not a function, returns the
  // declaration as default-constructed, so callers get no failure signal beyond its default
  // fields.
  if (id != 0 && ctx_.ids.IsFunctionIdentifier(id)) {
    const fe::IDENTIFIER_RECORD& r = ctx_.ids.Rec(id);
    d.entry_label = r.Location;
    d.identifier = id;
    d.inline_attr = r.Has(fe::at::kInline);
    d.separate_attr = r.Has(fe::at::kSeparate);
    d.asm_attr = r.Has(fe::at::kAl);  // a function of an imported module: always called
  }
  return d;
}

std::string FunctionTableHost::NameText(uint16_t name_id) { return ctx_.names.NameText(name_id); }

uint16_t FunctionTableHost::LookupName(std::string_view text) {
  return ctx_.names.LookupName(false, text);
}

uint16_t FunctionTableHost::MainNameId() { return fe::GetMainNameId(ctx_); }

bool FunctionTableHost::IsBitTableArray(uint32_t identifier) {
  const uint16_t id = static_cast<uint16_t>(identifier);
  // The range test must come first, because the cast drops the high bits: 0x10005 would become 5
  // and be looked up as an unrelated identifier.
  return identifier <= 0xFFFF && ctx_.ids.Valid(id) && ctx_.ids.Rec(id).Has(19);
}

// The search goes on from the function after the last match on its own.
std::vector<uint16_t> FunctionTableHost::FunctionsForPointer(uint16_t pointer_type) {
  std::vector<uint16_t> names;
  // The index carries the search position from one call to the next, so it has to live outside the
  // loop.
  uint16_t index = 0, name = 0;
  while (ctx_.ids.FindFunctionForPointer(index, pointer_type, name)) names.push_back(name);
  return names;
}

std::vector<uint16_t> FunctionTableHost::AddressTakenFunctions() {
  std::vector<uint16_t> names;
  // The identifier table lists identifiers, but the caller receives name ids, the same kind of
  // value that FunctionsForPointer returns.
  for (uint16_t id : ctx_.ids.AddressTakenFunctions()) names.push_back(ctx_.ids.Rec(id).NameId);
  return names;
}

uint16_t FunctionTableHost::CurrentLine() {
  return static_cast<uint16_t>(std::min<uint32_t>(fe::GetCurrentLine(ctx_), 0xFFFF));
}

bool FunctionTableHost::InOrgBlock() {
  codegen::RomSegments* segments = org_segments_ ? org_segments_() : nullptr;
  return segments != nullptr && segments->InOrgBlockMode();
}

bool FunctionTableHost::OrgSegmentOpen() {
  codegen::RomSegments* segments = org_segments_ ? org_segments_() : nullptr;
  return segments != nullptr && segments->HasOrgSegment();
}

void FunctionTableHost::AttachOrgSegment(ir::PROC_RECORD& function, bool keep) {
  codegen::RomSegments* segments = org_segments_ ? org_segments_() : nullptr;
  if (segments == nullptr || ctx_.procs.Count() == 0) return;
  // The record's index in the function table (records are kept in one array from index 0).
  const ir::PROC_RECORD* first = &ctx_.procs.Proc(0);
  // The index is derived from the record's address, so the function must be a reference to the
  // element inside the table and not a copy of it.
  const ptrdiff_t index = &function - first;
  // Valid indices run from 1 to Count() inclusive; record 0 is never attached. With a count of 3,
  // indices 1, 2 and 3 pass.
  if (index < 1 || index > ctx_.procs.Count()) return;
  segments->AttachOrgSegment(function, static_cast<uint16_t>(index), keep);
}

bool FunctionTableHost::InterruptSlotTaken(int slot) {
  return interrupts_.HasInterruptHandler(TableSlot(slot));
}

void FunctionTableHost::SetInterruptHandler(int slot, uint16_t function_index) {
  interrupts_.SetInterruptHandler(TableSlot(slot), function_index);
}

int FunctionTableHost::FindInterruptSlotOfFunction(uint16_t function_index) {
  int slot = interrupts_.FindInterruptSlotOfFunction(function_index);
  // The no-slot marker is tested before translation so that it reaches the caller unchanged. A
  // real result is converted back, so the interrupt tables' 0 is returned as -1.
  return slot == ir::kNoInterruptSlot ? ir::kNoInterruptSlot : TableSlot(slot);
}

bool FunctionTableHost::HighPriorityHandler(uint16_t function_index) {
  const int slot = interrupts_.FindInterruptSlotOfFunction(function_index);
  // The slot stays in the interrupt tables' own numbering here, because GetInterruptFlags is asked
  // with it. Requiring it to be above 0 leaves out the default handler (0) and the global one
  // (-1); of the rest, those with flag bit 0 set count.
  return slot != ir::kNoInterruptSlot && slot > 0 && (interrupts_.GetInterruptFlags(slot) & 1) != 0;
}

bool FunctionTableHost::AnyInterruptHandler() {
  return interrupts_.AnyInterruptHandler(true, true, true);
}

bool FunctionTableHost::AnyNamedInterruptHandler() {
  return interrupts_.AnyInterruptHandler(false, false, true);
}

bool FunctionTableHost::GlobalInterruptHandler() {
  return interrupts_.AnyInterruptHandler(true, false, false);
}

uint16_t FunctionTableHost::ScratchSize() { return model_.GetScratchSize(); }

uint32_t FunctionTableHost::ProgramWords() { return model_.GetRomSize(); }

uint16_t FunctionTableHost::ProgramPages() { return model_.GetRomPageCount(); }

uint16_t FunctionTableHost::AllocateGlobalVariables(uint16_t reserve, ir::Status& status) {
  uint8_t code = fe::kNoError;
  uint16_t start = alloc_.AllocateGlobalVariables(reserve, 0, code);
  // The status is touched only on an error, so a successful allocation does not overwrite what it
  // already holds. The start address is returned in both cases, so the caller has to look at the
  // status.
  if (code != fe::kNoError) status.Set(code);
  return start;
}

void FunctionTableHost::RestoreRamMap() { alloc_.RestoreRamMap(); }

uint16_t FunctionTableHost::AllocateFunctionVariables(ir::PROC_RECORD& function,
                                                      ir::Status& status) {
  // The allocator works on identifiers while the record holds a name id, hence the lookup.
  const uint16_t id = DescribeFunction(function.NameId).identifier;
  uint8_t code = fe::kNoError;
  uint16_t shift = 0;
  // The length passed along with RamMap, which is handed over from entry 1, never exceeds
  // kMaxScratchBytes even when Dyn is larger.
  const size_t scratch = std::min<size_t>(function.Dyn, fe::kMaxScratchBytes);
  // A frame kept apart goes on top of the map as it stands (the globals and the frames kept
  // apart before it), out of the overlay.
  alloc_.AllocateFunctionVariables(id, function.FrameApart ? fe::kFrameAsItStands : function.FrameBase, code, shift,
                                   &function.RamMap[1], scratch);
  if (code != fe::kNoError) status.Set(code, NameText(function.NameId));
  return shift;
}

void ContextErrorSink::ReportError(uint8_t code, const std::string& detail) {
  // The detail is stored before the report that uses it. An empty detail leaves whatever the
  // context already holds.
  if (!detail.empty()) fe::SetErrorDetail(ctx_, detail);
  fe::ReportError(ctx_, code, fe::kAtErrorPosition);
}

}  // namespace jx::driver
