// New project files made from the templates of the settings folder ("DEFAULT.PJT" for the IDE's
// project file, "DEFAULT.MCP" for the outside debugger's project), and the include-folder lists
// of the IDE and of a project.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ini/jx_ini_template.h"

namespace jx::ide {

// What the template macros stand for: %E the source extension (without '.'), %F the base name
// without folder, %I the include-folder list, %O the compiler option of the core family, %P the
// processor id as four upper-case hexadecimal digits, %S the base name without folder, '.' and
// the extension. '%' and any other character stand for nothing.
struct TemplateValues {
  std::string extension;
  std::string name;
  std::string includes;
  std::string option;
  std::string processor;
  std::string source;
};

// "+FB", "+FM", "+FU", "+FH", "+FS", "+FA" for the families 0-5; empty for any other.
std::string CompilerOptionOfFamily(int family);

// One template line with its macros replaced, left to right, into OUT; a replacement's text is
// not searched again. Lines are not cut: an include list longer than a line of the old format
// reaches the project whole.
void ExpandTemplateLine(std::string_view line, const TemplateValues& values, IniTemplateLine& out);

struct TemplateRequest {
  std::string template_dir;  // the settings folder that holds the templates
  std::string base;          // folder and name of the project, without extension
  std::string extension;     // of the main source, without '.'
  uint16_t processor_id = 0;
  std::string includes;      // ';'-separated, each folder followed by ';'
  int family = -1;           // the core family of the part
  // An existing project file is replaced by a new one from the template (under its own name);
  // else it stays as it is.
  bool replace_existing = false;
};

// A project file made from a template (or found there already).
struct TemplateProject {
  std::string file;
  // Names the file cannot hold (a line break, a ']' in a section name), whose lines were left
  // out: the caller warns of each.
  std::vector<std::string> left_out;
};

// Writes "<base>.pjt" from the template unless a project file of that name (in any letter
// case) exists already and the request does not replace it. The base is cut at the first '.' of its file name when that name holds
// ".C". A missing template gives an empty project file. Returns the project file, or nothing
// when it could not be written (ERROR says why).
std::optional<TemplateProject> CreateProjectFromTemplate(const TemplateRequest& request, std::string* error = nullptr);
// The same for "<base>.mcp" from "DEFAULT.MCP"; the base is cut at the first '.' of its file
// name whatever follows.
std::optional<TemplateProject> CreateMplabProjectFromTemplate(const TemplateRequest& request,
                                                              std::string* error = nullptr);
// The warning for the names a project file left out (empty when it left out none).
std::string LeftOutWarning(const TemplateProject& project);

// A main file split at the last '.' of its file name: the base before it and at most three
// characters of extension after it (a name without '.' is all base). FILE is a name of this
// system (NameAsGiven): only '/' separates its folders.
struct SplitName {
  std::string base;
  std::string extension;
};
SplitName SplitMainFile(std::string_view file);

// The first text of a new main file for the part DEVICE: its header (the part name less its
// first three characters), then an empty main function.
std::string NewMainFileText(std::string_view device);

// Include-folder lists: one text, each folder followed by ';'.
// "a;;b;" gives a, an empty entry and b; a text after the last ';' is an entry of its own.
std::vector<std::string> SplitIncludeList(std::string_view list);
std::string JoinIncludeList(const std::vector<std::string>& entries);
// Why FOLDER cannot be an entry of an include-folder list: its name holds the list's ';' (the
// list would read it as two folders, and so would the compiler) or a character a line of the
// project file cannot hold. Nothing when it can.
std::optional<std::string> IncludeFolderProblem(std::string_view folder);

// The "Include Files" list: the entries in search order and the selected one (-1: none).
class IncludeListModel {
 public:
  explicit IncludeListModel(std::vector<std::string> entries = {}) : entries_(std::move(entries)) {}
  const std::vector<std::string>& Entries() const { return entries_; }
  int Selected() const { return selected_; }
  void Select(int index);
  // Swap the selected entry with its neighbour, which stays selected; nothing at the ends or
  // without a selection.
  void MoveUp();
  void MoveDown();
  void Delete();
  // Appends TEXT unless it is empty. A folder the list cannot hold (IncludeFolderProblem) is
  // refused: false, with the reason in WHY.
  bool Add(const std::string& text, std::string* why = nullptr);

 private:
  std::vector<std::string> entries_;
  int selected_ = -1;
};

// A project's own include folders: "Directories" "Include" of its project file.
std::string ReadProjectIncludes(const std::string& project_file);
// Writes them so that "Include" is the section's first key, where the compiler reads it.
bool WriteProjectIncludes(const std::string& project_file, const std::string& list, std::string* error = nullptr);

}  // namespace jx::ide
