// The list of files a compile writes, and the small path helpers the compile driver and the
// file writers use around it.
//
// Every writer registers its file (with a short description) just before it writes it; the
// driver clears the list at the start of a compile and appends it to the symbol file at the
// end. File names are kept with '/' as separator (either separator is accepted on input).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jx {

class OutputFileList {
 public:
  // Create test and registration of one output file: an existing file must open for writing
  // (it keeps its contents for its writer to replace whole), a missing one must have a folder
  // that takes new files; nothing is created, so a compile that fails or is stopped before
  // the write leaves no empty file behind. Returns true when the file cannot be written;
  // nothing is listed then. Otherwise FILE_NAME keeps its normalised form, the line
  // "description:" padded to 13 columns + the name is appended (when DESCRIPTION is not
  // empty), and the result is false.
  bool RegisterOutputFile(std::string& file_name, std::string_view description);

  // The symbol file this compile wrote, NAME with TEXT: the list is added to this text, and
  // readers of the compile (the list file's symbol table) take it from here, so that what
  // another program does to the file meanwhile never reaches this compile's outputs.
  void SymbolFileWritten(std::string name, std::string text);
  // The text of the symbol file this compile wrote; null when it wrote none.
  const std::string* SymbolFileText() const { return sym_text_ ? &*sym_text_ : nullptr; }

  // Writes the symbol file this compile wrote again, whole, with an empty line, "Output
  // Files:" and every entry indented by four blanks added. Returns false when this compile
  // wrote no symbol file or the file could not be written (the file then stays as it was).
  bool WriteOutputFileList() const;

  // Removes every entry that starts with PREFIX (exact, case-sensitive); "" clears the list.
  void RemoveOutputFiles(std::string_view prefix);

  const std::vector<std::string>& Lines() const { return lines_; }

  // One list line: the description, a colon and blanks padding both to 13 columns, the name.
  static std::string FormatLine(std::string_view description, std::string_view file_name);

 private:
  std::vector<std::string> lines_;
  std::string sym_name_;
  std::optional<std::string> sym_text_;  // none until this compile wrote a symbol file
};

// Normalises the separators of PATH in place; returns false when a file of that name exists,
// true when it does not (an empty path gives true).
bool NormalizeFileName(std::string& path);

// DEST becomes a copy of NAME.
void StoreFileName(const std::string& name, std::string& dest);

// The file name of PATH: everything after its last '/' (the whole path when it has none).
std::string FileNameOf(const std::string& path);

// The short form of a path: on this platform the path itself.
void ShortPathName(const std::string& name, std::string& short_name);

// The path made absolute, each existing component spelled as the file system lists it (found
// without regard to letter case); components that cannot be found keep their spelling.
void LongPathName(const std::string& name, std::string& long_name);

// The outside debugger IDE's development mode for the project file. MODE starts as "2".
// SETTINGS_INI is the suite's settings file standing in for the registry: its value "MPLAB" in
// section "Software\TAV, Inc\JXW" names the outside IDE's program. When that is set, the IDE's
// own ini is the same path with its last three characters replaced by "ini", and MODE becomes
// its value "Development_Mode" of section "configuration" (default "2"). Never fails.
void ReadIdeDevelopmentMode(const std::string& settings_ini, std::string& ide_path,
                            std::string& mode);

// Whole seconds since midnight of a time of day given in milliseconds since midnight.
uint32_t SecondsOfDay(int64_t ms_of_day);

}  // namespace jx
