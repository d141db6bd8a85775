/*
 * Turns device database records and two description files into the text and colours the IDE's
 * dialogs show. For a review, a description file is loaded into a DescriptionTable, which then
 * goes with a device record to FuseReviewLines or InterruptReviewLines; these walk the record's
 * slots and build one tabbed line per entry they keep. The fuse path also needs the text from
 * ReadDeviceNameTable, because the record gives an index into that table rather than a name. A
 * DeviceDbError caught while reading the database leaves a short or empty result instead of
 * reaching the caller.
 */
#include "ide/shell/jxw_device_info.h"

#include <cctype>
#include <filesystem>

#include "common/ini/jx_ini.h"
#include "common/interrupts/jx_interrupts.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "devicedb/jx_devdb.h"

namespace jx::ide {

int ReadDeviceNameTable(const std::string& db, std::string& text) {
  try {
    if (auto file = DeviceBlockFile::Open(db, DeviceBlockFile::Mode::kRead)) ReadNameTable(*file, text);
  } catch (const DeviceDbError&) {
    // A damaged database reads as none.
  }
  // The result is 0 on every path, damage included, so a caller can tell the outcome only from
  // TEXT.
  return 0;
}

DeviceNameList FillDeviceNameList(const std::string& db, uint8_t families, uint16_t processor_id) {
  DeviceNameList list;
  DeviceDb devices(db);
  try {
    devices.ForEachDevice(
        [&](const TDeviceRecord& rec) {
          // This runs before the push, so names.size() is the index a listed match is about to
          // get. When several records share the id, the last one wins.
          if (rec.U16(devrec::kMplabId) == processor_id) list.selected = static_cast<int>(list.names.size());
          if (families & FamilyBit(rec.Family())) list.names.push_back(rec.Name());
          return true;
        },
        0xFF);
  } catch (const DeviceDbError&) {
    // The devices read before the damage stay listed.
  }
  // A match outside FAMILIES adds no name, so with nothing listed after it the index equals the
  // list's size. That case and an empty list both end at 0.
  if (list.selected >= static_cast<int>(list.names.size())) list.selected = 0;
  return list;
}

uint16_t ProjectProcessorId(const std::string& project_file) {
  std::error_code ec;
  // The error_code overload reports a failed lookup without throwing, so a path that cannot be
  // examined counts as no file.
  if (project_file.empty() || !std::filesystem::is_regular_file(project_file, ec)) return kDefaultProcessorId;
  return static_cast<uint16_t>(IniFile(project_file).ReadInteger("PROJECT", "Processor", 0));
}

bool DescriptionTable::Load(const std::string& path) {
  std::optional<std::string> text = ReadNamedFile(path, bounds::kSuiteData);
  if (!text) return false;
  Parse(*text);
  return true;
}

void DescriptionTable::Parse(std::string_view text) {
  for (const std::string& line : SplitLines(text)) {
    size_t blank = line.find(' ');
    // Without a blank, find gives npos and substr takes the whole line, which is then stored with
    // an empty description.
    std::string keyword = line.substr(0, blank);
    std::string description;
    if (blank != std::string::npos) {
      size_t start = line.find_first_not_of(' ', blank);
      if (start != std::string::npos) description = line.substr(start, 100);
    }
    entries_[keyword] = description;
  }
}

std::string DescriptionTable::Find(const std::string& keyword) const {
  auto it = entries_.find(keyword);
  return it == entries_.end() ? std::string() : it->second;
}

namespace {

std::string WithoutTrailingZero(std::string text) {
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

bool HasI(std::string_view text) { return text.find('I') != std::string_view::npos; }

}  // namespace

std::optional<std::string> FuseLine(std::string name, const DescriptionTable& descriptions) {
  if (ToUpperAscii(name) == "RESERVED") return std::nullopt;
  // The zero must go before the lookup and the length tests: keywords compare exactly, and it
  // would count as a character.
  name = WithoutTrailingZero(std::move(name));
  std::string description = descriptions.Find(name);
  // Short names get a second TAB so the descriptions line up.
  if (name.size() < 7 || (name.size() < 9 && HasI(name))) name += '\t';
  return name + '\t' + description;
}

std::string InterruptLine(std::string_view text, const DescriptionTable& descriptions) {
  std::string keyword = WithoutTrailingZero(std::string(text.substr(0, text.find(' '))));
  std::string description = descriptions.Find(keyword);
  std::string line = keyword;
  if (keyword.size() > 6 && keyword.find('W') == std::string::npos) line += '\t';
  if (keyword.size() < 7 || (keyword.size() < 9 && HasI(keyword))) line += '\t';
  return line + '\t' + description;
}

std::vector<std::string> FuseReviewLines(const TDeviceRecord& rec, const std::string& name_table,
                                         const DescriptionTable& descriptions) {
  std::vector<std::string> lines;
  for (int slot = 1; slot <= 130; ++slot) {
    if (GetFuseMask(rec, slot) == 0) continue;
    if (auto line = FuseLine(NameTableEntry(name_table, GetFuseNameIndex(rec, slot)), descriptions))
      lines.push_back(*line);
  }
  return lines;
}

std::vector<std::string> InterruptReviewLines(const TDeviceRecord& rec, const DescriptionTable& descriptions) {
  char letter = 0;
  switch (rec.Family()) {
    case kFamily14Bit: letter = 'M'; break;
    case kFamilyPic18: letter = 'H'; break;
    case kFamilySx: letter = 'S'; break;
    case kFamily12Bit: letter = 'B'; break;
    default: break;
  }
  std::vector<std::string> lines;
  // A family without a letter leaves before any interrupt table is selected.
  if (!letter) return lines;
  interrupts::InterruptTables tables;
  tables.SelectInterruptTables(letter);
  for (int n = 1; n <= 52; ++n) {
    if (!rec.HasInterrupt(n)) continue;
    std::string text = tables.GetInterruptText(n);
    if (!text.empty()) lines.push_back(InterruptLine(text, descriptions));
  }
  return lines;
}

int DeviceGroup(std::string_view name) {
  const std::string upper = ToUpperAscii(name);
  if (upper.find("PIC12") != std::string::npos) return 0;
  if (upper.find("PIC14") != std::string::npos) return 1;
  if (upper.find("PIC16") != std::string::npos) return 2;
  if (upper.find("PIC18") != std::string::npos) return 3;
  return 4;
}

uint32_t DeviceGroupColour(int group) {
  static const uint32_t kColours[] = {0xFF00FF, 0x808080, 0x008000, 0xFF0000, 0x000000};
  return group >= 0 && group < 5 ? kColours[group] : 0;
}

std::vector<CharAttributes> DeviceLineAttributes(std::string_view name) {
  const uint32_t colour = DeviceGroupColour(DeviceGroup(name));
  std::vector<CharAttributes> attributes(name.size(), CharAttributes{colour, false});
  size_t pic = ToUpperAscii(name).find("PIC");
  if (pic == std::string::npos) return attributes;
  // Six characters cover a prefix such as PIC16F, so in PIC16F877A the digits at 6 to 8 change and
  // the final A keeps the group's colour.
  for (size_t i = pic + 6; i < name.size(); ++i)
    if (std::isdigit(static_cast<unsigned char>(name[i]))) attributes[i] = CharAttributes{0x000000, true};
  return attributes;
}

}  // namespace jx::ide
