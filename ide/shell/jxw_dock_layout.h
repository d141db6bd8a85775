// The rules of the IDE's docking that need no toolkit: where a window dropped on another one
// docks, the numbers and captions of the host windows docking makes, the sizes of the three
// dock panels, and the layout kept in the settings file (each dockable window's place, each
// panel's size and arrangement).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini/jx_ini.h"

namespace jx::ide {

// Sides of a drop.
enum class DockSide : uint8_t { kNone = 0, kTop = 1, kBottom = 2, kLeft = 3, kRight = 4, kCentre = 5 };

struct DockRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const DockRect&) const = default;
};

struct DockDrop {
  DockSide side = DockSide::kNone;
  DockRect preview;  // in the target's client coordinates
};

// The side a window dropped at (X, Y) of a client area WIDTH x HEIGHT docks on, by fifths of
// the area: the left fifth, then the top and right ones, then the bottom one, the middle for a
// tab; with the outline the user sees.
DockDrop DockSideAt(int width, int height, int x, int y);

// The panels along the main window's edges, by the tag the layout keeps.
enum class DockPanel : uint8_t { kLeft = 0, kBottom = 1, kRight = 2 };
std::optional<DockPanel> PanelOfTag(long tag);
const char* PanelName(DockPanel panel);  // "Left", "Bottom", "Right"

// Numbers of host windows: they only grow during a run, and a restore keeps new ones above the
// numbers it used.
class HostCounter {
 public:
  int Next() { return ++value_; }
  void Reserve(int tag) {
    if (value_ < tag) value_ = tag;
  }
  int Value() const { return value_; }

 private:
  int value_ = 1;
};

// A host's caption: the captions of its visible windows other than EXCEPT, in order, joined
// by ", ".
struct DockClientCaption {
  std::string caption;
  bool visible = true;
  const void* id = nullptr;
};
std::string JoinHostCaption(const std::vector<DockClientCaption>& clients, const void* except = nullptr);

// The size a panel opens with: its recorded size, or a quarter of the main window's client
// width (left, right) or height (bottom) when none was recorded.
int PanelOpenSize(DockPanel panel, int recorded, int client_width, int client_height);

// The colour of a caption bar's strip: START + (FINISH - START) * NUM / DEN for each of red,
// green and blue (0xRRGGBB), rounded to nearest.
uint32_t CaptionStripColour(uint32_t start, uint32_t finish, int num, int den);

// The stored place of one dockable window (one section of the settings file).
struct FormDockRecord {
  bool docked = true;
  std::string host;         // "TPanel", "TPageControl", "TConjoinDockHost", "custom"; "0" when floating
  long host_tag = 1;
  long tab_host_tag = -1;   // the panel holding a tab host; -1 when it floats
  int host_left = 200, host_top = 200, host_width = 200, host_height = 200;
  bool host_visible = false;
  int left = 200, top = 200, width = 200, height = 200;
  bool visible = true;
  std::optional<int> orientation;  // written for a window whose parent is a panel; never read
};

// Writes the keys in their order; only those the record's kind of place has.
bool SaveFormDockRecord(IniFile& ini, std::string_view section, const FormDockRecord& record,
                        std::string* error = nullptr);
// Nothing when the section does not exist. Values that are missing or not numbers read as their
// defaults.
std::optional<FormDockRecord> LoadFormDockRecord(const IniFile& ini, std::string_view section);

// One panel's stored size and the state of its arrangement.
struct PanelRecord {
  int width = 200, height = 200;
  std::vector<uint8_t> data;  // empty when missing or malformed
};
bool SavePanelRecord(IniFile& ini, std::string_view section, std::string_view name, const PanelRecord& record,
                     std::string* error = nullptr);
PanelRecord LoadPanelRecord(const IniFile& ini, std::string_view section, std::string_view name);

// Bytes as upper-case hexadecimal digit pairs, and back: a final odd digit is ignored, and a
// pair that is not hexadecimal makes the whole result empty.
std::string DockStreamToHex(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> HexToDockStream(std::string_view text);

}  // namespace jx::ide
