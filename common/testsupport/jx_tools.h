// Helpers for tests that check our output with independent tools (gputils, srecord, cpp).
#pragma once

#include <string>
#include <vector>

namespace jx::test {

// True when NAME is a regular file in one of PATH's folders (tests skip otherwise).
bool ToolOnPath(const std::string& name);

// A whole file as text; empty when it cannot be read.
std::string ReadText(const std::string& path);

struct ToolRun {
  bool ok = false;      // started, finished in time and exited with 0
  int exit_code = -1;   // -1 when it could not be started
  std::string output;   // standard output and standard error together
};

// Runs ARGV (in FOLDER when given) with both output streams into LOG, for at most a minute.
ToolRun RunTool(const std::vector<std::string>& argv, const std::string& log, const std::string& folder = {});

}  // namespace jx::test
