// A program's writers run under a system-call trace (scripts/trace-writers.py): every write,
// truncation, change of mode or owner, rename and new name it (or a program it starts) makes is
// either the save routine's, one of the routine's temporary files, or a place
// scripts/writers-allowed.txt lists; anything else fails the test. A source scan cannot see what
// a library writes for the suite or a call it does not know: the trace sees them all.
#pragma once

#include <string>
#include <vector>

namespace jx::test {

// Why the trace cannot run here (strace missing, or no tracing allowed); empty when it can.
std::string WriterTraceUnavailable();

// A traced run: ARGV started under the trace (its words; a run that starts its program through
// a shell or an X server puts them in place of the program's own), the trace kept in a folder of
// its own until Judge.
class WriterTrace {
 public:
  explicit WriterTrace(std::string name);
  ~WriterTrace();
  WriterTrace(const WriterTrace&) = delete;
  WriterTrace& operator=(const WriterTrace&) = delete;

  // The words that run ARGV under the trace (it ends as the program ends, with its status).
  std::vector<std::string> Argv(const std::vector<std::string>& argv) const;
  // For a desktop program, whose start alone would cost the trace a minute (it loads a hundred
  // libraries and as many fonts, and each file opened costs the trace a stack): shell text that
  // starts tracing the running process whose id the shell variable PID holds (its threads, and
  // the processes it starts), returning once the trace has begun; the tracer's process id is
  // then in $tracer, which ends as the program ends ("wait $tracer").
  std::string AttachShell(const std::string& pid = "pid") const;
  // Judges the trace: a gtest failure for every write outside the routine and the list, and for
  // each of EXPECTED (patterns of files) that no accepted write matched (the run did not reach
  // that writer). Returns the rows of the writer trace table ("run | file | calls | verdict"),
  // with RUN_FOLDER shown as <run>. The trace is removed.
  std::vector<std::string> Judge(const std::string& run_folder, const std::vector<std::string>& expected);

 private:
  std::string name_;
  std::string trace_dir_;
};

// The heading of the writer trace table.
std::string WriterTraceHeading();

}  // namespace jx::test
