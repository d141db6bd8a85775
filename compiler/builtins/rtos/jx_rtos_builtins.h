// The RTOS built-ins: RTOS_RUN, which generates the scheduler inline at its call, and the task
// built-ins that give the processor back, wait, signal, switch tasks on and off, leave the
// scheduler, pass bytes through per-task queues and read the statistics. They work on the
// @TASKINFO arrays and jump to the scheduler's labels.
#pragma once

#include "compiler/builtins/services/jx_builtin_library.h"

namespace jx::builtins {

inline constexpr uint8_t kErrExpectingParen = 49;    // "Expecting a close paren"
inline constexpr uint8_t kErrExpectingFunction = 44;  // "Expecting function name"
inline constexpr uint8_t kErrOutsideTask = 131;       // "RTOS call only allowed inside task functions"

void BuiltinRtosRun(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinRtosYield(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinRtosEnable(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinRtosDisable(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinRtosTerminate(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinRtosWait(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinRtosSignal(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinRtosMsgSend(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinRtosMsgRead(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinRtosMsgPoll(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinRtosAwait(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinRtosOverrun(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);
void BuiltinRtosStats(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t param);

// The code that ends every task function: the task's entry becomes its resume address and the
// scheduler takes over, so a task that runs to its end starts again from the top when it is
// next due. Appended to the function being compiled.
void EndTaskFunction(BuiltinLibrary& lib);

}  // namespace jx::builtins
