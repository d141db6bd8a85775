/*
 * Starts outside programs without waiting for them and puts into words how they ended. Start sends
 * a program's standard error to a temporary file and keeps a record of the run; Reap polls the
 * records, and hands back each finished run once, with its message. The caller passes that result
 * to ToolFailureText and ToolWarningText, of which at most one gives a text.
 */
#include "ide/shell/jxw_tool_runs.h"

#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include <cstdio>
#include <filesystem>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "common/process/jx_process.h"

namespace jx::ide {

namespace fs = std::filesystem;

namespace {

// A new empty file with a unique name in FOLDER; empty when none can be made.
std::string NewMessageFile(const std::string& folder) {
  std::string pattern = WithTrailingSlash(folder) + "jxw-tool-XXXXXX";
  // mkstemp writes the unique name over the X's in place, so pattern is the file's real path
  // afterwards.
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return {};
  ::close(fd);
  return pattern;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

ToolRuns::ToolRuns(std::string temp_dir) : temp_dir_(std::move(temp_dir)) {}

ToolRuns::~ToolRuns() {
  std::error_code ec;
  // Only the message files of unreaped runs are removed; the programs are not stopped. The error
  // code keeps a failed removal from throwing out of the destructor.
  for (const Run& r : runs_)
    if (!r.message_file.empty()) fs::remove(r.message_file, ec);
}

long ToolRuns::Start(const std::string& name, const std::vector<std::string>& argv, std::string* error,
                     bool programmer) {
  ProcessOptions options;
  // Without a file the program still runs; its messages then go to the IDE's own standard error.
  options.stderr_file = NewMessageFile(temp_dir_);
  long pid = StartProcess(argv, options, error);
  std::error_code ec;
  if (pid < 0) {
    // No record will hold this file, so neither Reap nor the destructor would remove it.
    if (!options.stderr_file.empty()) fs::remove(options.stderr_file, ec);
    return -1;
  }
  runs_.push_back({pid, name, argv.empty() ? std::string() : argv[0], options.stderr_file, programmer});
  return pid;
}

std::vector<ToolEnd> ToolRuns::Reap() {
  std::vector<ToolEnd> ended;
  for (size_t i = 0; i < runs_.size();) {
    std::optional<int> code = PollProcess(runs_[i].pid);
    if (!code) {
      ++i;
      continue;
    }
    const Run& r = runs_[i];
    ToolEnd end{r.name, r.program, *code, {}, r.programmer};
    if (!r.message_file.empty()) {
      // Only the end of a long output is kept; a file that cannot be read gives an empty message.
      std::string text = ReadNamedFileTail(r.message_file, kToolMessageBytes).value_or("");
      end.message = Trimmed(std::move(text));
      std::error_code ec;
      fs::remove(r.message_file, ec);
    }
    ended.push_back(std::move(end));
    // The reference r is dead after this. The index stays, since the next run has slid into its
    // place.
    runs_.erase(runs_.begin() + static_cast<long>(i));
  }
  return ended;
}

namespace {

// "<name> <what> (<program> ended with <status>)", and what it wrote after a blank line.
std::string EndText(const ToolEnd& end, const std::string& what) {
  std::string text = (end.name.empty() ? end.program : end.name) + " " + what + " (" + end.program + " ended with ";
  // A status above 128 is read as 128 plus a signal number: 139 gives "signal 11", while 128
  // itself is an exit status.
  text += end.exit_code > 128 ? "signal " + std::to_string(end.exit_code - 128)
                              : "exit status " + std::to_string(end.exit_code);
  text += ")";
  if (!end.message.empty()) text += ":\n\n" + end.message;
  return text;
}

// The same status from a tool not started as a programmer counts as a failure.
bool IsProgrammerWarning(const ToolEnd& end) { return end.programmer && end.exit_code == kProgrammerWarningStatus; }

}  // namespace

std::optional<std::string> ToolFailureText(const ToolEnd& end) {
  if (end.exit_code == 0 || IsProgrammerWarning(end)) return std::nullopt;
  return EndText(end, "failed");
}

std::optional<std::string> ToolWarningText(const ToolEnd& end) {
  if (!IsProgrammerWarning(end)) return std::nullopt;
  return EndText(end, "finished with a warning");
}

}  // namespace jx::ide
