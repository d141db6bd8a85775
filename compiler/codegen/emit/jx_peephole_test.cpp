/*
 * Runs the peephole pass over small hand-written blocks and compares the whole machine list
 * afterwards with an expected one. A table case puts its prefix and then its block into a fresh
 * emitter, lets the pass rewrite the block in place, emits any late label definitions and collects
 * the resulting words. That order matters: the block's bounds are read from the record count
 * around its emission, and a jump shortened at the block's end is settled only by the label that
 * follows. Several rewrites are paired with a nearly identical block that must stay as it is. A
 * separate test covers an empty range.
 */
#include "compiler/codegen/emit/jx_peephole.h"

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

// A bit operand is the register times 8 plus the bit number: 0x7EC2 >> 3 is 0xFD8, the STATUS
// register, and the low three bits give 2, the Z flag.
constexpr uint16_t kZ = 0x7EC2;
constexpr uint16_t kS0 = 0x000;  // compiler scratch S0 (scratch area 0x000..0x004)

// One input record: an instruction, its operand and extra flags. A GOTO to a label gets its
// second word from the emitter. Label definitions come as {kDefine, label}.
constexpr uint8_t kDefine = 250;
// For BTFSC and BTFSS the operand packs register and bit, so 0x100 is bit 0 of register 0x20. A
// MOVFF takes two entries: its own operand is the source and the SECOND_WORD after it holds the
// destination. A JUMP_LABEL carries a label number together with kFlagLabelOperand.
struct In {
  uint8_t id;
  uint16_t operand;
  uint16_t flags = 0;
};

// Inputs are records as they go in, the expectation is words as they come out, so the lengths can
// differ without any rewrite: a JUMP_LABEL that survives is one input but comes out as GOTO_LABEL
// plus SECOND_WORD.
struct Case {
  const char* name;
  // Set before anything is emitted. The table uses 0, 1, 5, 7 and 9, and an expected list is
  // checked at its own level only, so changing the number changes what the case proves.
  uint16_t level;
  std::vector<In> prefix;  // records before the block
  std::vector<In> block;
  // Decides whether a scratch byte may still matter after the block. The copy 0x20 to S0 read back
  // by MOVF_W disappears when this is false; when it is true the MOVFF stays, although the read
  // still changes from S0 to 0x20.
  bool end_flag;
  // Includes the prefix, so each list starts with the two NOPs. Label definitions and the
  // directive after a MOVLB have no entry here.
  std::vector<Word> expected;  // the whole list afterwards
  // Needed for a jump whose target is not yet known when the pass ends. With label 7 defined here,
  // BTFSC and the jump over INCF become BTFSS and INCF; with label 8 instead, the long GOTO form
  // must come back.
  std::vector<In> after = {};  // emitted after the pass (label definitions)
};

// Holds no state of its own; the test body builds a new label counter and emitter for each case,
// so cases cannot affect one another.
class PeepholeTable : public ::testing::TestWithParam<Case> {};

// kDefine is tested first because it is a marker of this table and must not reach the emitter as
// an instruction.
void Emit(MachineEmitter& e, const In& in) {
  if (in.id == kDefine) {
    e.DefineMachineLabel(in.operand);
  } else if (in.id == op::MOVLB) {
    e.EmitInstruction(op::MOVLB, in.operand);
    // The bank select is followed by a directive with the same bank number, so the two must be
    // kept in step when a MOVLB is emitted here.
    e.MachineDirective(5, in.operand);
  } else {
    // The flags come before the operand in this call, the reverse of their order in the input
    // record.
    e.EmitInstrFlags(in.id, in.flags, in.operand);
  }
}

TEST_P(PeepholeTable, RewritesTheBlock) {
  const Case& c = GetParam();
  ir::LabelCounter labels;
  labels.ResetLabelCounter();
  for (int i = 0; i < 100; ++i) labels.NewLabel();  // fresh labels stay clear of the table's
  // The 0x000 and the 5 give the scratch area 0x000..0x004. The cases that use S0 or 0x003 as a
  // temporary rest on these numbers.
  MachineEmitter e(labels, EmitDevice{0x7F, 0x000, 5, false});
  e.ResetForCompile();
  e.SetOptLevel(c.level);
  for (const In& in : c.prefix) Emit(e, in);
  // Records are numbered from 1, so after two NOPs the block starts at 3. The emitter's count is
  // used rather than the prefix length, since one input need not be one record.
  const uint16_t first = static_cast<uint16_t>(e.Count() + 1);
  for (const In& in : c.block) Emit(e, in);
  PeepholePass pass(e);
  // The last bound is inclusive and is read here, before the pass can shorten the list. The final
  // 0 says that no label follows the block.
  pass.BankPeepholePass(first, e.Count(), c.end_flag, 0);
  // Must come after the pass and before the words are read, because defining a label can still
  // change the jump at the end of the list.
  for (const In& in : c.after) Emit(e, in);
  const std::vector<Word> got = Words(e);
  EXPECT_EQ(got, c.expected) << c.name << ": " << Show(got);
}

// Keeps two harmless records in front of the block, and no case expects them to change. It must
// stay above the table, which copies it while being initialised.
const std::vector<In> kTwoNops = {{op::NOP, 0}, {op::NOP, 0}};

// Read a rewrite together with the cases that block it. MOVF_W 0x20 and MOVWF 0x21 become MOVFF
// 0x20 to 0x21, but MOVFF changes neither W nor STATUS, so the pair stays when a Z test or an
// ADDWF follows. Likewise a literal bound for 0x30 can use MOVWF directly, while 0x130 lies in
// another bank and is reached by a MOVFF from WREG (0xFE8), which carries the full address.
const Case kCases[] = {
    {"a block with a marked record stays", 9, kTwoNops,
     {{op::MOVF_W, 0x20, kFlagMachineDirective}, {op::MOVWF, 0x21}, {op::NOP, 0}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVF_W, 0x20}, {op::MOVWF, 0x21}, {op::NOP, 0}}},
    {"GOTO over one instruction with its label after it", 5, kTwoNops,
     {{op::BTFSC, 0x100}, {op::JUMP_LABEL, 7, kFlagLabelOperand}, {op::INCF_F, 0x21},
      {kDefine, 7}, {op::NOP, 0}},
     false, {{op::NOP, 0}, {op::NOP, 0}, {op::BTFSS, 0x100}, {op::INCF_F, 0x21}, {op::NOP, 0}}},
    {"GOTO over a two-word instruction", 5, kTwoNops,
     {{op::BTFSC, 0x100}, {op::JUMP_LABEL, 7, kFlagLabelOperand}, {op::MOVFF, 0x21},
      {op::SECOND_WORD, 0x22}, {kDefine, 7}, {op::NOP, 0}},
     false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::BTFSS, 0x100}, {op::MOVFF, 0x21}, {op::SECOND_WORD, 0x22},
      {op::NOP, 0}}},
    {"GOTO over one instruction at the end, settled by its label", 5, kTwoNops,
     {{op::BTFSC, 0x100}, {op::JUMP_LABEL, 7, kFlagLabelOperand}, {op::INCF_F, 0x21}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::BTFSS, 0x100}, {op::INCF_F, 0x21}}, {{kDefine, 7}}},
    {"GOTO over one instruction at the end, another label first", 5, kTwoNops,
     {{op::BTFSC, 0x100}, {op::JUMP_LABEL, 7, kFlagLabelOperand}, {op::INCF_F, 0x21}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::BTFSC, 0x100}, {op::GOTO_LABEL, 7}, {op::SECOND_WORD, 0},
      {op::INCF_F, 0x21}},
     {{kDefine, 8}}},
    {"load and store become MOVFF", 7, kTwoNops, {{op::MOVF_W, 0x20}, {op::MOVWF, 0x21}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVFF, 0x20}, {op::SECOND_WORD, 0x21}}},
    {"load and store stay before a zero test", 7, kTwoNops,
     {{op::MOVF_W, 0x20}, {op::MOVWF, 0x21}, {op::BTFSC, kZ}, {op::NOP, 0}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVF_W, 0x20}, {op::MOVWF, 0x21}, {op::BTFSC, kZ},
      {op::NOP, 0}}},
    {"load and store stay when W is read after", 7, kTwoNops,
     {{op::MOVF_W, 0x20}, {op::MOVWF, 0x21}, {op::ADDWF_F, 0x22}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVF_W, 0x20}, {op::MOVWF, 0x21}, {op::ADDWF_F, 0x22}}},
    {"no MOVFF into PCL", 7, kTwoNops, {{op::MOVF_W, 0xFF5}, {op::MOVWF, 0xFF9}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVF_W, 0xFF5}, {op::MOVWF, 0xFF9}}},
    {"a copy through scratch reads the source", 7, kTwoNops,
     {{op::MOVFF, 0x20}, {op::SECOND_WORD, kS0}, {op::MOVF_W, kS0}, {op::ADDWF_F, 0x30}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVF_W, 0x20}, {op::ADDWF_F, 0x30}}},
    {"a copy through scratch stays at the function's end", 7, kTwoNops,
     {{op::MOVFF, 0x20}, {op::SECOND_WORD, kS0}, {op::MOVF_W, kS0}, {op::ADDWF_F, 0x30}}, true,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVFF, 0x20}, {op::SECOND_WORD, kS0}, {op::MOVF_W, 0x20},
      {op::ADDWF_F, 0x30}}},
    {"a copy through scratch is read from scratch after a store through a pointer", 7, kTwoNops,
     {{op::MOVFF, 0x20}, {op::SECOND_WORD, kS0}, {op::MOVFF, 0x30}, {op::SECOND_WORD, 0xFEC},
      {op::MOVF_W, kS0}, {op::ADDWF_F, 0x31}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVFF, 0x20}, {op::SECOND_WORD, kS0}, {op::MOVFF, 0x30},
      {op::SECOND_WORD, 0xFEC}, {op::MOVF_W, kS0}, {op::ADDWF_F, 0x31}}},
    {"a 16-bit move through W and S3 becomes two MOVFF", 1, kTwoNops,
     {{op::MOVFF, 0x20}, {op::SECOND_WORD, 0x003}, {op::MOVF_W, 0x21}, {op::MOVLB, 1},
      {op::MOVWF, 0x140}, {op::MOVFF, 0x003}, {op::SECOND_WORD, 0x141}},
     false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVFF, 0x20}, {op::SECOND_WORD, 0x141}, {op::MOVLB, 1},
      {op::MOVFF, 0x21}, {op::SECOND_WORD, 0x140}}},
    {"a 16-bit move through S3 stays when its destination is the second source", 1, kTwoNops,
     {{op::MOVFF, 0x20}, {op::SECOND_WORD, 0x003}, {op::MOVF_W, 0x21}, {op::MOVLB, 1},
      {op::MOVWF, 0x140}, {op::MOVFF, 0x003}, {op::SECOND_WORD, 0x21}},
     false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVFF, 0x20}, {op::SECOND_WORD, 0x003}, {op::MOVF_W, 0x21},
      {op::MOVLB, 1}, {op::MOVWF, 0x140}, {op::MOVFF, 0x003}, {op::SECOND_WORD, 0x21}}},
    {"a literal through scratch goes straight on", 9, kTwoNops,
     {{op::MOVLW, 5}, {op::MOVWF, kS0}, {op::MOVFF, kS0}, {op::SECOND_WORD, 0x30}, {op::NOP, 0}},
     false, {{op::NOP, 0}, {op::NOP, 0}, {op::MOVLW, 5}, {op::MOVWF, 0x30}, {op::NOP, 0}}},
    {"a literal through scratch into another bank goes through WREG", 9, kTwoNops,
     {{op::MOVLW, 5}, {op::MOVWF, kS0}, {op::MOVFF, kS0}, {op::SECOND_WORD, 0x130}, {op::NOP, 0}},
     false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVLW, 5}, {op::MOVFF, 0xFE8}, {op::SECOND_WORD, 0x130},
      {op::NOP, 0}}},
    {"IORLW 0 after ANDLW goes", 1, kTwoNops, {{op::ANDLW, 0x0F}, {op::IORLW, 0}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::ANDLW, 0x0F}}},
    {"IORLW 0 after MOVLW stays", 1, kTwoNops, {{op::MOVLW, 3}, {op::IORLW, 0}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVLW, 3}, {op::IORLW, 0}}},
    {"DECF and a zero test fuse at level 0", 0, kTwoNops,
     {{op::DECF_F, 0x20}, {op::BTFSS, kZ}, {op::NOP, 0}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::DECFSZ_F, 0x20}, {op::NOP, 0}}},
    {"a skipped DECF is not fused", 0, kTwoNops,
     {{op::BTFSC, 0x100}, {op::DECF_F, 0x20}, {op::BTFSS, kZ}, {op::NOP, 0}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::BTFSC, 0x100}, {op::DECF_F, 0x20}, {op::BTFSS, kZ},
      {op::NOP, 0}}},
    {"MOVLB made useless by the next one", 7, kTwoNops,
     {{op::MOVLB, 1}, {op::NOP, 0}, {op::MOVLB, 2}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::NOP, 0}, {op::MOVLB, 2}}},
    {"MOVLB used before the next one stays", 7, kTwoNops,
     {{op::MOVLB, 1}, {op::MOVWF, 0x120}, {op::MOVLB, 2}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVLB, 1}, {op::MOVWF, 0x120}, {op::MOVLB, 2}}},
    {"store and reload of one register", 1, kTwoNops,
     {{op::MOVWF, 0x20}, {op::MOVF_W, 0x20}, {op::NOP, 0}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVWF, 0x20}, {op::NOP, 0}}},
    {"store and reload through a pointer register stay", 1, kTwoNops,
     {{op::MOVWF, 0xFEE}, {op::MOVF_W, 0xFEE}, {op::NOP, 0}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVWF, 0xFEE}, {op::MOVF_W, 0xFEE}, {op::NOP, 0}}},
    {"the first of two loads of W goes", 1, kTwoNops, {{op::MOVF_W, 0x20}, {op::MOVF_W, 0x21}},
     false, {{op::NOP, 0}, {op::NOP, 0}, {op::MOVF_W, 0x21}}},
    {"a load from the serial receiver stays", 1, kTwoNops,
     {{op::MOVF_W, 0xFAE}, {op::MOVF_W, 0x21}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVF_W, 0xFAE}, {op::MOVF_W, 0x21}}},
    {"MOVWF WREG goes", 7, kTwoNops, {{op::MOVWF, 0xFE8}, {op::NOP, 0}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::NOP, 0}}},
    {"pointer steps before a reload of the pointer go", 1, kTwoNops,
     {{op::MOVF_F, 0xFED, kFlagFsr0Step}, {op::MOVLW, 5}, {op::MOVWF, 0xFE9}, {op::NOP, 0}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVLW, 5}, {op::MOVWF, 0xFE9}, {op::NOP, 0}}},
    {"pointer steps before an access through PREINC0 stay", 1, kTwoNops,
     {{op::MOVF_F, 0xFED, kFlagFsr0Step}, {op::MOVF_W, 0xFEC}, {op::NOP, 0}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVF_F, 0xFED}, {op::MOVF_W, 0xFEC}, {op::NOP, 0}}},
    {"pointer steps ending the block go", 1, kTwoNops,
     {{op::INCF_F, 0x20}, {op::MOVF_F, 0xFED, kFlagFsr0Step}, {op::MOVF_F, 0xFED, kFlagFsr0Step}},
     false, {{op::NOP, 0}, {op::NOP, 0}, {op::INCF_F, 0x20}}},
    {"W through a scratch byte reads WREG", 7, kTwoNops,
     {{op::MOVWF, kS0}, {op::MOVFF, kS0}, {op::SECOND_WORD, 0x30}, {op::NOP, 0}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVWF, 0x30}, {op::NOP, 0}}},
    {"W through scratch stays when W is written as WREG", 7, kTwoNops,
     {{op::MOVWF, kS0}, {op::MOVFF, kS0}, {op::SECOND_WORD, 0x30}, {op::CLRF, 0xFE8},
      {op::MOVFF, kS0}, {op::SECOND_WORD, 0x31}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::MOVWF, kS0}, {op::MOVWF, 0x30}, {op::CLRF, 0xFE8},
      {op::MOVFF, kS0}, {op::SECOND_WORD, 0x31}}},
    {"a dead store into scratch goes", 7, kTwoNops,
     {{op::MOVWF, kS0}, {op::INCF_F, 0x20}, {op::NOP, 0}}, false,
     {{op::NOP, 0}, {op::NOP, 0}, {op::INCF_F, 0x20}, {op::NOP, 0}}},
};

// Makes one test per table entry, numbered by position, so an entry inserted in the middle
// renumbers those after it. The case name in the failure message is the steadier guide.
INSTANTIATE_TEST_SUITE_P(Rules, PeepholeTable, ::testing::ValuesIn(kCases));

// A last record below the first means an empty range: with one NOP in the list, 2..1 covers
// nothing, and the count must still be 1.
TEST(Peephole, EmptyBlockIsLeftAlone) {
  ir::LabelCounter labels;
  MachineEmitter e(labels);
  e.EmitInstruction(op::NOP, 0);
  PeepholePass pass(e);
  pass.BankPeepholePass(2, 1, false, 0);
  EXPECT_EQ(e.Count(), 1);
}

}  // namespace
}  // namespace jx::codegen
