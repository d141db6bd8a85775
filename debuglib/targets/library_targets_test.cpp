// The debugger library's connection layer with the device objects' factory: establishing the
// connection identifies the part behind the simulated unit by its device ID, and the object it
// hands out programs and reads back that part.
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
#include "debuglib/targets/family_pic18.h"
#include "debuglib/targets/target_factory.h"
#include "debuglib/targets/target_sequences.h"
#include "debuglib/transport/d2_comm.h"
#include "debuglib/transport/fake_ftdi_driver.h"

namespace jx::dbg {
namespace {

std::string StagedDatabase() { return std::string(JX_STAGE_DIR) + "/utils/devices.dat"; }

// Wires a simulated part to the library: the part's SimTarget sits in a SimUnit, SimPeer joins
// that unit to the fake USB driver, and TD2Comm talks to the driver. The library works through
// objects declared before it, so the member order matters: library is destroyed first, while
// driver, peer and unit still exist.
struct LibraryWithPart {
  explicit LibraryWithPart(const std::string& part_name) {
    sim::SimPart part;
    std::string error;
    EXPECT_TRUE(sim::SimPartFromDatabase(StagedDatabase(), part_name, part, error)) << error;
    target = std::make_shared<sim::SimTarget>(part);
    sim::SimConfig sim_config;
    sim_config.target = target;
    unit = std::make_unique<sim::SimUnit>(sim_config);
    peer = std::make_unique<sim::SimPeer>(*unit, clock);
    driver.Devices.resize(1);
    // The driver gets a plain pointer; the fixture keeps ownership of the peer.
    driver.Devices[0].Peer = peer.get();
    TLibraryConfig config;
    config.Usb = &driver;
    config.UserStateDir = dir + "/state";
    config.MakeTransport = [this](TDebuggerLibrary&) {
      return std::unique_ptr<TIcdTransport>(std::make_unique<TD2Comm>(driver));
    };
    config.MakeTargetFactory = MakeDeviceTargetFactory;
    library = std::make_unique<TDebuggerLibrary>(clock, config);
    library->SetDeviceFile(StagedDatabase());
    // Creates the settings file with no content, at the path that Establish passes on.
    std::ofstream(dir + "/jxw.ini") << "";
  }

  bool Establish(std::string& error) {
    DbgShortString err{};
    // The callback reports its error in a std::string, while the caller gets it back through the
    // short-string buffer, which is converted below.
    const bool ok = library->Run(rules::kEstablish, &err, 255,
                                 [&](std::string& e) { return library->EstablishCommunication(dir + "/jxw.ini", e); });
    error = FromShortString(&err);
    return ok;
  }

  jx::FakeClock clock{0};
  std::shared_ptr<sim::SimTarget> target;
  std::unique_ptr<sim::SimUnit> unit;
  std::unique_ptr<sim::SimPeer> peer;
  FakeFtdiDriver driver;
  std::string dir = jx::test::MakeTempDir("libtargets");
  std::unique_ptr<TDebuggerLibrary> library;
};

TEST(LibraryTargets, ConnectionIdentifiesThePartByItsDeviceId) {
  for (const char* part : {"PIC18F452", "PIC16F877A", "PIC18F4520"}) {
    SCOPED_TRACE(part);
    // Each part gets its own fixture, so nothing identified for one part carries over to the next.
    LibraryWithPart fx(part);
    std::string error;
    ASSERT_TRUE(fx.Establish(error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(fx.library->ProcessorText(), part);
    TTarget* target = fx.library->Targets().CurrentTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->IsDebugCapable());
    // The pointer form of the cast gives null for an unrelated type, so a wrong class fails this
    // check instead of throwing.
    EXPECT_NE(dynamic_cast<TFPIC*>(target), nullptr);
    EXPECT_FALSE(fx.unit->VppOn()) << "identification without keeping the voltage switches it off";
  }
}

TEST(LibraryTargets, TheIdentifiedObjectProgramsThePart) {
  LibraryWithPart fx("PIC18F452");
  std::string error;
  ASSERT_TRUE(fx.Establish(error)) << error;
  TTarget* found = fx.library->IdentifyTarget(true, error);
  ASSERT_NE(found, nullptr) << error;
  auto& target = dynamic_cast<TFPIC&>(*found);
  EXPECT_EQ(found, fx.library->Targets().CurrentTarget()) << "the same part keeps its object";
  const std::string hex = fx.dir + "/p.hex";
  // The data record puts 4 bytes at address 0. Its bytes 04, 01, 02, 03 and 04 add up to 0x0E, so
  // the check byte is F2.
  std::ofstream(hex) << ":020000040000FA\r\n:0400000001020304F2\r\n:00000001FF\r\n";
  auto loaders = TGetFileLoader::WithStandardLoaders(nullptr);
  uint8_t debug_option = 0;
  DownloadToTarget(*loaders, target, hex, debug_option, true, {});
  EXPECT_EQ(fx.target->ReadProgram(0, 4), (Bytes{1, 2, 3, 4}));
  // The host's output receiver reaches the object.
  std::string out;
  // The receiver is set after the object was handed out, so the push below shows that it reaches
  // an existing target.
  fx.library->Targets().SetTargetOutput([&](uint8_t c) { out += static_cast<char>(c); });
  dynamic_cast<TDebugCapable&>(target).UserStream.Push('k');
  EXPECT_EQ(out, "k");
}

}  // namespace
}  // namespace jx::dbg
