// Serves a simulated debugger unit on a pseudo-terminal for tests and manual trials: prints the
// slave device's path on the first line of its output, then answers whoever opens it.
//   jx_dbg_simunit [--mode icd|icd-boot|korvo|korvo-boot|reload|silent]
//                  [--core pic16|pic18|dspic] [--device-id ID] [--max-seconds N]
//                  [--part NAME --database DEVICES.DAT]
// --device-id puts the target's device ID where the identification of its core reads it.
// --part puts that part of the device database behind the unit: its memories, its device ID,
// and its program run in gpsim while it is debugged.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/clock/jx_clock.h"
#include "debuglib/sim/sim_device_id.h"
#include "debuglib/sim/sim_pty.h"
#include "debuglib/sim/sim_target.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: jx_dbg_simunit [--mode icd|icd-boot|korvo|korvo-boot|reload|silent]"
               " [--core pic16|pic18|dspic] [--device-id ID] [--max-seconds N]"
               " [--part NAME --database DEVICES.DAT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace jx::dbg::sim;
  SimConfig config;
  long max_seconds = 600;
  long device_id = -1;
  std::string part_name, database;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--mode") {
      if (value == "icd") config.mode = UnitMode::IcdFirmware;
      else if (value == "icd-boot") config.mode = UnitMode::IcdBootloader;
      else if (value == "korvo") config.mode = UnitMode::KorvoFirmware;
      else if (value == "korvo-boot") config.mode = UnitMode::KorvoBootloader;
      else if (value == "reload") config.mode = UnitMode::NeedsReload;
      else if (value == "silent") config.mode = UnitMode::Silent;
      else return Usage();
    } else if (arg == "--core") {
      if (value == "pic16") config.core = SimCore::Pic16;
      else if (value == "pic18") config.core = SimCore::Pic18;
      else if (value == "dspic") config.core = SimCore::DsPic;
      else return Usage();
    } else if (arg == "--device-id") {
      char* end = nullptr;
      device_id = std::strtol(value.c_str(), &end, 0);
      if (*end != '\0' || device_id < 0 || device_id > 0xFFFF) return Usage();
    } else if (arg == "--part") {
      part_name = value;
    } else if (arg == "--database") {
      database = value;
    } else if (arg == "--max-seconds") {
      char* end = nullptr;
      max_seconds = std::strtol(value.c_str(), &end, 10);
      if (*end != '\0' || max_seconds <= 0) return Usage();
    } else {
      return Usage();
    }
  }
  if (part_name.empty() != database.empty()) return Usage();
  if (!part_name.empty()) {
    SimPart part;
    std::string error;
    if (!SimPartFromDatabase(database, part_name, part, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    config.target = std::make_shared<SimTarget>(part);
  }
  SimUnit unit(config);
  if (device_id >= 0) PlaceDeviceId(unit, static_cast<uint16_t>(device_id));
  PtyServer server(unit, jx::SystemClock::Instance());
  std::string error;
  if (!server.Open(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", server.SlavePath().c_str());
  std::fflush(stdout);
  server.Serve(max_seconds * 1000);
  return 0;
}
