// Install folders and the settings file.
//
// Every program and library finds its files relative to one install base folder, found from
// the running program's path: the program's folder when it holds a "dll" folder, else its
// parent, else one level further up (without a further test). Each folder is computed on first
// request and kept for the life of the object. Every folder result ends with '/'.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/ini/jx_ini.h"

namespace jx {

class InstallDirs {
 public:
  // PROGRAM_PATH: the running program's file; USER_CONFIG_DIR: where the per-user settings
  // file lives (empty: $XDG_CONFIG_HOME, else ~/.config).
  explicit InstallDirs(std::string program_path, std::string user_config_dir = {});

  // The folders of the running process (program path from /proc/self/exe), shared by the
  // whole process.
  static InstallDirs& ForProcess();

  std::string GetBaseDir();
  std::string GetDllDir();               // base + "dll/", existence not tested
  std::string GetDebuggerProfilesDir();  // base + "Debugger Profiles/", existence not tested
  std::string GetUtilsDir();             // base + "utils/", else base
  std::string GetCompilerDir();          // base + "dorn/", else base
  std::string GetTavcDir();              // base + "tavc/", else base
  std::string GetPortlookDir();          // base + "Portlook/", else base
  std::string GetWatchDir();             // base + "watch/", else the dll folder
  std::string GetProgrammerDir();        // base + "vilmo/", else base
  // Tavc's own folders: base + "FE/" (else "Examples/"), "FE/" (else "Drivers/"), "FH/" (else
  // "Devices/").
  std::string GetExamplesDir();
  std::string GetDriversDir();
  std::string GetDevicesDir();

  // The device database: utils + "devicesp.dat" when PREFER_PRIVATE and that file is strictly
  // newer than utils + "devices.dat"; else utils + "devices.dat". Not cached.
  std::string GetDevicesFileName(bool prefer_private);

  // Clears LIST and fills it with the debugger libraries ("*.so") of base + "debuggers/" in its
  // tavicd, tavicdv and simdll folders, in that order, when base + "debuggers" exists; else
  // those of the dll folder.
  void GetDebuggerDllList(std::vector<std::string>& list);
  // Adds the "*.so" files of FOLDER to LIST.
  static void AddDllFiles(const std::string& folder, std::vector<std::string>& list);

  // The settings file: the per-user file when it exists and its [jxwform] userini is true
  // (default true), else the compiler folder's jxw.ini. Cached.
  std::string GetIniFileName();
  // The per-user settings as GetIniFileName read them to choose that file, for a program that
  // reads its settings once; none when it chose the shared file or gave them out before.
  std::optional<IniFile> TakeSettingsRead();
  // The per-user settings file's path.
  std::string GetUserIniFileName() const;
  // Switches the per-user choice (the "Specific to User" command). Returns false (ERROR says
  // why) when the per-user copy could not be made.
  bool SetUserIni(bool per_user, std::string* error = nullptr);

 private:
  std::string Cached(std::string& cache, const char* sub, const std::string& fallback);
  std::string SubOr(const char* sub, const char* other);

  std::string program_path_;
  std::string user_config_dir_;
  std::string base_, dll_, profiles_, utils_, compiler_, tavc_, portlook_, watch_, programmer_;
  std::string examples_, drivers_, devices_;
  std::string ini_;
  std::optional<IniFile> settings_read_;
};

// The per-user state folder, for the files a program of the suite writes for itself (logs,
// traces, scratch files), since the install tree may be read-only: $XDG_STATE_HOME/jxw/, else
// ~/.local/state/jxw/; empty when neither variable names a folder. Ends with '/'.
std::string UserStateDir();

// Makes FOLDER when it is missing: its missing parents with the usual mode, FOLDER itself
// private to the user (mode 0700, given as it is made). An existing folder is left as it is,
// whatever leads there: its mode is never changed (a link of another user on the way would
// have it change a folder of the user's own). False when FOLDER is still no folder.
bool MakePrivateFolder(const std::string& folder);

// Where the debugger library and the programmer write their logs (the communication log, the
// batch error file): the folder the settings file INI_FILE names in [ICD Paths] "Log Folder",
// else UserStateDir(). The folder is created (private to the user) when it is missing; empty
// when there is none. Ends with '/'.
std::string LogFolder(const std::string& ini_file);
// The same with settings already read.
std::string LogFolder(const IniFile& settings);

// The folders of the install tree are stored in settings files relative to the install base,
// so that a moved or copied tree finds its own folders and not those of the tree it came from:
// a stored text without a leading '/' is a folder of the install base. Paths elsewhere are
// stored as they are. BASE ends with '/'; an empty BASE leaves every path as it is.
std::string StoredInstallPath(const std::string& path, const std::string& base);
std::string ResolvedInstallPath(const std::string& stored, const std::string& base);
// The same for each entry of a ';'-separated folder list.
std::string StoredInstallPathList(const std::string& list, const std::string& base);
std::string ResolvedInstallPathList(const std::string& stored, const std::string& base);

}  // namespace jx
