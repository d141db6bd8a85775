// The erase and program modes the user chooses in the programmer's Advanced window and both the
// programmer and the IDE's debugger hand to the debugger library (DBG_SET_ERASE_MODE). The
// settings file keeps them as texts: [EraseSettings] EraseMode, [ProgramSettings] ProgramMode.
#pragma once

#include <string>
#include <string_view>

namespace jx {

inline constexpr int kEraseBulk = 0, kEraseWhenNeeded = 1, kEraseNone = 2;
inline constexpr int kProgramOnly = 0, kProgramEraseAndProgram = 1;

// "deAlwaysErase" 0, "deLimitedErase" 1, "deNoErase" 2, letter case ignored; any other text 0.
int ParseEraseMode(std::string_view text);
// "pmProgramOnly" 0, "pmEraseProgram" 1, letter case ignored; any other text 1.
int ParseProgramMode(std::string_view text);
std::string EraseModeText(int mode);
std::string ProgramModeText(int mode);

// The modes to ask for once more when the library refused ERASE_MODE with PROGRAM_MODE: no erase
// becomes a bulk erase (and erase-and-program then programs only); otherwise the program mode
// flips.
void EraseModeFallback(int& erase_mode, int& program_mode);

}  // namespace jx
