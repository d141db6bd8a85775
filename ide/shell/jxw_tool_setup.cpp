/*
 * Passes the current project on to outside debuggers just before one of them starts.
 * PrepareOutsideTool picks the work from the tool's name and command. The places of the settings
 * files it writes are looked up in the suite's settings file on each call, so nothing is kept
 * between calls. For MPLAB the part travels from the .pjt file through ProjectProcessorForMplab
 * into MPLAB's ini. On that path a project without a usable part stops the start; a settings write
 * that fails does not.
 */
#include "ide/shell/jxw_tool_setup.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "ide/shell/jxw_message_box.h"
#include "ide/shell/jxw_project_template.h"
#include "ide/shell/jxw_tools.h"

namespace jx::ide {

namespace {

constexpr const char* kSuiteSection = "Software\\TAV, Inc\\JXW";

std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  return text;
}

std::string ProjectFileOf(const std::string& base) {
  const std::filesystem::path p(base + ".pjt");
  // A base without a folder has an empty parent path, which must become "." to be searched. When
  // no file matches in any letter case, the plain name is returned.
  auto found = FindCaseInsensitive(p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path(),
                                   p.filename().string());
  return found ? found->string() : p.string();
}

bool SetupMplab(const std::string& project_base, const OutsideToolPlaces& places, UiService& ui) {
  const std::string mplab = ToSlash(IniFile(places.settings_file).ReadString(kSuiteSection, "MPLAB", ""));
  // With no stored path there is no ini to write to. The path is not read again after the setup
  // run, so the part is not written on this start, and the tool starts all the same.
  if (mplab.empty()) {
    // The installation step finds MPLAB and writes where it is.
    if (places.run_and_wait) places.run_and_wait({places.tavc_program, "+SETUP"});
    return true;
  }
  const std::optional<uint16_t> processor = ProjectProcessorForMplab(ProjectFileOf(project_base));
  if (!processor) {
    ShowError(ui, "The project names no part yet: compile the project first.");
    return false;
  }
  // The last three characters are taken to be the extension: "C:/MPLAB/mplab.exe" gives
  // "C:/MPLAB/mplab.ini".
  const std::string ini = mplab.size() >= 3 ? mplab.substr(0, mplab.size() - 3) + "ini" : "ini";
  // The outside program's settings are a convenience: a file that cannot be written is no
  // reason to keep the tool from starting.
  IniFile(ini).WriteString("configuration", "Processor", "0x" + Hex4(*processor));
  return true;
}

void SetupIcepic(const std::string& project_base, const OutsideToolPlaces& places) {
  const std::string file = ToSlash(IniFile(places.settings_file).ReadString("outsidetools", "icepic32ini", ""));
  if (file.empty()) return;
  IniFile ini(file);
  ini.BeginUpdate();
  ini.WriteString("Main Window", "File", project_base + ".cod");
  ini.WriteString("Editor", "Load", "2");
  ini.WriteString("Emul", "CodeMem", "56");
  ini.WriteString("Recent File List", "File1", project_base + ".c");
  ini.EndUpdate();
}

}  // namespace

std::optional<uint16_t> ProjectProcessorForMplab(const std::string& project_file) {
  const std::string value = IniFile(project_file).ReadString("PROJECT", "Processor", "");
  unsigned long number = 0;
  if (value.rfind("0x", 0) == 0) {
    // One to four digits are taken and the rest is ignored: "0x1F" gives 31, and "0x12345" is read
    // as 0x1234. The digit check below keeps std::stoul from throwing.
    const std::string digits = value.substr(2, 4);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    number = std::stoul(digits, nullptr, 16);
  } else {
    // Five digits cannot overflow std::stoul. "65535" is accepted; "70000" passes here and is
    // turned down by the 0xFFFF test.
    if (value.empty() || value.size() > 5) return std::nullopt;
    for (char c : value)
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    number = std::stoul(value);
    if (number > 0xFFFF) return std::nullopt;
  }
  return static_cast<uint16_t>(number);
}

bool PrepareOutsideTool(const ToolDefinition& tool, const std::string& project_base, const OutsideToolPlaces& places,
                        UiService& ui) {
  const std::string command = ToUpperAscii(tool.command);
  if (ToUpperAscii(tool.name).find("MPLAB") != std::string::npos) {
    if (command.find("DLLS") != std::string::npos || command.find("CORE") != std::string::npos) {
      TemplateRequest request{places.template_dir, project_base, "c", 0, places.default_includes, 1};
      std::string error;
      // A project that cannot be made is reported, but the function still ends with true and the
      // tool starts.
      const std::optional<TemplateProject> project = CreateMplabProjectFromTemplate(request, &error);
      if (!project) ShowError(ui, "Can not create the MPLAB project: " + error);
      else if (std::string warning = LeftOutWarning(*project); !warning.empty()) ShowWarning(ui, warning);
    } else if (!SetupMplab(project_base, places, ui)) {
      return false;
    }
  }
  // This looks at the command and not at the tool's name, so it applies whatever the user called
  // the tool.
  if (command.find("ICEPIC32") != std::string::npos) SetupIcepic(project_base, places);
  return true;
}

}  // namespace jx::ide
