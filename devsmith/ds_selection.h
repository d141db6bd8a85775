// The Device Selection Tool without a toolkit: a parametric search over every device record
// (families, an I/O pin band, required features, minimum memory sizes) that lists the matching
// parts with a summary of their peripherals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicedb/jx_devrec.h"

namespace jx::devsmith {

enum class IoBand { kAny, k1To7, k8To14, k15To23, k24To34, k35Up };

struct SelectionFilter {
  bool jxb = true;     // "JXB 12 Bit": family 0
  bool jxm = true;     // "JXM 14 Bit": family 1
  bool jxh = true;     // "JXH PIC18": family 3
  bool jxdsp = false;  // "JXDSP dsPIC": family 6 (the box is disabled)
  bool sqt = false;    // "SQT": family 4
  IoBand io = IoBand::kAny;
  bool uart = false, eeprom = false, adc = false, spi = false, flash = false, icd = false;
  uint32_t min_ram = 0;  // "Minimum RAM:"
  uint32_t min_rom = 0;  // "Minimum ROM"
  bool skip_revisions = true;
  bool skip_obsolete = true;
};

struct SelectionRow {
  std::string device;  // the record's name
  std::string family;  // "JXB", "JXM", "JXH", "SQT"
  std::string io, rom, ram, features;
  std::string record;  // the record the row came from, opened by a double-click (= device)
};

// Derived values of a record.
int IoPinCount(const TDeviceRecord& rec);
uint32_t RamBytes(const TDeviceRecord& rec);
uint32_t RomWords(const TDeviceRecord& rec);
std::string FeaturesText(const TDeviceRecord& rec);

// True when REC passes the filter's family, pin band, feature and size tests.
bool MatchesFilter(const TDeviceRecord& rec, const SelectionFilter& filter);

// Runs the search over the database at PATH, block by block in file order. A missing database
// lists nothing; a damaged one throws DeviceDbError.
std::vector<SelectionRow> RunSelection(const std::string& path, const SelectionFilter& filter);

// The count label: "<n> Selected".
std::string SelectedText(size_t count);

}  // namespace jx::devsmith
