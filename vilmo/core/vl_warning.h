// The programmer's answer to the debugger library's warning question.
#pragma once

#include <cstdint>
#include <string>

#include "vilmo/core/vl_target_state.h"
#include "vilmo/core/vl_ui.h"

namespace jx::vilmo {

// The question the warning dialog asks before "Show Warnings" is switched off.
constexpr const char* kDisableWarningsQuestion =
    "This will disable this warning message. To reenable, use the options menu in the advanced screen. Are you sure "
    "you want to disable warnings?";

// 0 go on, 1 stop. With the CPU-mode fuse warning off the answer is 0 without a window; else the
// warning dialog is shown and its check box becomes the new setting.
uint8_t AnswerLibraryWarning(TargetState& state, VilmoUi& ui, const std::string& text, const std::string& caption);

}  // namespace jx::vilmo
