// Byte data placed outside the code (`RomByteRun`): #rom data, configuration bytes, the
// top-of-memory word and the ID words.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "compiler/codegen/isa/jx_rom_images.h"

namespace jx::codegen {

inline constexpr uint8_t kErrorLimitReached = 99;  // "Internal compiler limit reached"

struct RomByteRun {
  uint32_t Address = 0;        // byte address of the first byte
  std::vector<uint8_t> Data;   // in ascending address order
  uint16_t Order = 0;          // index of the run at this position in address order
};

class RomByteRuns {
 public:
  static constexpr size_t kMaxRuns = 999;

  static constexpr uint64_t kNoByte = UINT64_MAX;

  void Clear() {
    runs_.clear();
    held_.clear();
  }
  // `AddRomByteRun`: extends the last run when ADDRESS follows it, else starts a run; a new
  // run beyond the table's size is refused with status 99.
  void AddRomByteRun(uint32_t address, uint8_t value, IsaStatus& status);
  // Fills Order (0-based here): runs()[runs()[k].Order] ascend by address as k grows.
  void Sort();

  const std::vector<RomByteRun>& runs() const { return runs_; }

  // The lowest byte address in [FIRST, END) that a run already holds, kNoByte when none.
  uint64_t FirstHeldByte(uint64_t first, uint64_t end) const;

 private:
  void Hold(uint32_t address);

  std::vector<RomByteRun> runs_;
  // The byte addresses the runs hold, as ranges: first byte -> one past the last.
  std::map<uint64_t, uint64_t> held_;
};

}  // namespace jx::codegen
