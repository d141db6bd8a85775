// Runs a PIC program headless in gpsim and reads RAM bytes back, so a test can assert what the
// program computed. gpsim's console output is large: it goes to a file and only what is asked
// for is parsed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace jx::test {

struct GpsimRequest {
  std::string processor;            // gpsim's processor name, e.g. "p18f452" or "18f452"
  std::string program;              // a .hex or .cod file
  std::optional<uint32_t> stop_address;  // program-memory byte address to stop at
  std::string stop_label;           // or a label (needs a .cod file)
  uint64_t max_cycles = 1'000'000;  // step budget when no stop is reached
  std::vector<uint32_t> ram;        // file-register addresses to read back
  std::vector<std::string> commands;  // gpsim commands given before the run (stimuli, nodes)
  // Further execution breakpoints (program addresses in gpsim's units), and how many times the
  // program is run on from each halt: every halt's address is reported in order.
  std::vector<uint32_t> breakpoints;
  unsigned runs = 1;
};

struct GpsimResult {
  bool ok = false;                  // gpsim ran and every asked address was read
  bool reached_stop = false;        // the stop address or label was reached within the budget
  std::map<uint32_t, uint8_t> ram;  // address -> byte
  std::vector<uint32_t> halts;      // the address of each breakpoint halt, in order
  std::string error;                // why ok is false
  std::string log_file;             // gpsim's console output
};

// True when gpsim is installed (tests skip otherwise).
bool GpsimAvailable();

GpsimResult RunGpsim(const GpsimRequest& request);

// Assembles SOURCE (gpasm syntax) for PROCESSOR into a .hex (and .cod) in FOLDER; returns the
// .hex path or an empty text (ERROR gets gpasm's output).
std::string AssembleWithGpasm(const std::string& processor, const std::string& source,
                              const std::string& folder, std::string* error = nullptr);

}  // namespace jx::test
