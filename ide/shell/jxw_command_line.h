// The IDE's command line: trace switches, lines per printed page and the file to open.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/shell/jxw_trace.h"

namespace jx::ide {

struct StartupArguments {
  // The last argument naming a C file or a project file (by its extension ".c" or ".pjt" in
  // any letter case, blanks after it allowed: a name may end in one); empty when none does.
  std::string file;
  // The number after "PRINTLINES=" (its first two characters), for the printing commands.
  std::optional<int> print_lines;
};

// Reads ARGS (without the program name) in order. A trace switch sets the mode of TRACE at
// once, so "+DEBUG" creates the trace file as soon as it is read; the last switch wins.
StartupArguments ParseCommandLine(const std::vector<std::string>& args, TraceLog& trace);

// True when FILE's name (its last path component) ends with ".pjt" in any letter case.
bool IsProjectFileName(std::string_view file);

}  // namespace jx::ide
