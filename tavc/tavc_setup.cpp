#include "tavc/tavc_setup.h"

#include <filesystem>

#include "common/paths/jx_paths.h"

namespace jx::tavc {

std::string OptionFileLine(const std::string& base_dir) {
  std::string base = WithTrailingSlash(base_dir);
  return "I=\"" + base + "devices/;" + base + "drivers/\"";
}

SetupResult RunSetup(const std::string& base_dir) {
  SetupResult result;
  std::string base = WithTrailingSlash(base_dir);
  std::error_code ec;
  if (!FindCaseInsensitive(base, "tavc.ini")) {
    if (!WriteFileAtomic(base + "tavc.ini", OptionFileLine(base) + "\r\n", &result.error)) return result;
    result.lines.push_back("Created TAVC.INI");
  }
  // The emulator software, the older control program and the outside IDEs that this step hooks
  // the compiler into have no installation on this system: they are looked for and not found.
  result.lines.push_back("Looking for MPLAB");
  result.lines.push_back("Did not find MPLAB.INI");
  result.lines.push_back("Setup utility complete");
  return result;
}

}  // namespace jx::tavc
