// The source editor's options and colour scheme as the settings file keeps them, with the
// five colour presets, the resolution of "none" colours and the one-time migration of the old
// colour keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/ini/jx_ini.h"
#include "ide/editor/jxe_brackets.h"

namespace jx::ide {

// Colours are 0x00BBGGRR; kNoColour means none ("Automatic").
inline constexpr uint32_t kNoColour = 0x1FFFFFFF;

// Colour elements, in order.
enum ColourElement : int {
  kElementFont = 0,
  kElementSelection = 1,
  kElementComments = 2,
  kElementKeywords = 3,
  kElementPreprocessors = 4,
  kElementBraceMatching = 5,
};
inline constexpr int kElementCount = 6;
const char* ElementName(int element);

struct ColourScheme {
  // For each element its foreground then its background.
  std::array<uint32_t, 12> colours{};
  uint32_t Fg(int element) const { return colours[static_cast<size_t>(element * 2)]; }
  uint32_t Bg(int element) const { return colours[static_cast<size_t>(element * 2 + 1)]; }
  // With every none replaced: foregrounds by the Font foreground (else black), backgrounds by
  // the Font background (else white).
  ColourScheme Resolved() const;
  bool operator==(const ColourScheme&) const = default;
};

struct ColourPreset {
  const char* name;
  ColourScheme scheme;
};
inline constexpr int kPresetCount = 5;
const ColourPreset& Preset(int index);

// The ini key of an element's colour: "fg" or "bg" and the name with blanks as "_".
std::string ColourKeyName(int element, bool background);

struct EditorOptions {
  bool vscroll = true;
  bool hscroll = true;
  bool syntax_highlighting = true;
  bool auto_highlight_brackets = true;
  bool auto_indent = true;
  bool wordstar = false;
  bool auto_place_brace = true;
  int tab_size = 3;
  bool real_tabs = false;
  bool left_margin_visible = true;
  bool right_margin_visible = true;
  int left_margin_width = 25;
  int right_margin = 80;
  bool line_numbers = false;
  std::string font_name = "Fixedsys";
  int font_size = 9;
  bool italic = false;
  bool bold = false;
  bool underline = false;
  int colour_preset = 0;
  ColourScheme colours = Preset(0).scheme;

  TabType Tabs() const { return real_tabs ? TabType::kReal : TabType::kFixed; }
  bool operator==(const EditorOptions&) const = default;
};

// Reads every key (the defaults for missing ones). Numbers out of range keep their defaults'
// limits: tab size 1..16, margins 0 or more, font size 1 or more.
EditorOptions LoadEditorOptions(const IniFile& ini);
bool SaveEditorOptions(const EditorOptions& options, IniFile& ini, std::string* error = nullptr);
// Converts the colour keys of an older settings file, once: only when [font] holds "color".
bool MigrateColourKeys(IniFile& ini, std::string* error = nullptr);

}  // namespace jx::ide
