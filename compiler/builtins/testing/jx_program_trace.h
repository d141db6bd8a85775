// Test support for the #USE libraries: a C program compiled by the staged compiler library (as
// the IDE loads it), and its run in gpsim with what the hardware saw: the cycle counter at
// each stop, every write to chosen registers with its cycle, pins driven by stimuli.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jx::builtins::test {

struct CompiledProgram {
  bool ok = false;
  std::string error;  // the compiler's status, error text and line when it failed
  std::string dir, hex, sym, lst;
};

// Compiles SOURCE as "<dir>/prog.c" in a fresh temporary folder with LIBRARY ("jxh", "jxm").
CompiledProgram CompileProgram(const std::string& source, const std::string& library = "jxh");

// The RAM address of NAME in a symbol file ("0C8-0CF NAME" or "0C8     NAME"); -1 if absent.
int RamAddress(const std::string& sym_text, const std::string& name);

struct GpsimTrace {
  bool ok = false;
  std::string error;
  std::string console;  // gpsim's console output
  std::string log;      // the register-write log ("log w")
};

// Runs HEX for PROCESSOR in gpsim: COMMANDS come first (stimuli, breakpoints, "log w ..."
// register names); then the script runs. A "log on" to the trace's own file is added when a
// command starts with "log ".
GpsimTrace RunGpsimScript(const std::string& processor, const std::string& hex,
                          const std::vector<std::string>& commands);

// The bytes "reg(address)" commands answered, for ADDRESSES in order (0 for one not answered).
std::vector<uint8_t> RegisterReads(const std::string& console,
                                   const std::vector<uint32_t>& addresses);

// The answers of the "cycles" command, in order.
std::vector<uint64_t> CycleReadings(const std::string& console);

struct RegisterWrite {
  uint64_t cycle;
  uint32_t address;
  uint8_t value;
};
// The logged writes, in order (a write logged twice at a breakpoint counts once).
std::vector<RegisterWrite> LoggedWrites(const std::string& log);

}  // namespace jx::builtins::test
