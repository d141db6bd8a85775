// The readable text form of device database records, used by the devdb tool and by the device
// data kept in the source tree.
//
//   Fuse name = HS                  (optional, first: the fuse-name table in index order)
//
//   Device = PIC18F452              (a device record of families 0-6)
//   Family = PIC18
//   <caption> = <value>             (one line per field of the field table)
//   RAM free = 020-07F 0A0-0EF      (families other than PIC18: the free RAM addresses)
//   RAM banks = 0 1 2 3 4 5         (PIC18: the 256-byte banks that exist)
//   Erratum = Skip 800-807          (one line per erratum)
//   Interrupts = 1 2 3 10           (interrupt list positions)
//   Fuse = HS 0700 0200 1           (fuse slots 1, 2, ... : name, mask, value, config word)
//   Raw 935 = 01 02                 (bytes no field describes, written last)
//
//   Style = @ICDA description       (a debugger style record)
//   Memory device = 24LC256         (a family-7 record)
//
// Records are separated by blank lines; lines starting with '#' are comments. The writer
// produces one canonical form, so text -> database -> text gives the same text, and every byte
// of a record survives database -> text -> database.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devicedb/jx_devdb.h"
#include "devicedb/jx_devrec.h"

namespace jx {

// One record of the text form, with its fuse names not yet turned into name-table indexes.
struct TextRecord {
  enum class Kind { kDevice, kIcdStyle, kMemory };
  struct Fuse {
    std::string name;
    uint16_t mask = 0;
    uint16_t value = 0;
    int word = 1;
  };
  Kind kind = Kind::kDevice;
  int line = 0;                           // line of the record's first line
  DeviceRecordBytes rec;                  // every field except the fuse slots
  std::vector<Fuse> fuses;                // slots 1, 2, ... in order
  std::vector<std::string> forced_fuses;  // style records
  std::vector<std::pair<int, std::vector<uint8_t>>> raw;  // offset, bytes
};

struct DeviceText {
  std::vector<std::string> names;  // "Fuse name" lines, in order
  std::vector<TextRecord> records;
};

// Parses the text form. On error returns false and ERROR says "line N: ...".
bool ParseDeviceText(std::string_view text, DeviceText& out, std::string* error);

// Every name the text needs in the name table: the "Fuse name" lines, then the fuse and forced
// fuse names of the records, each once, in order of first use.
std::vector<std::string> NamesNeeded(const DeviceText& text);

// Builds the record, turning names into indexes with INDEX_OF (which returns 0 for a name it
// cannot give). Refuses (false, ERROR) a record that cannot be stored as written: too many
// fuse slots for the family, a name without an index, an index above 511, fuse slots past 80
// without the second block.
bool BuildTextRecord(const TextRecord& text, const std::function<int(const std::string&)>& index_of,
                     DeviceRecordBytes& out, std::string* error);

// The canonical text of one record; NAME_TABLE is the name-table text its indexes refer to.
std::string FormatRecordText(const DeviceRecordBytes& rec, std::string_view name_table);
// "Fuse name" lines of a name-table text.
std::string FormatNameTableText(std::string_view name_table);

// Imports text into the database at DB's path. Everything is checked first (syntax, fields,
// room in the name table, slot rules); nothing is written unless all of it can be. A record
// whose name exists is written over it, any other is added. Throws DeviceDbError.
void ImportDeviceText(DeviceDb& db, std::string_view text);

// The text of the database's device, style and memory-device records (NAMES: only those, in
// database order; empty: all), preceded by its name table when WITH_NAME_TABLE.
std::string ExportDeviceText(DeviceDb& db, const std::vector<std::string>& names,
                             bool with_name_table);

}  // namespace jx
