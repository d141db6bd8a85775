#include "compiler/formats/pjt/jx_pjt.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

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

// The updated text of the existing project file PATH; nothing when it is up to date already, or
// when it cannot be read (FAILURE says why: it is kept as it is).
std::optional<std::string> UpdatedProject(const fs::path& path, const PjtRequest& request, const std::string& option,
                                          std::string& failure) {
  IniFile ini(path);
  failure = ini.ReadFailure();
  if (!failure.empty()) return std::nullopt;
  ini.BeginUpdate();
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
  return ini.TakeUpdate();
}

}  // namespace

void ExpandPjtTemplateLine(std::string_view line, const PjtPlaceholders& values, IniTemplateLine& out) {
  size_t literal = 0;  // start of the template text not yet appended
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') continue;
    out.Append(line.substr(literal, i - literal));
    literal = i + 1;
    if (i + 1 >= line.size()) break;  // a '%' at the end of the line is dropped
    const char letter = line[i + 1];
    if (!std::isalpha(static_cast<unsigned char>(letter))) {
      literal = i;  // only '%' and a letter form a placeholder
      continue;
    }
    ++i;
    literal = i + 1;
    switch (letter) {
      case 'E': out.Insert(values.E); break;
      case 'F': out.Insert(values.F); break;
      case 'M': out.Insert(values.M); break;
      case 'O': out.Insert(values.O); break;
      case 'P': out.Insert(values.P); break;
      case 'S': out.Insert(values.S); break;
      default: break;  // any other letter: empty
    }
  }
  if (literal < line.size()) out.Append(line.substr(literal));
}

PjtResult WritePjtFile(const PjtRequest& request, OutputFileList& outputs) {
  PjtResult result;
  const std::string option = std::string("+F") + request.family_letter;
  // New project files get the lower-case extension; an existing one is found in any case.
  std::string pjt = request.output_base + ".pjt";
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
    // The update replaces the file with the compile's other outputs, up to date or not: the
    // project is an output of every compile that keeps it, named in the symbol file's list and
    // announced as written, the same after a second compile as after the first.
    std::string registered = pjt_path.string();
    if (outputs.RegisterOutputFile(registered, "Project")) {
      result.status = 114;
      result.detail = registered;
      return result;
    }
    result.file_name = registered;
    std::string failure;
    std::optional<std::string> text = UpdatedProject(pjt_path, request, option, failure);
    if (!text && failure.empty()) text = ReadNamedFile(pjt_path, bounds::kSettings, &failure);
    std::string error;
    if (!text) {
      result.status = 114;
      result.detail = registered + ": it cannot be read (" + failure + ")";
    } else if (!outputs.WriteOutput(registered, *text, &error)) {
      result.status = 114;
      result.detail = registered;
    }
    return result;
  }

  std::string ide_path;
  std::string mode = "2";
  ReadIdeDevelopmentMode(request.settings_ini, ide_path, mode);

  // The names come from the file-name component only: a '.' in a folder name never counts.
  std::string full;
  StoreFileName(request.output_base + "." + request.source_extension, full);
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
    if (auto bytes = ReadNamedFile(*templ, bounds::kSettings)) {
      PjtPlaceholders values;
      values.E = extension;
      values.F = stem;
      values.M = mode;
      values.O = option;
      values.P = Hex4(request.mplab_device_id);
      ShortPathName(request.main_source, values.S);
      IniTemplateResult filled = FillIniTemplate(
          SplitLines(*bytes),
          [&values](std::string_view line, IniTemplateLine& out) { ExpandPjtTemplateLine(line, values, out); },
          "\r\n");
      body = std::move(filled.body);
      result.left_out = std::move(filled.left_out);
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
