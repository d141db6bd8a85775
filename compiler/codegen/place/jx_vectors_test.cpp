/*
 * Checks the reset and interrupt code in two ways: by running it in gpsim under a live timer
 * interrupt, and by reading the emitted records one by one. The simulated program keeps its own
 * counters in RAM, and the test judges the run by their final values. The layout tests never run
 * their lists, so their handler labels need no code behind them.
 */
#include "compiler/codegen/place/jx_vectors.h"

#include <gtest/gtest.h>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/testsupport/jx_list_program.h"

namespace jx::codegen {
namespace {

constexpr uint16_t kIntcon = 0xFF2;

// The emitter is built from the label counter, so labels must stay declared before e.
struct List {
  ir::LabelCounter labels;
  MachineEmitter e{labels, EmitDevice{0x7F, 0x000, 2, false}};
  List() {
    e.SetOptLevel(0);
    e.ResetForCompile();
    e.ResetMachineList();
  }
  void I(uint8_t id, uint16_t operand = 0) { e.EmitInstruction(id, operand); }
  void Jump(uint16_t label) { e.EmitInstrFlags(op::GOTO_LABEL, kFlagLabelOperand, label); }
  std::vector<uint8_t> Ids(uint16_t from, uint16_t count) const {
    std::vector<uint8_t> ids;
    for (uint16_t i = from; i < from + count && i <= e.Count(); ++i) ids.push_back(e.Record(i).InstrId);
    return ids;
  }
};

// A program with a timer-0 interrupt whose handler changes W, STATUS, the bank register, FSR0
// and the scratch bytes; main checks after every step that none of them changed under it.
TEST(VectorsGpsim, TimerInterruptKeepsTheContextWhereverTheSaveAreaIs) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  // These put the save area in banks 0, 1 and 4. With 2 scratch bytes and no PCLATU it takes 15
  // bytes, so the first one ends at 0x06E, just below the counters at 0x70 and 0x71.
  for (uint16_t save_area : {0x060, 0x1F0, 0x4E0}) {
    List l;
    const uint16_t main_label = l.labels.NewLabel(), handler = l.labels.NewLabel();
    EmitResetVector(l.e, main_label, 1);
    // The GOTO takes words 0 and 1; two NOPs fill words 2 and 3, so the dispatcher starts at word
    // 4, the default interrupt_address.
    l.I(op::NOP);
    l.I(op::NOP);
    ASSERT_EQ(l.e.Count(), 4);
    DispatcherRequest r;
    r.save_area = save_area;
    r.scratch_size = 2;
    r.handlers = {{kIntcon * 8 + 5, kIntcon * 8 + 2, handler, false}};
    DispatcherResult d = EmitInterruptDispatcher(l.e, r);
    ASSERT_EQ(d.status, 169);
    EXPECT_EQ(l.e.LabelRecordIndex(d.exit_label), 4 + d.exit_offset + 1);

    l.e.DefineMachineLabel(handler);
    // 0x70 counts the interrupts served. The instructions after it spoil what main relies on: 0xFF
    // + 1 leaves W at 0 and sets carry and zero, bank 3 is selected, and FSR0L and both scratch
    // bytes are cleared.
    l.I(op::INCF_F, 0x70);
    l.I(op::MOVLW, 0xFF);
    l.I(op::ADDLW, 1);
    l.I(op::MOVLB, 3);
    l.e.SetCurrentBank(3);
    l.I(op::CLRF, 0xFE9);
    l.I(op::CLRF, 0x000);
    l.I(op::CLRF, 0x001);
    // The timer flag has to be cleared here, or the interrupt would be taken again right after
    // RETFIE.
    l.I(op::BCF, kIntcon * 8 + 2);
    l.Jump(d.exit_label);

    l.e.DefineMachineLabel(main_label);
    l.I(op::MOVLW, 0x77);
    l.I(op::MOVWF, 0x000);
    l.I(op::MOVWF, 0x001);
    l.I(op::MOVLW, 0x33);
    l.I(op::MOVWF, 0xFE9);
    l.I(op::CLRF, 0x70);
    l.I(op::CLRF, 0x71);
    l.I(op::MOVLW, 0xC8);
    l.I(op::MOVWF, 0xFD5);  // T0CON: on, 8 bits, no prescaler
    l.I(op::MOVLW, 0xA0);
    // Interrupts are enabled last, once the values to be checked and the counters are in place.
    l.I(op::MOVWF, kIntcon);  // GIE and TMR0IE
    const uint16_t top = l.labels.NewLabel(), end = l.labels.NewLabel(), stop = l.labels.NewLabel();
    l.e.DefineMachineLabel(top);
    // 0x210 and 0x211 are reached through the bank register, one at each end of the checks. If an
    // interrupt left bank 3 selected, an increment would land in 0x310 or 0x311 instead.
    l.I(op::INCF_F, 0x210);
    l.I(op::MOVLW, 0x5A);
    l.I(op::NOP);
    // An intact W gives 0x5A ^ 0x5A = 0 and sets Z, so BTFSS skips the error count in 0x71. The
    // CPFSEQ checks below skip it in the same way when the values are equal.
    l.I(op::XORLW, 0x5A);
    l.I(op::BTFSS, 0xFD8 * 8 + 2);
    l.I(op::INCF_F, 0x71);
    l.I(op::MOVLW, 0x33);
    l.I(op::CPFSEQ, 0xFE9);
    l.I(op::INCF_F, 0x71);
    l.I(op::MOVLW, 0x77);
    l.I(op::CPFSEQ, 0x001);
    l.I(op::INCF_F, 0x71);
    l.I(op::INCF_F, 0x211);
    l.I(op::MOVLW, 5);
    // Skips the jump to the end while fewer than 5 interrupts have been counted.
    l.I(op::CPFSLT, 0x70);
    l.Jump(end);
    l.Jump(top);
    l.e.DefineMachineLabel(end);
    // Stops further interrupts, so that 0x70 stays at 5 while the program spins at the stop label.
    l.I(op::BCF, kIntcon * 8 + 7);
    l.e.DefineMachineLabel(stop);
    l.Jump(stop);

    test::ListRun run = test::RunList(l.e, stop, {0x70, 0x71, 0x210, 0x211, 0x010, 0x310, 0x000});
    ASSERT_TRUE(run.ok) << run.error << "\n" << test::ListText(l.e);
    EXPECT_EQ(run.Byte(0x70), 5u) << "save area " << save_area;
    EXPECT_EQ(run.Byte(0x71), 0u) << "W, STATUS, FSR0 or a scratch byte changed; save area "
                                  << save_area;
    EXPECT_GT(run.Byte(0x210), 0u);
    EXPECT_EQ(run.Byte(0x210), run.Byte(0x211)) << "the bank register changed under main";
    EXPECT_EQ(run.Byte(0x010), 0u);
    EXPECT_EQ(run.Byte(0x310), 0u);
    // The loop compares only the scratch byte at 0x001; the one at 0x000 is checked here.
    EXPECT_EQ(run.Byte(0x000), 0x77u);
  }
}

TEST(Vectors, LayoutOfTheEntries) {
  struct Case {
    bool high;
    bool large;
    uint8_t scratch;
    bool erratum;
    uint16_t first_save;  // record (from 1) of the first save instruction
  } cases[] = {
      {false, false, 2, false, 9},  // eight NOPs, then the save code at word 12
      {true, false, 2, false, 9},   // GOTO (two words) and six NOPs
      {false, true, 5, true, 10},
  };
  for (const Case& c : cases) {
    List l;
    DispatcherRequest r;
    r.save_area = 0x100;
    r.scratch_size = c.scratch;
    r.scratch_address = 0x20;
    r.large_rom = c.large;
    r.erratum12 = c.erratum;
    r.handlers = {{kIntcon * 8 + 5, kIntcon * 8 + 2, 300, false}};
    // Added after the low-priority handler on purpose: its GOTO must still come first in the list.
    if (c.high) r.handlers.push_back({0xF9D * 8 + 1, 0xF9E * 8 + 1, 301, true});
    DispatcherResult d = EmitInterruptDispatcher(l.e, r);
    ASSERT_EQ(d.status, 169);
    if (c.high) {
      EXPECT_EQ(l.e.Record(1).InstrId, op::GOTO_LABEL);
      EXPECT_EQ(l.e.Record(1).Operand, 301);
    }
    EXPECT_EQ(l.e.Record(c.first_save).InstrId, op::MOVFF);
    EXPECT_EQ(l.e.Record(c.first_save).Operand, 0xFE8);
    EXPECT_EQ(l.e.Record(c.first_save + 1).Operand, 0x100);
    // PCLATU is saved only above 32768 words; PRODL goes to S + 10 + scratch size.
    bool pclatu = false, prodl_at = false;
    // Stops one short of the end because the body reads record i + 1. Only the save has these
    // registers as the MOVFF source; in the restore they stand in the second word, so they are not
    // matched.
    for (uint16_t i = 1; i < l.e.Count(); ++i) {
      const MACHINE_RECORD& m = l.e.Record(i);
      if (m.InstrId != op::MOVFF) continue;
      if (m.Operand == 0xFFB) pclatu = true;
      if (m.Operand == 0xFF3) prodl_at = l.e.Record(i + 1).Operand == 0x100 + 10 + c.scratch;
    }
    EXPECT_EQ(pclatu, c.large);
    EXPECT_TRUE(prodl_at);
    EXPECT_EQ(d.exit_address, 4u + d.exit_offset);
    EXPECT_EQ(l.e.Record(l.e.Count()).InstrId, op::RETFIE);
  }
  List l;
  DispatcherRequest r;
  r.handlers = {{0, 0, 300, true}, {0, 0, 301, true}};
  EXPECT_EQ(EmitInterruptDispatcher(l.e, r).status, 124);
}

TEST(Vectors, ResetCodeIsAGotoToMain) {
  List l;
  EmitResetVector(l.e, 42, 7);
  ASSERT_EQ(l.e.Count(), 2);
  EXPECT_EQ(l.e.Record(1).InstrId, op::GOTO_LABEL);
  EXPECT_EQ(l.e.Record(1).Operand, 42);
  EXPECT_EQ(l.e.Record(1).Extra, 7);
  const std::vector<uint16_t> words = test::EncodeList(l.e);
  ASSERT_EQ(words.size(), 2u);
  // The low byte of the first GOTO word holds part of the target, so only the opcode byte is
  // compared.
  EXPECT_EQ(words[0] & 0xFF00, 0xEF00);
}

}  // namespace
}  // namespace jx::codegen
