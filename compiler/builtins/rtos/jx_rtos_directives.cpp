/*
 * Fills the RTOS state in the library from directive text and keeps its task list matched to
 * function bodies. ParseUseRtos resets that state, then allots the scheduler labels, @CURRENT_TASK
 * and the built-ins. Each ParseTask appends a record and declares its array, whose size depends on
 * the part, on STATISTICS and on the queue, so #USE RTOS has to come first. BindTaskFunction later
 * gives pending records to functions in directive order and sets current_task while a task's body
 * is compiled.
 */
#include "compiler/builtins/rtos/jx_rtos_directives.h"

#include <algorithm>

#include "compiler/builtins/rtos/jx_rtos_builtins.h"
#include "compiler/builtins/services/jx_option_scanner.h"
#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/builtins/services/jx_builtin_errors.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

namespace {

// The 16-bit core addresses program memory by byte, so 32768 words end at byte address 0xFFFF, the
// last that fits 2 bytes.
constexpr uint32_t kLongResumeWords = 32768;

std::string Quoted(const std::string& word) { return "\"" + word + "\""; }

void RegisterRtosBuiltins(BuiltinLibrary& lib) {
  lib.RegisterBuiltin(BuiltinRtosRun, "RTOS_RUN", 0);
  lib.RegisterBuiltin(BuiltinRtosYield, "RTOS_YIELD", 0);
  lib.RegisterBuiltin(BuiltinRtosEnable, "RTOS_ENABLE", kArityAny);
  lib.RegisterBuiltin(BuiltinRtosDisable, "RTOS_DISABLE", kArityAny);
  lib.RegisterBuiltin(BuiltinRtosTerminate, "RTOS_TERMINATE", 0);
  lib.RegisterBuiltin(BuiltinRtosWait, "RTOS_WAIT", 1);
  lib.RegisterBuiltin(BuiltinRtosSignal, "RTOS_SIGNAL", 1);
  lib.RegisterBuiltin(BuiltinRtosMsgSend, "RTOS_MSG_SEND", kArityAny);
  lib.RegisterBuiltin(BuiltinRtosMsgRead, "RTOS_MSG_READ", 0);
  lib.RegisterBuiltin(BuiltinRtosMsgPoll, "RTOS_MSG_POLL", 0);
  lib.RegisterBuiltin(BuiltinRtosAwait, "RTOS_AWAIT", 1);
  // The 12-bit parts' timer 0 has no overflow flag to tell an overrun by.
  if (lib.Core().traits->build != CoreBuild::kJxb)
    lib.RegisterBuiltin(BuiltinRtosOverrun, "RTOS_OVERRUN", kArityAny);
  lib.RegisterBuiltin(BuiltinRtosStats, "RTOS_STATS", kArityAny);
}

// Gives 0 when the host set no declaration hook.
uint16_t DeclareByteArray(BuiltinLibrary& lib, const std::string& name, uint16_t count) {
  const auto& declare = lib.Hooks().declare_byte_array;
  return declare ? declare(name, count) : 0;
}

// Declares task N's @TASKINFO array; a queue that would not fit a 255-byte array is refused
// (and dropped, so the task keeps an array).
void DeclareTaskInfo(BuiltinLibrary& lib, uint16_t n) {
  RtosTask& task = lib.Use().rtos.Task(n);
  TaskInfoLayout layout = LayoutOf(lib, n);
  const uint32_t size = layout.Size();
  if (size > 255) {
    // Cleared in the record as well as in the local layout, because LayoutOf reads the record
    // again later and must agree with the array declared here. With 3-byte addresses and
    // statistics, QUEUE=250 needs 268 bytes; without the queue 16 remain. The array is declared
    // before the refusal throws.
    task.queue = 0;
    layout.queue = 0;
    task.task_info = DeclareByteArray(lib, layout.Name(n), static_cast<uint16_t>(layout.Size()));
    RefuseUseValue("Queue too large: the task's data would take " + std::to_string(size) +
           " bytes (at most 255)");
  }
  task.task_info = DeclareByteArray(lib, layout.Name(n), static_cast<uint16_t>(size));
}

}  // namespace

bool LongResumeAddress(const BuiltinLibrary& lib) {
  return lib.Core().pic18 && lib.Model().GetRomSize() > kLongResumeWords;
}

TaskInfoLayout LayoutOf(const BuiltinLibrary& lib, uint16_t task) {
  const RtosOptions& rtos = lib.Use().rtos;
  TaskInfoLayout layout;
  layout.long_address = LongResumeAddress(lib);
  layout.statistics = rtos.statistics;
  // A task number outside 1..TaskCount gets a layout with the default queue instead of an
  // out-of-range read.
  if (task >= 1 && task <= rtos.TaskCount()) layout.queue = rtos.Task(task).queue;
  return layout;
}

// Stops at ")" or the end of the text.
void ParseTaskOptions(const RtosOptions& rtos, RtosTask& task, std::string& text) {
  // After an assigned option the delimiter is still '=', so the loop then ends on the emptied
  // text, not on the ')' test.
  while (!text.empty()) {
    char delimiter = 0;
    std::string word;
    NextOptionWord(text, "=,)", delimiter, word);
    const bool assigned = delimiter == '=';
    if (word == "RATE" && assigned) {
      task.rate = ParseOptionTime(text);
      task.rate_default = false;
      // Times count in 100 ns units: with MINOR_CYCLE=2MS (20000), RATE=3MS (30000) leaves a
      // remainder of 10000 and is refused. The test for a minor cycle above 0 also guards the
      // modulo.
      if (!rtos.minor_cycle_auto && rtos.minor_cycle > 0) {
        if (task.rate < rtos.minor_cycle) RefuseUseValue("RATE less than MINOR_CYCLE");
        if (task.rate % rtos.minor_cycle != 0)
          RefuseUseValue("RATE must be multiple of MINOR_CYCLE");
      }
      // Reached with a zero rate only when no minor cycle was given; otherwise the comparison
      // above has already refused it.
      if (task.rate == 0) RefuseUseValue("RATE must be above 0");
    } else if (word == "MAX" && assigned) {
      task.max = ParseOptionTime(text);
      task.max_default = false;
      if (!rtos.minor_cycle_auto && task.max > rtos.minor_cycle)
        RefuseUseValue("MAX more than MINOR_CYCLE");
    } else if (word == "FIRST_CYCLE" && assigned) {
      // The schedule places every task itself; the time is read so that the options after it
      // are read as options.
      (void)ParseOptionTime(text);
    } else if (word == "QUEUE" && assigned) {
      // Checked at full width, since narrowing first would turn 65540 into 4.
      const uint32_t queue = ParseOptionNumber(text, ",)");
      if (queue > 255) RefuseUseValue("Queue size is over 255");
      task.queue = static_cast<uint16_t>(queue);
    } else {
      // Also catches a known option without its '=', such as "RATE)".
      RefuseUseValue(Quoted(word));
    }
    if (delimiter == ')') break;
  }
}

void ParseRtosOptions(RtosOptions& rtos, std::string& text) {
  for (;;) {
    char delimiter = 0;
    std::string word;
    NextOptionWord(text, "=,)", delimiter, word);
    const bool assigned = delimiter == '=';
    // The value is capped before it is narrowed: 256 cast directly to a byte would become 0 and
    // select timer 0.
    if (word == "TIMER" && assigned) {
      // Any value is taken; 0..3 name a timer, anything above means none.
      rtos.timer = static_cast<uint8_t>(std::min<uint32_t>(ParseOptionNumber(text, ",)"), 255));
    } else if (word == "MINOR_CYCLE" && assigned) {
      // A refused value leaves the minor cycle to the rates (later #TASK lines divide by it).
      const uint32_t minor_cycle = ParseOptionTime(text);
      if (minor_cycle == 0) RefuseUseValue("MINOR_CYCLE must be above 0");
      rtos.minor_cycle = minor_cycle;
      rtos.minor_cycle_auto = false;
    } else if (word == "STATISTICS") {
      rtos.statistics = true;
    } else {
      RefuseUseValue(Quoted(word));
    }
    if (delimiter == ')' || text.empty()) break;
  }
}

void ParseUseRtos(BuiltinLibrary& lib, std::string& text) {
  RtosOptions& rtos = lib.Use().rtos;
  if (text.empty()) {
    rtos.used = false;
    return;
  }
  if (rtos.used) RefuseUseValue(Quoted("Only one USE RTOS allowed"));
  rtos = RtosOptions{};
  // Set ahead of the option parsing, so that after a refused option the following #TASK lines are
  // still accepted.
  rtos.used = true;
  ParseRtosOptions(rtos, text);
  rtos.task_return_label = lib.NewLabel();
  rtos.next_task_label = lib.NewLabel();
  rtos.exit_label = lib.NewLabel();
  rtos.current_task_var = DeclareByteArray(lib, "@CURRENT_TASK", 1);
  RegisterRtosBuiltins(lib);
  if (rtos.statistics && lib.Hooks().declare_internal_variable)
    rtos.hns_per_tick_var =
        lib.Hooks().declare_internal_variable(lib.InternName("@HNS_PER_TICK"), 3, ir::kTypeWord);
}

void ParseTask(BuiltinLibrary& lib, std::string& text) {
  RtosOptions& rtos = lib.Use().rtos;
  if (!rtos.used) RefuseUseValue(Quoted("#USE RTOS must appear before #TASK"));
  // Tested before the append, so a refused 129th task leaves the count at 128.
  if (rtos.TaskCount() >= kMaxTasks)
    RefuseUseValue("Too many tasks: at most " + std::to_string(kMaxTasks));
  rtos.tasks.emplace_back();
  // Task numbers start at 1, so the count after the append is the new task's number.
  const uint16_t n = rtos.TaskCount();
  try {
    ParseTaskOptions(rtos, rtos.Task(n), text);
  } catch (const jx::fe::Ecerror&) {
    // The task stays counted with what was read; it still gets its array.
    DeclareTaskInfo(lib, n);
    throw;
  }
  DeclareTaskInfo(lib, n);
}

void BindTaskFunction(BuiltinLibrary& lib, uint16_t function_id) {
  RtosOptions& rtos = lib.Use().rtos;
  // Ends a prototype without appending end-of-task code. The function id stays in the task record,
  // so the later definition finds its task again.
  if (function_id == kUnboundTask) {
    rtos.current_task = 0;
    return;
  }
  if (function_id == 0) {
    // Runs while current_task still names the task being closed.
    if (rtos.current_task > 0) EndTaskFunction(lib);
    rtos.current_task = 0;
    return;
  }
  uint16_t found = 0;
  for (uint16_t t = 1; t <= rtos.TaskCount(); ++t)
    if (rtos.Task(t).function_id == function_id) found = t;
  // Looking at the last task is enough: binding takes the lowest unbound number first, so if any
  // task is pending, the last one is.
  if (rtos.TaskCount() > 0 && rtos.Task(rtos.TaskCount()).function_id == kUnboundTask) {
    // Thrown before anything is changed, so the #TASK stays pending for the next function.
    if (found > 0)
      throw jx::fe::Ecerror(kErrDuplicateFunction, "#task has already been used on this function");
    rtos.current_task = NextUnboundTask(rtos);
    rtos.Task(rtos.current_task).function_id = function_id;
  } else if (found > 0) {
    // A task function met again, for instance its definition after a prototype, resumes its own
    // number. An ordinary function matches neither branch and leaves current_task as it was, 0
    // after the previous body ended.
    rtos.current_task = found;
  }
}

uint16_t NextUnboundTask(const RtosOptions& rtos) {
  for (uint16_t t = 1; t <= rtos.TaskCount(); ++t)
    if (rtos.Task(t).function_id == kUnboundTask) return t;
  // This result does not tell "all bound" from "last one pending", so BindTaskFunction checks for
  // a pending task before calling.
  return rtos.TaskCount();
}

uint16_t TaskFunctionId(const RtosOptions& rtos, uint16_t task) {
  return task >= 1 && task <= rtos.TaskCount() ? rtos.Task(task).function_id : 0;
}

// Unlike NextUnboundTask, a failed search gives 0, which is no valid task number.
uint16_t TaskOfFunction(const RtosOptions& rtos, uint16_t function_id) {
  for (uint16_t t = 1; t <= rtos.TaskCount(); ++t)
    if (rtos.Task(t).function_id == function_id) return t;
  return 0;
}

}  // namespace jx::builtins
