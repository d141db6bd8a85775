/*
 * Turns calls into jumps through per-page stubs: a table hands out one stub label for a target and
 * page, and the generator aims its CALL or GOTO at that label and restores the caller's page bits
 * where needed. Stubs first requested while a function is generated wait in a pending list. Commit
 * moves them into the table of the page where the function is placed, so it has to run before the
 * next BeginFunction empties the list.
 */
#include "compiler/cores/core12/jx_calls12.h"

#include <algorithm>

#include "compiler/cores/core12/jx_core12_regs.h"

namespace jx::core12 {

using namespace ir;
using codegen::kFlagInlineAsmCall;
using codegen::kFlagLabelOperand;
using codegen::kFlagNoBankDecision;
using codegen::BackendBase;
using core14::Emitter14;

// A page count of 0 is raised to 1, so page 0 has a table in every case.
void CallStubTable::Reset(uint8_t pages) {
  pages_.assign(std::max<uint8_t>(pages, 1), {});
  pending_.clear();
  addresses_.clear();
}

uint16_t CallStubTable::StubFor(uint8_t page, uint16_t target) {
  if (page < pages_.size())
    for (const CallEntry& e : pages_[page])
      if (e.target == target) return e.stub;
  // A second call of the same new target within one function finds its label here and shares the
  // stub.
  for (const CallEntry& e : pending_)
    if (e.target == target) return e.stub;
  pending_.push_back({target, labels_.NewLabel()});
  return pending_.back().stub;
}

void CallStubTable::Commit(uint8_t page) {
  // A page outside the table leaves the pending entries where they are.
  if (page >= pages_.size()) return;
  for (const CallEntry& e : pending_) pages_[page].push_back(e);
  pending_.clear();
}

uint16_t CallStubTable::AddressStubFor(uint16_t target) {
  for (const CallEntry& e : addresses_)
    if (e.target == target) return e.stub;
  addresses_.push_back({target, labels_.NewLabel()});
  return addresses_.back().stub;
}

void CallGenerator12::SelectPage(Emitter14& e, int from, int to) {
  const uint8_t pages = pages_.PageCount();
  // Only bits that differ are written: with four pages, going from 1 to 2 gives XOR 3, hence BSF
  // kPa1 and BCF kPa0. With one page nothing is emitted.
  if (pages > 2 && (from < 0 || ((from ^ to) & 2))) e.EmitInstruction((to & 2) ? op::BSF : op::BCF, kPa1);
  if (pages > 1 && (from < 0 || ((from ^ to) & 1))) e.EmitInstruction((to & 1) ? op::BSF : op::BCF, kPa0);
}

void CallGenerator12::GenCallWithPageSelect(BackendBase& backend, const OPERAND& target) {
  Emitter14& e = EmitterOf(backend);
  OPERAND stub = target;
  stub.Value = stubs_.StubFor(pages_.CurrentPage(), static_cast<uint16_t>(target.Value));
  // A skip instruction passes over one word only, so the repair has to span the call and the page
  // bits after it.
  const bool repaired = e.RepairSkipIfPending();
  e.EmitOperandInstrFlags(op::CALL, kFlagInlineAsmCall, stub);
  SelectPage(e, -1, pages_.CurrentPage());
  if (repaired) e.EndRepairedSkip();
}

void CallGenerator12::GenCallInstruction(BackendBase& backend, uint16_t caller, uint16_t callee,
                                         bool through_pointer) {
  Emitter14& e = EmitterOf(backend);
  PROC_RECORD& f = procs_.Proc(callee);
  const uint16_t stub = stubs_.StubFor(pages_.CurrentPage(), f.EntryLabel);
  OPERAND target = NewOpLabel(stub);
  target.Offset = e.AddCodeRef(stub, 1, callee, 8);
  const bool table = f.Class == kClassConst || f.Class == kClassConstBT;
  // Const-class callees never qualify and are entered by CALL, as are callees with several visits
  // or without a usable exit label.
  const bool single = f.Visits[1] + f.Visits[2] == 1 && f.ExitLabel > 1 && !f.ManyCallSites && !table;
  const int here = pages_.CurrentPage();
  if (single) {
    // Entered by GOTO through the stub, in bank 0; the closing long GOTO comes back to a label
    // right after the call site with the caller's page selected.
    const bool repaired = e.RepairSkipIfPending();
    if (e.CurrentBank() != 0) e.SelectRamBank(0);
    e.EmitOperandInstrFlags(op::GOTO, kFlagNoBankDecision, target);
    if (repaired) e.EndRepairedSkip();
    f.CalledFrom = caller;
    const uint16_t back = e.Labels().NewLabel();
    uint8_t bank = 0;
    // The callee has no return address here, so a final jump that can't be redirected to the new
    // label is a hard error.
    if (!host_.RetargetFinalJump(callee, back, bank))
      throw IrError(kErrInternal, "GENOP SCR=final jump " + std::to_string(callee));
    e.SetCurrentBank(0);
    e.SetLabelBank(back, 0);
    e.DefineMachineLabel(back);
    return;
  }
  const bool repaired = e.RepairSkipIfPending();
  e.EmitOperandInstr(op::CALL, target);
  // The callee returns with its own page selected: through a pointer, or to a callee whose
  // page is not known yet, both bits are set again.
  const int callee_page = through_pointer ? -1 : pages_.FunctionPage(callee);
  if (callee_page != here) SelectPage(e, callee_page, here);
  if (repaired) e.EndRepairedSkip();
}

}  // namespace jx::core12
