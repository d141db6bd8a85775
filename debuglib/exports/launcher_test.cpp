// The programmer launcher: the program runs in the host's folder without arguments while the
// caller's idle routine keeps running; the connection it saved is read back, and the link is
// closed meanwhile and reopened after.
#include "debuglib/exports/launcher.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "debuglib/exports/library_fixture_test.h"

namespace jx::dbg {
namespace {

using test::LibraryFixture;

void WriteProgram(const std::string& path, const std::string& body, bool executable = true) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  chmod(path.c_str(), executable ? 0755 : 0644);
}

struct LauncherFixture : LibraryFixture {
  LauncherFixture() {
    mkdir(vilmo_dir.c_str(), 0755);
    mkdir(host_dir.c_str(), 0755);
    library->AppInfo().ExeName = host_dir + "/jxw";
    library->AppInfo().IdleCallback = [this] { ++idles; };
  }
  bool Launch(const std::string& dir, TDbgConnection& connection, std::string& error) {
    return Run(rules::kLaunchConfiguration, error,
               [&](std::string& e) { return library->LaunchConfiguration(dir, connection, e); });
  }
  std::string vilmo_dir = dir + "/vilmo";
  std::string host_dir = dir + "/host";
  int idles = 0;
};

TEST(Launcher, RunsTheProgramInTheHostFolderAndReadsItsConnection) {
  LauncherFixture f;
  // The program writes where it ran and its arguments, waits a little and saves a connection.
  WriteProgram(f.vilmo_dir + "/vilmo",
               "pwd > \"" + f.dir + "/ran\"\necho \"$#\" >> \"" + f.dir + "/ran\"\nsleep 0.3\n"
               "printf '[CONNECTION]\\nBaud=57600\\n' > \"" + f.vilmo_dir + "/icdk.ini\"\n");
  TDbgConnection connection{};
  std::string error;
  ASSERT_TRUE(f.Launch(f.vilmo_dir + "/", connection, error)) << error;
  EXPECT_EQ(connection.Baud, 57600);
  EXPECT_EQ(connection.Port, 1);
  std::ifstream ran(f.dir + "/ran");
  std::string folder, arguments;
  std::getline(ran, folder);
  std::getline(ran, arguments);
  EXPECT_EQ(folder, f.host_dir);
  EXPECT_EQ(arguments, "0");
  EXPECT_GT(f.idles, 5);
}

TEST(Launcher, SettingsFileDefaultsAndLetterCase) {
  LauncherFixture f;
  WriteProgram(f.vilmo_dir + "/vilmo", "exit 3\n");
  TDbgConnection connection{};
  std::string error;
  ASSERT_TRUE(f.Launch(f.vilmo_dir, connection, error));
  EXPECT_EQ(connection.Baud, 19200);
  EXPECT_EQ(connection.Port, 1);
  std::ofstream(f.vilmo_dir + "/ICDK.INI") << "[Connection]\nPort=4\nBaud=115200\n";
  ASSERT_TRUE(f.Launch(f.vilmo_dir, connection, error));
  EXPECT_EQ(connection.Baud, 115200);
  EXPECT_EQ(connection.Port, 4);
}

TEST(Launcher, AProgramThatCannotStart) {
  LauncherFixture f;
  TDbgConnection connection{7, 8};
  std::string error;
  EXPECT_FALSE(f.Launch(f.vilmo_dir, connection, error));
  EXPECT_EQ(error, "Could not run " + f.vilmo_dir + "/vilmo: Could not start the program");
  WriteProgram(f.vilmo_dir + "/vilmo", "exit 0\n", false);
  EXPECT_FALSE(f.Launch(f.vilmo_dir, connection, error));
  EXPECT_EQ(error, "Could not run " + f.vilmo_dir + "/vilmo: Could not start the program");
  mkdir((f.dir + "/folder/vilmo").c_str(), 0755);
  EXPECT_FALSE(f.Launch(f.dir + "/folder", connection, error));
  EXPECT_EQ(connection.Port, 7);
}

TEST(Launcher, TheLinkIsClosedMeanwhileAndReopenedAfter) {
  LauncherFixture f;
  ASSERT_TRUE(f.Establish());
  // The program finds the unit free: the link is closed while it runs, and open again after it
  // (the link is brought back in step then, with the host's idle routine running).
  WriteProgram(f.vilmo_dir + "/vilmo", "sleep 0.2\n");
  std::vector<bool> open_at_idle;
  f.library->AppInfo().IdleCallback = [&] { open_at_idle.push_back(f.library->Transport()->IsOpen()); };
  TDbgConnection connection{};
  std::string error;
  ASSERT_TRUE(f.Launch(f.vilmo_dir, connection, error)) << error;
  EXPECT_TRUE(f.library->Transport()->IsOpen());
  ASSERT_FALSE(open_at_idle.empty());
  EXPECT_FALSE(open_at_idle.front());
  EXPECT_TRUE(std::is_partitioned(open_at_idle.begin(), open_at_idle.end(), [](bool open) { return !open; }));
  EXPECT_EQ(f.driver.Devices[0].BaudRate, 250000);
  // A unit that went away meanwhile.
  WriteProgram(f.vilmo_dir + "/vilmo", "sleep 0.1\n");
  f.library->AppInfo().IdleCallback = [&] { f.driver.Unplug(0); };
  EXPECT_FALSE(f.Launch(f.vilmo_dir, connection, error));
  EXPECT_EQ(error, "Error reopening the port: Device Not Found.");
}

TEST(Launcher, RefusedWhileACommandRuns) {
  LauncherFixture f;
  ASSERT_TRUE(f.Establish());
  WriteProgram(f.vilmo_dir + "/vilmo", "exit 0\n");
  std::string error;
  f.Run(rules::kIcdReset, error, [&](std::string&) {
    TDbgConnection connection{};
    std::string inner;
    EXPECT_FALSE(f.Launch(f.vilmo_dir, connection, inner));
    EXPECT_EQ(inner, "Cannot perform command, the ICD is still executing the last command: DBG_ICD_RESET");
    EXPECT_TRUE(f.library->Transport()->IsOpen());
    return true;
  });
}

}  // namespace
}  // namespace jx::dbg
