#include "tavc/tavc_actions.h"

#include <cstdlib>
#include <filesystem>

#include "common/paths/jx_paths.h"

namespace jx::tavc {

const std::vector<std::string>& CompilerTable() {
  static const std::vector<std::string> table = {"JXB", "JXM", "JXH", "UVQ", "SQT", "JXDSP"};
  return table;
}

SourceName SplitSourceName(const std::string& file) {
  std::string name = ToSlash(file);
  size_t at = name.find_last_of("./");
  if (at == std::string::npos || name[at] == '/') return {name, ""};
  return {name.substr(0, at), name.substr(at + 1, 3)};
}

std::string CompilerVersionsText(CompilerLibrary& library) {
  std::string text;
  std::error_code ec;
  for (const std::string& name : CompilerTable()) {
    if (!std::filesystem::exists(library.LibraryPath(name), ec)) continue;
    text += name + " version " + library.GetCompilerVersion(name) + "\n";
  }
  return text;
}

std::string FamilyText(int family) {
  switch (family) {
    case 0: return "JXB";
    case 1: return "JXM";
    case 2: return "UVQ";
    case 3: return "JXH";
    case 4: return "\tSQT";
    case 6: return "JXDSP";
    default: return "";
  }
}

std::string DeviceListText(DeviceDb& db, CompilerLibrary& library) {
  static const struct {
    const char* compiler;
    int family;
  } kFamilies[] = {{"JXB", 0}, {"JXM", 1}, {"UVQ", 2}, {"JXH", 3}, {"SQT", 4}, {"JXDSP", 6}};
  uint8_t families = 0;
  std::error_code ec;
  for (const auto& f : kFamilies)
    if (std::filesystem::exists(library.LibraryPath(f.compiler), ec)) families |= FamilyBit(f.family);
  std::string text;
  if (families == 0) return text;
  db.ForEachDevice(
      [&](const TDeviceRecord& rec) {
        text += rec.Name() + "\t" + FamilyText(rec.Family()) + "\n";
        return true;
      },
      families);
  return text;
}

std::string FindFileToOpen(const std::string& name, InstallDirs& dirs) {
  std::error_code ec;
  for (const std::string& folder : {dirs.GetExamplesDir(), dirs.GetDriversDir(), dirs.GetDevicesDir()}) {
    std::string path = folder + ToSlash(name);
    if (std::filesystem::exists(path, ec)) return path;
  }
  return {};
}

std::vector<std::string> EditorCommand(const std::string& file) {
  std::string editor = "xdg-open";
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      editor = value;
      break;
    }
  }
  std::vector<std::string> argv = {editor};
  if (!file.empty()) argv.push_back(file);
  return argv;
}

std::string FormatCompileReport(const CompileStatusModel& status, const CompileOutcome& outcome) {
  std::string text;
  auto line = [&text](const std::string& s) {
    if (!s.empty()) text += s + "\n";
  };
  if (!outcome.installed) return text;
  line(status.caption);
  line(status.line1);
  line(status.line2);
  if (status.usage_visible)
    line("ROM: " + std::to_string(status.rom_percent) + "%  RAM: " + std::to_string(status.ram_percent) + "%");
  line(status.line3);
  line(status.line7);
  if (status.error_visible) {
    line("ERROR " + status.error1);
    line("      " + status.error2);
  }
  return text;
}

std::string CommandLineHelp() {
  return "Invoking the command-line compiler:\n"
         "  tavc [options] file [options]   compile file (options and @optionfiles in any order)\n"
         "  +FB +FM +FH      compiler for the 12-bit, 14-bit or PIC18 core (default +FM)\n"
         "  I=\"dir;dir\"      include path; I+=\"dir\" appends to it\n"
         "  #name=value      define a macro (+Gname=value upper-cases it)\n"
         "  +DN +DS +DM +DC +DF   debug file: none, .cod, .map, expanded .cod, .cof (default +DC)\n"
         "  +O8 +OW +OB -O   hex format INHX8, INHX16, binary, or none; +O8ext sets the extension\n"
         "  +LN +LS +LO +LY -L    list file format, or none; +LNext sets the extension\n"
         "  +ES +EO +EA +EW -E -EW  error file style and what it reports\n"
         "  +T +A +Z -J -M +ICD    call tree, statistics, keep scratch, no .pjt, no .sym, debugger build\n"
         "  +ST              copy the error file to standard error\n"
         "  +Yn              optimisation level\n"
         "  +V  +Q  +X  +SETUP   versions, device list, open file in editor, installation step\n";
}

}  // namespace jx::tavc
