// A programmer with its logic over the scripted library and interface, a settings file and a
// firmware folder of its own, and the staged device database.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "common/testsupport/jx_golden.h"
#include "vilmo/core/vl_program.h"
#include "vilmo/tests/vl_fakes.h"

namespace jx::vilmo::test {

class VilmoFixture : public ::testing::Test {
 protected:
  VilmoFixture()
      : dir_(jx::test::MakeTempDir("vilmo")),
        devices_(std::string(JX_STAGE_DIR) + "/utils/devices.dat"),
        finder_(dir_ + "/dorn/", archives_),
        messages_(ui_),
        libs_(api_) {
    std::filesystem::create_directories(dir_ + "/dorn");
    std::filesystem::create_directories(dir_ + "/vilmo");
    std::filesystem::create_directories(dir_ + "/state");
    WriteIni("");
  }

  VilmoPaths Paths() const {
    return {dir_ + "/", dir_ + "/dll/", dir_ + "/vilmo/", dir_ + "/dorn/", dir_ + "/jxw.ini",
            std::string(JX_STAGE_DIR) + "/utils/devices.dat", dir_ + "/state/"};
  }
  // The program over the stand-ins, with ARGS as its command line.
  VilmoProgram& Program(CommandLine args = {}) {
    program_ = std::make_unique<VilmoProgram>(libs_, state_, messages_, devices_, archives_, finder_, Paths(), args);
    return *program_;
  }
  // The settings file: TEXT, which remembers the USB build (the stand-in is a USB unit) unless it
  // names a library itself.
  void WriteIni(const std::string& text) {
    std::ofstream(dir_ + "/jxw.ini")
        << text << (text.find("ICD-KIND=") == std::string::npos ? "\n[ICD-K-DEBUGGER]\nICD-KIND=1\n" : "");
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A program connected to the stand-in unit (connection kind 1).
  MainController& Connected(CommandLine args = {}) {
    VilmoProgram& p = Program(args);
    state_.AddListener(&p.Selection());
    p.CreateForms();
    EXPECT_TRUE(p.Main().Connect(true));
    p.Main().EnableControls(false);
    return p.Main();
  }

  std::string dir_;
  FakeDebugger api_;
  ScriptedUi ui_;
  TargetState state_;
  DeviceDb devices_;
  TFWArchiveAccess archives_;
  TFirmwareFinder finder_;
  Messages messages_;
  FakeLibraries libs_;
  std::unique_ptr<VilmoProgram> program_;
};

}  // namespace jx::vilmo::test
