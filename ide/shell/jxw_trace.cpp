#include "ide/shell/jxw_trace.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "common/dirs/jx_dirs.h"

namespace jx::ide {

TraceLog::TraceLog(std::string state_dir) {
  std::string dir = state_dir.empty() ? UserStateDir() : std::move(state_dir);
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  if (!dir.empty()) path_ = dir + "jxwdbg.txt";
}

void TraceLog::SetTraceMode(int mode) {
  mode_ = mode;
  if (mode != kTraceFile) return;
  if (path_.empty()) {
    Report("no state folder (neither XDG_STATE_HOME nor HOME is set)");
    return;
  }
  // A folder made here is the user's alone; one that exists keeps its mode (whatever link leads
  // there: the trace's save below refuses another user's link on the way).
  MakePrivateFolder(std::filesystem::path(path_).parent_path().string());
  std::string reason;
  if (!file_.Start(path_, "JXW debug file\n", &reason)) Report(path_ + ": " + reason);
}

void TraceLog::TraceMark(std::string_view text) {
  if (mode_ != kTraceFile || !file_.IsOpen()) return;
  std::string line(text);
  line.push_back('\n');
  if (file_.Append(line)) return;
  std::string reason;
  file_.Close(&reason);
  Report(path_ + ": " + reason);
}

void TraceLog::Report(const std::string& error) {
  // Reported once: the later marks are not written.
  const bool first = error_.empty();
  error_ = error;
  if (first) std::fprintf(stderr, "jxw: the trace file cannot be written: %s\n", error_.c_str());
}

}  // namespace jx::ide
