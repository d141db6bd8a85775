#include "compiler/codegen/calls/jx_calls.h"

#include <string>

#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::codegen {

using namespace ir;

void CallGenerator::GenCallInstruction(BackendBase& backend, uint16_t caller, uint16_t callee,
                                       bool) {
  EmitterBase& e = backend.Emitter();
  PROC_RECORD& f = procs_.Proc(callee);
  OPERAND target;
  if (!CalleeTarget(backend, callee, target)) return;
  const bool single = f.Visits[1] + f.Visits[2] == 1 && f.ExitLabel != 0 && !f.ManyCallSites;
  const bool table = f.Class == kClassConst || f.Class == kClassConstBT;
  bool use_goto = false;
  if ((single || f.OnlyUsedBy != -1) && !table) {
    use_goto = true;
  } else if (f.PrivateTable) {
    use_goto = true;
  }
  if (!use_goto) {
    e.EmitOperandInstr(op::CALL_LABEL, target);
    return;
  }
  e.EmitOperandInstrFlags(op::GOTO_LABEL, kFlagNoBankDecision, target);
  if (f.ExitLabel == 1 || f.ExitLabel == 0) return;  // the function must be called
  f.CalledFrom = caller;
  // The final jump comes back to a label right after the call site; the bank there is the
  // one in force at that jump.
  const uint16_t back = e.Labels().NewLabel();
  uint8_t bank = EmitterBase::kNoBank;
  if (!host_.RetargetFinalJump(callee, back, bank)) {
    throw IrError(kErrInternal, "GENOP SCR=final jump " + std::to_string(callee));
  }
  if (bank != EmitterBase::kNoBank) {
    e.SetCurrentBank(bank);
    e.SetLabelBank(back, bank);
  } else {
    e.SetForceBank(true);
  }
  e.DefineMachineLabel(back);
  if (bank == EmitterBase::kNoBank) e.SetForceBank(false);
}

void CallGenerator::GenAssemblyCall(BackendBase& backend, uint16_t, const OPERAND& target) {
  EmitterBase& e = backend.Emitter();
  e.EmitOperandInstr(op::CALL_LABEL, target);
  const uint16_t at = e.Count() > 1 && e.Record(e.Count()).InstrId == op::SECOND_WORD
                          ? static_cast<uint16_t>(e.Count() - 1)
                          : e.Count();
  e.Record(at).Flags |= kFlagInlineAsmCall;
  // The routine may return with any bank selected: the caller's is selected again.
  const uint8_t bank = e.CurrentBank();
  e.MachineDirective(5, EmitterBase::kNoBank);
  e.MachineDirective(1, bank);
}

// ---- Final jumps in the placed code ----------------------------------------------------

bool RetargetFinalJumpInImages(RomImages& images, uint16_t exit_label, uint16_t label,
                               uint8_t& bank) {
  uint32_t page = 0, word = 0;
  IsaStatus status;
  images.FindLabelAddress(exit_label, page, word, status);
  if (!status.ok()) return false;
  uint32_t address = page * RomImages::kPageWords + word;
  MACHINE_RECORD r;
  images.ReadRomWord(r, address);
  if (r.InstrId == op::MOVLB) {
    // The label names the MOVLB that selects the bank the caller continues in.
    ++address;
    images.ReadRomWord(r, address);
  }
  if (r.InstrId != op::GOTO_LABEL || !(r.Flags & kFlagFinalJump)) return false;
  r.Operand = label;
  r.Flags |= kFlagLabelOperand;
  images.WriteRomWord(r, address);
  bank = r.Bank;
  return true;
}

}  // namespace jx::codegen
