// Test fixture: one debugger library with the device objects' factory over the staged device
// database, its USB transport over a fake driver wired to a simulated unit with a target part
// (or none), on a fake clock; and a settings file of its own.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "common/clock/jx_clock.h"
#include "common/testsupport/jx_golden.h"
#include "debuglib/exports/dbg_library.h"
#include "debuglib/exports/export_rules.h"
#include "debuglib/sim/sim_peer.h"
#include "debuglib/sim/sim_target.h"
#include "debuglib/sim/sim_unit.h"
#include "debuglib/targets/debug_capable.h"
#include "debuglib/targets/target_factory.h"
#include "debuglib/transport/d2_comm.h"
#include "debuglib/transport/fake_ftdi_driver.h"

namespace jx::dbg::test {

inline std::string StagedDevices() { return std::string(JX_STAGE_DIR) + "/utils/devices.dat"; }

struct PartLibrary {
  // PART_NAME behind the unit (empty: no part; the identification then finds none). Without
  // EXECUTE the unit stores the program but does not run it in gpsim.
  explicit PartLibrary(const std::string& part_name, sim::SimConfig config = {}, bool execute = false) {
    if (!part_name.empty()) {
      sim::SimPart part;
      std::string error;
      EXPECT_TRUE(sim::SimPartFromDatabase(StagedDevices(), part_name, part, error)) << error;
      if (!execute) part.gpsim_processor.clear();
      target = std::make_shared<sim::SimTarget>(part);
      config.target = target;
    }
    unit = std::make_unique<sim::SimUnit>(config);
    peer = std::make_unique<sim::SimPeer>(*unit, clock);
    driver.Devices.resize(1);
    driver.Devices[0].Peer = peer.get();
    TLibraryConfig library_config;
    library_config.Usb = &driver;
    library_config.UserStateDir = dir + "/state";
    library_config.MakeTransport = [this](TDebuggerLibrary&) {
      return std::unique_ptr<TIcdTransport>(std::make_unique<TD2Comm>(driver));
    };
    library_config.MakeTargetFactory = MakeDeviceTargetFactory;
    library_config.OpenFixturePort = [this](int number, int rate) {
      fixture_ports.push_back(number);
      if (!open_fixture) throw EICDException("Invalid com port number: " + std::to_string(number));
      return open_fixture(number, rate);
    };
    library = std::make_unique<TDebuggerLibrary>(clock, library_config);
    library->SetDeviceFile(StagedDevices());
    library->AppInfo().ExeName = dir + "/host";
    std::ofstream(dir + "/jxw.ini") << "";
  }

  // Runs OP behind RULE; the error text comes back in ERROR.
  bool Call(const TExportRule& rule, std::string& error, const TOperation& op) {
    DbgShortString err{};
    const bool result = library->Run(rule, &err, 255, op);
    error = FromShortString(&err);
    return result;
  }
  bool Establish(std::string& error) {
    return Call(rules::kEstablish, error,
                [&](std::string& e) { return library->EstablishCommunication(dir + "/jxw.ini", e); });
  }
  bool Establish() {
    std::string error;
    return Establish(error);
  }
  TGetPic& Pics() { return *library->Pics(); }
  TDebugCapable& Target() { return dynamic_cast<TDebugCapable&>(*Pics().CurrentTarget()); }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return dir + "/" + name;
  }

  jx::FakeClock clock{0};
  std::shared_ptr<sim::SimTarget> target;
  std::unique_ptr<sim::SimUnit> unit;
  std::unique_ptr<sim::SimPeer> peer;
  FakeFtdiDriver driver;
  std::string dir = jx::test::MakeTempDir("jx_dbg_ops");
  // Opens the test fixture's port; none: no fixture port exists.
  std::function<std::unique_ptr<TIcdTransport>(int number, int rate)> open_fixture;
  std::vector<int> fixture_ports;
  std::unique_ptr<TDebuggerLibrary> library;
};

}  // namespace jx::dbg::test
