// Tavc's installation mode ("+SETUP"): prepares the install folder and looks for outside
// development tools to hook the compiler into. Each step appends one status line.
#pragma once

#include <string>
#include <vector>

namespace jx::tavc {

struct SetupResult {
  std::vector<std::string> lines;  // the status lines, in order
  std::string error;               // a step that could not write its file; later steps did not run
};

// The one line of a new tavc.ini: the include path with the devices folder first.
std::string OptionFileLine(const std::string& base_dir);

// Runs the installation steps for the install base BASE_DIR.
SetupResult RunSetup(const std::string& base_dir);

}  // namespace jx::tavc
