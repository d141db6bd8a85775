#include "compiler/cores/core14/jx_peephole14.h"

#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core14 {

using codegen::kFlagCompilerScratch;
using codegen::kFlagFsr0Step;
using codegen::kFlagLabelHere;
using codegen::kFlagLabelOperand;
using codegen::kFlagMachineDirective;
using codegen::kFlagNoBankDecision;
using codegen::kFlagScratchOperand;

namespace {

// Ids that set Z from the value they leave in W.
bool SetsZeroFromW(uint8_t id) {
  switch (id) {
    case 1: case 3: case 7: case 9: case 13: case 17: case 19: case 27: case 31:
    case 36: case 42: case 48: case 52:
      return true;
    default:
      return false;
  }
}

// Ids that set Z from the register they write (or, MOVF ,W, read).
bool SetsZeroFromRegister(uint8_t id) {
  switch (id) {
    case 0: case 2: case 6: case 8: case 12: case 16: case 18: case 19: case 26: case 30:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool Peephole14::HasLabel(uint16_t i) const {
  return i >= 1 && i <= e_.Count() && (e_.Record(i).Flags & kFlagLabelHere);
}

bool Peephole14::IsSkipAt(uint16_t i) const {
  return i >= 1 && i <= e_.Count() && IsSkip(e_.Record(i).InstrId);
}

// `IsRemovableAt`: no label on the record, not among the first two, and no skip in the two
// records before it.
bool Peephole14::IsRemovableAt(uint16_t i) const {
  if (i < 3 || HasLabel(i)) return false;
  return !IsSkipAt(static_cast<uint16_t>(i - 1)) && !IsSkipAt(static_cast<uint16_t>(i - 2));
}

uint16_t Peephole14::DataAddress(uint16_t i) const {
  const MACHINE_RECORD& r = e_.Record(i);
  return IsNoRegister(r.InstrId) ? 0 : r.RegAddr;
}

bool Peephole14::IsPlain(uint16_t address) const {
  if (plain_) return plain_(address);
  const Emit14Device& d = e_.Device();
  return address >= d.scratch_address && address < d.scratch_address + d.scratch_size;
}

void Peephole14::Delete(uint16_t from, uint16_t to) {
  if (from > to) return;
  e_.DeleteMachineRecords(from, to);
  const uint16_t n = static_cast<uint16_t>(to - from + 1);
  last_ = last_ >= n ? static_cast<uint16_t>(last_ - n) : 0;
}

void Peephole14::BankPeepholePass(uint16_t first, uint16_t last, bool keep_scratch_moves,
                                  uint16_t end_label) {
  if (first == 0 || last > e_.Count() || first > last) return;
  for (uint16_t i = first; i <= last; ++i)
    if (e_.Record(i).Flags & kFlagMachineDirective) return;
  first_ = first;
  last_ = last;
  keep_scratch_moves_ = keep_scratch_moves;
  end_label_ = end_label;
  if (e_.OptLevel() != 0) {
    DropPointerAdjustments();
    RememberSkipOverGoto();
    DropJumpsToNext();
    DropMoveBack();
    DropDeadLoads();
    DropZeroTests();
  }
  if (e_.OptLevel() >= 7) PropagateScratchCopies();
  FuseDecrementTests();
}

// a, b: a run of pointer adjustments is dropped when FSR is loaded again before anything but
// plain register accesses, or when nothing follows it in the stretch.
void Peephole14::DropPointerAdjustments() {
  for (uint16_t i = first_; i <= last_; ++i) {
    if (!(R(i).Flags & kFlagFsr0Step)) continue;
    uint16_t end = i;
    while (end + 1 <= last_ && (R(end + 1).Flags & kFlagFsr0Step)) ++end;
    // A skip in front of the run would take the next instruction in its place.
    if (i > 1 && IsSkipAt(static_cast<uint16_t>(i - 1))) {
      i = end;
      continue;
    }
    bool drop = true;
    const uint16_t pointer = e_.Device().fsr_shadow != 0 ? e_.Device().fsr_shadow : kFsr;
    for (uint16_t j = end + 1; j <= last_ + 1; ++j) {
      if (j > last_) break;  // the end of the stretch
      const uint16_t address = DataAddress(j);
      if (address == 0 || HasLabel(j) || IsSkipAt(j)) {
        drop = false;
        break;
      }
      if (R(j).InstrId == op::MOVWF && address == pointer) break;
      // The pointer is read (FSR loaded from its shadow byte).
      if (address == pointer) {
        drop = false;
        break;
      }
    }
    if (drop) {
      Delete(i, end);
      --i;
    } else {
      i = end;
    }
  }
}

// c: a skip over a GOTO as the last record but one: the label placement may fold the pair.
void Peephole14::RememberSkipOverGoto() {
  if (last_ != e_.Count() || last_ < first_ + 2) return;
  const MACHINE_RECORD& skip = R(static_cast<uint16_t>(last_ - 2));
  const MACHINE_RECORD& jump = R(static_cast<uint16_t>(last_ - 1));
  if ((skip.InstrId == op::BTFSC || skip.InstrId == op::BTFSS) && jump.InstrId == op::GOTO &&
      (jump.Flags & kFlagLabelOperand) && !HasLabel(static_cast<uint16_t>(last_ - 1)) &&
      !IsSkipAt(static_cast<uint16_t>(last_ - 3)))
    e_.RememberSkipOverGoto(static_cast<uint16_t>(last_ - 2), jump.Operand);
}

// d: a GOTO to the record after it, or to the code after the stretch.
void Peephole14::DropJumpsToNext() {
  for (uint16_t i = first_; i <= last_; ++i) {
    const MACHINE_RECORD& r = R(i);
    if (r.InstrId != op::GOTO || !(r.Flags & kFlagLabelOperand) || HasLabel(i)) continue;
    if (i > 1 && IsSkipAt(static_cast<uint16_t>(i - 1))) continue;
    const bool to_next = e_.LabelRecordIndex(r.Operand) == i + 1;
    const bool to_end = i == last_ && end_label_ != 0 && r.Operand == end_label_ &&
                        i == e_.Count();
    if (to_next || to_end) {
      Delete(i, i);
      --i;
    }
  }
}

// e: MOVF r,W; MOVWF r and MOVWF r; MOVF r,W: the second changes nothing (the second MOVF
// is kept while a skip follows it, which may test its zero flag).
void Peephole14::DropMoveBack() {
  for (uint16_t i = first_; i + 1 <= last_; ++i) {
    const MACHINE_RECORD& a = R(i);
    const MACHINE_RECORD& b = R(static_cast<uint16_t>(i + 1));
    if (HasLabel(static_cast<uint16_t>(i + 1)) || a.RegAddr != b.RegAddr) continue;
    if (i > 1 && IsSkipAt(static_cast<uint16_t>(i - 1))) continue;
    if (!IsPlain(a.RegAddr) && a.RegAddr != kFsr) continue;
    if (a.InstrId == op::MOVF_W && b.InstrId == op::MOVWF) {
      Delete(static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1));
      --i;
    } else if (a.InstrId == op::MOVWF && b.InstrId == op::MOVF_W && i + 1 < last_ &&
               !IsSkipAt(static_cast<uint16_t>(i + 2))) {
      Delete(static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1));
      --i;
    }
  }
}

// f: MOVF x,W followed by MOVF y,W: the first load is dead.
void Peephole14::DropDeadLoads() {
  for (uint16_t i = first_; i + 1 <= last_; ++i) {
    if (R(i).InstrId != op::MOVF_W || R(static_cast<uint16_t>(i + 1)).InstrId != op::MOVF_W) continue;
    if (!IsPlain(R(i).RegAddr) || !IsRemovableAt(static_cast<uint16_t>(i + 1))) continue;
    Delete(i, i);
    --i;
  }
}

// g, h: IORLW 0 after an instruction that set Z from W; MOVF r,F after one that set Z from r.
void Peephole14::DropZeroTests() {
  for (uint16_t i = first_ + 1; i <= last_; ++i) {
    const MACHINE_RECORD& prev = R(static_cast<uint16_t>(i - 1));
    const MACHINE_RECORD& r = R(i);
    bool drop = false;
    if (r.InstrId == op::IORLW && (r.Operand & 0xFF) == 0 && SetsZeroFromW(prev.InstrId))
      drop = true;
    if (r.InstrId == op::MOVF_F && SetsZeroFromRegister(prev.InstrId) && prev.RegAddr == r.RegAddr &&
        IsPlain(r.RegAddr))
      drop = true;
    if (drop && IsRemovableAt(i)) {
      Delete(i, i);
      --i;
    }
  }
}

// From level 7: MOVF x,W; MOVWF t with t a scratch byte: the reads of t that follow read x
// instead, up to the first write of x or store through INDF, and when t is written again
// before anything else can read it, the copy goes.
void Peephole14::PropagateScratchCopies() {
  if (last_ < first_ + 2) return;
  const uint8_t tail = R(last_).InstrId;
  const bool tail_is_label_call = tail == op::CALL && (R(last_).Flags & kFlagNoBankDecision);
  if ((IsFlowChange(tail) && !tail_is_label_call)) return;
  auto common = [&](uint16_t a) { return e_.BankOf(a) == Emitter14::kNoBank; };
  for (uint16_t i = first_; i + 1 <= last_; ++i) {
    const MACHINE_RECORD& load = R(i);
    const MACHINE_RECORD& store = R(static_cast<uint16_t>(i + 1));
    if (load.InstrId != op::MOVF_W || store.InstrId != op::MOVWF) continue;
    if (!(store.Flags & (kFlagScratchOperand | kFlagCompilerScratch))) continue;
    if (HasLabel(static_cast<uint16_t>(i + 1)) || (i > 1 && IsSkipAt(static_cast<uint16_t>(i - 1)))) continue;
    const uint16_t x = load.RegAddr, t = store.RegAddr;
    if (x == 0 || x == t || !IsPlain(x)) continue;
    if (e_.BankOf(x) != e_.BankOf(t) && !common(t)) continue;
    bool rewritten_all = true;
    bool overwritten = false;
    uint16_t j = static_cast<uint16_t>(i + 2);
    for (; j <= last_; ++j) {
      MACHINE_RECORD& r = R(j);
      const uint8_t id = r.InstrId;
      if (HasLabel(j) || (IsFlowChange(id) && !(id == op::CALL && (r.Flags & kFlagNoBankDecision)))) {
        rewritten_all = false;
        break;
      }
      if (IsNoRegister(id)) continue;
      const bool writes = IsFileWriter(id);
      // On the 12-bit core a write of FSR selects the bank: x may no longer be the byte read.
      if (e_.Device().core12 && writes && r.RegAddr == kFsr) {
        rewritten_all = false;
        break;
      }
      // A store through INDF may change x (FSR may hold its address): t keeps the value read
      // before it, and the reads that follow stay on t.
      if (writes && (r.RegAddr == x || r.RegAddr == kIndf)) {
        rewritten_all = false;
        break;
      }
      if (r.RegAddr != t) continue;
      if (id == op::MOVWF) {
        overwritten = true;
        break;
      }
      if (writes || (r.Bank != e_.BankOf(x) && !common(x))) {
        rewritten_all = false;
        break;
      }
      r.RegAddr = x;
      r.Operand = IsBitInstr(id) ? static_cast<uint16_t>(x * 8 + (r.Operand & 7)) : x;
      r.Extra = load.Extra;
      r.Flags = static_cast<uint16_t>((r.Flags & ~0x26u) | (load.Flags & 0x26u));
    }
    // A copy whose scratch byte may still be read after the stretch stays.
    if (!rewritten_all || !overwritten) continue;
    if ((store.Flags & kFlagCompilerScratch) && keep_scratch_moves_) continue;
    // W keeps the value when an instruction that follows reads W before W is loaded again.
    bool w_read = false;
    for (uint16_t k = static_cast<uint16_t>(i + 2); k <= last_; ++k) {
      if (IsWReader(R(k).InstrId)) {
        w_read = true;
        break;
      }
      if (IsWWriter(R(k).InstrId)) break;
    }
    if (w_read || !IsRemovableAt(i)) {
      Delete(static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1));
    } else {
      Delete(i, static_cast<uint16_t>(i + 1));
    }
    --i;
    if (i < first_) i = first_ - 1;
  }
}

// DECF r,W (DECF r,F) then BTFSS STATUS,Z: DECFSZ r,W (DECFSZ r,F).
void Peephole14::FuseDecrementTests() {
  for (uint16_t i = first_; i + 1 <= last_; ++i) {
    MACHINE_RECORD& dec = R(i);
    const MACHINE_RECORD& test = R(static_cast<uint16_t>(i + 1));
    if ((dec.InstrId != op::DECF_W && dec.InstrId != op::DECF_F) || test.InstrId != op::BTFSS ||
        test.Operand != kZero || HasLabel(static_cast<uint16_t>(i + 1)))
      continue;
    if (i > 1 && IsSkipAt(static_cast<uint16_t>(i - 1))) continue;
    dec.InstrId = dec.InstrId == op::DECF_W ? op::DECFSZ_W : op::DECFSZ_F;
    Delete(static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1));
  }
}

void Peephole14::InvertSkipOverGoto() {
  for (uint16_t i = 1; i + 2 <= e_.Count(); ++i) {
    MACHINE_RECORD& skip = R(i);
    const MACHINE_RECORD& jump = R(static_cast<uint16_t>(i + 1));
    if ((skip.InstrId != op::BTFSC && skip.InstrId != op::BTFSS) || jump.InstrId != op::GOTO ||
        !(jump.Flags & kFlagLabelOperand) || HasLabel(static_cast<uint16_t>(i + 1)))
      continue;
    if (i > 1 && IsSkipAt(static_cast<uint16_t>(i - 1))) continue;
    if (e_.LabelRecordIndex(jump.Operand) != i + 3) continue;
    skip.InstrId = skip.InstrId == op::BTFSC ? op::BTFSS : op::BTFSC;
    e_.DeleteMachineRecords(static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1));
  }
}

}  // namespace jx::core14
