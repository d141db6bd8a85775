#include "compiler/cores/core14/jx_calls14.h"

#include <string>

#include "compiler/codegen/ir/jx_ir_types.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core14 {

using namespace ir;
using codegen::BackendBase;
using codegen::kFlagInlineAsmCall;
using codegen::kFlagLabelOperand;
using codegen::kFlagNoBankDecision;

void CallGenerator14::SelectPage(Emitter14& e, int from, int to) {
  const uint8_t pages = pages_.PageCount();
  if (pages > 2 && (from < 0 || ((from ^ to) & 2)))
    e.EmitInstruction((to & 2) ? op::BSF : op::BCF, kPageBit1);
  if (pages > 1 && (from < 0 || ((from ^ to) & 1)))
    e.EmitInstruction((to & 1) ? op::BSF : op::BCF, kPageBit0);
}

void CallGenerator14::GenCallWithPageSelect(BackendBase& backend, const OPERAND& target) {
  Emitter14& e = EmitterOf(backend);
  if (pages_.PageCount() <= 1) {
    e.EmitOperandInstr(op::CALL, target);
    return;
  }
  // The page bits stand right in front of the CALL, which finds them when its label is
  // resolved; nothing may come between them.
  const bool repaired = e.RepairSkipIfPending();
  if (e.CurrentBank() != 0) e.SelectRamBank(0);
  if (pages_.PageCount() > 2) e.EmitInstruction(op::BCF, kPageBit1);
  e.EmitInstruction(op::BCF, kPageBit0);
  e.EmitOperandInstrFlags(op::CALL, kFlagInlineAsmCall, target);
  SelectPage(e, -1, pages_.CurrentPage());
  if (repaired) e.EndRepairedSkip();
}

void CallGenerator14::GenAssemblyCall(BackendBase& backend, uint16_t, const OPERAND& target) {
  GenCallWithPageSelect(backend, target);
  EmitterOf(backend).SetCurrentBank(Emitter14::kNoBank);
}

void CallGenerator14::GenCallInstruction(BackendBase& backend, uint16_t caller, uint16_t callee,
                                         bool through_pointer) {
  Emitter14& e = EmitterOf(backend);
  PROC_RECORD& f = procs_.Proc(callee);
  OPERAND target;
  if (!CalleeTarget(backend, callee, target)) return;
  const bool table = f.Class == kClassConst || f.Class == kClassConstBT;
  const bool single = f.Visits[1] + f.Visits[2] == 1 && f.ExitLabel > 1 && !f.ManyCallSites && !table;
  const int callee_page = pages_.FunctionPage(callee);
  const int here = pages_.CurrentPage();
  const bool other_page = pages_.PageCount() > 1 && callee_page != here;

  if (f.PrivateTable) {
    GenJumpTable(backend, callee);
    return;
  }
  if (single) {
    // Entered by GOTO, in bank 0 and with the callee's page selected.
    if (other_page && callee_page < 0)
      throw IrError(kErrInternal, "GENOP SCR=page " + std::to_string(callee));
    const bool repaired = e.RepairSkipIfPending();
    if (e.CurrentBank() != 0) e.SelectRamBank(0);
    if (other_page) SelectPage(e, here, callee_page);
    e.EmitOperandInstrFlags(op::GOTO, kFlagNoBankDecision, target);
    if (repaired) e.EndRepairedSkip();
    f.CalledFrom = caller;
    // The closing GOTO comes back to a label right after the call site, in bank 0, with the
    // caller's page selected.
    const uint16_t back = e.Labels().NewLabel();
    uint8_t bank = 0;
    if (!host_.RetargetFinalJump(callee, back, bank))
      throw IrError(kErrInternal, "GENOP SCR=final jump " + std::to_string(callee));
    e.SetCurrentBank(0);
    e.SetLabelBank(back, 0);
    e.DefineMachineLabel(back);
    return;
  }
  if (!other_page && !(through_pointer && pages_.PageCount() > 1)) {
    e.EmitOperandInstr(op::CALL, target);
    return;
  }
  if (callee_page < 0) {
    GenCallWithPageSelect(backend, target);
    return;
  }
  const bool repaired = e.RepairSkipIfPending();
  SelectPage(e, here, callee_page);
  e.EmitOperandInstr(op::CALL, target);
  // Through a pointer the page that comes back is the called function's: both bits are set.
  SelectPage(e, through_pointer ? -1 : callee_page, here);
  if (repaired) e.EndRepairedSkip();
}

// A switch's jump table stands where it is entered: PCLATH and PCL take the address of the
// table plus the index in W, so the table may cross a 256-word boundary, and its GOTOs stay
// in the page of the function they jump in. Every case is reached in bank 0.
void CallGenerator14::GenJumpTable(BackendBase& backend, uint16_t table) {
  Emitter14& e = EmitterOf(backend);
  const PROC_RECORD& f = procs_.Proc(table);
  const uint16_t start = e.Labels().NewLabel();
  const uint16_t spare = backend.ScratchAddr(4);
  const bool repaired = e.RepairSkipIfPending();
  if (e.CurrentBank() != 0) e.SelectRamBank(0);
  e.EmitInstruction(op::MOVWF, spare);
  if (e.CurrentBank() != 0) e.SelectRamBank(0);
  e.EmitRaw(op::MOVPHW, start, kFlagLabelOperand);
  e.EmitRaw(op::MOVWF, kPclath);
  e.EmitRaw(op::MOVPLW, start, kFlagLabelOperand);
  e.EmitInstruction(op::ADDWF_W, spare);
  if (e.CurrentBank() != 0) e.SelectRamBank(0);
  e.EmitRaw(op::BTFSC, kCarry);
  e.EmitRaw(op::INCF_F, kPclath);
  e.EmitRaw(op::MOVWF, kPcl);
  e.AddMachineLabel(start, static_cast<uint16_t>(e.Count() + 1));
  for (uint32_t k = 1; k < f.CodeCount; ++k) {
    const uint16_t label = static_cast<uint16_t>(procs_.Code(f.CodeStart + k).Src2.Value);
    e.SetLabelBank(label, 0);
    e.EmitRaw(op::GOTO, label, kFlagLabelOperand | kFlagNoBankDecision);
  }
  if (repaired) e.EndRepairedSkip();
  e.ForgetW();
}

// ---- Final jumps in the placed code ----------------------------------------------------

bool RetargetFinalJump14(codegen::RomImages& images, uint16_t exit_label, uint16_t label) {
  uint32_t page = 0, word = 0;
  codegen::IsaStatus status;
  images.FindLabelAddress(exit_label, page, word, status);
  if (!status.ok()) return false;
  uint32_t address = page * codegen::RomImages::kPageWords + word;
  // The label stands on the bank and page selects in front of the closing GOTO.
  for (int k = 0; k < 6; ++k, ++address) {
    codegen::MACHINE_RECORD r;
    images.ReadRomWord(r, address);
    if (r.InstrId == op::GOTO_LABEL && (r.Flags & codegen::kFlagFinalJump)) {
      r.Operand = label;
      r.Flags |= kFlagLabelOperand;
      images.WriteRomWord(r, address);
      return true;
    }
    if (r.InstrId != op::BCF && r.InstrId != op::BSF) return false;
  }
  return false;
}

}  // namespace jx::core14
