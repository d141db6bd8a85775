// #USE RTOS and #TASK: options, task records, the @TASKINFO arrays they declare, the binding of
// tasks to function bodies, and the refusals with their details.
#include "compiler/builtins/rtos/jx_rtos_directives.h"

#include <gtest/gtest.h>

#include "compiler/builtins/registry/jx_device_builtins.h"
#include "compiler/builtins/services/jx_library_test_fixture.h"

namespace jx::builtins {
namespace {

using test::LibraryTest;

class RtosDirectives : public LibraryTest {
 protected:
  void SetUp() override { SelectPart("PIC18F452"); }
  void SelectPart(const std::string& part) {
    Select(part);
    RegisterDeviceBuiltins(*lib_, 1);
  }
  // "" when the directive is taken, else "<code>: <detail>".
  std::string Use(const std::string& options) {
    std::string text = "RTOS" + options;
    return Outcome([&] { DirectiveUse(*lib_, text, 1); });
  }
  std::string Task(const std::string& options) {
    std::string text = options;
    return Outcome([&] { ParseTask(*lib_, text); });
  }
  std::string Bind(uint16_t id) {
    return Outcome([&] { BindTaskFunction(*lib_, id); });
  }
  template <typename F>
  std::string Outcome(F run) {
    try {
      run();
    } catch (const fe::Ecerror& e) {
      return std::to_string(e.Code()) + ": " + e.what();
    }
    return "";
  }
  RtosOptions& Rtos() { return lib_->Use().rtos; }
  // The element count of a declared byte array; -1 when it was not declared.
  int ArraySize(const std::string& name) {
    auto it = declared_.find(name);
    return it == declared_.end() ? -1 : it->second.initial;
  }
};

TEST_F(RtosDirectives, UseRtosSetsTheOptionsAndRegistersTheBuiltins) {
  ASSERT_EQ(Use("(TIMER=2,MINOR_CYCLE=5MS,STATISTICS)"), "");
  EXPECT_TRUE(Rtos().used);
  EXPECT_EQ(Rtos().timer, 2);
  EXPECT_EQ(Rtos().minor_cycle, 50000u);
  EXPECT_FALSE(Rtos().minor_cycle_auto);
  EXPECT_TRUE(Rtos().statistics);
  for (const char* name : {"rtos_run", "rtos_yield", "rtos_enable", "rtos_disable", "rtos_terminate",
                           "rtos_wait", "rtos_signal", "rtos_msg_send", "rtos_msg_read",
                           "rtos_msg_poll", "rtos_await", "rtos_overrun", "rtos_stats"})
    EXPECT_TRUE(Registered(name)) << name;
  EXPECT_EQ(ArraySize("@CURRENT_TASK"), 1);
  EXPECT_EQ(declared_.count("@HNS_PER_TICK"), 1u);
  // Three distinct scheduler labels.
  EXPECT_NE(Rtos().task_return_label, Rtos().next_task_label);
  EXPECT_NE(Rtos().next_task_label, Rtos().exit_label);
  EXPECT_EQ(Use("(TIMER=1)"), "87: \"Only one USE RTOS allowed\"");
}

TEST_F(RtosDirectives, UseRtosWithoutOptionsTurnsTheRtosOff) {
  EXPECT_EQ(Use(""), "");
  EXPECT_FALSE(Rtos().used);
  EXPECT_FALSE(Registered("rtos_run"));
  EXPECT_TRUE(declared_.empty());
  // Defaults: timer 1, a minor cycle computed later, no statistics.
  ASSERT_EQ(Use("(TIMER=1)"), "");
  EXPECT_TRUE(Rtos().minor_cycle_auto);
  EXPECT_FALSE(Rtos().statistics);
  EXPECT_EQ(declared_.count("@HNS_PER_TICK"), 0u);
}

TEST_F(RtosDirectives, BadOptionsAreRefusedWithTheirWord) {
  const std::pair<const char*, const char*> cases[] = {
      {"(SPEED=3)", "87: \"SPEED\""},
      {"(TIMER)", "87: \"TIMER\""},
      {"(MINOR_CYCLE,TIMER=1)", "87: \"MINOR_CYCLE\""},
      {"(MINOR_CYCLE=0)", "87: MINOR_CYCLE must be above 0"},
      {"(MINOR_CYCLE=3MX)", "87: Expect S,MS,US or NS"},
      {"(TIMER=X)", "87: Not a number: X"},
  };
  for (const auto& [options, error] : cases) {
    SelectPart("PIC18F452");
    EXPECT_EQ(Use(options), error) << options;
  }
  // A refused MINOR_CYCLE leaves the minor cycle to the rates: the next #TASK divides by it.
  SelectPart("PIC18F452");
  EXPECT_NE(Use("(MINOR_CYCLE=0)"), "");
  EXPECT_TRUE(Rtos().minor_cycle_auto);
  EXPECT_EQ(Task("RATE=20MS)"), "");
}

TEST_F(RtosDirectives, TasksTakeTheirOptionsAndDeclareTheirArrays) {
  EXPECT_EQ(Task("RATE=10MS)"), "87: \"#USE RTOS must appear before #TASK\"");
  ASSERT_EQ(Use("(TIMER=0)"), "");
  ASSERT_EQ(Task("RATE=3MS,MAX=500US,QUEUE=4)"), "");
  const RtosTask& t = Rtos().Task(1);
  EXPECT_EQ(t.rate, 30000u);
  EXPECT_FALSE(t.rate_default);
  EXPECT_EQ(t.max, 5000u);
  EXPECT_EQ(t.queue, 4);
  EXPECT_EQ(t.function_id, kUnboundTask);
  // 16K words of program memory, no statistics: 7 bytes and the queue with its two indexes.
  EXPECT_EQ(ArraySize("@TASKINFO1_2_2_0_6"), 13);
  // FIRST_CYCLE takes a time and leaves the placement to the schedule.
  ASSERT_EQ(Task("FIRST_CYCLE=20MS,RATE=5MS)"), "");
  EXPECT_EQ(Rtos().Task(2).rate, 50000u);
  EXPECT_EQ(Rtos().Task(2).first_cycle, 0);
  ASSERT_EQ(Task(")"), "87: \"\"");
  EXPECT_EQ(Rtos().TaskCount(), 3);  // a failed #TASK stays counted, with its array
  EXPECT_EQ(ArraySize("@TASKINFO3_2_2_0_0"), 7);
}

TEST_F(RtosDirectives, TaskOptionsAreCheckedAgainstAGivenMinorCycle) {
  const std::pair<const char*, const char*> cases[] = {
      {"RATE=3MS)", "87: RATE must be multiple of MINOR_CYCLE"},
      {"RATE=1MS)", "87: RATE less than MINOR_CYCLE"},
      {"RATE=4MS,MAX=3MS)", "87: MAX more than MINOR_CYCLE"},
      {"RATE=4MS,MAX=2MS)", ""},
      {"QUEUE=256)", "87: Queue size is over 255"},
      {"PERIOD=4MS)", "87: \"PERIOD\""},
      {"RATE)", "87: \"RATE\""},
  };
  for (const auto& [options, error] : cases) {
    SelectPart("PIC18F452");
    ASSERT_EQ(Use("(MINOR_CYCLE=2MS)"), "");
    EXPECT_EQ(Task(options), error) << options;
  }
  // Without MINOR_CYCLE the minor cycle follows the rates later; a rate of 0 never fits.
  SelectPart("PIC18F452");
  ASSERT_EQ(Use("(TIMER=1)"), "");
  EXPECT_EQ(Task("RATE=3MS)"), "");
  EXPECT_EQ(Task("RATE=0)"), "87: RATE must be above 0");
}

TEST_F(RtosDirectives, ArraysFollowTheProgramMemoryStatisticsAndQueue) {
  SelectPart("PIC18F8722");  // 64K words: 3-byte resume addresses
  ASSERT_EQ(Use("(STATISTICS)"), "");
  ASSERT_EQ(Task("RATE=10MS)"), "");
  EXPECT_EQ(ArraySize("@TASKINFO1_2_3_8_0"), 16);
  ASSERT_EQ(Task("RATE=10MS,QUEUE=200)"), "");
  EXPECT_EQ(ArraySize("@TASKINFO2_2_3_8_202"), 218);
  // A queue whose array would pass 255 bytes is refused; the task keeps an array without it.
  EXPECT_EQ(Task("QUEUE=250)"), "87: Queue too large: the task's data would take 268 bytes (at most 255)");
  EXPECT_EQ(Rtos().Task(3).queue, 0);
  EXPECT_EQ(ArraySize("@TASKINFO3_2_3_8_0"), 16);
}

TEST_F(RtosDirectives, NoMoreTasksThanTheTaskTableHolds) {
  ASSERT_EQ(Use("(TIMER=1)"), "");
  for (uint16_t n = 1; n <= kMaxTasks; ++n) ASSERT_EQ(Task("RATE=1MS)"), "") << n;
  EXPECT_EQ(Task("RATE=1MS)"), "87: Too many tasks: at most 128");
  EXPECT_EQ(Rtos().TaskCount(), kMaxTasks);
}

TEST_F(RtosDirectives, TasksBindToTheNextFunctionBodies) {
  ASSERT_EQ(Use("(TIMER=1)"), "");
  ASSERT_EQ(Task("RATE=1MS)"), "");
  ASSERT_EQ(Task("RATE=2MS)"), "");
  // Two #TASK lines before two definitions: in order.
  EXPECT_EQ(Bind(500), "");
  EXPECT_EQ(Rtos().current_task, 1);
  EXPECT_EQ(Bind(0), "");
  EXPECT_EQ(Rtos().current_task, 0);
  EXPECT_EQ(Bind(501), "");
  EXPECT_EQ(Rtos().current_task, 2);
  EXPECT_EQ(Bind(0), "");
  // An ordinary function is no task; a task function compiled again is its task again.
  EXPECT_EQ(Bind(502), "");
  EXPECT_EQ(Rtos().current_task, 0);
  EXPECT_EQ(Bind(501), "");
  EXPECT_EQ(Rtos().current_task, 2);
  EXPECT_EQ(Bind(0), "");
  EXPECT_EQ(TaskFunctionId(Rtos(), 1), 500);
  EXPECT_EQ(TaskOfFunction(Rtos(), 501), 2);
  EXPECT_EQ(TaskOfFunction(Rtos(), 502), 0);
  EXPECT_EQ(NextUnboundTask(Rtos()), 2);
  // A pending #TASK before a function that already has one.
  ASSERT_EQ(Task("RATE=4MS)"), "");
  EXPECT_EQ(Bind(500), "57: #task has already been used on this function");
  // A prototype takes the pending task (offered with its name, then abandoned with 65535).
  EXPECT_EQ(Bind(503), "");
  EXPECT_EQ(Bind(kUnboundTask), "");
  EXPECT_EQ(Rtos().current_task, 0);
  EXPECT_EQ(TaskFunctionId(Rtos(), 3), 503);
  EXPECT_EQ(Bind(503), "");  // its definition
  EXPECT_EQ(Rtos().current_task, 3);
}

// The 12-bit parts' timer 0 has no overflow flag: RTOS_OVERRUN does not exist there.
TEST_F(RtosDirectives, TheTwelveBitBuildHasTheRtosWithoutOverrun) {
  Select("PIC12F508", JxbTraits());
  RegisterDeviceBuiltins(*lib_, 1);
  EXPECT_EQ(Use("(TIMER=0)"), "");
  EXPECT_TRUE(Registered("rtos_run"));
  EXPECT_TRUE(Registered("rtos_stats"));
  EXPECT_FALSE(Registered("rtos_overrun"));
}

TEST_F(RtosDirectives, DeviceSelectionStartsWithoutRtos) {
  ASSERT_EQ(Use("(TIMER=1)"), "");
  ASSERT_EQ(Task("RATE=1MS)"), "");
  RegisterDeviceBuiltins(*lib_, 9);
  EXPECT_FALSE(Rtos().used);
  EXPECT_EQ(Rtos().TaskCount(), 0);
  EXPECT_FALSE(Registered("rtos_run"));
}

}  // namespace
}  // namespace jx::builtins
