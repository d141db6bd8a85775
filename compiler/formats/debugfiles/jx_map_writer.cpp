/*
 * Lays out the MAP image in one byte vector: a zeroed header is filled in by offset, then records
 * are appended in list-table order and the last block is padded. Registration comes before
 * building, so a refused name costs no work and writes nothing.
 */
#include "compiler/formats/debugfiles/jx_map_writer.h"

#include <algorithm>
#include <string_view>

#include "common/paths/jx_paths.h"
#include "compiler/formats/debugfiles/jx_debug_blocks.h"

namespace jx::formats {

namespace {
constexpr size_t kMapRecord = 8;
constexpr size_t kMapSlot = 64;
}  // namespace

uint8_t MapDeviceCode(uint16_t d) { return static_cast<uint8_t>((d / 10) * 16 + d % 10); }

std::vector<uint8_t> BuildMapFile(const DebugFileInput& in) {
  std::vector<uint8_t> out(kMapHeaderSize, 0);
  out[0] = 0xFF;
  out[1] = 0xAA;
  out[2] = 0x20;
  out[3] = 0x01;
  out[4] = MapDeviceCode(in.c_device_id);
  out[5] = 0x16;
  PutU16(&out[6], in.rom_words);
  PutU16(&out[10], in.main_address);  // low 16 bits
  // The header has room for 31 names of 63 characters; further files have no slot and longer
  // names are cut, so the header never spills into the records.
  for (size_t i = 0; i < in.sources.size() && i < kMapSourceSlots; ++i) {
    const std::string& name = in.sources[i].name;
    // An empty name ends the table: this slot and those after it stay zero, even if later sources
    // have names.
    if (name.empty()) break;
    const size_t n = std::min<size_t>(name.size(), kMapSlot - 1);
    // Copying at most 63 bytes into a zeroed 64-byte slot leaves a terminating zero. The last
    // slot, 30, starts at 1952 and ends at 2015, inside the header.
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n),
              out.begin() + static_cast<std::ptrdiff_t>(32 + kMapSlot * i));
  }

  // Starts at a value unlike an ordinary line number, so the first record gets the 0x80 flag.
  uint32_t previous = 0xFFFE;
  for (const ListCodeEntry& e : in.list_entries) {
    uint8_t r[kMapRecord] = {};
    r[0] = static_cast<uint8_t>(e.WordAddress);
    r[1] = static_cast<uint8_t>(e.WordAddress >> 8);
    PutU16(&r[2], e.SourceLine);
    r[6] = e.FileIndex;
    r[7] = e.SourceLine != previous ? 0x80 : 0;
    previous = e.SourceLine;
    out.insert(out.end(), r, r + kMapRecord);
  }
  // 65 records take 520 bytes, so tail is 8 and 504 zeros complete the second block; a full block
  // or an empty table adds nothing.
  const size_t tail = (out.size() - kMapHeaderSize) % kBlockSize;
  if (tail) out.resize(out.size() + kBlockSize - tail, 0);
  return out;
}

DebugStatus WriteMapFile(const DebugFileInput& in, const std::string& base_name,
                         OutputFileList& outputs) {
  std::string name = base_name + ".map";
  if (outputs.RegisterOutputFile(name, "Debug/MAP")) return {114, name};
  const std::vector<uint8_t> bytes = BuildMapFile(in);
  if (!outputs.WriteOutput(name, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                              bytes.size())))
    return {114, name};
  return {};
}

}  // namespace jx::formats
