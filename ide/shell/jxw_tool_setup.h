// What starting a tool prepares for two outside debuggers: MPLAB gets the project's part in its
// settings file (or, for the versions kept in a "dlls" or "core" folder, a project file of its
// own made from the settings folder's "DEFAULT.MCP"), and the ICEPIC32 emulator gets the
// project's debug and source files in its settings file. Where these programs keep their files
// is named by the suite's settings file, as the installation step writes it:
//   [Software\TAV, Inc\JXW]   MPLAB=<the MPLAB program>
//   [outsidetools]            icepic32ini=<the ICEPIC32 emulator's settings file>
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace jx::ide {

struct ToolDefinition;
class UiService;

struct OutsideToolPlaces {
  std::string settings_file;     // the suite's settings file
  std::string template_dir;      // the settings folder with "DEFAULT.MCP"
  std::string tavc_program;      // the command-line compiler, whose "+SETUP" finds MPLAB
  std::string default_includes;  // the IDE's include folders for new projects
  // Runs a program and waits for it; its exit status.
  std::function<int(const std::vector<std::string>& argv)> run_and_wait;
};

// The part of a project file as MPLAB's settings take it: "Processor" of section "PROJECT",
// "0x" and four hexadecimal digits or a decimal number; nothing when it is neither.
std::optional<uint16_t> ProjectProcessorForMplab(const std::string& project_file);

// Prepares what tool TOOL needs for the project PROJECT_BASE before it starts. False when the
// tool must not start (the user was told why).
bool PrepareOutsideTool(const ToolDefinition& tool, const std::string& project_base, const OutsideToolPlaces& places,
                        UiService& ui);

}  // namespace jx::ide
