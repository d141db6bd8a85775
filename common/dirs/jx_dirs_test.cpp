#include "common/dirs/jx_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"

namespace jx {
namespace {

namespace fs = std::filesystem;

void Touch(const std::string& path, const std::string& text = "x") { ASSERT_TRUE(WriteFileAtomic(path, text)); }

void SetAge(const std::string& path, time_t seconds) {
  utimbuf times{seconds, seconds};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

struct BaseCase {
  const char* name;
  std::vector<const char*> folders;  // made below the root
  const char* program;               // program path below the root
  const char* base;                  // expected base below the root
};

class BaseRule : public ::testing::TestWithParam<BaseCase> {};

TEST_P(BaseRule, FindsTheInstallBase) {
  const BaseCase& c = GetParam();
  std::string root = test::MakeTempDir("dirs");
  for (const char* f : c.folders) fs::create_directories(root + "/" + f);
  InstallDirs dirs(root + "/" + c.program, root + "/home");
  EXPECT_EQ(dirs.GetBaseDir(), root + "/" + c.base);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BaseRule,
    ::testing::Values(
        BaseCase{"ProgramInBase", {"app/dll"}, "app/jxw", "app/"},
        BaseCase{"ProgramInSubfolder", {"app/dll", "app/bin"}, "app/bin/tool", "app/"},
        BaseCase{"TwoLevelsDown", {"app/dll", "app/a/b"}, "app/a/b/tool", "app/"},
        BaseCase{"NoDllAnywhere", {"top/a/b"}, "top/a/b/tool", "top/"},
        BaseCase{"DllInOwnFolderWins", {"app/dll", "app/bin/dll"}, "app/bin/tool", "app/bin/"}),
    [](const ::testing::TestParamInfo<BaseCase>& info) { return info.param.name; });

TEST(Dirs, FolderTableWithFallbacks) {
  std::string root = test::MakeTempDir("dirs");
  std::string base = root + "/app/";
  fs::create_directories(base + "dll");
  InstallDirs bare(base + "jxw", root + "/home");
  EXPECT_EQ(bare.GetDllDir(), base + "dll/");
  EXPECT_EQ(bare.GetUtilsDir(), base);
  EXPECT_EQ(bare.GetCompilerDir(), base);
  EXPECT_EQ(bare.GetTavcDir(), base);
  EXPECT_EQ(bare.GetPortlookDir(), base);
  EXPECT_EQ(bare.GetProgrammerDir(), base);
  EXPECT_EQ(bare.GetWatchDir(), base + "dll/");
  EXPECT_EQ(bare.GetDebuggerProfilesDir(), base + "Debugger Profiles/");
  EXPECT_EQ(bare.GetExamplesDir(), base + "Examples/");
  EXPECT_EQ(bare.GetDriversDir(), base + "Drivers/");
  EXPECT_EQ(bare.GetDevicesDir(), base + "Devices/");
  // The device database without a utils folder lies in the base.
  EXPECT_EQ(bare.GetDevicesFileName(false), base + "devices.dat");

  // The fallback folders are found in any letter case.
  fs::create_directories(base + "devices");
  fs::create_directories(base + "examples");
  InstallDirs lower(base + "jxw", root + "/home");
  EXPECT_EQ(lower.GetDevicesDir(), base + "devices/");
  EXPECT_EQ(lower.GetExamplesDir(), base + "examples/");
  EXPECT_EQ(lower.GetDriversDir(), base + "Drivers/");

  for (const char* f : {"utils", "dorn", "tavc", "Portlook", "watch", "vilmo", "FE", "FH"})
    fs::create_directories(base + f);
  // Folders are kept once found: a new object sees the new folders, the old one does not.
  EXPECT_EQ(bare.GetUtilsDir(), base);
  InstallDirs full(base + "jxw", root + "/home");
  EXPECT_EQ(full.GetUtilsDir(), base + "utils/");
  EXPECT_EQ(full.GetCompilerDir(), base + "dorn/");
  EXPECT_EQ(full.GetTavcDir(), base + "tavc/");
  EXPECT_EQ(full.GetPortlookDir(), base + "Portlook/");
  EXPECT_EQ(full.GetWatchDir(), base + "watch/");
  EXPECT_EQ(full.GetProgrammerDir(), base + "vilmo/");
  EXPECT_EQ(full.GetExamplesDir(), base + "FE/");
  EXPECT_EQ(full.GetDriversDir(), base + "FE/");
  EXPECT_EQ(full.GetDevicesDir(), base + "FH/");
}

TEST(Dirs, PrivateDatabaseOnlyWhenStrictlyNewer) {
  std::string root = test::MakeTempDir("dirs");
  std::string utils = root + "/app/utils/";
  fs::create_directories(root + "/app/dll");
  fs::create_directories(utils);
  Touch(utils + "devices.dat");
  InstallDirs dirs(root + "/app/jxw", root + "/home");
  EXPECT_EQ(dirs.GetDevicesFileName(true), utils + "devices.dat");  // no private file
  Touch(utils + "devicesp.dat");
  SetAge(utils + "devices.dat", 1'000'000);
  SetAge(utils + "devicesp.dat", 1'000'000);
  EXPECT_EQ(dirs.GetDevicesFileName(true), utils + "devices.dat");  // same age
  SetAge(utils + "devicesp.dat", 999'000);
  EXPECT_EQ(dirs.GetDevicesFileName(true), utils + "devices.dat");  // older
  SetAge(utils + "devicesp.dat", 1'001'000);
  EXPECT_EQ(dirs.GetDevicesFileName(true), utils + "devicesp.dat");  // newer
  EXPECT_EQ(dirs.GetDevicesFileName(false), utils + "devices.dat");  // not preferred
}

TEST(Dirs, DebuggerLibraryList) {
  std::string root = test::MakeTempDir("dirs");
  std::string base = root + "/app/";
  fs::create_directories(base + "dll");
  Touch(base + "dll/libold.so");
  InstallDirs old_layout(base + "jxw", root + "/home");
  std::vector<std::string> list = {"stale"};
  old_layout.GetDebuggerDllList(list);
  EXPECT_EQ(list, std::vector<std::string>{base + "dll/libold.so"});

  fs::create_directories(base + "debuggers/TAVICDV");
  fs::create_directories(base + "debuggers/tavicd");
  Touch(base + "debuggers/TAVICDV/libtavicdv.so");
  Touch(base + "debuggers/tavicd/libtavicd.so");
  Touch(base + "debuggers/tavicd/readme.txt");
  InstallDirs new_layout(base + "jxw", root + "/home");
  new_layout.GetDebuggerDllList(list);
  EXPECT_EQ(list, (std::vector<std::string>{base + "debuggers/tavicd/libtavicd.so",
                                            base + "debuggers/TAVICDV/libtavicdv.so"}));
}

TEST(Dirs, SettingsFileFollowsThePerUserSwitch) {
  std::string root = test::MakeTempDir("dirs");
  std::string base = root + "/app/";
  std::string home = root + "/home";
  fs::create_directories(base + "dll");
  fs::create_directories(base + "dorn");
  Touch(base + "dorn/jxw.ini", "[default]\ndir=/src\n");

  // No per-user file: the shared one.
  EXPECT_EQ(InstallDirs(base + "jxw", home).GetIniFileName(), base + "dorn/jxw.ini");

  // Switching on without a per-user file copies the shared one and uses it at once.
  InstallDirs dirs(base + "jxw", home);
  EXPECT_EQ(dirs.GetIniFileName(), base + "dorn/jxw.ini");
  std::string error;
  ASSERT_TRUE(dirs.SetUserIni(true, &error)) << error;
  EXPECT_EQ(dirs.GetIniFileName(), home + "/jxw.ini");
  IniFile user(home + "/jxw.ini");
  EXPECT_EQ(user.ReadString("default", "dir", ""), "/src");
  EXPECT_TRUE(user.ReadBool("jxwform", "userini", false));

  // Per-user file present with userini=1 (or absent key): it is used.
  EXPECT_EQ(InstallDirs(base + "jxw", home).GetIniFileName(), home + "/jxw.ini");

  // Switching off keeps the running path; the next start uses the shared file.
  ASSERT_TRUE(dirs.SetUserIni(false, &error)) << error;
  EXPECT_EQ(dirs.GetIniFileName(), home + "/jxw.ini");
  EXPECT_EQ(InstallDirs(base + "jxw", home).GetIniFileName(), base + "dorn/jxw.ini");
}

TEST(Dirs, SwitchingOnWithoutASharedFileReportsTheError) {
  std::string root = test::MakeTempDir("dirs");
  fs::create_directories(root + "/app/dll");
  InstallDirs dirs(root + "/app/jxw", root + "/home");
  std::string error;
  EXPECT_FALSE(dirs.SetUserIni(true, &error));
  EXPECT_FALSE(error.empty());
  // The per-user path taken at once stays in effect; no per-user file was written.
  EXPECT_EQ(dirs.GetIniFileName(), root + "/home/jxw.ini");
  EXPECT_FALSE(fs::exists(root + "/home/jxw.ini"));
}

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Dirs, LogsGoToTheStateFolderOrTheFolderTheSettingsName) {
  const std::string root = test::MakeTempDir("dirs");
  const ScopedEnv state("XDG_STATE_HOME", (root + "/state").c_str());
  EXPECT_EQ(UserStateDir(), root + "/state/jxw/");
  // A relative XDG_STATE_HOME is ignored, as the base-directory rules say.
  {
    const ScopedEnv relative("XDG_STATE_HOME", "state");
    const ScopedEnv home("HOME", (root + "/home").c_str());
    EXPECT_EQ(UserStateDir(), root + "/home/.local/state/jxw/");
  }
  // Without a settings key: the state folder, made private to the user.
  const std::string ini = root + "/jxw.ini";
  Touch(ini, "[ICD Paths]\nLast Path=/x\n");
  EXPECT_EQ(LogFolder(ini), root + "/state/jxw/");
  EXPECT_TRUE(fs::is_directory(root + "/state/jxw"));
  EXPECT_EQ(fs::status(root + "/state/jxw").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(LogFolder(""), root + "/state/jxw/");
  // The folder the settings name, with either slash.
  Touch(ini, "[ICD Paths]\nLog Folder=" + root + "\\logs\n");
  EXPECT_EQ(LogFolder(ini), root + "/logs/");
  EXPECT_TRUE(fs::is_directory(root + "/logs"));
}

}  // namespace
}  // namespace jx
