/*
 * Moves the editor options between an ini file and an EditorOptions value, and holds the preset
 * table and element names behind them. Loading clamps the numbers and falls back to the Default
 * preset colour by colour; saving writes the same keys between one BeginUpdate and EndUpdate.
 * ColourKeyName builds the colour keys for loading, saving and migration, so the three agree on
 * names. MigrateColourKeys has to run before LoadEditorOptions on an older file, since loading
 * reads only the new colour keys.
 */
#include "ide/editor/jxe_options.h"

#include <algorithm>

namespace jx::ide {

namespace {

constexpr uint32_t N = kNoColour;

// Each row holds foreground then background for the elements in enum order. In Ocean the Font pair
// 0xFF0000, 0xFFFF00 is blue on aqua, and the N in the Comments pair leaves that background to
// Resolved. The row number is what clrspeed stores, so reordering rows would change the preset an
// existing file names.
const ColourPreset kPresets[kPresetCount] = {
    {"Default", {{0x000000, 0xFFFFFF, 0xFFFFFF, 0x800000, 0x808080, N, 0xFF0000, N, 0x008000, N, N, 0x00FF00}}},
    {"Classic", {{0x00FFFF, 0x800000, 0x800000, 0xC0C0C0, 0xC0C0C0, N, 0xFFFFFF, N, 0x00FF00, N, 0x000000, 0xFF00FF}}},
    {"Twilight", {{0xFFFFFF, 0x000000, 0x800000, 0xC0C0C0, 0xC0C0C0, N, 0xFFFF00, N, 0x00FFFF, N, 0x000000, 0x00FF00}}},
    {"Ocean", {{0xFF0000, 0xFFFF00, 0xFFFF00, 0xFF0000, 0x808000, N, 0x000000, N, 0x008000, N, 0xFFFF00, 0x800080}}},
    {"Visual Studio (TM)", {{0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000, 0x008000, N, 0xFF0000, N, 0xFF0000, N, N, 0x00FF00}}},
};

// ColourKeyName turns these names into ini keys as well, so renaming one here would orphan the
// colours already saved under the old key.
const char* kElementNames[kElementCount] = {"Font", "Selection", "Comments", "Keywords", "Preprocessors",
                                            "Brace matching"};

// The limits are applied while the number is still a long, so the cast to int cannot change it.
int Clamp(long value, int low, int high) { return static_cast<int>(std::clamp<long>(value, low, high)); }

}  // namespace

// The index is not checked: it must lie between 0 and kElementCount - 1.
const char* ElementName(int element) { return kElementNames[element]; }

// An index outside the table gives the nearest row: 9 yields row 4 and -1 yields row 0.
const ColourPreset& Preset(int index) { return kPresets[std::clamp(index, 0, kPresetCount - 1)]; }

ColourScheme ColourScheme::Resolved() const {
  ColourScheme r = *this;
  // Both Font colours are settled before the loop, so no element can inherit a none from Font.
  uint32_t font_fg = Fg(kElementFont) == kNoColour ? 0x000000 : Fg(kElementFont);
  uint32_t font_bg = Bg(kElementFont) == kNoColour ? 0xFFFFFF : Bg(kElementFont);
  for (int e = 0; e < kElementCount; ++e) {
    uint32_t& fg = r.colours[static_cast<size_t>(e * 2)];
    uint32_t& bg = r.colours[static_cast<size_t>(e * 2 + 1)];
    if (fg == kNoColour) fg = font_fg;
    if (bg == kNoColour) bg = font_bg;
  }
  return r;
}

std::string ColourKeyName(int element, bool background) {
  // The blank is replaced to keep the key one word: the background of "Brace matching" becomes
  // bgBrace_matching.
  std::string name = kElementNames[element];
  std::replace(name.begin(), name.end(), ' ', '_');
  return (background ? "bg" : "fg") + name;
}

EditorOptions LoadEditorOptions(const IniFile& ini) {
  EditorOptions o;
  // Two section names look alike: the tab size sits in editoroptions, the settings read through e
  // in editoptions. The defaults passed below repeat the initialisers of EditorOptions, and both
  // must match for a missing file to load as a default EditorOptions.
  const char* e = "editoptions";
  o.vscroll = ini.ReadBool(e, "vscroll", true);
  o.hscroll = ini.ReadBool(e, "hscroll", true);
  o.syntax_highlighting = ini.ReadBool(e, "syntaxhighlighting", true);
  o.auto_highlight_brackets = ini.ReadBool(e, "autohighlightbrackets", true);
  o.auto_indent = ini.ReadBool(e, "autoindent", true);
  o.wordstar = ini.ReadBool(e, "wordstar", false);
  o.auto_place_brace = ini.ReadBool(e, "autoposcruely", true);
  // A tab size that is no number, or out of reach, would make indentation collapse.
  o.tab_size = Clamp(ini.ReadInteger("editoroptions", "tabsize", 3), 1, 16);
  o.real_tabs = ini.ReadBool(e, "realtabs", false);
  o.left_margin_visible = ini.ReadBool(e, "lmarginvisible", true);
  o.right_margin_visible = ini.ReadBool(e, "rmarginvisible", true);
  o.left_margin_width = Clamp(ini.ReadInteger(e, "lmarginwidth", 25), 0, 1000);
  o.right_margin = Clamp(ini.ReadInteger(e, "rmarginwidth", 80), 0, 10000);
  o.line_numbers = ini.ReadBool(e, "linenumvisible", false);
  o.font_name = ini.ReadString("font", "name", "Fixedsys");
  o.font_size = Clamp(ini.ReadInteger("font", "size", 9), 1, 500);
  o.italic = ini.ReadBool("font", "italic", false);
  o.bold = ini.ReadBool("font", "bold", false);
  o.underline = ini.ReadBool("font", "underline", false);
  // The preset number only records the choice; the colours come from their own keys. A missing
  // colour key falls back to Preset(0), whatever number is read here.
  o.colour_preset = Clamp(ini.ReadInteger(e, "clrspeed", 0), 0, kPresetCount - 1);
  for (int el = 0; el < kElementCount; ++el) {
    for (int bg = 0; bg < 2; ++bg) {
      size_t i = static_cast<size_t>(el * 2 + bg);
      // A colour with the top bit set is stored as a negative number, and the cast brings it back:
      // -2147483633 becomes 0x8000000F.
      o.colours.colours[i] = static_cast<uint32_t>(
          ini.ReadInteger("colors", ColourKeyName(el, bg == 1), static_cast<long>(Preset(0).scheme.colours[i])));
    }
  }
  return o;
}

bool SaveEditorOptions(const EditorOptions& o, IniFile& ini, std::string* error) {
  const char* e = "editoptions";
  // Every key goes into the file in one write of it: a failure or a kill on the way leaves the
  // options as they were, never some old and some new.
  ini.BeginUpdate();
  // The chain stops at the first write that fails, so no later call can replace the message in
  // error.
  bool ok = ini.WriteBool(e, "vscroll", o.vscroll, error) && ini.WriteBool(e, "hscroll", o.hscroll, error) &&
            ini.WriteBool(e, "syntaxhighlighting", o.syntax_highlighting, error) &&
            ini.WriteBool(e, "autohighlightbrackets", o.auto_highlight_brackets, error) &&
            ini.WriteBool(e, "autoindent", o.auto_indent, error) && ini.WriteBool(e, "wordstar", o.wordstar, error) &&
            ini.WriteBool(e, "autoposcruely", o.auto_place_brace, error) &&
            ini.WriteInteger("editoroptions", "tabsize", o.tab_size, error) &&
            ini.WriteBool(e, "realtabs", o.real_tabs, error) &&
            ini.WriteBool(e, "lmarginvisible", o.left_margin_visible, error) &&
            ini.WriteBool(e, "rmarginvisible", o.right_margin_visible, error) &&
            ini.WriteInteger(e, "lmarginwidth", o.left_margin_width, error) &&
            ini.WriteInteger(e, "rmarginwidth", o.right_margin, error) &&
            ini.WriteBool(e, "linenumvisible", o.line_numbers, error) &&
            ini.WriteString("font", "name", o.font_name, error) && ini.WriteInteger("font", "size", o.font_size, error) &&
            ini.WriteBool("font", "italic", o.italic, error) && ini.WriteBool("font", "bold", o.bold, error) &&
            ini.WriteBool("font", "underline", o.underline, error) &&
            ini.WriteInteger(e, "clrspeed", o.colour_preset, error);
  for (int el = 0; ok && el < kElementCount; ++el)
    for (int bg = 0; ok && bg < 2; ++bg)
      // Written as the signed 32-bit number the settings file has always held.
      ok = ini.WriteInteger("colors", ColourKeyName(el, bg == 1),
                            static_cast<int32_t>(o.colours.colours[static_cast<size_t>(el * 2 + bg)]), error);
  if (!ok) {
    // A value the file cannot keep: nothing is written.
    ini.TakeUpdate();
    return false;
  }
  return ini.EndUpdate(error);
}

bool MigrateColourKeys(IniFile& ini, std::string* error) {
  // The [font] color key marks an unconverted file. It is the first key moved and deleted, so a
  // second run returns here; having nothing to convert counts as success.
  if (!ini.ValueExists("font", "color")) return true;
  struct Move {
    const char* section;
    const char* key;
    int element;
    bool value_is_background;  // where the old value goes
    bool other_is_none;        // the other half becomes none
  };
  // Font has an old key for each half, so neither of its rows sets the other half to none. The
  // other elements had a single key: selection becomes bgSelection, and fgSelection is written as
  // none.
  const Move moves[] = {
      {"font", "color", kElementFont, false, false},
      {"colors", "background", kElementFont, true, false},
      {"colors", "selection", kElementSelection, true, true},
      {"colors", "comments", kElementComments, false, true},
      {"colors", "keywords", kElementKeywords, false, true},
      {"colors", "preproc", kElementPreprocessors, false, true},
      {"colors", "bracematch", kElementBraceMatching, true, true},
  };
  // The keys are moved in one write of the file: the old key is never gone before its new one
  // is there.
  ini.BeginUpdate();
  bool ok = true;
  for (const Move& m : moves) {
    // An absent old key is skipped without writing its new ones, so LoadEditorOptions later uses
    // the Default preset for them.
    if (!ok || !ini.ValueExists(m.section, m.key)) continue;
    // The key is known to exist, so the 0 applies only when its text is no number.
    long value = ini.ReadInteger(m.section, m.key, 0);
    ok = ini.WriteInteger("colors", ColourKeyName(m.element, m.value_is_background), value, error);
    if (ok && m.other_is_none)
      ok = ini.WriteInteger("colors", ColourKeyName(m.element, !m.value_is_background), kNoColour, error);
    ok = ok && ini.DeleteKey(m.section, m.key, error);
  }
  if (!ok) {
    ini.TakeUpdate();
    return false;
  }
  return ini.EndUpdate(error);
}

}  // namespace jx::ide
