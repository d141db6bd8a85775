// The records of the task built-ins, the timer choice of RTOS_RUN, and the refusals of both.
#include "compiler/builtins/rtos/jx_rtos_builtins.h"

#include <tuple>

#include <gtest/gtest.h>

#include "compiler/builtins/registry/jx_device_builtins.h"
#include "compiler/builtins/rtos/jx_rtos_directives.h"
#include "compiler/builtins/rtos/jx_rtos_scheduler.h"
#include "compiler/builtins/services/jx_library_test_fixture.h"

namespace jx::builtins {
namespace {

using namespace jx::ir;
using test::LibraryTest;
using test::Lines;

// The scheduler's labels in these records.
constexpr uint16_t kReturn = 700, kNext = 701, kExit = 702;

class RtosBuiltins : public LibraryTest {
 protected:
  void SetUp() override { Start("RTOS(TIMER=1,STATISTICS)"); }
  // Task 1 (TASK_A, queue of 4) and task 2 (TASK_B, queue of 5) after USE; TASK_A's body is
  // being compiled.
  void Start(const std::string& use) {
    Select("PIC18F452");
    RegisterDeviceBuiltins(*lib_, 1);
    std::string text = use;
    DirectiveUse(*lib_, text, 1);
    std::string t1 = "RATE=10MS,QUEUE=4)", t2 = "RATE=20MS,QUEUE=5)", t3 = "RATE=20MS)";
    ParseTask(*lib_, t1);
    ParseTask(*lib_, t2);
    ParseTask(*lib_, t3);
    a_ = NewOpLabel(ctx_->names.InternName("TASK_A"));
    b_ = NewOpLabel(ctx_->names.InternName("TASK_B"));
    c_ = NewOpLabel(ctx_->names.InternName("TASK_C"));
    BindTaskFunction(*lib_, static_cast<uint16_t>(a_.Value));
    BindTaskFunction(*lib_, kUnboundTask);
    BindTaskFunction(*lib_, static_cast<uint16_t>(b_.Value));
    BindTaskFunction(*lib_, kUnboundTask);
    BindTaskFunction(*lib_, static_cast<uint16_t>(c_.Value));
    BindTaskFunction(*lib_, kUnboundTask);
    BindTaskFunction(*lib_, static_cast<uint16_t>(a_.Value));
    RtosOptions& rtos = lib_->Use().rtos;
    rtos.task_return_label = kReturn;
    rtos.next_task_label = kNext;
    rtos.exit_label = kExit;
  }
  uint16_t Info(uint16_t task) const { return static_cast<uint16_t>(lib_->Use().rtos.Task(task).task_info); }
  OPERAND a_, b_, c_;
  const OPERAND s_ = NewOpVarTyped(5, kTypeByte);
};

TEST_F(RtosBuiltins, YieldSavesTheResumeLabelAndReturnsToTheScheduler) {
  ASSERT_EQ(Info(1), 902);  // after @CURRENT_TASK and @HNS_PER_TICK
  EXPECT_EQ(Run(BuiltinRtosYield, {}),
            (Lines{"MOVPLW L1", "MOVE v902+5 <- W", "MOVPHW L1", "MOVE v902+6 <- W", "GOTO L700",
                   "L1: WORD2", "CGEN 5 255", "NOP W"}));
  EXPECT_EQ(Run(BuiltinRtosTerminate, {}), (Lines{"GOTO L702", "NOP W"}));
}

TEST_F(RtosBuiltins, EnableAndDisableNameATask) {
  EXPECT_EQ(Run(BuiltinRtosEnable, {b_}), (Lines{"BIT AND v903, v903, #127", "NOP W"}));
  EXPECT_EQ(Run(BuiltinRtosDisable, {a_}), (Lines{"BIT OR v902, v902, #128", "NOP W"}));
  EXPECT_EQ(Run(BuiltinRtosEnable, {a_, b_}), (Lines{"error 49: "}));
  EXPECT_EQ(Run(BuiltinRtosDisable, {}), (Lines{"error 49: "}));
  EXPECT_EQ(Run(BuiltinRtosEnable, {NewOpLabel(ctx_->names.InternName("MAIN"))}), (Lines{"error 44: "}));
  EXPECT_EQ(Run(BuiltinRtosEnable, {s_}), (Lines{"error 44: "}));
}

TEST_F(RtosBuiltins, WaitSignalAndAwait) {
  EXPECT_EQ(Run(BuiltinRtosWait, {s_}),
            (Lines{"MOVPLW L3", "MOVE v902+5 <- W", "MOVPHW L3", "MOVE v902+6 <- W", "L3: WORD2",
                   "CGEN 5 255", "<= W, v5, #0", "BIT TEST W, L1, L2", "L2: BIT OR v902, v902, #1",
                   "GOTO L701", "L1: DEC v5, v5", "BIT AND v902, v902, #254", "NOP W"}));
  EXPECT_EQ(Run(BuiltinRtosWait, {NewOpVarTyped(5, kTypeSByte)})[6], "<= (signed) W, v5:9, #0");
  EXPECT_EQ(Run(BuiltinRtosSignal, {s_}), (Lines{"INC v5, v5", "NOP W"}));
  EXPECT_EQ(Run(BuiltinRtosWait, {NewOpConst8(1)}), (Lines{"error 41: "}));
  EXPECT_EQ(Run(BuiltinRtosSignal, {NewOpDyn8(2)}), (Lines{"error 41: "}));

  // The resume label goes in front of the condition's code, which stands in the list already.
  Restart();
  EmitBinaryOp(list_, kLess, NewOpW(), s_, NewOpConst8(3));
  std::vector<OPERAND> args(kMaxArguments + 1);
  args[1] = NewOpW();
  BuiltinRtosAwait(*lib_, list_, BuiltinArgs(args, 1), 0);
  EXPECT_EQ(test::Text(list_),
            (Lines{"L3: WORD2", "CGEN 5 255", "< W, v5, #3", "MOVPLW L3", "MOVE v902+5 <- W",
                   "MOVPHW L3", "MOVE v902+6 <- W", "BSF v902.3", "== W, W, #0", "BIT TEST W, L1, L2",
                   "L2: WORD2", "GOTO L701", "L1: BCF v902.3", "NOP W"}));
}

TEST_F(RtosBuiltins, MessagesThroughTheQueues) {
  // Queue of 4 bytes (a mask wraps the index) at offset 15 (7 bytes, 8 of statistics).
  EXPECT_EQ(Run(BuiltinRtosMsgSend, {a_, s_}),
            (Lines{"ADD 0xFE9:Word, &v902+17:ptr, v902+15", "INCF,W v902+15", "BIT AND W, W, #3",
                   "MOVE 0x1001 <- W", "== W, 0x1001, v902+16", "BIT TEST W, L1, L2", "L2: MOVE W <- #0",
                   "GOTO L3", "L1: MOVE v902+15 <- 0x1001", "MOVE 0xFEF <- v5", "MOVE W <- #1",
                   "L3: WORD2", "NOP W"}));
  // Queue of 5 bytes: a compare wraps the index.
  EXPECT_EQ(Run(BuiltinRtosMsgSend, {b_, NewOpConst8(9)}),
            (Lines{"ADD 0xFE9:Word, &v903+17:ptr, v903+15", "INCF,W v903+15", "MOVE 0x1001 <- W",
                   "== W, 0x1001, #5", "BIT TEST W, L4, L5", "L5: MOVE 0x1001 <- #0",
                   "L4: MOVE W <- 0x1001", "== W, 0x1001, v903+16", "BIT TEST W, L1, L2",
                   "L2: MOVE W <- #0", "GOTO L3", "L1: MOVE v903+15 <- 0x1001", "MOVE 0xFEF <- #9",
                   "MOVE W <- #1", "L3: WORD2", "NOP W"}));
  // An empty queue blocks the reading task until a byte is there.
  EXPECT_EQ(Run(BuiltinRtosMsgRead, {}),
            (Lines{"L3: WORD2", "CGEN 5 255", "== W, v902+15, v902+16", "BIT TEST W, L1, L2",
                   "L2: BSF v902.3", "MOVPLW L3", "MOVE v902+5 <- W", "MOVPHW L3", "MOVE v902+6 <- W",
                   "GOTO L701", "L1: BCF v902.3", "ADD 0xFE9:Word, &v902+17:ptr, v902+16",
                   "MOVE 0x1002 <- 0xFEF", "INCF,F v902+16", "BIT AND v902+16, v902+16, #3",
                   "MOVE W <- 0x1002", "NOP W"}));
  EXPECT_EQ(Run(BuiltinRtosMsgPoll, {}),
            (Lines{"< W, v902+15, v902+16", "BIT TEST W, L1, L2", "L1: SUB W, v902+15, v902+16",
                   "GOTO L3", "L2: SUB W, #4, v902+16", "ADD W, W, v902+15", "L3: WORD2", "NOP W"}));
  EXPECT_EQ(Run(BuiltinRtosMsgSend, {c_, s_}), (Lines{"error 87: Message Queue not defined for this task"}));
  EXPECT_EQ(Run(BuiltinRtosMsgSend, {a_}), (Lines{"error 95: Argument 2 missing"}));
  EXPECT_EQ(Run(BuiltinRtosMsgSend, {a_, s_, s_}), (Lines{"error 49: "}));
  EXPECT_EQ(Run(BuiltinRtosMsgSend, {s_, s_}), (Lines{"error 44: "}));
}

TEST_F(RtosBuiltins, TaskBuiltinsNeedATaskFunction) {
  BindTaskFunction(*lib_, 0);  // TASK_A's body ends
  for (BuiltinHandler handler : {BuiltinRtosYield, BuiltinRtosMsgRead, BuiltinRtosMsgPoll})
    EXPECT_EQ(Run(handler, {}), (Lines{"error 131: "}));
  EXPECT_EQ(Run(BuiltinRtosWait, {s_}), (Lines{"error 131: "}));
  EXPECT_EQ(Run(BuiltinRtosAwait, {s_}), (Lines{"error 131: "}));
  // Task C has no queue to read.
  BindTaskFunction(*lib_, static_cast<uint16_t>(c_.Value));
  EXPECT_EQ(Run(BuiltinRtosMsgRead, {}), (Lines{"error 87: Message Queue not defined for this task"}));
  EXPECT_EQ(Run(BuiltinRtosMsgPoll, {}), (Lines{"error 87: Message Queue not defined for this task"}));
}

TEST_F(RtosBuiltins, OverrunAndStatistics) {
  EXPECT_EQ(Run(BuiltinRtosOverrun, {b_}),
            (Lines{"MOVLW #0", "BTFSC v903.4", "MOVLW #1", "BCF v903.4", "NOP W"}));
  EXPECT_EQ(Run(BuiltinRtosOverrun, {}),
            (Lines{"MOVE 0x1001 <- #0", "BIT OR 0x1001, v902, 0x1001", "BIT OR 0x1001, v903, 0x1001",
                   "BIT OR 0x1001, v904, 0x1001", "MOVLW #0", "BTFSC 0x1001.4", "MOVLW #1", "NOP W"}));
  // Ten bytes into the variable: the eight of statistics, then the 100-ns units per tick.
  uint8_t status = fe::kNoError;
  const uint16_t id = ctx_->ids.DeclareIdentifier(ctx_->names.InternName("STATS"), fe::kKindVar, kTypeByte, 0,
                                                  status, 80, fe::Bit(fe::at::kArray));
  ASSERT_EQ(status, fe::kNoError);
  ctx_->ids.Rec(id).Entries = 10;
  const std::string v = "v" + std::to_string(id);
  EXPECT_EQ(Run(BuiltinRtosStats, {a_, NewOpVarTyped(id, kTypeByte)}),
            (Lines{"MOVE " + v + " <- v902+7", "MOVE " + v + "+8:Word <- v901:Word", "NOP W"}));
  EXPECT_EQ(list_[1].Src2.Kind, kOpConst);  // a copy of 8 bytes
  EXPECT_EQ(list_[1].Src2.Value, 8u);
  EXPECT_EQ(Run(BuiltinRtosStats, {a_, s_}).front().substr(0, 10), "error 95: ");
  EXPECT_EQ(Run(BuiltinRtosStats, {a_, NewOpConst8(0)}), (Lines{"error 41: "}));
  EXPECT_EQ(Run(BuiltinRtosStats, {s_, NewOpVarTyped(id, kTypeByte)}), (Lines{"error 44: "}));
  // Without STATISTICS.
  Start("RTOS(TIMER=1)");
  EXPECT_EQ(Run(BuiltinRtosOverrun, {}), (Lines{"error 88: requires statistics mode"}));
  EXPECT_EQ(Run(BuiltinRtosStats, {a_, s_}), (Lines{"error 88: requires statistics mode"}));
}

TEST(RtosTimer, TheTimerFollowsTheMinorCycleAndTheClock) {
  // 20 MHz, timer 1, 20 ms: one timer range per cycle, prescale 2.
  RtosTimerSetup t = ChooseRtosTimer(1, 200000, 20000000, true);
  EXPECT_EQ(t.prescale, 2u);
  EXPECT_EQ(t.mode, 0x95u);
  EXPECT_EQ(t.reload, 15536);
  // Timer 0 of the 16-bit core, 100 ms at 4 MHz: 100,000 cycles, prescale 2.
  t = ChooseRtosTimer(0, 1000000, 4000000, true);
  EXPECT_EQ(t.prescale, 2u);
  EXPECT_EQ(t.mode, 0u);
  EXPECT_EQ(t.reload, 65536 - 50000);
  // 40 MHz, 100 ms: 1,000,000 cycles, prescale 16.
  t = ChooseRtosTimer(0, 1000000, 40000000, true);
  EXPECT_EQ(t.prescale, 16u);
  EXPECT_EQ(t.mode, 3u);
  EXPECT_EQ(t.reload, 65536 - 62500);
  // Timer 2: the period register holds one less than the ticks per cycle.
  t = ChooseRtosTimer(2, 10000, 4000000, true);  // 1 ms: 1,000 cycles
  EXPECT_EQ(t.prescale, 4u);
  EXPECT_EQ(t.mode, 5u);
  EXPECT_EQ(t.period, 249);
  // A clock that does not divide 40 MHz: 32 MHz gives 8,000 cycles per ms.
  t = ChooseRtosTimer(3, 200000, 32000000, true);  // 20 ms: 160,000 cycles
  EXPECT_EQ(t.prescale, 4u);
  EXPECT_EQ(t.reload, 65536 - 40000);
  // The 14-bit core's timer 0 has 8 bits.
  t = ChooseRtosTimer(0, 10000, 4000000, false);  // 1,000 cycles
  EXPECT_EQ(t.prescale, 4u);
  EXPECT_EQ(t.mode, 1u);
  EXPECT_EQ(t.reload, 256 - 250);
  // The 12-bit core's timer 0, 10 ms at 4 MHz: 10,000 cycles, 39 timer ranges, prescale 64.
  t = ChooseRtosTimer(0, 100000, 4000000, false);
  EXPECT_EQ(t.prescale, 64u);
  EXPECT_EQ(t.mode, 5u);
  EXPECT_EQ(t.ticks, 156u);
  // No timer: nothing to set up.
  EXPECT_EQ(ChooseRtosTimer(4, 10000, 0, true).timer, 0xFF);

  const std::tuple<uint8_t, uint32_t, uint32_t, const char*> refused[] = {
      {1, 100000, 20000000, "Minor cycle too short for this timer"},  // 10 ms at 20 MHz
      {2, 100000, 4000000, "Minor cycle too long for this timer"},    // 625 ticks of 16
      {1, 5000000, 40000000, "Minor cycle too long for this timer"},  // 0.5 s
      {1, 200000, 0, "No #USE DELAY before RTOS_RUN"},
  };
  for (const auto& [timer, minor, clock, detail] : refused) {
    try {
      ChooseRtosTimer(timer, minor, clock, true);
      ADD_FAILURE() << detail;
    } catch (const fe::Ecerror& e) {
      EXPECT_EQ(e.Code(), 87);
      EXPECT_STREQ(e.what(), detail);
    }
  }
}

}  // namespace
}  // namespace jx::builtins
