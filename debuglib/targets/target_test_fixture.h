// Test fixture: the target factory over the staged device database, talking through the packet
// protocol on a fake clock to a simulated unit with a target part behind it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "common/clock/jx_clock.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/protocol/comm_holder.h"
#include "debuglib/protocol/fake_transport.h"
#include "debuglib/protocol/icd_commands.h"
#include "debuglib/protocol/packet_link.h"
#include "debuglib/sim/sim_peer.h"
#include "debuglib/sim/sim_target.h"
#include "debuglib/sim/sim_unit.h"
#include "debuglib/targets/target_factory.h"

namespace jx::dbg::test {

// Compiles SOURCE as road.c with the staged Tavc (FAMILY_OPTION "+FH", "+FM") into FOLDER, with
// a .cod file; the .hex path, or nothing with the reason in WHY.
inline std::optional<std::string> CompileWithTavc(const std::string& source, const std::string& family_option,
                                   const std::string& folder, std::string& why) {
  {
    std::ofstream out(folder + "/road.c", std::ios::binary);
    out << source;
  }
  ProcessOptions options;
  options.working_dir = folder;
  options.stdout_file = folder + "/tavc.txt";
  options.stderr_file = "&1";
  options.time_limit = std::chrono::seconds(60);
  const ProcessResult run =
      RunProcess({std::string(JX_STAGE_DIR) + "/tavc/tavc", family_option, "+DS", "road.c"}, options);
  if (!run.started || run.exit_code != 0) {
    why = jx::test::ReadText(folder + "/tavc.txt") + jx::test::ReadText(folder + "/road.err");
    return std::nullopt;
  }
  return folder + "/road.hex";
}

inline std::string StagedDatabase() { return std::string(JX_STAGE_DIR) + "/utils/devices.dat"; }

struct TargetFixture {
  jx::FakeClock clock{1000};
  FakeTransport transport{clock};
  TCommHolder holder{clock};
  TPacketLink link{holder};
  TIcdCommands commands{link};
  std::unique_ptr<sim::SimUnit> unit;
  std::unique_ptr<sim::SimPeer> peer;
  std::shared_ptr<sim::SimTarget> part;
  TGetPic factory;

  // PART_NAME behind the unit; a part name that the database lacks fails the test. Without
  // EXECUTE the unit stores the program but does not run it in gpsim.
  explicit TargetFixture(const std::string& part_name, sim::SimConfig config = {}, bool execute = true) {
    sim::SimPart sim_part;
    std::string error;
    if (!sim::SimPartFromDatabase(StagedDatabase(), part_name, sim_part, error)) ADD_FAILURE() << error;
    if (!execute) sim_part.gpsim_processor.clear();
    part = std::make_shared<sim::SimTarget>(sim_part);
    config.target = part;
    unit = std::make_unique<sim::SimUnit>(config);
    peer = std::make_unique<sim::SimPeer>(*unit, clock);
    transport.SetPeer(peer.get());
    holder.CommDevice = &transport;
    factory.Database.SetDeviceFileName(StagedDatabase());
    factory.Environment().Commands = &commands;
  }

  // The part, identified by name as a forced part is, and left powered with its programming
  // algorithm selected, as the identification that keeps the voltage leaves it.
  TFPIC& Target(const std::string& part_name) {
    TFPIC* target = factory.TargetByName(part_name);
    if (target == nullptr) throw std::runtime_error("no target object for " + part_name);
    target->SelectAlgorithm();
    return *target;
  }
};

}  // namespace jx::dbg::test
