// Runs a PIC18 program of a part gpsim does not simulate (the PIC18F8722 and its 128 KB of
// program memory): gpdasm decodes the HEX file, and a small executor of the PIC18 instruction set
// runs the decoded words over a 4 KB file-register space, the 21-bit program counter, the
// 31-level return stack, the table pointer and the three FSRs with their indirect registers.
// Peripherals are plain bytes. An instruction the executor does not know ends the run with an
// error, never with a guess.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace jx::test {

struct Pic18Request {
  std::string processor;          // gpdasm's name, e.g. "p18f8722"
  std::string hex;                // the program's HEX file
  uint32_t access_split = 0x80;   // first access-bank address that names an SFR (0x60 on the 18F8722)
  uint32_t done_address = 0;      // the run ends once this byte holds DONE_VALUE
  uint8_t done_value = 0xA5;
  uint64_t max_steps = 1'000'000;
  std::vector<uint32_t> ram;      // file-register addresses to read back
};

struct Pic18Result {
  bool ok = false;        // the program ran to DONE_VALUE (or to SLEEP) without a fault
  std::map<uint32_t, uint8_t> ram;
  uint32_t pc = 0;        // where the run stopped
  uint64_t steps = 0;
  std::string error;      // why ok is false
};

Pic18Result RunPic18(const Pic18Request& request);

}  // namespace jx::test
