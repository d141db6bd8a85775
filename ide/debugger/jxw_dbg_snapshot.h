// Snapshots: the dialog's choices and their profiles (".sna" files, or the same section inside a
// debug profile), unique file names, and the text report of the halted target's state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/ini/jx_ini.h"

namespace jx::ide {

class DebugSession;

enum SnapshotWhere { kSnapPrinter = 0, kSnapAppend = 1, kSnapUnique = 2, kSnapOverwrite = 3 };

struct SnapshotSettings {
  int where = kSnapAppend;
  std::string filename = "debuglog.txt";
  bool whenbreak = false, whenstep = false;
  bool status = true, watches = true, breaks = false, ram = false, eeprom = false;
  bool rompc = true, rompcpm6 = false, romrange = false, lastc = false, nextc = false;
  bool perifs = false, stack = false, eval = false, monitorall = false, monitornew = false;
  bool logall = false, lognew = false, errors = false, config = false;
  int romstart = 0, romend = 8191, ramstart = 0, ramend = 255;
};

// Reads section "snapshot" of INI into S; false with ERROR (and S unchanged) when the file holds
// no snapshot section or a value out of its range.
bool LoadSnapshotSettings(const IniFile& ini, SnapshotSettings& s, std::string& error);
bool SaveSnapshotSettings(IniFile& ini, const SnapshotSettings& s, std::string* error = nullptr);

// The next name to try after NAME ("debuglog.txt" -> "debuglog1.txt", "log9" -> "log19").
std::string NextSnapshotName(const std::string& name);

// What the report reads from the debug windows; each is optional (a window not there writes
// the section's header only).
struct SnapshotSources {
  std::function<std::vector<std::pair<std::string, std::string>>()> watches;  // evaluated now
  std::function<std::vector<std::string>()> break_lines;
  std::function<bool(std::vector<uint8_t>&)> eeprom;  // false: the part has no data EEPROM
  std::function<std::string(int row)> rom_row;
  std::function<bool(std::string& expression, std::string& result)> eval;  // evaluated now
  std::function<std::vector<std::string>()> monitor_lines;
  std::function<std::vector<std::string>()> log_lines;
  std::function<std::vector<std::string>()> stack_lines;  // read now
  std::function<std::string()> status_text;
};

class Snapshot {
 public:
  SnapshotSettings settings;
  // The "new lines only" marks: the Monitor line and the Log line last written.
  int MonitorSeen = 1;
  int LogSeen = -1;
  // The folder a relative file name is taken in (the project's; the current folder when empty).
  std::string folder;
  // Asks the user QUESTION (Yes/No): before a snapshot or a comment is written through a
  // symbolic link, naming the file the link leads to. Asked once for a link and its file; a
  // No writes nothing. Without it such a file is not written.
  std::function<bool(const std::string& question)> confirm;

  // Writes the report per SETTINGS (the file name may change for a unique file). Errors inside
  // the report are written into it; ERROR gets the message when the file cannot be opened.
  bool Take(DebugSession& session, const SnapshotSources& sources, std::string& error);
  // The report's text for the session's state (what Take appends).
  std::string Report(DebugSession& session, const SnapshotSources& sources);
  // Appends the notes to the snapshot file; false with ERROR when it cannot be written.
  bool AppendComment(const std::vector<std::string>& lines, std::string& error);
  // The file a report goes to (after the unique-name search).
  std::string TargetFile();

 private:
  std::string Resolved(const std::string& name) const;
  // Whether FILE may be written: no link, or a link whose question was answered Yes (for this
  // link and the file it leads to, once). ERROR says why not.
  bool LinkAgreed(const std::string& file, std::string& error);
  size_t errors_written_ = 0;
  std::string agreed_link_, agreed_file_;  // the link last agreed to, and its file then
};

}  // namespace jx::ide
