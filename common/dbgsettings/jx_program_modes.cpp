/*
 * Translates the erase and program modes between settings texts and numbers, and picks the second
 * pair to try after a refusal. Reading accepts any text, so a damaged setting still gives a valid
 * mode.
 */
#include "common/dbgsettings/jx_program_modes.h"

#include "common/paths/jx_paths.h"

namespace jx {

int ParseEraseMode(std::string_view text) {
  if (EqualsNoCase(text, "deLimitedErase")) return kEraseWhenNeeded;
  if (EqualsNoCase(text, "deNoErase")) return kEraseNone;
  return kEraseBulk;
}

int ParseProgramMode(std::string_view text) {
  return EqualsNoCase(text, "pmProgramOnly") ? kProgramOnly : kProgramEraseAndProgram;
}

std::string EraseModeText(int mode) {
  return mode == kEraseWhenNeeded ? "deLimitedErase" : mode == kEraseNone ? "deNoErase" : "deAlwaysErase";
}

std::string ProgramModeText(int mode) { return mode == kProgramOnly ? "pmProgramOnly" : "pmEraseProgram"; }

// Changes both arguments in place. For example (erase 2, program 1) becomes (0, 0), while (1, 0)
// becomes (1, 1) with the erase mode kept.
void EraseModeFallback(int& erase_mode, int& program_mode) {
  if (program_mode == kProgramOnly && erase_mode == kEraseNone) {
    erase_mode = kEraseBulk;
  } else if (program_mode == kProgramEraseAndProgram && erase_mode == kEraseNone) {
    erase_mode = kEraseBulk;
    program_mode = kProgramOnly;
  } else {
    program_mode = program_mode == kProgramEraseAndProgram ? kProgramOnly : kProgramEraseAndProgram;
  }
}

}  // namespace jx
