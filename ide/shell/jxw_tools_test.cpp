// The programmer and tool commands: how they are stored, how a command splits into program and
// arguments with its macros, and the programmer command starting the installation's programmer
// with the project's HEX file.
#include "ide/shell/jxw_tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_tool_runs.h"

namespace jx::ide {
namespace {

TEST(ToolCommands, TheProgrammersDefaultIsStoredWithBracesAndReadBack) {
  const std::string dir = test::MakeTempDir("tools");
  IniFile ini(dir + "/jxw.ini");
  const ToolDefinition def = ReadTool(ini, 4, "/opt/jx/vilmo/vilmo");
  EXPECT_EQ(def.name, "ICD");
  EXPECT_EQ(def.command, "\"/opt/jx/vilmo/vilmo\" \"-T%H\"");
  ASSERT_TRUE(WriteTool(ini, 4, def));
  EXPECT_EQ(IniFile(dir + "/jxw.ini").ReadString("prgmer2", "command", ""), "{/opt/jx/vilmo/vilmo{ {-T%H{");
  const ToolDefinition back = ReadTool(IniFile(dir + "/jxw.ini"), 4, "/elsewhere");
  EXPECT_EQ(back.command, def.command);
  EXPECT_EQ(ReadTool(ini, 2, "").name, "");
  EXPECT_EQ(ToolSection(0), "prgmer");
  EXPECT_EQ(ToolSection(3), "debugger3");
}

TEST(ToolCommands, ProgramsArgumentsAndMacros) {
  const std::string dir = test::MakeTempDir("tools");
  const std::string base = dir + "/My Project/blink";
  std::filesystem::create_directories(dir + "/My Project");
  std::ofstream(base + ".hex") << ":00000001FF\n;PIC16F877A\n";
  std::ofstream(base + ".pjt") << "[PROJECT]\n";
  struct Case {
    std::string command;
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {"\"/opt/jx/vilmo/vilmo\" \"-T%H\"", "/opt/jx/vilmo/vilmo", {"-T" + base + ".hex"}},
      {"c:\\tools\\prog.exe%h", "c:\\tools\\prog.exe", {base + ".hex"}},
      {"C:\\PROGRA~1\\WARP13\\WARP13.EXE  %H /%D", "C:\\PROGRA~1\\WARP13\\WARP13.EXE", {base + ".hex", "/16F877A"}},
      {"/usr/bin/prog %h %h", "/usr/bin/prog", {base + ".hex", "%h"}},
      {"/usr/bin/dbg %P %c", "/usr/bin/dbg", {base + ".pjt", base + ".cod"}},
      {"nothing", "", {"nothing"}},
      // An extension ends the program only where it ends a word: a folder named like a
      // program is a folder.
      {"/t/x.combo/run.sh %P", "/t/x.combo/run.sh", {base + ".pjt"}},
      {"/srv/github.com/tools/prog %H", "/srv/github.com/tools/prog", {base + ".hex"}},
      {"/t/run.bat.d/go.sh -x", "/t/run.bat.d/go.sh", {"-x"}},
      {"/t/a.exe.d/x.com %h", "/t/a.exe.d/x.com", {base + ".hex"}},
      {"/t/PROG.EXE -v %h", "/t/PROG.EXE", {"-v", base + ".hex"}},
      {"/t/tool.bat", "/t/tool.bat", {}},
      {"/t/x.comfy", "", {"/t/x.comfy"}},
  };
  for (const Case& c : cases) {
    const ToolLaunch launch = ExpandTool(c.command, base + ".hex", base);
    EXPECT_EQ(launch.program, c.program) << c.command;
    EXPECT_EQ(launch.args, c.args) << c.command;
  }
  // Without a project the tool gets no arguments at all.
  EXPECT_TRUE(ExpandTool("\"/x/vilmo\" \"-T%H\"", "", "").args.empty());
  EXPECT_EQ(BasePartNumber(base + ".hex", "/x/vilmo"), "PIC16F877A");
}

// Each macro is replaced where the command has it as typed: a project or folder whose name holds
// "%C", "%H", "%D" or "%P" keeps it, and the typed macro is still replaced.
TEST(ToolCommands, MacrosAreReplacedInTheCommandAsTypedOnly) {
  const std::string dir = test::MakeTempDir("toolmacro");
  struct Case {
    std::string base;  // the project's base, under DIR
    std::string command;
    std::vector<std::string> args;  // "@" stands for DIR + "/" + BASE
  } cases[] = {
      {"q%Cz", "/usr/bin/dbg %P %C", {"@.pjt", "@.cod"}},
      {"q%Cz", "/usr/bin/dbg %C %P", {"@.cod", "@.pjt"}},
      {"a%Pb%Hc", "/usr/bin/dbg %P %C %H", {"@.pjt", "@.cod", "@.hex"}},
      {"100%Done/blink", "/usr/bin/prog %H /%D", {"@.hex", "/PIC16F877A"}},
      {"p%h", "/usr/bin/prog -T%H%C", {"-T@.hex@.cod"}},
      {"p%d", "/usr/bin/prog %p %p", {"@.pjt", "%p"}},
  };
  for (const Case& c : cases) {
    const std::string base = dir + "/" + c.base;
    std::filesystem::create_directories(std::filesystem::path(base).parent_path());
    std::ofstream(base + ".hex") << ":00000001FF\n;PIC16F877A\n";
    std::ofstream(base + ".pjt") << "[PROJECT]\n";
    std::vector<std::string> expected;
    for (std::string a : c.args) {
      for (size_t at = a.find('@'); at != std::string::npos; at = a.find('@', at + base.size())) a.replace(at, 1, base);
      expected.push_back(a);
    }
    const ToolLaunch launch = ExpandTool(c.command, base + ".hex", base);
    EXPECT_EQ(launch.program, "/usr/bin/" + c.command.substr(9, c.command.find(' ') - 9)) << c.command;
    EXPECT_EQ(launch.args, expected) << c.base << ": " << c.command;
  }
}

TEST(ToolCommands, TheProgrammerCommandStartsTheProgrammerWithTheHexFile) {
  const std::string dir = test::MakeTempDir("tools");
  // A stand-in programmer that writes down what it was given.
  const std::string programmer = dir + "/vilmo";
  std::ofstream(programmer) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << dir << "/args.txt\"\n";
  chmod(programmer.c_str(), 0755);
  ScriptedUi ui;
  ToolRuns runs(dir);
  const long pid = LaunchTool(4, dir + "/jxw.ini", programmer, dir + "/blink", ui, runs);
  ASSERT_GT(pid, 0);
  std::vector<ToolEnd> ended;
  while ((ended = runs.Reap()).empty()) usleep(1000);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].exit_code, 0);
  EXPECT_EQ(ToolFailureText(ended[0]), std::nullopt);
  EXPECT_EQ(test::ReadText(dir + "/args.txt"), "-T" + dir + "/blink.hex\n");
  EXPECT_TRUE(ui.asked.empty());
  // The installation's own programmer is what the default names.
  const ToolLaunch staged =
      ExpandTool(ReadTool(IniFile(dir + "/none.ini"), 4, std::string(JX_STAGE_DIR) + "/vilmo/vilmo").command,
                 dir + "/blink.hex", dir + "/blink");
  EXPECT_EQ(staged.program, std::string(JX_STAGE_DIR) + "/vilmo/vilmo");
  EXPECT_EQ(staged.args, std::vector<std::string>{"-T" + dir + "/blink.hex"});
  // A program that is not there is reported and nothing starts.
  EXPECT_EQ(LaunchTool(4, dir + "/jxw.ini", dir + "/missing", dir + "/blink", ui, runs), -1);
  EXPECT_FALSE(runs.Running());
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text, "Cannot find program: " + dir + "/missing");
}

// The device programmer ends with 2 after a download that went through with a warning: that end
// is told as a warning; its other ends, and a 2 of another program, as before. The programmer is
// the installation's, or a copy of it elsewhere (a file named "vilmo"), found through a link too.
TEST(ToolCommands, TheProgrammersWarningStatusIsAWarning) {
  const struct {
    bool programmer;
    int status;
    const char* failure;  // nullptr: none
    const char* warning;  // nullptr: none
  } cases[] = {
      {true, 0, nullptr, nullptr},
      {true, 2, nullptr, "ICD finished with a warning (/p/vilmo ended with exit status 2):\n\nICD Warning: lost"},
      {true, 1, "ICD failed (/p/vilmo ended with exit status 1):\n\nICD Warning: lost", nullptr},
      {true, 5, "ICD failed (/p/vilmo ended with exit status 5):\n\nICD Warning: lost", nullptr},
      {true, 128 + 9, "ICD failed (/p/vilmo ended with signal 9):\n\nICD Warning: lost", nullptr},
      {false, 2, "ICD failed (/p/vilmo ended with exit status 2):\n\nICD Warning: lost", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.programmer) + " " + std::to_string(c.status));
    const ToolEnd end{"ICD", "/p/vilmo", c.status, "ICD Warning: lost", c.programmer};
    EXPECT_EQ(ToolFailureText(end), c.failure ? std::optional<std::string>(c.failure) : std::nullopt);
    EXPECT_EQ(ToolWarningText(end), c.warning ? std::optional<std::string>(c.warning) : std::nullopt);
  }
  const std::string dir = test::MakeTempDir("toolprogrammer");
  const std::string installed = dir + "/install/prog";
  std::filesystem::create_directories(dir + "/install");
  std::ofstream(installed) << "#!/bin/sh\n";
  std::filesystem::create_symlink(installed, dir + "/linked");
  EXPECT_TRUE(IsSuiteProgrammer(installed, installed));
  EXPECT_TRUE(IsSuiteProgrammer(dir + "/linked", installed));
  EXPECT_TRUE(IsSuiteProgrammer("/opt/elsewhere/vilmo", installed));
  EXPECT_FALSE(IsSuiteProgrammer("/opt/elsewhere/warp13", installed));
  EXPECT_FALSE(IsSuiteProgrammer("/opt/elsewhere/vilmo.sh", installed));
  // Started through the runner, the flag reaches the end it reports.
  const std::string stand_in = dir + "/vilmo";
  std::ofstream(stand_in) << "#!/bin/sh\necho 'ICD Warning: lost' >&2\nexit 2\n";
  chmod(stand_in.c_str(), 0755);
  ToolRuns runs(dir);
  std::string error;
  ASSERT_GT(runs.Start("ICD", {stand_in}, &error, true), 0) << error;
  std::vector<ToolEnd> ended;
  while ((ended = runs.Reap()).empty()) usleep(1000);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_TRUE(ended[0].programmer);
  EXPECT_EQ(ended[0].exit_code, 2);
  EXPECT_EQ(ToolWarningText(ended[0]), "ICD finished with a warning (" + stand_in + " ended with exit status 2):\n\nICD Warning: lost");
}

}  // namespace
}  // namespace jx::ide
