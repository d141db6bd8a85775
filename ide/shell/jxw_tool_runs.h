// The outside programs the IDE has started (the device programmers and the tools) until they
// end. Each one's standard error goes to a file of its own, so that a program that fails
// without a window of its own (the programmer's batch mode) can still be reported in the IDE's
// window; every program is waited for when it ends, so none is left behind as a zombie.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace jx::ide {

// A program that ended.
struct ToolEnd {
  std::string name;     // the tool's name in the settings ("ICD")
  std::string program;  // the program started
  int exit_code = 0;    // as the process helpers report it (128 + n after signal n)
  std::string message;  // what it wrote to its standard error (at most kToolMessageBytes)
  // The suite's device programmer, whose exit status 2 is a warning: the part was programmed
  // and started, and something beside it was lost (a burn log, the next ID).
  bool programmer = false;
};

// The exit status of the suite's device programmer after a download with a warning.
inline constexpr int kProgrammerWarningStatus = 2;

inline constexpr size_t kToolMessageBytes = 4096;

class ToolRuns {
 public:
  // TEMP_DIR: the folder for the message files.
  explicit ToolRuns(std::string temp_dir);
  // The programs still running go on; their message files are removed.
  ~ToolRuns();
  ToolRuns(const ToolRuns&) = delete;
  ToolRuns& operator=(const ToolRuns&) = delete;

  // Starts ARGV for the tool NAME without waiting; the process id, or -1 (ERROR says why).
  // PROGRAMMER: ARGV starts the suite's device programmer (ToolEnd::programmer).
  long Start(const std::string& name, const std::vector<std::string>& argv, std::string* error,
             bool programmer = false);
  // The programs that ended since the last call, each waited for.
  std::vector<ToolEnd> Reap();
  bool Running() const { return !runs_.empty(); }

 private:
  struct Run {
    long pid;
    std::string name, program, message_file;
    bool programmer;
  };
  std::string temp_dir_;
  std::vector<Run> runs_;
};

// The text that tells the user a program failed; nothing when it ended with exit status 0, or
// when it is the device programmer that ended with its warning (ToolWarningText).
std::optional<std::string> ToolFailureText(const ToolEnd& end);
// The text that tells the user the device programmer did its work with a warning (exit status
// kProgrammerWarningStatus), with what it wrote to its standard error; nothing for any other end.
std::optional<std::string> ToolWarningText(const ToolEnd& end);

}  // namespace jx::ide
