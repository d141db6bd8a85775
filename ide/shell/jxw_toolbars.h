// The IDE's toolbars and keyboard shortcuts as the user arranges them: one toolbar per menu
// with a button for each of its commands that has an image, which toolbars and buttons are
// shown, where the toolbars stand, and every command's keys; all of it kept in the settings
// file. The Customize Window dialog and the main window bind this model.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini/jx_ini.h"
#include "ide/shell/jxw_actions.h"

namespace jx::ide {

// The toolbars in the order they are built (and listed in the Customize dialog).
inline constexpr std::array<const char*, 9> kToolbarNames = {"General", "Project", "Edit", "Compiler-Select", "Compile",
                                                             "View",    "Tools",   "Debug", "Help"};

// The name a toolbar or button is kept under in the settings file: "File" for a leading
// "General".
std::string StoredToolbarName(std::string_view name);
// Whether a toolbar or button ("Edit", "General Open", "File Open") is shown by default.
bool DefaultShown(std::string_view name);
// The menu a toolbar holds the commands of ("File" for "General"); empty for "Compiler-Select".
std::string ToolbarMenu(std::string_view toolbar);

struct ToolbarEntry {
  bool separator = false;
  std::string action;  // the command (empty for a separator)
  std::string name;    // toolbar, blank, caption without '&' (empty for a separator)
};

struct ToolbarDef {
  std::string name;
  std::vector<ToolbarEntry> entries;  // in menu order, separators tidied
};

// No separator at either end and never two side by side (of two, the first goes).
void TidySeparators(std::vector<ToolbarEntry>& entries);

// Which entries a toolbar shows for the buttons' visibility: the visible buttons, and a
// separator exactly when a visible button stands before it (back to the start or the previous
// separator) and another anywhere after it.
std::vector<bool> EntriesShown(const std::vector<ToolbarEntry>& entries, const std::vector<bool>& button_shown);

// Every toolbar and button, with the visibility of each.
class ToolbarModel {
 public:
  struct Item {
    std::string name;  // "Edit" or "Edit Copy"
    int toolbar = 0;
    int entry = -1;  // -1: the toolbar itself
  };

  // Builds one toolbar per name of kToolbarNames from its menu in the table: a button for each
  // command that HAS_IMAGE says has an image, and the menu's separators.
  void Build(const ActionTable& table, const std::function<bool(const ActionInfo&)>& has_image);

  const std::vector<ToolbarDef>& Toolbars() const { return toolbars_; }
  int ToolbarIndex(std::string_view name) const;
  // The registry, sorted by name without letter case.
  const std::vector<Item>& Items() const { return items_; }
  std::optional<int> Find(std::string_view name) const;

  bool Shown(int item) const { return shown_[static_cast<size_t>(item)]; }
  void SetShown(int item, bool shown) { shown_[static_cast<size_t>(item)] = shown; }
  bool Shown(std::string_view name) const;
  void SetShown(std::string_view name, bool shown);
  const std::vector<bool>& AllShown() const { return shown_; }
  void SetAllShown(const std::vector<bool>& shown);
  // Every item as the default table has it.
  std::vector<bool> DefaultVisibility() const;
  // The visibility of toolbar T's buttons, by entry (separators false).
  std::vector<bool> ButtonsShown(int toolbar) const;

  // "Toolbar" keys of every toolbar and button: a key that is missing or not a number keeps the
  // default table's value.
  void LoadVisibility(const IniFile& ini);
  bool SaveVisibility(IniFile& ini, std::string* error = nullptr) const;

 private:
  std::vector<ToolbarDef> toolbars_;
  std::vector<Item> items_;
  std::vector<bool> shown_;
};

// Where a toolbar stands: in the toolbar area, or floating at a rectangle of the screen.
struct ToolbarPlace {
  bool docked = true;
  int left = 0, top = 0, height = 0, width = 0;
};
// The stored place of TOOLBAR; nothing when the section has no usable place for it (missing,
// "keep", or damaged values), so it stays where building put it.
std::optional<ToolbarPlace> ReadToolbarPlace(const IniFile& ini, std::string_view toolbar);
bool WriteToolbarPlace(IniFile& ini, std::string_view toolbar, const ToolbarPlace& place, std::string* error = nullptr);
inline constexpr const char* kToolbarPositionSection = "Toolbar Position";

// The rows of docked toolbars from their places: rows by top, each row by left. Returns the
// toolbar indexes row by row.
std::vector<std::vector<int>> ToolbarRows(const std::vector<std::pair<int, ToolbarPlace>>& places);

// The default arrangement: in creation order, "Edit" starts a new row, any other toolbar goes to
// a new row when it would reach the area's width - 75; sizes are the toolbars' own.
std::vector<ToolbarPlace> DefaultToolbarLayout(const std::vector<std::string>& names,
                                               const std::vector<std::pair<int, int>>& sizes, int area_width);

// --- keyboard shortcuts --------------------------------------------------------------------

// A key text in the form the settings file keeps ("Ctrl+Shift+F5"), or nothing for a text that
// names no key. The program passes its toolkit's parser.
using KeyParser = std::function<std::optional<std::string>(std::string_view)>;

// The key the settings file keeps a command under: its category, a blank and its caption
// without '&'.
std::string CommandSettingsKey(const ActionInfo& action);
// The stored text of a command's keys: the primary key, then each further key preceded by the
// two characters backslash and t.
std::string JoinShortcutText(const std::vector<std::string>& keys);
std::vector<std::string> SplitShortcutText(std::string_view text);

// Every command's keys and on-toolbar flag (bit 0x200 of its tag), by action index.
struct CommandSettings {
  std::vector<std::vector<std::string>> keys;
  std::vector<bool> on_toolbar;
};

// The table's keys and flags. A key two commands are given stays with the first in the action
// list.
CommandSettings DefaultCommandSettings(const ActionTable& table, const KeyParser& parse);
// The "Shortcuts" and "Toolbar" keys of every menu command. A missing or damaged entry keeps the
// command's default; an empty one means no key. A key the file gives two commands stays with the
// first; a stored key wins over another command's default key.
CommandSettings LoadCommandSettings(const IniFile& ini, const ActionTable& table, const KeyParser& parse);
bool SaveCommandSettings(IniFile& ini, const ActionTable& table, const CommandSettings& settings,
                         std::string* error = nullptr);

// The command of SETTINGS that holds KEY, other than EXCEPT (-1 when none).
int KeyHolder(const CommandSettings& settings, const std::string& key, int except = -1);

}  // namespace jx::ide
