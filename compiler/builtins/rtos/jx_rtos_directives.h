// #USE RTOS and #TASK, and the binding of each #TASK to the function definition that follows
// it. The RTOS state lives in the library's #USE state (BuiltinLibrary::Use().rtos); every
// compile and every #DEVICE start without RTOS.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/builtins/rtos/jx_rtos_layout.h"
#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

inline constexpr uint8_t kErrDuplicateFunction = 57;  // "Duplicate function"
// Tasks are entered through a table read with @CURRENT_TASK x 2 as a byte index.
inline constexpr uint16_t kMaxTasks = 128;

// #USE RTOS(...): TEXT follows the opening parenthesis. An empty text turns the RTOS off.
// Raises Ecerror 87 for a second #USE RTOS, an unknown option, MINOR_CYCLE=0, and what the
// option scanner refuses.
void ParseUseRtos(BuiltinLibrary& lib, std::string& text);

// #TASK(...): TEXT follows the opening parenthesis (blanks removed). Raises Ecerror 87 for a
// #TASK before #USE RTOS, an unknown option, a RATE or MAX that does not fit the minor cycle,
// RATE=0, a queue over 255 bytes, more than 128 tasks, or a queue whose @TASKINFO array would
// exceed 255 bytes.
void ParseTask(BuiltinLibrary& lib, std::string& text);

// A function body starts (its name id), ends (0), or a prototype's binding is abandoned
// (65535). At the end of a task function the end-of-task code is appended to it. Raises Ecerror
// 57 when a pending #TASK meets a function that already has one.
void BindTaskFunction(BuiltinLibrary& lib, uint16_t function_id);

// The option lists alone: the #USE RTOS options (after the opening parenthesis) into RTOS, and
// one #TASK's options into TASK (checked against RTOS's minor cycle). Both raise Ecerror 87.
void ParseRtosOptions(RtosOptions& rtos, std::string& text);
void ParseTaskOptions(const RtosOptions& rtos, RtosTask& task, std::string& text);

// The first task still without a function; TaskCount when all are bound.
uint16_t NextUnboundTask(const RtosOptions& rtos);
// The function name id of task TASK (1..TaskCount); 0 outside that range.
uint16_t TaskFunctionId(const RtosOptions& rtos, uint16_t task);
// The first task bound to FUNCTION_ID; 0 when none.
uint16_t TaskOfFunction(const RtosOptions& rtos, uint16_t function_id);

// The @TASKINFO layout of task TASK on the selected part.
TaskInfoLayout LayoutOf(const BuiltinLibrary& lib, uint16_t task);
// The part's program memory exceeds 32,768 words: resume addresses take 3 bytes.
bool LongResumeAddress(const BuiltinLibrary& lib);

}  // namespace jx::builtins
