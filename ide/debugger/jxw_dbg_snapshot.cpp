/*
 * Writes a text report of the debugger's state to a log file, its sections chosen by switches that
 * are kept in an INI section. Take settles the target file, has a link confirmed, builds the
 * report and then writes it; AppendComment adds the user's notes to the same log. Report draws on
 * the session and on callbacks in SnapshotSources that may be unset. MonitorSeen, LogSeen and
 * errors_written_ carry over from one snapshot to the next, so that later ones can print only what
 * is new.
 */
#include "ide/debugger/jxw_dbg_snapshot.h"

#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_replace_question.h"
#include "ide/debugger/jxw_dbg_ram.h"
#include "ide/debugger/jxw_dbg_session.h"
#include "ide/debugger/jxw_dbg_text.h"

namespace jx::ide {

namespace fs = std::filesystem;

namespace {

// Ties an INI key to its member, so that loading and saving walk the same table. A new switch
// needs one row here to be both read and written.
struct BoolKey {
  const char* key;
  bool SnapshotSettings::*field;
};
// The Booleans in the order the profile stores them.
constexpr BoolKey kBoolKeys[] = {
    {"status", &SnapshotSettings::status},       {"watches", &SnapshotSettings::watches},
    {"breaks", &SnapshotSettings::breaks},       {"ram", &SnapshotSettings::ram},
    {"eeprom", &SnapshotSettings::eeprom},       {"rompc", &SnapshotSettings::rompc},
    {"rompcpm6", &SnapshotSettings::rompcpm6},   {"romrange", &SnapshotSettings::romrange},
    {"perifs", &SnapshotSettings::perifs},       {"stack", &SnapshotSettings::stack},
    {"eval", &SnapshotSettings::eval},           {"monitorall", &SnapshotSettings::monitorall},
    {"monitornew", &SnapshotSettings::monitornew}, {"logall", &SnapshotSettings::logall},
    {"lognew", &SnapshotSettings::lognew},       {"errors", &SnapshotSettings::errors},
    {"config", &SnapshotSettings::config},       {"whenbreak", &SnapshotSettings::whenbreak},
    {"whenstep", &SnapshotSettings::whenstep},   {"lastc", &SnapshotSettings::lastc},
    {"nextc", &SnapshotSettings::nextc},
};

constexpr const char* kSection = "snapshot";

// Sixteen bytes a line, each line led by PREFIX and the address; one more line end after them.
// A byte PRESENT denies (a register the part lacks) is left blank, as the RAM window leaves its cell.
void Dump(std::string& out, const std::string& prefix, int digits, int start, const std::vector<uint8_t>& bytes,
          const std::function<bool(int address)>& present = nullptr) {
  // Rows count from start, not from a multiple of 16: a dump from 0x25 has rows at 025, 035 and so
  // on. A full last row has already ended its line, so the final line end leaves an empty line
  // after it; after a partial row it merely ends that row.
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int address = start + static_cast<int>(i);
    if (i % 16 == 0) out += prefix + DbgHex(static_cast<unsigned>(address), digits) + ": ";
    out += (!present || present(address) ? DbgHex(bytes[i], 2) : std::string("  ")) + " ";
    if (i % 16 == 15) out += "\n";
  }
  out += "\n";
}

}  // namespace

// Fills s only when everything has been accepted; on failure s keeps its old values and error says
// why.
bool LoadSnapshotSettings(const IniFile& ini, SnapshotSettings& s, std::string& error) {
  if (!ini.SectionExists(kSection)) {
    error = "The file " + ini.Path().string() + " holds no snapshot settings.";
    return false;
  }
  SnapshotSettings read;
  // A missing key counts as false here, and the numbers below have their own defaults, so a
  // section that lacks some keys still loads.
  for (const BoolKey& b : kBoolKeys) read.*(b.field) = ini.ReadBool(kSection, b.key, false);
  read.romstart = static_cast<int>(ini.ReadInteger(kSection, "romstart", 0));
  read.romend = static_cast<int>(ini.ReadInteger(kSection, "romend", 8191));
  read.ramstart = static_cast<int>(ini.ReadInteger(kSection, "ramstart", 0));
  read.ramend = static_cast<int>(ini.ReadInteger(kSection, "ramend", 255));
  read.where = static_cast<int>(ini.ReadInteger(kSection, "where", 0));
  read.filename = ini.ReadString(kSection, "filename", "debuglog.txt");
  // The fields hold four hexadecimal digits; "Where" has four choices.
  for (int v : {read.romstart, read.romend, read.ramstart, read.ramend}) {
    // Only the range is checked. A start above its end is accepted, and the loops in Report then
    // print no rows.
    if (v < 0 || v > 0xFFFF) {
      error = "The snapshot settings of " + ini.Path().string() + " hold an address out of range.";
      return false;
    }
  }
  // Relies on kSnapPrinter being the lowest choice and kSnapOverwrite the highest; a choice added
  // outside them needs this test changed.
  if (read.where < kSnapPrinter || read.where > kSnapOverwrite) {
    error = "The snapshot settings of " + ini.Path().string() + " hold an unknown \"where\" choice.";
    return false;
  }
  s = read;
  return true;
}

// The values go out unchecked, while LoadSnapshotSettings accepts only addresses from 0 to 0xFFFF
// and a known "where". Success is what EndUpdate answers.
bool SaveSnapshotSettings(IniFile& ini, const SnapshotSettings& s, std::string* error) {
  ini.BeginUpdate();
  for (const BoolKey& b : kBoolKeys) ini.WriteBool(kSection, b.key, s.*(b.field));
  ini.WriteInteger(kSection, "romstart", s.romstart);
  ini.WriteInteger(kSection, "romend", s.romend);
  ini.WriteInteger(kSection, "ramstart", s.ramstart);
  ini.WriteInteger(kSection, "ramend", s.ramend);
  ini.WriteInteger(kSection, "where", s.where);
  ini.WriteString(kSection, "filename", s.filename);
  return ini.EndUpdate(error);
}

std::string NextSnapshotName(const std::string& name) {
  std::string rest = name, extension;
  // Only a dot with exactly three characters after it counts as an extension; otherwise the number
  // goes at the very end of the name.
  if (name.size() > 3 && name[name.size() - 4] == '.') {
    extension = name.substr(name.size() - 4);
    rest = name.substr(0, name.size() - 4);
  }
  // Steps back over trailing nines, then raises the digit before them or inserts a 1. The nines
  // stay: "log8.txt" becomes "log9.txt", then "log19.txt", then "log29.txt", and "log99.txt"
  // becomes "log199.txt".
  size_t i = rest.size();
  while (i > 0 && rest[i - 1] == '9') --i;
  if (i > 0 && rest[i - 1] >= '0' && rest[i - 1] <= '8') ++rest[i - 1];
  else rest.insert(i, "1");
  return rest + extension;
}

// An empty name stays empty instead of turning into the folder itself.
std::string Snapshot::Resolved(const std::string& name) const {
  if (folder.empty() || name.empty() || fs::path(name).is_absolute()) return name;
  return (fs::path(folder) / name).string();
}

// Also changes settings.filename for the printer and unique choices, so the name found here is the
// one later calls start from. An empty result tells Take that no temporary file could be made.
std::string Snapshot::TargetFile() {
  if (settings.where == kSnapPrinter) {
    settings.filename = "jxw-debug-snapshot.txt";
    // The current folder may be anything: the printer's copy goes to a private temporary file.
    std::string pattern = (fs::temp_directory_path() / "jxw-debug-snapshot-XXXXXX").string();
    // mkstemp replaces the X's in pattern with a free name and creates that file. Only the name is
    // needed, so the descriptor is closed at once.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return {};
    close(fd);
    return pattern;
  }
  if (settings.where == kSnapUnique) {
    std::error_code ec;
    // Stops at the first name that does not exist. With ec passed, a failing check answers false
    // instead of throwing, which ends the search too.
    for (int n = 0; n < 100000 && fs::exists(Resolved(settings.filename), ec); ++n)
      settings.filename = NextSnapshotName(settings.filename);
  }
  return Resolved(settings.filename);
}

// Builds the text in memory and writes no file. It does move the marks of what has been seen, so
// calling it twice gives different "new" sections.
std::string Snapshot::Report(DebugSession& session, const SnapshotSources& src) {
  const SnapshotSettings& s = settings;
  std::string out = "\n";
  // An exception ends the report but not the snapshot: the sections already gathered stay, an
  // error line follows them, and Take writes the result.
  try {
    auto header = [&out](const char* text) { out += std::string("\n   ") + text + "\n"; };
    if (s.status) {
      const std::string list = session.ListFileName();
      const std::string project = fs::path(list).stem().string();
      out += ClockTime() + "  " + project + "   " + (src.status_text ? src.status_text() : "") + "\n";
      // The PC is cut to 16 bits to fit its four digits.
      out += "   PC=" + DbgHex(static_cast<unsigned>(session.PC()) & 0xFFFF, 4) + ",  W=" + DbgHex(session.W(), 2) + "\n";
    }
    if (s.watches) {
      header("Watches:");
      if (src.watches)
        for (const auto& [expression, value] : src.watches()) out += "      " + expression + "  =>  " + value + "\n";
      out += "\n";
    }
    if (s.breaks) {
      header("Breaks:");
      if (src.break_lines)
        for (const std::string& line : src.break_lines()) out += "   Break set at " + line + "\n";
      out += "\n";
    }
    if (s.ram) {
      header("Ram Data:");
      // The RAM window reads the whole RAM; the dump is its table from RAM start to RAM end or the
      // part's highest RAM address, whichever comes first.
      RamModel& ram = session.Ram();
      // A failed read must not be dumped as if it were data. The throw also skips the sections
      // that would come after this one.
      if (ram.Size() > 0 && !ram.ReadAll(true))
        throw std::runtime_error(ram.ErrorText().empty() ? "The target's RAM could not be read" : ram.ErrorText());
      const int last = std::min(s.ramend, session.RamHighest());
      std::vector<uint8_t> bytes;
      for (int a = std::max(s.ramstart, 0); a <= last; ++a) bytes.push_back(ram.Value(a));
      Dump(out, "   RAM  ", 3, s.ramstart, bytes, [&ram](int address) { return ram.Implemented(address); });
    }
    if (s.eeprom) {
      header("Eeprom Data:");
      std::vector<uint8_t> bytes;
      // When the read fails, the heading stands alone.
      if (src.eeprom && src.eeprom(bytes)) Dump(out, "   Data EEPROM  ", 2, 0, bytes);
    }
    const bool pic18 = session.Family() == 3;
    auto rom = [&](int start, int end) {
      header("Rom Data:");
      start &= 0xFFFF;
      end &= 0xFFFF;
      // rom_row is called with a row number. On a PIC18 part a row covers two byte addresses, so
      // 0x104 is row 0x82, and the row is doubled again for the comparison with the PC.
      const int first = pic18 ? start / 2 : start, last = pic18 ? end / 2 : end;
      for (int row = first; row <= last && src.rom_row; ++row) {
        out += "   " + src.rom_row(row);
        if ((pic18 ? row * 2 : row) == session.PC()) out += "    <<<<<<";
        out += "\n";
      }
      out += "\n";
    };
    if (s.rompc) rom(session.PC(), session.PC());
    if (s.rompcpm6) rom(session.PC() - 6, session.PC() + 6);
    if (s.romrange) rom(s.romstart, s.romend);
    auto c_line = [&](const char* label, int32_t address) {
      header("Next C line:");
      TWatchProxy* watch = session.GetWatchProxy();
      uint16_t file = 0, line = 0, list_line = 0;
      uint32_t a = static_cast<uint32_t>(address);
      uint8_t has_code = 0;
      std::string text;
      // FindLine gets the address through a and fills in the file and line numbers that
      // SourceLineText needs.
      if (watch && watch->FindLine(TAVWATCH_ADDRESS_TO_LINES, &file, &line, &list_line, &a, &has_code) == TAVWATCH_OK) {
        // Line 0: code of no source line (the reset vector, an interrupt's entry, a library
        // routine), which has no text to show.
        if (line != 0) session.SourceLineText(file, line, text);
      } else {
        // Reset so that the line shows (0,0), whatever a failed call may have left in them.
        file = line = 0;
        text = "Error getting the source line. Cannot resolve the address at: " + std::to_string(address);
      }
      out += std::string("   ") + label + "  (" + std::to_string(file) + "," + std::to_string(line) + ")  " + text + "\n";
    };
    if (s.lastc) c_line("Last => ", session.StartPC());
    if (s.nextc) c_line("Next => ", session.PC());
    if (s.stack) {
      // The call stack as the Stack window shows it, a frame a line.
      header("Stack:");
      for (const std::string& frame : src.stack_lines ? src.stack_lines() : std::vector<std::string>{})
        out += "   " + frame + "\n";
      out += "\n";
    }
    if (s.eval) {
      header("Evaluate Expressions:");
      std::string expression, result;
      if (src.eval) src.eval(expression, result);
      // An expression of blanks alone counts as empty, and its result is not shown.
      if (expression.find_first_not_of(" \t") != std::string::npos) out += "   " + expression + "  =>  " + result + "\n";
      else out += "   Expression field is empty.\n";
      out += "\n";
    }
    // Counts lines from 1, and MonitorSeen holds how many there were. After 5 lines the next "new"
    // section starts at 6; if the list has become shorter meanwhile, nothing is printed and the
    // mark drops to the new length.
    auto monitor = [&](int from) {
      header("Monitor Data:");
      const std::vector<std::string> lines = src.monitor_lines ? src.monitor_lines() : std::vector<std::string>{};
      for (int n = std::max(from, 1); n <= static_cast<int>(lines.size()); ++n)
        out += "   Monitor:  " + lines[static_cast<size_t>(n - 1)] + "\n";
      MonitorSeen = static_cast<int>(lines.size());
      out += "\n";
    };
    if (s.monitorall) monitor(1);
    if (s.monitornew) monitor(MonitorSeen + 1);
    // Counts from 0, unlike monitor: LogSeen is the index of the last line, so after 5 lines it is
    // 4 and the next start is 5. An empty log sets it to -1, which starts again at 0.
    auto log = [&](int from) {
      header("Log Data:");
      const std::vector<std::string> lines = src.log_lines ? src.log_lines() : std::vector<std::string>{};
      for (int n = std::max(from, 0); n < static_cast<int>(lines.size()); ++n)
        out += "   Log:  " + lines[static_cast<size_t>(n)] + "\n";
      LogSeen = static_cast<int>(lines.size()) - 1;
      out += "\n";
    };
    if (s.logall) log(0);
    // Runs after the full log, which has just moved LogSeen, so with both switches on this part
    // shows only lines that arrived in between.
    if (s.lognew) log(LogSeen + 1);
    if (s.errors) {
      header("Errors:");
      const auto& errors = session.ErrorLog();
      // The entries written once are not written again.
      for (size_t i = errors_written_ < errors.size() ? errors_written_ : errors.size(); i < errors.size(); ++i)
        out += "   Error log: " + errors[i] + "\n";
      // Following the current size also lets the mark fall back when the error log has become
      // shorter.
      errors_written_ = errors.size();
      out += "\n";
    }
    if (s.config) {
      header("Configuration:");
      out += "   Debugger: " + session.DebuggerName() + "    " + session.Options().GetOption("Processor") + "\n\n";
    }
  } catch (const std::exception& e) {
    out += std::string("**** ERROR while doing the snapshot: ") + e.what() + "\n";
  }
  return out;
}

// Answers true when no question is needed or the user has agreed. With no confirm callback set, a
// link is refused.
bool Snapshot::LinkAgreed(const std::string& file, std::string& error) {
  const std::optional<std::string> question = LinkQuestion(file);
  if (!question) return true;
  const std::string linked = LinkedFile(file);
  // Consent holds for the link together with its destination: if the link now leads elsewhere, the
  // user is asked again. Only the latest agreement is remembered.
  if (file == agreed_link_ && linked == agreed_file_) return true;
  if (!confirm || !confirm(*question)) {
    error = "Nothing was written to " + file + ": it is a link to " + (linked.empty() ? "no file" : linked) + ".";
    return false;
  }
  agreed_link_ = file;
  agreed_file_ = linked;
  return true;
}

// On false, error holds the reason. A problem inside Report does not count as failure, since it is
// noted in the text itself.
bool Snapshot::Take(DebugSession& session, const SnapshotSources& sources, std::string& error) {
  const std::string file = TargetFile();
  if (file.empty()) {
    error = "Error while doing the snapshot. Cannot create a temporary file.";
    return false;
  }
  // The file a link leads to is what a snapshot would replace or add to: the user is asked
  // first (the printer's copy is a file of its own).
  if (settings.where != kSnapPrinter && !LinkAgreed(file, error)) return false;
  // Comes after the link question, so a refusal neither reads the target nor moves the marks of
  // what has been seen.
  const std::string text = Report(session, sources);
  bool ok = false;
  std::string why;
  // Only the append choice keeps the file's earlier contents; the others write the report as the
  // whole file.
  if (settings.where == kSnapAppend) {
    ok = AppendToFile(file, text, &why);
  } else {
    ok = WriteFileAtomic(file, text, &why);
  }
  if (settings.where == kSnapPrinter) {
    std::error_code ec;
    fs::remove(file, ec);
  }
  if (!ok) error = "Error while doing the snapshot. " + why;
  return ok;
}

bool Snapshot::AppendComment(const std::vector<std::string>& lines, std::string& error) {
  // Uses the current name without calling TargetFile, so under the unique choice the comment joins
  // the last snapshot's file instead of moving on to a new name.
  const std::string file = Resolved(settings.filename);
  if (!LinkAgreed(file, error)) return false;
  // A comment may come before the first snapshot: it starts the log. What is there and is no
  // file (a folder) is refused.
  std::string text = "\nComments:\n";
  for (const std::string& line : lines) text += "     " + line + "\n";
  std::string why;
  if (!AppendToFile(file, text, &why)) {
    error = "Cannot open file " + file + ". " + why;
    return false;
  }
  return true;
}

}  // namespace jx::ide
