// Whether the project can be debugged (`CheckDebugReady`): it must be compiled, with a debug file
// the debugger reads and with the debugger's provisions; the user may have both set and the
// project compiled again on the spot.
#pragma once

#include <functional>
#include <string>

#include "ide/shell/jxw_ui_service.h"

namespace jx::ide {

struct DebugReadyHooks {
  std::function<void()> set_coff;                   // choose the COFF debug file
  std::function<void(bool)> force_debugger_build;  // compile with the debugger's provisions
  std::function<bool()> compile;                    // the Compile command; true without errors
  // The debug file the debugger loads: 3 the expanded .cod, 4 the COFF file (Options > File
  // Formats).
  std::function<int()> debug_file_format;
};

bool CheckDebugReady(const std::string& project_base, UiService& ui, const DebugReadyHooks& hooks);

// Whether the last compile of PROJECT_BASE wrote its HEX file in the word-addressed form (16 Bit
// HEX, "INHX16"), as its symbol file's list of output files says; false when it does not say so.
bool CompiledHexIsWordForm(const std::string& project_base);

}  // namespace jx::ide
