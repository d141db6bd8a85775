// What a careless or hostile file system holds where a user named a file to read, run against
// one reader of the suite through the real program: a FIFO with no writer, a FIFO whose writer
// stalls, a device (a link to /dev/zero), a folder, a file without read permission (read by a
// user without rights: root reads any file), a sparse file of 1 GB, a file that grows while it
// is read, and a link to nothing. Each run has a time limit and a memory cap (the program is
// killed past either); every case must end within the limit, below the cap, and (where the
// reader may not simply do without the file) with a message that says what stands there.
// The read routine promises this (common/paths/jx_reading_file.h).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace jx::test {

enum class ReadCase { kFifo, kStalledFifo, kDevice, kFolder, kNoPermission, kSparse, kGrowing, kDanglingLink };
inline constexpr ReadCase kReadCases[] = {ReadCase::kFifo,         ReadCase::kStalledFifo, ReadCase::kDevice,
                                          ReadCase::kFolder,       ReadCase::kNoPermission, ReadCase::kSparse,
                                          ReadCase::kGrowing,      ReadCase::kDanglingLink};

// The case's column heading ("FIFO", "stalled FIFO", ...).
const char* ReadCaseName(ReadCase c);

// Limits of each run: a reader that waits or reads without end is killed at one of them.
inline constexpr std::chrono::seconds kReadTimeLimit{60};
inline constexpr long kReadMemoryCapKiB = 768 * 1024;

// How one run went.
struct ReadRun {
  int exit_code = -1;         // exit status, or 128 + the signal that ended it
  bool timed_out = false;     // killed at the time limit
  bool over_cap = false;      // killed when its memory passed the cap
  long max_rss_kib = 0;       // the most memory it held
  double seconds = 0;
  std::string said;           // standard output and error
  bool not_run = false;       // the case needs another user, who cannot reach the program here
};

struct AttackedReader {
  std::string name;
  // The name the case gets in the run's folder ("p.c"); a relative name may hold folders.
  std::string file = "in.txt";
  // Puts the run's other files into FOLDER (a folder of its own per case).
  std::function<void(const std::string& folder)> prepare = {};
  // The command, run in FOLDER.
  std::function<std::vector<std::string>(const std::string& folder)> argv;
  // Environment entries added to the run's ("NAME=value"), and those of the run in FOLDER (a
  // device the run talks to, started for it).
  std::vector<std::string> environment = {};
  std::function<std::vector<std::string>(const std::string& folder)> environment_for = {};
  // A program with a window: it shows what it has to say and waits; once it has waited a moment
  // in its event loop it is asked to end (SIGTERM), which must end it at once.
  bool asked_to_end_when_idle = false;
  // What a growing file starts with (the head of a file of the reader's kind).
  std::string grows_from = {};
  // A reader that answers with a result code only (a library's export): the code must say it
  // failed; there is no text to check.
  bool codes_only = false;
  // Cases in which the reader does without the file and says nothing (an optional file):
  // only the limits are checked then.
  std::vector<ReadCase> silent = {};
  // Cases in which the reader reads nothing from the name but does not end with a failure (it
  // writes there instead, or goes on without it): the message is still checked.
  std::vector<ReadCase> succeeds = {};
};

// Runs every case on READER, each in a folder of its own (the cases at once, each in a thread
// of its own), with gtest expectations for each cell. Returns the row of the reader x case
// table: "| name | cell | ... |", each cell the outcome and what the reader said.
std::string AttackReader(const AttackedReader& reader);

// The heading of the table AttackReader's rows belong to (two lines of Markdown).
std::string ReaderTableHeading();

}  // namespace jx::test
