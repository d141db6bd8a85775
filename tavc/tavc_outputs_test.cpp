// The staged Tavc and its output files under the conditions users meet: two compiles of one
// source at once, a compile stopped by a signal halfway, an output name taken by a folder, and
// a main source that is a FIFO or a device. Every output is whole (from one run or the other),
// a stopped run leaves the files of the run before, nothing temporary stays behind, and only
// files that were written are listed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

const char* const kOutputs[] = {"hex", "sym", "lst", "cod", "err", "pjt"};

std::vector<std::string> TavcArgv(const std::string& source) {
  return {std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", "+DC", source};
}

ProcessOptions InFolder(const std::string& dir, const std::string& log) {
  ProcessOptions options;
  options.working_dir = dir;
  options.stdout_file = dir + "/" + log;
  options.stderr_file = "&1";
  options.time_limit = std::chrono::seconds(120);
  return options;
}

// A program whose compile takes a while: many macro definitions (each one a record of the
// extended .cod) and functions enough for a few kilobytes of code. VARIANT changes the code.
std::string SlowProgram(int variant) {
  std::string text = "#include <18F452.h>\n#fuses HS,NOWDT,NOLVP\n";
  for (int i = 0; i < 15000; ++i) text += "#define D" + std::to_string(i) + " (" + std::to_string(i) + " + 1)\n";
  text += "int16 acc;\n";
  for (int i = 0; i < 60; ++i) {
    const std::string n = std::to_string(i);
    text += "int16 f" + n + "(int16 x) {\n   int16 y;\n   y = x * " + std::to_string(i + 3 + variant) + " + " + n +
            ";\n   if (y > " + std::to_string(i * 7) + ") y -= " + n + ";\n   acc += y;\n   return y ^ " + n +
            ";\n}\n";
  }
  text += "void main() {\n   int16 v = 1;\n";
  for (int i = 0; i < 60; ++i) text += "   v = f" + std::to_string(i) + "(v);\n   v = f" + std::to_string(i) + "(v + 1);\n";
  return text + "   while (1) ;\n}\n";
}

// An output's bytes without what only tells when it was written: the list file's header line
// (date and time), the .cod directory blocks' date and time and its records of the __DATE__
// and __TIME__ macros.
std::string Comparable(const std::string& extension, std::string bytes) {
  if (extension == "lst") return bytes.substr(std::min(bytes.size(), bytes.find('\n')));
  if (extension != "cod") return bytes;
  for (size_t block = 0; block + 330 <= bytes.size(); block += 512)
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(block + 320),
              bytes.begin() + static_cast<std::ptrdiff_t>(block + 330), '\0');
  for (const std::string macro : {"__DATE__ \"", "__TIME__ \""}) {
    const size_t at = bytes.find(macro);
    if (at == std::string::npos) continue;
    for (size_t k = at + macro.size(); k < bytes.size() && bytes[k] != '"'; ++k) bytes[k] = '?';
  }
  return bytes;
}

using Outputs = std::map<std::string, std::string>;

Outputs ReadOutputs(const std::string& dir, bool comparable = true) {
  Outputs outputs;
  for (const char* extension : kOutputs) {
    std::string bytes = ReadFileBytes(dir + "/p." + extension).value_or("<missing>");
    outputs[extension] = comparable ? Comparable(extension, std::move(bytes)) : std::move(bytes);
  }
  return outputs;
}

std::set<std::string> FolderEntries(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

const std::set<std::string> kAfterACompile = {"p.c", "p.hex", "p.sym", "p.lst", "p.cod", "p.err", "p.pjt"};

class TavcOutputs : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTempDir("tavc-outputs"); }

  // Compiles p.c holding SOURCE to its end; the outputs it leaves.
  Outputs CompileWhole(const std::string& source) {
    std::ofstream(dir_ + "/p.c", std::ios::binary) << source;
    const ProcessResult r = RunProcess(TavcArgv("p.c"), InFolder(dir_, "../whole.log"));
    EXPECT_EQ(r.exit_code, 0) << ReadFileBytes(dir_ + "/../whole.log").value_or("");
    EXPECT_EQ(FolderEntries(dir_), kAfterACompile);
    return ReadOutputs(dir_);
  }

  std::string dir_;
};

// The second compile starts while the first is under way, so that each stage of one meets
// another stage of the other.
TEST_F(TavcOutputs, TwoCompilesOfOneSourceAtOnceLeaveEveryOutputWhole) {
  CompileWhole(SlowProgram(0));  // the project file is made by the first compile, then updated
  const auto started = std::chrono::steady_clock::now();
  const Outputs single = CompileWhole(SlowProgram(0));
  const auto duration = std::chrono::steady_clock::now() - started;
  std::string error;
  const long first = StartProcess(TavcArgv("p.c"), InFolder(dir_, "../first.log"), &error);
  std::this_thread::sleep_for(duration / 3);
  const long second = StartProcess(TavcArgv("p.c"), InFolder(dir_, "../second.log"), &error);
  ASSERT_GT(first, 0) << error;
  ASSERT_GT(second, 0) << error;
  EXPECT_EQ(WaitProcess(first), 0) << ReadFileBytes(dir_ + "/../first.log").value_or("");
  EXPECT_EQ(WaitProcess(second), 0) << ReadFileBytes(dir_ + "/../second.log").value_or("");
  // Both compiles wrote the same files: whichever came last, each is as one compile writes it.
  const Outputs both = ReadOutputs(dir_);
  for (const char* extension : kOutputs) EXPECT_TRUE(both.at(extension) == single.at(extension)) << extension;
  EXPECT_EQ(FolderEntries(dir_), kAfterACompile);
}

// Stopped at several points of a compile, a run leaves each output as the run before wrote it
// or, when it got that far, whole as it writes it; never a cut file, never a temporary one.
// (The symbol file is written whole twice: with the symbols, then again with the list of the
// files written added at the end; a run stopped in between leaves the first.)
TEST_F(TavcOutputs, ACompileStoppedHalfwayLeavesWholeFilesAndNoTemporaries) {
  const std::string changed = SlowProgram(1);
  CompileWhole(changed);  // the project file is made by the first compile, then updated
  const auto started = std::chrono::steady_clock::now();
  const Outputs after = CompileWhole(changed);
  const auto duration = std::chrono::steady_clock::now() - started;
  const Outputs before = CompileWhole(SlowProgram(0));
  const Outputs earlier_files = ReadOutputs(dir_, false);
  for (const char* extension : {"hex", "lst", "cod"}) ASSERT_NE(before.at(extension), after.at(extension)) << extension;

  std::ofstream(dir_ + "/p.c", std::ios::binary) << changed;
  for (int tenths : {4, 8}) {
    SCOPED_TRACE("stopped after " + std::to_string(tenths) + "/10 of a compile");
    std::string error;
    const long pid = StartProcess(TavcArgv("p.c"), InFolder(dir_, "../stopped.log"), &error);
    ASSERT_GT(pid, 0) << error;
    std::this_thread::sleep_for(duration * tenths / 10);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    const int code = WaitProcess(pid);
    const Outputs now = ReadOutputs(dir_);
    for (const char* extension : kOutputs) {
      const std::string& text = now.at(extension);
      const std::string& whole = after.at(extension);
      const bool symbols_only = std::string(extension) == "sym" && text == whole.substr(0, whole.find("\r\nOutput Files:"));
      EXPECT_TRUE(text == before.at(extension) || text == whole || symbols_only)
          << extension << " is neither the earlier file nor a whole new one (exit " << code << ")";
    }
    EXPECT_EQ(FolderEntries(dir_), kAfterACompile);
    // Back to the earlier files for the next stop.
    for (const auto& [extension, bytes] : earlier_files) ASSERT_TRUE(WriteFileAtomic(dir_ + "/p." + extension, bytes));
  }
}

// An output that cannot be written (a folder has its name) is an error of its own, naming the
// file; nothing temporary takes its place and stays behind, and the report lists only the files
// written: an error file that cannot be written is not listed either.
TEST_F(TavcOutputs, AnOutputThatCannotBeWrittenIsReportedWithItsNameAndNotListed) {
  struct Case {
    const char* folder;        // the output a folder stands in the way of
    const char* listed;        // the report's list of files
    std::set<std::string> left;  // what the folder holds afterwards
  } cases[] = {
      {"p.err", "Output files:\n", {"p.c", "p.err"}},
      {"p.hex", "Output files: ERR\n", {"p.c", "p.err", "p.hex"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string dir = test::MakeTempDir("tavc-outputs");
    std::ofstream(dir + "/p.c", std::ios::binary) << "#include <18F452.h>\nvoid main() { }\n";
    fs::create_directory(dir + "/" + c.folder);
    const ProcessResult r = RunProcess(TavcArgv("p.c"), InFolder(dir, "../unwritable.log"));
    const std::string log = ReadFileBytes(dir + "/../unwritable.log").value_or("");
    EXPECT_EQ(r.exit_code, 1) << log;
    EXPECT_NE(log.find("File can not be opened for write   " + dir + "/" + c.folder), std::string::npos) << log;
    EXPECT_NE(log.find(c.listed), std::string::npos) << log;
    EXPECT_EQ(FolderEntries(dir), c.left);
    EXPECT_TRUE(fs::is_directory(dir + "/" + c.folder));
  }
}

// A main source that is a FIFO or a device is refused at once, as an included one is.
TEST_F(TavcOutputs, AMainSourceThatIsNoRegularFileIsRefused) {
  ASSERT_EQ(::mkfifo((dir_ + "/fifo.c").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ + "/zero.c");
  fs::create_directory(dir_ + "/folder.c");
  for (const std::string name : {"fifo", "zero", "folder"}) {
    std::ofstream(dir_ + "/inc_" + name + ".c", std::ios::binary)
        << "#include <18F452.h>\n#include \"" << name << ".c\"\nvoid main() { }\n";
    for (const std::string& source : {name + ".c", "inc_" + name + ".c"}) {
      SCOPED_TRACE(source);
      const ProcessResult r = RunProcess(TavcArgv(source), InFolder(dir_, "../main.log"));
      ASSERT_FALSE(r.timed_out);
      const std::string log = ReadFileBytes(dir_ + "/../main.log").value_or("");
      EXPECT_EQ(r.exit_code, 1) << log;
      EXPECT_NE(log.find("File can not be opened"), std::string::npos) << log;
      EXPECT_NE(log.find(",  Line " + std::string(source == name + ".c" ? "1" : "2") + "\n"), std::string::npos) << log;
    }
  }
}

}  // namespace
}  // namespace jx
