/*
 * Reads and stores the commands of the outside programmers and debuggers and starts them for a
 * project. LaunchTool ties the steps together: ReadTool fetches the name and command, ExpandTool
 * splits the command and fills in the macros, ResolveProgram looks a bare program name up in PATH,
 * and ToolRuns starts the resulting argument list. Expansion comes before the PATH search, because
 * only then is the program part known. Storing swaps each double quote for "{", so a command that
 * already holds "{" is refused before anything is written.
 */
#include "ide/shell/jxw_tools.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <utility>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "ide/shell/jxw_tool_runs.h"
#include "common/process/jx_process.h"
#include "ide/shell/jxw_tool_setup.h"
#include "ide/shell/jxw_ui_service.h"

namespace jx::ide {

namespace {

std::string Replace(std::string text, char from, char to) {
  for (char& c : text)
    if (c == from) c = to;
  return text;
}

// Quotes group and are dropped, even inside a word: a "b c"d gives the arguments a and b cd. ANY
// tells an argument that is empty but quoted, which is kept, from a run of blanks, which gives
// nothing. An unclosed quote reaches to the end of the text.
std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
      continue;
    }
    if (c == ' ' && !quoted) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
      continue;
    }
    current += c;
    any = true;
  }
  if (any) args.push_back(current);
  return args;
}

}  // namespace

// KIND is not checked here: a number other than 0 and 4 is simply put after "debugger".
std::string ToolSection(int kind) {
  switch (kind) {
    case 0: return "prgmer";
    case 4: return "prgmer2";
    default: return "debugger" + std::to_string(kind);
  }
}

ToolDefinition ReadTool(const IniFile& ini, int kind, const std::string& programmer_program) {
  ToolDefinition fallback;
  if (kind == 4) fallback = {"ICD", "\"" + programmer_program + "\" \"-T%H\""};
  const std::string section = ToolSection(kind);
  // The default is handed over in its stored form, so it takes the same way through
  // DecodeToolCommand as a command from the file.
  return {ini.ReadString(section, "name", fallback.name),
          DecodeToolCommand(ini.ReadString(section, "command", Replace(fallback.command, '"', '{')))};
}

std::optional<std::string> EncodeToolCommand(const std::string& command) {
  if (command.find('{') != std::string::npos) return std::nullopt;
  return Replace(command, '"', '{');
}

std::string DecodeToolCommand(const std::string& stored) { return Replace(stored, '{', '"'); }

bool WriteTool(IniFile& ini, int kind, const ToolDefinition& tool, std::string* error) {
  // Encoding comes first, so a refused command leaves the stored name untouched too.
  const std::optional<std::string> command = EncodeToolCommand(tool.command);
  if (!command) {
    if (error) *error = "The command of \"" + tool.name + "\" holds a \"{\", which the settings file cannot keep";
    return false;
  }
  const std::string section = ToolSection(kind);
  if (!ini.WriteString(section, "name", tool.name, error)) return false;
  // The part "am files" is enough to find "Program Files" in any letter case.
  if (ToLowerAscii(tool.command).find("am files") != std::string::npos)
    return ini.WriteQuotedString(section, "command", *command, error);
  return ini.WriteString(section, "command", *command, error);
}

void ToolOptions::Load(const IniFile& ini, const std::string& programmer_program) {
  for (int kind = 0; kind < 5; ++kind) tools[kind] = ReadTool(ini, kind, programmer_program);
}

bool ToolOptions::Save(IniFile& ini, std::string* error) const {
  // All five commands are checked before the first write; otherwise a refusal at the last tool
  // would leave the earlier ones already changed.
  for (int kind : kToolKinds) {
    if (!EncodeToolCommand(tools[kind].command)) {
      if (error)
        *error = "The command of \"" + tools[kind].name + "\" holds a \"{\", which the settings file cannot keep";
      return false;
    }
  }
  ini.BeginUpdate();
  // WriteTool cannot refuse a command here, since the loop above has passed them all. The result
  // reported is that of EndUpdate.
  for (int kind : kToolKinds) WriteTool(ini, kind, tools[kind]);
  return ini.EndUpdate(error);
}

std::string BasePartNumber(const std::string& hex_file, const std::string& program) {
  const std::optional<std::string> data = ReadNamedFile(hex_file, bounds::kHex);
  if (!data) return {};
  const std::vector<std::string> lines = SplitLines(*data);
  // An empty last line must stop here, because substr(1) on an empty string throws.
  if (lines.empty() || lines.back().empty()) return {};
  std::string part;
  for (char c : lines.back().substr(1))
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') part.push_back(c);
  // The filter has already run, so the prefix is tested on the cleaned text. A last line
  // ";PIC16F877A" gives "PIC16F877A", and for a WARP program "16F877A".
  if (ToUpperAscii(program).find("WARP") != std::string::npos && ToUpperAscii(part).rfind("PIC", 0) == 0)
    part = part.substr(3);
  return part;
}

namespace {

// The macros of a tool command, in the order they are replaced.
constexpr char kToolMacros[] = {'p', 'c', 'h', 'd'};

bool IsToolMacroAt(const std::string& text, size_t at) {
  // A "%" at the very end has no letter after it and stays plain text.
  if (at + 1 >= text.size() || text[at] != '%') return false;
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 1])));
  return std::find(std::begin(kToolMacros), std::end(kToolMacros), letter) != std::end(kToolMacros);
}

// Where the program part of an unquoted command ends: after the first ".exe", else the first
// ".com", else the first ".bat" that ends a word (a blank, a macro or the end of the command
// follows, so "x.combo/run.sh" is no ".com" program); else at the first blank.
size_t ProgramEnd(const std::string& command) {
  const std::string lower = ToLowerAscii(command);
  // The order of the extensions outranks their position: in "/t/a.com x.exe" the ".exe" is tried
  // first, so the whole text is the program.
  for (const char* ext : {".exe", ".com", ".bat"}) {
    // The search goes on after a match inside a word. In "/t/a.exe.d/x.com" the ".exe" is followed
    // by a dot and passed over, and the ".com" at the end is taken.
    for (size_t at = lower.find(ext); at != std::string::npos; at = lower.find(ext, at + 1)) {
      const size_t end = at + 4;
      if (end == lower.size() || lower[end] == ' ' || IsToolMacroAt(lower, end)) return end;
    }
  }
  return command.find(' ');
}

}  // namespace

ToolLaunch ExpandTool(const std::string& command, const std::string& hex_file, const std::string& project_base) {
  ToolLaunch launch;
  std::string rest;
  if (!command.empty() && command[0] == '"') {
    const size_t close = command.find('"', 1);
    // Without a closing quote, everything after the first one is the program and there are no
    // arguments.
    launch.program = command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    rest = close == std::string::npos ? std::string() : command.substr(close + 1);
  } else {
    const size_t end = ProgramEnd(command);
    // With neither an extension nor a blank there is no program: "nothing" becomes the only
    // argument, and LaunchTool reports the empty program as not found.
    if (end == std::string::npos) {
      launch.program.clear();
      rest = command;
    } else {
      launch.program = command.substr(0, end);
      rest = command.substr(end);
    }
  }
  if (project_base.empty()) return launch;
  std::error_code ec;
  // Without a .pjt file on disk %P becomes empty text, but the argument that held it is still
  // passed.
  const std::string project = std::filesystem::exists(project_base + ".pjt", ec) ? project_base + ".pjt" : std::string();
  // Each macro once, at its first place in the arguments as typed; what a macro puts there is
  // never searched for macros again, and a replaced path stays one argument whatever it holds.
  bool used[std::size(kToolMacros)] = {};
  // Values are worked out only when their macro turns up, so the HEX file is read for %D alone.
  // That case needs launch.program, which is set by now.
  auto value_of = [&](char macro) {
    switch (macro) {
      case 'p': return project;
      case 'c': return project_base + ".cod";
      case 'h': return hex_file;
      default: return BasePartNumber(hex_file, launch.program);
    }
  };
  // Splitting comes before replacing, so blanks or quotes in a project path cannot break an
  // argument apart.
  for (std::string& arg : SplitArguments(rest)) {
    std::string out;
    for (size_t i = 0; i < arg.size(); ++i) {
      if (IsToolMacroAt(arg, i)) {
        const char macro = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[i + 1])));
        const size_t index = static_cast<size_t>(std::find(std::begin(kToolMacros), std::end(kToolMacros), macro) -
                                                 std::begin(kToolMacros));
        // A second use falls through and is copied as typed: "%h %h" gives the HEX path and then
        // "%h".
        if (index < std::size(used) && !used[index]) {
          used[index] = true;
          out += value_of(macro);
          // Skips the macro's letter; the loop's own step has only the "%" to pass.
          ++i;
          continue;
        }
      }
      out += arg[i];
    }
    launch.args.push_back(std::move(out));
  }
  return launch;
}

std::string ResolveProgram(const std::string& program) {
  if (program.empty() || program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    // An empty PATH entry, which shells take as the current directory, is not searched.
    if (dir.empty()) continue;
    std::string candidate = WithTrailingSlash(dir) + program;
    std::error_code ec;
    // Both tests are needed, since a directory can carry the execute permission as well.
    if (std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return program;
}

bool IsSuiteProgrammer(const std::string& program, const std::string& programmer_program) {
  std::error_code ec;
  // The name is compared first and needs no file on disk. The second test compares the files
  // themselves, so a link to the programmer matches; with EC a missing file gives false instead of
  // an exception.
  return std::filesystem::path(program).filename() == "vilmo" ||
         std::filesystem::equivalent(program, programmer_program, ec);
}

long LaunchTool(int kind, const std::string& ini_file, const std::string& programmer_program,
                const std::string& project_base, UiService& ui, ToolRuns& runs, const OutsideToolPlaces* places) {
  const ToolDefinition tool = ReadTool(IniFile(ini_file), kind, programmer_program);
  const std::string hex = project_base.empty() ? std::string() : project_base + ".hex";
  // The files are prepared before the command is expanded. A failure ends the launch with no
  // further message from here.
  if (places && !project_base.empty() && !PrepareOutsideTool(tool, project_base, *places, ui)) return -1;
  ToolLaunch launch = ExpandTool(tool.command, hex, project_base);
  launch.program = ResolveProgram(launch.program);
  std::error_code ec;
  if (launch.program.empty() || !std::filesystem::is_regular_file(launch.program, ec)) {
    ui.Ask(MessageRequest{"Cannot find program: " + launch.program, "Error", BoxStyle::kOk, BoxIcon::kError});
    return -1;
  }
  std::vector<std::string> argv{launch.program};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  std::string error;
  // The programmer test gets the resolved path, so a bare name found in PATH is recognised too.
  const long pid = runs.Start(tool.name, argv, &error, IsSuiteProgrammer(launch.program, programmer_program));
  if (pid < 0) ui.Ask(MessageRequest{"Cannot start " + launch.program + ": " + error, "Error", BoxStyle::kOk, BoxIcon::kError});
  return pid;
}

}  // namespace jx::ide
