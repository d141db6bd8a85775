// The About box's contents and the support e-mail: what they show of the installed compilers.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace jx::ide {

// The IDE's version text (the program's file version).
std::string GetExeFileVersion();

struct AboutContents {
  std::string title = "JXW  Compiler";
  std::string ide_version;                  // "IDE Version " + the program's version
  std::vector<std::string> compiler_lines;  // name + TAB + " Version " + version
  int extra_height = 0;                     // 30 pixels per compiler line beyond the first
};

// INSTALLED: whether a compiler's library is present; VERSION: its version text (loading it).
AboutContents BuildAbout(const std::function<bool(const std::string&)>& installed,
                         const std::function<std::string(const std::string&)>& version);

// The support address when the settings file names none.
inline constexpr const char* kDefaultSupportAddress = "support@tav.example";

// The "mailto:" URL of a support e-mail: subject "JXW Support for " + VERSION_TEXT with its
// blanks removed, followed by "{?}" when a tracking number is asked for.
std::string SupportMailUrl(const std::string& address, const std::string& version_text, bool tracking);

// The hints shown above the support e-mail button.
const char* SupportHints();

}  // namespace jx::ide
