// What the IDE shows of a part from the device database: the device lists of its dialogs, the
// valid "#FUSE" and "#INT_" keywords of a part with their descriptions (from the settings
// folder's fuses.txt and ints.txt), and the colours of the device combo box.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicedb/jx_devrec.h"

namespace jx::ide {

// The processor id the review dialogs start on without a project file.
inline constexpr uint16_t kDefaultProcessorId = 21829;

// Core-family sets (bit n = family n) of the device lists: the 12-bit, 14-bit and PIC18 cores,
// and the SX core when the IDE offers its SX project wizard.
inline constexpr uint8_t kProjectFamilies = (1u << 0) | (1u << 1) | (1u << 3);
inline constexpr uint8_t kSxFamily = 1u << 4;

// Reads the fuse-name table of the database DB into TEXT (unchanged when there is no database).
int ReadDeviceNameTable(const std::string& db, std::string& text);

// The names of the database's devices whose family is in FAMILIES, in file order, and the
// index of the one whose processor id is PROCESSOR_ID (0 when none has it).
struct DeviceNameList {
  std::vector<std::string> names;
  int selected = 0;
};
DeviceNameList FillDeviceNameList(const std::string& db, uint8_t families, uint16_t processor_id);

// The processor of a project file ("PROJECT" "Processor", 0 when absent), or
// kDefaultProcessorId when the file does not exist.
uint16_t ProjectProcessorId(const std::string& project_file);

// A description file (fuses.txt, ints.txt): per line the keyword, a blank and its description
// (leading blanks dropped, at most 100 characters kept); the last line of a keyword wins and
// keywords compare exactly.
class DescriptionTable {
 public:
  // False when the file cannot be read.
  bool Load(const std::string& path);
  void Parse(std::string_view text);
  std::string Find(const std::string& keyword) const;
  size_t Size() const { return entries_.size(); }

 private:
  std::map<std::string, std::string, std::less<>> entries_;
};

// The 9-bit name-table index of fuse slot SLOT of a device record is the device database's.
using jx::GetFuseNameIndex;

// One memo line of the Fuse Review for fuse NAME ("RESERVED" gives nothing): the name, a TAB
// more when it is short, a TAB and its description.
std::optional<std::string> FuseLine(std::string name, const DescriptionTable& descriptions);
// One memo line of the Interrupt Review for an interrupt text ("NAME   RR.b/RR.b").
std::string InterruptLine(std::string_view text, const DescriptionTable& descriptions);

// The Fuse Review's lines of a device: every used fuse slot's keyword.
std::vector<std::string> FuseReviewLines(const TDeviceRecord& rec, const std::string& name_table,
                                         const DescriptionTable& descriptions);
// The Interrupt Review's lines: every valid interrupt 1-52 of the device's core family.
std::vector<std::string> InterruptReviewLines(const TDeviceRecord& rec, const DescriptionTable& descriptions);

// The device combo box: groups by name ("PIC12" 0, "PIC14" 1, "PIC16" 2, "PIC18" 3, other 4)
// with the group's colour (0x00BBGGRR), and per character the colour and boldness: digits from
// the seventh character counted from "PIC" on are bold and black.
int DeviceGroup(std::string_view name);
uint32_t DeviceGroupColour(int group);
struct CharAttributes {
  uint32_t colour = 0;
  bool bold = false;
};
std::vector<CharAttributes> DeviceLineAttributes(std::string_view name);

}  // namespace jx::ide
