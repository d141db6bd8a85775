// The device list window's content without a display: the lines and their columns, the header a
// double-click opens, the editor command, and the list of the staged tree.
#include "tavc/tavc_device_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/compdriver/jx_compiler_library.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "devicedb/jx_devdb.h"
#include "tavc/tavc_actions.h"

namespace jx::tavc {
namespace {

namespace fs = std::filesystem;

// The editor variables of the run, restored after each test.
class EditorVariables : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"VISUAL", "EDITOR"}) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    const char* names[] = {"VISUAL", "EDITOR"};
    for (size_t k = 0; k < 2; ++k) {
      if (saved_[k]) setenv(names[k], saved_[k]->c_str(), 1);
      else unsetenv(names[k]);
    }
  }
  std::vector<std::optional<std::string>> saved_;
};

TEST(TavcDeviceList, LinesAndColumns) {
  const DeviceList list("PIC18F452\tJXH\nPIC12F509\tJXB\nSX28AC\t\tSQT\n\n", "/nowhere/");
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"PIC18F452\tJXH", "PIC12F509\tJXB", "SX28AC\t\tSQT"}));
  EXPECT_EQ(DeviceList::Columns("PIC18F452\tJXH"), (std::vector<std::string>{"PIC18F452", "JXH"}));
  // The family text of the SQT parts begins with a TAB of its own: a third column.
  EXPECT_EQ(DeviceList::Columns("SX28AC\t\tSQT"), (std::vector<std::string>{"SX28AC", "", "SQT"}));
  EXPECT_EQ(DeviceList::Columns("LONE"), (std::vector<std::string>{"LONE"}));
}

TEST(TavcDeviceList, HeaderNames) {
  struct Case {
    const char* line;
    const char* header;
  } cases[] = {
      {"PIC18F452\tJXH", "18F452.h"},   {"pic16f877a\tJXM", "16f877a.h"}, {"PiC12F509\tJXB", "12F509.h"},
      {"SX28AC\t\tSQT", "SX28AC.h"},    {"DSPIC30F2010\tJXDSP", "DSPIC30F2010.h"},
      {"P18F452\tJXH", "P18F452.h"},    {"PIC", ".h"},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceList::HeaderName(c.line), c.header) << c.line;
}

TEST(TavcDeviceList, TheHeaderADoubleClickOpens) {
  const std::string dir = test::MakeTempDir("tavcdevlist") + "/";
  std::ofstream(dir + "18f452.h") << "#device PIC18F452\n";
  std::ofstream(dir + "12F509.h") << "#device PIC12F509\n";
  fs::create_directories(dir + "18f4520.h");  // a folder is no header
  const DeviceList list("PIC18F452\tJXH\nPIC12F509\tJXB\nPIC16F84A\tJXM\nPIC18F4520\tJXH\n", dir);
  struct Case {
    int index;
    std::string path, error;
  } cases[] = {
      // The file has the letter case of the staged headers, not the part's.
      {0, dir + "18f452.h", ""},
      {1, dir + "12F509.h", ""},
      {2, "", "There is no 16F84A.h in " + dir},
      {3, "", "There is no 18F4520.h in " + dir},
      {-1, "", ""},
      {4, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const DeviceHeader header = list.HeaderOf(c.index);
    EXPECT_EQ(header.path, c.path);
    EXPECT_EQ(header.error, c.error);
  }
}

// The editor gets the header as one argument of its own, whatever the folder's name holds: no
// shell reads it.
TEST_F(EditorVariables, OpenCommandIsAnArgumentVector) {
  const std::string dir = test::MakeTempDir("tavcdevlist") + "/a b;$(touch x)'\"/";
  fs::create_directories(dir);
  std::ofstream(dir + "18f452.h") << "";
  const DeviceList list("PIC18F452\tJXH\nPIC16F84A\tJXM\n", dir);
  std::string error;
  EXPECT_EQ(list.OpenCommand(0, error), (std::vector<std::string>{"xdg-open", dir + "18f452.h"}));
  EXPECT_EQ(error, "");
  setenv("EDITOR", "my editor", 1);
  EXPECT_EQ(list.OpenCommand(0, error), (std::vector<std::string>{"my editor", dir + "18f452.h"}));
  setenv("VISUAL", "gedit", 1);
  EXPECT_EQ(list.OpenCommand(0, error), (std::vector<std::string>{"gedit", dir + "18f452.h"}));
  EXPECT_EQ(list.OpenCommand(1, error), std::vector<std::string>{});
  EXPECT_EQ(error, "There is no 16F84A.h in " + dir);
  EXPECT_EQ(list.OpenCommand(7, error), std::vector<std::string>{});
  EXPECT_EQ(error, "");
}

// The editor started for a double-click is reaped once it ends; one that cannot start is said.
TEST(TavcDeviceList, LauncherStartsAndReapsTheEditor) {
  const std::string dir = test::MakeTempDir("tavcdevlist");
  EditorLauncher launcher;
  std::string error;
  ASSERT_TRUE(launcher.Start({"sh", "-c", "echo \"$1\" > \"$2\"", "sh", "18F452.h", dir + "/got"}, error)) << error;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (launcher.Reap() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(launcher.Reap(), 0u);
  EXPECT_EQ(test::ReadText(dir + "/got"), "18F452.h\n");
  EXPECT_FALSE(launcher.Start({dir + "/no-such-editor", "x.h"}, error));
  EXPECT_NE(error.find("no-such-editor"), std::string::npos) << error;
  EXPECT_EQ(launcher.Reap(), 0u);
}

// Every line of the staged tree's list opens a header of the staged devices folder.
TEST(TavcDeviceList, EveryStagedPartHasItsHeader) {
  const std::string stage = JX_STAGE_DIR;
  DeviceDb db(stage + "/utils/devices.dat");
  CompilerLibrary library(stage + "/dll/", nullptr);
  const DeviceList list(DeviceListText(db, library), stage + "/devices/");
  ASSERT_GT(list.Lines().size(), 10u);
  for (size_t i = 0; i < list.Lines().size(); ++i) {
    const DeviceHeader header = list.HeaderOf(static_cast<int>(i));
    EXPECT_EQ(header.error, "") << list.Lines()[i];
    const std::string name = DeviceList::Columns(list.Lines()[i])[0];
    EXPECT_NE(test::ReadText(header.path).find("#device " + name), std::string::npos) << header.path;
  }
}

}  // namespace
}  // namespace jx::tavc
