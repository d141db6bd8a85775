/*
 * Shrinks one function's list of machine records, in which record r is the word at start_ + r - 1.
 * Jumps and calls to near targets lose their second word first; then, at the higher levels, runs
 * known from earlier functions become calls, and runs repeating inside this one move into
 * subroutines appended behind it. The search relies on distance_, a table parallel to the list, so
 * a step that moves records during the search has to update both.
 */
#include "compiler/codegen/opt/jx_optimizer.h"

#include <algorithm>
#include <unordered_map>

#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {

namespace {

constexpr uint16_t kStatus = 0xFD8;

bool IsPcOrStackRegister(uint16_t reg) {
  return reg == 0xFF9 || (reg >= 0xFFC && reg <= 0xFFF);
}

}  // namespace

void MachineOptimizer::InitSharedSequences() {
  sequences_.clear();
  records_.clear();
  saved_sequences_ = 0;
  saved_records_ = 0;
}

// Cuts both tables back to the sizes noted by the last OptimizeMachineCode; with std::min they can
// only shrink.
void MachineOptimizer::RestoreSharedSequences() {
  sequences_.resize(std::min(sequences_.size(), saved_sequences_));
  records_.resize(std::min(records_.size(), saved_records_));
}

uint8_t MachineOptimizer::StatusBranchId(uint8_t bit, bool when_set) {
  switch (bit) {
    case 0: return when_set ? op::BC : op::BNC;
    case 2: return when_set ? op::BZ : op::BNZ;
    case 3: return when_set ? op::BOV : op::BNOV;
    case 4: return when_set ? op::BN : op::BNN;
    default: return op::NOP;
  }
}

// The offset counts from the word after the branch and reaches 127 words ahead but 128 back: with
// from 0x1001, the outermost targets are 0x1080 and 0xF81. Comparing first keeps the unsigned
// subtraction from wrapping.
bool MachineOptimizer::InShortBranchRange(uint32_t target, uint32_t from) {
  if (target == kNoAddress) return false;
  return target >= from ? target - from <= 127 : from - target <= 128;
}

bool MachineOptimizer::InLongBranchRange(uint32_t target, uint32_t from) {
  if (target == kNoAddress) return false;
  return target >= from ? target - from <= 1023 : from - target <= 1024;
}

// Index 0 means the list does not define the label, and only then is the caller's callback asked.
// Record 1 is the word at start_, hence the minus one.
uint32_t MachineOptimizer::LabelAddressOf(uint16_t label) const {
  const uint16_t r = e_->LabelRecordIndex(label);
  if (r != 0) return start_ + r - 1;
  return outside_ ? outside_(label) : kNoAddress;
}

// ---- Branch shortening -----------------------------------------------------------------

bool MachineOptimizer::ShortenBranches(bool calls_only) {
  bool changed = false;
  MachineEmitter& e = *e_;
  for (uint16_t i = 1; i < e.Count(); ++i) {
    MACHINE_RECORD& a = e.Record(i);
    // The word behind record i, from which a relative offset counts. Records removed later in the
    // pass can only bring a target inside the list nearer, so a branch found in range stays so.
    const uint32_t from = start_ + i;
    const bool label_operand = (a.Flags & kFlagLabelOperand) != 0;
    if (!calls_only) {
      const MACHINE_RECORD& b = e.Record(i + 1);
      const bool after_skip = i > 1 && op::IsSkip(e.Record(i - 1).InstrId);
      if ((a.InstrId == op::BTFSC || a.InstrId == op::BTFSS) && (a.Operand >> 3) == kStatus &&
          b.InstrId == op::GOTO_LABEL && (b.Flags & kFlagLabelOperand) &&
          !(b.Flags & (kFlagLabelHere | kFlagFinalJump)) && !after_skip &&
          i + 2 <= e.Count() && e.Record(i + 2).InstrId == op::SECOND_WORD) {
        // A skip before the bit test would skip only the test and then run the GOTO: the
        // pair is kept then.
        const uint8_t id = StatusBranchId(a.Operand & 7, a.InstrId == op::BTFSC);
        // BTFSC skips the GOTO when the bit is clear, so the jump is taken when it is set: on bit
        // 2 the pair turns into BZ, and with BTFSS into BNZ. NOP stands for a bit without a
        // branch, such as bit 1.
        if (id != op::NOP && InShortBranchRange(LabelAddressOf(b.Operand), from)) {
          a.InstrId = id;
          a.Operand = b.Operand;
          a.Flags |= kFlagLabelOperand;
          a.RegAddr = kStatus;
          e.DeleteMachineRecords(i + 1, i + 2);
          changed = true;
          continue;
        }
      }
      if (a.InstrId == op::GOTO_LABEL && label_operand && !(a.Flags & kFlagFinalJump) &&
          e.Record(i + 1).InstrId == op::SECOND_WORD &&
          InLongBranchRange(LabelAddressOf(a.Operand), from)) {
        a.InstrId = op::JUMP_LABEL;
        e.DeleteMachineRecords(i + 1, i + 1);
        changed = true;
        continue;
      }
    }
    if (a.InstrId == op::CALL_LABEL && label_operand &&
        e.Record(i + 1).InstrId == op::SECOND_WORD &&
        InLongBranchRange(LabelAddressOf(a.Operand), from)) {
      a.InstrId = op::RCALL;
      e.DeleteMachineRecords(i + 1, i + 1);
      changed = true;
    }
  }
  return changed;
}

// ---- Sequence factoring ----------------------------------------------------------------

bool MachineOptimizer::IsBranch(uint16_t index) const {
  const uint8_t id = e_->Record(index).InstrId;
  return (id >= 60 && id <= 69) || id == op::JUMP_LABEL || id == op::GOTO_LABEL;
}

// Stores target record minus own record for a branch whose label the list defines: a jump in
// record 5 to a label at record 2 gets -3. Other records get 0, which for a branch normally means
// that it leaves the function.
void MachineOptimizer::ComputeDistances() {
  MachineEmitter& e = *e_;
  std::unordered_map<uint16_t, uint16_t> at;  // label -> record (the last definition wins)
  for (const MachineLabel& l : e.LabelList()) at[l.label] = l.record;
  distance_.assign(e.Count() + 1u, 0);
  for (uint16_t i = 1; i <= e.Count(); ++i) {
    const MACHINE_RECORD& r = e.Record(i);
    if (!IsBranch(i) || !(r.Flags & kFlagLabelOperand)) continue;
    auto found = at.find(r.Operand);
    if (found != at.end() && found->second != 0) distance_[i] = found->second - i;
  }
  next_distinct_ = 0xFFFE;
}

// Instructions that must stay where they are: returns, stack and program-counter accesses,
// absolute jumps, jumps that leave the function (they may be retargeted later, and two of
// them to different places would look alike), data words and the callee's final jump. Calls
// stay too: a shared sequence calls nothing, so calling one takes a single return-stack level
// below the function, which is all placement sets aside for it.
bool MachineOptimizer::Movable(uint16_t index) const {
  const MACHINE_RECORD& r = e_->Record(index);
  switch (r.InstrId) {
    case op::RETURN: case op::RETURN_FAST: case op::RETLW: case op::RETFIE:
    case op::RETFIE_FAST: case op::PUSH: case op::POP: case op::RESET: case op::GOTO:
    case op::GOTO_ALT: case op::BRA: case op::CALL_FAST: case op::CALL: case op::CALL_LABEL:
    case op::RCALL: case op::DATA_WORD:
    case op::DATA_LABEL: case op::EMPTY_WORD: case op::TRAP: case op::TRET:
      return false;
    default:
      break;
  }
  if (r.Flags & (kFlagFinalJump | kFlagRawData | kFlagMachineDirective)) return false;
  if (IsBranch(index) && distance_[index] == 0) return false;
  if (r.InstrId == op::SECOND_WORD) {
    // The destination of a MOVFF sits in the low 12 bits of its second word, so this word has to
    // veto the move. CheckPosition draws it into a run that would end on the first word.
    if (index > 1 && e_->Record(index - 1).InstrId == op::MOVFF &&
        IsPcOrStackRegister(r.Operand & 0xFFF))
      return false;
    return true;
  }
  if (!op::IsNoFileRegister(r.InstrId) && !op::IsBitInstr(r.InstrId) &&
      IsPcOrStackRegister(r.RegAddr))
    return false;
  return true;
}

// Tests record k as a member of the run i..j and may push j outward; the caller's loop over k then
// goes on into the part just added.
bool MachineOptimizer::CheckPosition(uint16_t k, uint16_t i, uint16_t& j) const {
  MachineEmitter& e = *e_;
  const uint16_t n = e.Count();
  if (k > own_end_ || !Movable(k)) return false;
  if ((e.Record(k).Flags & kFlagLabelHere) && k != i) {
    for (const MachineLabel& l : e.LabelList()) {
      if (l.record != k) continue;
      for (uint16_t b = 1; b <= n; ++b) {
        if (!IsBranch(b) || !(e.Record(b).Flags & kFlagLabelOperand) ||
            e.Record(b).Operand != l.label)
          continue;
        // A branch to this inner label from an earlier record rules the run out, while one from a
        // later record stretches the run to take it in.
        if (b < k) return false;
        j = std::max(j, b);
      }
    }
  }
  if (IsBranch(k)) {
    const int32_t t = static_cast<int32_t>(k) + distance_[k];
    if (distance_[k] == 0 || t < static_cast<int32_t>(i)) return false;
    j = std::max<uint16_t>(j, static_cast<uint16_t>(t));
  }
  // The run may not end on a skip, which would jump over the RETURN added behind it, nor between
  // the two words of an instruction. The order matters: a BTFSC at j before a two-word GOTO first
  // takes j + 1, then j + 2.
  if (j <= own_end_ && op::IsSkip(e.Record(j).InstrId)) ++j;
  if (j + 1 <= own_end_ && e.Record(j + 1).InstrId == op::SECOND_WORD) ++j;
  return j <= own_end_;
}

// A branch matches by id and distance alone, because each copy has its own labels. The distance
// comes in separately since a recorded sequence carries its own.
bool MachineOptimizer::SameRecord(const MACHINE_RECORD& a, int32_t da, uint16_t b) const {
  const MACHINE_RECORD& rb = e_->Record(b);
  if (a.InstrId != rb.InstrId || da != distance_[b]) return false;
  const bool branch = (a.InstrId >= 60 && a.InstrId <= 69) || a.InstrId == op::JUMP_LABEL ||
                      a.InstrId == op::GOTO_LABEL;
  return branch || a.Operand == rb.Operand;
}

// A copy that is replaced by a CALL must not be entered in its middle, nor follow a skip
// (the skip would then skip the whole call instead of one instruction).
bool MachineOptimizer::CopyFreeOfLabels(uint16_t p, uint16_t length) const {
  if (p > 1 && op::IsSkip(e_->Record(p - 1).InstrId)) return false;
  for (uint16_t k = 1; k < length; ++k) {
    if (e_->Record(p + k).Flags & kFlagLabelHere) return false;
  }
  for (uint16_t k = 0; k < length; ++k) {
    if (!Movable(p + k)) return false;
  }
  return true;
}

// Scores the run i..j by its non-overlapping copies further on and, on request, lists their
// starts. Each copy adds length - 1, its call counting as one word. Five records with two further
// copies score 2 * 4 - 1 = 7; a pair with one further copy scores 0.
uint32_t MachineOptimizer::CountRepeats(uint16_t i, uint16_t j,
                                        std::vector<uint16_t>* copies) const {
  // The subroutines appended behind the function's own records are not searched: a copy found
  // in one would make it call another.
  const uint16_t n = own_end_;
  const uint32_t length = j - i + 1u;
  uint32_t total = 0;
  if (copies) copies->clear();
  for (uint32_t p = j + 1u; p + length <= n;) {
    bool match = true;
    for (uint32_t k = 0; k < length && match; ++k) {
      match = SameRecord(e_->Record(i + k), distance_[i + k], static_cast<uint16_t>(p + k));
    }
    if (match && CopyFreeOfLabels(static_cast<uint16_t>(p), static_cast<uint16_t>(length))) {
      if (copies) {
        if (copies->size() < 256) {
          copies->push_back(static_cast<uint16_t>(p));
        } else {
          copies->back() = static_cast<uint16_t>(p);
        }
      }
      total += length - 1;
      p += length;
    } else {
      ++p;
    }
  }
  return total >= 2 ? total - 1 : 0;
}

// Keeps distance_, own_end_ and the starts in copies matching the list. A branch at 3 to record 12
// has distance 9; deleting 6..8 leaves it 6. The emitter's list is cut last, because IsBranch
// still reads it by the old indexes.
void MachineOptimizer::DeleteRecords(uint16_t first, uint16_t last,
                                     std::vector<uint16_t>* copies) {
  if (first > last) return;
  const int32_t d = last - first + 1;
  const uint16_t n = e_->Count();
  for (uint16_t r = 1; r <= n; ++r) {
    if ((r >= first && r <= last) || distance_[r] == 0 || !IsBranch(r)) continue;
    int32_t target = r + distance_[r];
    int32_t new_target = target > last ? target - d : (target >= first ? first : target);
    int32_t new_r = r > last ? r - d : r;
    distance_[r] = new_target - new_r;
  }
  distance_.erase(distance_.begin() + first, distance_.begin() + last + 1);
  if (first <= own_end_) own_end_ = static_cast<uint16_t>(own_end_ - std::min<int32_t>(d, own_end_ - first + 1));
  if (copies) {
    for (uint16_t& p : *copies) {
      if (p > first) p = static_cast<uint16_t>(p - d);
    }
  }
  e_->DeleteMachineRecords(first, last);
}

void MachineOptimizer::ReplaceByCall(uint16_t p, uint16_t length, uint16_t label,
                                     std::vector<uint16_t>* copies) {
  calls_shared_ = true;
  MACHINE_RECORD& call = e_->Record(p);
  call.InstrId = op::CALL_LABEL;
  call.Operand = label;
  call.Flags = static_cast<uint16_t>((call.Flags & kFlagLabelHere) | kFlagLabelOperand);
  call.RegAddr = kStatus;
  // Counting down gives each shared call a value of its own, so no two of them carry the same
  // distance.
  distance_[p] = next_distinct_--;
  MACHINE_RECORD& second = e_->Record(p + 1);
  const bool label_on_second = (second.Flags & kFlagLabelHere) != 0;
  second.InstrId = op::SECOND_WORD;
  second.Operand = 0;
  second.Flags = 0;
  second.RegAddr = kStatus;
  distance_[p + 1] = 0;
  if (length > 2) DeleteRecords(p + 2, p + length - 1, copies);
  (void)label_on_second;
}

// Appends one record at the end of the list without bank or W decisions.
static uint16_t AppendRecord(MachineEmitter& e, const MACHINE_RECORD& record) {
  e.EmitInstrFlags(op::NOP, 0, 0);
  const uint16_t index = e.Count();
  // The flag of the fresh NOP belongs to this position and wins over the source record's flag,
  // whose label stands elsewhere.
  const bool labelled = (e.Record(index).Flags & kFlagLabelHere) != 0;
  e.Record(index) = record;
  e.Record(index).Flags = static_cast<uint16_t>((record.Flags & ~kFlagLabelHere) |
                                                (labelled ? kFlagLabelHere : 0));
  return index;
}

// Moves the run s..e into a subroutine behind the list and returns the index after the call left
// at s. The run itself is overwritten last, since its records are the source of the body.
uint16_t MachineOptimizer::Factor(uint16_t s, uint16_t e, bool record) {
  MachineEmitter& em = *e_;
  const uint16_t length = e - s + 1;
  const uint16_t label = em.Labels().NewLabel();
  std::vector<uint16_t> copies;
  CountRepeats(s, e, &copies);
  // Going from the last copy to the first, a deletion does not shift a start still waiting its
  // turn.
  for (auto it = copies.rbegin(); it != copies.rend(); ++it) ReplaceByCall(*it, length, label, &copies);

  // Labels of the sequence: those at its start name the subroutine; those inside get fresh
  // labels in the body (every branch to them lies inside the sequence).
  std::vector<uint16_t> start_labels;
  std::vector<std::pair<uint16_t, uint16_t>> inner;  // (old label, offset)
  for (const MachineLabel& l : em.LabelList()) {
    if (l.record == s) start_labels.push_back(l.label);
    if (l.record > s && l.record <= e) inner.push_back({l.label, static_cast<uint16_t>(l.record - s)});
  }
  std::vector<std::pair<uint16_t, uint16_t>> renamed;  // (old, new)
  for (auto& [old_label, offset] : inner) renamed.push_back({old_label, em.Labels().NewLabel()});

  if (record) {
    sequences_.push_back({label, static_cast<uint32_t>(records_.size()), length});
  }
  em.AddMachineLabel(label, static_cast<uint16_t>(em.Count() + 1));
  for (uint16_t k = s; k <= e; ++k) {
    MACHINE_RECORD copy = em.Record(k);
    const int32_t distance = distance_[k];
    if (IsBranch(k) && (copy.Flags & kFlagLabelOperand)) {
      // A branch back to the start of the run has to loop inside the subroutine, not at the
      // caller's new call, so it takes the subroutine's label.
      if (std::find(start_labels.begin(), start_labels.end(), copy.Operand) != start_labels.end()) {
        copy.Operand = label;
      }
      for (auto& [old_label, new_label] : renamed)
        if (copy.Operand == old_label) copy.Operand = new_label;
    }
    const uint16_t at = AppendRecord(em, copy);
    distance_.push_back(distance);
    for (size_t x = 0; x < inner.size(); ++x) {
      if (inner[x].second == k - s) em.AddMachineLabel(renamed[x].second, at);
    }
    if (record) records_.push_back({distance, copy});
  }
  MACHINE_RECORD ret = em.Record(e);
  ret.InstrId = op::RETURN;
  ret.Operand = 0;
  ret.Flags = 0;
  ret.RegAddr = kStatus;
  AppendRecord(em, ret);
  distance_.push_back(0);
  ReplaceByCall(s, length, label, nullptr);
  return static_cast<uint16_t>(s + 2);
}

// Walks the function greedily: for each start it tries ever longer runs, factors the best-scoring
// one and goes on behind its call. own_end_ is set before the first body is appended and shrinks
// with each replacement, so n is read again every round.
void MachineOptimizer::FactorSequences(bool record) {
  ComputeDistances();
  own_end_ = e_->Count();
  uint16_t i = 1;
  while (true) {
    const uint16_t n = own_end_;
    if (!(n > 3 && i < n - 3)) break;
    if (i != 1 && (e_->Record(i).InstrId == op::SECOND_WORD ||
                   op::IsSkip(e_->Record(i - 1).InstrId))) {
      ++i;
      continue;
    }
    uint32_t best = 0;
    uint16_t bs = 0, be = 0;
    for (uint16_t j = i + 1;; ++j) {
      bool pass = true;
      for (uint16_t k = i; k <= j && pass; ++k) pass = CheckPosition(k, i, j);
      const uint32_t gain = pass ? CountRepeats(i, j, nullptr) : 0;
      if (gain > best) {
        best = gain;
        bs = i;
        be = j;
      }
      // A record that failed would sit in the longer runs too. The other test stops once the run
      // is longer than what lies behind it: with n 20 and i 3, j 12 gives 10 records against 8.
      if (!pass || static_cast<int32_t>(n) - static_cast<int32_t>(j + 1 - i) < j) break;
    }
    i = best > 0 ? Factor(bs, be, record) : static_cast<uint16_t>(i + 1);
  }
}

// Has to ignore what SameRecord ignores: a branch operand left in the key would hide copies whose
// labels differ.
uint64_t MachineOptimizer::MatchKey(const MACHINE_RECORD& r, int32_t distance) {
  const bool branch = (r.InstrId >= 60 && r.InstrId <= 69) || r.InstrId == op::JUMP_LABEL ||
                      r.InstrId == op::GOTO_LABEL;
  return (uint64_t{r.InstrId} << 48) | (uint64_t{branch ? 0u : r.Operand} << 32) |
         static_cast<uint32_t>(distance);
}

// Every sequence shared so far is looked for in this function. The function's records are
// indexed by what a sequence's first record must equal, so a sequence is compared only where
// it can start: the work follows the function and the sequences that can occur in it, not
// the whole program's sequences times the function. Sequences and starts are still taken in
// order, and the index is rebuilt after each replacement moves the records.
void MachineOptimizer::ReuseSequences() {
  ComputeDistances();
  std::unordered_map<uint64_t, std::vector<uint16_t>> starts;
  auto index = [&] {
    starts.clear();
    for (uint16_t b = 1; b <= e_->Count(); ++b)
      starts[MatchKey(e_->Record(b), distance_[b])].push_back(b);
  };
  index();
  for (const Sequence& seq : sequences_) {
    if (seq.length < 2) continue;  // never replaced
    const SharedRecord& head = records_[seq.first];
    const uint64_t key = MatchKey(head.record, head.distance);
    uint32_t p = 1;
    while (true) {
      // Looked up afresh each time, because index() clears the map and with it the vector found
      // before.
      auto found = starts.find(key);
      if (found == starts.end()) break;
      const std::vector<uint16_t>& at = found->second;
      auto next = std::lower_bound(at.begin(), at.end(), p);
      if (next == at.end()) break;
      p = *next;
      if (p + seq.length - 1u > e_->Count()) break;
      bool match = true;
      for (uint32_t k = 0; k < seq.length && match; ++k) {
        const SharedRecord& shared = records_[seq.first + k];
        match = SameRecord(shared.record, shared.distance, static_cast<uint16_t>(p + k));
      }
      if (match && CopyFreeOfLabels(static_cast<uint16_t>(p), seq.length)) {
        ReplaceByCall(static_cast<uint16_t>(p), seq.length, seq.label, nullptr);
        p += 2;
        index();
      } else {
        ++p;
      }
    }
  }
}

// Shortening comes first, so runs are compared and recorded in their short form. Reuse needs level
// 16 and precedes factoring, which starts at 15. The table sizes are noted before anything is
// added, so that RestoreSharedSequences can undo this call's recordings.
bool MachineOptimizer::OptimizeMachineCode(MachineEmitter& emitter, uint32_t start,
                                           uint16_t opt_level, const LabelAddress& outside,
                                           bool may_call) {
  e_ = &emitter;
  start_ = start;
  calls_shared_ = false;
  outside_ = outside;
  ShortenBranches(false);
  saved_sequences_ = sequences_.size();
  saved_records_ = records_.size();
  if (may_call && opt_level >= 16) {
    ReuseSequences();
    ShortenBranches(true);
  }
  if (may_call && opt_level >= 15) {
    FactorSequences(opt_level >= 16);
    ShortenBranches(true);
  }
  e_ = nullptr;
  outside_ = nullptr;
  return calls_shared_;
}

}  // namespace jx::codegen
