// The memories of the selected part that a HEX file gives values to, in the byte addresses of
// the ROM byte runs: program memory, the ID words, the configuration words and the data EEPROM.
// #ROM data must lie inside them, and no byte may get two values: not from two #ROM directives,
// nor from #ROM and the words the compile writes itself (configuration words after #FUSES, the
// ID words after #ID, the top word after the PAR fuse).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/codegen/isa/jx_fuses.h"
#include "compiler/codegen/isa/jx_rom_runs.h"
#include "compiler/frontend/device/jx_device_model.h"

namespace jx::fe {

struct RomMemory {
  const char* name;  // "program memory", "ID words", "configuration words", "data EEPROM"
  uint64_t first;    // byte addresses [first, end)
  uint64_t end;
};

class PartRomMemories {
 public:
  // The part MODEL has selected, on the core the model's build compiles for: #ROM addresses
  // count bytes on the 16-bit core and words on the others.
  explicit PartRomMemories(const DeviceModel& model);

  // The memory that holds BYTE; nullptr when none does.
  const RomMemory* Holding(uint64_t byte) const;
  const std::vector<RomMemory>& Memories() const { return memories_; }

  // The bytes the compile writes itself when the fuses ask for them ([first, end), empty when
  // they do not).
  RomMemory ConfigBytes() const { return config_; }
  RomMemory IdBytes() const { return id_; }
  RomMemory TopWordBytes() const { return top_word_; }

  // A byte address as the directives write it: bytes on the 16-bit core, words on the others,
  // in hexadecimal ("0x2100").
  std::string AddressText(uint64_t byte) const;

  // The first byte of [FIRST, END) that the compile will also write itself, given the fuse
  // state as it stands (kNoByte when none), and the directive that writes it ("#FUSES", "#ID").
  uint64_t FirstWrittenByFuses(const codegen::FuseState& fuses, uint64_t first, uint64_t end,
                               const char*& by) const;

 private:
  bool byte_addressed_;
  std::vector<RomMemory> memories_;
  RomMemory config_{};
  RomMemory id_{};
  RomMemory top_word_{};
};

// The detail text of a byte given two values, by the directives FIRST and SECOND:
// "0x2007 (configuration words) is given a value by #ROM and by #FUSES".
std::string TwiceGivenText(const PartRomMemories& memories, uint64_t byte, const char* first,
                           const char* second);

}  // namespace jx::fe
