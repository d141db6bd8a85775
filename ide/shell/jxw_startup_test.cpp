// The command line, the trace log and the settings the IDE keeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/shell/jxw_command_line.h"
#include "ide/shell/jxw_settings.h"
#include "ide/shell/jxw_trace.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

TEST(CommandLine, FileAndPrintLines) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::optional<int> lines;
  } cases[] = {
      {{"x.pjt", "y.c"}, "y.c", std::nullopt},
      {{"y.c", "lib.h"}, "y.c", std::nullopt},
      {{"/w/PROJ.PJT"}, "/w/PROJ.PJT", std::nullopt},
      {{"PRINTLINES=60", "main.c"}, "main.c", 60},
      {{"PRINTLINES=100"}, "", 10},
      {{"printlines=7"}, "", 7},
      {{"PRINTLINES=x5"}, "", std::nullopt},
      {{"PRINTLINES="}, "", std::nullopt},
      // Hidden folders hold ".c" in their names; only the extension decides.
      {{"/home/u/.config/a.h", "/home/u/.cache/notes"}, "", std::nullopt},
      {{"main.cpp"}, "", std::nullopt},
  };
  for (const Case& c : cases) {
    TraceLog trace(test::MakeTempDir("idecl"));
    StartupArguments a = ParseCommandLine(c.args, trace);
    EXPECT_EQ(a.file, c.file) << c.args[0];
    EXPECT_EQ(a.print_lines, c.lines) << c.args[0];
    EXPECT_EQ(trace.Mode(), kTraceNone);
  }
}

TEST(TraceLog, ModesAndTheTraceFile) {
  std::string dir = test::MakeTempDir("idetrace") + "/state";
  {
    TraceLog trace(dir);
    ParseCommandLine({"+debug", "-TOOLBAR"}, trace);
    EXPECT_TRUE(trace.IsTraceMode(kTraceToolbar));
    trace.TraceMark("A");
    EXPECT_EQ(test::ReadText(trace.FilePath()), "JXW debug file\n");
    EXPECT_EQ(trace.FilePath(), dir + "/jxwdbg.txt");
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  {
    TraceLog trace(dir);
    ParseCommandLine({"+DEBUG"}, trace);
    trace.TraceMark("A");
    trace.TraceMark("MA");
    EXPECT_EQ(test::ReadText(trace.FilePath()), "JXW debug file\nA\nMA\n");
  }
  std::string other = test::MakeTempDir("idetrace2");
  TraceLog log_only(other);
  ParseCommandLine({"+DEBUGLOG"}, log_only);
  EXPECT_TRUE(log_only.IsTraceMode(kTraceCommLog));
  log_only.TraceMark("A");
  EXPECT_FALSE(fs::exists(log_only.FilePath()));
}

// A trace file that cannot be written (a folder stands at its name) is said once, not at every
// mark, and the folder stays. (How the file meets links, FIFOs, a full disk and a kill is tried
// through the program, in jxw_smoke_test.cpp.)
TEST(TraceLog, AFileThatCannotBeWrittenIsSaidOnce) {
  std::string dir = test::MakeTempDir("idetracefolder");
  fs::create_directories(dir + "/jxwdbg.txt");
  testing::internal::CaptureStderr();
  TraceLog trace(dir);
  trace.SetTraceMode(kTraceFile);
  trace.TraceMark("A");
  trace.TraceMark("B");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.Error().find("Is a directory"), std::string::npos) << trace.Error();
  EXPECT_NE(err.find("jxw: the trace file cannot be written: " + dir + "/jxwdbg.txt: Is a directory\n"), std::string::npos)
      << err;
  EXPECT_EQ(err.find("trace file"), err.rfind("trace file"));
  EXPECT_TRUE(fs::is_directory(dir + "/jxwdbg.txt"));
}

TEST(Settings, DefaultsOfAFreshFile) {
  std::string base = test::MakeTempDir("idesettings") + "/";
  fs::create_directories(base + "dorn/devices");
  fs::create_directories(base + "Examples");
  IdeSettingsDefaults d = DefaultsForInstall(base, base + "dorn/");
  EXPECT_EQ(d.includes, base + "dorn/devices/;" + base + "drivers/");
  EXPECT_EQ(d.default_dir, base + "Examples/");
  IdeSettings s = LoadIdeSettings(IniFile(base + "none.ini"), d);
  EXPECT_EQ(s.top, 0);
  EXPECT_EQ(s.left, 0);
  EXPECT_EQ(s.height, 400);
  EXPECT_EQ(s.width, 500);
  EXPECT_EQ(s.size, kWindowMaximised);
  EXPECT_FALSE(s.user_ini || s.recall || s.order_files);
  EXPECT_EQ(s.includes, d.includes);
  EXPECT_EQ(s.default_dir, d.default_dir);
  EXPECT_EQ(s.compiler_index, 1);
  EXPECT_TRUE(s.recent_files.Entries().empty());
}

// The install tree's folders are stored relative to it: a tree moved (or copied) elsewhere
// reads its own folders, not those of the tree it came from; folders outside the tree stay as
// they were.
TEST(Settings, AMovedInstallTreeFindsItsOwnFolders) {
  const std::string root = test::MakeTempDir("idesettings_moved");
  const std::string old_base = root + "/old/", new_base = root + "/new/";
  for (const std::string& base : {old_base, new_base}) {
    fs::create_directories(base + "dorn/devices");
    fs::create_directories(base + "drivers");
    fs::create_directories(base + "Examples/motor");
  }
  IdeSettings s = LoadIdeSettings(IniFile(old_base + "none.ini"), DefaultsForInstall(old_base, old_base + "dorn/"));
  s.includes += ";/usr/local/pic/include/";
  s.last_dir = old_base + "Examples/motor/";
  {
    IniFile ini(old_base + "dorn/jxw.ini");
    ASSERT_TRUE(SaveIdeSettings(s, ini, nullptr, old_base));
  }
  const IniFile stored(old_base + "dorn/jxw.ini");
  EXPECT_EQ(stored.ReadString("default", "includes", ""), "dorn/devices/;drivers/;/usr/local/pic/include/");
  fs::copy_file(old_base + "dorn/jxw.ini", new_base + "dorn/jxw.ini");
  fs::remove_all(old_base);
  const IdeSettings moved =
      LoadIdeSettings(IniFile(new_base + "dorn/jxw.ini"), DefaultsForInstall(new_base, new_base + "dorn/"));
  struct Key {
    const char* what;
    std::string read, expected;
  } keys[] = {
      {"[default] includes", moved.includes, new_base + "dorn/devices/;" + new_base + "drivers/;/usr/local/pic/include/"},
      {"[default] dir", moved.default_dir, new_base + "Examples/"},
      {"[lastproject] dir", moved.last_dir, new_base + "Examples/motor/"},
  };
  for (const Key& k : keys) EXPECT_EQ(k.read, k.expected) << k.what;
  // A folder outside the tree, the base itself and empty entries are kept as they are.
  EXPECT_EQ(StoredInstallPath("/usr/src/", new_base), "/usr/src/");
  EXPECT_EQ(StoredInstallPath(new_base, new_base), new_base);
  EXPECT_EQ(StoredInstallPath(root + "/new2/x/", new_base), root + "/new2/x/");
  EXPECT_EQ(ResolvedInstallPathList("/a/;;", new_base), "/a/;;");
}

TEST(Settings, WrittenAndReadBack) {
  std::string dir = test::MakeTempDir("idesettings2");
  std::string path = dir + "/jxw.ini";
  IdeSettings s;
  s.top = 10;
  s.left = 20;
  s.height = 600;
  s.width = 800;
  s.size = kWindowNormal;
  s.user_ini = true;
  s.last_dir = "/w/";
  s.recall = true;
  s.order_files = true;
  s.open_files = {"/w/a.c", "/w/b.h"};
  s.project_file = "/w/a.c";
  s.current_file = "/w/b.h";
  s.includes = "/i1/;/i2/";
  s.default_dir = "/w/";
  s.compiler_index = 2;
  s.recent_files.Add("/w/a.c");
  s.recent_projects.Add("/w/a.pjt");
  {
    IniFile ini(path);
    ASSERT_TRUE(ini.WriteString("findhistory", "0", "needle"));
    ASSERT_TRUE(SaveIdeSettings(s, ini));
  }
  IniFile ini(path);
  IdeSettings back = LoadIdeSettings(ini, {});
  EXPECT_EQ(back.top, 10);
  EXPECT_EQ(back.width, 800);
  EXPECT_EQ(back.size, kWindowNormal);
  EXPECT_TRUE(back.user_ini && back.recall && back.order_files);
  EXPECT_EQ(back.open_files, s.open_files);
  EXPECT_EQ(back.project_file, "/w/a.c");
  EXPECT_EQ(back.current_file, "/w/b.h");
  EXPECT_EQ(back.includes, "/i1/;/i2/");
  EXPECT_EQ(back.compiler_index, 2);
  EXPECT_EQ(back.recent_projects.Entries(), s.recent_projects.Entries());
  // Keys the IDE does not own stay.
  EXPECT_EQ(ini.ReadString("findhistory", "0", ""), "needle");

  // A window closed while maximised keeps the place stored by an earlier run.
  s.size = kWindowMaximised;
  s.top = 99;
  ASSERT_TRUE(SaveIdeSettings(s, ini));
  back = LoadIdeSettings(IniFile(path), {});
  EXPECT_EQ(back.size, kWindowMaximised);
  EXPECT_EQ(back.top, 10);

  // Without recall the open files are not read.
  s.recall = false;
  ASSERT_TRUE(SaveIdeSettings(s, ini));
  EXPECT_TRUE(LoadIdeSettings(IniFile(path), {}).open_files.empty());
}

}  // namespace
}  // namespace jx::ide
