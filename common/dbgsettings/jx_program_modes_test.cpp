/*
 * Checks the mode parsers, the texts written for each mode and the fallback pairs, using tables of
 * plain numbers so that a changed constant shows up as a failure.
 */
#include "common/dbgsettings/jx_program_modes.h"

#include <gtest/gtest.h>

namespace jx {
namespace {

TEST(ProgramModes, SettingsTextsAreReadWithoutRegardToCaseAndUnknownTextsMeanTheDefaults) {
  const struct {
    const char* text;
    int erase, program;
  } cases[] = {
      {"deAlwaysErase", 0, 1}, {"DELIMITEDERASE", 1, 1}, {"denoerase", 2, 1},  {"", 0, 1},
      {"pmProgramOnly", 0, 0}, {"PMPROGRAMONLY", 0, 0},  {"pmEraseProgram", 0, 1}, {"anything", 0, 1},
  };
  // Every text goes through both parsers, so an erase text also proves the program default:
  // "denoerase" gives erase 2 and program 1.
  for (const auto& c : cases) {
    EXPECT_EQ(ParseEraseMode(c.text), c.erase) << c.text;
    EXPECT_EQ(ParseProgramMode(c.text), c.program) << c.text;
  }
  // Writing a mode and reading it back must give the same number.
  for (int mode = 0; mode <= 2; ++mode) EXPECT_EQ(ParseEraseMode(EraseModeText(mode)), mode);
  for (int mode = 0; mode <= 1; ++mode) EXPECT_EQ(ParseProgramMode(ProgramModeText(mode)), mode);
}

TEST(ProgramModes, TheFallbackAfterARefusal) {
  const struct {
    int erase, program, want_erase, want_program;
  } cases[] = {
      {2, 0, 0, 0},  // no erase, program only: bulk erase
      {2, 1, 0, 0},  // no erase, erase and program: both 0
      {0, 1, 0, 0},  // otherwise the program mode flips
      {1, 0, 1, 1},
  };
  for (const auto& c : cases) {
    // The fallback overwrites its arguments, so it works on copies and the row stays intact for
    // the failure message.
    int erase = c.erase, program = c.program;
    EraseModeFallback(erase, program);
    EXPECT_EQ(erase, c.want_erase) << c.erase << "," << c.program;
    EXPECT_EQ(program, c.want_program) << c.erase << "," << c.program;
  }
}

}  // namespace
}  // namespace jx
