// The IDE's trace log: one trace mode chosen on the command line and a plain trace file that
// receives the start-up marks in mode 1.
//
// The file lives in the user's own state folder ($XDG_STATE_HOME/jxw, else ~/.local/state/jxw),
// never under a fixed shared name. It is written as the start goes (jx_live_file.h): a start that
// hangs or is killed leaves the marks it passed, and a FIFO there that nobody reads is an error
// at once, never a wait.
#pragma once

#include <string>
#include <string_view>

#include "common/paths/jx_live_file.h"

namespace jx::ide {

inline constexpr int kTraceNone = 0;
inline constexpr int kTraceFile = 1;      // "+DEBUG": trace file with the start-up marks
inline constexpr int kTraceToolbar = 2;   // "-TOOLBAR": neither file nor communication log
inline constexpr int kTraceCommLog = 3;   // "+DEBUGLOG": the debugger's communication log

class TraceLog {
 public:
  // STATE_DIR: the folder of the trace file; empty: the user's state folder (UserStateDir,
  // jx_dirs.h).
  explicit TraceLog(std::string state_dir = {});

  // Stores the mode; mode 1 creates (or empties) the trace file with its first line.
  void SetTraceMode(int mode);
  bool IsTraceMode(int mode) const { return mode_ == mode; }
  int Mode() const { return mode_; }
  // Appends TEXT as one line when the mode is 1.
  void TraceMark(std::string_view text);

  const std::string& FilePath() const { return path_; }
  // Why the trace file could not be written; empty while it could.
  const std::string& Error() const { return error_; }

 private:
  // Keeps ERROR and tells it on standard error, once.
  void Report(const std::string& error);

  std::string path_;
  std::string error_;
  LiveFile file_;
  int mode_ = kTraceNone;
};

}  // namespace jx::ide
