/*
 * Turns the fuse slots of a device record into check boxes and lists, and the user's choices back
 * into a keyword list. FuseFrame::Build has to run first, since the other methods work on the
 * controls it made. SetDeviceFuses then collects the options that match an all-ones configuration
 * and selects them by keyword through SelectFuse. SelectionText reads the resulting values.
 */
#include "ide/tools/wizard/jxw_wizard_fuses.h"

#include <algorithm>

#include "devicedb/jx_devdb.h"
#include "ide/tools/wizard/jxw_wizard_text.h"

namespace jx::jxw {

namespace {

constexpr int kFrameSlots = 80;
constexpr std::string_view kFuseExclusionList =
    "WDT,NOWDT,WDT1,WDT2,WDT4,WDT8,WDT16,WDT32,WDT64,WDT128,WDT256,WDT512,WDT1024,WDT2048,WDT4096,"
    "WDT8192,WDT16384,WDT32768,WDTLD,CCPB0,CCPB2,CCPB3,CCP2B3,CCP2C1";

bool StartsWithNo(std::string_view name) { return name.rfind("NO", 0) == 0; }

// The extended instruction set is offered under the opposite keyword: the compiler's code
// needs it off, so the item a user picks names the state the part is left in.
std::string ListKeyword(const std::string& name) {
  if (name == "XINST") return "NOXINST";
  if (name == "NOXINST") return "XINST";
  return name;
}

}  // namespace

void FuseDescriptions::Load(const std::string& text) {
  lines_.clear();
  for (std::string& line : SplitText(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
  }
}

std::string FuseDescriptions::Describe(std::string_view name) const {
  for (const std::string& line : lines_) {
    // The blank after the name is part of the match, so "WDT" does not pick up the line of
    // "WDT128". The first matching line wins.
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ' ')
      return Trim(std::string_view(line).substr(name.size() + 1));
  }
  return std::string(name);
}

bool IsExcludedFuse(std::string_view name) {
  for (const std::string& entry : SplitText(kFuseExclusionList, ','))
    if (entry == name) return true;
  return false;
}

std::string FuseSlotName(const TDeviceRecord& rec, std::string_view name_table, int slot) {
  const uint16_t index = GetFuseNameIndex(rec, slot);
  return index == 0 ? std::string() : NameTableEntry(name_table, index);
}

void FuseFrame::Build(const TDeviceRecord& rec, std::string_view name_table, const FuseDescriptions& descriptions) {
  controls_.clear();
  const uint8_t family = rec.Family();
  // The controls are already cleared here, so a part of another family does not keep those of the
  // part before it.
  if (family != 0 && family != 1 && family != 3) return;
  std::vector<std::vector<FuseItem>> groups;
  for (int slot = 1; slot <= kFrameSlots; ++slot) {
    const uint16_t mask = GetFuseMask(rec, slot);
    if (mask == 0) continue;
    const std::string name = FuseSlotName(rec, name_table, slot);
    if (name.empty() || IsExcludedFuse(name)) continue;
    FuseItem item{name, mask, GetFuseValue(rec, slot), GetFuseConfigWord(rec, slot), static_cast<uint16_t>(slot - 1)};
    // Options with the same mask in the same configuration word are alternatives for the same
    // bits, so they share one control. Groups keep the order in which their first slot appears.
    auto group = std::find_if(groups.begin(), groups.end(), [&](const std::vector<FuseItem>& g) {
      return g.front().mask == item.mask && g.front().config_word == item.config_word;
    });
    if (group == groups.end()) groups.push_back({item});
    else group->push_back(item);
  }
  for (const std::vector<FuseItem>& group : groups) {
    FuseControl control;
    if (group.size() == 2 && (StartsWithNo(group[0].name) || StartsWithNo(group[1].name))) {
      // The box is checked for the option without "NO". With NOPROTECT in slot order before
      // PROTECT, on is 1 and the keywords become PROTECT, NOPROTECT.
      const int on = StartsWithNo(group[0].name) ? 1 : 0;
      control.captions = {descriptions.Describe(group[on].name)};
      control.keywords = {group[on].name, group[1 - on].name};
    } else if (group.size() == 1) {
      control.captions = {descriptions.Describe(group[0].name)};
      // A lone option has no counterpart; the empty unchecked keyword is dropped by SelectionText.
      control.keywords = {group[0].name, ""};
    } else {
      control.is_check = false;
      for (const FuseItem& item : group) {
        control.captions.push_back(descriptions.Describe(item.name));
        control.keywords.push_back(ListKeyword(item.name));
      }
    }
    controls_.push_back(std::move(control));
  }
}

int GetConfigWordCount(const TDeviceRecord& rec, std::string_view name_table) {
  if (rec.Family() != 3) return 1;
  int count = 1;
  // The count is the highest word number found before the first unnamed slot, so slots after a gap
  // do not add to it.
  for (int slot = 1; slot <= kFrameSlots && !FuseSlotName(rec, name_table, slot).empty(); ++slot)
    count = std::max<int>(count, GetFuseConfigWord(rec, slot));
  return count;
}

std::string GetDefaultFuseNames(const TDeviceRecord& rec, std::string_view name_table, int word, uint16_t value) {
  std::string names;
  for (int slot = 1; slot <= kFrameSlots; ++slot) {
    const std::string name = FuseSlotName(rec, name_table, slot);
    if (name.empty()) break;
    const uint16_t mask = GetFuseMask(rec, slot);
    if (mask == 0) continue;
    if (rec.Family() == 3 && GetFuseConfigWord(rec, slot) != word) continue;
    // An option matches when its bits equal those of the value. With 0xFFFF and mask 0x0003, value
    // 0x0003 is taken and 0x0001 is not. The leading blank lets the texts of several words be
    // joined without running together.
    if (GetFuseValue(rec, slot) == (value & mask)) names += " " + name;
  }
  return names;
}

void FuseFrame::SetDeviceFuses(const TDeviceRecord& rec, std::string_view name_table) {
  const int words = GetConfigWordCount(rec, name_table);
  std::string collected;
  for (int w = 1; w <= words; ++w) collected += GetDefaultFuseNames(rec, name_table, w, 0xFFFF);
  bool xinst_seen = false;
  for (std::string name : SplitText(collected, ' ')) {
    // An empty name would match the empty unchecked keyword of a lone option and clear its box.
    if (name.empty()) continue;
    if (name == "XINST" && !xinst_seen) {
      xinst_seen = true;
      name = "NOXINST";
    }
    // The result is ignored because the collected names include excluded fuses, which have no
    // control.
    SelectFuse(name);
  }
}

bool FuseFrame::SelectFuse(std::string_view name) {
  for (FuseControl& control : controls_) {
    if (control.is_check) {
      if (control.keywords[0] == name) {
        control.value = 1;
        return true;
      }
      if (control.keywords[1] == name) {
        control.value = 0;
        return true;
      }
    } else {
      for (size_t j = 0; j < control.keywords.size(); ++j) {
        if (control.keywords[j] == name) {
          control.value = static_cast<int>(j);
          return true;
        }
      }
    }
  }
  return false;
}

std::string FuseFrame::SelectionText(bool all) const {
  std::string text;
  for (const FuseControl& control : controls_) {
    std::string keyword;
    if (control.is_check) {
      if (control.value) keyword = control.keywords[0];
      else if (all) keyword = control.keywords[1];
    } else if (control.value >= 0 && control.value < static_cast<int>(control.keywords.size())) {
      keyword = control.keywords[control.value];
    }
    keyword = Trim(keyword);
    if (keyword.empty()) continue;
    if (!text.empty()) text += ", ";
    text += keyword;
  }
  return text;
}

}  // namespace jx::jxw
