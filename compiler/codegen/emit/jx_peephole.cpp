#include "compiler/codegen/emit/jx_peephole.h"

#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {

namespace {

constexpr uint16_t kIndf0 = 0xFEF;
constexpr uint16_t kFsr0l = 0xFE9;
constexpr uint16_t kWreg = 0xFE8;
constexpr uint16_t kStatus = 0xFD8;
constexpr uint16_t kProdl = 0xFF3;
constexpr uint16_t kTablat = 0xFF5;
constexpr uint16_t kRcreg = 0xFAE;
constexpr uint16_t kSspbuf = 0xFC9;

// A record that reads the zero or negative flag, which MOVF sets and MOVFF does not.
bool ReadsZeroOrNegative(const MACHINE_RECORD& r) {
  if (op::IsConditionalBranch(r.InstrId)) return true;
  if (r.InstrId == op::BTFSC || r.InstrId == op::BTFSS) {
    const uint16_t bit = r.Operand & 7;
    return (r.Operand >> 3) == 0xFD8 && (bit == 2 || bit == 4);
  }
  if (op::IsBitInstr(r.InstrId) || op::IsNoFileRegister(r.InstrId)) return false;
  return r.RegAddr == 0xFD8 && r.InstrId != op::SECOND_WORD && !op::IsFileWriter(r.InstrId);
}

bool InPointerRange(uint16_t reg) { return reg >= 0xFD9 && reg <= 0xFEF; }

// The indirect views of the three pointers (PLUSWn, PREINCn, POSTDECn, POSTINCn, INDFn): a
// write to one of them may write any register.
bool IsIndirectRegister(uint16_t reg) {
  return (reg >= 0xFDB && reg <= 0xFDF) || (reg >= 0xFE3 && reg <= 0xFE7) ||
         (reg >= 0xFEB && reg <= 0xFEF);
}

// Registers of FSR0 and its indirect views: a step of FSR0 matters to each of them.
bool UsesFsr0(uint16_t reg) { return reg >= 0xFE9 && reg <= 0xFEF && reg != kWreg; }

// MOVFF may not write PCL or the top-of-stack registers.
bool ForbiddenMovffDestination(uint16_t reg) { return reg == 0xFF9 || reg >= 0xFFD; }

}  // namespace

bool PeepholePass::HasLabel(uint16_t i) const { return (R(i).Flags & kFlagLabelHere) != 0; }

bool PeepholePass::SkippedBy(uint16_t i) const { return i > 1 && op::IsSkip(R(i - 1).InstrId); }

bool PeepholePass::IsBanked(uint16_t reg) const {
  const uint16_t split = e_.Device().access_split;
  return reg > split && reg <= split + 0xF00;
}

bool PeepholePass::IsTemporary(uint16_t i) const {
  return (R(i).Flags & (kFlagCompilerScratch | kFlagScratchOperand)) != 0;
}

bool PeepholePass::IsCompilerScratch(uint16_t i) const {
  return (R(i).Flags & kFlagCompilerScratch) != 0;
}

bool PeepholePass::IsStraightLine(uint16_t j) const {
  if (j < 3 || j > e_.Count() || HasLabel(j)) return false;
  return !op::IsSkip(R(j - 1).InstrId) && !op::IsSkip(R(j - 2).InstrId);
}

uint16_t PeepholePass::RecordRegister(uint16_t j) const {
  const MACHINE_RECORD& r = R(j);
  return op::IsBitInstr(r.InstrId) ? static_cast<uint16_t>(r.Operand >> 3) : r.Operand;
}

bool PeepholePass::WritesRegister(uint16_t j, uint16_t reg) const {
  if (R(j).InstrId == op::MOVFF) return j + 1 <= e_.Count() && R(j + 1).RegAddr == reg;
  return R(j).RegAddr == reg && op::IsFileWriter(R(j).InstrId);
}

bool PeepholePass::ReferencesRegister(uint16_t j, uint16_t reg) const {
  if (R(j).InstrId == op::MOVFF)
    return R(j).RegAddr == reg || (j + 1 <= e_.Count() && R(j + 1).RegAddr == reg);
  return R(j).RegAddr == reg && !op::IsNoFileRegister(R(j).InstrId);
}

bool PeepholePass::BlockEndCondition() const {
  if (last_ < first_ || last_ - first_ + 1 < 3) return false;
  const MACHINE_RECORD& r = R(last_);
  return !op::IsFlowChange(r.InstrId) || (r.Flags & kFlagNoBankDecision) ||
         r.InstrId == op::CALL_LABEL;
}

// Every flow change is a barrier here, calls included: a called routine may change W, the
// compiler scratch bytes and the source register, so nothing read after it may be rewritten.
bool PeepholePass::ScanBarrier(uint16_t i) const {
  return HasLabel(i) || op::IsFlowChange(R(i).InstrId);
}

void PeepholePass::Delete(uint16_t from, uint16_t to) {
  e_.DeleteMachineRecords(from, to);
  last_ = static_cast<uint16_t>(last_ - (to - from + 1));
}

void PeepholePass::BankPeepholePass(uint16_t first, uint16_t last, bool end_flag,
                                    uint16_t next_label) {
  if (first > last || first == 0 || last > e_.Count()) return;
  first_ = first;
  last_ = last;
  end_flag_ = end_flag;
  next_label_ = next_label;
  const uint16_t level = e_.OptLevel();
  if (level >= 1) {
    for (uint16_t i = first_; i < last_; ++i)
      if (R(i).Flags & kFlagMachineDirective) return;
    RuleA();
    RuleB();
    RuleC();
    RuleD();
    RuleE();
    RuleF();
    RuleG();
    RuleH();
    RuleI();
    RuleJ();
  }
  if (level >= 7) {
    RuleK();
    RuleL();
    RuleM();
    RuleN();
    if (level >= 9) RuleO();
    RuleP(false);
    RuleQ();
    if (level >= 9) RuleP(true);
  }
  RuleS();
}

// A. Steps of FSR0 (flag 0x400) that no later access through FSR0 in the block uses. Any
// register of FSR0 (INDF0, POSTINC0, POSTDEC0, PREINC0, PLUSW0, FSR0L/H read) keeps the
// steps, and so does a label or a flow change, after which the pointer may still be used.
void PeepholePass::RuleA() {
  for (uint16_t i = first_; i <= last_; ++i) {
    if (!(R(i).Flags & kFlagFsr0Step)) continue;
    uint16_t run_end = i;
    while (run_end + 1 <= last_ && (R(run_end + 1).Flags & kFlagFsr0Step)) ++run_end;
    if (run_end >= last_) return;  // left to rule B
    bool remove = true;
    for (uint16_t k = static_cast<uint16_t>(run_end + 1); k <= last_; ++k) {
      const MACHINE_RECORD& r = R(k);
      if ((r.InstrId == op::MOVWF || r.InstrId == op::SECOND_WORD) && r.RegAddr == kFsr0l) {
        remove = true;
        break;
      }
      if ((!op::IsNoFileRegister(r.InstrId) && UsesFsr0(r.RegAddr)) || HasLabel(k) ||
          op::IsFlowChange(r.InstrId) || (r.InstrId == op::MOVFF && UsesFsr0(r.RegAddr))) {
        remove = false;
        break;
      }
    }
    if (remove && !SkippedBy(i)) {
      Delete(i, run_end);
      --i;
    } else {
      i = run_end;
    }
  }
}

// B. Steps of FSR0 that end the block.
void PeepholePass::RuleB() {
  while (last_ >= first_ && (R(last_).Flags & kFlagFsr0Step) && !SkippedBy(last_))
    Delete(last_, last_);
}

// C. A one-word jump over one instruction at the end of the block: settled by the next label.
void PeepholePass::RuleC() {
  for (uint16_t i = first_; i + 2 <= last_; ++i) {
    const uint8_t id = R(i).InstrId;
    if ((id == op::BTFSC || id == op::BTFSS) && R(i + 1).InstrId == op::JUMP_LABEL &&
        i + 2 == last_) {
      e_.SkipFix() = PendingSkipFix{i, R(i + 1).Operand, 0};
    }
  }
}

// D. A GOTO over one instruction.
void PeepholePass::RuleD() {
  for (uint16_t i = first_; i + 3 <= last_; ++i) {
    const uint8_t id = R(i).InstrId;
    if (!(id == op::BTFSC || id == op::BTFSS) || R(i + 1).InstrId != op::GOTO_LABEL ||
        R(i + 2).InstrId != op::SECOND_WORD)
      continue;
    const uint16_t label = R(i + 1).Operand;
    if (i + 3 == last_) {
      e_.SkipFix() = PendingSkipFix{i, label, 1};
      continue;
    }
    if (HasLabel(i + 1) || HasLabel(i + 2)) continue;
    uint16_t after = static_cast<uint16_t>(i + 4);
    if (after <= e_.Count() && R(after).InstrId == op::SECOND_WORD) ++after;
    if (e_.LabelRecordIndex(label) != after) continue;
    R(i).InstrId = id == op::BTFSC ? op::BTFSS : op::BTFSC;
    Delete(static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2));
  }
}

// E. A one-word jump to the next record.
void PeepholePass::RuleE() {
  for (uint16_t i = first_; i <= last_; ++i) {
    if (R(i).InstrId != op::JUMP_LABEL || HasLabel(i)) continue;
    if (i != first_ && op::IsSkip(R(i - 1).InstrId)) continue;
    const uint16_t label = R(i).Operand;
    if (e_.MachineLabelIndex(label) == i + 1 || (i == last_ && label == next_label_ && label)) {
      Delete(i, i);
      --i;
    }
  }
}

// F. A store and reload of one register. Registers whose access has side effects (the
// pointer registers and the special registers of the upper access bank) are left alone, and
// so is a pair whose first record a skip may skip.
void PeepholePass::RuleF() {
  for (uint16_t i = first_; i + 1 <= last_; ++i) {
    const MACHINE_RECORD& a = R(i);
    const MACHINE_RECORD& b = R(i + 1);
    if (a.Operand != b.Operand || HasLabel(i + 1)) continue;
    if (a.RegAddr >= 0xF00 + e_.Device().access_split + 1 || SkippedBy(i)) continue;
    if (a.InstrId == op::MOVF_W && b.InstrId == op::MOVWF) {
      Delete(static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1));
    } else if (a.InstrId == op::MOVWF && b.InstrId == op::MOVF_W) {
      if (i + 2 < last_ && op::IsSkip(R(i + 2).InstrId)) continue;
      Delete(static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1));
    }
  }
}

// G. The first of two loads of W (not when reading the first one has a side effect).
void PeepholePass::RuleG() {
  for (uint16_t i = first_; i + 1 <= last_; ++i) {
    if (R(i).InstrId != op::MOVF_W || R(i + 1).InstrId != op::MOVF_W) continue;
    if (!IsStraightLine(static_cast<uint16_t>(i + 1))) continue;
    if (R(i).RegAddr >= 0xF00 + e_.Device().access_split + 1) continue;
    Delete(i, i);
    --i;
  }
}

// H. A 16-bit move through W and S3 becomes two MOVFF.
void PeepholePass::RuleH() {
  const uint16_t s3 = static_cast<uint16_t>(e_.Device().scratch_address + 3);
  for (uint16_t i = first_; i + 6 <= last_; ++i) {
    if (R(i).InstrId != op::MOVFF || R(i + 1).Operand != s3 || R(i + 2).InstrId != op::MOVF_W ||
        R(i + 3).InstrId != op::MOVLB || R(i + 4).InstrId != op::MOVWF ||
        R(i + 5).InstrId != op::MOVFF || R(i + 5).Operand != s3 ||
        R(i + 6).InstrId != op::SECOND_WORD)
      continue;
    bool straight = true;
    for (uint16_t k = static_cast<uint16_t>(i + 2); k <= i + 5; ++k)
      straight = straight && IsStraightLine(k);
    if (!straight || ForbiddenMovffDestination(R(i + 4).RegAddr)) continue;
    // D is now written before X is read and before Y is written: they must be other registers,
    // and none of them a pointer register whose access moves or redirects the others.
    const uint16_t reg_d = R(i + 6).RegAddr, reg_x = R(i + 2).RegAddr, reg_y = R(i + 4).RegAddr;
    if (reg_d == reg_x || reg_d == reg_y || InPointerRange(reg_d) || InPointerRange(reg_x) ||
        InPointerRange(reg_y))
      continue;
    MACHINE_RECORD& w1 = R(i + 1);
    const MACHINE_RECORD d = R(i + 6);
    const MACHINE_RECORD x = R(i + 2);
    const MACHINE_RECORD y = R(i + 4);
    w1.Operand = d.Operand;
    w1.RegAddr = d.RegAddr;
    w1.Flags = d.Flags;
    MACHINE_RECORD& m2 = R(i + 5);
    m2.Operand = x.Operand;
    m2.RegAddr = x.RegAddr;
    m2.Flags = x.Flags;
    MACHINE_RECORD& w2 = R(i + 6);
    w2.Operand = y.RegAddr;
    w2.RegAddr = y.RegAddr;
    w2.Flags = y.Flags;
    Delete(static_cast<uint16_t>(i + 4), static_cast<uint16_t>(i + 4));
    Delete(static_cast<uint16_t>(i + 2), static_cast<uint16_t>(i + 2));
  }
}

// I. IORLW 0 after a result that already set the flags from W.
void PeepholePass::RuleI() {
  for (uint16_t i = static_cast<uint16_t>(first_ + 1); i <= last_; ++i) {
    if (R(i).InstrId != op::IORLW || R(i).Operand != 0) continue;
    if (!op::IsFlagSettingWResult(R(i - 1).InstrId) || !IsStraightLine(i)) continue;
    Delete(i, i);
    --i;
  }
}

// J. MOVF f,F after a result that set the zero flag from f.
void PeepholePass::RuleJ() {
  for (uint16_t i = static_cast<uint16_t>(first_ + 1); i <= last_; ++i) {
    if (R(i).InstrId != op::MOVF_F) continue;
    const MACHINE_RECORD& prev = R(i - 1);
    if (!op::IsZeroSettingRegisterResult(prev.InstrId) || prev.Operand != R(i).Operand) continue;
    if (!IsStraightLine(i) || (R(i).RegAddr >= 0xFDB && R(i).RegAddr <= 0xFEE)) continue;
    Delete(i, i);
    --i;
  }
}

// K. MOVF f,W; MOVWF g (a MOVLB may stand between) becomes MOVFF f,g when W is not read
// before it is written again. A later read of STATUS also keeps the pair (MOVF set the flags),
// and a W write that a skip may skip does not end the search.
void PeepholePass::RuleK() {
  for (uint16_t i = first_; i + 1 <= last_; ++i) {
    if (R(i).InstrId != op::MOVF_W) continue;
    uint16_t store = static_cast<uint16_t>(i + 1);
    bool with_movlb = false;
    if (R(store).InstrId == op::MOVLB) {
      if (store + 1 > last_) continue;
      with_movlb = true;
      ++store;
    }
    if (R(store).InstrId != op::MOVWF) continue;
    if (!IsStraightLine(static_cast<uint16_t>(i + 1)) || (with_movlb && HasLabel(store))) continue;
    if (SkippedBy(i) || ForbiddenMovffDestination(R(store).RegAddr)) continue;
    const uint16_t j = static_cast<uint16_t>(store + 1);
    if (j <= last_) {
      const MACHINE_RECORD& r = R(j);
      if (op::IsConditionalBranch(r.InstrId) ||
          ((r.InstrId == op::BTFSC || r.InstrId == op::BTFSS) && (r.Operand >> 3) == kStatus))
        return;
    }
    bool rewrite = true;
    for (uint16_t k = j; k <= last_; ++k) {
      const MACHINE_RECORD& r = R(k);
      const bool file_form = !op::IsNoFileRegister(r.InstrId);
      const bool reads_w = op::IsWReader(r.InstrId) || op::IsFlowChange(r.InstrId) ||
                           HasLabel(k) || (file_form && r.RegAddr == kWreg &&
                                           r.InstrId != op::CLRF && r.InstrId != op::MOVWF &&
                                           r.InstrId != op::SETF) ||
                           (r.InstrId == op::MOVFF && r.RegAddr == kWreg) || ReadsZeroOrNegative(r);
      if (reads_w) {
        rewrite = false;
        break;
      }
      const bool writes_w = op::IsWWriter(r.InstrId) ||
                            (file_form && r.RegAddr == kWreg && op::IsFileWriter(r.InstrId));
      if (writes_w && !SkippedBy(k)) break;
    }
    if (!rewrite) continue;
    if (with_movlb) {
      // Neither record carries a label (checked above), so no label moves with them.
      e_.MoveMachineRecord(static_cast<uint16_t>(i + 1), store, 0);
      store = static_cast<uint16_t>(i + 1);
    }
    R(i).InstrId = op::MOVFF;
    MACHINE_RECORD& second = R(store);
    second.InstrId = op::SECOND_WORD;
    second.Operand = second.RegAddr;
    if (with_movlb) {
      // MOVFF needs its second word right after it: MOVFF f; g; MOVLB.
      i = static_cast<uint16_t>(i + 2);
    } else {
      i = static_cast<uint16_t>(i + 1);
    }
  }
}

// L. MOVFF src,tmp whose reads of tmp in the block can read src instead, up to the first
// write of src or store through a pointer.
void PeepholePass::RuleL() {
  if (!BlockEndCondition()) return;
  for (uint16_t i = first_; i + 1 <= last_; ++i) {
    if (R(i).InstrId != op::MOVFF || R(i + 1).InstrId != op::SECOND_WORD) continue;
    if (!IsTemporary(static_cast<uint16_t>(i + 1))) continue;
    const uint16_t src = R(i).RegAddr;
    const uint16_t tmp = R(i + 1).RegAddr;
    auto excluded = [](uint16_t reg) {
      return reg == kTablat || reg == kRcreg || reg == kSspbuf || InPointerRange(reg);
    };
    if (excluded(src) || excluded(tmp) || src == kIndf0 || src == kProdl) continue;
    bool final_step = true;
    bool changed = false;
    for (uint16_t k = static_cast<uint16_t>(i + 2); k <= last_; ++k) {
      MACHINE_RECORD& r = R(k);
      // A store through a pointer may change src (the pointer may hold its address): tmp
      // keeps the value read before it, and the reads that follow stay on tmp.
      if (op::IsFileWriter(r.InstrId) && (r.RegAddr == src || IsIndirectRegister(r.RegAddr))) {
        final_step = false;
        break;
      }
      if (op::IsFileWriter(r.InstrId) && r.RegAddr == tmp) {
        final_step = r.InstrId == op::MOVWF || r.InstrId == op::SECOND_WORD;
        break;
      }
      if (ScanBarrier(k)) {
        final_step = false;
        break;
      }
      if (r.RegAddr == tmp && !op::IsNoFileRegister(r.InstrId)) {
        if (r.InstrId != op::MOVFF && IsBanked(src) && r.Bank != (src >> 8)) {
          final_step = false;
          break;
        }
        r.RegAddr = src;
        r.Operand = op::IsBitInstr(r.InstrId)
                        ? static_cast<uint16_t>(src * 8 + (r.Operand & 7))
                        : R(i).Operand;
        r.Extra = R(i).Extra;
        r.Flags = static_cast<uint16_t>((r.Flags & 0x00D9) | (R(i).Flags & 0x0026));
        changed = true;
      }
    }
    (void)changed;
    if (!final_step) continue;
    if (IsCompilerScratch(static_cast<uint16_t>(i + 1)) && end_flag_) continue;
    if (SkippedBy(i)) continue;
    Delete(i, static_cast<uint16_t>(i + 1));
    --i;
  }
}

// M. MOVWF t whose reads of t in the block can read WREG instead.
void PeepholePass::RuleM() {
  if (!BlockEndCondition()) return;
  for (uint16_t i = first_; i <= last_; ++i) {
    if (R(i).InstrId != op::MOVWF || !IsTemporary(i)) continue;
    const uint16_t t = R(i).RegAddr;
    if (t == kIndf0 || t == kProdl || t == kTablat || InPointerRange(t)) continue;
    bool changed = false;
    bool final_step = true;
    for (uint16_t k = static_cast<uint16_t>(i + 1); k <= last_; ++k) {
      MACHINE_RECORD& r = R(k);
      const bool file_form = !op::IsNoFileRegister(r.InstrId);
      if (file_form && op::IsFileWriter(r.InstrId) && r.RegAddr == kWreg) {
        // W changes here while later records may still read t: the store stays.
        final_step = false;
        break;
      }
      if (op::IsWWriter(r.InstrId)) {
        final_step = false;
        break;
      }
      if (op::IsFileWriter(r.InstrId) && r.RegAddr == t) {
        final_step = r.InstrId == op::MOVWF || r.InstrId == op::SECOND_WORD;
        break;
      }
      if (ScanBarrier(k)) {
        final_step = false;
        break;
      }
      if (r.RegAddr == t && file_form) {
        changed = true;
        r.RegAddr = kWreg;
        r.Operand = op::IsBitInstr(r.InstrId) ? static_cast<uint16_t>(0x7F40 + (r.Operand & 7))
                                              : kWreg;
        r.Extra = 0;
        r.Flags = static_cast<uint16_t>(r.Flags & ~(kFlagCompilerScratch | kFlagScratchOperand |
                                                    kFlagVariableOperand));
        if (r.InstrId == op::MOVFF && k + 1 <= last_) {
          const MACHINE_RECORD dest = R(k + 1);
          const bool access = !IsBanked(dest.RegAddr);
          if (access || (dest.RegAddr >> 8) == r.Bank) {
            r.InstrId = op::MOVWF;
            r.Operand = dest.Operand;
            r.Extra = dest.Extra;
            r.RegAddr = dest.RegAddr;
            r.Flags = dest.Flags;
            Delete(static_cast<uint16_t>(k + 1), static_cast<uint16_t>(k + 1));
          }
        }
      }
    }
    if (!final_step || !changed) continue;
    if (IsCompilerScratch(i) && end_flag_) continue;
    if (SkippedBy(i)) continue;
    Delete(i, i);
    --i;
  }
}

// N. A store into a temporary that nothing in the block reads.
void PeepholePass::RuleN() {
  if (!BlockEndCondition()) return;
  for (uint16_t i = first_; i <= last_; ++i) {
    if ((R(i).InstrId != op::MOVWF && R(i).InstrId != op::CLRF) || !IsTemporary(i)) continue;
    const uint16_t t = R(i).RegAddr;
    if (InPointerRange(t)) continue;
    bool used = false;
    for (uint16_t k = static_cast<uint16_t>(i + 1); k <= last_ && !used; ++k)
      used = ReferencesRegister(k, t) || ScanBarrier(k);
    if (used || (IsCompilerScratch(i) && end_flag_) || SkippedBy(i)) continue;
    Delete(i, i);
    --i;
  }
}

// O. A literal stored in a temporary and moved on by MOVFF: the literal goes straight on.
void PeepholePass::RuleO() {
  if (!BlockEndCondition()) return;
  for (uint16_t i = first_; i + 2 <= last_; ++i) {
    if (!op::IsLiteralLoad(R(i).InstrId) || R(i + 1).InstrId != op::MOVWF ||
        !IsTemporary(static_cast<uint16_t>(i + 1)))
      continue;
    const uint16_t t = R(i + 1).RegAddr;
    if (t == kTablat || InPointerRange(t) || SkippedBy(i + 1) || HasLabel(i + 1)) continue;
    uint16_t k = 0;
    for (uint16_t j = static_cast<uint16_t>(i + 2); j <= last_; ++j) {
      if (R(j).InstrId == op::MOVFF && R(j).RegAddr == t) {
        k = j;
        break;
      }
      if (WritesRegister(j, t)) break;
    }
    if (k == 0 || k + 1 > last_) continue;
    const uint16_t y = R(k + 1).RegAddr;
    if (InPointerRange(y) || ForbiddenMovffDestination(y)) continue;
    bool ok = true;
    for (uint16_t j = static_cast<uint16_t>(i + 2); j <= last_ && ok; ++j) {
      if (j == k || j == k + 1) continue;
      if (ReferencesRegister(j, t)) ok = false;
      if (j < k && (ReferencesRegister(j, y) || HasLabel(j) || op::IsFlowChange(R(j).InstrId) ||
                    op::IsWWriter(R(j).InstrId)))
        ok = false;
    }
    if (!ok || (IsCompilerScratch(static_cast<uint16_t>(i + 1)) && end_flag_)) continue;
    if (HasLabel(k) || HasLabel(k + 1) || SkippedBy(k)) continue;
    if (IsBanked(y) && (y >> 8) != R(i + 1).Bank) {
      // MOVFF WREG,y in place of the store into t.
      const uint16_t first_word = k;
      e_.MoveMachineRecord(static_cast<uint16_t>(i + 1), first_word, 1);
      // The second word now sits at k (one place down); bring it right after the first.
      e_.MoveMachineRecord(static_cast<uint16_t>(i + 2), k, 0);
      R(i + 1).Operand = kWreg;
      R(i + 1).RegAddr = kWreg;
      last_ = static_cast<uint16_t>(last_ - 1);
    } else {
      MACHINE_RECORD& store = R(i + 1);
      store.RegAddr = y;
      store.Operand = R(k + 1).Operand;
      store.Flags = R(k + 1).Flags;
      store.Extra = R(k + 1).Extra;
      Delete(k, static_cast<uint16_t>(k + 1));
    }
  }
}

// P (and R, its second form). A MOVLB whose bank nothing uses before the next MOVLB.
void PeepholePass::RuleP(bool second_form) {
  for (uint16_t i = first_; i < last_; ++i) {
    if (R(i).InstrId != op::MOVLB || SkippedBy(i)) continue;
    if (second_form && i + 2 > last_) continue;
    const uint16_t end = second_form ? static_cast<uint16_t>(last_ - 1) : last_;
    bool remove = false;
    for (uint16_t k = static_cast<uint16_t>(i + 1); k <= end; ++k) {
      const MACHINE_RECORD& r = R(k);
      if (r.InstrId == op::MOVLB) {
        remove = true;
        break;
      }
      if (second_form) {
        if (!op::IsNoFileRegister(r.InstrId) && r.InstrId != op::MOVFF &&
            r.InstrId != op::SECOND_WORD)
          break;
        if (op::IsFlowChange(r.InstrId)) break;
      } else {
        if (!op::IsNoBank(r.InstrId) || op::IsFlowChange(r.InstrId) || HasLabel(k)) break;
      }
    }
    if (!remove) continue;
    Delete(i, i);
    --i;
  }
}

// Q. MOVWF WREG.
void PeepholePass::RuleQ() {
  for (uint16_t i = first_; i < last_; ++i) {
    if (R(i).InstrId != op::MOVWF || R(i).Operand != kWreg || SkippedBy(i)) continue;
    Delete(i, i);
    --i;
  }
}

// S. DECF f,d followed by a test of the zero flag becomes DECFSZ f,d, unless a skip may skip
// the DECF (the fused instruction would then be skipped together with its test).
void PeepholePass::RuleS() {
  for (uint16_t i = first_; i + 1 <= last_ && i < last_; ++i) {
    const uint8_t id = R(i).InstrId;
    if (id != op::DECF_F && id != op::DECF_W) continue;
    if (R(i + 1).InstrId != op::BTFSS || R(i + 1).Operand != kZero || HasLabel(i + 1)) continue;
    if (SkippedBy(i)) continue;
    R(i).InstrId = id == op::DECF_F ? op::DECFSZ_F : op::DECFSZ_W;
    Delete(static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1));
  }
}

}  // namespace jx::codegen
