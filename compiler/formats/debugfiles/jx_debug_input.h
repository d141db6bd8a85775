// What the debug-file writers read of a finished compile, gathered by the compile driver after
// the list file: the program words, the #ROM byte runs, the source files, macros and option
// signature, the identifier table as the debuggers see it, the function ranges, the
// line-address records and the list-line table. The writers only read this; nothing in it
// refers back into the compiler's tables.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "compiler/codegen/isa/jx_rom_runs.h"
#include "compiler/formats/listing/jx_line_records.h"
#include "compiler/formats/listing/jx_listing.h"

namespace jx::coff {
class TCoff;
}

namespace jx::formats {

// The per-core values of the debug files.
struct DebugCoreTraits {
  uint8_t address_factor;   // program addresses in COD lines and symbols: word address x this
  uint8_t data_word_id;     // instruction id of a data word
  uint8_t unused_word_id;   // instruction id of an empty program word
};

enum class DebugCore : uint8_t { k16Bit = 0, k14Bit = 1, k12Bit = 2 };

inline const DebugCoreTraits& TraitsOf(DebugCore core) {
  static constexpr DebugCoreTraits kTraits[] = {
      {2, 107, 113},  // 16-bit core: byte addresses
      {1, 56, 57},    // 14-bit core: word addresses
      {1, 56, 53},    // 12-bit core
  };
  return kTraits[static_cast<int>(core)];
}

// One source file of the compile (index 0 the main source).
struct DebugSourceFile {
  std::string name;       // as it was opened
  std::string scope_log;  // 4-byte entries {function identifier, line}, little-endian
};

// One identifier from 17 on, as `GetIdentifierForDebug` gives it.
struct DebugIdentifier {
  std::string name;        // scope prefix and name (bit 15 of the name id masked off)
  uint8_t kind = 0;
  uint16_t location = 0xFFFF;
  uint16_t base_type = 0;  // `GetBaseType` of its type (function pointers: the address's type)
  // A constant table: LOCATION is the program word address of its first data word.
  bool in_program_memory = false;
  std::array<uint8_t, 19> record{};  // the packed identifier record, Location as above
};

// A statement label: its identifier, name and program word address (kNotPlaced when the code
// that holds it was not placed).
struct DebugLabel {
  static constexpr uint32_t kNotPlaced = 0xFFFFFFFF;
  uint16_t id = 0;
  std::string name;
  uint32_t word_address = kNotPlaced;
};

// `FUNCTION_RANGE`: addresses in the units of the build (byte addresses on the 16-bit core).
struct DebugFunctionRange {
  uint16_t ident = 0;
  uint16_t info = 0;
  uint32_t start = 0;
  uint32_t end = 0;
};

struct DebugFileInput {
  DebugCore core = DebugCore::k16Bit;
  std::string version;       // `GetVersionText`, e.g. "3.230"
  std::string family;        // `GetBuildFamilyName`, e.g. "JXH"
  std::string device_name;   // `GetDeviceName`, e.g. "PIC18F452"
  uint16_t c_device_id = 0;  // `GetCDeviceId`
  uint16_t mplab_device_id = 0;  // `GetMplabDeviceId` (the COFF file's processor)
  std::tm time{};            // the compile's local date and time

  // Program memory: `GetRomSize` words; PROGRAM holds the encoded word of each used word, -1
  // for an empty one (words beyond its end are empty).
  uint32_t rom_words = 0;
  std::vector<int32_t> program;
  std::vector<codegen::RomByteRun> rom_runs;

  std::vector<DebugSourceFile> sources;
  std::vector<std::string> defines;  // "name replacement", one per #define
  std::string option_signature;      // 5 bytes
  std::string debugger_streams;      // 8 bytes
  std::vector<DebugIdentifier> identifiers;
  std::vector<DebugLabel> labels;  // every label of the identifier table
  std::vector<DebugFunctionRange> function_ranges;

  std::vector<LineAddressRecord> line_records;
  uint16_t list_header_lines = 0;
  std::vector<ListCodeEntry> list_entries;  // the list-line table, in its order

  uint32_t main_address = 0xFFFF;  // program word address of MAIN / main, 0xFFFF none

  // COFF modules linked into the program, placed and patched, in import order.
  std::vector<const coff::TCoff*> imported_modules;
};

// The outcome of a writer: 169, 114 (DETAIL the file name) or 36 (DETAIL the internal tag).
struct DebugStatus {
  uint8_t code = 169;
  std::string detail;
  bool ok() const { return code == 169; }
};

}  // namespace jx::formats
