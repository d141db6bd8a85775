#include "tavc/tavc_setup.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "common/dirs/jx_dirs.h"
#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

namespace jx::tavc {

namespace {

std::string JoinLines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// FOLDER + NAME as the folder spells it when a file of that name exists in any letter case,
// else FOLDER + NAME.
std::string Existing(const std::string& folder, const std::string& name) {
  if (std::optional<fs::path> found = FindCaseInsensitive(folder, name)) return found->string();
  return folder + name;
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The steps of one installation run.
class Installer {
 public:
  Installer(const SetupPlaces& places, SetupUi& ui)
      : places_(places), base_(WithTrailingSlash(ToSlash(places.base_dir))), ui_(ui) {}

  SetupResult Run();

 private:
  void Append(const std::string& line) {
    result_.lines.push_back(line);
    ui_.AppendLine(line);
  }
  // Every writer returns false after a file could not be written; the error is then kept and
  // shown, and no further step runs.
  bool Failed(const std::string& error) {
    result_.error = error;
    ui_.ShowError(error);
    return false;
  }
  bool WriteIni(const std::string& file, const char* section, const char* key, const std::string& value) {
    std::string error;
    if (IniFile(file).WriteString(section, key, value, &error)) return true;
    return Failed(error.empty() ? "Can not write " + file : error);
  }
  bool WriteWhole(const std::string& file, const std::string& text) {
    std::string error;
    if (WriteFileAtomic(file, text, &error)) return true;
    return Failed(error.empty() ? "Can not write " + file : error);
  }
  // A path the user put into the settings file; empty when there is none.
  std::string SettingsPath(const char* section, const char* key) const {
    return ToSlash(IniFile(places_.settings_file).ReadString(section, key, ""));
  }

  bool CreateOptionFile();
  bool InstallIntoIcepic32(const std::string& icepic_ini);
  bool ReplaceOldDebuggerProgram();
  bool RegisterMplab(const std::string& program, const std::string& debugger_command);
  bool InstallIntoMplab6(const std::string& install_dir);
  std::string LocateMplab5();
  bool InstallIntoMplab5(const std::string& folder);
  bool SetExampleProjectTool(const std::string& project);
  bool Steps();
  bool EndSettingsWithLineBreak();

  const SetupPlaces& places_;
  const std::string base_;
  SetupUi& ui_;
  SetupResult result_;
};

bool Installer::CreateOptionFile() {
  std::string file = base_ + "tavc.ini";
  if (std::optional<fs::path> found = FindCaseInsensitive(base_, "tavc.ini")) {
    // The file this step once wrote with full paths names the folders of the tree it was
    // written in (this one or the one this was copied from): it is made again in the relative
    // form. A file of any other text is the user's.
    const std::optional<std::string> text = ReadNamedFile(*found, bounds::kSettings);
    if (!text || !WrittenWithFullPaths(*text)) return true;
    file = found->string();
  }
  if (!WriteWhole(file, OptionFileLine(base_) + "\r\n")) return false;
  Append("Created TAVC.INI");
  return true;
}

bool Installer::InstallIntoIcepic32(const std::string& icepic_ini) {
  Append("Installed into ICEPIC32");
  if (!WriteIni(icepic_ini, "App", "Compiler", places_.tavc_program + " +F" + kSetupFamilyLetter)) return false;
  ui_.Inform(
      std::string("Use the ICEPIC32 options|tools window to change the compiler if needed, it is now set to +F") +
      kSetupFamilyLetter + " for " + kSetupFamily);
  return true;
}

bool Installer::ReplaceOldDebuggerProgram() {
  for (const char* old_file : {"icdk.exe", "icd-k.hlp", "icd-k.cnt", "icd-k.gid"}) {
    std::error_code ec;
    if (std::optional<fs::path> found = FindCaseInsensitive(base_, old_file)) std::filesystem::remove(*found, ec);
  }
  std::string command = IniFile(places_.settings_file)
                            .ReadString("prgmer2", "command", DefaultProgrammerCommand(places_.programmer_program));
  return WriteIni(places_.settings_file, "prgmer2", "command", ReplaceOldProgramName(command));
}

// Writes where the IDE finds MPLAB and, when the settings file already exists, makes MPLAB the
// IDE's first debugger tool. (The existence is taken before the first write, which would create
// the file.)
bool Installer::RegisterMplab(const std::string& program, const std::string& debugger_command) {
  bool settings_existed = IsFile(places_.settings_file);
  if (!WriteIni(places_.settings_file, kSuiteRegistrySection, "MPLAB", program)) return false;
  if (!settings_existed) return true;
  return WriteIni(places_.settings_file, "debugger1", "name", "MPLAB") &&
         WriteIni(places_.settings_file, "debugger1", "command", debugger_command);
}

bool Installer::InstallIntoMplab6(const std::string& install_dir) {
  std::string dir = install_dir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string program = dir + "/dlls/mplab.exe";
  if (!IsFile(program)) program = dir + "/core/mplab.exe";
  if (!RegisterMplab(program, program + " %p")) return false;
  if (!FindCaseInsensitive(base_, "Suite_TAVPIC.dll"))
    ui_.Inform(
        "Before you can use this compiler with MPLAB 6 you must download and install the MPLAB 6 plug-in from the TAV "
        "website.");
  Append("Installed into MPLAB 6");
  return true;
}

std::string Installer::LocateMplab5() {
  std::string dir = SettingsPath(kOutsideToolsSection, "mplab5dir");
  if (!dir.empty()) {
    dir = WithTrailingSlash(dir);
    if (FindCaseInsensitive(dir, "mplab.ini")) return dir;
  }
  if (!ui_.Confirm("Do you want to interface to MPLAB 5?")) return {};
  std::optional<std::string> file = ui_.LocateFile("Please locate MPLABs MPLAB.INI file", "INI Files|*.ini");
  if (!file) return {};
  std::string chosen = NameAsGiven(*file);
  size_t slash = chosen.rfind('/');
  return slash == std::string::npos ? std::string() : chosen.substr(0, slash + 1);
}

bool Installer::InstallIntoMplab5(const std::string& folder) {
  if (!WriteIni(Existing(folder, "mplab.ini"), "TAV", "C-COMPILER", places_.tavc_program + "w")) return false;
  return RegisterMplab(folder + "mplab.exe", folder + "dlls/mplab.exe %p");
}

// Only projects that are there get the keys: writing one would otherwise create a project file
// holding nothing else.
bool Installer::SetExampleProjectTool(const std::string& project) {
  std::optional<fs::path> file = FindCaseInsensitive(WithTrailingSlash(ToSlash(places_.examples_dir)), project);
  if (!file) return true;
  return WriteIni(file->string(), "Target Data", "BuildTool", "C-COMPILER") &&
         WriteIni(file->string(), "Target Data", "OptionString", std::string("+F") + kSetupFamilyLetter + ";");
}

bool Installer::Steps() {
  if (!CreateOptionFile()) return false;
  std::string icepic_ini = SettingsPath(kOutsideToolsSection, "icepic32ini");
  if (IsFile(icepic_ini) && !InstallIntoIcepic32(icepic_ini)) return false;
  if (FindCaseInsensitive(base_, "icdk.exe") && IsFile(places_.programmer_program) &&
      ui_.Confirm("The file ICDK.EXE has been replaced with VILMO.EXE.  ICD-K.HLP and ICD-K.CNT has been replaced with "
                  "VILMO.CHM.  Confirm deletion of the old files.") &&
      !ReplaceOldDebuggerProgram())
    return false;
  Append("Looking for MPLAB");
  std::string mplab6 = SettingsPath(kMplab6Section, "InstallDir");
  if (!mplab6.empty()) return InstallIntoMplab6(mplab6);
  std::string folder = LocateMplab5();
  // An empty folder is no folder: the current directory's files are not MPLAB's.
  if (folder.empty() || !FindCaseInsensitive(folder, "mplab.ini")) {
    Append("Did not find MPLAB.INI");
    return true;
  }
  Append("Installing into MPLAB 5");
  if (!InstallIntoMplab5(folder) || !WriteWhole(Existing(folder, "TAVC.MTC"), MplabToolFileText()) ||
      !WriteWhole(Existing(folder, "TLTAV.INI"), MplabLanguageSuiteFileText()))
    return false;
  for (const std::string& project : ExampleProjects())
    if (!SetExampleProjectTool(project)) return false;
  Append("Installed in " + folder);
  return true;
}

// The settings file ends with a line break, as each of its lines does (one that came without
// it, written by hand or by another program, is mended: a line added to it by anyone would
// otherwise join its last line).
bool Installer::EndSettingsWithLineBreak() {
  const std::optional<std::string> text = ReadNamedFile(places_.settings_file, bounds::kSettings);
  if (!text || text->empty() || text->back() == '\n' || text->back() == '\r') return true;
  return WriteWhole(places_.settings_file, *text + (text->find("\r\n") != std::string::npos ? "\r\n" : "\n"));
}

SetupResult Installer::Run() {
  ui_.Show();
  if (Steps() && EndSettingsWithLineBreak()) Append("Setup utility complete");
  ui_.WaitForOk();
  return result_;
}

}  // namespace

namespace {

// The include path of the install base BASE (ending with '/'): its devices and drivers folders.
std::string IncludePathOf(const std::string& base) { return base + "devices/;" + base + "drivers/"; }

}  // namespace

std::string OptionFileLine(const std::string& base_dir) {
  const std::string base = WithTrailingSlash(ToSlash(base_dir));
  return "I=\"" + StoredInstallPathList(IncludePathOf(base), base) + "\"";
}

bool WrittenWithFullPaths(const std::string& text) {
  const size_t devices = text.find("devices/;");
  if (text.rfind("I=\"/", 0) != 0 || devices == std::string::npos) return false;
  const std::string base = text.substr(3, devices - 3);
  return text == "I=\"" + IncludePathOf(base) + "\"\r\n";
}

std::string MplabToolFileText() {
  return JoinLines({"// Microchip Language Tools Configuration File",
                    "// TAV PIC C",
                    " ",
                    "[Tool]",
                    "Tool=C-COMPILER",
                    "SourceExtension=c",
                    "HeaderExtension=h",
                    "MultipleNodes=0",
                    " ",
                    "[0]",
                    "Description=Compiler",
                    "OptionList=JXB;JXM;JXH",
                    "Default=JXM",
                    "JXB=+FB",
                    "JXM=+FM",
                    "JXH=+FH",
                    "Data=0",
                    "MultipleOptions=0",
                    " ",
                    "[1]",
                    "Description=Generate Call Tree",
                    "Switch=+T",
                    "Data=0"});
}

std::string MplabLanguageSuiteFileText() {
  return JoinLines({"// Microchip Language Tools Configuration File", "// TAV Language Suite", " ", "[Language_Suite]",
                    "LanguageSuite=TAV", "DefaultFilename=default.ht", "Object=OBJ", "Target=HEX", "Library=LIB",
                    "Source=C", "Header=H", "LkrScripts=", "Output=LST;ERR;SYM;HEX;TRE", "Debug=COD",
                    "MTC_Files=tavc"});
}

std::string ReplaceOldProgramName(std::string command) {
  for (const char* old_name : {"ICDK", "ICD-K"}) {
    size_t at = command.find(old_name);
    if (at != std::string::npos) command.replace(at, std::string_view(old_name).size(), "VILMO");
  }
  return command;
}

std::string DefaultProgrammerCommand(const std::string& programmer_program) {
  return "\"" + programmer_program + "\" -T%H";
}

const std::vector<std::string>& ExampleProjects() {
  static const std::vector<std::string> projects = {"EX_LCDKB.PJT", "EX_EXTEE.PJT", "EX_PWM.PJT", "EX_SISR.PJT",
                                                    "EX_SQW.PJT"};
  return projects;
}

SetupResult RunSetup(const SetupPlaces& places, SetupUi& ui) { return Installer(places, ui).Run(); }

void ConsoleSetupUi::AppendLine(const std::string& line) { out_ << line << "\n" << std::flush; }

void ConsoleSetupUi::Inform(const std::string& text) { err_ << "tavc: " << text << "\n" << std::flush; }

void ConsoleSetupUi::ShowError(const std::string& text) { err_ << "tavc: " << text << "\n" << std::flush; }

bool ConsoleSetupUi::Confirm(const std::string& text) {
  err_ << "tavc: " << text << " [No]\n" << std::flush;
  return false;
}

std::optional<std::string> ConsoleSetupUi::LocateFile(const std::string&, const std::string&) { return std::nullopt; }

}  // namespace jx::tavc
