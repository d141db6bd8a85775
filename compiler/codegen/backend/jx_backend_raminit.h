// The compressed table of constant RAM stores that the start-up code copies with a table-read
// loop (record kind 45 at optimisation levels above 10).
#pragma once

#include <cstdint>
#include <vector>

namespace jx::codegen {

// One run of bytes to store from a RAM address on.
struct RamInitRun {
  uint16_t start = 0;
  std::vector<uint8_t> bytes;
};

// Adds BYTES at ADDRESS to the address-ordered runs: appended to the run they continue, else a
// new run in address order.
void AddRamInitBytes(std::vector<RamInitRun>& runs, uint16_t address,
                     const std::vector<uint8_t>& bytes);

// The table: pieces of (count, flags and address bits 8..11, low address, data), a repeat
// piece for 4 or more equal bytes, the continue mark for a piece that starts where the one
// before it ended, and a terminating 0. With ZERO_RAM, runs of zero bytes are left out.
std::vector<uint8_t> BuildRamInitTable(std::vector<RamInitRun> runs, bool zero_ram);

}  // namespace jx::codegen
