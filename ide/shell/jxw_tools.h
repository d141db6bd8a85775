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
// Stores tool KIND ("{" for each double quote). A command that holds "{" itself cannot be
// stored so that it reads back the same: it is refused (false, ERROR says why).
bool WriteTool(IniFile& ini, int kind, const ToolDefinition& tool, std::string* error = nullptr);

// A command as the settings file keeps it: every double quote written "{" (WriteTool puts the
// whole between double quotes when it names a folder like "Program Files"; the reader removes
// them again). Nothing for a command that holds "{".
std::optional<std::string> EncodeToolCommand(const std::string& command);
std::string DecodeToolCommand(const std::string& stored);

// The kinds of the five tools in the order of the settings dialog: the device programmers
// ("Program Chip" 4, "Program Chip2" 0), then the tools 1-3.
inline constexpr int kToolKinds[5] = {4, 0, 1, 2, 3};

// The programmer and debugger settings as the "Device Programmer/Debugger Options" dialog
// edits them: the five tools by kind.
struct ToolOptions {
  ToolDefinition tools[5];  // by kind 0-4

  void Load(const IniFile& ini, const std::string& programmer_program);
  // Writes all ten keys. Refuses (false, nothing written, ERROR names the tool) when a
  // command holds "{".
  bool Save(IniFile& ini, std::string* error = nullptr) const;
};

struct OutsideToolPlaces;

struct ToolLaunch {
  std::string program;            // the program part of the command
  std::vector<std::string> args;  // the arguments with their macros replaced
};

// Splits COMMAND into its program and arguments and replaces the macros for the project whose
// output files start with PROJECT_BASE (empty: no project, no arguments). A double-quoted first
// word is the program; otherwise the program ends with the first ".exe", else ".com", else
// ".bat" that ends a word (a blank, a macro or the end of the command follows it), else at the
// first blank. Arguments are split at blanks outside double quotes, and each macro is replaced
// at its first occurrence in the command as typed (letter case ignored): what one macro puts
// in is never searched for another.
ToolLaunch ExpandTool(const std::string& command, const std::string& hex_file, const std::string& project_base);

// The base part number of a HEX file: its last line without the first character ("" when the
// file cannot be read); for a program whose path holds "WARP" a leading "PIC" goes as well.
// Only letters, digits and '_' are kept: the HEX file is outside input and must not add
// arguments or options of its own.
std::string BasePartNumber(const std::string& hex_file, const std::string& program);

class UiService;
class ToolRuns;

// Starts tool KIND of the settings file INI_FILE for the project whose output files start with
// PROJECT_BASE (the HEX file is PROJECT_BASE + ".hex"), without waiting for it: RUNS keeps it
// until it ends. A program that does not exist is reported ("Cannot find program: " + path) and
// nothing is started. Returns the process id, or -1. A program named without a folder is looked
// up in PATH. With PLACES, a tool for MPLAB or ICEPIC32 first has their files prepared for the
// project.
long LaunchTool(int kind, const std::string& ini_file, const std::string& programmer_program,
                const std::string& project_base, UiService& ui, ToolRuns& runs,
                const OutsideToolPlaces* places = nullptr);

// Whether PROGRAM is the suite's device programmer: the installation's PROGRAMMER_PROGRAM, or a
// copy of it elsewhere (a program file named "vilmo"). Its exit status 2 is a warning, not a
// failure (ToolWarningText).
bool IsSuiteProgrammer(const std::string& program, const std::string& programmer_program);

// PROGRAM as it will be started: a name without '/' found in PATH (unchanged when it is not
// there).
std::string ResolveProgram(const std::string& program);

}  // namespace jx::ide
