#include "compiler/codegen/place/jx_placer.h"

#include <algorithm>
#include <exception>

#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_shorten.h"

namespace jx::codegen {

using namespace ir;

uint16_t CodePlacer::MainFunction() const {
  return codegen::FindMainFunction(procs_, host_.MainFunctionIndex());
}

bool CodePlacer::PlaceOrgCode(int64_t address, int64_t area_end, const char* what,
                              Status& status) {
  const uint32_t start = static_cast<uint32_t>(address);
  const uint32_t length = std::max<uint32_t>(1, e_.Count());
  const uint32_t end = std::max<uint32_t>(start + length - 1, static_cast<uint32_t>(std::max<int64_t>(area_end, 0)));
  if (!segs_.OrgSegment(start, end)) {
    host_.SayAtDirectiveTaking(start, end);
    for (const std::string& line : segs_.OrgConflictLines(start, start + length - 1, what))
      host_.ReportError(146, line);
    status.Set(111, "");
    return false;
  }
  const uint8_t seg = segs_.CurrentOrgSegment();
  segs_.CopyToSegment(e_, seg);
  segs_.SetOrgBlockMode(false);
  return true;
}

void CodePlacer::PlaceVectors(Status& status) {
  const uint16_t main_f = MainFunction();
  e_.ResetMachineList();
  e_.ClearCodeRefs();
  EmitResetVector(e_, main_f ? procs_.Proc(main_f).EntryLabel : 0, main_f);
  if (layout_.reset_address >= 0 &&
      !PlaceOrgCode(layout_.reset_address, layout_.reset_area_end, "for reset", status))
    return;

  uint16_t global = 0;
  bool any_named = false;
  uint16_t default_label = 0;
  for (uint16_t f = 1; f <= procs_.Count(); ++f) {
    const int slot = host_.InterruptSlotOf(f);
    if (slot == kNoInterruptSlot) continue;
    if (slot == 0) global = f;
    if (slot > 0) any_named = true;
    if (slot == -1) default_label = procs_.Proc(f).EntryLabel;
  }
  // Without an interrupt address (#BUILD(INTERRUPT=NONE)) no dispatcher is placed: the handlers
  // end as the #INT_GLOBAL handler does.
  const bool handlers = any_named || default_label != 0;
  dispatcher_ = handlers && layout_.interrupt_address >= 0;
  if (dispatcher_) {
    DispatcherRequest r;
    r.interrupt_address = static_cast<uint32_t>(std::max<int64_t>(layout_.interrupt_address, 0));
    r.save_area = layout_.save_area;
    r.scratch_size = layout_.scratch_size;
    r.scratch_address = layout_.scratch_address;
    r.large_rom = layout_.large_rom;
    r.erratum12 = host_.Erratum12();
    r.default_handler_label = default_label;
    for (int slot : host_.InterruptPriorityOrder()) {
      for (uint16_t f = 1; f <= procs_.Count(); ++f) {
        if (host_.InterruptSlotOf(f) != slot) continue;
        r.handlers.push_back({host_.InterruptEnableBit(slot), host_.InterruptFlagBit(slot),
                              procs_.Proc(f).EntryLabel, (host_.InterruptOptions(slot) & 1) != 0});
      }
    }
    e_.ResetMachineList();
    DispatcherResult d = EmitInterruptDispatcher(e_, r);
    if (d.status != 169) {
      status.Set(d.status, "");
      return;
    }
    int_exit_address_ = d.exit_address;
    int_exit_label_ = d.exit_label;
    if (!PlaceOrgCode(layout_.interrupt_address, layout_.interrupt_area_end, "for ISR", status))
      return;
  }
  if (global != 0) {
    if (handlers) {
      status.Set(80, "");  // "Duplicate Interrupt function"
      return;
    }
    if (layout_.interrupt_address < 0) return;
    GenerateFunctionCode(global, static_cast<uint32_t>(layout_.interrupt_address), status);
    if (!status.ok()) return;
    const uint32_t start = static_cast<uint32_t>(layout_.interrupt_address);
    const uint32_t end = std::max<uint32_t>(start + e_.Count() - 1,
                                            static_cast<uint32_t>(std::max<int64_t>(layout_.interrupt_area_end, 0)));
    if (!segs_.OrgSegment(start, end)) {
      host_.SayAtDirectiveTaking(start, end);
      for (const std::string& line : segs_.OrgConflictLines(start, start + e_.Count() - 1, "for ISR"))
        host_.ReportError(146, line);
      status.Set(111, "");
      return;
    }
    segs_.AttachOrgSegment(procs_.Proc(global), global, true);
  }
}

void CodePlacer::Epilogue(uint16_t f) {
  PROC_RECORD& p = procs_.Proc(f);
  const int slot = host_.InterruptSlotOf(f);
  if (p.Class == kClassRoot && slot != kNoInterruptSlot) {
    if (slot > 0 && !(host_.InterruptOptions(slot) & 2))
      e_.EmitInstruction(op::BCF, host_.InterruptFlagBit(slot));
    if (slot > 0 && (host_.InterruptOptions(slot) & 1)) {
      e_.EmitInstruction(op::RETFIE_FAST, 1);
    } else if (slot == 0 || !dispatcher_) {
      e_.EmitInstruction(op::RETFIE, 0);
      if (host_.Erratum12()) e_.EmitInstruction(op::FNOP, 0);
    } else {
      e_.EmitInstrFlags(op::GOTO_LABEL, kFlagLabelOperand, int_exit_label_);
    }
    return;
  }
  if (p.Class == kClassMain) {
    if (host_.IcdMode()) {
      const uint16_t l = e_.Labels().NewLabel();
      e_.DefineMachineLabel(l);
      e_.EmitInstrFlags(op::GOTO_LABEL, kFlagLabelOperand, l);
    } else if (host_.SleepAtEnd()) {
      e_.EmitInstruction(op::SLEEP, 0);
    }
    return;
  }
  if (p.Class == kClassSeparate && p.Visits[1] + p.Visits[2] == 1 && !p.ManyCallSites &&
      p.OrgSegment == 0) {
    p.ExitLabel = e_.Labels().NewLabel();
    e_.DefineMachineLabel(p.ExitLabel);
    e_.ClearCodeRefs();
    if (!host_.IsTask(f)) {
      OPERAND ref = NewOpLabel(0);
      ref.Offset = e_.AddCodeRef(0, 1, f, 0x10);  // flags 0x10: the final jump
      e_.EmitOperandInstr(op::GOTO_LABEL, ref);
    }
    return;
  }
  if (p.Class == kClassConst || p.Class == kClassConstBT) return;
  e_.EmitInstruction(op::RETLW, 0);
  if (host_.Erratum12()) e_.EmitInstruction(op::FNOP, 0);
}

// A byte table read through the table pointer: the index arrives in W (its high byte in
// TBLPTRH above 256 elements), the element is returned in W. Two elements per program word
// follow the routine. While main-level code reads, interrupts are held off so the interrupt
// code finds the table pointer as it left it. The save-area bytes are reached through the
// emitter's bank selection, and the routine returns in bank 0.
// Main-level code reading a table holds interrupts off (the interrupt code may read tables
// too); interrupt code itself, seen by bit 7 of the saved bank byte being clear, does not.
void CodePlacer::MaskInterrupts(uint16_t f, bool enter) {
  const PROC_RECORD& p = procs_.Proc(f);
  if (!(dispatcher_ && p.Visits[1] > 0)) return;
  constexpr uint16_t kIntconReg = 0xFF2;
  const uint16_t gie = static_cast<uint16_t>(kIntconReg * 8 + 7);
  const uint16_t s8 = static_cast<uint16_t>(layout_.save_area + 8);
  const uint16_t s9 = static_cast<uint16_t>(layout_.save_area + 9);
  const uint16_t l = e_.Labels().NewLabel();
  if (p.Visits[2] > 0) {
    e_.EmitInstruction(op::BTFSS, static_cast<uint16_t>(s8 * 8 + 7));
    e_.EmitInstrFlags(op::GOTO_LABEL, kFlagLabelOperand, l);
  }
  if (enter) {
    e_.EmitInstruction(op::MOVFF, kIntconReg);
    e_.EmitInstruction(op::SECOND_WORD, s9);
    e_.EmitInstruction(op::BCF, gie);
    e_.DefineMachineLabel(l);
  } else {
    e_.EmitInstruction(op::BTFSC, static_cast<uint16_t>(s9 * 8 + 7));
    e_.EmitInstruction(op::BSF, gie);
    e_.DefineMachineLabel(l);
    e_.MachineDirective(1, 0);
  }
}

// A switch jump table: the index in W selects a program address (two bytes per entry) that
// is loaded into the program counter through PCLATH and PCL.
void CodePlacer::BranchTableRoutine(uint16_t f, uint32_t address, Status& status) {
  PROC_RECORD& p = procs_.Proc(f);
  constexpr uint16_t kTblptrl = 0xFF6, kTblptrh = 0xFF7, kTblptru = 0xFF8, kTablat = 0xFF5,
                     kPclath = 0xFFA, kPclatu = 0xFFB, kPcl = 0xFF9, kWregReg = 0xFE8;
  e_.MachineDirective(6, 1);
  MaskInterrupts(f, true);
  e_.EmitInstruction(op::ADDWF_W, kWregReg);
  e_.EmitInstruction(op::ADDLW, 0);
  const uint16_t low_at = e_.Count();
  e_.EmitInstruction(op::MOVWF, kTblptrl);
  e_.EmitInstruction(op::MOVLW, 0);
  const uint16_t high_at = e_.Count();
  e_.EmitInstruction(op::MOVWF, kTblptrh);
  e_.EmitInstruction(op::BTFSC, 0xFD8 * 8 + 0);
  e_.EmitInstruction(op::INCF_F, kTblptrh);
  uint16_t upper_at = 0;
  if (layout_.large_rom) {
    e_.EmitInstruction(op::MOVLW, 0);
    upper_at = e_.Count();
    e_.EmitInstruction(op::MOVWF, kTblptru);
    e_.EmitInstruction(op::MOVWF, kPclatu);
  }
  e_.EmitInstruction(op::TBLRD_POSTDEC, 0);
  if (host_.Erratum12()) e_.EmitInstruction(op::FNOP, 0);
  e_.EmitInstruction(op::MOVF_W, kTablat);
  e_.EmitInstruction(op::MOVWF, kPclath);
  e_.EmitInstruction(op::TBLRD, 0);
  if (host_.Erratum12()) e_.EmitInstruction(op::FNOP, 0);
  e_.EmitInstruction(op::MOVF_W, kTablat);
  MaskInterrupts(f, false);
  e_.MachineDirective(1, 0);
  e_.EmitInstruction(op::MOVWF, kPcl);
  e_.MachineDirective(6, 0);
  // The high byte of entry i lies at D + 2i: D is one past the first entry's address.
  const uint32_t data = (address + e_.Count()) * 2 + 1;
  e_.Record(low_at).Operand = data & 0xFF;
  e_.Record(high_at).Operand = (data >> 8) & 0xFF;
  if (upper_at) e_.Record(upper_at).Operand = (data >> 16) & 0xFF;
  // Record 1 is the routine's own ADDWFC PCL of the front end; the entries follow it.
  for (uint32_t k = 1; k < p.CodeCount; ++k) {
    const CODE_RECORD& r = procs_.Code(p.CodeStart + k);
    e_.EmitInstrFlags(op::DATA_LABEL, kFlagLabelOperand, static_cast<uint16_t>(r.Src2.Value));
  }
  (void)status;
}

void CodePlacer::ConstTableRoutine(uint16_t f, uint32_t address, Status& status) {
  PROC_RECORD& p = procs_.Proc(f);
  constexpr uint16_t kTblptrl = 0xFF6, kTblptrh = 0xFF7, kTblptru = 0xFF8, kTablat = 0xFF5;
  const uint32_t elements = p.CodeCount > 0 ? p.CodeCount - 1u : 0u;
  e_.MachineDirective(6, 1);  // no W tracking: every instruction is counted
  MaskInterrupts(f, true);
  if (elements <= 256) e_.EmitInstruction(op::CLRF, kTblptrh);
  e_.EmitInstruction(op::ADDLW, 0);
  const uint16_t low_at = e_.Count();
  e_.EmitInstruction(op::MOVWF, kTblptrl);
  e_.EmitInstruction(op::MOVLW, 0);
  const uint16_t high_at = e_.Count();
  e_.EmitInstruction(op::ADDWFC_F, kTblptrh);
  uint16_t upper_at = 0;
  if (layout_.large_rom) {
    e_.EmitInstruction(op::MOVLW, 0);
    upper_at = e_.Count();
    e_.EmitInstruction(op::MOVWF, kTblptru);
  }
  e_.EmitInstruction(op::TBLRD_POSTINC, 0);
  if (host_.Erratum12()) e_.EmitInstruction(op::FNOP, 0);
  e_.EmitInstruction(op::MOVF_W, kTablat);
  MaskInterrupts(f, false);
  e_.EmitInstruction(op::RETURN, 0);
  if (host_.Erratum12()) e_.EmitInstruction(op::FNOP, 0);
  e_.MachineDirective(6, 0);
  if (p.ConstTableLabel == 0) p.ConstTableLabel = e_.Labels().NewLabel();
  e_.DefineMachineLabel(p.ConstTableLabel);
  // The data address follows from where the data words really start.
  const uint32_t data = (address + e_.Count()) * 2;
  e_.Record(low_at).Operand = data & 0xFF;
  e_.Record(high_at).Operand = (data >> 8) & 0xFF;
  if (upper_at) e_.Record(upper_at).Operand = (data >> 16) & 0xFF;
  std::vector<uint8_t> bytes;
  for (uint32_t k = 1; k <= elements; ++k) {
    CODE_RECORD r = procs_.Code(p.CodeStart + k);
    OPERAND value = backend_.ResolveOperand(f, r.Src2, r.Line);
    if (value.Kind != kOpConst) {
      status.Set(kErrInternal, "JX_PR table element " + std::to_string(k));
      return;
    }
    bytes.push_back(static_cast<uint8_t>(value.Value));
  }
  for (size_t k = 0; k < bytes.size(); k += 2) {
    const uint16_t word = static_cast<uint16_t>(bytes[k] | (k + 1 < bytes.size() ? bytes[k + 1] << 8 : 0));
    e_.EmitInstruction(op::DATA_WORD, word);
  }
}

void CodePlacer::GenerateFunctionCode(uint16_t f, uint32_t address, Status& status) {
  PROC_RECORD& p = procs_.Proc(f);
  generating_ = f;
  e_.ResetMachineList();
  e_.ClearCodeRefs();
  e_.SetEmitLine(p.CodeCount ? procs_.Code(p.CodeStart).Line : 0);
  e_.DefineMachineLabel(p.EntryLabel);
  if (host_.Erratum12()) e_.EmitInstruction(op::FNOP, 0);
  if (p.PrivateTable) {
    BranchTableRoutine(f, address, status);  // the data address is fixed: no optimizer
    return;
  }
  if (p.DeclaredClass == kClassConst || p.Class == kClassConst) {
    ConstTableRoutine(f, address, status);  // the data address is fixed: no optimizer
    return;
  }
  if (p.DeclaredClass == kClassConstBT || p.Class == kClassConstBT) {
    status.Set(kErrInternal, "JX_PR bit table routine");
    return;
  }
  std::vector<CODE_RECORD> code(p.CodeCount + 1u);
  for (uint32_t k = 0; k < p.CodeCount; ++k) code[k + 1] = procs_.Code(p.CodeStart + k);
  if (host_.OptLevel() >= 1) ir::ShortenFunctionCode(code);
  const uint32_t count = static_cast<uint32_t>(code.size() - 1);
  uint32_t index = 1;
  if (count) backend_.GenFunctionCode(f, {code.data(), count}, index, count, status);
  if (!status.ok()) return;
  if (p.CodeCount) e_.SetEmitLine(procs_.Code(p.CodeStart + p.CodeCount - 1).Line);
  Epilogue(f);

  const uint16_t level = host_.OptLevel();
  p.CallsSharedCode = 0;
  if (level > 8) {
    const uint32_t page = address / RomSegments::kPageWords;
    p.CallsSharedCode = opt_.OptimizeMachineCode(
        e_, address, level, [this](uint16_t label) { return images_.LabelAbsoluteAddress(label); },
        optimizer_may_call_);
    (void)page;
  }
}

void CodePlacer::PlaceFunction(uint16_t f, Status& status) {
  PROC_RECORD& p = procs_.Proc(f);
  if (current_segment_ == 0 || current_segment_ > segs_.Count() ||
      segs_.Segment(current_segment_).Private != 0) {
    current_segment_ = segs_.FirstFreeSegment(4);
    if (current_segment_ == 0) current_segment_ = 1;
  }
  const bool ordinary = p.OnlyUsedBy == -1 && p.Class != kClassConst &&
                        p.Class != kClassConstBT && p.OrgSegment == 0;
  bool first_attempt = true;
  // Code size depends on the address: the retries are bounded so two segments cannot hand
  // a function back and forth for ever.
  size_t tries = segs_.Count() + 1;
  uint8_t seg = current_segment_;
  while (status.ok()) {
    if (p.OrgSegment) seg = segs_.SegmentOfLabel(p.OrgSegment);
    if (seg == 0) {
      status.Set(kErrInternal, "JX_PR org");
      return;
    }
    GenerateFunctionCode(f, segs_.SegmentFreeAddress(seg), status);
    if (!status.ok()) return;
    const uint32_t need = e_.Count();
    FitDecision d = segs_.Fit(seg, need, ordinary, first_attempt, p.OrgSegment == 0, p.NeedsConstTable);
    if (p.OrgSegment && need + segs_.Segment(seg).Used <= segs_.Segment(seg).End + 1u - segs_.Segment(seg).Start) {
      d.kind = FitDecision::kFits;
      d.segment = seg;
    }
    first_attempt = false;
    if (d.kind == FitDecision::kFits) break;
    if (d.kind == FitDecision::kRetry && --tries > 0) {
      opt_.RestoreSharedSequences();
      seg = d.segment;
      if (!p.OrgSegment) current_segment_ = seg;
      continue;
    }
    // A function of an #ORG segment too small for it: said at that #ORG.
    if (p.OrgSegment) host_.SayAtDirectiveTaking(segs_.SegmentStart(seg), segs_.SegmentEnd(seg));
    host_.AppendErrText("  " + host_.FunctionName(f) + "\r\n" + d.detail);
    status.Set(60, "");  // "Out of ROM, A segment or the program is too large"
    p.Page = 255;
    p.LengthWords = e_.Count();
    return;
  }
  if (!status.ok()) return;
  segs_.CopyToSegment(e_, seg);
  p.Placed = 1;
  p.Page = static_cast<uint8_t>(std::max(0, images_.ImageOfPage(segs_.Segment(seg).Page)));
  p.LengthWords = e_.Count();
}

void CodePlacer::PlaceTree(uint16_t f, Status& status, int depth) {
  codegen::PlaceCallTree(procs_, f, status, depth,
                         [&](uint16_t g) { PlaceFunction(g, status); });
}

void CodePlacer::FillRanges() {
  ranges_ = codegen::PlacedFunctionRanges(procs_, images_, MainFunction(), [this](uint16_t f) {
    return host_.InterruptSlotOf(f) != ir::kNoInterruptSlot;
  });
}

bool CodePlacer::GetFunctionRange(size_t index, FunctionRange& range) const {
  if (index >= ranges_.size()) return false;
  range = ranges_[index];
  range.Start *= 2;
  range.End *= 2;
  MACHINE_RECORD r;
  auto word_at = [&](uint32_t byte) {
    images_.ReadRomWord(r, byte / 2);
    return r.InstrId;
  };
  while (range.End > range.Start && word_at(range.End) == op::DATA_WORD) range.End -= 2;
  if (range.End > range.Start && word_at(range.End) == op::FNOP) range.End -= 2;
  // A two-word instruction ends the function at its first word: the function's last instruction
  // (a jump standing for its return, right after a call whose return address it is) stays inside.
  if (range.End > range.Start && word_at(range.End) == op::SECOND_WORD) range.End -= 2;
  return true;
}

Status CodePlacer::PlaceCode(const PlacementLayout& layout) {
  layout_ = layout;
  Status status;
  try {
    const uint16_t main_f = MainFunction();
    if (main_f) procs_.Proc(main_f).Class = kClassMain;
    if (host_.Erratum7() && segs_.OrgSegment(0x800, 0x807)) segs_.FinishOrgSegment();
    // A shared sequence of the optimizer takes one level below the function that calls it:
    // one for main's code and one for each interrupt priority's handler on top of it.
    int main_depth = 0, interrupt_depth = 0;
    procs_.GetStackDepths(main_depth, interrupt_depth);
    optimizer_may_call_ = main_depth + interrupt_depth + 1 + procs_.InterruptPriorities() <= layout_.stack_levels;
    current_segment_ = segs_.FirstFreeSegment(4);
    PlaceVectors(status);
    for (uint16_t f = 1; status.ok() && f <= procs_.Count(); ++f) {
      const PROC_RECORD& p = procs_.Proc(f);
      if (!p.Placed && p.OnlyUsedBy == -1 && (p.Class == kClassConst || p.Class == kClassConstBT) &&
          p.Visits[1] + p.Visits[2] > 0)
        PlaceFunction(f, status);
    }
    if (status.ok() && main_f == 0) status.Set(59, "");  // "No MAIN() function found"
    for (uint16_t f = 1; status.ok() && f <= procs_.Count(); ++f) {
      const PROC_RECORD& p = procs_.Proc(f);
      if (!p.Placed && (p.Class == kClassConstBT || p.Class == kClassRoot)) PlaceTree(f, status, 0);
    }
    for (uint16_t f = 1; status.ok() && f <= procs_.Count(); ++f) {
      if (!procs_.Proc(f).Placed && procs_.Proc(f).Class == kClassMain) PlaceTree(f, status, 0);
    }
    if (status.ok()) FillRanges();
  } catch (const IrError& error) {
    status.Set(error.code(), error.detail());
  } catch (const std::exception&) {
    status.Set(kErrInternal, "JX_PR");
  }
  if (!status.ok()) {
    if (status.code == kErrLimit && generating_) host_.SayAtFunction(generating_);
    host_.ReportError(status.code, status.detail);
  }
  return status;
}

}  // namespace jx::codegen
