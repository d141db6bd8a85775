// The outside programs the IDE starts for the compiled project: the device programmers ("Program
// Chip": section "prgmer2", "Program Chip2": "prgmer") and up to three tools ("debugger1".."3").
// Each is a name and a command line with macros: %H the HEX file, %C the .cod file, %P the
// project file, %D the base part number. Commands are stored with each double quote written "{".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/ini/jx_ini.h"

namespace jx::ide {

struct ToolDefinition {
  std::string name;
  std::string command;
};

// The settings section of tool KIND (0 "prgmer", 4 "prgmer2", 1-3 "debugger1".."3").
std::string ToolSection(int kind);
// Tool KIND as the settings file holds it; PROGRAMMER_PROGRAM names the installation's
// programmer for the default of tool 4.
ToolDefinition ReadTool(const IniFile& ini, int kind, const std::string& programmer_program);
// Stores tool KIND ("{" for each double quote).
bool WriteTool(IniFile& ini, int kind, const ToolDefinition& tool);

struct ToolLaunch {
  std::string program;            // the program part of the command
  std::vector<std::string> args;  // the arguments with their macros replaced
};

// Splits COMMAND into its program and arguments and replaces the macros for the project whose
// output files start with PROJECT_BASE (empty: no project, no arguments). A double-quoted first
// word is the program; otherwise the program ends with the first ".exe", ".com" or ".bat" when
// one occurs, else at the first blank. Arguments are split at blanks outside double quotes, and
// each macro is replaced at its first occurrence (letter case ignored).
ToolLaunch ExpandTool(const std::string& command, const std::string& hex_file, const std::string& project_base);

// The base part number of a HEX file: its last line without the first character ("" when the
// file cannot be read); for a program whose path holds "WARP" a leading "PIC" goes as well.
std::string BasePartNumber(const std::string& hex_file, const std::string& program);

class UiService;
class ToolRuns;

// Starts tool KIND of the settings file INI_FILE for the project whose output files start with
// PROJECT_BASE (the HEX file is PROJECT_BASE + ".hex"), without waiting for it: RUNS keeps it
// until it ends. A program that does not exist is reported ("Cannot find program: " + path) and
// nothing is started. Returns the process id, or -1.
long LaunchTool(int kind, const std::string& ini_file, const std::string& programmer_program,
                const std::string& project_base, UiService& ui, ToolRuns& runs);

}  // namespace jx::ide
