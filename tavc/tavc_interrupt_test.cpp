// A compile stopped by a signal: the staged tavc ends by the signal, the files the user had
// are left as they were, and neither the compile's temporary files nor its scratch listing
// stay behind, although the compiler library, not tavc, made them.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"

namespace jx {
namespace {

// A program that takes the compiler some seconds: many functions of many statements.
std::string LongProgram() {
  std::string text = "#device PIC18F452\nint x;\n";
  for (int f = 0; f < 60; ++f) {
    text += "void f" + std::to_string(f) + "() {\n";
    for (int k = 0; k < 600; ++k) text += "  x = x + " + std::to_string(k) + ";\n";
    text += "}\n";
  }
  text += "void main() {\n";
  for (int f = 0; f < 60; ++f) text += "  f" + std::to_string(f) + "();\n";
  return text + "}\n";
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Interrupted : public ::testing::TestWithParam<int> {};

TEST_P(Interrupted, CompileLeavesTheOldOutputsAndNoTemporaryFile) {
  const int sig = GetParam();
  std::string dir = test::MakeTempDir("interrupted");
  std::ofstream(dir + "/prog.c", std::ios::binary) << LongProgram();
  const std::vector<std::string> outputs = {"prog.err", "prog.sym", "prog.hex", "prog.lst", "prog.cod"};
  for (const std::string& name : outputs) std::ofstream(dir + "/" + name, std::ios::binary) << "old " << name;
  ProcessOptions options;
  options.working_dir = dir;
  options.stdout_file = dir + "/../" + fs::path(dir).filename().string() + ".out";
  options.stderr_file = "&1";
  std::string error;
  long pid = StartProcess({JX_TAVC_PROGRAM, "+FH", "prog.c"}, options, &error);
  ASSERT_GT(pid, 0) << error;
  // The compile is under way once its scratch listing exists (a temporary file of its own beside
  // the one it keeps when asked, "prog.$$$").
  auto scratch_exists = [&dir] {
    for (const std::string& name : Names(dir))
      if (name.rfind(".prog.$$$.", 0) == 0) return true;
    return false;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!scratch_exists() && std::chrono::steady_clock::now() < deadline && !PollProcess(pid))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(scratch_exists()) << "the compile never started";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(kill(static_cast<pid_t>(pid), sig), 0);
  const int status = WaitProcess(pid);
  fs::remove(options.stdout_file);
  EXPECT_EQ(status, 128 + sig) << "the compile ended before the signal came, or not by it";
  std::vector<std::string> expected = outputs;
  expected.push_back("prog.c");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir), expected);
  for (const std::string& name : outputs) EXPECT_EQ(ReadFileBytes(dir + "/" + name).value_or(""), "old " + name);
}

INSTANTIATE_TEST_SUITE_P(Tavc, Interrupted, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace jx
