// The programmer's logic in the test process over the staged debugger libraries, so that a test
// can drive it and read the simulated unit back in the same unit session.
#pragma once

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "vilmo/core/vl_library_binding.h"
#include "vilmo/core/vl_program.h"
#include "vilmo/core/vl_warning.h"
#include "vilmo/tests/vl_fakes.h"
#include "vilmo/tests/vl_unit_process.h"

namespace jx::vilmo::test {

struct InProcessProgrammer {
  explicit InProcessProgrammer(const std::string& dir)
      : messages(ui),
        libraries(std::string(JX_STAGE_DIR) + "/", std::string(JX_STAGE_DIR) + "/dll/",
                  [this](const std::string& t) { messages.Error(t); }),
        devices(StagedDatabase()),
        finder(dir + "/", archives),
        paths{std::string(JX_STAGE_DIR) + "/", std::string(JX_STAGE_DIR) + "/dll/", dir + "/", dir + "/",
              dir + "/jxw.ini", StagedDatabase(), dir + "/"} {
    ui.interactive = false;
    libraries.SetWarningHandler(
        [this](const std::string& text, const std::string& caption) { return AnswerLibraryWarning(state, ui, text, caption); });
    std::ofstream(dir + "/jxw.ini") << "[ICD-K-DEBUGGER]\nICD-KIND=1\n[ICD-VLINK]\nPORT=ICD-V40\n"
        // The simulated unit is an early 40 MHz unit: the supply warning would stop every download.
        "LOW_VOLTAGE_WARNING=False\n";
  }
  int Download(const std::string& hex) {
    CommandLine args;
    args.download_file = hex;
    VilmoProgram program(libraries, state, messages, devices, archives, finder, paths, args);
    return program.Run(libraries.LoadAll());
  }
  // Connects as an interactive start does and runs WORK in place of the main window.
  int Interactive(const std::function<void(VilmoProgram&)>& work) {
    VilmoProgram program(libraries, state, messages, devices, archives, finder, paths, CommandLine{});
    program.run_main_window = [&] { work(program); };
    return program.Run(libraries.LoadAll());
  }
  ScriptedUi ui;
  TargetState state;
  Messages messages;
  DebuggerLibraries libraries;
  DeviceDb devices;
  TFWArchiveAccess archives;
  TFirmwareFinder finder;
  VilmoPaths paths;
};

// The libftdi1 stand-in of this process reaches UNIT.
inline void UseUnit(const SimulatedUnit& unit) {
  for (const std::string& e : unit.Environment()) {
    const size_t eq = e.find('=');
    setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
}

}  // namespace jx::vilmo::test
