#include "compiler/formats/pjt/jx_pjt.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <fstream>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"

namespace jx::formats {
namespace fs = std::filesystem;

namespace {

std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// The template: dorn/default.pjt under the program directory, else DEFAULT.PJT there (both
// found without regard to letter case).
std::optional<fs::path> FindTemplate(const std::string& program_directory) {
  fs::path base(ToSlash(program_directory));
  if (auto dorn = FindCaseInsensitive(base, "dorn")) {
    if (auto file = FindCaseInsensitive(*dorn, "default.pjt")) return file;
  }
  return FindCaseInsensitive(base, "DEFAULT.PJT");
}

void UpdateProject(const fs::path& path, const PjtRequest& request, const std::string& option) {
  IniFile ini(path);
  ini.WriteString("PROJECT", "Processor", "0x" + Hex4(request.mplab_device_id));
  std::string text = ini.ReadString("Target Data", "OptionString", "-p " + option);
  size_t at = text.find("+F");
  if (at != std::string::npos) {
    // "+F" at the very end gets the letter appended instead of writing past the text.
    if (at + 2 < text.size()) {
      text[at + 2] = option[2];
    } else {
      text.push_back(option[2]);
    }
  }
  ini.WriteString("Target Data", "OptionString", text);
}

}  // namespace

std::string ExpandPjtTemplateLine(const std::string& line, const PjtPlaceholders& values) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      out.push_back(line[i]);
      continue;
    }
    if (i + 1 >= line.size()) break;  // a '%' at the end of the line is dropped
    char letter = line[i + 1];
    if (!std::isalpha(static_cast<unsigned char>(letter))) {
      out.push_back('%');  // only '%' and a letter form a placeholder
      continue;
    }
    ++i;
    switch (letter) {
      case 'E': out += values.E; break;
      case 'F': out += values.F; break;
      case 'M': out += values.M; break;
      case 'O': out += values.O; break;
      case 'P': out += values.P; break;
      case 'S': out += values.S; break;
      default: break;  // any other letter: empty
    }
  }
  return out;
}

PjtResult WritePjtFile(const PjtRequest& request, OutputFileList& outputs) {
  PjtResult result;
  const std::string option = std::string("+F") + request.family_letter;
  // New project files get the lower-case extension; an existing one is found in any case.
  std::string pjt = ToSlash(request.output_base) + ".pjt";
  // An existing project may be spelled in another case (blink.pjt).
  fs::path pjt_path(pjt);
  if (auto found = FindCaseInsensitive(pjt_path.parent_path().empty() ? fs::path(".")
                                                                       : pjt_path.parent_path(),
                                       pjt_path.filename().string())) {
    pjt_path = pjt_path.parent_path().empty() ? found->filename() : *found;
  }
  result.file_name = pjt_path.string();
  std::error_code ec;
  if (fs::is_regular_file(pjt_path, ec)) {
    UpdateProject(pjt_path, request, option);
    return result;
  }

  std::string ide_path;
  std::string mode = "2";
  ReadIdeDevelopmentMode(request.settings_ini, ide_path, mode);

  // The names come from the file-name component only: a '.' in a folder name never counts.
  std::string full;
  StoreFileName(ToSlash(request.output_base) + "." + request.source_extension, full);
  fs::path full_path(full);
  std::string extension = full_path.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  if (extension.size() > 3) extension.resize(3);
  std::string stem = full_path.stem().string();

  std::string registered = pjt_path.string();
  if (outputs.RegisterOutputFile(registered, "Project")) {
    result.status = 114;
    result.detail = registered;
    return result;
  }
  result.file_name = registered;

  std::string body;
  if (auto templ = FindTemplate(request.program_directory)) {
    if (auto bytes = ReadFileBytes(*templ)) {
      PjtPlaceholders values;
      values.E = extension;
      values.F = stem;
      values.M = mode;
      values.O = option;
      values.P = Hex4(request.mplab_device_id);
      ShortPathName(request.main_source, values.S);
      for (const std::string& line : SplitLines(*bytes)) {
        body += ExpandPjtTemplateLine(line, values);
        body += "\r\n";
      }
    }
  }
  std::string error;
  if (!outputs.WriteOutput(registered, body, &error)) {
    result.status = 114;
    result.detail = registered;
  }
  return result;
}

}  // namespace jx::formats
