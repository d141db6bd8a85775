// What every window of the programmer shares: the libraries, the target state, the message box,
// the device database, the firmware units, the install folders and the command line.
#pragma once

#include <string>

#include "common/firmware/jx_firmware_finder.h"
#include "common/ini/jx_cached_ini.h"
#include "devicedb/jx_devdb.h"
#include "vilmo/core/vl_command_line.h"
#include "vilmo/core/vl_library_binding.h"
#include "vilmo/core/vl_messages.h"
#include "vilmo/core/vl_target_state.h"

namespace jx::vilmo {

struct VilmoPaths {
  std::string base_dir;        // install base, ends with '/'
  std::string dll_dir;
  std::string programmer_dir;  // the folder of the program and its files
  std::string compiler_dir;    // where the firmware files are found
  std::string ini_file;        // the settings file
  std::string devices_file;    // the device database (private copy preferred)
  // Where the batch error file goes: the per-user state folder or the folder the settings name
  // (the install tree may be read-only); empty: the program finds it from the settings.
  std::string log_dir;
};

struct VilmoContext {
  LibrarySet& libraries;
  TargetState& state;
  Messages& messages;
  DeviceDb& devices;
  TFWArchiveAccess& archives;
  TFirmwareFinder& finder;
  VilmoPaths paths;
  CommandLine args;
  // The settings file, read once for the run (again only when another program changed it);
  // every window reads it here and writes through it (each write goes to the file at once).
  CachedIniFile settings{paths.ini_file};

  IniFile& Settings() { return settings.Get(); }

  Debugger& Api() { return libraries.Api(); }
  VilmoUi& Ui() { return messages.Ui(); }
};

}  // namespace jx::vilmo
