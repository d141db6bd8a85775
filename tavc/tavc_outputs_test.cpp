// The staged Tavc and its output files under the conditions users meet: two compiles of one
// source at once, a compile stopped by a signal halfway, an output name taken by a folder, and
// a main source that is a FIFO or a device. Every output is whole (from one run or the other),
// a stopped run leaves the files of the run before, nothing temporary stays behind, and only
// files that were written are listed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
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
#include "common/testsupport/jx_tools.h"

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

// Two compiles of one source that write different outputs (another value of a macro; another
// optimisation level alike) at once: the files left are always the whole set of one of them.
// First the order that once mixed them, made certain: strace holds the first compile at its
// second rename (its .hex in place, its other files not yet) while the second compiles whole;
// then rounds of the two started together. Both end with 0 either way.
TEST_F(TavcOutputs, TwoCompilesWritingDifferentOutputsAtOnceLeaveTheSetOfOne) {
  if (!test::ToolOnPath("strace")) JX_MISSING_TOOL() << "strace is not installed";
  const std::string source =
      "#include <18F452.h>\n#fuses HS,NOWDT,NOLVP\nint16 acc;\n"
      "int16 twice(int16 x) { return x * 2 + V; }\n"
      "void main() {\n   acc = twice(V);\n   acc ^= V * 3;\n   while (1) ;\n}\n";
  std::ofstream(dir_ + "/p.c", std::ios::binary) << source;
  auto argv = [](const std::string& value) {
    return std::vector<std::string>{std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", "+DC", "#V=" + value, "p.c"};
  };
  // Each set as a compile writes it once the project file exists (the first compile makes it).
  auto alone = [&](const std::string& value) {
    EXPECT_EQ(RunProcess(argv(value), InFolder(dir_, "../alone.log")).exit_code, 0);
    return ReadOutputs(dir_);
  };
  alone("1");
  const Outputs one = alone("1");
  const auto started = std::chrono::steady_clock::now();
  const Outputs two = alone("2");
  const auto compile = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(one.at("hex") == two.at("hex"));
  ASSERT_FALSE(one.at("lst") == two.at("lst"));
  const auto expect_one_set = [&](const std::string& round) {
    const Outputs now = ReadOutputs(dir_);
    bool all_one = true, all_two = true;
    std::string which;
    for (const auto& [extension, bytes] : now) {
      all_one = all_one && bytes == one.at(extension);
      all_two = all_two && bytes == two.at(extension);
      which += " " + extension + (bytes == one.at(extension) ? "=1" : bytes == two.at(extension) ? "=2" : "=?");
    }
    EXPECT_TRUE(all_one || all_two) << round << ": a mixed set:" << which;
  };

  // The first compile waits at its second rename for twice a whole compile. (Under ptrace a
  // sanitizer build cannot look for leaks.)
  const auto hold = std::chrono::duration_cast<std::chrono::microseconds>(compile * 2 + std::chrono::milliseconds(500));
  const std::string delay = "inject=rename,renameat,renameat2:delay_enter=" + std::to_string(hold.count()) + ":when=2";
  std::vector<std::string> held = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2",
                                   "-e", delay, "env", "ASAN_OPTIONS=detect_leaks=0"};
  for (const std::string& word : argv("1")) held.push_back(word);
  struct stat before {};
  ASSERT_EQ(::stat((dir_ + "/p.hex").c_str(), &before), 0);
  std::string error;
  const long first = StartProcess(held, InFolder(dir_, "../first.log"), &error);
  ASSERT_GT(first, 0) << error;
  // Its .hex is in place once the file there is another.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  struct stat now {};
  while (::stat((dir_ + "/p.hex").c_str(), &now) == 0 && now.st_ino == before.st_ino &&
         std::chrono::steady_clock::now() < deadline && !PollProcess(first))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const long second = StartProcess(argv("2"), InFolder(dir_, "../second.log"), &error);
  ASSERT_GT(second, 0) << error;
  EXPECT_EQ(WaitProcess(second), 0) << ReadFileBytes(dir_ + "/../second.log").value_or("");
  EXPECT_EQ(WaitProcess(first), 0) << ReadFileBytes(dir_ + "/../first.log").value_or("");
  expect_one_set("held at its second rename");
  EXPECT_EQ(FolderEntries(dir_), kAfterACompile);

  for (int round = 1; round <= 3; ++round) {
    const long a = StartProcess(argv(round % 2 ? "1" : "2"), InFolder(dir_, "../a.log"), &error);
    const long b = StartProcess(argv(round % 2 ? "2" : "1"), InFolder(dir_, "../b.log"), &error);
    ASSERT_GT(a, 0) << error;
    ASSERT_GT(b, 0) << error;
    EXPECT_EQ(WaitProcess(a), 0);
    EXPECT_EQ(WaitProcess(b), 0);
    expect_one_set("round " + std::to_string(round));
  }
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
      // With the reason.
      EXPECT_NE(log.find(name == "folder" ? ": Is a directory" : ": it is not a regular file"), std::string::npos) << log;
    }
  }
}


// --- Faults the output set must survive -------------------------------------------------------

// A small program whose code depends on VARIANT.
std::string SmallProgram(int variant) {
  return "#include <18F452.h>\n#fuses HS,NOWDT,NOLVP\nint8 x;\nvoid main() {\n   x = " + std::to_string(variant + 3) +
         ";\n   x += " + std::to_string(variant * 7 + 1) + ";\n   while (1) ;\n}\n";
}

// The program's argv run under strace (with the system calls it names failed as OPTIONS say) and
// its trace in TRACE (/dev/null when empty). The address sanitizer's leak check cannot run
// under a tracer.
std::vector<std::string> Traced(const std::vector<std::string>& options, const std::vector<std::string>& argv,
                                const std::string& trace = {}) {
  std::vector<std::string> out = {"strace", "-f", "-qq", "-o", trace.empty() ? "/dev/null" : trace, "-E",
                                  "ASAN_OPTIONS=detect_leaks=0"};
  out.insert(out.end(), options.begin(), options.end());
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

// How many renames a compile with ARGV makes (the outputs put in place, the error file last).
int RenamesOfACompile(const std::string& dir, const std::vector<std::string>& argv) {
  const std::string trace = dir + "/../renames.trace";
  const ProcessResult r = RunProcess(Traced({"-e", "trace=rename,renameat,renameat2"}, argv, trace), InFolder(dir, "../traced.log"));
  EXPECT_EQ(r.exit_code, 0) << ReadFileBytes(dir + "/../traced.log").value_or("");
  int renames = 0;
  for (const std::string& line : SplitLines(ReadFileBytes(trace).value_or("")))
    if (line.find("rename") != std::string::npos && line.find("= 0") != std::string::npos) ++renames;
  return renames;
}

// The final step of a compile puts its outputs in place one after another, the error file last.
// When one of them fails there (an I/O error, a full disk, on every position of the loop, with
// the call tree, statistics and COFF files too, also where the file system takes no second
// names), every output already replaced is put back before the failure is reported: the folder
// holds the earlier set, whole, and the error file says which file failed and why. When the
// error file itself fails, the set goes back all the same (it left the new outputs beside the
// old error file), and the compile's messages go to the console.
TEST_F(TavcOutputs, AFailureWhileTheOutputsArePutInPlacePutsTheEarlierSetBack) {
  if (!test::ToolOnPath("strace")) JX_MISSING_TOOL() << "strace is not installed";
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> outputs;  // besides the error file
  } option_sets[] = {
      {{}, {"hex", "lst", "cod", "sym", "pjt"}},
      {{"+T"}, {"hex", "lst", "cod", "sym", "pjt", "tre"}},
      {{"+A"}, {"hex", "lst", "cod", "sym", "pjt", "sta"}},
      {{"+DF"}, {"hex", "lst", "cof", "sym", "pjt"}},
  };
  for (const auto& set : option_sets) {
    std::string options;
    for (const std::string& o : set.options) options += " " + o;
    SCOPED_TRACE("options:" + options);
    dir_ = test::MakeTempDir("tavc-put-back");
    std::vector<std::string> argv = TavcArgv("p.c");
    argv.insert(argv.end() - 1, set.options.begin(), set.options.end());
    // Every output's bytes (the error file's too), without what only tells when it was written.
    auto outputs = [&] {
      Outputs read;
      for (std::string extension : set.outputs) {
        std::string bytes = ReadFileBytes(dir_ + "/p." + extension).value_or("<missing>");
        // The COFF file's header holds the time it was written.
        if (extension == "cof" && bytes.size() > 8) std::fill(bytes.begin() + 4, bytes.begin() + 8, '\0');
        read[extension] = Comparable(extension, std::move(bytes));
      }
      read["err"] = ReadFileBytes(dir_ + "/p.err").value_or("<missing>");
      return read;
    };
    auto compile = [&](int variant) {
      std::ofstream(dir_ + "/p.c", std::ios::binary) << SmallProgram(variant);
      const ProcessResult r = RunProcess(argv, InFolder(dir_, "../whole.log"));
      EXPECT_EQ(r.exit_code, 0) << ReadFileBytes(dir_ + "/../whole.log").value_or("");
      return outputs();
    };
    compile(1);  // the project file is made by the first compile
    const Outputs after = compile(1);
    compile(0);
    // The earlier error file says something of its own, so that it differs from the new one.
    ASSERT_TRUE(WriteFileAtomic(dir_ + "/p.err", "Warning[203] the earlier compile's warning\n"));
    const Outputs before = outputs();
    std::map<std::string, std::string> earlier_files;
    for (const std::string& name : FolderEntries(dir_)) earlier_files[name] = ReadFileBytes(dir_ + "/" + name).value_or("");
    for (const char* extension : {"hex", "lst", "err"})
      ASSERT_FALSE(before.at(extension) == after.at(extension)) << extension;
    std::ofstream(dir_ + "/p.c", std::ios::binary) << SmallProgram(1);
    const int renames = RenamesOfACompile(dir_, argv);
    auto restore = [&] {
      for (const auto& [name, bytes] : earlier_files)
        if (name != "p.c") ASSERT_TRUE(WriteFileAtomic(dir_ + "/" + name, bytes));
    };
    restore();
    // Each output (the project file too: every compile that keeps it writes it, as the console
    // and the symbol file say) and the error file.
    ASSERT_EQ(renames, static_cast<int>(set.outputs.size()) + 1) << "each output and the error file";

    struct Case {
      std::string what;
      std::vector<std::string> inject;
      bool error_file_failed;  // the last rename: the error file's own
      const char* reason;
    };
    std::vector<Case> cases;
    for (int k = 1; k <= renames; ++k)
      cases.push_back({"EIO at rename " + std::to_string(k), {"-e", "inject=/^rename:error=EIO:when=" + std::to_string(k)},
                       k == renames, "Input/output error"});
    cases.push_back({"ENOSPC at rename 2", {"-e", "inject=/^rename:error=ENOSPC:when=2"}, false, "No space left on device"});
    // No hard links: each old file moves aside by a rename of its own first (rename, where the
    // new file goes in place by renameat in the folder held open; strace counts each call apart).
    for (int k : {1, 2, 3, 4})
      cases.push_back({"no hard links, EIO moving old file " + std::to_string(k) + " aside",
                       {"-e", "inject=link,linkat:error=EPERM", "-e", "inject=rename:error=EIO:when=" + std::to_string(k)},
                       false, "Input/output error"});
    cases.push_back({"no hard links, EIO at the error file's rename",
                     {"-e", "inject=link,linkat:error=EPERM", "-e", "inject=renameat:error=EIO:when=" + std::to_string(renames)},
                     true, "Input/output error"});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const ProcessResult r = RunProcess(Traced(c.inject, argv), InFolder(dir_, "../injected.log"));
      const std::string log = ReadFileBytes(dir_ + "/../injected.log").value_or("");
      EXPECT_EQ(r.exit_code, 1) << log;
      EXPECT_NE(log.find("File can not be opened for write"), std::string::npos) << log;
      EXPECT_NE(log.find(c.reason), std::string::npos) << log;
      EXPECT_EQ(log.find("0 Errors"), std::string::npos) << log;
      const Outputs now = outputs();
      for (const std::string& extension : set.outputs)
        EXPECT_TRUE(now.at(extension) == before.at(extension)) << extension << ":" << Differences(now, before, after);
      if (c.error_file_failed) {
        // The earlier compile's error file, whole; the console named the file that failed.
        EXPECT_EQ(now.at("err"), before.at("err"));
        EXPECT_NE(log.find("p.err"), std::string::npos) << log;
      } else {
        // Only the error file was written, and only it is listed.
        EXPECT_NE(log.find("Output files: ERR\n"), std::string::npos) << log;
        // The error file is this compile's, and tells.
        EXPECT_NE(now.at("err").find("File can not be opened for write"), std::string::npos) << now.at("err");
        EXPECT_NE(now.at("err").find(c.reason), std::string::npos) << now.at("err");
      }
      std::set<std::string> names;
      for (const auto& [name, bytes] : earlier_files) names.insert(name);
      EXPECT_EQ(FolderEntries(dir_), names) << "a file kept aside or a temporary file stayed";
      restore();
    }
  }
}

// The checks of an output's path (where a link leads, whether the file may be replaced, whether
// it is a file the compile reads) cost a fixed number of system calls per output, made once per
// compile: not once per write of the file, nor once per file the compile reads. A path is made
// canonical (a readlink of each folder on its way) only for a file that does not exist yet, once.
TEST_F(TavcOutputs, AnOutputsPathIsCheckedAFixedNumberOfTimesPerCompile) {
  if (!test::ToolOnPath("strace")) JX_MISSING_TOOL() << "strace is not installed";
  // A small program, and one that reads twelve headers of its own and writes twenty times the code.
  std::string large = "#include <18F452.h>\n#fuses HS,NOWDT,NOLVP\n";
  for (int i = 0; i < 12; ++i) {
    std::ofstream(dir_ + "/h" + std::to_string(i) + ".h") << "int8 v" << i << ";\n";
    large += "#include \"h" + std::to_string(i) + ".h\"\n";
  }
  for (int i = 0; i < 40; ++i)
    large += "void f" + std::to_string(i) + "(void) { v" + std::to_string(i % 12) + " += " + std::to_string(i + 1) +
             "; v" + std::to_string((i + 5) % 12) + " ^= v" + std::to_string(i % 12) + "; }\n";
  large += "void main() {\n";
  for (int i = 0; i < 40; ++i) large += "   f" + std::to_string(i) + "();\n";
  large += "   while (1) ;\n}\n";
  struct Counts {
    std::map<std::string, int> per_output;  // system calls naming each output
    int readlinks = 0;                       // readlink calls (made canonical)
    size_t hex_size = 0;
  };
  auto traced_compile = [&](const std::string& source) {
    std::ofstream(dir_ + "/p.c", std::ios::binary) << source;
    // The outputs exist (as after any compile but the first).
    EXPECT_EQ(RunProcess(TavcArgv("p.c"), InFolder(dir_, "../first.log")).exit_code, 0);
    const std::string trace = dir_ + "/../paths.trace";
    const ProcessResult r = RunProcess(
        Traced({"-e", "trace=stat,lstat,newfstatat,statx,readlink,readlinkat,access,faccessat,faccessat2"}, TavcArgv("p.c"),
               trace),
        InFolder(dir_, "../traced.log"));
    EXPECT_EQ(r.exit_code, 0) << ReadFileBytes(dir_ + "/../traced.log").value_or("");
    Counts counts;
    for (const std::string& line : SplitLines(ReadFileBytes(trace).value_or(""))) {
      if (line.find("readlink") != std::string::npos && line.find("/proc/self/exe") == std::string::npos) ++counts.readlinks;
      for (const char* extension : kOutputs)
        if (line.find("/p." + std::string(extension) + "\"") != std::string::npos) ++counts.per_output[extension];
    }
    counts.hex_size = ReadFileBytes(dir_ + "/p.hex").value_or("").size();
    return counts;
  };
  const Counts small = traced_compile(SmallProgram(1));
  const Counts big = traced_compile(large);
  ASSERT_GT(big.hex_size, 4 * small.hex_size) << "the large program writes more";
  std::string figures;
  for (const char* extension : kOutputs) {
    figures += std::string(" ") + extension + " " + std::to_string(small.per_output.at(extension)) + "/" +
               std::to_string(big.per_output.at(extension));
    EXPECT_EQ(small.per_output.at(extension), big.per_output.at(extension)) << extension;
  }
  // Only what does not exist yet is made canonical: at most one path here, a readlink per folder
  // on its way (each output's path was made canonical at every check: some 190 calls).
  const size_t depth = static_cast<size_t>(std::count(dir_.begin(), dir_.end(), '/'));
  EXPECT_LE(small.readlinks, static_cast<int>(depth));
  EXPECT_LE(big.readlinks, static_cast<int>(depth));
  std::cout << "system calls naming each output (small/large program):" << figures << "; readlink " << small.readlinks
            << "/" << big.readlinks << "\n";
}

// Every file error of a compile gives the system's reason with the file's name: a disk that is
// full (a device that always answers so, or a flush that fails), an output its user may not
// write, a folder in the way. Nothing of the earlier set is replaced.
TEST_F(TavcOutputs, AFileErrorGivesTheSystemsReason) {
  const bool traced = test::ToolOnPath("strace");
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> arrange;
    std::vector<std::string> inject;  // run under strace with these options (when not empty)
    const char* file;                 // the output named
    const char* reason;
  };
  const Case cases[] = {
      {"an output that is a full device", [](const std::string& d) {
         fs::remove(d + "/p.hex");
         fs::create_symlink("/dev/full", d + "/p.hex");
       }, {}, "p.hex", "No space left on device"},
      {"a flush on a full disk", [](const std::string&) {}, {"-e", "inject=fsync:error=ENOSPC:when=1"}, "p.hex",
       "No space left on device"},
      {"a folder where the list file goes", [](const std::string& d) {
         fs::remove(d + "/p.lst");
         fs::create_directory(d + "/p.lst");
       }, {}, "p.lst", "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.inject.empty() && !traced) JX_MISSING_TOOL() << "strace is not installed";
    dir_ = test::MakeTempDir("tavc-reasons");
    CompileWhole(SmallProgram(0));
    const Outputs before = ReadOutputs(dir_);
    std::ofstream(dir_ + "/p.c", std::ios::binary) << SmallProgram(1);
    c.arrange(dir_);
    const std::vector<std::string> argv = c.inject.empty() ? TavcArgv("p.c") : Traced(c.inject, TavcArgv("p.c"));
    const ProcessResult r = RunProcess(argv, InFolder(dir_, "../reason.log"));
    const std::string log = ReadFileBytes(dir_ + "/../reason.log").value_or("");
    EXPECT_EQ(r.exit_code, 1) << log;
    EXPECT_NE(log.find("File can not be opened for write   " + dir_ + "/" + c.file + ": " + c.reason),
              std::string::npos)
        << log;
    // The device stays a link to the device (and is not read back: it never ends).
    if (fs::is_symlink(fs::symlink_status(dir_ + "/p.hex"))) {
      EXPECT_EQ(fs::read_symlink(dir_ + "/p.hex"), "/dev/full");
      fs::remove(dir_ + "/p.hex");
    }
    const Outputs now = ReadOutputs(dir_);
    for (const char* extension : {"hex", "lst", "cod", "sym", "pjt"}) {
      if (c.file == "p." + std::string(extension)) continue;
      EXPECT_TRUE(now.at(extension) == before.at(extension)) << extension << " was replaced by a failed compile";
    }
    EXPECT_NE(now.at("err").find(c.reason), std::string::npos) << now.at("err");
    for (const std::string& name : FolderEntries(dir_)) EXPECT_EQ(name.find(".~jx"), std::string::npos) << name;
  }
}

// A compile removes, as it starts, only what killed compiles left of its own outputs: the
// temporary files a killed save of the source, its header or a note of the same name left
// (their only copy of the new text) stay, whoever holds them.
TEST_F(TavcOutputs, ACompileRemovesTheLeftTemporariesOfItsOwnOutputsOnly) {
  const std::set<std::string> others = {".p.h.~jxAAAAAAAA", ".p.c.~jxAAAAAAAA", ".p.txt.~jxAAAAAAAA",
                                        ".p.hex.bak.~jxAAAAAAAA", ".q.hex.~jxAAAAAAAA"};
  const std::set<std::string> ours = {".p.i16.~jxAAAAAAAA", ".p.err.~jxAAAAAAAA", ".p.sym.~jxBBBBBBBB",
                                      ".p.lst.~jxCCCCCCCC"};
  for (const auto* names : {&others, &ours})
    for (const std::string& name : *names) std::ofstream(dir_ + "/" + name) << "the only copy";
  // What a killed writer by name left: its own folder with the file in it.
  ASSERT_EQ(mkdir((dir_ + "/.p.$$$.~jxDDDDDDDD").c_str(), 0700), 0);
  std::ofstream(dir_ + "/.p.$$$.~jxDDDDDDDD/p.$$$") << "scratch";
  // The HEX file under an extension of its own: its temporary files are the compile's too. The
  // source has an error, so the compile writes its error file alone: what is gone besides was
  // removed as the compile started.
  std::ofstream(dir_ + "/p.c", std::ios::binary) << "#include <18F452.h>\nvoid main() { x }\n";
  std::vector<std::string> argv = TavcArgv("p.c");
  argv.insert(argv.begin() + 1, "+O8i16");
  const ProcessResult r = RunProcess(argv, InFolder(dir_, "../left.log"));
  EXPECT_EQ(r.exit_code, 1) << ReadFileBytes(dir_ + "/../left.log").value_or("");
  std::set<std::string> expected = others;
  expected.insert({"p.c", "p.err"});
  EXPECT_EQ(FolderEntries(dir_), expected);
  for (const std::string& name : others) EXPECT_EQ(ReadFileBytes(dir_ + "/" + name).value_or(""), "the only copy") << name;
}

// The compile's temporary files are opened only when they are made (exclusively, never through
// a link) and afterwards through their own descriptors: no open by the name another user of a
// shared folder could have swapped for a link meanwhile. The scratch listing, written during
// the compile and read back for the list file, is the one every compile makes.
TEST_F(TavcOutputs, TemporaryFilesAreNeverOpenedAgainByName) {
  if (!test::ToolOnPath("strace")) JX_MISSING_TOOL() << "strace is not installed";
  std::ofstream(dir_ + "/p.c", std::ios::binary) << SmallProgram(0);
  const std::string trace = dir_ + "/../opens.trace";
  for (const bool keep_scratch : {false, true}) {
    SCOPED_TRACE(keep_scratch ? "scratch kept (+Z)" : "scratch removed");
    std::vector<std::string> argv = TavcArgv("p.c");
    if (keep_scratch) argv.insert(argv.begin() + 1, "+Z");
    const ProcessResult r = RunProcess(Traced({"-e", "trace=open,openat,creat"}, argv, trace), InFolder(dir_, "../opens.log"));
    ASSERT_EQ(r.exit_code, 0) << ReadFileBytes(dir_ + "/../opens.log").value_or("");
    int temporaries = 0;
    for (const std::string& line : SplitLines(ReadFileBytes(trace).value_or(""))) {
      if (line.find(".~jx") == std::string::npos || line.find("open") == std::string::npos) continue;
      ++temporaries;
      EXPECT_NE(line.find("O_NOFOLLOW"), std::string::npos) << line;
      EXPECT_EQ(line.find("O_TRUNC"), std::string::npos) << line;
    }
    EXPECT_GT(temporaries, 0) << "no temporary file was made: the trace saw nothing";
    EXPECT_EQ(fs::exists(dir_ + "/p.$$$"), keep_scratch);
    fs::remove(dir_ + "/p.$$$");
  }
}

// An output never replaces a file the compile reads (the source, an included file), nor one
// that another output of the same compile writes, whatever names them: an extension chosen on
// the command line, the source's own extension, a link or a second (hard) link. The compile
// says which file and why before anything is replaced: every earlier output stays.
TEST_F(TavcOutputs, AnOutputNeverReplacesAnInputOrAnotherOutput) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::function<void(const std::string& dir)> arrange;
    const char* source;     // compiled
    const char* protected_file;
    const char* reason;
  };
  const char* const kReads = "it is a file this compile reads";
  const char* const kOther = "another output of this compile";
  const Case cases[] = {
      {"the HEX file as the source", {"+O8c"}, [](const std::string&) {}, "p.c", "p.c", kReads},
      {"the list file as the source", {"+LNc"}, [](const std::string&) {}, "p.c", "p.c", kReads},
      {"the HEX file as an included file", {"+O8h"}, [](const std::string&) {}, "p.c", "p.h", kReads},
      {"the HEX file as the list file", {"+O8lst"}, [](const std::string&) {}, "p.c", "p.lst", kOther},
      {"the list file as the HEX file", {"+LNhex"}, [](const std::string&) {}, "p.c", "p.hex", kOther},
      {"the HEX file as the symbol file", {"+O8sym"}, [](const std::string&) {}, "p.c", "p.sym", kOther},
      {"the list file as the debug file", {"+LNcod"}, [](const std::string&) {}, "p.c", "p.cod", kOther},
      {"the HEX file as the project file", {"+O8pjt"}, [](const std::string&) {}, "p.c", "p.pjt", kOther},
      {"the HEX file as the error file", {"+O8err"}, [](const std::string&) {}, "p.c", "p.hex", kOther},
      {"a debug file that links to the header", {},
       [](const std::string& d) {
         fs::remove(d + "/p.cod");
         fs::create_symlink("p.h", d + "/p.cod");
       },
       "p.c", "p.h", kReads},
      {"a symbol file that is a second name of the source", {},
       [](const std::string& d) {
         fs::remove(d + "/p.sym");
         fs::create_hard_link(d + "/p.c", d + "/p.sym");
       },
       "p.c", "p.c", kReads},
      {"a source with the list file's extension", {}, [](const std::string& d) { fs::copy_file(d + "/p.c", d + "/q.lst"); },
       "q.lst", "q.lst", kReads},
      {"a source with the error file's extension", {}, [](const std::string& d) { fs::copy_file(d + "/p.c", d + "/q.err"); },
       "q.err", "q.err", kReads},
      {"an included file that is the list file", {},
       [](const std::string& d) {
         ASSERT_TRUE(WriteFileAtomic(d + "/p.lst", "int8 listed;\n"));
         ASSERT_TRUE(WriteFileAtomic(d + "/p.c", ReadFileBytes(d + "/p.c").value() + "#include \"p.lst\"\n"));
       },
       "p.c", "p.lst", kReads},
      {"an included file that is the compile's debug log", {},
       [](const std::string& d) {
         ASSERT_TRUE(WriteFileAtomic(d + "/p.clog", "int8 logged;\n"));
         ASSERT_TRUE(WriteFileAtomic(d + "/p.c", ReadFileBytes(d + "/p.c").value() + "#include \"p.clog\"\n#cdebug0\n"));
       },
       "p.c", "p.clog", kReads},
      {"a debug log asked for before the file it would replace is included", {},
       [](const std::string& d) {
         ASSERT_TRUE(WriteFileAtomic(d + "/p.clog", "int8 logged;\n"));
         std::string program = ReadFileBytes(d + "/p.c").value();
         program.insert(program.find('\n') + 1, "#cdebug0\n");
         ASSERT_TRUE(WriteFileAtomic(d + "/p.c", program + "#include \"p.clog\"\n"));
       },
       "p.c", "p.clog", kReads},
      {"an included file that is the error file", {},
       [](const std::string& d) {
         ASSERT_TRUE(WriteFileAtomic(d + "/p.err", "int8 erred;\n"));
         ASSERT_TRUE(WriteFileAtomic(d + "/p.c", ReadFileBytes(d + "/p.c").value() + "#include \"p.err\"\n"));
       },
       "p.c", "p.err", kReads},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_ = test::MakeTempDir("tavc-overlap");
    ASSERT_TRUE(WriteFileAtomic(dir_ + "/p.h", "#define SEVEN 7\n"));
    CompileWhole(SmallProgram(0) + "#include \"p.h\"\n", {"p.h"});
    c.arrange(dir_);
    const Outputs before = ReadOutputs(dir_, false);
    const std::string protected_bytes = ReadFileBytes(dir_ + "/" + c.protected_file).value_or("<missing>");
    std::vector<std::string> argv = {std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FH", "+DC"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(c.source);
    const ProcessResult r = RunProcess(argv, InFolder(dir_, "../overlap.log"));
    const std::string log = ReadFileBytes(dir_ + "/../overlap.log").value_or("");
    EXPECT_EQ(r.exit_code, 1) << log;
    EXPECT_NE(log.find("File can not be opened for write"), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_EQ(ReadFileBytes(dir_ + "/" + c.protected_file).value_or("<missing>"), protected_bytes)
        << c.protected_file << " was written over";
    const Outputs now = ReadOutputs(dir_, false);
    for (const char* extension : {"hex", "lst", "cod", "sym", "pjt"})
      EXPECT_TRUE(now.at(extension) == before.at(extension)) << extension << " was replaced";
    // The error file says so, unless it is the file refused.
    if (std::string(c.protected_file) != "p.err" && std::string(c.source) == "p.c")
      EXPECT_NE(now.at("err").find(c.reason), std::string::npos) << now.at("err");
    for (const std::string& name : FolderEntries(dir_)) EXPECT_EQ(name.find(".~jx"), std::string::npos) << name;
  }
}

// A source or included file the system does not let the compile read is named with the
// system's reason.
TEST_F(TavcOutputs, AFileTheCompileMayNotReadIsNamedWithTheReason) {
  if (!test::ToolOnPath("strace")) JX_MISSING_TOOL() << "strace is not installed";
  ASSERT_TRUE(WriteFileAtomic(dir_ + "/locked.h", "int8 q;\n"));
  ASSERT_TRUE(WriteFileAtomic(dir_ + "/inc.c", "#include <18F452.h>\n#include \"locked.h\"\nvoid main() { }\n"));
  ASSERT_TRUE(WriteFileAtomic(dir_ + "/locked.c", SmallProgram(0)));
  struct Case {
    const char* source;
    const char* locked;
    std::string message;
  } cases[] = {
      {"inc.c", "locked.h", "File can not be opened  \"locked.h\": Permission denied"},
      {"locked.c", "locked.c", "File can not be opened   " + dir_ + "/locked.c: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Every open of that one file is refused as a user without the right to read it would be.
    const ProcessResult r =
        RunProcess(Traced({"-P", dir_ + "/" + c.locked, "-e", "inject=open,openat:error=EACCES"}, TavcArgv(c.source)),
                   InFolder(dir_, "../locked.log"));
    const std::string log = ReadFileBytes(dir_ + "/../locked.log").value_or("");
    EXPECT_EQ(r.exit_code, 1) << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace jx
