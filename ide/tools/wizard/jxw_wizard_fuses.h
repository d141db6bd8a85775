// The fuse choices of the wizard's General page: the part's configuration options grouped into
// check boxes and drop-down lists, the erased-state preselection and the keyword list the
// #FUSES line is made of. Toolkit-free; the window draws one widget per control.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devicedb/jx_devrec.h"

namespace jx::jxw {

struct FuseItem {
  std::string name;
  uint16_t mask = 0;
  uint16_t value = 0;
  uint8_t config_word = 0;
  uint16_t slot_index = 0;  // slot - 1
};

struct FuseControl {
  bool is_check = true;               // a check box, else a drop-down list
  std::vector<std::string> captions;  // check box: one caption; list: one per item
  std::vector<std::string> keywords;  // check box: checked, unchecked; list: one per item
  int value = 0;                      // check box: 0/1; list: the selected item
};

// "NAME description" lines: the description of NAME, or NAME itself without a line.
class FuseDescriptions {
 public:
  void Load(const std::string& text);
  std::string Describe(std::string_view name) const;

 private:
  std::vector<std::string> lines_;
};

// The options never offered (the watchdog's belong to the Timers page).
bool IsExcludedFuse(std::string_view name);

class FuseFrame {
 public:
  // Rebuilds the controls for a part (families 0, 1 and 3; others get none).
  void Build(const TDeviceRecord& rec, std::string_view name_table, const FuseDescriptions& descriptions);
  // Selects the erased-state options of the part.
  void SetDeviceFuses(const TDeviceRecord& rec, std::string_view name_table);
  // Selects one option by keyword; false when no control has it.
  bool SelectFuse(std::string_view name);
  // The chosen keywords joined with ", " (unchecked boxes only with ALL).
  std::string SelectionText(bool all) const;

  std::vector<FuseControl>& Controls() { return controls_; }
  const std::vector<FuseControl>& Controls() const { return controls_; }

 private:
  std::vector<FuseControl> controls_;
};

// Option name of fuse slot SLOT (1-based), empty for an unused slot.
std::string FuseSlotName(const TDeviceRecord& rec, std::string_view name_table, int slot);
// Configuration words (bytes on PIC18) holding the part's fuses.
int GetConfigWordCount(const TDeviceRecord& rec, std::string_view name_table);
// " NAME NAME ..." of the options of word WORD whose value equals VALUE & mask.
std::string GetDefaultFuseNames(const TDeviceRecord& rec, std::string_view name_table, int word, uint16_t value);

}  // namespace jx::jxw
