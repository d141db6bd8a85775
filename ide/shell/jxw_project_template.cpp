/*
 * Creates project files from templates and keeps the include-folder list they hold. Both public
 * create functions go through CreateFromTemplate, which settles the target name, gathers the
 * values, has ExpandTemplateLine fill each template line and writes the result; names that could
 * not be stored come back in the result for LeftOutWarning to describe. The list helpers turn the
 * ';' separated text into entries and back, IncludeListModel edits such entries around one
 * selected index, and the last two functions read and write the list in the project file.
 */
#include "ide/shell/jxw_project_template.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <utility>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

namespace jx::ide {

namespace fs = std::filesystem;

namespace {

// The file-name part of a path and the folder before it (with its '/').
std::pair<std::string, std::string> SplitAtLastSlash(const std::string& p) {
  size_t slash = p.rfind('/');
  // An empty folder stands for the current directory; CreateFromTemplate then searches ".".
  if (slash == std::string::npos) return {std::string(), p};
  return {p.substr(0, slash + 1), p.substr(slash + 1)};
}

// Gives back an existing project file untouched unless the request asks for replacement. Nothing
// is returned only when the write fails: a template that is not found or can not be read leaves
// the result unfilled, and the file is still written.
std::optional<TemplateProject> CreateFromTemplate(const TemplateRequest& request, const char* template_name,
                                                  const char* extension, bool cut_only_dot_c, std::string* error) {
  // The base is a name of this system, as the caller made it: a '\' in it is part of a name.
  auto [folder, name] = SplitAtLastSlash(request.base);
  // A '.' in a folder name never counts: only the file name is cut.
  if (!cut_only_dot_c || name.find(".C") != std::string::npos) {
    // The cut is at the first '.', wherever the ".C" stands: "A.1.C" becomes "A". With
    // cut_only_dot_c a name such as "main.v2" is kept whole; without it, it becomes "main".
    size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
  }
  const std::string file_name = name + extension;
  const fs::path where = folder.empty() ? fs::path(".") : fs::path(folder);
  // A link that leads to no file is no project file: writing follows it (the caller asks first).
  std::error_code ec;
  std::string target = folder + file_name;
  if (auto existing = FindCaseInsensitive(where, file_name); existing && fs::exists(*existing, ec)) {
    // A base without a folder gets a bare file name back, not one led by the "." that was
    // searched.
    const std::string found = folder.empty() ? existing->filename().string() : existing->string();
    if (!request.replace_existing) return TemplateProject{found, {}};
    // Writing to the spelling found on disk avoids a second file that differs only in letter case.
    target = found;
  }

  TemplateValues values;
  values.extension = request.extension;
  values.name = name;
  values.includes = request.includes;
  values.option = CompilerOptionOfFamily(request.family);
  char hex[8];
  // Pads to four upper-case digits: 84 gives "0054".
  std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(request.processor_id));
  values.processor = hex;
  values.source = name + "." + request.extension;

  IniTemplateResult filled;
  if (auto templ = FindCaseInsensitive(request.template_dir.empty() ? fs::path(".") : fs::path(request.template_dir),
                                       template_name)) {
    if (auto bytes = ReadNamedFile(*templ, bounds::kSettings)) {
      filled = FillIniTemplate(
          SplitLines(*bytes),
          [&values](std::string_view line, IniTemplateLine& out) { ExpandTemplateLine(line, values, out); }, "\r\n");
    }
  }
  if (!WriteFileAtomic(target, filled.body, error)) return std::nullopt;
  return TemplateProject{target, std::move(filled.left_out)};
}

}  // namespace

// The family is the index into the table, so 1 gives "+FM"; a family outside 0 to 5 gives no
// option. The bound must change together with the table.
std::string CompilerOptionOfFamily(int family) {
  static const char* const kOptions[] = {"+FB", "+FM", "+FU", "+FH", "+FS", "+FA"};
  return family >= 0 && family < 6 ? kOptions[family] : "";
}

// Template text goes out through Append and values through Insert. With the name "main", "a%Fb%%c"
// comes out as "amainbc": "%F" is replaced, and "%%" vanishes because it is no known macro.
void ExpandTemplateLine(std::string_view line, const TemplateValues& v, IniTemplateLine& out) {
  size_t literal = 0;  // start of the template text not yet appended
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') continue;
    out.Append(line.substr(literal, i - literal));
    // The '%' and the character after it go; a known macro leaves its text instead.
    const char macro = i + 1 < line.size() ? line[i + 1] : '\0';
    // Stepping over the macro character keeps the second '%' of "%%" from starting a macro of its
    // own.
    ++i;
    literal = i + 1;
    switch (macro) {
      case 'E': out.Insert(v.extension); break;
      case 'F': out.Insert(v.name); break;
      case 'I': out.Insert(v.includes); break;
      case 'O': out.Insert(v.option); break;
      case 'P': out.Insert(v.processor); break;
      case 'S': out.Insert(v.source); break;
      default: break;
    }
  }
  // After a '%' at the very end, literal is one past the line's size, where substr would throw;
  // the test prevents that.
  if (literal < line.size()) out.Append(line.substr(literal));
}

std::optional<TemplateProject> CreateProjectFromTemplate(const TemplateRequest& request, std::string* error) {
  return CreateFromTemplate(request, "DEFAULT.PJT", ".pjt", true, error);
}

std::optional<TemplateProject> CreateMplabProjectFromTemplate(const TemplateRequest& request, std::string* error) {
  return CreateFromTemplate(request, "DEFAULT.MCP", ".mcp", false, error);
}

// Gives one line for each name, without a final line break, and an empty text when nothing was
// left out, which callers can test to skip the warning.
std::string LeftOutWarning(const TemplateProject& project) {
  std::string text;
  for (const std::string& name : project.left_out) {
    if (!text.empty()) text += "\n";
    text += project.file + ": \"" + EscapeControlCharacters(name) + "\" can not be stored in it, its lines are left out";
  }
  return text;
}

// Only a '.' in the file name counts, so "v1.2/main" has no extension. The extension comes without
// its '.' and with at most three characters: "a.b.c" gives "a.b" and "c".
SplitName SplitMainFile(std::string_view file) {
  auto [folder, name] = SplitAtLastSlash(std::string(file));
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {folder + name, ""};
  return {folder + name.substr(0, dot), name.substr(dot + 1, 3)};
}

std::string NewMainFileText(std::string_view device) {
  std::string header(device.size() > 3 ? device.substr(3) : std::string_view());
  return "#include <" + header + ".h>\n\nvoid main() {\n\n}\n";
}

// A final ';' adds no entry, but an empty one in the middle is kept: "a;;b;" gives "a", "" and
// "b".
std::vector<std::string> SplitIncludeList(std::string_view list) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start < list.size()) {
    size_t semi = list.find(';', start);
    if (semi == std::string_view::npos) {
      entries.emplace_back(list.substr(start));
      break;
    }
    entries.emplace_back(list.substr(start, semi - start));
    start = semi + 1;
  }
  return entries;
}

// Each entry is closed by a ';', the last too, so "a;b" split and joined again reads "a;b;".
std::string JoinIncludeList(const std::vector<std::string>& entries) {
  std::string list;
  for (const std::string& e : entries) list += e + ";";
  return list;
}

// Keeps selected_ either -1 for no selection or a valid index; the other methods index the list
// relying on this.
void IncludeListModel::Select(int index) {
  selected_ = index >= 0 && index < static_cast<int>(entries_.size()) ? index : -1;
}

// The selection moves with the entry, so repeated calls carry the same folder further up.
void IncludeListModel::MoveUp() {
  if (selected_ <= 0) return;
  std::swap(entries_[static_cast<size_t>(selected_)], entries_[static_cast<size_t>(selected_ - 1)]);
  --selected_;
}

void IncludeListModel::MoveDown() {
  if (selected_ < 0 || selected_ + 1 >= static_cast<int>(entries_.size())) return;
  std::swap(entries_[static_cast<size_t>(selected_)], entries_[static_cast<size_t>(selected_ + 1)]);
  ++selected_;
}

void IncludeListModel::Delete() {
  if (selected_ < 0) return;
  entries_.erase(entries_.begin() + selected_);
  // The selection passes to the entry that moved into the gap, or to the new last one; deleting
  // the only entry gives 0 - 1 = -1, no selection.
  if (selected_ >= static_cast<int>(entries_.size())) selected_ = static_cast<int>(entries_.size()) - 1;
}

std::optional<std::string> IncludeFolderProblem(std::string_view folder) {
  const std::string name(folder);
  // SplitIncludeList would read such a name back as two folders.
  if (folder.find(';') != std::string_view::npos)
    return name + " can not be an include folder: its name holds a \";\", which separates the folders of the list.";
  if (!IniFile::IsStorable(folder))
    return "This folder can not be an include folder: its name holds a line break or another control character, "
           "which a line of the project file can not hold.";
  return std::nullopt;
}

bool IncludeListModel::Add(const std::string& text, std::string* why) {
  // Empty text counts as success and adds nothing.
  if (text.empty()) return true;
  if (std::optional<std::string> problem = IncludeFolderProblem(text)) {
    if (why) *why = *problem;
    return false;
  }
  entries_.push_back(text);
  return true;
}

std::string ReadProjectIncludes(const std::string& project_file) {
  return IniFile(project_file).ReadString("Directories", "Include", "");
}

// Keeps "Include" the first key of its section: keys Lib, Include, Src end up as Include, Lib,
// Src. When it already leads, or the section has no keys, a plain write is enough.
bool WriteProjectIncludes(const std::string& project_file, const std::string& list, std::string* error) {
  IniFile ini(project_file);
  std::vector<std::string> keys = ini.ReadSection("Directories");
  if (keys.empty() || EqualsNoCase(keys.front(), "Include")) return ini.WriteString("Directories", "Include", list, error);
  // Another key comes first: the section is written again with "Include" at its head.
  std::vector<std::pair<std::string, std::string>> others;
  // The other values must be read before EraseSection removes them.
  for (const std::string& k : keys)
    if (!EqualsNoCase(k, "Include")) others.emplace_back(k, ini.ReadString("Directories", k, ""));
  ini.BeginUpdate();
  ini.EraseSection("Directories");
  ini.WriteString("Directories", "Include", list);
  for (const auto& [k, v] : others) ini.WriteString("Directories", k, v);
  return ini.EndUpdate(error);
}

}  // namespace jx::ide
