#include "compiler/cores/core14/jx_emit14.h"

#include <algorithm>

#include "compiler/cores/core12/jx_core12_regs.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core14 {

using codegen::kFlagCompilerScratch;
using codegen::kFlagFinalJump;
using codegen::kFlagLabelHere;
using codegen::kFlagLabelOperand;
using codegen::kFlagMachineDirective;
using codegen::kFlagNoBankDecision;
using codegen::kFlagShowAsData;

Emitter14::Emitter14(ir::LabelCounter& labels, Emit14Device device)
    : EmitterBase(labels, op::ANCHOR, 9), device_(device) {
  ResetMachineList();
}

void Emitter14::ResetMachineList() {
  ClearList();
  records_.reserve(700);
  label_banks_.clear();
  bank_points_.clear();
  bank_points_at_ = 0xFFFF;
  open_repair_ = PendingRepair{};
  bank_ = 0;
  force_bank_ = false;
  skip_pending_ = false;
  fsr_synced_ = false;
  known_w_ = 0;
  last_inc_dec_ = 0;
  pending_label_record_ = 0;
  skip_goto_record_ = 0;
  skip_goto_target_ = 0;
}

void Emitter14::ResetForCompile() {
  ResetMachineList();
  bank_relative_ = false;
  no_optimize_ = false;
  opt_marker_ = false;
  ram_data_word_ = 0xFFFF;
}

bool Emitter14::IsScratch(uint16_t reg) const {
  return reg >= device_.scratch_address && reg < device_.scratch_address + device_.scratch_size;
}

// Registers every bank reaches: INDF, STATUS, FSR, PCLATH, and the common RAM; on the 12-bit
// core the first 16 addresses, and every address of a part with one bank.
bool Emitter14::NeedsNoBank(uint16_t reg) const {
  if (device_.core12) return reg < 16 || device_.ram_banks <= 1;
  if (reg == kIndf || reg == kStatus || reg == kFsr || reg == kPclath) return true;
  return device_.common_ram && (reg & 0x7F) >= 0x70;
}

uint8_t Emitter14::BankOf(uint16_t reg) const {
  if (NeedsNoBank(reg)) return kNoBank;
  return static_cast<uint8_t>(device_.core12 ? (reg >> 5) & 3 : (reg >> 7) & 3);
}

void Emitter14::RedirectFsr(uint8_t id, uint16_t& value, uint16_t& reg) {
  if (device_.fsr_shadow == 0 || reg != kFsr || IsNoRegister(id)) return;
  reg = device_.fsr_shadow;
  value = IsBitInstr(id) ? static_cast<uint16_t>(reg * 8 + (value & 7)) : reg;
  if (IsFileWriter(id)) fsr_synced_ = false;
}

// FSR takes the shadow byte's value with W kept: from W when the pointer was just stored, by
// loading it again in front of a constant or an unbanked load of W, through the second shadow
// byte, or by exchanging through the shadow byte with XORWF (the FSR bits a part does not
// implement read as ones, so FSR itself is never read).
void Emitter14::LoadFsrFromShadow(uint16_t line, PendingRepair& repair) {
  const uint16_t sh = device_.fsr_shadow;
  if (skip_pending_ && !repair.active) RepairSkip(repair);
  const uint16_t n = Count();
  const MACHINE_RECORD* last = n >= 1 && !repair.active ? &records_[n] : nullptr;
  // The last instruction may be used (W known from it, or moved behind the FSR load) only when
  // no label stands on it or after it: a jump to that label comes with another W.
  const bool last_free = last && !(last->Flags & kFlagLabelHere) && LabelAtPosition(static_cast<uint16_t>(n + 1)) == 0 &&
                         !(n >= 2 && IsSkip(records_[n - 1].InstrId));
  if (last_free && last->InstrId == op::MOVWF && last->RegAddr == sh) {
    StoreMachineRecord(op::MOVWF, kFsr, line, 0, 0, kFsr);
  } else if (last_free && (last->InstrId == op::MOVLW ||
                           (last->InstrId == op::MOVF_W && last->RegAddr < 16 && last->RegAddr != kFsr))) {
    const MACHINE_RECORD again = *last;
    DeleteMachineRecords(n, n);
    StoreMachineRecord(op::MOVF_W, sh, line, 0, 0, sh);
    StoreMachineRecord(op::MOVWF, kFsr, line, 0, 0, kFsr);
    StoreMachineRecord(again.InstrId, again.Operand, again.Line, again.Flags, again.Extra, again.RegAddr);
  } else if (device_.fsr_shadow2 != 0) {
    const uint16_t s2 = device_.fsr_shadow2;
    StoreMachineRecord(op::MOVWF, s2, line, 0, 0, s2);
    StoreMachineRecord(op::MOVF_W, sh, line, 0, 0, sh);
    StoreMachineRecord(op::MOVWF, kFsr, line, 0, 0, kFsr);
    StoreMachineRecord(op::MOVF_W, s2, line, 0, 0, s2);
  } else {
    StoreMachineRecord(op::XORWF_F, sh, line, 0, 0, sh);
    StoreMachineRecord(op::XORWF_W, sh, line, 0, 0, sh);
    StoreMachineRecord(op::MOVWF, kFsr, line, 0, 0, kFsr);
    StoreMachineRecord(op::XORWF_W, sh, line, 0, 0, sh);
    StoreMachineRecord(op::XORWF_F, sh, line, 0, 0, sh);
  }
  fsr_synced_ = true;
  bank_ = kNoBank;
}

// ---- Emitters ------------------------------------------------------------------------------

void Emitter14::EmitInstruction(uint8_t id, uint16_t value) {
  AppendMachineInstr(id, value, line_, 0, 0, RegisterOf(id, value));
}

void Emitter14::EmitInstrFlags(uint8_t id, uint16_t flags, uint16_t value) {
  AppendMachineInstr(id, value, line_, flags, 0, RegisterOf(id, value));
}

void Emitter14::EmitOperandInstrFlags(uint8_t id, uint16_t flags, const ir::OPERAND& operand) {
  const uint16_t value = static_cast<uint16_t>(operand.Value);
  uint16_t extra = 0;
  uint16_t line = line_;
  ApplyCodeRef(operand, extra, flags, line);
  if (operand.Kind == ir::kOpLab) flags |= kFlagLabelOperand;
  AppendMachineInstr(id, value, line, flags, extra, RegisterOf(id, value));
}

void Emitter14::EmitRaw(uint8_t id, uint16_t value, uint16_t flags) {
  StoreMachineRecord(id, value, line_, flags, 0, RegisterOf(id, value));
  skip_pending_ = IsSkip(id);
}

uint8_t Emitter14::RequiredRamBank(uint8_t id, uint16_t& value, uint16_t reg, uint16_t flags) {
  const bool label_goto = id == op::GOTO || (id == op::GOTO_ADDR && (flags & kFlagLabelOperand));
  if (label_goto) {
    if (flags & (kFlagFinalJump | kFlagNoBankDecision)) return kNoBank;
    if (opt_level_ < 7) return 0;
    const uint8_t known = KnownBankAtLabel(value);
    if (known == kNoBank) {
      // A jump whose bank is not known (FSR loaded with a pointer on the 12-bit core) selects
      // bank 0 for the label: recording "unknown" would let the label take the bank of the code
      // that falls into it.
      if (bank_ == kNoBank) {
        SetLabelBank(value, 0);
        return 0;
      }
      SetLabelBank(value, bank_);
      return kNoBank;
    }
    return known;
  }
  if (id == op::GOTO_LABEL && device_.rom_pages > 1) return kNoBank;  // selected with the page bits
  if (id == op::CALL || id == op::CALL_ADDR || id == op::GOTO_ADDR || id == op::GOTO_LABEL ||
      id == op::RETLW || id == op::RETURN)
    return 0;
  if (IsNoRegister(id)) return kNoBank;
  if (bank_relative_) return kNoBank;  // an as-is assembler block selects its own banks
  return BankOf(reg);
}

void Emitter14::AppendMachineInstr(uint8_t id, uint16_t value, uint16_t line, uint16_t flags,
                                   uint16_t extra, uint16_t reg) {
  const uint16_t saved_line = line_;
  line_ = line;
  if (device_.core12 && !core12::IsCoreInstruction(id))
    throw ir::IrError(ir::kErrInternal, "NO 12-BIT FORM " + std::to_string(id));
  if (IsNoRegister(id)) {
    reg = kStatus;
  } else {
    if (bank_relative_) reg &= device_.core12 ? 0x1F : 0x7F;
    RedirectFsr(id, value, reg);
    if (IsScratch(reg) && reg != device_.fsr_shadow && reg != device_.fsr_shadow2)
      flags |= kFlagCompilerScratch;
  }
  PendingRepair repair;
  if (device_.fsr_shadow != 0 && reg == kIndf && !IsNoRegister(id) && !fsr_synced_)
    LoadFsrFromShadow(line, repair);
  if (id == op::GOTO_LABEL && device_.rom_pages > 1) {
    // The page bits of the target are set here when the labels are resolved.
    if (skip_pending_) RepairSkip(repair);
    // The target is reached in the bank it was reached in before, else in bank 0.
    uint8_t target_bank = 0;
    if (flags & kFlagLabelOperand) {
      target_bank = KnownBankAtLabel(value);
      if (target_bank == kNoBank) {
        target_bank = 0;
        SetLabelBank(value, 0);
      }
    }
    if (bank_ != target_bank || force_bank_) SelectRamBankForLine(target_bank, line);
    const uint16_t page_reg = device_.core12 ? kStatus : kPclath;
    StoreMachineRecord(op::BCF, device_.core12 ? core12::kPa0 : kPageBit0, line, 0, 0, page_reg);
    if (device_.rom_pages > 2)
      StoreMachineRecord(op::BCF, device_.core12 ? core12::kPa1 : kPageBit1, line, 0, 0, page_reg);
  }
  const uint8_t need = RequiredRamBank(id, value, reg, flags);
  if (need != kNoBank && (need != bank_ || force_bank_)) {
    if (skip_pending_ && !repair.active) RepairSkip(repair);
    // The select belongs to the instruction that needs it: a jump to a label in front of it
    // lands on its line, not on the statement before.
    SelectRamBankForLine(need, line);
  }
  StoreThroughWFilter(id, value, line, flags, extra, reg);
  skip_pending_ = IsSkip(id);
  if (id == op::CALL || id == op::CALL_ADDR) fsr_synced_ = false;
  // FSR read on a 12-bit part whose unused FSR bits read as ones: a 5-bit pointer keeps its
  // five bits.
  if (device_.core12 && device_.fsr_shadow == 0 && reg == kFsr && id == op::MOVF_W)
    StoreThroughWFilter(op::ANDLW, 0x1F, line, 0, 0, kStatus);
  if (repair.active) FinishRepair(repair, id);
  if (open_repair_.active && open_repair_.close_after_next) {
    const PendingRepair label_repair = open_repair_;
    open_repair_ = PendingRepair{};
    FinishRepair(label_repair, id);
  }
  line_ = saved_line;
}

// The last record is a skip and the next instruction needs a bank select, which the skip would
// skip in its place: the skip jumps over a block of its own instead.
void Emitter14::RepairSkip(PendingRepair& repair) {
  MACHINE_RECORD& skip = records_[Count()];
  repair.active = true;
  repair.saved_bank = bank_;
  repair.after_label = labels_.NewLabel();
  SetLabelBank(repair.after_label, bank_);
  const uint16_t jump_flags = kFlagLabelOperand | kFlagNoBankDecision;
  if (skip.InstrId == op::BTFSC || skip.InstrId == op::BTFSS) {
    skip.InstrId = skip.InstrId == op::BTFSC ? op::BTFSS : op::BTFSC;
    StoreMachineRecord(op::GOTO, repair.after_label, line_, jump_flags, 0, kStatus);
  } else {
    const uint16_t into = labels_.NewLabel();
    StoreMachineRecord(op::GOTO, into, line_, jump_flags, 0, kStatus);
    StoreMachineRecord(op::GOTO, repair.after_label, line_, jump_flags, 0, kStatus);
    SetLabelBank(into, bank_);
    PlaceLabelAt(into, static_cast<uint16_t>(Count() + 1));
  }
  skip_pending_ = false;
  known_w_ = 0;
}

void Emitter14::FinishRepair(const PendingRepair& repair, uint8_t id) {
  const bool leaves = IsJump(id) || id == op::RETLW || id == op::RETFIE || id == op::RETURN;
  if (!leaves && (bank_ != repair.saved_bank || force_bank_)) SelectRamBank(repair.saved_bank);
  PlaceLabelAt(repair.after_label, static_cast<uint16_t>(Count() + 1));
  bank_ = repair.saved_bank;
  known_w_ = 0;
  last_inc_dec_ = 0;
  fsr_synced_ = false;
}

bool Emitter14::RepairSkipIfPending() {
  if (!skip_pending_ || open_repair_.active) return false;
  RepairSkip(open_repair_);
  return true;
}

void Emitter14::EndRepairedSkip() {
  if (!open_repair_.active) return;
  const PendingRepair repair = open_repair_;
  open_repair_ = PendingRepair{};
  FinishRepair(repair, op::NOP);
}

void Emitter14::SelectRamBankForLine(uint8_t bank, uint16_t line) {
  const bool unknown = bank_ == kNoBank;
  const uint16_t bit0 = device_.core12 ? core12::kFsrBank0 : kRp0;
  const uint16_t bit1 = device_.core12 ? core12::kFsrBank1 : kRp1;
  const uint16_t reg = device_.core12 ? kFsr : kStatus;
  if (device_.core12 && device_.ram_banks <= 1) {
    bank_ = bank;
    return;
  }
  if (unknown || force_bank_ || ((bank ^ bank_) & 1))
    StoreMachineRecord((bank & 1) ? op::BSF : op::BCF, bit0, line, 0, 0, reg);
  if (unknown || force_bank_ || ((bank ^ bank_) & 2))
    StoreMachineRecord((bank & 2) ? op::BSF : op::BCF, bit1, line, 0, 0, reg);
  if (device_.core12) fsr_synced_ = false;
  bank_ = bank;
}

// From optimisation level 6 a load of W that cannot change W is dropped.
void Emitter14::StoreThroughWFilter(uint8_t id, uint16_t value, uint16_t line, uint16_t flags,
                                    uint16_t extra, uint16_t reg) {
  if (opt_level_ >= 6 && IsWWriter(id)) {
    uint16_t next = 0;
    const bool literal = id == op::MOVLW || id == op::CLRW;
    if (id == op::MOVLW) next = static_cast<uint16_t>(0x200 | (value & 0xFF));
    if (id == op::CLRW) next = 0x200;
    // A skipped load cannot go: the skip would take the next instruction instead.
    if (literal && next == known_w_ && !skip_pending_) return;
    known_w_ = next;
  } else if (opt_level_ < 6) {
    known_w_ = 0;
  }
  StoreMachineRecord(id, value, line, flags, extra, reg);
}

void Emitter14::StoreMachineRecord(uint8_t id, uint16_t value, uint16_t line, uint16_t flags,
                                   uint16_t extra, uint16_t reg) {
  const bool after_skip = Count() > 0 && IsSkip(records_[Count()].InstrId);
  AppendRecord(id, value, line, flags, extra, reg);
  if (after_skip || IsSkip(id) || IsFlowChange(id)) known_w_ = 0;

  // DECF r,F (INCF r,F); MOVF r,F; BTFSS STATUS,Z becomes DECFSZ r,F (INCFSZ r,F).
  const uint16_t index = Count();
  const bool labelled = records_[index].Flags & kFlagLabelHere;
  if ((id == op::DECF_F || id == op::INCF_F) && !after_skip) {
    last_inc_dec_ = static_cast<uint16_t>(id == op::DECF_F ? 0x8000 : 0x4000);
  } else if (id == op::MOVF_F && (last_inc_dec_ & 0xC000) && !(last_inc_dec_ & 0x2000) &&
             !labelled && index >= 2 && records_[index - 1].Operand == value) {
    last_inc_dec_ |= 0x2000;
  } else if (id == op::BTFSS && value == kZero && (last_inc_dec_ & 0x2000) && !labelled &&
             index >= 3) {
    MACHINE_RECORD& step = records_[index - 2];
    step.InstrId = step.InstrId == op::DECF_F ? op::DECFSZ_F : op::INCFSZ_F;
    DeleteMachineRecords(static_cast<uint16_t>(index - 1), index);
    last_inc_dec_ = 0;
  } else {
    last_inc_dec_ = 0;
  }
}

void Emitter14::AppendRecord(uint8_t id, uint16_t value, uint16_t line, uint16_t flags,
                             uint16_t extra, uint16_t reg) {
  if (no_optimize_) flags |= kFlagMachineDirective;
  if (id == op::DATA_WORD) flags |= kFlagShowAsData;
  MACHINE_RECORD r;
  r.InstrId = id;
  r.Bank = bank_;  // kNoBank: not known
  r.Flags = flags;
  r.Operand = value;
  r.Line = line;
  r.Extra = extra;
  r.RegAddr = reg;
  PushRecord(r);
  const uint16_t index = Count();
  if (pending_label_record_ == index) {
    records_[index].Flags |= kFlagLabelHere;
    pending_label_record_ = 0;
  }
}

// ---- Labels --------------------------------------------------------------------------------

void Emitter14::PlaceLabelAt(uint16_t label, uint16_t record) {
  label_list_.push_back({label, record});
  if (record >= 1 && record <= Count())
    records_[record].Flags |= kFlagLabelHere;
  else
    pending_label_record_ = record;
}

void Emitter14::DefineMachineLabel(uint16_t label) {
  // A skip + GOTO pair whose target lands one instruction after the GOTO: the skip is
  // inverted and the GOTO goes.
  if (skip_goto_record_ != 0) {
    const uint16_t s = skip_goto_record_;
    skip_goto_record_ = 0;
    if (label == skip_goto_target_ && Count() == s + 2 && !RecordHasLabel(s + 1) &&
        !RecordHasLabel(s + 2) && (records_[s].InstrId == op::BTFSC || records_[s].InstrId == op::BTFSS) &&
        records_[s + 1].InstrId == op::GOTO && !IsSkip(records_[s + 2].InstrId)) {
      records_[s].InstrId = records_[s].InstrId == op::BTFSC ? op::BTFSS : op::BTFSC;
      DeleteMachineRecords(static_cast<uint16_t>(s + 1), static_cast<uint16_t>(s + 1));
    }
  }
  if (bank_points_at_ != Count()) bank_points_.clear();
  // From level 7 jumps keep their bank and record it for the label (RequiredRamBank): the
  // label takes that bank. Below level 7 jumps select bank 0, and so does the label.
  uint8_t need = 0;
  if (opt_level_ >= 7) {
    need = KnownBankAtLabel(label);
    if (need == kNoBank) {
      need = bank_ == kNoBank ? 0 : bank_;
      SetLabelBank(label, need);
    }
  } else {
    SetLabelBank(label, 0);
  }
  known_w_ = 0;
  last_inc_dec_ = 0;
  fsr_synced_ = false;
  if (need == bank_ && !force_bank_) {
    bank_points_at_ = Count();
    if (bank_points_.empty()) bank_points_.push_back({bank_, static_cast<uint16_t>(Count() + 1)});
    PlaceLabelAt(label, static_cast<uint16_t>(Count() + 1));
    return;
  }
  // Labels at this position that are reached in another bank stand in front of the selects.
  for (const BankPoint& p : bank_points_) {
    if (p.bank == need) {
      PlaceLabelAt(label, p.record);
      return;
    }
  }
  // A skip before the label would skip the selects instead of the label's first
  // instruction: the skip jumps over the selects and that instruction (closed after it).
  if (skip_pending_ && !open_repair_.active) {
    RepairSkip(open_repair_);
    open_repair_.close_after_next = true;
  }
  if (bank_points_.empty()) bank_points_.push_back({bank_, static_cast<uint16_t>(Count() + 1)});
  // The selects at a label belong to the statement the label starts.
  SelectRamBankForLine(need, EmitLine());
  bank_points_.push_back({need, static_cast<uint16_t>(Count() + 1)});
  bank_points_at_ = Count();
  PlaceLabelAt(label, static_cast<uint16_t>(Count() + 1));
}

void Emitter14::AddMachineLabel(uint16_t label, uint16_t record) { PlaceLabelAt(label, record); }

bool Emitter14::RecordHasLabel(uint16_t record) const {
  if (record >= 1 && record <= Count()) return (records_[record].Flags & kFlagLabelHere) != 0;
  return LabelAtPosition(record) != 0;
}

uint8_t Emitter14::KnownBankAtLabel(uint16_t label) const {
  auto it = label_banks_.find(label);
  return it == label_banks_.end() ? kNoBank : it->second;
}

void Emitter14::SetLabelBank(uint16_t label, uint8_t bank) { label_banks_[label] = bank; }

// ---- Directives ----------------------------------------------------------------------------

void Emitter14::MachineDirective(uint16_t kind, uint16_t value) {
  switch (kind) {
    case 1:
      if (static_cast<uint8_t>(value) != bank_) SelectRamBank(static_cast<uint8_t>(value & 3));
      break;
    case 2:
      ram_data_word_ = value;
      break;
    case 3:
      if (value == 1) SuspendOptimizer();
      else if (bank_relative_) ResumeOptimizer();
      bank_relative_ = value == 1;
      break;
    case 4:
      no_optimize_ = value != 0;
      break;
    case 5:
      // 255: any bank may be selected here (code entered from elsewhere, such as an RTOS task's
      // resume point).
      bank_ = value == kNoBank ? kNoBank : static_cast<uint8_t>(value & 3);
      break;
    case 6:
      // A second start keeps the level saved by the first.
      if (value == 1 && opt_marker_) opt_level_ = 0;
      else if (value == 1) SuspendOptimizer();
      else if (opt_marker_) ResumeOptimizer();
      opt_marker_ = value == 1;
      break;
    default:
      break;
  }
}

// ---- Editing -------------------------------------------------------------------------------

void Emitter14::RememberSkipOverGoto(uint16_t skip_record, uint16_t target) {
  skip_goto_record_ = skip_record;
  skip_goto_target_ = target;
}

void Emitter14::DeleteMachineRecords(uint16_t first, uint16_t last) {
  bool moved = false;
  const uint16_t n = EraseRecords(first, last, moved);
  if (n == 0) return;
  last = static_cast<uint16_t>(first + n - 1);
  if (moved) {
    if (first <= Count()) records_[first].Flags |= kFlagLabelHere;
    else pending_label_record_ = first;
  }
  if (pending_label_record_ > last) pending_label_record_ = static_cast<uint16_t>(pending_label_record_ - n);
  if (skip_goto_record_ >= first && skip_goto_record_ <= last) skip_goto_record_ = 0;
  else if (skip_goto_record_ > last) skip_goto_record_ = static_cast<uint16_t>(skip_goto_record_ - n);
  bank_points_.clear();
  bank_points_at_ = 0xFFFF;
  skip_pending_ = Count() > 0 && IsSkip(records_[Count()].InstrId);
}

}  // namespace jx::core14
