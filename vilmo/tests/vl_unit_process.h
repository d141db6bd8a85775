// The simulated debugger unit in a process of its own on a pseudo-terminal, reached through the
// libftdi1 stand-in, and the staged programmer run against it.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/sim/unit_process_testing.h"

namespace jx::vilmo::test {

inline std::string StagedDatabase() { return std::string(JX_STAGE_DIR) + "/utils/devices.dat"; }
// The simulated unit's program.
inline std::string UnitProgram() { return std::string(JX_BINARY_DIR) + "/tools/jx_dbg_simunit"; }
inline std::string FakeFtdiDir() { return std::string(JX_BINARY_DIR) + "/tools/fakeftdi"; }

// A unit served with its modem lines through a FIFO beside the terminal.
struct SimulatedUnit {
  explicit SimulatedUnit(std::vector<std::string> args)
      : dir(jx::test::MakeTempDir("vilmo_unit")),
        lines(dir + "/lines"),
        unit(UnitProgram(), WithLines(std::move(args), lines)) {}
  static std::vector<std::string> WithLines(std::vector<std::string> args, const std::string& lines) {
    args.insert(args.end(), {"--lines", lines, "--max-seconds", "240"});
    return args;
  }
  // The environment the stand-in needs to reach this unit.
  std::vector<std::string> Environment() const {
    return {"JX_FAKE_FTDI_PTY=" + unit.Path(), "JX_FAKE_FTDI_LINES=" + lines};
  }
  std::string dir;
  std::string lines;
  jx::dbg::sim::UnitProcess unit;
};

// A unit for the serial build: a host of a serial port resets the unit by reopening the port.
inline std::vector<std::string> SerialUnitArguments(const std::vector<std::string>& args) {
  std::vector<std::string> all{"--reopen-resets", "1", "--max-seconds", "240"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}
inline jx::dbg::sim::UnitProcess SerialUnit(const std::vector<std::string>& args) {
  return jx::dbg::sim::UnitProcess(UnitProgram(), SerialUnitArguments(args));
}

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// Runs the staged programmer with ARGS in an environment of its own: settings in CONFIG_DIR
// (its jxw.ini), the instance lock in RUNTIME_DIR, the libftdi1 stand-in and EXTRA. WRAP, when
// given, turns the program's argument vector into the one that is run (a shell that limits it).
inline ProgramRun RunVilmo(const std::vector<std::string>& args, const std::string& config_dir,
                           const std::string& runtime_dir, const std::vector<std::string>& extra,
                           const std::function<std::vector<std::string>(const std::vector<std::string>&)>& wrap = {}) {
  ProgramRun run;
  const std::string out = config_dir + "/vilmo.out", err = config_dir + "/vilmo.err";
  std::vector<std::string> all{std::string(JX_STAGE_DIR) + "/vilmo/vilmo"};
  all.insert(all.end(), args.begin(), args.end());
  if (wrap) all = wrap(all);
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text{"LD_LIBRARY_PATH=" + FakeFtdiDir(), "XDG_CONFIG_HOME=" + config_dir,
                                    "XDG_RUNTIME_DIR=" + runtime_dir, "XDG_STATE_HOME=" + config_dir + "/state"};
  env_text.insert(env_text.end(), extra.begin(), extra.end());
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "LD_LIBRARY_PATH" || name == "XDG_CONFIG_HOME" || name == "XDG_RUNTIME_DIR" ||
        name == "XDG_STATE_HOME" || name == "DISPLAY" || name == "QT_QPA_PLATFORM" || name.rfind("JX_FAKE_FTDI", 0) == 0)
      continue;
    env_text.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  run.out = jx::test::ReadText(out);
  run.err = jx::test::ReadText(err);
  return run;
}

// Compiles SOURCE with the staged command-line compiler into DIR/NAME.hex; CORE picks the
// compiler ("+FH" for PIC18 programs, "+FM" for the 14-bit core).
inline std::string CompileProgram(const std::string& dir, const std::string& name, const std::string& source,
                                  std::string& why, const std::string& core = "+FH") {
  std::ofstream(dir + "/" + name + ".c") << source;
  const jx::test::ToolRun run =
      jx::test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", core, dir + "/" + name + ".c"}, dir + "/tavc.log", dir);
  const std::string hex = dir + "/" + name + ".hex";
  if (!std::filesystem::exists(hex)) {
    why = run.output;
    return {};
  }
  return hex;
}

}  // namespace jx::vilmo::test
