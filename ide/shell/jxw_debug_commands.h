// The main window's share of debugging: whether a compiled project can be debugged (and the
// recompile that makes it so), and the editor pop-up's break-point entries. The debugger itself
// is reached through the hooks it registers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/shell/jxw_ui_service.h"

namespace jx::ide {

// What a symbol file says about the compile that wrote it.
struct SymbolCompileSettings {
  bool settings = false;        // a line "Compiler Settings:"
  bool icd_provisions = false;  // a line "    ICD Provisions: Yes"
  bool debug_format = false;    // a line "    Debug/eCOD:" or "    Debug/COFF:"
};
SymbolCompileSettings ReadSymbolCompileSettings(std::string_view symbol_text);

// What CheckSymbolsDebugReady needs of the main window.
struct SymbolsDebugReadyHooks {
  // Sets the debug format to COFF for the next compiles.
  std::function<void()> use_coff;
  // Sets or clears the force-debugger-build flag of the compile command.
  std::function<void(bool)> force_debugger_build;
  // Runs the Compile command; true when it found no error.
  std::function<bool()> compile;
};

// Whether the project of SYMBOL_FILE can be debugged: asks the user to switch the debug format
// to COFF or to build for the debugger when the compile lacks them, and then recompiles. A
// "No" ends the check at once: the project is then not ready.
bool CheckSymbolsDebugReady(const std::string& symbol_file, UiService& ui, const SymbolsDebugReadyHooks& hooks);

// The entry of the Breaks window's list that stands for LINE: the first whose number after its
// last ':' equals LINE ("0012   main.c:123"). Nothing when none does.
std::optional<int> FindBreakEntry(const std::vector<std::string>& entries, int line);

}  // namespace jx::ide
