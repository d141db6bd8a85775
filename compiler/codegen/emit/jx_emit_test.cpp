#include "compiler/codegen/emit/jx_emit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/emit/jx_emit_test_words.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {
namespace {

using test::Show;
using test::Word;
using test::Words;

class EmitTest : public ::testing::Test {
 protected:
  ir::LabelCounter labels;
  MachineEmitter e{labels, EmitDevice{0x7F, 0x000, 5, false}};
  void SetUp() override {
    labels.ResetLabelCounter();
    e.ResetForCompile();
  }
};

TEST_F(EmitTest, OneMovlbPerBankAndNoneForAccessRegisters) {
  e.EmitInstruction(op::MOVWF, 0x123);
  e.EmitInstruction(op::MOVWF, 0x010);   // access RAM
  e.EmitInstruction(op::MOVWF, 0xF81);   // access SFR
  e.EmitInstruction(op::MOVF_W, 0x1FF);
  e.EmitInstruction(op::MOVWF, 0x280);
  e.EmitInstruction(op::MOVFF, 0x300);   // MOVFF needs no bank
  e.EmitInstruction(op::SECOND_WORD, 0x400);
  const std::vector<Word> expected = {{op::MOVLB, 1},    {op::MOVWF, 0x123}, {op::MOVWF, 0x010},
                                      {op::MOVWF, 0xF81}, {op::MOVF_W, 0x1FF}, {op::MOVLB, 2},
                                      {op::MOVWF, 0x280}, {op::MOVFF, 0x300}, {op::SECOND_WORD, 0x400}};
  EXPECT_EQ(Words(e), expected) << Show(Words(e));
  EXPECT_EQ(e.Record(2).Bank, 1);
}

TEST_F(EmitTest, BitTestBeforeAnotherBankIsInvertedOverAJump) {
  e.EmitInstruction(op::BTFSC, 0x010 * 8 + 3);
  e.EmitInstruction(op::INCF_F, 0x123);
  e.EmitInstruction(op::NOP, 0);
  const auto w = Words(e);
  ASSERT_EQ(w.size(), 7u) << Show(w);
  EXPECT_EQ(w[0], (Word{op::BTFSS, 0x010 * 8 + 3}));
  EXPECT_EQ(w[1].id, op::GOTO_LABEL);
  EXPECT_EQ(w[2].id, op::SECOND_WORD);
  EXPECT_EQ(w[3], (Word{op::MOVLB, 1}));
  EXPECT_EQ(w[4], (Word{op::INCF_F, 0x123}));
  EXPECT_EQ(w[5], (Word{op::MOVLB, 0}));  // the old bank restored before the exit
  EXPECT_EQ(w[6].id, op::NOP);
  EXPECT_EQ(e.LabelRecordIndex(w[1].operand), 7);  // the exit label names the NOP
  EXPECT_EQ(e.CurrentBank(), 0);
}

TEST_F(EmitTest, OtherSkipBeforeAnotherBankGetsTwoJumps) {
  e.EmitInstruction(op::DECFSZ_F, 0x010);
  e.EmitInstruction(op::MOVWF, 0x223);
  const auto w = Words(e);
  // DECFSZ; GOTO L1; GOTO exit; L1: MOVLB 2; MOVWF; MOVLB 0; exit:
  ASSERT_EQ(w.size(), 8u) << Show(w);
  EXPECT_EQ(w[0].id, op::DECFSZ_F);
  EXPECT_EQ(w[1].id, op::GOTO_LABEL);
  EXPECT_EQ(w[3].id, op::GOTO_LABEL);
  EXPECT_EQ(e.LabelRecordIndex(w[1].operand), 6);  // L1 names the MOVLB
  EXPECT_EQ(w[5], (Word{op::MOVLB, 2}));
  EXPECT_EQ(w[6], (Word{op::MOVWF, 0x223}));
  EXPECT_EQ(w[7], (Word{op::MOVLB, 0}));
  EXPECT_EQ(e.LabelRecordIndex(w[3].operand), 9);  // exit: the next record
}

TEST_F(EmitTest, WTrackingDropsRepeatedLiteralsFromLevelSix) {
  struct Case {
    uint16_t level;
    bool label_between;
    bool wreg_write_between;
    size_t movlw_count;
  };
  const Case cases[] = {{5, false, false, 2}, {6, false, false, 1}, {6, true, false, 2},
                        {9, false, true, 2}};
  for (const Case& c : cases) {
    SetUp();
    e.SetOptLevel(c.level);
    e.EmitInstruction(op::MOVLW, 5);
    if (c.label_between) e.DefineMachineLabel(labels.NewLabel());
    if (c.wreg_write_between) e.EmitInstruction(op::DECF_F, 0xFE8);
    e.EmitInstruction(op::MOVLW, 5);
    size_t n = 0;
    for (const Word& w : Words(e)) n += w.id == op::MOVLW;
    EXPECT_EQ(n, c.movlw_count) << "level " << c.level;
  }
}

TEST_F(EmitTest, WTrackingForgetsAMoveIntoWreg) {
  e.SetOptLevel(9);
  e.EmitInstruction(op::MOVLW, 7);
  e.EmitInstruction(op::MOVFF, 0x020);
  e.EmitInstruction(op::SECOND_WORD, 0xFE8);
  e.EmitInstruction(op::MOVLW, 7);
  EXPECT_EQ(Words(e).back(), (Word{op::MOVLW, 7}));
  EXPECT_EQ(e.Count(), 4);
}

TEST_F(EmitTest, JumpsAndLabelsSelectBankZeroAtLowLevels) {
  e.SetOptLevel(5);
  const uint16_t l = labels.NewLabel();
  e.EmitInstruction(op::MOVWF, 0x123);
  e.EmitInstrFlags(op::JUMP_LABEL, kFlagLabelOperand, l);
  const auto w = Words(e);
  ASSERT_EQ(w.size(), 5u) << Show(w);
  EXPECT_EQ(w[2], (Word{op::MOVLB, 0}));
  EXPECT_EQ(w[3].id, op::GOTO_LABEL);  // emitted as GOTO with its second word
  EXPECT_EQ(w[4].id, op::SECOND_WORD);

  SetUp();
  e.EmitInstruction(op::MOVWF, 0x123);
  e.DefineMachineLabel(l);
  e.EmitInstruction(op::NOP, 0);
  EXPECT_EQ(Words(e)[2], (Word{op::MOVLB, 0}));
  EXPECT_EQ(e.LabelRecordIndex(l), 4);
  EXPECT_TRUE(e.Record(4).Flags & kFlagLabelHere);
}

TEST_F(EmitTest, LabelsKeepTheirBankFromLevelEight) {
  e.SetOptLevel(9);
  const uint16_t l = labels.NewLabel();
  e.EmitInstruction(op::MOVWF, 0x123);
  e.EmitInstrFlags(op::JUMP_LABEL, kFlagLabelOperand, l);  // records bank 1 for the label
  e.DefineMachineLabel(l);
  e.EmitInstruction(op::MOVWF, 0x124);
  size_t movlb = 0;
  for (const Word& w : Words(e)) movlb += w.id == op::MOVLB;
  EXPECT_EQ(movlb, 1u) << Show(Words(e));
  EXPECT_EQ(e.KnownBankAtLabel(l), 1);
}

// Code the RTOS scheduler enters again (CGEN 5,255: the bank is not known) jumps ahead to a
// label that the code before it falls into in bank 1: the jump selects bank 0 for the label, so
// the label does not take bank 1 and the access after it selects bank 1 itself. A jump back to
// a label defined while the bank was not known selects nothing (the scheduler's wait loop).
TEST_F(EmitTest, AJumpMadeInAnUnknownBankLeavesItsLabelNoneToInherit) {
  e.SetOptLevel(9);
  const uint16_t ahead = labels.NewLabel(), back = labels.NewLabel();
  e.MachineDirective(5, 255);
  e.EmitInstrFlags(op::JUMP_LABEL, kFlagLabelOperand, ahead);
  e.EmitInstruction(op::MOVWF, 0x123);  // the path that falls into the label: bank 1
  e.DefineMachineLabel(ahead);
  e.EmitInstruction(op::MOVWF, 0x124);
  const auto w = Words(e);
  ASSERT_EQ(w.size(), 8u) << Show(w);
  EXPECT_EQ(w[0], (Word{op::MOVLB, 0}));
  EXPECT_EQ(w[1].id, op::GOTO_LABEL);
  EXPECT_EQ(w[3], (Word{op::MOVLB, 1}));
  EXPECT_EQ(w[5], (Word{op::MOVLB, 0}));  // the fall-through path into the label: bank 0
  EXPECT_EQ(e.LabelRecordIndex(ahead), 7);  // past it: the jump arrives in bank 0
  EXPECT_EQ(w[6], (Word{op::MOVLB, 1}));
  EXPECT_EQ(e.KnownBankAtLabel(ahead), 0);

  SetUp();
  e.SetOptLevel(9);
  e.MachineDirective(5, 255);
  e.DefineMachineLabel(back);
  e.EmitInstruction(op::NOP, 0);
  e.EmitInstrFlags(op::JUMP_LABEL, kFlagLabelOperand, back);
  const auto loop = Words(e);
  ASSERT_EQ(loop.size(), 3u) << Show(loop);
  EXPECT_EQ(loop[1].id, op::GOTO_LABEL);
}

TEST_F(EmitTest, JumpPastAMovlbOfTheCurrentBank) {
  e.SetOptLevel(9);
  const uint16_t l = labels.NewLabel();
  e.EmitInstruction(op::MOVWF, 0x010);
  e.SetCurrentBank(1);
  e.EmitInstruction(op::MOVLB, 1);  // record 2
  e.AddMachineLabel(l, 2);
  e.SetLabelBank(l, 0);             // arriving at the MOVLB in bank 0
  e.EmitInstruction(op::NOP, 0);    // record 3
  e.EmitInstrFlags(op::JUMP_LABEL, kFlagLabelOperand, l);
  const auto w = Words(e);
  ASSERT_EQ(w.size(), 5u) << Show(w);  // no MOVLB before the jump
  EXPECT_EQ(w[3].id, op::GOTO_LABEL);
  EXPECT_NE(w[3].operand, l);
  EXPECT_EQ(e.LabelRecordIndex(w[3].operand), 3);  // the record after the MOVLB
}

TEST_F(EmitTest, SecondWordsErratumWordsAndInterruptJumps) {
  e.SetDevice(EmitDevice{0x7F, 0, 5, true});
  e.EmitInstruction(op::CALL, 0x100);
  e.EmitInstruction(op::TBLRD_POSTINC, 0);
  e.MachineDirective(129, 0x200);
  const auto w = Words(e);
  ASSERT_EQ(w.size(), 2u + 2u + 2u + 6u + 2u) << Show(w);
  EXPECT_EQ(w[1].id, op::SECOND_WORD);
  EXPECT_EQ(w[3].id, op::FNOP);
  EXPECT_EQ(w[4], (Word{op::GOTO, 0x100}));
  EXPECT_EQ(w[6].id, op::NOP);
  EXPECT_EQ(w[12], (Word{op::GOTO, 0x108}));
}

TEST_F(EmitTest, CodeReferencesFillExtraFlagsAndLine) {
  e.SetEmitLine(12);
  const uint8_t ref = e.AddCodeRef(0x050, 2, 77, kFlagVariableOperand);
  ir::OPERAND o = ir::NewOpAddr8(0x050);
  o.Offset = ref;
  e.SetEmitLine(13);
  e.EmitOperandInstr(op::MOVWF, o);
  EXPECT_EQ(e.Record(1).Extra, 77);
  EXPECT_TRUE(e.Record(1).Flags & kFlagVariableOperand);
  EXPECT_EQ(e.Record(1).Line, 12);
  for (int i = 0; i < 40; ++i) e.AddCodeRef(static_cast<uint16_t>(i), 1, 1, 2);
  // The table never overwrites an entry once full.
  EXPECT_EQ(e.AddCodeRef(0x99, 1, 99, 4), 0);
  EXPECT_EQ(e.CodeRefs().CodeRefProc(1), 77);
}

TEST_F(EmitTest, ScratchOperandsAreMarked) {
  e.EmitInstruction(op::MOVWF, 0x002);
  e.EmitInstruction(op::MOVWF, 0x010);
  EXPECT_TRUE(e.Record(1).Flags & kFlagCompilerScratch);
  EXPECT_FALSE(e.Record(2).Flags & kFlagCompilerScratch);
}

TEST_F(EmitTest, DeletingRecordsMovesLabelsAndThePendingFix) {
  const uint16_t a = labels.NewLabel(), b = labels.NewLabel();
  e.EmitInstruction(op::NOP, 0);
  e.DefineMachineLabel(a);
  e.EmitInstruction(op::MOVWF, 0x010);
  e.EmitInstruction(op::MOVWF, 0x011);
  e.DefineMachineLabel(b);
  e.EmitInstruction(op::MOVWF, 0x012);
  e.SkipFix() = PendingSkipFix{4, 9, 0};
  e.DeleteMachineRecords(2, 3);
  EXPECT_EQ(e.Count(), 2);
  EXPECT_EQ(e.LabelRecordIndex(a), 2);  // labels on the run go to its first place
  EXPECT_EQ(e.LabelRecordIndex(b), 2);
  EXPECT_EQ(e.SkipFix().Index, 2);
  EXPECT_TRUE(e.Record(2).Flags & kFlagLabelHere);
  e.DeleteMachineRecords(2, 2);
  EXPECT_EQ(e.SkipFix().Index, 0xFFFF);
}

TEST_F(EmitTest, PendingSkipFixIsSettledByItsLabelOnly) {
  for (bool right_label : {true, false}) {
    SetUp();
    const uint16_t l = labels.NewLabel(), other = labels.NewLabel();
    e.EmitInstruction(op::BTFSC, 0x010 * 8);
    e.EmitInstrFlags(op::JUMP_LABEL, kFlagLabelOperand, l);
    e.EmitInstruction(op::INCF_F, 0x011);
    e.SkipFix() = PendingSkipFix{1, l, 1};
    e.DefineMachineLabel(right_label ? l : other);
    if (right_label) {
      const std::vector<Word> expected = {{op::BTFSS, 0x080}, {op::INCF_F, 0x011}};
      EXPECT_EQ(Words(e), expected) << Show(Words(e));
    } else {
      EXPECT_EQ(e.Count(), 4);
    }
    EXPECT_EQ(e.SkipFix().Index, 0xFFFF);
  }
}

TEST_F(EmitTest, MovingRecordsCarriesLabels) {
  const uint16_t l = labels.NewLabel();
  e.EmitInstruction(op::MOVLW, 1);
  e.EmitInstruction(op::MOVLW, 2);
  e.DefineMachineLabel(l);
  e.EmitInstruction(op::MOVLW, 3);
  e.MoveMachineRecord(1, 3, 0);
  const std::vector<Word> expected = {{op::MOVLW, 3}, {op::MOVLW, 1}, {op::MOVLW, 2}};
  EXPECT_EQ(Words(e), expected);
  EXPECT_EQ(e.LabelRecordIndex(l), 1);
  e.MoveMachineRecord(2, 1, 1);  // copy over record 2, delete the old place
  const std::vector<Word> expected2 = {{op::MOVLW, 3}, {op::MOVLW, 2}};
  EXPECT_EQ(Words(e), expected2);
  EXPECT_EQ(e.LabelRecordIndex(l), 1);
}

}  // namespace
}  // namespace jx::codegen
