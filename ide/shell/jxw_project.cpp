#include "ide/shell/jxw_project.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "ide/shell/jxw_hexstuff.h"

namespace jx::ide {

namespace fs = std::filesystem;

void Project::SetMainCompileFile(const std::string& file) {
  // FILE is a name of this system (an open page's, a typed name read by NameAsGiven): a '\' in
  // it is a character of the name.
  const std::string& f = file;
  size_t slash = f.rfind('/');
  folder_ = slash == std::string::npos ? std::string() : f.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? f : f.substr(slash + 1);
  size_t dot = name.rfind('.');
  extension_ = dot == std::string::npos ? std::string() : name.substr(dot);
  if (name.size() >= 2 && EqualsNoCase(name.substr(name.size() - 2), ".C")) name.resize(name.size() - 2);
  name_ = name;
}

std::string Project::ProjectFile() const {
  std::string exact = Base() + ".pjt";
  std::error_code ec;
  if (fs::exists(exact, ec) || folder_.empty()) return exact;
  if (auto found = FindCaseInsensitive(folder_, name_ + ".pjt")) return found->string();
  return exact;
}

ProjectFileHead ReadProjectHead(const std::string& project_file) {
  IniFile ini(project_file);
  ProjectFileHead head;
  std::string list = ini.ReadString("Target Data", "FileList", "noname.c");
  // The project file is a name of this system; the list may come from another system, where
  // '\' separates: a '\' is a separator unless a file so named is there.
  const std::string folder = fs::path(project_file).parent_path().string();
  std::string main = StoredName(list.substr(0, list.find(';')), folder);
  if (main.find('/') == std::string::npos && !folder.empty()) main = (fs::path(folder) / main).string();
  head.main_file = main;
  head.option_string = ini.ReadString("Target Data", "OptionString", "");
  head.read_failure = ini.ReadFailure();
  return head;
}

std::optional<std::string> CompilerForOptions(const std::string& options) {
  size_t at = options.find("+F");
  if (at == std::string::npos || at + 2 >= options.size()) return std::nullopt;
  switch (options[at + 2]) {
    case 'A': return "JXA";
    case 'B': return "JXB";
    case 'C':
    case 'S': return "SQT";
    case 'G': return "JXG";
    case 'H': return "JXH";
    case 'M': return "JXM";
    default: return std::nullopt;
  }
}

bool SaveOpenedFiles(const std::string& project_file, const std::vector<std::string>& files, std::string* error) {
  std::error_code ec;
  if (files.empty() || !fs::exists(project_file, ec)) return true;
  IniFile ini(project_file);
  // A name the file cannot keep (a line break in it) is not recalled; the others are.
  std::vector<std::string> kept;
  for (const std::string& file : files)
    if (IniFile::IsStorable(file)) kept.push_back(file);
  // The list goes into the project file in one write of it.
  ini.BeginUpdate();
  bool ok = true;
  for (size_t i = 0; i < kept.size() && ok; ++i)
    ok = ini.WriteString("Opened Files", std::to_string(i + 1), kept[i], error);
  ok = ok && ini.WriteString("Opened Files", std::to_string(kept.size() + 1), "", error);
  if (!ok) {
    ini.TakeUpdate();
    return false;
  }
  return ini.EndUpdate(error);
}

std::vector<std::string> ReadOpenedFiles(const std::string& project_file) {
  std::vector<std::string> files;
  std::error_code ec;
  if (!fs::exists(project_file, ec)) return files;
  IniFile ini(project_file);
  for (int i = 1;; ++i) {
    std::string f = ini.ReadString("Opened Files", std::to_string(i), "");
    if (f.empty()) break;
    files.push_back(StoredName(f));
  }
  return files;
}

bool WriteProjectProcessor(const std::string& project_file, uint16_t processor_id, std::string* error) {
  IniFile ini(project_file);
  return ini.WriteString("PROJECT", "Processor", "0x" + WordToHex(processor_id), error);
}

std::vector<std::string> SymbolProjectFiles(std::string_view text) {
  std::vector<std::string> files;
  bool in_list = false;
  for (const std::string& line : SplitLines(text)) {
    if (!in_list) {
      in_list = line == "Project Files:";
      continue;
    }
    size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) break;
    files.push_back(line.substr(first));
  }
  return files;
}

std::optional<std::vector<std::string>> ReadSymbolProjectFiles(const std::string& symbol_file) {
  std::optional<std::string> text = ReadNamedFile(symbol_file, bounds::kCompilerReport);
  if (!text) return std::nullopt;
  return SymbolProjectFiles(*text);
}

}  // namespace jx::ide
