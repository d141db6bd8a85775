// Byte data placed outside the code (`RomByteRun`): #rom data, configuration bytes, the
// top-of-memory word and the ID words.
#pragma once

#include <cstdint>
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

  void Clear() { runs_.clear(); }
  // `AddRomByteRun`: extends the last run when ADDRESS follows it, else starts a run; a new
  // run beyond the table's size is refused with status 99.
  void AddRomByteRun(uint32_t address, uint8_t value, IsaStatus& status);
  // Fills Order (0-based here): runs()[runs()[k].Order] ascend by address as k grows.
  void Sort();

  const std::vector<RomByteRun>& runs() const { return runs_; }

 private:
  std::vector<RomByteRun> runs_;
};

}  // namespace jx::codegen
