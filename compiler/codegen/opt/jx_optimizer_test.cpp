/*
 * Checks the optimizer on small hand-built machine lists, then on a larger program run in gpsim.
 * The level selects the passes under test: 9 leaves only branch shortening, 15 adds factoring
 * within one function, and 16 also records the subroutines and reuses them, which needs one
 * optimizer kept across several lists. The start word and the callback for outside labels supply
 * made-up addresses, so range limits can be hit exactly.
 */
#include "compiler/codegen/opt/jx_optimizer.h"

#include <gtest/gtest.h>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/codegen/backend/jx_backend_test_harness.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::codegen {
namespace {

// The operand of a bit instruction is the register times 8 plus the bit: bit 2 gives 0x7EC2.
constexpr uint16_t kStatusBit(uint8_t bit) { return static_cast<uint16_t>(0xFD8 * 8 + bit); }

// An emitter with its own label counter. labels has to be declared before e, since members are
// initialised in that order and e is built from it.
struct List {
  ir::LabelCounter labels;
  MachineEmitter e{labels, EmitDevice{}};
  List() {
    e.SetOptLevel(0);
    e.ResetForCompile();
    e.ResetMachineList();
  }
  void I(uint8_t id, uint16_t operand = 0) { e.EmitInstruction(id, operand); }
  void Jump(uint8_t id, uint16_t label) { e.EmitInstrFlags(id, kFlagLabelOperand, label); }
  void Nops(int n) {
    for (int k = 0; k < n; ++k) I(op::NOP);
  }
  std::vector<uint8_t> Ids() const {
    std::vector<uint8_t> ids;
    for (uint16_t i = 1; i <= e.Count(); ++i) ids.push_back(e.Record(i).InstrId);
    return ids;
  }
};

// For lists that need no address from elsewhere: a label they do not define is unknown, which
// keeps a jump or call to it long.
const MachineOptimizer::LabelAddress kNoOutside = [](uint16_t) {
  return MachineOptimizer::kNoAddress;
};

// Each case builds the bit test, a GOTO, some NOPs and the label. With 100 NOPs the label is
// record 104, at 0x167, which is 102 words from 0x101 and so within 127. With 200 it is 202 away,
// which leaves only the relative jump.
TEST(Optimizer, StatusBitTestAndGotoBecomeOneBranch) {
  struct Case {
    uint8_t test;
    uint8_t bit;
    int ahead;          // NOPs between the GOTO and its label
    bool label_on_goto;
    bool skip_before;
    std::vector<uint8_t> head;  // expected first ids
  } cases[] = {
      {op::BTFSS, 2, 100, false, false, {op::BNZ, op::NOP}},
      {op::BTFSC, 2, 100, false, false, {op::BZ, op::NOP}},
      {op::BTFSC, 0, 10, false, false, {op::BC, op::NOP}},
      {op::BTFSS, 0, 10, false, false, {op::BNC, op::NOP}},
      {op::BTFSC, 3, 10, false, false, {op::BOV, op::NOP}},
      {op::BTFSS, 4, 10, false, false, {op::BNN, op::NOP}},
      // Out of short range: the GOTO becomes a relative jump instead.
      {op::BTFSS, 2, 200, false, false, {op::BTFSS, op::JUMP_LABEL, op::NOP}},
      // No branch form for DC.
      {op::BTFSC, 1, 10, false, false, {op::BTFSC, op::JUMP_LABEL, op::NOP}},
      // A GOTO that is itself a jump target stays apart from the test.
      {op::BTFSC, 2, 10, true, false, {op::BTFSC, op::JUMP_LABEL, op::NOP}},
      // A skip before the test would skip only the test: the pair stays.
      {op::BTFSC, 2, 10, false, true, {op::TSTFSZ, op::BTFSC, op::JUMP_LABEL, op::NOP}},
  };
  for (const Case& c : cases) {
    List l;
    const uint16_t target = l.labels.NewLabel();
    if (c.skip_before) l.I(op::TSTFSZ, 0x20);
    l.I(c.test, kStatusBit(c.bit));
    if (c.label_on_goto) l.e.DefineMachineLabel(l.labels.NewLabel());
    l.Jump(op::GOTO_LABEL, target);
    l.Nops(c.ahead);
    l.e.DefineMachineLabel(target);
    l.I(op::NOP);
    MachineOptimizer opt;
    // Level 9 stays below factoring, which could otherwise pick up the rows of equal NOPs.
    opt.OptimizeMachineCode(l.e, 0x100, 9, kNoOutside);
    std::vector<uint8_t> ids = l.Ids();
    // Only the head is compared. The NOP at its end shows that no second word of the GOTO is left
    // before it.
    ids.resize(c.head.size());
    EXPECT_EQ(ids, c.head) << "bit " << int(c.bit) << " ahead " << c.ahead;
    const uint16_t at = c.skip_before ? 2 : 1;
    if (l.e.Record(at).InstrId != op::BTFSC && l.e.Record(at).InstrId != op::BTFSS) {
      EXPECT_EQ(l.e.Record(at).Operand, target);
      EXPECT_TRUE(l.e.Record(at).Flags & kFlagLabelOperand);
    }
  }
}

// Both directions are tried at the limit and one word past it: 0x1000 - 1023 lies 1024 words
// before 0x1001, the furthest a backward jump reaches, and 0x1001 + 1024 is one word too far
// ahead. A CALL_LABEL has the same limits as a GOTO_LABEL.
TEST(Optimizer, JumpAndCallRangeLimits) {
  // The GOTO sits at word 0x1000 (from = 0x1001); its label lies outside the list.
  struct Case {
    uint32_t target;
    uint8_t goto_becomes;
  } cases[] = {
      {0x1000 - 1023, op::JUMP_LABEL},  // offset -1024
      {0x1000 - 1024, op::GOTO_LABEL},
      {0x1001 + 1023, op::JUMP_LABEL},  // offset +1023
      {0x1001 + 1024, op::GOTO_LABEL},
  };
  for (const Case& c : cases) {
    for (uint8_t kind : {op::GOTO_LABEL, op::CALL_LABEL}) {
      List l;
      const uint16_t label = 500;
      l.Jump(kind, label);
      l.I(op::NOP);
      MachineOptimizer opt;
      opt.OptimizeMachineCode(l.e, 0x1000, 9,
                              [&](uint16_t lab) { return lab == label ? c.target : MachineOptimizer::kNoAddress; });
      const bool near = c.goto_becomes == op::JUMP_LABEL;
      const uint8_t expected = kind == op::GOTO_LABEL ? c.goto_becomes
                                                      : uint8_t{near ? op::RCALL : op::CALL_LABEL};
      EXPECT_EQ(l.e.Record(1).InstrId, expected) << std::hex << c.target;
      // The jump or call, its second word and the NOP make three records; the short form loses the
      // second word.
      EXPECT_EQ(l.e.Count(), near ? 2 : 3);
    }
  }
  // The final jump that a caller retargets later keeps its two words.
  List l;
  const uint16_t label = l.labels.NewLabel();
  l.e.DefineMachineLabel(label);
  l.I(op::NOP);
  l.e.EmitInstrFlags(op::GOTO_LABEL, kFlagLabelOperand | kFlagFinalJump, label);
  MachineOptimizer opt;
  // The target is the word just before the GOTO, well in range, so only the final-jump flag keeps
  // it long, even at level 16.
  opt.OptimizeMachineCode(l.e, 0, 16, kNoOutside);
  EXPECT_EQ(l.Ids(), (std::vector<uint8_t>{op::NOP, op::GOTO_LABEL, op::SECOND_WORD}));
}

// Five instructions that occur three times, with different instructions between them.
void AddRun(List& l) {
  l.I(op::MOVLW, 1);
  l.I(op::ADDWF_F, 0x20);
  l.I(op::INCF_F, 0x21);
  l.I(op::MOVWF, 0x22);
  l.I(op::XORLW, 3);
}

// The run sits in records 2..6, 8..12 and 14..18 of 19, and the changing MOVLW between them stops
// it from growing. Two further copies of five records score 2 * 4 - 1 = 7.
TEST(Optimizer, RepeatedRunBecomesOneSubroutine) {
  List l;
  for (int k = 0; k < 3; ++k) {
    l.I(op::MOVLW, static_cast<uint16_t>(0x40 + k));
    AddRun(l);
  }
  l.I(op::RETLW, 0);
  MachineOptimizer opt;
  opt.OptimizeMachineCode(l.e, 0x200, 15, kNoOutside);
  const std::vector<uint8_t> call{op::CALL_LABEL, op::SECOND_WORD};
  std::vector<uint8_t> expected;
  for (int k = 0; k < 3; ++k) {
    expected.push_back(op::MOVLW);
    expected.insert(expected.end(), {op::RCALL});  // the body is near: one-word calls
  }
  expected.push_back(op::RETLW);
  expected.insert(expected.end(), {op::MOVLW, op::ADDWF_F, op::INCF_F, op::MOVWF, op::XORLW,
                                   op::RETURN});
  EXPECT_EQ(l.Ids(), expected);
  const uint16_t sub = l.e.Record(2).Operand;
  // Three MOVLW, three RCALL and one RETLW remain of the function, so the body starts at record 8.
  EXPECT_EQ(l.e.LabelRecordIndex(sub), 8);
  EXPECT_EQ(l.e.Record(4).Operand, sub);
  EXPECT_EQ(l.e.Record(6).Operand, sub);
  EXPECT_EQ(opt.SharedSequenceCount(), 0u);  // level 15 does not record
}

// Each builder repeats a run that looks worth sharing but meets one rule against it. The register
// that changes with k keeps the record in front of the run from joining it.
TEST(Optimizer, RunsThatMustNotBeFactored) {
  struct Case {
    const char* what;
    void (*build)(List&);
  } cases[] = {
      {"a pair that occurs twice gains nothing",
       [](List& l) {
         // One further copy of two records adds 1, and a total below 2 scores nothing.
         for (int k = 0; k < 2; ++k) {
           l.I(op::CLRF, static_cast<uint16_t>(0x40 + k));
           l.I(op::MOVLW, 1);
           l.I(op::MOVWF, 0x30);
         }
       }},
      {"a return inside the run stays",
       [](List& l) {
         // RETURN may not move, and without it only a single MOVWF repeats, while a run needs two
         // records.
         for (int k = 0; k < 3; ++k) {
           l.I(op::CLRF, static_cast<uint16_t>(0x40 + k));
           l.I(op::MOVWF, 0x30);
           l.I(op::RETURN);
         }
       }},
      {"a jump out of the function stays",
       [](List& l) {
         // Label 900 is not defined in the list, so the jump's distance is 0 and it may not move.
         for (int k = 0; k < 3; ++k) {
           l.I(op::CLRF, static_cast<uint16_t>(0x40 + k));
           l.I(op::MOVWF, 0x30);
           l.Jump(op::GOTO_LABEL, 900);
         }
       }},
      {"a run entered in its middle from before stays",
       [](List& l) {
         // The GOTO in front reaches the label inside the first copy, which rules that copy out as
         // a run; the other two are then just a pair that occurs twice.
         const uint16_t mid = l.labels.NewLabel();
         l.Jump(op::GOTO_LABEL, mid);
         for (int k = 0; k < 3; ++k) {
           l.I(op::CLRF, static_cast<uint16_t>(0x40 + k));
           l.I(op::MOVLW, 1);
           if (k == 0) l.e.DefineMachineLabel(mid);
           l.I(op::MOVWF, 0x30);
         }
       }},
      {"a copy that follows a skip stays",
       [](List& l) {
         // Each MOVLW follows a TSTFSZ, so no run may start there: the skip would pass over the
         // whole call.
         for (int k = 0; k < 3; ++k) {
           l.I(op::TSTFSZ, static_cast<uint16_t>(0x50 + k));
           l.I(op::MOVLW, 1);
           l.I(op::MOVWF, 0x30);
         }
       }},
      {"a write to PCL stays",
       [](List& l) {
         for (int k = 0; k < 3; ++k) {
           l.I(op::CLRF, static_cast<uint16_t>(0x40 + k));
           l.I(op::MOVLW, 1);
           l.I(op::ADDWF_F, 0xFF9);
         }
       }},
  };
  for (const Case& c : cases) {
    List l;
    c.build(l);
    l.I(op::RETLW, 0);
    const std::vector<uint8_t> before = l.Ids();
    MachineOptimizer opt;
    opt.OptimizeMachineCode(l.e, 0, 16, kNoOutside);
    for (uint8_t id : l.Ids()) {
      EXPECT_NE(id, op::CALL_LABEL) << c.what;
      EXPECT_NE(id, op::RCALL) << c.what;
    }
    // These two cases are recognised by words in their description, so rewording either text also
    // changes which cases skip the comparison below.
    if (std::string(c.what).find("jump out") != std::string::npos ||
        std::string(c.what).find("middle") != std::string::npos) {
      continue;  // their GOTOs may become relative jumps
    }
    EXPECT_EQ(l.Ids(), before) << c.what;
  }
}

// One optimizer serves all three lists, as the recorded subroutines live in it. The second
// function holds the run only once, so a call there can come from the table alone.
TEST(Optimizer, LaterFunctionsReuseRecordedSubroutines) {
  MachineOptimizer opt;
  uint16_t sub = 0;
  {
    List l;
    for (int k = 0; k < 3; ++k) {
      l.I(op::MOVLW, static_cast<uint16_t>(0x40 + k));
      AddRun(l);
    }
    l.I(op::RETLW, 0);
    opt.OptimizeMachineCode(l.e, 0x000, 16, kNoOutside);
    ASSERT_EQ(opt.SharedSequenceCount(), 1u);
    sub = l.e.Record(2).Operand;
  }
  List second;
  second.I(op::CLRF, 0x60);
  AddRun(second);
  second.I(op::RETLW, 0);
  // The subroutine of the first function sits at word 0x10, far from 0x4000: a long CALL.
  opt.OptimizeMachineCode(second.e, 0x4000, 16,
                          [&](uint16_t lab) { return lab == sub ? 0x10u : MachineOptimizer::kNoAddress; });
  EXPECT_EQ(second.Ids(), (std::vector<uint8_t>{op::CLRF, op::CALL_LABEL, op::SECOND_WORD, op::RETLW}));
  EXPECT_EQ(second.e.Record(2).Operand, sub);

  // A discarded attempt's recordings are forgotten.
  List third;
  for (int k = 0; k < 3; ++k) {
    third.I(op::CLRF, static_cast<uint16_t>(0x70 + k));
    third.I(op::MOVLW, 9);
    third.I(op::IORWF_F, 0x23);
    third.I(op::DECF_F, 0x24);
    third.I(op::MOVWF, 0x25);
  }
  third.I(op::RETLW, 0);
  // This four-record run is new to the table, so the call records a second sequence; restoring
  // goes back to the one held when the call began.
  opt.OptimizeMachineCode(third.e, 0x100, 16, kNoOutside);
  EXPECT_EQ(opt.SharedSequenceCount(), 2u);
  opt.RestoreSharedSequences();
  EXPECT_EQ(opt.SharedSequenceCount(), 1u);
}

// Four instructions that occur three times in another function.
void AddOtherRun(List& l) {
  l.I(op::MOVLW, 9);
  l.I(op::IORWF_F, 0x23);
  l.I(op::DECF_F, 0x24);
  l.I(op::MOVWF, 0x25);
}

// A later function holding several copies of two recorded subroutines, side by side and
// apart: every copy becomes a call, found again after each earlier replacement moved the
// records behind it.
TEST(Optimizer, EveryCopyOfEveryRecordedSubroutineIsCalled) {
  MachineOptimizer opt;
  uint16_t sub_a = 0, sub_b = 0;
  {
    List l;
    for (int k = 0; k < 3; ++k) {
      l.I(op::MOVLW, static_cast<uint16_t>(0x40 + k));
      AddRun(l);
    }
    l.I(op::RETLW, 0);
    opt.OptimizeMachineCode(l.e, 0x000, 16, kNoOutside);
    sub_a = l.e.Record(2).Operand;
  }
  // Each function's list counts its own labels: the later ones start past the earlier ones'.
  {
    List l;
    while (l.labels.Peek() < 100) l.labels.NewLabel();
    for (int k = 0; k < 3; ++k) {
      l.I(op::CLRF, static_cast<uint16_t>(0x70 + k));
      AddOtherRun(l);
    }
    l.I(op::RETLW, 0);
    opt.OptimizeMachineCode(l.e, 0x100, 16, kNoOutside);
    sub_b = l.e.Record(2).Operand;
  }
  ASSERT_EQ(opt.SharedSequenceCount(), 2u);
  ASSERT_NE(sub_a, sub_b);

  List later;
  while (later.labels.Peek() < 200) later.labels.NewLabel();
  // The five-record run stands at records 1 and 11, the four-record one at 7 and 16. Both copies
  // of the first are replaced before the second is looked for, and by then 7 and 16 have become 4
  // and 10, which a stale index would miss.
  AddRun(later);
  later.I(op::CLRF, 0x60);
  AddOtherRun(later);
  AddRun(later);
  AddOtherRun(later);
  later.I(op::CLRF, 0x61);
  later.I(op::RETLW, 0);
  opt.OptimizeMachineCode(later.e, 0x4000, 16, [&](uint16_t lab) {
    return lab == sub_a ? 0x10u : lab == sub_b ? 0x120u : MachineOptimizer::kNoAddress;
  });
  // Two calls of each are too few to be worth a subroutine of their own.
  const uint8_t call = op::CALL_LABEL, word = op::SECOND_WORD;
  EXPECT_EQ(later.Ids(), (std::vector<uint8_t>{call, word, op::CLRF, call, word, call, word, call,
                                               word, op::CLRF, op::RETLW}));
  const std::vector<uint16_t> targets = {sub_a, sub_b, sub_a, sub_b};
  const std::vector<uint16_t> at = {1, 4, 6, 8};
  for (size_t k = 0; k < at.size(); ++k)
    EXPECT_EQ(later.e.Record(at[k]).Operand, targets[k]) << "call at record " << at[k];
}

// The same program, run in gpsim without the optimizer and with it at 9, 15 and 16: the RAM
// results agree and the optimized code is shorter.
void BuildProgram(test::BackendHarness& h, std::vector<test::Var>& vars) {
  using namespace ir;
  test::Var x = h.NewVar(kTypeByte, 0), sum = h.NewVar(kTypeWord, 0),
            count = h.NewVar(kTypeWord, 0), acc = h.NewVar(kTypeDWord, 0x01020304),
            other = h.NewVar(kTypeWord, 7);
  vars = {x, sum, count, acc, other};
  const uint16_t top = h.NewLabel(), yes = h.NewLabel(), no = h.NewLabel();
  h.Place(top);
  h.Add(kLess, NewOpNone(), x.op(), NewOpConst8(0x35));
  h.Add(kBitTest, NewOpNone(), NewOpLabel(no), NewOpLabel(yes), true);
  h.Place(yes);
  // The three equal rounds here, and three more behind the loop, give factoring repeated runs to
  // find.
  for (int k = 0; k < 3; ++k) {
    h.Add(kAdd, acc.op(), acc.op(), NewOpAddrTyped(x.address, kTypeByte));
    h.Add(kInc, count.op(), NewOpNone(), NewOpConst8(1));
    h.Add(kXor, other.op(), other.op(), sum.op());
  }
  h.Add(kAdd, sum.op(), sum.op(), NewOpAddrTyped(x.address, kTypeByte));
  h.Place(no);
  h.Add(kInc, NewOpAddrTyped(x.address, kTypeByte), NewOpNone(), NewOpConst8(1));
  h.Add(kTestZero, NewOpAddrTyped(x.address, kTypeByte), NewOpLabel(top), NewOpLabel(0));
  h.Place(h.NewLabel());
  for (int k = 0; k < 3; ++k) {
    h.Add(kAdd, acc.op(), acc.op(), other.op());
    h.Add(kInc, count.op(), NewOpNone(), NewOpConst8(1));
    h.Add(kXor, other.op(), other.op(), sum.op());
  }
}

TEST(OptimizerGpsim, LevelsAgreeWithUnoptimizedCode) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  std::map<uint32_t, uint8_t> reference;
  uint16_t reference_words = 0;
  // Level 0 has to come first, as it fills the reference the others are held against. Each level
  // gets a fresh harness and optimizer, so nothing recorded at one reaches the next.
  for (uint16_t level : {0, 9, 15, 16}) {
    test::BackendHarness h(5);
    std::vector<test::Var> vars;
    BuildProgram(h, vars);
    ASSERT_TRUE(h.Translate().ok());
    if (level > 0) {
      MachineOptimizer opt;
      opt.OptimizeMachineCode(h.Emitter(), 0, level, kNoOutside);
    }
    const uint16_t words = h.Emitter().Count();
    test::RunResult r = h.Run(vars);
    ASSERT_TRUE(r.ok) << "level " << level << ": " << r.error << "\n" << h.ListingText();
    if (level == 0) {
      reference = r.ram;
      reference_words = words;
      continue;
    }
    // Equal RAM would also result if the optimizer did nothing, so the code has to be shorter too
    // and, from level 15 on, contain a call.
    EXPECT_EQ(r.ram, reference) << "level " << level << "\n" << h.ListingText();
    EXPECT_LT(words, reference_words) << "level " << level;
    if (level >= 15) {
      bool has_call = false;
      for (uint16_t i = 1; i <= h.Emitter().Count(); ++i)
        has_call |= h.Emitter().Record(i).InstrId == op::RCALL ||
                    h.Emitter().Record(i).InstrId == op::CALL_LABEL;
      EXPECT_TRUE(has_call) << "level " << level << " factored nothing\n" << h.ListingText();
    }
  }
}

}  // namespace
}  // namespace jx::codegen
