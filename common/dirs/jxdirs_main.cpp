// Prints the install folders and settings file that the suite's programs find from here.
#include <cstdio>
#include <string>
#include <vector>

#include "common/dirs/jx_dirs.h"

int main() {
  jx::InstallDirs& dirs = jx::InstallDirs::ForProcess();
  struct Row {
    const char* name;
    std::string value;
  };
  // The braces run these lookups in row order, and every row is filled before the first line is
  // printed.
  const Row rows[] = {
      {"base", dirs.GetBaseDir()},
      {"dll", dirs.GetDllDir()},
      {"utils", dirs.GetUtilsDir()},
      {"compiler (dorn)", dirs.GetCompilerDir()},
      {"tavc", dirs.GetTavcDir()},
      {"watch", dirs.GetWatchDir()},
      {"programmer (vilmo)", dirs.GetProgrammerDir()},
      {"debugger profiles", dirs.GetDebuggerProfilesDir()},
      {"device database", dirs.GetDevicesFileName(true)},
      {"settings file", dirs.GetIniFileName()},
  };
  // The names are padded to 20 columns so the values line up; a longer name would push its value
  // right, not be cut.
  for (const Row& row : rows) std::printf("%-20s %s\n", row.name, row.value.c_str());
  std::vector<std::string> debuggers;
  // The list is filled through the reference; if it stays empty, the next line reports 0 and the
  // loop prints nothing.
  dirs.GetDebuggerDllList(debuggers);
  std::printf("%-20s %zu found\n", "debugger libraries", debuggers.size());
  for (const std::string& lib : debuggers) std::printf("  %s\n", lib.c_str());
  return 0;
}
