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
#include "common/testsupport/jx_restricted.h"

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

  // Compiles p.c holding SOURCE to its end; the outputs it leaves. The folder holds the
  // outputs and OTHERS afterwards.
  Outputs CompileWhole(const std::string& source, const std::set<std::string>& others = {}) {
    std::ofstream(dir_ + "/p.c", std::ios::binary) << source;
    const ProcessResult r = RunProcess(TavcArgv("p.c"), InFolder(dir_, "../whole.log"));
    EXPECT_EQ(r.exit_code, 0) << ReadFileBytes(dir_ + "/../whole.log").value_or("");
    std::set<std::string> expected = kAfterACompile;
    expected.insert(others.begin(), others.end());
    EXPECT_EQ(FolderEntries(dir_), expected);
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

// The temporary files a killed compile leaves beside its outputs (".p.hex.~jx" and 8 letters
// or digits, and the like).
std::set<std::string> Temporaries(const std::string& dir) {
  std::set<std::string> names;
  for (const std::string& name : FolderEntries(dir))
    if (name.starts_with(".p.") && name.find(".~jx") != std::string::npos) names.insert(name);
  return names;
}

std::string Differences(const Outputs& now, const Outputs& before, const Outputs& after) {
  std::string text;
  for (const auto& [extension, bytes] : now)
    text += " " + extension + (bytes == before.at(extension) ? "=before" : bytes == after.at(extension) ? "=after" : "=neither");
  return text;
}

// Stopped at any point of a compile (SIGINT, SIGTERM, or SIGKILL, which no handler sees), a run
// leaves the outputs of the run before, all of them, or the whole set it writes: never some of
// one and some of the other. What a killed run leaves behind is removed by the next compile of
// the source, while another source's temporary files and the user's own files of like names
// stay.
TEST_F(TavcOutputs, ACompileStoppedAnywhereLeavesOneWholeSetOfOutputs) {
  const std::string changed = SlowProgram(1);
  CompileWhole(changed);  // the project file is made by the first compile, then updated
  const auto started = std::chrono::steady_clock::now();
  const Outputs after = CompileWhole(changed);
  const auto duration = std::chrono::steady_clock::now() - started;
  const Outputs before = CompileWhole(SlowProgram(0));
  const Outputs earlier_files = ReadOutputs(dir_, false);
  for (const char* extension : {"hex", "lst", "cod"}) ASSERT_FALSE(before.at(extension) == after.at(extension)) << extension;

  // Files of like names that are not this source's temporary files.
  const std::set<std::string> others = {".p.hex.backup", ".p.hex.~jx12345", ".q.hex.~jxABCDEFGH", ".p.x.hex.~jxABCDEFGH"};
  for (const std::string& name : others) std::ofstream(dir_ + "/" + name) << "the user's";

  std::ofstream(dir_ + "/p.c", std::ios::binary) << changed;
  struct Stop {
    int signal;
    std::vector<int> tenths;
  } stops[] = {{SIGTERM, {3, 6, 9}}, {SIGINT, {3, 6, 9}}, {SIGKILL, {2, 4, 6, 8, 9, 10}}};
  bool killed_left_some = false;
  for (const Stop& stop : stops) {
    for (int tenths : stop.tenths) {
      SCOPED_TRACE("signal " + std::to_string(stop.signal) + " after " + std::to_string(tenths) + "/10 of a compile");
      std::string error;
      const long pid = StartProcess(TavcArgv("p.c"), InFolder(dir_, "../stopped.log"), &error);
      ASSERT_GT(pid, 0) << error;
      std::this_thread::sleep_for(duration * tenths / 10);
      ::kill(static_cast<pid_t>(pid), stop.signal);
      const int code = WaitProcess(pid);
      const Outputs now = ReadOutputs(dir_);
      EXPECT_TRUE(now == before || now == after) << "a mixed set (exit " << code << "):" << Differences(now, before, after);
      std::set<std::string> entries = FolderEntries(dir_);
      for (const std::string& name : others) entries.erase(name);
      if (stop.signal == SIGKILL) {
        // Only SIGKILL leaves temporary files, for the next compile to remove.
        for (const std::string& name : Temporaries(dir_)) {
          killed_left_some = killed_left_some || !others.count(name);
          entries.erase(name);
        }
      }
      EXPECT_EQ(entries, kAfterACompile);
      // Back to the earlier files for the next stop.
      if (now == after)
        for (const auto& [extension, bytes] : earlier_files) ASSERT_TRUE(WriteFileAtomic(dir_ + "/p." + extension, bytes));
    }
  }
  // The next whole compile removes what the killed ones left, and only that.
  EXPECT_TRUE(killed_left_some) << "no kill left a temporary file behind: the test stopped no compile on its way";
  const Outputs last = CompileWhole(changed, others);
  for (const char* extension : kOutputs) EXPECT_TRUE(last.at(extension) == after.at(extension)) << extension;
  for (const std::string& name : others) EXPECT_EQ(ReadFileBytes(dir_ + "/" + name).value_or(""), "the user's") << name;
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

// A user without rights compiles where one earlier output is not his to write (a read-only
// .hex): the compile fails naming that file, and none of the earlier outputs is replaced, the
// .lst, .cod, .sym and .pjt no more than the .hex; only the error file says what went wrong.
// Once the file may be written, the same compile replaces them all.
TEST_F(TavcOutputs, AnOutputItsUserMayNotWriteLeavesEveryEarlierOutput) {
  // The program runs from a copy of the install tree it needs beside the files: the user without
  // rights may not reach the build tree (a checkout in a private folder).
  chmod(dir_.c_str(), 0777);
  const std::string stage = JX_STAGE_DIR, tree = test::MakeTempDir("tavc-tree"), logs = test::MakeTempDir("tavc-logs");
  chmod(tree.c_str(), 0755);
  chmod(logs.c_str(), 0777);
  for (const char* folder : {"/tavc", "/utils", "/dll"}) fs::create_directories(tree + folder);
  for (const char* file : {"/tavc/tavc", "/utils/devices.dat", "/dll/libjxh.so", "/tavc.ini"})
    fs::copy_file(stage + file, tree + file);
  for (const char* folder : {"/dorn", "/devices", "/drivers"})
    fs::copy(stage + folder, tree + folder, fs::copy_options::recursive);
  const std::vector<std::string> command = {tree + "/tavc/tavc", "+FH", "+DC", "p.c"};

  const Outputs before = CompileWhole(SlowProgram(0));
  for (const char* extension : kOutputs) chmod((dir_ + "/p." + extension).c_str(), 0644);
  chmod((dir_ + "/p.err").c_str(), 0666);  // the error file is the user's to write
  std::ofstream(dir_ + "/p.c", std::ios::binary) << SlowProgram(1);
  chmod((dir_ + "/p.c").c_str(), 0644);
  struct Case {
    const char* writable;  // the outputs the user may write, besides the error file
    int exit_code;
  } cases[] = {
      {"", 1},                      // the .hex is the first output written: nothing else is
      {"hex", 1},                   // the .sym and .lst come later
      {"hex sym lst cod pjt", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("writable: ") + c.writable);
    for (const char* extension : kOutputs)
      if (std::string(extension) != "err")
        chmod((dir_ + "/p." + extension).c_str(), std::string(c.writable).find(extension) == std::string::npos ? 0444 : 0666);
    EXPECT_TRUE(test::RunRestricted([&] {
      ProcessOptions options = InFolder(dir_, "");
      options.stdout_file = logs + "/restricted.log";
      const ProcessResult r = RunProcess(command, options);
      return r.exit_code == c.exit_code;
    })) << ReadFileBytes(logs + "/restricted.log").value_or("");
    const std::string log = ReadFileBytes(logs + "/restricted.log").value_or("");
    const Outputs now = ReadOutputs(dir_);
    // (The project file's text is the same for both programs.)
    for (const char* extension : {"hex", "sym", "lst", "cod"}) {
      if (c.exit_code == 0)
        EXPECT_FALSE(now.at(extension) == before.at(extension)) << extension << " was not replaced";
      else
        EXPECT_TRUE(now.at(extension) == before.at(extension)) << extension << " was replaced by a failed compile";
    }
    if (c.exit_code != 0) {
      EXPECT_NE(log.find("File can not be opened for write"), std::string::npos) << log;
      EXPECT_NE(now.at("err").find("File can not be opened for write"), std::string::npos) << now.at("err");
    }
    std::set<std::string> entries = FolderEntries(dir_);
    EXPECT_EQ(entries, kAfterACompile) << "temporary files left behind";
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
