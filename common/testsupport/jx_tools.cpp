/*
 * Finds outside tools, decides whether a missing one skips or fails a test, and runs commands with
 * their output collected from a log. The X server helpers only build text: one gives the leading
 * words of a command, the other the opening of a shell script that such a command can run.
 */
#include "common/testsupport/jx_tools.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"

namespace jx::test {

bool ToolOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::error_code ec;
    // With the error code, a folder that cannot be examined counts as not holding the tool instead
    // of throwing.
    if (!dir.empty() && std::filesystem::is_regular_file(std::filesystem::path(dir) / name, ec)) return true;
  }
  return false;
}

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// Assignment binds looser than <<, so the whole message is streamed together before this runs; the
// void result lets the macro return it from a test body.
void MissingTool::operator=(const ::testing::Message& why) const {
  const bool ci = InCi();
  ::testing::internal::AssertHelper(
      ci ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip, file_, line_,
      ci ? "a tool this test needs is missing, and CI=true needs every tool" : "skipped: a tool is missing") = why;
}

std::string ReadText(const std::string& path) { return ReadFileBytes(path).value_or(""); }

std::vector<std::string> XServerCommand(const std::string& screen, bool window_manager) {
  std::vector<std::string> words{"bash", SourcePath("scripts/with-xvfb.sh"), "--screen", screen};
  if (window_manager) words.push_back("--wm");
  words.push_back("--");
  return words;
}

bool XServerAvailable(bool window_manager) {
  return ToolOnPath("Xvfb") && (!window_manager || (ToolOnPath("openbox") && ToolOnPath("xprop")));
}

// TITLE lands in a regular expression inside single quotes, so it must hold no single quote, and
// its special characters act as a pattern. Each turn first checks that the program still lives,
// then sleeps 0.1 s; 900 turns make the 90 seconds.
std::string StartUntilWindowShows(const std::string& title) {
  return "\"$@\" > \"$out\" 2>&1 & pid=$!; i=0\n"
         "until w=$(xdotool search --onlyvisible --name '^" + title + "' 2>/dev/null | head -1); [ -n \"$w\" ]; do\n"
         "  kill -0 $pid 2>/dev/null || { wait $pid; echo \"ended early $?\"; exit 0; }\n"
         "  i=$((i+1)); [ $i -gt 900 ] && { kill -9 $pid; echo 'no window'; exit 0; }; sleep 0.1\n"
         "done\n"
         "jp=$(xdotool getwindowpid $w)\n"
         "windows() { xdotool search --onlyvisible --pid $jp 2>/dev/null | wc -l; }\n";
}

ToolRun RunTool(const std::vector<std::string>& argv, const std::string& log, const std::string& folder) {
  ProcessOptions options;
  options.stdout_file = log;
  options.stderr_file = "&1";
  options.working_dir = folder;
  options.time_limit = std::chrono::seconds(60);
  ProcessResult r = RunProcess(argv, options);
  ToolRun run;
  run.exit_code = r.started ? r.exit_code : -1;
  run.ok = r.started && !r.timed_out && r.exit_code == 0;
  run.output = ReadText(log);
  // A command that never started has no output of its own to explain why, so the reason is added
  // here.
  if (!r.started) run.output += r.error;
  return run;
}

}  // namespace jx::test
