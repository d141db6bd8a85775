// The MAP debug file (debug-file format 2): a 2048-byte header (signature, device code,
// program memory size, address of main, one 64-byte slot per source file) followed by 512-byte
// blocks of 8-byte records, one per entry of the list-line table, that map program word
// addresses to source lines. Numbers are little-endian; addresses are word addresses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/formats/debugfiles/jx_debug_input.h"
#include "compiler/formats/outfiles/jx_outfiles.h"

namespace jx::formats {

inline constexpr size_t kMapHeaderSize = 2048;
inline constexpr size_t kMapSourceSlots = 31;  // slots of 64 bytes from offset 32

// The device code of a C device id: its last two decimal digits in packed BCD (452 -> 0xD2:
// the tens digit 45 overflows the high nibble and only the low byte is kept).
uint8_t MapDeviceCode(uint16_t c_device_id);

std::vector<uint8_t> BuildMapFile(const DebugFileInput& in);

// `WriteMapFile`: registers BASE_NAME + ".map" as "Debug/MAP" and writes it; 114 with the
// file name when it cannot be registered or written.
DebugStatus WriteMapFile(const DebugFileInput& in, const std::string& base_name,
                         OutputFileList& outputs);

}  // namespace jx::formats
