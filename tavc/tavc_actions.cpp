/*
 * Builds the text and argument lists behind the compiler driver's actions; nothing here prints or
 * starts a program, so the caller decides where the result goes. The version list, the device list
 * and its failure reason each test for a compiler's library file on disk, so they reflect what is
 * installed at the moment of the call. DeviceListText answers an empty string when it has nothing
 * to list, and EmptyDeviceListReason then works out why by checking again. The existence tests
 * pass an error_code, so a failing file system query counts as "not there" instead of throwing.
 */
#include "tavc/tavc_actions.h"

#include <cstdlib>
#include <filesystem>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "tavc/tavc_options.h"

namespace jx::tavc {

const std::vector<std::string>& CompilerTable() {
  static const std::vector<std::string> table = {"JXB", "JXM", "JXH", "UVQ", "SQT", "JXDSP"};
  return table;
}

SourceName SplitSourceName(const std::string& name) {
  // Searching for both characters at once keeps a dot in a folder name from being taken as the
  // extension: "a.b/main" stops at the '/' and stays whole, while "src/main.html" gives "src/main"
  // and "htm". A name ending in '.' gets an empty extension, since substr may start right at the
  // end.
  size_t at = name.find_last_of("./");
  if (at == std::string::npos || name[at] == '/') return {name, ""};
  return {name.substr(0, at), name.substr(at + 1, 3)};
}

std::string CompilerVersionsText(CompilerLibrary& library) {
  std::string text;
  std::error_code ec;
  for (const std::string& name : CompilerTable()) {
    // Must come before GetCompilerVersion, so that a compiler which is not installed leaves no
    // line.
    if (!std::filesystem::exists(library.LibraryPath(name), ec)) continue;
    text += name + " version " + library.GetCompilerVersion(name) + "\n";
  }
  return text;
}

std::string FamilyText(int family) {
  switch (family) {
    case 0: return "JXB";
    case 1: return "JXM";
    case 2: return "UVQ";
    case 3: return "JXH";
    case 4: return "\tSQT";
    case 6: return "JXDSP";
    // A code without a case, such as 5, gives an empty text, not an error.
    default: return "";
  }
}

std::string DeviceListText(DeviceDb& db, CompilerLibrary& library) {
  static const struct {
    const char* compiler;
    int family;
  } kFamilies[] = {{"JXB", 0}, {"JXM", 1}, {"UVQ", 2}, {"JXH", 3}, {"SQT", 4}, {"JXDSP", 6}};
  // One bit per installed family; with only JXB and JXH present, the bits of codes 0 and 3 are
  // set. The codes in kFamilies have to agree with the cases of FamilyText, which names the family
  // on each line.
  uint8_t families = 0;
  std::error_code ec;
  for (const auto& f : kFamilies)
    if (std::filesystem::exists(library.LibraryPath(f.compiler), ec)) families |= FamilyBit(f.family);
  std::string text;
  if (families == 0) return text;
  db.ForEachDevice(
      [&](const TDeviceRecord& rec) {
        text += rec.Name() + "\t" + FamilyText(rec.Family()) + "\n";
        return true;
      },
      families);
  return text;
}

std::string EmptyDeviceListReason(const std::string& db_path, CompilerLibrary& library) {
  std::error_code ec;
  std::string why;
  if (ReadingFile file; !file.Open(db_path, bounds::kDeviceDatabase, &why)) {
    // symlink_status looks at the link itself, so a link whose target is gone is reported as
    // unreadable, with the reason from Open, and not as absent.
    if (!std::filesystem::exists(std::filesystem::symlink_status(db_path, ec))) return "there is no device database at " + db_path;
    return "the device database " + db_path + " cannot be read: " + why;
  }
  bool installed = false;
  for (const char* compiler : {"JXB", "JXM", "UVQ", "JXH", "SQT", "JXDSP"})
    installed = installed || std::filesystem::exists(library.LibraryPath(compiler), ec);
  if (!installed) return "no compiler is installed beside the device database " + db_path;
  // Reached by elimination: the file opened and at least one compiler is present.
  return "the device database " + db_path + " holds no parts of the installed compilers (it is empty or damaged)";
}

std::string FindFileToOpen(const std::string& name, InstallDirs& dirs) {
  std::error_code ec;
  for (const std::string& folder : {dirs.GetExamplesDir(), dirs.GetDriversDir(), dirs.GetDevicesDir()}) {
    // Folder and name are joined with no separator, so the folder strings must already end in one.
    std::string path = folder + NameAsGiven(name, folder);
    if (std::filesystem::exists(path, ec)) return path;
  }
  return {};
}

std::vector<std::string> EditorCommand(const std::string& file) {
  std::string editor = "xdg-open";
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(variable);
    // A variable that is set but empty is passed over, so an empty VISUAL still lets EDITOR
    // decide.
    if (value && *value) {
      editor = value;
      break;
    }
  }
  std::vector<std::string> argv = {editor};
  if (!file.empty()) argv.push_back(file);
  return argv;
}

std::string FormatCompileReport(const CompileStatusModel& status, const CompileOutcome& outcome) {
  std::string text;
  auto line = [&text](const std::string& s) {
    // Empty fields are dropped here, so the report has no blank lines for parts the status left
    // unset.
    if (!s.empty()) text += s + "\n";
  };
  if (!outcome.installed) return text;
  line(status.caption);
  line(status.line1);
  // A compile that stopped before the compiler read anything (a missing source) completed
  // nothing: the stand-in summary would stand before its error.
  if (!(status.error_visible && status.line2 == kCompilationComplete)) line(status.line2);
  if (status.usage_visible)
    line("ROM: " + std::to_string(status.rom_percent) + "%  RAM: " + std::to_string(status.ram_percent) + "%");
  line(status.line3);
  line(status.line7);
  if (status.error_visible) {
    line("ERROR " + status.error1);
    // Six spaces, the width of "ERROR ", put the second part of the message directly under the
    // first.
    line("      " + status.error2);
  }
  return text;
}

std::string CommandLineHelp() {
  // The adjacent literals join into one string, so each row needs its own \n.
  return "Usage: tavc [options] file [options]   compile file (the options and @optionfiles in any order)\n"
         "       tavc +SETUP    installation step: writes tavc.ini with the default include path\n"
         "       tavc +V | +Q | +? | +X file | -h | --help\n"
         "Options are read from tavc.ini in the install folder, then from the command line; @file\n"
         "reads more from a file. A later option overrides an earlier one; / works as +.\n"
         "  +FB +FM +FH      compiler for the 12-bit, 14-bit or PIC18 core (default +FM)\n"
         "  I=\"dir;dir\"      include path; I+=\"dir\" appends to it\n"
         "  #name=value      define a macro (+Gname=value upper-cases it)\n"
         "  +DN +DS +DM +DC +DF   debug file: none, .cod, .map, extended .cod, .cof (default +DC)\n"
         "  +O8 +OW +OB -O   hex format INHX8, INHX16, binary, or none; +O8ext sets the extension\n"
         "  +LN +LS +LO +LY -L    list file format, or none; +LNext sets the extension\n"
         "  +ES +EO +EA +EW -E -EW  error file style and what it reports\n"
         "  +T +A +Z -J -M +ICD    call tree, statistics, keep scratch, no .pjt, no .sym, debugger build\n"
         "  +ST              copy the error file to standard error\n"
         "  +Yn  +Y=nn       optimisation level (default 9)\n"
         "  +V  +Q  +X       compiler versions, device list, open the file in the editor\n"
         "  +?               this summary and the device list\n"
         "Exit status: 0 compiled without errors (or another action done), 1 compile errors,\n"
         "2 invalid options or no file to compile, 3 the compiler library is missing,\n"
         "4 another action failed.\n";
}

std::string CompilerNotLoadedText(const std::string& family, const std::string& family_option,
                                  const std::string& library_path, bool library_exists) {
  // Shared by both messages below: an empty option with family JXM reads "the default compiler
  // JXM", otherwise the option that selected it is named too.
  std::string chosen =
      family_option.empty() ? "the default compiler " + family : "the compiler " + family + " of " + family_option;
  if (!library_exists) return "Can not open " + library_path + ": no such file (" + chosen + " is not installed)";
  // The file is there, so the caller's failure to load it is put down to its contents.
  return "Can not open " + library_path + ": it is not a compiler library (" + chosen + ")";
}

}  // namespace jx::tavc
