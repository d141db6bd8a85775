// The list of files a compile writes, and the small path helpers the compile driver and the
// file writers use around it.
//
// Every writer registers its file (with a short description) just before it writes it; the
// driver clears the list at the start of a compile and appends it to the symbol file at the
// end. File names are names of this system, as the compile made them from its source's name
// (a '\' in them is a character of a name; a name a source file gives is read before).
//
// The files a compile writes replace the ones of the compile before together, at its end: each
// writer's file waits, written whole, in a temporary file beside the old one until
// ReplaceOutputs puts them all in place. So a compile that fails to write one of them, or is
// stopped or killed on the way, leaves the earlier set of files whole. A compile that failed to
// write an output still puts its error file in place, since that says why; the others stay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/paths/jx_replacing_file.h"

namespace jx {

class OutputFileList {
 public:
  // Create test and registration of one output file: an existing file must open for writing
  // (it keeps its contents for its writer to replace whole), a missing one must have a folder
  // that takes new files; nothing is created, so a compile that fails or is stopped before
  // the write leaves no empty file behind. Returns true when the file cannot be written;
  // nothing is listed then. Otherwise the line "description:" padded to 13 columns + the name
  // is appended (when DESCRIPTION is not empty), and the result is false.
  bool RegisterOutputFile(std::string& file_name, std::string_view description);

  // The symbol file this compile wrote, NAME with TEXT: the list is added to this text, and
  // readers of the compile (the list file's symbol table) take it from here, so that what
  // another program does to the file meanwhile never reaches this compile's outputs.
  void SymbolFileWritten(std::string name, std::string text);
  // The text of the symbol file this compile wrote; null when it wrote none.
  const std::string* SymbolFileText() const { return sym_text_ ? &*sym_text_ : nullptr; }

  // Writes the symbol file this compile wrote again, whole, with an empty line, "Output
  // Files:" and every entry indented by four blanks added (WriteOutput: it takes the place of
  // the one without them). Returns false when this compile wrote no symbol file or the file
  // could not be written (the file then stays as it was).
  bool WriteOutputFileList();

  // Removes every entry that starts with PREFIX (exact, case-sensitive); "" clears the list.
  void RemoveOutputFiles(std::string_view prefix);

  // The new contents of the output NAME: written whole to a temporary file beside it now, put
  // in place by ReplaceOutputs. A later write of the same file takes the place of an earlier
  // one. False (ERROR says why) when it cannot be written; the compile then replaces none of
  // its outputs but its error file.
  bool WriteOutput(const std::string& name, std::string_view data, std::string* error = nullptr);
  // An output its own writer wrote through FILE (open, not yet committed), such as the error
  // file written line by line: it is finished now and put in place with the others. REPORT
  // marks the file that reports the compile's errors.
  bool KeepOutput(ReplacingFile file, bool report, std::string* error = nullptr);

  // Whether every output written so far can still replace its file (the old file may be
  // written over and its folder takes the rename). False names the first that cannot in
  // REFUSED; the compile then replaces none of its outputs but its error file.
  bool CheckOutputs(std::string* refused);
  // The end of the compile: the outputs replace their files, all of them, or only the error
  // file when an output failed. False (REFUSED names the output) when an output is found here
  // that cannot replace its file: nothing is replaced then. Afterwards the temporary files
  // that killed compiles left beside these outputs are removed.
  bool ReplaceOutputs(std::string* refused = nullptr);
  // Gives every output up: their temporary files are removed and the old files stay.
  void AbandonOutputs();
  // True once an output of this compile could not be written.
  bool Failed() const { return failed_; }

  // Removes the temporary files that earlier compiles of the source BASE (folder and name,
  // without extension) left when they were killed: those of its outputs (BASE + "." + an
  // extension) that no running compile holds.
  static int RemoveLeftTemporaries(const std::string& base);

  const std::vector<std::string>& Lines() const { return lines_; }

  // One list line: the description, a colon and blanks padding both to 13 columns, the name.
  static std::string FormatLine(std::string_view description, std::string_view file_name);

 private:
  struct Pending {
    std::string name;  // as the writer gave it
    ReplacingFile file;
    bool report = false;
    std::optional<std::string> in_place;  // the bytes for a device or FIFO, written at the end
  };
  bool Refuse(const std::string& why, std::string* error);
  void Drop(const std::string& target);

  std::vector<std::string> lines_;
  std::string sym_name_;
  std::optional<std::string> sym_text_;  // none until this compile wrote a symbol file
  std::vector<Pending> pending_;
  bool failed_ = false;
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
