/*
 * Turns the functions of a program into words at ROM addresses for the 14-bit core: PlaceCode lays
 * down the reset and interrupt code first, then the constant tables, then the call trees of the
 * root functions and of main. Code for a function is generated into the emitter's single machine
 * list and CommitFunctionCode copies it from there into the ROM images, so a list must be
 * committed before the next one is started. The vectors come first because they set dispatcher_
 * and int_exit_address_, which Epilogue reads when it ends a handler. main_patch_ remembers the
 * word that loads PCLATH for the jump to main, and FinishPlacement fills it in once main has an
 * address. ResolveLabels14 works on the finished images and turns label operands into addresses.
 */
#include "compiler/cores/core14/jx_place14.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_shorten.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::core14 {

using namespace ir;
using codegen::FitDecision;
using codegen::kFlagFinalJump;
using codegen::kFlagLabelOperand;
using codegen::MACHINE_RECORD;
using codegen::ROM_SEGMENT;

namespace {

// `CommitFunctionCode`: the machine list into the page image of segment SEG at its first free
// word, with its labels; returns the start word.
uint32_t CommitFunctionCode(codegen::RomSegments& segs, codegen::RomImages& images,
                            const Emitter14& e, uint8_t seg) {
  ROM_SEGMENT& s = segs.Segment(seg);
  // The free address is read before Used grows at the end; the other way round the start returned
  // would lie behind the code.
  const uint32_t start = segs.SegmentFreeAddress(seg);
  for (uint16_t i = 1; i <= e.Count(); ++i) images.WriteRomWord(e.Record(i), start + i - 1);
  // Records count from 1: with the code at 0x100, a label on record 5 gets address 0x104. A label
  // whose record is 0 stands on no word and gets no address.
  for (const codegen::MachineLabel& l : e.LabelList())
    if (l.record >= 1) images.AddPageLabel(l.label, start + l.record - 1);
  s.Used = static_cast<uint16_t>(s.Used + e.Count());
  return start;
}

}  // namespace

uint16_t Placer14::MainFunction() const {
  return codegen::FindMainFunction(procs_, host_.MainFunctionIndex());
}

bool Placer14::PlaceOrgCode(int64_t address, int64_t area_end, const char* what, Status& status,
                            uint32_t* start_out) {
  // The list in the emitter must hold the finished code. On a conflict nothing is written to the
  // images: the lines are reported as error 146, the status becomes 111 and START_OUT keeps its
  // old value.
  const uint32_t start = static_cast<uint32_t>(address);
  const uint32_t length = std::max<uint32_t>(1, e_.Count());
  // The segment covers the code or the reserved area, whichever ends later. Five words at 0 with
  // an area end of 0x0F claim 0 to 0x0F; with an area end of -1 they claim 0 to 4. An empty list
  // still claims one word.
  const uint32_t end = std::max<uint32_t>(start + length - 1, static_cast<uint32_t>(std::max<int64_t>(area_end, 0)));
  if (!segs_.OrgSegment(start, end)) {
    host_.SayAtDirectiveTaking(start, end);
    for (const std::string& line : segs_.OrgConflictLines(start, start + length - 1, what))
      host_.ReportError(146, line);
    status.Set(111, "");
    return false;
  }
  const uint8_t seg = segs_.CurrentOrgSegment();
  const uint32_t placed = CommitFunctionCode(segs_, images_, e_, seg);
  if (start_out) *start_out = placed;
  segs_.SetOrgBlockMode(false);
  return true;
}

// ---- Reset and interrupt code ------------------------------------------------------------------

void Placer14::PlaceVectors(Status& status) {
  const uint16_t main_f = MainFunction();
  e_.ResetMachineList();
  e_.ClearCodeRefs();
  e_.SetEmitLine(0);
  current_page_ = 0;
  // The label is made now because the reset code jumps to it, while the code it names is generated
  // later by PlaceCalibrationStub.
  if (layout_.osccal_target != 0) stub_label_ = e_.Labels().NewLabel();
  if (layout_.icd) EmitRaw(op::NOP, 0);
  // Index of the MOVLW whose operand becomes main's page. The 0 emitted here is only a
  // placeholder, since main has no address yet.
  const uint16_t patch = static_cast<uint16_t>(e_.Count() + 1);
  EmitRaw(op::MOVLW, 0);
  EmitRaw(op::MOVWF, kPclath);
  if (layout_.osccal_target == 0) {
    OPERAND target = NewOpLabel(main_f ? procs_.Proc(main_f).EntryLabel : 0);
    target.Offset = e_.AddCodeRef(static_cast<uint16_t>(target.Value), 1, main_f, 8);
    e_.EmitOperandInstrFlags(op::GOTO, codegen::kFlagNoBankDecision, target);
  } else {
    e_.EmitInstrFlags(op::GOTO, kFlagLabelOperand | codegen::kFlagNoBankDecision, stub_label_);
  }
  if (!layout_.icd) EmitRaw(op::NOP, 0);
  if (layout_.reset_address >= 0) {
    uint32_t start = 0;
    if (!PlaceOrgCode(layout_.reset_address, layout_.reset_area_end, "for reset", status, &start))
      return;
    // Record index to ROM address: without the leading NOP the index is 1, so reset code at 0
    // gives word 0; with the NOP it is 2 and gives word 1. With a calibration stub the jump to
    // main is in the stub, which sets main_patch_ itself.
    if (layout_.osccal_target == 0) main_patch_ = start + patch - 1;
  }

  uint16_t global = 0;
  bool any = false;
  for (uint16_t f = 1; f <= procs_.Count(); ++f) {
    // Slot 0 is a handler that stands at the interrupt address itself. Any other slot, the default
    // handler's -1 included, is reached through the dispatcher, so the two kinds exclude each
    // other.
    const int slot = host_.InterruptSlotOf(f);
    if (slot == kNoInterruptSlot) continue;
    if (slot == 0) global = f;
    else any = true;
  }
  // Without an interrupt address (#BUILD(INTERRUPT=NONE)) no dispatcher is placed: the handlers
  // end as the #INT_GLOBAL handler does.
  dispatcher_ = any && layout_.interrupt_address >= 0;
  if (dispatcher_) {
    GenInterruptCode(status);
    if (!status.ok()) return;
  }
  if (global != 0) {
    if (any) {
      status.Set(80, "");  // "Duplicate Interrupt function"
      return;
    }
    if (layout_.interrupt_address < 0) return;
    // This generation serves to learn the length: the segment is claimed and attached to the
    // handler, but no word is written to the images here. PlaceFunction generates the handler
    // again and commits it.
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
  // Comes after the vectors have claimed their segments, because the stub takes the first free
  // segment it finds.
  if (layout_.osccal_target != 0) PlaceCalibrationStub(status);
}

// Emits the entry of the interrupt code and returns how many records that took. With a save area
// at 0x20 and 5 scratch bytes, W goes to 0x20, the swapped STATUS to 0x21, FSR to 0x22, the
// scratch bytes to 0x23-0x27 and PCLATH to 0x28. FSR and the scratch bytes are saved by
// GenInterruptCode. With more than two pages, W stays in 0x7F and the first byte holds PCLATH
// instead.
uint16_t Placer14::GenInterruptContextSave() {
  const uint16_t before = e_.Count();
  const uint16_t save = layout_.save_area;
  const uint16_t n = layout_.scratch_size;
  const uint16_t pclath_slot = static_cast<uint16_t>(save + 3 + n);
  auto bit = [](uint16_t reg, uint8_t b) { return static_cast<uint16_t>(reg * 8 + b); };
  if (layout_.pages > 2) {
    // W goes to 0x7F first, before the bank is known. STATUS is then read with SWAPF because MOVF
    // would change its Z flag before it is saved. CLRF STATUS selects bank 0, which the save area
    // needs. GenInterruptCode undoes the swap on the way out.
    EmitRaw(op::MOVWF, 0x7F);
    EmitRaw(op::SWAPF_W, kStatus);
    EmitRaw(op::CLRF, kStatus);
    EmitRaw(op::MOVWF, static_cast<uint16_t>(save + 1));
    EmitRaw(op::MOVF_W, kPclath);
    EmitRaw(op::MOVWF, save);
    EmitRaw(op::CLRF, kPclath);
  } else if (layout_.save_w_in_common_ram) {
    EmitRaw(op::MOVWF, 0x7F);
    EmitRaw(op::SWAPF_W, kStatus);
    EmitRaw(op::CLRF, kStatus);
    EmitRaw(op::MOVWF, static_cast<uint16_t>(save + 1));
    EmitRaw(op::MOVF_W, 0x7F);
    EmitRaw(op::MOVWF, save);
    EmitRaw(op::MOVF_W, kPclath);
    EmitRaw(op::MOVWF, pclath_slot);
    EmitRaw(op::CLRF, kPclath);
    // Swapping a register in place changes no flag. The restore code for this layout takes W from
    // 0x7F, not from this byte.
    EmitRaw(op::SWAPF_F, save);
  } else {
    // No byte is taken to be visible in both banks here, so RP0 is tested before W is stored.
    // BTFSC and GOTO leave W and the flags alone, and both paths end with W and STATUS saved in
    // bank 0.
    const uint16_t b1 = e_.Labels().NewLabel(), b2 = e_.Labels().NewLabel();
    const uint16_t jump = kFlagLabelOperand | codegen::kFlagNoBankDecision;
    if (layout_.pages == 2) {
      // Bit 3 is held in bit 4 so that the GOTOs below stay in page 0.
      EmitRaw(op::BTFSS, kPageBit0);
      EmitRaw(op::BCF, kPageBit1);
      EmitRaw(op::BTFSC, kPageBit0);
      EmitRaw(op::BSF, kPageBit1);
      EmitRaw(op::BCF, kPageBit0);
    }
    EmitRaw(op::BTFSC, kRp0);
    e_.EmitRaw(op::GOTO, b1, jump);
    EmitRaw(op::MOVWF, save);
    EmitRaw(op::SWAPF_W, kStatus);
    EmitRaw(op::MOVWF, static_cast<uint16_t>(save + 1));
    e_.EmitRaw(op::GOTO, b2, jump);
    e_.AddMachineLabel(b1, static_cast<uint16_t>(e_.Count() + 1));
    // RP0 is cleared before STATUS is read, so the saved copy would say bank 0. RP0 is STATUS bit
    // 5, which is bit 1 once the nibbles are swapped; that bit is set by hand below.
    EmitRaw(op::BCF, kRp0);
    EmitRaw(op::MOVWF, save);
    EmitRaw(op::SWAPF_W, kStatus);
    EmitRaw(op::MOVWF, static_cast<uint16_t>(save + 1));
    EmitRaw(op::BSF, bit(static_cast<uint16_t>(save + 1), 1));  // bank 1 was selected
    e_.AddMachineLabel(b2, static_cast<uint16_t>(e_.Count() + 1));
    if (layout_.pages == 2) {
      // Moves the held bit back from bit 4 to bit 3, so that the PCLATH saved next is the one the
      // interrupted code had.
      EmitRaw(op::BTFSS, kPageBit1);
      EmitRaw(op::BCF, kPageBit0);
      EmitRaw(op::BTFSC, kPageBit1);
      EmitRaw(op::BSF, kPageBit0);
      EmitRaw(op::BCF, kPageBit1);
    }
    EmitRaw(op::MOVF_W, kPclath);
    EmitRaw(op::MOVWF, pclath_slot);
    EmitRaw(op::CLRF, kPclath);
    EmitRaw(op::BCF, kIrp);
    // W is kept with its nibbles swapped, so that one SWAPF at the exit restores it without
    // touching the flags: 0xA5 is held as 0x5A and read back as 0xA5.
    EmitRaw(op::SWAPF_F, save);
  }
  // The records above changed the bank and W behind the emitter's tracking, so it is told that
  // bank 0 is selected and that the content of W is unknown.
  e_.SetCurrentBank(0);
  e_.ForgetW();
  return static_cast<uint16_t>(e_.Count() - before);
}

void Placer14::GenInterruptCode(Status& status) {
  e_.ResetMachineList();
  e_.ClearCodeRefs();
  e_.SetEmitLine(0);
  current_page_ = static_cast<uint8_t>(layout_.interrupt_address / kPageWords);
  const uint16_t save = layout_.save_area;
  const uint16_t n = layout_.scratch_size;
  // The context save addresses the save area with bank 0 selected.
  if ((save + 3 + n + 1) > 0x7F) {
    status.Set(kErrInternal, "JX_PR save area");
    return;
  }
  GenInterruptContextSave();
  e_.EmitInstruction(op::MOVF_W, kFsr);
  e_.EmitInstruction(op::MOVWF, static_cast<uint16_t>(save + 2));
  for (uint16_t i = 1; i <= n; ++i) {
    e_.EmitInstruction(op::MOVF_W, static_cast<uint16_t>(layout_.scratch_address + i - 1));
    e_.EmitInstruction(op::MOVWF, static_cast<uint16_t>(save + 2 + i));
  }
  if (layout_.save_w_in_common_ram) EmitRaw(op::BCF, kIrp);
  EmitRaw(op::BCF, kRp0);

  // Dispatch: each enabled interrupt whose flag is set goes to its handler.
  auto test_bit = [&](uint16_t bit_address, uint8_t id) {
    // A bit address is register * 8 + bit: 0x5D is register 0x0B, bit 5. Registers from 0x80 up
    // are read through FSR and INDF, so the dispatch stays in bank 0: 0x460 loads FSR with 0x8C
    // and tests bit 0 of INDF. This overwrites W and FSR, which must be saved by then.
    const uint16_t reg = static_cast<uint16_t>(bit_address / 8);
    if (reg >= 0x80) {
      e_.EmitInstruction(op::MOVLW, static_cast<uint16_t>(reg & 0xFF));
      e_.EmitInstruction(op::MOVWF, kFsr);
      e_.EmitInstruction(id, static_cast<uint16_t>(kIndf * 8 + (bit_address & 7)));
    } else {
      e_.EmitInstruction(id, bit_address);
    }
  };
  struct Stub {
    uint16_t label;
    uint16_t handler;
    uint16_t function;
  };
  std::vector<Stub> stubs;
  uint16_t default_handler = 0;
  // If several functions have slot -1, the last one is used.
  for (uint16_t f = 1; f <= procs_.Count(); ++f)
    if (host_.InterruptSlotOf(f) == -1) default_handler = f;
  // The order of the tests is the priority: when two interrupts are pending, the one tested first
  // is served.
  for (int slot : host_.InterruptPriorityOrder()) {
    for (uint16_t f = 1; f <= procs_.Count(); ++f) {
      if (host_.InterruptSlotOf(f) != slot) continue;
      const uint16_t next = e_.Labels().NewLabel();
      // BTFSS skips the GOTO when the interrupt is enabled, so a disabled one goes on to the next
      // test. BTFSC then skips the jump to the handler when the flag is clear.
      test_bit(host_.InterruptEnableBit(slot), op::BTFSS);
      e_.EmitInstrFlags(op::GOTO, kFlagLabelOperand, next);
      test_bit(host_.InterruptFlagBit(slot), op::BTFSC);
      OPERAND handler = NewOpLabel(procs_.Proc(f).EntryLabel);
      if (layout_.pages > 1) {
        // A skip passes over one instruction only, and a jump to another page needs PCLATH set in
        // front of it. The skip is therefore followed by a single GOTO to a stub in this code,
        // which does the longer jump.
        const uint16_t stub = e_.Labels().NewLabel();
        stubs.push_back({stub, procs_.Proc(f).EntryLabel, f});
        e_.EmitInstrFlags(op::GOTO, kFlagLabelOperand, stub);
      } else {
        handler.Offset = e_.AddCodeRef(procs_.Proc(f).EntryLabel, 1, f, 8);
        e_.EmitOperandInstr(op::GOTO, handler);
      }
      e_.DefineMachineLabel(next);
    }
  }
  // Reached when no tested interrupt was both enabled and flagged. Without a default handler the
  // code runs on into the restore code.
  if (default_handler != 0) {
    OPERAND handler = NewOpLabel(procs_.Proc(default_handler).EntryLabel);
    handler.Offset = e_.AddCodeRef(procs_.Proc(default_handler).EntryLabel, 1, default_handler, 8);
    e_.EmitOperandInstr(op::GOTO_LABEL, handler);
  }

  // The restore code every handler ends at.
  if (e_.CurrentBank() != 0) e_.SelectRamBank(0);
  // Record exit_at + 1 is the first one of the restore code: with the interrupt address 4 and 40
  // records so far it stands at 44. Handlers jump there directly, past any bank select emitted
  // above, so they must arrive with bank 0 selected.
  const uint16_t exit_at = e_.Count();
  int_exit_address_ = static_cast<uint32_t>(layout_.interrupt_address) + exit_at;
  EmitRaw(op::MOVF_W, static_cast<uint16_t>(save + 2));
  EmitRaw(op::MOVWF, kFsr);
  for (uint16_t i = 1; i <= n; ++i) {
    EmitRaw(op::MOVF_W, static_cast<uint16_t>(save + 2 + i));
    EmitRaw(op::MOVWF, static_cast<uint16_t>(layout_.scratch_address + i - 1));
  }
  // PCLATH comes from the slot that the matching branch of GenInterruptContextSave used. Changes
  // to the layout of the save area must be made in both places.
  EmitRaw(op::MOVF_W, layout_.pages > 2 ? save : static_cast<uint16_t>(save + 3 + n));
  EmitRaw(op::MOVWF, kPclath);
  // Undoes the swap of the entry code. From the write of STATUS on, only SWAPF and bit
  // instructions follow, because MOVF would change the Z flag just restored.
  EmitRaw(op::SWAPF_W, static_cast<uint16_t>(save + 1));
  EmitRaw(op::MOVWF, kStatus);
  if (layout_.save_w_in_common_ram || layout_.pages > 2) {
    // Two swaps give back the W held in 0x7F without changing a flag.
    EmitRaw(op::SWAPF_F, 0x7F);
    EmitRaw(op::SWAPF_W, 0x7F);
  } else {
    // The STATUS just restored may select bank 1, while W and the saved STATUS are in bank 0. RP0
    // is cleared for the read and then set again if bit 1 of the swapped STATUS says that bank 1
    // was in use.
    EmitRaw(op::BCF, kRp0);
    EmitRaw(op::SWAPF_W, save);
    EmitRaw(op::BTFSC, static_cast<uint16_t>((save + 1) * 8 + 1));
    EmitRaw(op::BSF, kRp0);
  }
  EmitRaw(op::RETFIE, 0);
  // Stubs that select a handler's page and jump there.
  e_.SetCurrentBank(0);
  for (const Stub& s : stubs) {
    e_.DefineMachineLabel(s.label);
    OPERAND handler = NewOpLabel(s.handler);
    handler.Offset = e_.AddCodeRef(s.handler, 1, s.function, 8);
    e_.EmitOperandInstr(op::GOTO_LABEL, handler);
  }
  PlaceOrgCode(layout_.interrupt_address, layout_.interrupt_area_end, "for ISR", status);
}

// Saves the context here and jumps to ADDRESS + k, past the k records of the same save sequence
// that interrupt code at ADDRESS begins with, so the context is not saved twice. With more than
// two pages k is 7: for ADDRESS 0x1004 the target is 0x100B, PCLATH gets 0x10 and the GOTO gets
// 0x00B. W and PCLATH are free to use because they are saved by then.
void Placer14::GenIsrJump(uint16_t address) {
  const uint16_t k = GenInterruptContextSave();
  const uint16_t target = static_cast<uint16_t>(address + k);
  EmitRaw(op::MOVLW, static_cast<uint16_t>(target >> 8));
  EmitRaw(op::MOVWF, kPclath);
  EmitRaw(op::GOTO_ADDR, static_cast<uint16_t>(target & 0x7FF));
}

// The calibration load: the last program word holds RETLW with the part's calibration value.
void Placer14::PlaceCalibrationStub(Status& status) {
  const uint16_t main_f = MainFunction();
  e_.ResetMachineList();
  e_.ClearCodeRefs();
  e_.SetEmitLine(0);
  e_.DefineMachineLabel(stub_label_);
  const uint32_t top = layout_.rom_words - 1;
  const uint32_t target = layout_.icd ? (layout_.rom_words > 2048 ? top : 0x1FF) : top;
  // The CALL holds 11 address bits and takes the rest from PCLATH. For 2048 words the target is
  // 0x7FF, so PCLATH gets 7 and the CALL 0x7FF. The RETLW found there returns with the value in W.
  if (layout_.rom_words > 2047) {
    EmitRaw(op::MOVLW, static_cast<uint16_t>(target >> 8));
    EmitRaw(op::MOVWF, kPclath);
  }
  EmitRaw(op::CALL_ADDR, static_cast<uint16_t>(target & 0x7FF));
  e_.EmitInstruction(op::MOVWF, layout_.osccal_target);
  if (e_.CurrentBank() != 0) e_.SelectRamBank(0);
  // PCLATH is loaded again after the call, this time for main. This MOVLW is the word that
  // FinishPlacement patches when a stub is used.
  const uint16_t patch = static_cast<uint16_t>(e_.Count() + 1);
  EmitRaw(op::MOVLW, 0);
  EmitRaw(op::MOVWF, kPclath);
  OPERAND main_target = NewOpLabel(main_f ? procs_.Proc(main_f).EntryLabel : 0);
  main_target.Offset = e_.AddCodeRef(static_cast<uint16_t>(main_target.Value), 1, main_f, 8);
  e_.EmitOperandInstrFlags(op::GOTO, codegen::kFlagNoBankDecision, main_target);
  uint8_t seg = 0;
  for (size_t i = 1; i <= segs_.Count(); ++i) {
    const ROM_SEGMENT& s = segs_.Segment(i);
    // Takes the first segment in index order, not in address order, that is not private and has
    // two words more than the stub needs.
    if (s.Private == 0 && s.Free() >= e_.Count() + 2u) {
      seg = static_cast<uint8_t>(i);
      break;
    }
  }
  if (seg == 0) {
    status.Set(60, "");  // "Out of ROM, A segment or the program is too large"
    return;
  }
  const uint32_t start = CommitFunctionCode(segs_, images_, e_, seg);
  main_patch_ = start + patch - 1;
}

// ---- Functions ---------------------------------------------------------------------------------

void Placer14::Epilogue(uint16_t f) {
  // Emits the end of a function according to its class. Interrupt handlers are tested first, since
  // they end with RETFIE or go back to the dispatcher instead of returning.
  PROC_RECORD& p = procs_.Proc(f);
  const int slot = host_.InterruptSlotOf(f);
  if (p.Class == kClassRoot && slot != kNoInterruptSlot) {
    if (slot == 0) {
      e_.EmitInstruction(op::RETFIE, 0);
      return;
    }
    // The interrupt flag is cleared after the handler's own code, unless option bit 2 leaves that
    // to the handler. The default handler has slot -1 and clears no flag.
    if (slot > 0 && !(host_.InterruptOptions(slot) & 2))
      e_.EmitInstruction(op::BCF, host_.InterruptFlagBit(slot));
    if (!dispatcher_) {
      e_.EmitInstruction(op::RETFIE, 0);
      return;
    }
    // Back to the restore code in page 0.
    if (layout_.pages > 1) e_.EmitInstruction(op::BCF, kPageBit0);
    if (layout_.pages > 2) e_.EmitInstruction(op::BCF, kPageBit1);
    e_.EmitInstruction(op::GOTO_ADDR, static_cast<uint16_t>(int_exit_address_ & 0xFFFF));
    return;
  }
  if (p.Class == kClassMain) {
    if (layout_.icd) {
      const uint16_t l = e_.Labels().NewLabel();
      e_.DefineMachineLabel(l);
      e_.EmitInstrFlags(op::GOTO, kFlagLabelOperand, l);
    } else if (layout_.sleep_at_end) {
      e_.EmitInstruction(op::SLEEP, 0);
    }
    return;
  }
  // A function with a single visit and no other call sites ends in a jump instead of a return. The
  // exit label marks that place, and a task gets the label without the jump.
  if (p.Class == kClassSeparate && p.Visits[1] + p.Visits[2] == 1 && !p.ManyCallSites &&
      p.OrgSegment == 0) {
    p.ExitLabel = e_.Labels().NewLabel();
    e_.DefineMachineLabel(p.ExitLabel);
    e_.ClearCodeRefs();
    if (!host_.IsTask(f)) {
      OPERAND ref = NewOpLabel(0);
      ref.Offset = e_.AddCodeRef(0, 1, f, 0x10);  // the final jump: its target comes later
      e_.EmitOperandInstr(op::GOTO_LABEL, ref);
    }
    return;
  }
  // The tables return through their own RETLW entries, so nothing follows them.
  if (p.Class == kClassConst || p.Class == kClassConstBT) return;
  e_.EmitInstruction(op::RETLW, 0);
}

// A constant table: the index in W selects one of the RETLWs that follow a computed jump
// (`GenConstTableEntry`). PCLATH bits 0-2 take the high address bits of the list; a list that
// crosses a 256-word boundary carries the low byte's overflow into PCLATH.
void Placer14::TableRoutine(uint16_t f, uint32_t address, Status& status) {
  PROC_RECORD& p = procs_.Proc(f);
  // The first code record is no element: the entries are the records from CodeStart + 1 to
  // CodeStart + n.
  const uint32_t n = p.CodeCount > 0 ? p.CodeCount - 1u : 0u;
  // A table of more than 256 entries takes the index's high byte in scratch byte 3 and adds it
  // to PCLATH (the low byte waits in scratch byte 4).
  const bool large = n > 256;
  // The short entry adds the index to PCL, which loses any carry, so the whole list must lie in
  // one 256-word block. At address 0x0F0 the list starts at 0x0F4: 12 entries end at 0x0FF and
  // fit, 13 need the long entry.
  const bool simple = !large && ((address + 4) & 0xFF) + n <= 256;
  // The entry takes 4, 7 or 11 words: three PCLATH bits, then the one-word jump or the four-word
  // one, and four more words for a large table. The list address is needed before these words are
  // emitted.
  const uint32_t first = address + (simple ? 4 : (large ? 11 : 7));
  const uint32_t hi = first >> 8;
  e_.MachineDirective(6, 1);  // every word counted: no W filter
  if (e_.Count() != 0) {
    status.Set(kErrInternal, "JX_PR table entry");
    return;
  }
  for (uint8_t b = 0; b < 3; ++b)
    e_.EmitInstruction(((hi >> b) & 1) ? op::BSF : op::BCF, static_cast<uint16_t>(kPclath * 8 + b));
  if (simple) {
    e_.EmitInstruction(op::ADDWF_F, kPcl);
  } else {
    if (large) {
      const uint16_t s3 = static_cast<uint16_t>(layout_.scratch_address + 3);
      const uint16_t s4 = static_cast<uint16_t>(layout_.scratch_address + 4);
      e_.EmitInstruction(op::MOVWF, s4);
      e_.EmitInstruction(op::MOVF_W, s3);
      e_.EmitInstruction(op::ADDWF_F, kPclath);
      e_.EmitInstruction(op::MOVF_W, s4);
    }
    // With the list at 0x0F7 and index 12 the sum is 0x103: the carry raises PCLATH by one and PCL
    // gets 0x03. PCLATH must be right before PCL is written, because that write makes the jump.
    e_.EmitInstruction(op::ADDLW, static_cast<uint16_t>(first & 0xFF));
    e_.EmitInstruction(op::BTFSC, kCarry);
    e_.EmitInstruction(op::INCF_F, kPclath);
    e_.EmitInstruction(op::MOVWF, kPcl);
  }
  // The list address was worked out from a fixed entry length. If the emitter put out one word
  // more or less, the jump would land on the wrong entry, so this is an internal error.
  if (address + e_.Count() != first) {
    status.Set(kErrInternal, "JX_PR table entry");
    return;
  }
  // PlaceFunction may generate the table several times at different addresses; the label is made
  // once and used again.
  if (p.ConstTableLabel == 0) p.ConstTableLabel = e_.Labels().NewLabel();
  e_.DefineMachineLabel(p.ConstTableLabel);
  for (uint32_t k = 1; k <= n; ++k) {
    CODE_RECORD r = procs_.Code(p.CodeStart + k);
    // In a private table each entry is a GOTO to a label of the code instead of a RETLW with a
    // value.
    if (p.PrivateTable) {
      e_.EmitInstrFlags(op::GOTO, kFlagLabelOperand | codegen::kFlagNoBankDecision,
                        static_cast<uint16_t>(r.Src2.Value));
      continue;
    }
    OPERAND value = backend_.ResolveOperand(f, r.Src2, r.Line);
    if (value.Kind != kOpConst) {
      status.Set(kErrInternal, "JX_PR table element " + std::to_string(k));
      return;
    }
    e_.EmitOperandInstr(op::RETLW, value);
  }
  e_.MachineDirective(6, 0);
}

// Adds no condition for this core: the room in the segment decides alone in PlaceFunction.
bool Placer14::FitsAt(uint16_t, uint32_t, uint32_t) const { return true; }

void Placer14::GenerateFunctionCode(uint16_t f, uint32_t address, Status& status) {
  // Leaves the code in the machine list and commits nothing, so it can be run again for another
  // address. ADDRESS must be the place where the code will stand, because the current page and the
  // form of a table entry depend on it.
  PROC_RECORD& p = procs_.Proc(f);
  generating_ = f;
  current_page_ = static_cast<uint8_t>(address / PageWords());
  e_.ResetMachineList();
  e_.ClearCodeRefs();
  e_.SetEmitLine(p.CodeCount ? procs_.Code(p.CodeStart).Line : 0);
  e_.DefineMachineLabel(p.EntryLabel);
  OnFunctionStart(f);
  if (p.PrivateTable || p.DeclaredClass == kClassConst || p.Class == kClassConst) {
    TableRoutine(f, address, status);
    return;
  }
  if (p.DeclaredClass == kClassConstBT || p.Class == kClassConstBT) {
    status.Set(kErrInternal, "JX_PR bit table routine");
    return;
  }
  // Works on a copy with index 0 unused. Shortening changes only this copy, so another attempt
  // starts from the same records; it can also change their number, which is why the count is taken
  // from the vector afterwards.
  std::vector<CODE_RECORD> code(p.CodeCount + 1u);
  for (uint32_t k = 0; k < p.CodeCount; ++k) code[k + 1] = procs_.Code(p.CodeStart + k);
  if (host_.OptLevel() >= 1) ir::ShortenFunctionCode(code);
  const uint32_t count = static_cast<uint32_t>(code.size() - 1);
  uint32_t index = 1;
  if (count) backend_.GenFunctionCode(f, {code.data(), count}, index, count, status);
  if (!status.ok()) return;
  if (p.CodeCount) e_.SetEmitLine(procs_.Code(p.CodeStart + p.CodeCount - 1).Line);
  Epilogue(f);
  // Runs after the epilogue so that it sees the whole list, the code that ends the function
  // included.
  if (host_.OptLevel() >= 9) backend_.Peephole().InvertSkipOverGoto();
}

// The segments in address order: code goes to the lowest page with room.
std::vector<uint8_t> Placer14::SegmentsByAddress() const {
  std::vector<uint8_t> order;
  for (size_t i = 1; i <= segs_.Count(); ++i) order.push_back(static_cast<uint8_t>(i));
  // Segments with the same start keep their index order, which keeps the placement repeatable.
  std::stable_sort(order.begin(), order.end(), [this](uint8_t a, uint8_t b) {
    return segs_.SegmentStart(a) < segs_.SegmentStart(b);
  });
  return order;
}

// Returns 0 when no segment has room; segment numbers start at 1. Private segments are passed
// over.
uint8_t Placer14::FirstSegmentWithRoom(uint32_t need) const {
  for (uint8_t i : SegmentsByAddress())
    if (segs_.Segment(i).Private == 0 && segs_.Segment(i).Free() >= need) return i;
  return 0;
}

void Placer14::PlaceFunction(uint16_t f, Status& status) {
  PROC_RECORD& p = procs_.Proc(f);
  if (p.PrivateTable) {
    // A jump table stands in the code of the function that enters it.
    p.Placed = 1;
    p.LengthWords = 0;
    return;
  }
  if (current_segment_ == 0 || current_segment_ > segs_.Count() ||
      segs_.Segment(current_segment_).Private != 0) {
    // If no segment has 4 words free, segment 1 is tried anyway, so that the loop below reports
    // the lack of room with its details.
    current_segment_ = FirstSegmentWithRoom(4);
    if (current_segment_ == 0) current_segment_ = 1;
  }
  // Constant tables, functions tied to one user and functions with an #ORG are not moved into gaps
  // in lower pages.
  const bool ordinary = p.OnlyUsedBy == -1 && p.Class != kClassConst && p.Class != kClassConstBT &&
                        p.OrgSegment == 0;
  bool first_attempt = true;
  // Code size depends on the page: the retries are bounded so two segments cannot hand a
  // function back and forth for ever.
  size_t tries = segs_.Count() + 1;
  uint8_t seg = current_segment_;
  while (status.ok()) {
    if (p.OrgSegment) seg = segs_.SegmentOfLabel(p.OrgSegment);
    if (seg == 0) {
      status.Set(kErrInternal, "JX_PR org");
      return;
    }
    // Generated anew on each turn, since another address can give another length. The length of an
    // earlier attempt must not be used for the new place.
    GenerateFunctionCode(f, segs_.SegmentFreeAddress(seg), status);
    if (!status.ok()) return;
    const uint32_t need = e_.Count();
    const ROM_SEGMENT& here = segs_.Segment(seg);
    // Compares with the size of the segment: in 0x100-0x1FF with 250 words used, 6 more make 256
    // and fit, 7 do not.
    const bool fits = need + here.Used <= here.End + 1u - here.Start &&
                      FitsAt(f, segs_.SegmentFreeAddress(seg), need);
    if (fits) {
      // An ordinary function fills a gap in a lower page first.
      if (ordinary && first_attempt && --tries > 0) {
        // The length measured here is only a guess for the lower segment, so the loop goes round
        // to generate and test the function there. If it does not fit after all, the search below
        // moves it on.
        const uint8_t lower = FirstSegmentWithRoom(need);
        first_attempt = false;
        if (lower != 0 && segs_.SegmentStart(lower) < segs_.SegmentStart(seg)) {
          seg = lower;
          current_segment_ = seg;
          continue;
        }
      }
      break;
    }
    first_attempt = false;
    if (p.OrgSegment == 0 && --tries > 0) {
      // The next segment in address order (from the current one, round) with room.
      const std::vector<uint8_t> order = SegmentsByAddress();
      const auto at = std::find(order.begin(), order.end(), seg);
      const size_t from = at == order.end() ? 0 : static_cast<size_t>(at - order.begin());
      uint8_t next = 0;
      // With three segments and the current one at index 2, this looks at index 0, 1 and then 2
      // again. A segment must have more than NEED words free to be chosen.
      for (size_t k = 1; k <= order.size() && next == 0; ++k) {
        const uint8_t i = order[(from + k) % order.size()];
        if (segs_.Segment(i).Private == 0 && segs_.Segment(i).Free() > need) next = i;
      }
      if (next != 0) {
        seg = next;
        current_segment_ = seg;
        continue;
      }
    }
    // An #ORG holds the function to its own segment: the others are no place for it.
    std::string detail, why;
    for (uint8_t i : SegmentsByAddress()) {
      if (p.OrgSegment && i != seg) continue;
      char line[96];
      std::snprintf(line, sizeof line, "  Seg %05X-%05X, %04X left, need %04X\r\n",
                    segs_.SegmentStart(i), segs_.SegmentEnd(i), RoomLeft(i), need);
      detail += line;
      // A segment with the room shown that still refuses the function says why (the first
      // such reason; an #ORG'ed function's own segment always).
      const bool room_shown = p.OrgSegment || (segs_.Segment(i).Private == 0 && RoomLeft(i) >= need);
      if (why.empty() && room_shown) why = WhyNotAt(f, segs_.SegmentFreeAddress(i), need);
    }
    if (!why.empty()) detail += "  " + why + "\r\n";
    // A function of an #ORG segment too small for it, or at a place the core does not allow
    // it: said at that #ORG.
    if (p.OrgSegment) host_.SayAtDirectiveTaking(segs_.SegmentStart(seg), segs_.SegmentEnd(seg));
    host_.AppendErrText("  " + host_.FunctionName(f) + "\r\n" + detail);
    status.Set(60, "");  // "Out of ROM, A segment or the program is too large"
    // Page 255 marks a function that found no place; its length is kept although nothing was
    // committed.
    p.Page = 255;
    p.LengthWords = e_.Count();
    return;
  }
  if (!status.ok()) return;
  // The list still holds the code of the last turn, generated for exactly the free address of this
  // segment.
  const uint32_t start = CommitFunctionCode(segs_, images_, e_, seg);
  p.Placed = 1;
  p.Page = static_cast<uint8_t>(start / PageWords());
  p.LengthWords = e_.Count();
  OnFunctionPlaced(f, start);
}

void Placer14::PlaceTree(uint16_t f, Status& status, int depth) {
  codegen::PlaceCallTree(procs_, f, status, depth,
                         [&](uint16_t g) { PlaceFunction(g, status); });
}

void Placer14::FillRanges() {
  ranges_ = codegen::PlacedFunctionRanges(procs_, images_, MainFunction(), [this](uint16_t f) {
    return host_.InterruptSlotOf(f) != ir::kNoInterruptSlot;
  });
}

Status Placer14::PlaceCode(const Place14Layout& layout) {
  layout_ = layout;
  Status status;
  try {
    const uint16_t main_f = MainFunction();
    // Set before any code is generated, because Epilogue and the last placement loop go by this
    // class.
    if (main_f) procs_.Proc(main_f).Class = kClassMain;
    PlaceVectors(status);
    current_segment_ = FirstSegmentWithRoom(4);
    for (uint16_t f = 1; status.ok() && f <= procs_.Count(); ++f) {
      const PROC_RECORD& p = procs_.Proc(f);
      // Tables that are used and not tied to a single function are placed before the call trees. A
      // table with no visits gets no ROM here.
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
    if (status.ok()) FinishPlacement(status);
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

void Placer14::FinishPlacement(Status& status) {
  (void)status;
  const uint16_t main_f = MainFunction();
  // Without a main function, or when no reset word was recorded, there is nothing to patch.
  if (main_f == 0 || main_patch_ == 0xFFFFFFFF) return;
  // The PCLATH loaded before GOTO main selects main's page.
  const uint32_t main_address = images_.FunctionRomAddress(procs_.Proc(main_f).EntryLabel);
  MACHINE_RECORD r;
  images_.ReadRomWord(r, main_patch_);
  // The word is changed only if it is still the MOVLW. The page goes into PCLATH from bit 3 up:
  // page 1 gives 8 and page 3 gives 24.
  if (main_address != codegen::RomImages::kNoAddress && r.InstrId == op::MOVLW) {
    r.Operand = static_cast<uint16_t>((main_address / kPageWords) * 8);
    images_.WriteRomWord(r, main_patch_);
  }
}

// ---- Link stage K -----------------------------------------------------------------------------

namespace {

// The page-bit records right in front of the record at ADDRESS: PCLATH,3 from page bit 0 and
// PCLATH,4 from page bit 1.
void SetPageBits(codegen::RomImages& images, uint32_t address, uint32_t page) {
  // Looks back over two words at most and stops at the first that is not a page bit, so other code
  // stays as it is. The test against ADDRESS keeps the subtraction from wrapping below 0. For page
  // 2, bit 3 becomes BCF and bit 4 BSF.
  for (uint32_t back = 1; back <= 2 && back <= address; ++back) {
    MACHINE_RECORD r;
    images.ReadRomWord(r, address - back);
    if (r.InstrId != op::BCF && r.InstrId != op::BSF) return;
    if (r.Operand == kPageBit0) {
      r.InstrId = (page & 1) ? op::BSF : op::BCF;
    } else if (r.Operand == kPageBit1) {
      r.InstrId = (page & 2) ? op::BSF : op::BCF;
    } else {
      return;
    }
    images.WriteRomWord(r, address - back);
  }
}

}  // namespace

codegen::IsaStatus ResolveLabels14(codegen::RomImages& images, uint8_t pages) {
  (void)pages;
  codegen::IsaStatus result;
  for (size_t image = 0; image < images.ImageCount() && result.ok(); ++image) {
    const int32_t page_number = images.PageNumber(image);
    // An image with a negative page number has no program address and is left out.
    if (page_number < 0) continue;
    const uint32_t base = static_cast<uint32_t>(page_number) * codegen::RomImages::kPageWords;
    const uint32_t used = images.WordsUsed(image);
    for (uint32_t w = 0; w < used && result.ok(); ++w) {
      const uint32_t address = base + w;
      MACHINE_RECORD r;
      r.InstrId = 113;
      images.ReadRomWord(r, address);
      const bool label_operand = (r.Flags & kFlagLabelOperand) != 0;
      uint8_t id = r.InstrId;
      // These instructions name a label even when the operand flag is not set. Raw data words are
      // left alone by the next test, as their bits could look like one of these ids.
      if (!label_operand && id != op::CALL && id != op::GOTO && id != op::GOTO_LABEL &&
          id != op::MOVPHW && id != op::MOVPLW)
        continue;
      if ((r.Flags & codegen::kFlagRawData) || id == op::ANCHOR || id >= kIdCount) continue;
      uint32_t label_page = 0, label_word = 0;
      codegen::IsaStatus status;
      images.FindLabelAddress(r.Operand, label_page, label_word, status);
      if (!status.ok()) {
        // An unknown label ends both loops. Words before it are already rewritten, so the images
        // are not usable after an error.
        result.code = kErrInternal;
        result.tag = "LABEL SCR=" + std::to_string(r.Extra);
        break;
      }
      // Two page sizes meet here: labels are stored by the page size of the ROM images, while
      // PCLATH needs the page size of the core. The full address is built first and then divided
      // again.
      const uint32_t target = label_page * codegen::RomImages::kPageWords + label_word;
      const uint32_t target_page = target / kPageWords;
      if (id == op::MOVPLW) {
        // The two halves of a label address become plain constants: for 0x1234 MOVPLW loads 0x34
        // and MOVPHW loads 0x12.
        r.InstrId = op::MOVLW;
        r.Operand = static_cast<uint16_t>(target & 0xFF);
      } else if (id == op::MOVPHW) {
        r.InstrId = op::MOVLW;
        r.Operand = static_cast<uint16_t>((target >> 8) & 0xFF);
      } else {
        // The page-bit words in front were emitted before the target was known and are corrected
        // now. For a plain GOTO, and a CALL without the inline assembler flag, the words in front
        // are not touched.
        if (id == op::GOTO_LABEL) SetPageBits(images, address, target_page);
        if (id == op::CALL && (r.Flags & codegen::kFlagInlineAsmCall)) SetPageBits(images, address, target_page);
        if (id == op::GOTO || id == op::GOTO_LABEL) r.InstrId = op::GOTO_ADDR;
        if (id == op::CALL) r.InstrId = op::CALL_ADDR;
        // The operand keeps the full address, not just the 11 bits that a GOTO or CALL can hold.
        r.Operand = static_cast<uint16_t>(target);
      }
      images.WriteRomWord(r, address);
    }
  }
  return result;
}

}  // namespace jx::core14
