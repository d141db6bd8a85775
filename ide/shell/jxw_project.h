// Projects: a project is named by its main compile file; its folder and name give the project
// file and the base of every output file. Also the project-file keys the IDE reads and writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jx::ide {

class Project {
 public:
  // Makes FILE the main compile file: folder (ending with '/'), name (the file name less a
  // final ".c" in any letter case) and extension (with its '.', as written).
  void SetMainCompileFile(const std::string& file);

  bool Empty() const { return folder_.empty() && name_.empty(); }
  const std::string& Folder() const { return folder_; }
  const std::string& Name() const { return name_; }
  const std::string& Extension() const { return extension_; }
  // Folder + name: the base of every output file.
  std::string Base() const { return folder_ + name_; }
  // Folder + name + extension.
  std::string MainFile() const { return folder_ + name_ + extension_; }
  // The project file: base + ".pjt", or an existing file of that name in another letter case.
  std::string ProjectFile() const;

 private:
  std::string folder_, name_, extension_;
};

// What opening a project reads from its file.
struct ProjectFileHead {
  std::string main_file;      // "Target Data" "FileList" up to its first ';', made absolute
  std::string option_string;  // "Target Data" "OptionString"
  std::string read_failure;   // why the file could not be read (IniFile::ReadFailure); empty when read
};
ProjectFileHead ReadProjectHead(const std::string& project_file);

// The compiler an option text selects: the letter after its first "+F" (JXA, JXB, SQT for C or
// S, JXG, JXH, JXM); nothing for another letter or no "+F".
std::optional<std::string> CompilerForOptions(const std::string& option_string);

// "Opened Files": keys "1".."N" with FILES and key "N+1" empty. Nothing is written for an
// empty list or a missing project file (true then).
bool SaveOpenedFiles(const std::string& project_file, const std::vector<std::string>& files,
                     std::string* error = nullptr);
// The "Opened Files" list up to the first empty (or missing) key.
std::vector<std::string> ReadOpenedFiles(const std::string& project_file);

// "PROJECT" "Processor" = "0x" + four upper-case hexadecimal digits.
bool WriteProjectProcessor(const std::string& project_file, uint16_t processor_id,
                           std::string* error = nullptr);

// The files listed after the line "Project Files:" of a symbol file, each less its leading
// blanks, up to an empty line; nothing when the file cannot be read.
std::optional<std::vector<std::string>> ReadSymbolProjectFiles(const std::string& symbol_file);
// The same list from a symbol file's text.
std::vector<std::string> SymbolProjectFiles(std::string_view text);

}  // namespace jx::ide
