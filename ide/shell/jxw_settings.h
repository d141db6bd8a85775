// The IDE's own keys of the settings file: read when the main window is first shown and
// written when it closes.
#pragma once

#include <string>
#include <vector>

#include "common/dirs/jx_dirs.h"
#include "common/ini/jx_ini.h"
#include "ide/shell/jxw_mru.h"

namespace jx::ide {

// Window states of "jxwform" "size".
inline constexpr int kWindowNormal = 0;
inline constexpr int kWindowMinimised = 1;
inline constexpr int kWindowMaximised = 2;

struct IdeSettings {
  // [jxwform]
  int top = 0, left = 0, height = 400, width = 500;
  int size = kWindowMaximised;
  bool user_ini = false;
  // [lastproject]
  std::string last_dir;
  // [editoptions]
  bool recall = false;
  bool order_files = false;
  // [openfiles], read only when recall is on
  std::vector<std::string> open_files;
  std::string project_file;
  std::string current_file;
  // [default]
  std::string includes;
  std::string default_dir;
  // [compiler]
  int compiler_index = 1;
  // [MRU], [MRUP]
  MruList recent_files;
  MruList recent_projects;
};

// The defaults that depend on the install tree.
struct IdeSettingsDefaults {
  std::string includes;     // the include-folder list for new projects
  std::string default_dir;  // the working folder
  std::string base;         // the install base (ends with '/'); empty: paths are kept as they are
};
// The defaults of an install tree: its devices and drivers folders, and its examples folder.
// BASE and COMPILER_DIR end with '/'.
IdeSettingsDefaults DefaultsForInstall(const std::string& base, const std::string& compiler_dir);

// The folders of the install tree (the include folders, the working folder, the dialogs'
// folder) are stored relative to the install base (common/dirs), as Tavc's option file keeps
// them.
using jx::ResolvedInstallPath;
using jx::ResolvedInstallPathList;
using jx::StoredInstallPath;
using jx::StoredInstallPathList;

IdeSettings LoadIdeSettings(const IniFile& ini, const IdeSettingsDefaults& defaults);

// Writes every key in the order the IDE always has; the window place only when not maximised.
// The install tree's folders are stored relative to BASE.
bool SaveIdeSettings(const IdeSettings& settings, IniFile& ini, std::string* error = nullptr,
                     const std::string& base = {});

}  // namespace jx::ide
