// The actions of Tavc other than option parsing, as functions that return their text so the
// program and its tests share them.
#pragma once

#include <string>
#include <vector>

#include "common/compdriver/jx_compile_driver.h"
#include "common/dirs/jx_dirs.h"
#include "devicedb/jx_devdb.h"

namespace jx::tavc {

// The compilers Tavc knows, in the order the versions are shown.
const std::vector<std::string>& CompilerTable();

struct SourceName {
  std::string base;  // everything before the extension's '.'
  std::string ext;   // at most three characters; empty when the name has none
};
// Splits a source name at the last '.' or '/' found from its end: a '.' gives base and
// extension, a '/' (or nothing) leaves the whole name as the base. NAME is a name of this
// system (NameAsGiven): a '\' in it is a character of the name.
SourceName SplitSourceName(const std::string& name);

// One line "<name> version <text>" for each compiler whose library is installed.
std::string CompilerVersionsText(CompilerLibrary& library);

// "<device>\t<family>" lines of every device of an installed compiler's family.
std::string DeviceListText(DeviceDb& db, CompilerLibrary& library);
// Why DeviceListText gave nothing for the database DB_PATH: it does not exist, no compiler is
// installed, or the file holds no parts (it is empty or damaged).
std::string EmptyDeviceListReason(const std::string& db_path, CompilerLibrary& library);
// The family text of a device record's family code.
std::string FamilyText(int family);

// The first of the examples, drivers and devices folders that holds NAME, joined with it;
// empty when none does.
std::string FindFileToOpen(const std::string& name, InstallDirs& dirs);
// The user's editor ($VISUAL, $EDITOR, else xdg-open) with FILE as its argument (none when
// FILE is empty).
std::vector<std::string> EditorCommand(const std::string& file);

// What a finished compile shows: caption, project, summary, output files, time, first error.
std::string FormatCompileReport(const CompileStatusModel& status, const CompileOutcome& outcome);

// The option summary shown by "+?", "-h", "--help" and a run without arguments.
std::string CommandLineHelp();

// Why the chosen compiler cannot compile: the option that chose it (FAMILY_OPTION, empty for
// the default) and its library file LIBRARY_PATH, which LIBRARY_EXISTS tells whether it is there.
std::string CompilerNotLoadedText(const std::string& family, const std::string& family_option,
                                  const std::string& library_path, bool library_exists);

}  // namespace jx::tavc
