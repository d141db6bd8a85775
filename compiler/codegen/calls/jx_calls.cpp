#include "compiler/codegen/calls/jx_calls.h"

#include <unordered_map>

#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::codegen {

using namespace ir;

#include "compiler/codegen/calls/jx_calls_shared.inc"

void CallGenerator::GenCallInstruction(Backend& backend, uint16_t caller, uint16_t callee) {
  MachineEmitter& e = backend.Emitter();
  PROC_RECORD& f = procs_.Proc(callee);
  if (f.Class == kClassRoot) {
    const int slot = host_.InterruptSlotOf(callee);
    if (slot != 0 && slot != kNoInterruptSlot) {
      // Calling an interrupt function requests its interrupt.
      e.EmitInstruction(op::BSF, host_.InterruptFlagBit(slot));
      return;
    }
  }
  OPERAND target = NewOpLabel(f.EntryLabel);
  target.Offset = e.AddCodeRef(f.EntryLabel, 1, callee, 8);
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
  uint8_t bank = MachineEmitter::kNoBank;
  if (!host_.RetargetFinalJump(callee, back, bank)) {
    throw IrError(kErrInternal, "GENOP SCR=final jump " + std::to_string(callee));
  }
  if (bank != MachineEmitter::kNoBank) {
    e.SetCurrentBank(bank);
    e.SetLabelBank(back, bank);
  } else {
    e.SetForceBank(true);
  }
  e.DefineMachineLabel(back);
  if (bank == MachineEmitter::kNoBank) e.SetForceBank(false);
}

void CallGenerator::GenFunctionCall(Backend& backend, uint16_t function, uint32_t& index) {
  const CodeArray code = backend.CurrentCode();
  const CODE_RECORD call = code[index];
  const Callee callee = FindCallee(call);
  ++index;
  const PROC_RECORD& f = procs_.Proc(callee.function);
  if (f.Class == kClassInline) {
    ExpandInline(backend, function, callee, index);
    return;
  }
  if (f.Class == kClassSeparateAsm) {
    MachineEmitter& e = backend.Emitter();
    OPERAND target = NewOpLabel(f.EntryLabel);
    target.Offset = e.AddCodeRef(f.EntryLabel, 1, callee.function, 8);
    e.EmitOperandInstr(op::CALL_LABEL, target);
    const uint16_t at = e.Count() > 1 && e.Record(e.Count()).InstrId == op::SECOND_WORD
                            ? static_cast<uint16_t>(e.Count() - 1)
                            : e.Count();
    e.Record(at).Flags |= kFlagInlineAsmCall;
    // The routine may return with any bank selected: the caller's is selected again.
    const uint8_t bank = e.CurrentBank();
    e.MachineDirective(5, MachineEmitter::kNoBank);
    e.MachineDirective(1, bank);
    while (index <= code.Count && code[index].Op != kEndFunc) ++index;
    return;
  }
  const bool protect = ProtectCall(backend, function, call);
  uint32_t parameter = callee.first_param;
  uint16_t passed = 0;
  while (index <= code.Count && code[index].Op != kEndFunc) {
    // More arguments than parameters would overwrite the variables that follow them.
    if (++passed > callee.param_count) throw IrError(kErrInternal, "GENOP SCR=arguments");
    PassArgument(backend, function, parameter++, index);
    ++index;
  }
  GenCallInstruction(backend, function, callee.function);
  if (protect) {
    MachineEmitter& e = backend.Emitter();
    const uint16_t gie = host_.GieBitAddress();
    e.EmitInstruction(op::BTFSC, static_cast<uint16_t>(host_.SaveAreaLast() * 8 + (gie & 7)));
    e.EmitInstruction(op::BSF, gie);
  }
}

// ---- Return ----------------------------------------------------------------------------

void CallGenerator::GenReturn(Backend& backend, uint32_t index) {
  const CodeArray code = backend.CurrentCode();
  const CODE_RECORD& r = code[index];
  MachineEmitter& e = backend.Emitter();
  OPERAND result = r.Dest;
  if (result.Kind != kOpNone) {
    const OPERAND original = result;
    result = backend.ResolveOperand(backend.CurrentFunction(), result, r.Line);
    const uint16_t size = backend.SizeOf(result.VType);
    const uint16_t s0 = backend.ScratchAddr(0), s1 = backend.ScratchAddr(1),
                   s2 = backend.ScratchAddr(2);
    if (size == 1 || size == 2) {
      if (size == 2 && result.Kind == kOpAddr && result.Value == s0) {
        e.EmitInstruction(op::MOVF_W, s1);
        e.EmitInstruction(op::MOVWF, s2);
        e.EmitInstruction(op::MOVF_W, s0);
        e.EmitInstruction(op::MOVWF, s1);
      } else {
        backend.LoadWordToRegs(s1, s2, result.VType, result);
      }
    } else if (size > 2 && result.Kind != kOpW && !(result.Kind == kOpAddr && result.Value == s1)) {
      if (size <= 4) {
        backend.GenMoveValue(kMove, NewOpAddrTyped(s0, kTypeDWord), result,
                             NewOpConstTyped(4, kTypeByte));
      } else {
        // A structure is returned as its address.
        const uint16_t ptr = backend.Device().pointer16 ? kTypeWord : kTypeByte;
        OPERAND address = original;
        if (address.Kind == kOpVar) address.Kind = kOpVarAddress;
        address.VType = ptr;
        address = backend.ResolveOperand(backend.CurrentFunction(), address, r.Line);
        backend.GenMoveValue(kMove, NewOpAddrTyped(s1, ptr), address,
                             NewOpConstTyped(backend.SizeOf(ptr), kTypeByte));
      }
    }
  }
  const uint16_t exit = static_cast<uint16_t>(r.Src1.Value);
  auto defines = [&](uint32_t i) { return i <= code.Count && code[i].Label == exit; };
  if (defines(index + 1) || (index + 1 <= code.Count && code[index + 1].Op == kNop && defines(index + 2))) {
    return;
  }
  e.EmitInstrFlags(op::JUMP_LABEL, kFlagLabelOperand, exit);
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
