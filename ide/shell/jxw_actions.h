// The table of every command of the IDE's main window: its name, the menu it stands in, its
// caption, default keys, tag, image and the rule that enables it. Menus, toolbars, the
// Customize dialog, the settings file and the tests all read this one table; the widgets only
// bind it. A command whose feature is not there yet has no handler and stays disabled until
// that feature binds one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/shell/jxw_views.h"

namespace jx::ide {

// Bit 0x200 of a tag marks a command that is on a toolbar by default; the low bits hold the
// command's group number.
inline constexpr uint32_t kTagOnToolbar = 0x200;

// When a bound command is enabled (beside a running compile, below).
enum class EnableRule : uint8_t {
  kAlways,      // always
  kPages,       // there are pages
  kEditorPage,  // the active page is an editor
  kPaste,       // the active page is an editor that is not read-only and the clipboard holds text
  kSelection,   // the active page has a selection
  kGotoLine,    // there are pages and the active page is not a hex viewer
  kIndent,      // a selection on an editor page that is not read-only
  kSet,         // set by the code that owns the command; the table gives the state at start
  kDebugging,   // a debugging session has the program's debug file and the active page is an editor
};

// Flags of a command row.
enum ActionFlag : uint16_t {
  kCheckable = 0x01,       // shows a check mark
  kToolbarOnly = 0x02,     // on its menu's toolbar and in Customize, not shown in the menu
  kPopupOnly = 0x04,       // an entry of the editor's pop-up menu, not in the menu bar
  kHiddenAtStart = 0x08,   // hidden until its owner shows it
  kDuringCompile = 0x10,   // stays enabled while a compile runs (help, toolbars, the Output pane)
  kEnabledAtStart = 0x20,  // for EnableRule::kSet: enabled at start
};

enum class RowKind : uint8_t {
  kMenu,            // a top-level menu of the menu bar
  kSubmenu,         // opens a sub-menu; the rows up to the matching kEnd stand in it
  kEnd,             // ends a sub-menu
  kSeparator,
  kAction,
  kRecentFiles,     // the recent-file list (menu entries made at run time)
  kRecentProjects,  // the recent-project list
};

// One row of the menu bar as built: menus, sub-menus, separators and commands in menu order.
// The commands' order is the action list order (the first of two commands given one key
// keeps it).
struct ActionRow {
  RowKind kind = RowKind::kAction;
  const char* name = "";     // the command's name ("ActionFileNew"); empty for other rows
  const char* caption = "";  // with '&' before the access key
  const char* keys = "";     // default keys, primary first, separated by '|' ("Ctrl+F4|Shift+F11")
  uint32_t tag = 0;
  EnableRule rule = EnableRule::kAlways;
  uint16_t flags = 0;
  const char* image = nullptr;  // the image's name; nullptr: none (no toolbar button)
  const char* hint = "";
  const char* menu_key = nullptr;  // key text the menu shows instead of the primary key
};

// A command of the table with what its place in the menu gives it.
struct ActionInfo {
  const ActionRow* row = nullptr;
  std::string name;
  std::string category;  // the caption, without '&', of the menu or sub-menu it stands in
  std::string menu;      // the caption, without '&', of its top-level menu
  std::string caption;   // with '&'
  std::string plain_caption;  // without '&'
  std::vector<std::string> keys;  // default keys, primary first
  int index = 0;         // position in the action list
  uint32_t tag = 0;
  bool HasImage() const { return row->image != nullptr; }
};

// The caption without '&' ("&&" stands for one '&').
std::string StripAmpersand(std::string_view caption);

// The whole table in menu order.
const std::vector<ActionRow>& ActionRows();

// The commands of the table, indexed by name.
class ActionTable {
 public:
  ActionTable();
  static const ActionTable& Get();

  const std::vector<ActionInfo>& Actions() const { return actions_; }
  const ActionInfo* Find(std::string_view name) const;
  // Top-level menu captions (without '&') in menu-bar order.
  const std::vector<std::string>& Menus() const { return menus_; }

 private:
  std::vector<ActionInfo> actions_;
  std::map<std::string, int, std::less<>> index_;
  std::vector<std::string> menus_;
};

// The command behind each of the logic's Command values.
const char* CommandActionName(Command command);

// What the enabled rules look at.
struct IdeState {
  int page_count = 0;
  bool active_editor = false;     // the active page is an editor
  bool active_read_only = false;  // ... that is read-only
  bool active_hex = false;        // the active page is a hex viewer
  bool selection = false;         // the active page has a selection
  bool clipboard_text = false;
  bool compiling = false;
  bool debugging = false;         // the debugger is loaded
  bool debug_program = false;     // ... and its session has read the program's debug file
};

bool RuleHolds(EnableRule rule, const IdeState& state);

// The enabled state of every command: its rule, the state its owner set, whether a handler is
// bound, and a running compile.
class ActionStates {
 public:
  explicit ActionStates(const ActionTable& table = ActionTable::Get());

  void SetBound(std::string_view name, bool bound);
  bool Bound(std::string_view name) const;
  // For commands of rule kSet.
  void SetEnabled(std::string_view name, bool enabled);
  bool Enabled(std::string_view name, const IdeState& state) const;
  bool Enabled(const ActionInfo& action, const IdeState& state) const;

 private:
  const ActionTable& table_;
  std::vector<bool> bound_;
  std::vector<bool> set_;
};

}  // namespace jx::ide
