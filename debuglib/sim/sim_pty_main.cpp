// Serves a simulated debugger unit on a pseudo-terminal for tests and manual trials: prints the
// slave device's path on the first line of its output, then answers whoever opens it.
//   jx_dbg_simunit [--mode icd|icd-boot|korvo|korvo-boot|reload|silent|mc]
//                  [--core pic16|pic18|dspic] [--device-id ID] [--max-seconds N]
//                  [--part NAME --database DEVICES.DAT] [--clock HZ] [--lines FIFO]
//                  [--fail-link-test-at RATE] [--dump FILE] [--dump-firmware FILE]
//                  [--mute-after N] [--damage-at ADDRESS] [--reopen-resets 1]
//                  [--gpsim-start-delay MS] [--gpsim-stop-delay MS] [--exit-after N]
// --device-id puts the target's device ID where the identification of its core reads it.
// --part puts that part of the device database behind the unit: its memories, its device ID,
// and its program run in gpsim while it is debugged.
// --clock is the oscillator of the target's board (default 4000000): the program runs in step
// with it, the unit reads its user stream by it and measures it as the target's clock; give the
// clock of the program's #use delay.
// --max-seconds ends the unit after N seconds; without it the unit serves until it is stopped
// (SIGTERM or SIGINT).
// --lines creates a FIFO from which the host's modem lines are read ("D1", "D0", "R1", "R0").
// --fail-link-test-at makes the 64-byte link test report bad data at that line rate.
// --dump writes, when the program ends, what an MC unit wrote into its target as Intel HEX;
// --dump-firmware what it wrote into its own firmware memory, and FILE.order the word addresses
// in the order they were written (one hexadecimal address a line).
// --reopen-resets 1 keeps serving when the host closes the terminal, and a host that opens it
// again resets the unit (a host of a serial port reopens it to reset the unit).
// --mute-after makes the unit fall silent after N more packets; --damage-at makes programming
// writes store the byte at that program memory address inverted.
// --gpsim-start-delay makes every start of gpsim take MS milliseconds longer, as on a loaded
// machine; --gpsim-stop-delay makes the gpsim of the program before take MS milliseconds longer
// to go when the program starts again (gpsim's own quit takes a second or more on a loaded
// machine).
// --exit-after ends the program once N more packets came in, without answering the last: a unit
// whose cable is pulled in the middle of an operation (its terminal goes away).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "common/clock/jx_clock.h"
#include "debuglib/sim/sim_device_id.h"
#include "debuglib/sim/sim_mc_unit.h"
#include "debuglib/sim/sim_pty.h"
#include "debuglib/sim/sim_target.h"
#include "debuglib/sim/sim_unit.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void Stop(int) { g_stop = 1; }


int Usage() {
  std::fprintf(stderr,
               "usage: jx_dbg_simunit [--mode icd|icd-boot|korvo|korvo-boot|reload|silent|mc]"
               " [--core pic16|pic18|dspic] [--device-id ID] [--max-seconds N]"
               " [--part NAME --database DEVICES.DAT] [--clock HZ] [--lines FIFO] [--fail-link-test-at RATE]"
               " [--dump FILE] [--dump-firmware FILE] [--mute-after N] [--damage-at ADDRESS]"
               " [--reopen-resets 1] [--gpsim-start-delay MS] [--gpsim-stop-delay MS] [--exit-after N]\n");
  return 2;
}

bool Number(const std::string& text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 0);
  return !text.empty() && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace jx::dbg::sim;
  SimConfig config;
  bool mc = false;
  long max_seconds = 0;
  long clock_hz = 4000000;
  long device_id = -1;
  long fail_rate = 0;
  long mute_after = -1;
  long exit_after = -1;
  long damage_at = -1;
  long reopen_resets = 0;
  long gpsim_delay = 0;
  long gpsim_stop_delay = 0;
  std::string part_name, database, lines, dump, dump_firmware;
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
      else if (value == "mc") mc = true;
      else return Usage();
    } else if (arg == "--core") {
      if (value == "pic16") config.core = SimCore::Pic16;
      else if (value == "pic18") config.core = SimCore::Pic18;
      else if (value == "dspic") config.core = SimCore::DsPic;
      else return Usage();
    } else if (arg == "--device-id") {
      if (!Number(value, 0, 0xFFFF, device_id)) return Usage();
    } else if (arg == "--part") {
      part_name = value;
    } else if (arg == "--database") {
      database = value;
    } else if (arg == "--fail-link-test-at") {
      if (!Number(value, 1, 10000000, fail_rate)) return Usage();
    } else if (arg == "--lines") {
      lines = value;
    } else if (arg == "--dump") {
      dump = value;
    } else if (arg == "--dump-firmware") {
      dump_firmware = value;
    } else if (arg == "--mute-after") {
      if (!Number(value, 0, 1000000000, mute_after)) return Usage();
    } else if (arg == "--exit-after") {
      if (!Number(value, 0, 1000000000, exit_after)) return Usage();
    } else if (arg == "--reopen-resets") {
      if (!Number(value, 0, 1, reopen_resets)) return Usage();
    } else if (arg == "--gpsim-start-delay") {
      if (!Number(value, 0, 600000, gpsim_delay)) return Usage();
    } else if (arg == "--gpsim-stop-delay") {
      if (!Number(value, 0, 600000, gpsim_stop_delay)) return Usage();
    } else if (arg == "--damage-at") {
      if (!Number(value, 0, 0xFFFFFF, damage_at)) return Usage();
    } else if (arg == "--clock") {
      if (!Number(value, 32768, 80000000, clock_hz)) return Usage();
    } else if (arg == "--max-seconds") {
      if (!Number(value, 1, 86400, max_seconds)) return Usage();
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
  config.link_test_fails_at = static_cast<int>(fail_rate);
  config.clock_hz = static_cast<uint64_t>(clock_hz);
  config.target_speed_count = SpeedCountOfClock(config.hardware_revision, config.clock_hz);
  config.gpsim_start_delay_ms = gpsim_delay;
  config.gpsim_stop_delay_ms = gpsim_stop_delay;
  std::unique_ptr<SimUnit> unit;
  std::unique_ptr<SimMcUnit> mc_unit;
  SimDevice* device = nullptr;
  if (mc) {
    mc_unit = std::make_unique<SimMcUnit>();
    device = mc_unit.get();
  } else {
    unit = std::make_unique<SimUnit>(config);
    if (device_id >= 0) PlaceDeviceId(*unit, static_cast<uint16_t>(device_id));
    unit->Faults().mute_after_packets = static_cast<int>(exit_after >= 0 ? exit_after : mute_after);
    unit->Faults().damage_program_at = damage_at;
    device = unit.get();
  }
  PtyServer server(*device, jx::SystemClock::Instance());
  server.ReopenResets = reopen_resets != 0;
  std::string error;
  if (!server.Open(error) || (!lines.empty() && !server.OpenLines(lines, error))) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  std::printf("%s\n", server.SlavePath().c_str());
  std::fflush(stdout);
  // A unit that is to go away does so when it falls silent.
  server.Serve(max_seconds * 1000,
               [&] { return g_stop != 0 || (exit_after >= 0 && unit && unit->Faults().mute); });
  if (!dump.empty() && mc_unit) std::ofstream(dump, std::ios::binary) << mc_unit->WrittenHex(true);
  if (!dump_firmware.empty() && mc_unit) {
    std::ofstream(dump_firmware, std::ios::binary) << mc_unit->WrittenHex(false);
    std::ofstream order(dump_firmware + ".order", std::ios::binary);
    for (uint32_t address : mc_unit->UnitWriteOrder) order << std::hex << address << "\n";
  }
  return 0;
}
