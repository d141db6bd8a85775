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
// The error file belongs to the set: when it cannot replace its own, the others go back too.
// While they are put in place, each file replaced is kept aside until the last one is in
// place, so that one that fails then puts every one replaced before back.
//
// Two compiles that write outputs of one name at once put their sets in place one after the
// other (OutputSetLock, from the first ReplaceOutputs to the last): the files left are always
// one compile's. A compile that cannot have the lock within its wait replaces none of its
// files, the error file neither, and says why.
//
// No output replaces a file the compile reads (its source, an included or imported file) or a
// file another output of the same compile writes: names are compared as the files they reach
// (links and hard links followed), and such an output is refused like one that cannot be
// written, before anything is replaced.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/paths/jx_files_read.h"
#include "common/paths/jx_replacing_file.h"
#include "compiler/formats/outfiles/jx_output_lock.h"

namespace jx {

class OutputFileList {
 public:
  // Create test and registration of one output file: an existing file must open for writing
  // (it keeps its contents for its writer to replace whole), a missing one must have a folder
  // that takes new files; nothing is created, so a compile that fails or is stopped before
  // the write leaves no empty file behind. Returns true when the file cannot be written;
  // nothing is listed then. Otherwise the line "description:" padded to 13 columns + the name
  // is appended (when DESCRIPTION is not empty), and the result is false.
  // An output a file the compile reads, or one that another output (of another description)
  // of this compile writes, is refused the same way.
  bool RegisterOutputFile(std::string& file_name, std::string_view description);
  // The checks of RegisterOutputFile for an output its writer does not list (DESCRIPTION names
  // the writer): true when FILE_NAME is refused.
  bool ClaimOutputFile(const std::string& file_name, std::string_view description);
  // A file the compile reads (its source, an included file, an imported module): no output may
  // replace it.
  void NoteInputFile(const std::string& file_name);
  // Why the output FILE_NAME was refused or failed ("No space left on device", "it is a file
  // this compile reads"); empty when it was not.
  std::string FailureReason(std::string_view file_name) const;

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
  // written over, its folder takes the rename, and it is no file the compile reads). False
  // names the first that cannot in REFUSED; the compile then replaces none of its outputs but
  // its error file (and that one neither when it is the one refused). An output found fit once
  // is looked at again only after the compile noted another file it reads.
  bool CheckOutputs(std::string* refused);
  // The end of the compile: the outputs written so far replace their files, all of them, or
  // only the error file when an output failed. False (REFUSED names the output, FailureReason
  // says why) when one cannot replace its file: the files replaced before it are then put back,
  // so the earlier set of files stays whole.
  // With KEEP_OLD the files replaced keep their old copies aside after a success, until the next
  // ReplaceOutputs without it: when that one fails (or the compile failed to write an output
  // meanwhile), they are put back as well. So outputs put in place before the error file is
  // closed still go back when the error file, the last of the set, cannot replace its own.
  bool ReplaceOutputs(std::string* refused = nullptr, bool keep_old = false);
  // Gives every output up: their temporary files are removed and the old files stay (those
  // kept aside by ReplaceOutputs go back).
  void AbandonOutputs();
  // True once an output of this compile could not be written.
  bool Failed() const { return failed_; }

  // Removes the temporary files that earlier compiles of the source BASE (folder and name,
  // without extension) left when they were killed: those of its outputs BASE + "." + each of
  // EXTENSIONS (compared exactly) that no running compile holds. Those of other files stay.
  static int RemoveLeftTemporaries(const std::string& base, const std::vector<std::string>& extensions);

  const std::vector<std::string>& Lines() const { return lines_; }

  // One list line: the description, a colon and blanks padding both to 13 columns, the name.
  static std::string FormatLine(std::string_view description, std::string_view file_name);

 private:
  struct Pending {
    std::string name;  // as the writer gave it
    ReplacingFile file;
    bool report = false;
    std::optional<std::string> in_place;  // the bytes for a device or FIFO, written at the end
    bool checked = false;  // CheckOutputs found nothing against it (since the last new input)
  };
  struct Claim {
    std::string name;
    std::string description;
    FileIdentity identity;
    bool checked = false;  // CheckOutputs found nothing against it (since the last new input)
  };
  // What a name reaches (its canonical path made once per name: the folders of a compile's
  // files do not move while it runs).
  FileIdentity IdentityOf(const std::string& file_name) const;
  bool Refuse(const std::string& why, std::string* error);
  // Records REASON for FILE_NAME; returns true (refused).
  bool Refused(const std::string& file_name, std::string reason);
  // Why FILE_NAME may not be written as an output: it is read by the compile. Empty when it may.
  std::string InputConflict(const FileIdentity& identity) const;
  void Drop(const std::string& target);
  // Puts the old files of the outputs kept aside back, the last replaced first.
  void PutBackKept();

  std::vector<std::string> lines_;
  FilesRead inputs_{"compile"};
  std::vector<Claim> claims_;
  std::vector<std::pair<std::string, std::string>> failures_;  // name, reason
  std::vector<std::string> refused_targets_;  // outputs never to replace, the error file neither
  mutable std::map<std::string, std::string> canonical_;  // name -> its canonical path
  std::string sym_name_;
  std::optional<std::string> sym_text_;  // none until this compile wrote a symbol file
  std::vector<Pending> pending_;
  std::vector<Pending> kept_;  // replaced, their old files kept aside (ReplaceOutputs KEEP_OLD)
  bool failed_ = false;
  // Held from the first ReplaceOutputs of a compile to the end of its last one (the one
  // without KEEP_OLD), so the whole set goes in place before or after another compile's.
  OutputSetLock set_lock_;
  static constexpr std::chrono::seconds kSetLockWait{30};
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
