// Binding the debugger libraries by name: the staged USB build binds; a build that lacks one export
// is never made usable and the message names the export.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/testsupport/jx_golden.h"
#include "vilmo/core/vl_library_binding.h"

namespace jx::vilmo {
namespace {

TEST(LibraryBinding, TheStagedUsbBuildBindsAndTheMissingSerialBuildIsRefused) {
  const std::string stage = std::string(JX_STAGE_DIR) + "/";
  std::vector<std::string> errors;
  DebuggerLibraries libs(stage, stage + "dll/", [&](const std::string& t) { errors.push_back(t); });
  EXPECT_EQ(libs.LibraryPath("tavicdv"), stage + "debuggers/tavicdv/libtavicdv.so");
  ASSERT_TRUE(libs.LoadAll());
  ASSERT_TRUE(libs.IsLoaded(LibrarySet::kUsb));
  if (!libs.IsLoaded(LibrarySet::kSerial)) {
    EXPECT_FALSE(libs.Select(LibrarySet::kSerial));
  }
  ASSERT_TRUE(libs.Select(LibrarySet::kUsb));
  EXPECT_TRUE(libs.IsBound());
  EXPECT_EQ(libs.Api().Name(), "ICD-VLINK");
  EXPECT_TRUE(errors.empty());
  // Serial ports are probed in the serial build only.
  if (!libs.IsLoaded(LibrarySet::kSerial)) {
    EXPECT_FALSE(libs.IsSerialPortAvailable(1));
  }
  std::string err;
  EXPECT_TRUE(libs.StartLogs(jx::test::MakeTempDir("vilmo_binding_logs"), FilesRead("run"), err) || !err.empty());
  libs.FinishLogs(err);
}

// The device database and the settings file travel to the library as texts of 255 characters at
// most: a longer name refuses the connection with the reason (cut, the library read another
// database or settings file), through the staged USB build.
TEST(LibraryBinding, ANameLongerThanTheLibraryTakesRefusesTheConnection) {
  const std::string stage = std::string(JX_STAGE_DIR) + "/";
  DebuggerLibraries libs(stage, stage + "dll/", [](const std::string&) {});
  ASSERT_TRUE(libs.LoadAll());
  ASSERT_TRUE(libs.Select(LibrarySet::kUsb));
  const std::string longer = "/" + std::string(255, 'n');
  const std::string says = longer + ": the name has 256 characters; the debugger library takes 255 at most";
  std::string err;
  libs.Api().SetDirectory(longer);
  EXPECT_FALSE(libs.Api().Establish(stage + "utils/vilmo.ini", err));
  EXPECT_EQ(err, says);
  libs.Api().SetDirectory(stage + "utils/devices.dat");
  err.clear();
  EXPECT_FALSE(libs.Api().Establish(longer, err));
  EXPECT_EQ(err, says);
}

TEST(LibraryBinding, ALibraryLackingAnExportIsNeverUsable) {
  const std::string base = jx::test::MakeTempDir("vilmo_binding") + "/";
  std::filesystem::create_directories(base + "debuggers/tavicdv");
  std::filesystem::copy_file(VILMO_STUB_LIBRARY, base + "debuggers/tavicdv/libtavicdv.so");
  std::vector<std::string> errors;
  DebuggerLibraries libs(base, base + "dll/", [&](const std::string& t) { errors.push_back(t); });
  ASSERT_TRUE(libs.LoadAll());
  EXPECT_FALSE(libs.IsLoaded(LibrarySet::kSerial));
  EXPECT_FALSE(libs.Select(LibrarySet::kUsb));
  EXPECT_FALSE(libs.IsBound());
  EXPECT_EQ(errors, std::vector<std::string>{
                        "Could not load function: DBG_KORVO_PRODUCTION_TEST. Make sure you are running the latest version."});
  std::string err;
  EXPECT_FALSE(libs.Api().TestIcd(err));
  EXPECT_EQ(err, "Could not load function: DBG_TEST_ICD");
}

TEST(LibraryBinding, NoLibraryAtAll) {
  const std::string base = jx::test::MakeTempDir("vilmo_binding") + "/";
  DebuggerLibraries libs(base, base + "dll/", nullptr);
  EXPECT_EQ(libs.LibraryPath("tavicd"), base + "dll/libtavicd.so");
  EXPECT_FALSE(libs.LoadAll());
  EXPECT_FALSE(libs.LoadError(0).empty());
  EXPECT_EQ(kBoundNames.size(), 70u);
}

}  // namespace
}  // namespace jx::vilmo
