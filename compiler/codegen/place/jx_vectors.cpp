/*
 * Appends the code for the reset and interrupt entry points to a machine list. The interrupt code
 * comes in a set order: entry slots, context save, polling, common exit. Handlers are reached by a
 * jump, not a call, so they get back by jumping to the exit label in the result. One register
 * table drives both the save and the restore, while W, STATUS and BSR are handled apart because
 * their order matters.
 */
#include "compiler/codegen/place/jx_vectors.h"

#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::codegen {

namespace {

constexpr uint16_t kWreg = 0xFE8, kStatus = 0xFD8, kBsr = 0xFE0, kFsr0l = 0xFE9,
                   kFsr0h = 0xFEA, kFsr1l = 0xFE1, kFsr1h = 0xFE2, kFsr2l = 0xFD9,
                   kFsr2h = 0xFDA, kProdl = 0xFF3, kProdh = 0xFF4, kPclath = 0xFFA,
                   kPclatu = 0xFFB;

void Movff(MachineEmitter& e, uint16_t from, uint16_t to) {
  e.EmitInstruction(op::MOVFF, from);
  e.EmitInstruction(op::SECOND_WORD, to);
}

struct SavedRegister {
  uint16_t reg;
  uint16_t offset;
};

// With 2 scratch bytes at offsets 10 and 11, PRODL goes to 12, PRODH to 13, PCLATH to 14 and
// PCLATU to 15.
std::vector<SavedRegister> SavedRegisters(const DispatcherRequest& r) {
  using L = SaveAreaLayout;
  std::vector<SavedRegister> list{{kFsr0l, L::kFsr0l}, {kFsr0h, L::kFsr0h},
                                  {kFsr1l, L::kFsr1l}, {kFsr1h, L::kFsr1h},
                                  {kFsr2l, L::kFsr2l}, {kFsr2h, L::kFsr2h},
                                  {kProdl, L::ProdL(r.scratch_size)},
                                  {kProdh, L::ProdH(r.scratch_size)},
                                  {kPclath, L::Pclath(r.scratch_size)}};
  if (r.large_rom) list.push_back({kPclatu, L::Pclatu(r.scratch_size)});
  return list;
}

}  // namespace

void EmitResetVector(MachineEmitter& e, uint16_t main_entry_label, uint16_t main_function) {
  e.SetEmitLine(0);
  e.ClearCodeRefs();
  ir::OPERAND target = ir::NewOpLabel(main_entry_label);
  target.Offset = e.AddCodeRef(main_entry_label, 1, main_function, 8);
  e.EmitOperandInstr(op::GOTO_LABEL, target);
}

DispatcherResult EmitInterruptDispatcher(MachineEmitter& e, const DispatcherRequest& r) {
  DispatcherResult result;
  e.SetEmitLine(0);
  const uint16_t first = e.Count();
  const uint16_t s = r.save_area;

  // High-priority entry, then the low-priority entry eight words on.
  int high = 0;
  for (const InterruptHandlerView& h : r.handlers) {
    if (!h.high_priority) continue;
    // The first GOTO is already in the list at this point and the exit fields are still 0, so the
    // status has to be tested before either is used.
    if (++high > 1) {
      result.status = 124;  // "Too many fast interrupt handlers have been defined"
      return result;
    }
    e.EmitInstrFlags(op::GOTO_LABEL, kFlagLabelOperand, h.entry_label);
  }
  // The GOTO takes two words, so 2 + 6 or 0 + 8 words fill the high-priority slot. Without such a
  // handler, an interrupt entering there runs through the NOPs into the save code.
  for (int k = 0; k < (high ? 6 : 8); ++k) e.EmitInstruction(op::NOP, 0);
  if (r.erratum12) e.EmitInstruction(op::FNOP, 0);

  // Save: W and STATUS first (MOVFF changes neither), then the bank register and the rest;
  // no instruction here depends on the bank register.
  Movff(e, kWreg, s + SaveAreaLayout::kW);
  Movff(e, kStatus, s + SaveAreaLayout::kStatus);
  Movff(e, kBsr, s + SaveAreaLayout::kBsr);
  for (const SavedRegister& reg : SavedRegisters(r)) Movff(e, reg.reg, s + reg.offset);
  e.EmitInstruction(op::MOVLB, 0);
  e.SetCurrentBank(0);
  for (uint8_t k = 0; k < r.scratch_size; ++k)
    Movff(e, r.scratch_address + k, s + SaveAreaLayout::kScratch + k);

  // Polling.
  for (const InterruptHandlerView& h : r.handlers) {
    if (h.high_priority) continue;
    const uint16_t next = e.Labels().NewLabel();
    // A set enable bit skips the GOTO to the next test, so a flag that is raised but not enabled
    // is passed over.
    e.EmitInstruction(op::BTFSS, h.enable_bit);
    e.EmitInstrFlags(op::GOTO_LABEL, kFlagLabelOperand, next);
    e.EmitInstruction(op::BTFSC, h.flag_bit);
    e.EmitInstrFlags(op::GOTO_LABEL, kFlagLabelOperand, h.entry_label);
    e.DefineMachineLabel(next);
  }
  if (r.default_handler_label) {
    e.EmitInstrFlags(op::GOTO_LABEL, kFlagLabelOperand, r.default_handler_label);
  }

  // Common exit.
  result.exit_offset = static_cast<uint16_t>(e.Count() - first);
  result.exit_address = r.interrupt_address + result.exit_offset;
  result.exit_label = e.Labels().NewLabel();
  e.DefineMachineLabel(result.exit_label);
  for (uint8_t k = 0; k < r.scratch_size; ++k)
    Movff(e, s + SaveAreaLayout::kScratch + k, r.scratch_address + k);
  for (const SavedRegister& reg : SavedRegisters(r)) Movff(e, s + reg.offset, reg.reg);
  Movff(e, s + SaveAreaLayout::kBsr, kBsr);
  // Bit 7 of the saved bank byte tells the constant-table routines that no interrupt code
  // runs; set it through W, which is restored next.
  Movff(e, s + SaveAreaLayout::kBsr, kWreg);
  // IORLW changes Z and N, so it must come before STATUS is restored. A saved bank of 3 becomes
  // 0x83 in the save area, while BSR was already reloaded with 3.
  e.EmitInstruction(op::IORLW, 0x80);
  Movff(e, kWreg, s + SaveAreaLayout::kBsr);
  Movff(e, s + SaveAreaLayout::kW, kWreg);
  Movff(e, s + SaveAreaLayout::kStatus, kStatus);
  e.EmitInstruction(op::RETFIE, 0);
  return result;
}

}  // namespace jx::codegen
