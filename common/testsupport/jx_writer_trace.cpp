/*
 * Builds the commands that run a test's program under scripts/trace-writers.py and turns the
 * script's verdict into gtest results. Argv and AttachShell only compose words or shell text
 * around one trace subfolder of the object's temporary folder; the caller has to run them before
 * Judge, which hands that subfolder to the script and then deletes it. The destructor removes
 * whatever is left.
 */
#include "common/testsupport/jx_writer_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx::test {

namespace {

std::string Script() { return SourcePath("scripts/trace-writers.py"); }

}  // namespace

std::string WriterTraceUnavailable() {
  if (!ToolOnPath("strace")) return "strace is not installed";
  if (!ToolOnPath("addr2line")) return "addr2line is not installed";
  // The probe runs once per process and its answer is kept, so later calls start no second strace.
  // It asks for stacks (-k) because a strace that cannot give them is no use here.
  static const std::string why = [] {
    const std::string dir = MakeTempDir("trace-probe");
    const ToolRun run = RunTool({"strace", "-qq", "-k", "-o", dir + "/t", "-e", "trace=none", "true"}, dir + "/run.log");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return run.ok ? std::string() : "strace cannot trace here (with stacks): " + run.output;
  }();
  return why;
}

WriterTrace::WriterTrace(std::string name) : name_(std::move(name)), trace_dir_(MakeTempDir("writer-trace")) {}

WriterTrace::~WriterTrace() {
  std::error_code ec;
  std::filesystem::remove_all(trace_dir_, ec);
}

std::vector<std::string> WriterTrace::Argv(const std::vector<std::string>& argv) const {
  std::vector<std::string> out = {"python3", Script(), "run", trace_dir_ + "/trace", "--"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

// With PID "pid" the text says $pid, outside the single quotes so that the shell expands it. The
// loop looks for t.<id> up to 300 times, 0.1 s apart: about 30 seconds.
std::string WriterTrace::AttachShell(const std::string& pid) const {
  const std::string trace = trace_dir_ + "/trace";
  return "python3 '" + Script() + "' attach '" + trace + "' $" + pid + " & tracer=$!\n"
         "for i in $(seq 300); do [ -e '" + trace + "/t.'$" + pid + " ] && break; sleep 0.1; done\n";
}

std::vector<std::string> WriterTrace::Judge(const std::string& run_folder, const std::vector<std::string>& expected) {
  std::vector<std::string> argv = {"python3", Script(), "judge", trace_dir_ + "/trace", "--name", name_,
                                   "--build", JX_BINARY_DIR, "--run-folder", run_folder};
  for (const std::string& e : expected) argv.insert(argv.end(), {"--expect", e});
  const ToolRun run = RunTool(argv, trace_dir_ + "/judge.log");
  std::vector<std::string> rows;
  std::istringstream lines(run.output);
  // Rows are known by their "name | " start; other output appears only in the failure message
  // below.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(name_ + " | ", 0) == 0) rows.push_back(line);
  EXPECT_TRUE(run.ok) << name_ << ": the trace found writers outside the save routine and the list:\n" << run.output;
  std::error_code ec;
  std::filesystem::remove_all(trace_dir_ + "/trace", ec);
  return rows;
}

std::string WriterTraceHeading() { return "run | file | calls seen | verdict"; }

}  // namespace jx::test
