#include "compiler/codegen/emit/jx_emit.h"

#include <algorithm>

#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {

MachineEmitter::MachineEmitter(ir::LabelCounter& labels, EmitDevice device)
    : EmitterBase(labels, op::EMPTY_WORD, 5), device_(device) {
  ResetMachineList();
}

void MachineEmitter::ResetMachineList() {
  ClearList();
  label_banks_.clear();
  bank_at_point_.clear();
  bank_point_valid_ = 0;
  bank_ = 0;
  force_bank_ = false;
  pending_label_index_ = 0;
  w_state_ = 0;
  skip_pending_ = false;
  compare_state_ = 0;
}

void MachineEmitter::ResetForCompile() {
  ResetMachineList();
  skip_fix_ = PendingSkipFix{};
  eight_bit_addresses_ = false;
  mark_flag_ = 0;
  opt_marker_ = false;
  ram_data_word_ = 0xFFFF;
}

// ---- Emitters ------------------------------------------------------------------------------

void MachineEmitter::EmitInstruction(uint8_t instr, uint16_t operand) {
  EmitMachine(instr, operand, line_, op::RegisterOfOperand(instr, operand), 0, 0);
}

void MachineEmitter::EmitInstrFlags(uint8_t instr, uint16_t flags, uint16_t operand) {
  EmitMachine(instr, operand, line_, op::RegisterOfOperand(instr, operand), 0, flags);
}

void MachineEmitter::EmitOperandInstrFlags(uint8_t instr, uint16_t flags,
                                           const ir::OPERAND& operand) {
  uint16_t value = static_cast<uint16_t>(operand.Value);
  uint16_t extra = 0;
  uint16_t line = line_;
  ApplyCodeRef(operand, extra, flags, line);
  if (operand.Kind == ir::kOpLab) flags |= kFlagLabelOperand;
  EmitMachine(instr, value, line, op::RegisterOfOperand(instr, value), extra, flags);
}

void MachineEmitter::EmitOperandInstrOffset(uint8_t instr, const ir::OPERAND& operand,
                                            uint16_t offset) {
  ir::OPERAND shifted = operand;
  shifted.Value = operand.Value + offset;
  EmitOperandInstrFlags(instr, 0, shifted);
}

void MachineEmitter::EmitMachine(uint8_t instr, uint16_t operand, uint16_t line,
                                 uint16_t reg_addr, uint16_t extra, uint16_t flags) {
  if (instr == op::JUMP_LABEL) instr = op::GOTO_LABEL;
  if (op::IsNoFileRegister(instr)) {
    reg_addr = kStatusReg;
  } else {
    if (reg_addr >= device_.scratch_address &&
        reg_addr < device_.scratch_address + device_.scratch_size)
      flags |= kFlagCompilerScratch;
    if (eight_bit_addresses_) reg_addr &= 0xFF;
  }
  uint8_t bank = 0;
  bool fixed_skip = false;
  if (BankForInstruction(instr, operand, reg_addr, flags, line, bank)) {
    if (skip_pending_) {
      FixSkipBeforeBankSwitch(line);
      fixed_skip = true;
    }
    SelectBank(bank, line, force_bank_);
  }
  EmitTracked(instr, operand, line, reg_addr, extra, flags);
  skip_pending_ = op::IsSkip(instr);
  if (fixed_skip) {
    const uint16_t exit_label = pending_exit_label_;
    if (!op::IsJump(instr)) {
      if (saved_bank_ != bank_ || force_bank_) {
        AppendRaw(op::MOVLB, saved_bank_, line, 0);
      }
    }
    bank_ = 0;
    DefineMachineLabel(exit_label);
    bank_ = saved_bank_;
  }
}

// Returns true when a MOVLB must come first; BANK is the bank to select.
bool MachineEmitter::BankForInstruction(uint8_t instr, uint16_t& operand, uint16_t reg_addr,
                                        uint16_t flags, uint16_t line, uint8_t& bank) {
  (void)line;
  if (instr == op::MOVFF || instr == op::SECOND_WORD) return false;
  const bool label_jump =
      instr == op::GOTO_LABEL || (op::IsJump(instr) && (flags & kFlagLabelOperand));
  if (label_jump) {
    // A final jump makes no bank decision. A jump the call code placed into a called function
    // enters it in bank 0, as a CALL does, and says nothing of the bank at its label.
    if (flags & kFlagFinalJump) return false;
    if (flags & kFlagNoBankDecision) {
      bank = 0;
      return bank != bank_ || force_bank_;
    }
    if (opt_level_ < 7) {
      bank = 0;
    } else {
      uint8_t known = KnownBankAtLabel(operand);
      if (known == kNoBank) {
        // A jump back to a label defined while the bank was not known: its code assumes none.
        if (bank_ == kNoBank && LabelRecordIndex(operand) != 0) return false;
        // A jump ahead made while the bank is not known (in code the RTOS scheduler enters,
        // say) selects bank 0 for its label: recording "unknown" would let the label take the
        // bank of the code that falls into it.
        known = bank_ == kNoBank ? 0 : bank_;
        SetLabelBank(operand, known);
      } else if (known != bank_) {
        // A label that sits on a MOVLB of the current bank: jump past the MOVLB instead.
        uint16_t at = LabelRecordIndex(operand);
        if (at != 0 && at < Count() && records_[at].InstrId == op::MOVLB &&
            records_[at].Operand == bank_) {
          uint16_t past = labels_.NewLabel();
          AddMachineLabel(past, static_cast<uint16_t>(at + 1));
          SetLabelBank(past, bank_);
          operand = past;
          known = bank_;
        }
      }
      bank = known;
    }
    return bank != bank_ || force_bank_;
  }
  if (op::IsFlowChange(instr) && instr != op::RETFIE && instr != op::RETFIE_FAST) {
    bank = 0;
    return bank != bank_ || force_bank_;
  }
  if (op::IsNoFileRegister(instr)) return false;
  if (eight_bit_addresses_) return false;  // an as-is assembler block selects its own banks
  const uint16_t split = device_.access_split;
  if (reg_addr > split && reg_addr <= split + 0xF00) {
    bank = static_cast<uint8_t>(reg_addr >> 8);
    return bank != bank_ || force_bank_;
  }
  return false;
}

// The last record is a skip and the next instruction needs a MOVLB, which the skip would
// skip instead of the instruction. The jumps made here are appended as they are: they need
// no bank, and a bank decision for them would recurse.
void MachineEmitter::FixSkipBeforeBankSwitch(uint16_t line) {
  MACHINE_RECORD& skip = records_[Count()];
  const uint16_t exit_label = labels_.NewLabel();
  if (skip.InstrId == op::BTFSC || skip.InstrId == op::BTFSS) {
    skip.InstrId = skip.InstrId == op::BTFSC ? op::BTFSS : op::BTFSC;
    AppendRaw(op::GOTO_LABEL, exit_label, line, kFlagLabelOperand);
  } else {
    const uint8_t bank_before = bank_;
    const uint16_t l1 = labels_.NewLabel();
    AppendRaw(op::GOTO_LABEL, l1, line, kFlagLabelOperand);
    AppendRaw(op::GOTO_LABEL, exit_label, line, kFlagLabelOperand);
    // L1 is reached by its jump in the bank in force before the skip: no bank decision here,
    // the MOVLB that follows selects the instruction's bank.
    bank_ = bank_before;
    SetLabelBank(l1, bank_before);
    pending_label_index_ = static_cast<uint16_t>(Count() + 1);
    label_list_.push_back({l1, pending_label_index_});
    bank_at_point_.clear();
    w_state_ = 0;
  }
  skip_pending_ = false;
  saved_bank_ = bank_;
  pending_exit_label_ = exit_label;
}

void MachineEmitter::SelectBank(uint8_t bank, uint16_t line, bool force) {
  if (bank == bank_ && !force) return;
  AppendRaw(op::MOVLB, bank, line, 0);
  bank_ = bank;
}

void MachineEmitter::AppendRaw(uint8_t instr, uint16_t operand, uint16_t line, uint16_t flags) {
  EmitTracked(instr, operand, line, kStatusReg, 0, flags);
}

// W tracking (from level 6): a load of W that cannot change W is dropped.
void MachineEmitter::EmitTracked(uint8_t instr, uint16_t operand, uint16_t line,
                                 uint16_t reg_addr, uint16_t extra, uint16_t flags) {
  if (opt_level_ >= 6) {
    uint16_t next = w_state_;
    bool tracked_load = false;
    if (instr == op::MOVLW) {
      next = static_cast<uint16_t>(0x200 + (operand & 0xFF));
      tracked_load = true;
    } else if (instr == op::CLRW) {
      next = 0x200;
      tracked_load = true;
    } else if (instr == op::MOVF_W) {
      next = static_cast<uint16_t>(0x100 + (operand & 0xFF));
    } else if (op::IsWWriter(instr)) {
      next = 0;
    } else if (!op::IsNoFileRegister(instr) && op::IsFileWriter(instr) && reg_addr == kWreg) {
      // W written as the file register WREG (DECF WREG,F, MOVFF x,WREG, CLRF WREG ...).
      next = 0;
    }
    if (tracked_load && next == w_state_ && !skip_pending_) return;
    w_state_ = next;
  } else {
    w_state_ = 0;
  }
  AppendMachineRecord(instr, operand, line, extra, flags, reg_addr);
}

void MachineEmitter::AppendMachineRecord(uint8_t instr, uint16_t operand, uint16_t line,
                                         uint16_t extra, uint16_t flags, uint16_t reg_addr) {
  if (mark_flag_) flags |= kFlagMachineDirective;
  if (instr == op::DATA_WORD || instr == op::DATA_LABEL) flags |= kFlagShowAsData;
  const bool after_skip = Count() > 0 && op::IsSkip(records_[Count()].InstrId);
  MACHINE_RECORD r;
  r.InstrId = instr;
  r.Bank = bank_;
  r.Flags = flags;
  r.Operand = operand;
  r.Line = line;
  r.Extra = extra;
  r.RegAddr = reg_addr;
  PushRecord(r);
  const uint16_t index = Count();

  if ((instr == op::RETLW || (flags & kFlagFinalJump)) && index > 1 &&
      records_[index - 1].InstrId == op::MOVLB) {
    // Labels of the new record name the MOVLB before it, so a jump there selects the bank.
    for (MachineLabel& l : label_list_)
      if (l.record == index) l.record = static_cast<uint16_t>(index - 1);
    records_[index - 1].Flags |= kFlagLabelHere;
    pending_label_index_ = 0;
  }
  if (pending_label_index_ == index) {
    records_[index].Flags |= kFlagLabelHere;
    pending_label_index_ = 0;
  }
  if (after_skip || op::IsSkip(instr) || op::IsFlowChange(instr)) w_state_ = 0;

  // CompareState prepares a DECF/INCF + MOVF f,F + zero-test fusion that is not performed
  // here: the state is kept for readers, nothing is rewritten from it.
  if (instr == op::DECF_F && !after_skip) {
    compare_state_ = static_cast<uint16_t>(0x8000 + (operand & 0xFFF));
  } else if (instr == op::INCF_F) {
    compare_state_ = static_cast<uint16_t>(0x4000 + (operand & 0xFFF));
  } else if (instr == op::MOVF_F && (compare_state_ & 0xC000) &&
             (compare_state_ & 0x0FFF) == (operand & 0xFFF)) {
    compare_state_ |= 0x2000;
  } else {
    compare_state_ = 0;
  }

  if (op::IsTwoWordEmitted(instr)) {
    MACHINE_RECORD second;
    second.InstrId = op::SECOND_WORD;
    second.Bank = bank_;
    second.Operand = 0;
    second.Line = line;
    second.RegAddr = kStatusReg;
    second.Flags = static_cast<uint16_t>(flags & kFlagMachineDirective);
    PushRecord(second);
  }
  if (device_.tblrd_erratum && op::IsTblrd(instr)) {
    MACHINE_RECORD empty;
    empty.InstrId = op::FNOP;
    empty.Bank = bank_;
    empty.Line = line;
    empty.RegAddr = kStatusReg;
    PushRecord(empty);
  }
}

// ---- Labels --------------------------------------------------------------------------------

void MachineEmitter::DefineMachineLabel(uint16_t label) {
  if (Count() != bank_point_valid_) bank_at_point_.clear();
  compare_state_ = 0;

  if (skip_fix_.Index != 0xFFFF && Count() >= skip_fix_.Index + 2) {
    const PendingSkipFix fix = skip_fix_;
    skip_fix_.Index = 0xFFFF;
    if (Count() == fix.Index + 2 + fix.ExtraWords && label == fix.Label) {
      MACHINE_RECORD& test = records_[fix.Index];
      if (test.InstrId == op::BTFSC || test.InstrId == op::BTFSS) {
        test.InstrId = test.InstrId == op::BTFSC ? op::BTFSS : op::BTFSC;
        DeleteMachineRecords(static_cast<uint16_t>(fix.Index + 1),
                             static_cast<uint16_t>(fix.Index + 1 + fix.ExtraWords));
      }
    }
  }

  pending_label_index_ = static_cast<uint16_t>(Count() + 1);
  // From level 7 a jump to a label keeps its bank, which it records for the label: the label
  // must take that bank, or code reached by the jump runs in the wrong bank. Below level 7
  // every jump selects bank 0 first, and so does the label.
  uint8_t need = 0;
  if (opt_level_ >= 7) {
    need = KnownBankAtLabel(label);
    if (need == kNoBank) {
      need = bank_;
      SetLabelBank(label, need);
    }
  }
  if (need != bank_ || force_bank_) {
    auto found = std::find_if(bank_at_point_.begin(), bank_at_point_.end(),
                              [&](const BankPoint& p) { return p.bank == need; });
    if (found != bank_at_point_.end()) {
      pending_label_index_ = found->record;
      if (found->record <= Count()) {
        records_[found->record].Flags |= kFlagLabelHere;
        pending_label_index_ = static_cast<uint16_t>(Count() + 1);
        w_state_ = 0;
        label_list_.push_back({label, found->record});
        return;
      }
    } else {
      bank_at_point_.push_back({bank_, static_cast<uint16_t>(Count() + 1)});
      // Labels already defined here arrive in the old bank and name the MOVLB itself.
      if (!RecordHasLabel(static_cast<uint16_t>(Count() + 1))) pending_label_index_ = 0;
      AppendRaw(op::MOVLB, need, LastLine(), 0);
      bank_ = need;
      bank_at_point_.push_back({need, static_cast<uint16_t>(Count() + 1)});
      bank_point_valid_ = Count();
      pending_label_index_ = static_cast<uint16_t>(Count() + 1);
    }
  } else {
    bank_point_valid_ = Count();
  }
  w_state_ = 0;
  label_list_.push_back({label, pending_label_index_});
}

void MachineEmitter::AddMachineLabel(uint16_t label, uint16_t record) {
  label_list_.push_back({label, record});
  if (record <= Count() && record > 0) records_[record].Flags |= kFlagLabelHere;
}

bool MachineEmitter::IsLabelAtRecord(uint16_t record, uint16_t label) const {
  return LabelRecordIndex(label) == record && record != 0;
}

uint16_t MachineEmitter::MachineLabelIndex(uint16_t label) const {
  uint16_t r = LabelRecordIndex(label);
  return r == 0 ? 0xFFFF : r;
}

uint8_t MachineEmitter::KnownBankAtLabel(uint16_t label) const {
  for (auto it = label_banks_.rbegin(); it != label_banks_.rend(); ++it)
    if (it->first == label) return it->second;
  return kNoBank;
}

void MachineEmitter::SetLabelBank(uint16_t label, uint8_t bank) {
  label_banks_.push_back({label, bank});
}

bool MachineEmitter::RecordHasLabel(uint16_t record) const {
  for (const MachineLabel& l : label_list_)
    if (l.record == record) return true;
  return false;
}

void MachineEmitter::UpdateLabelFlag(uint16_t record) {
  if (record == 0 || record > Count()) return;
  if (RecordHasLabel(record)) records_[record].Flags |= kFlagLabelHere;
}

// ---- Directives ----------------------------------------------------------------------------

void MachineEmitter::MachineDirective(uint16_t kind, uint16_t value) {
  switch (kind) {
    case 1:
      if (static_cast<uint8_t>(value) != bank_) {
        AppendRaw(op::MOVLB, static_cast<uint8_t>(value), LastLine(), 0);
        bank_ = static_cast<uint8_t>(value);
      }
      break;
    case 2:
      ram_data_word_ = value;
      break;
    case 3:
      eight_bit_addresses_ = value == 1;
      if (eight_bit_addresses_) SuspendOptimizer();
      else ResumeOptimizer();
      break;
    case 4:
      mark_flag_ = value;
      break;
    case 5:
      bank_ = static_cast<uint8_t>(value);
      break;
    case 6:
      if (value == 1) SuspendOptimizer();
      else if (opt_marker_) ResumeOptimizer();
      opt_marker_ = value == 1;
      break;
    case 129: {
      // `EmitJumpToIsrCode`: the two interrupt vectors as seen from a bootloader's vectors.
      const uint16_t target = static_cast<uint16_t>(value / 2);
      EmitTracked(op::GOTO, target, line_, kStatusReg, 0, 0);
      for (int i = 0; i < 6; ++i) EmitTracked(op::NOP, 0, line_, kStatusReg, 0, 0);
      EmitTracked(op::GOTO, static_cast<uint16_t>(target + 8), line_, kStatusReg, 0, 0);
      break;
    }
    default:
      break;
  }
}

// ---- Editing -------------------------------------------------------------------------------

void MachineEmitter::DeleteMachineRecords(uint16_t first, uint16_t last) {
  bool moved_label = false;
  const uint16_t n = EraseRecords(first, last, moved_label);
  if (n == 0) return;
  last = static_cast<uint16_t>(first + n - 1);
  if (moved_label && first <= Count()) records_[first].Flags |= kFlagLabelHere;
  if (skip_fix_.Index != 0xFFFF) {
    if (skip_fix_.Index >= first && skip_fix_.Index <= last)
      skip_fix_.Index = 0xFFFF;
    else if (skip_fix_.Index > last)
      skip_fix_.Index = static_cast<uint16_t>(skip_fix_.Index - n);
  }
  if (pending_label_index_ > last) pending_label_index_ = static_cast<uint16_t>(pending_label_index_ - n);
  bank_at_point_.clear();
  bank_point_valid_ = 0xFFFF;
  skip_pending_ = Count() > 0 && op::IsSkip(records_[Count()].InstrId);
}

void MachineEmitter::MoveMachineRecord(uint16_t to, uint16_t from, uint16_t keep) {
  if (to == from || to == 0 || from == 0 || to > Count() || from > Count()) return;
  if (keep != 0) {
    records_[to] = records_[from];
    for (MachineLabel& l : label_list_)
      if (l.record == from) l.record = to;
    records_[to].Flags &= static_cast<uint16_t>(~kFlagLabelHere);
    UpdateLabelFlag(to);
    // The old place goes; its labels already went along.
    DeleteMachineRecords(from, from);
    UpdateLabelFlag(from < to ? static_cast<uint16_t>(to - 1) : to);
    return;
  }
  MACHINE_RECORD moving = records_[from];
  records_.erase(records_.begin() + from);
  records_.insert(records_.begin() + to, moving);
  for (MachineLabel& l : label_list_) {
    if (l.record == from) {
      l.record = to;
    } else if (from > to && l.record >= to && l.record < from) {
      ++l.record;
    } else if (from < to && l.record > from && l.record <= to) {
      --l.record;
    }
  }
  const uint16_t lo = std::min(to, from), hi = std::max(to, from);
  for (uint16_t i = lo; i <= hi; ++i) {
    records_[i].Flags &= static_cast<uint16_t>(~kFlagLabelHere);
    UpdateLabelFlag(i);
  }
}

void MachineEmitter::RelabelRecord(uint16_t old_record, uint16_t new_record) {
  bool any = false;
  for (MachineLabel& l : label_list_) {
    if (l.record == old_record) {
      l.record = new_record;
      any = true;
    }
  }
  if (any) {
    if (old_record <= Count()) records_[old_record].Flags &= static_cast<uint16_t>(~kFlagLabelHere);
    UpdateLabelFlag(new_record);
  }
}

}  // namespace jx::codegen
