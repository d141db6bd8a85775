// The Customize Window dialog's logic: on its Toolbars tab the visibility of toolbars and
// buttons is edited and applied on OK; on its Keyboard tab a command's keys change at once, and
// a key another command holds is refused.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ide/shell/jxw_actions.h"
#include "ide/shell/jxw_toolbars.h"

namespace jx::ide {

class CustomizeLogic {
 public:
  // What the dialog changes outside itself.
  struct Hooks {
    // The visibility of toolbars and buttons now (read when the dialog is shown).
    std::function<std::vector<bool>()> current_shown;
    // Applies the edited visibility (OK) and writes the settings.
    std::function<void(const std::vector<bool>&)> apply_shown;
    // Gives a command (by action index) its keys.
    std::function<void(int, const std::vector<std::string>&)> set_keys;
    // The refusal of a key another command holds.
    std::function<void(const std::string&)> refuse;
  };

  CustomizeLogic(const ActionTable& table, const ToolbarModel& model, const CommandSettings& commands, Hooks hooks);

  // --- Toolbars tab ----------------------------------------------------------------------------
  // The dialog is shown: the edited visibility starts as it is now; the first toolbar is chosen.
  void Show();
  std::vector<std::string> ToolbarNames() const;
  bool ToolbarTicked(int toolbar) const;
  void TickToolbar(int toolbar, bool ticked);
  void SelectToolbar(int toolbar);
  int SelectedToolbar() const { return toolbar_; }
  struct CommandRow {
    std::string caption;  // without '&'
    std::string action;
    bool ticked = false;
  };
  // The chosen toolbar's commands with an image, ticked as their buttons are.
  std::vector<CommandRow> ToolbarCommands() const;
  void TickCommand(int row, bool ticked);
  // The description of a command row: its hint.
  std::string Description(int row) const;
  // Every toolbar and button back to the default table.
  void Reset();
  // OK: applies the edited visibility.
  void Ok();

  // --- Keyboard tab ----------------------------------------------------------------------------
  // The top-level menus.
  std::vector<std::string> Categories() const;
  void SelectCategory(int category);
  // The commands of the chosen menu and its sub-menus (entries beginning with a digit left out).
  std::vector<std::string> Commands() const;
  void SelectCommand(int row);
  int SelectedCommand() const { return command_; }
  // The chosen command's keys, primary first; "(none)" alone without any.
  std::vector<std::string> CurrentKeys() const;
  void SelectKey(int row);
  // A key was pressed in the key field (its text in the settings file's form; empty: none).
  void KeyEntered(const std::string& key);
  bool AssignEnabled() const { return assign_enabled_; }
  bool RemoveEnabled() const { return remove_enabled_; }
  // Assign: the entered key becomes the primary key of a command without keys, else a further
  // one; refused (with a message naming the holder) when another command holds it.
  bool Assign();
  // Remove: the chosen key leaves the command.
  void Remove();
  const std::vector<std::string>& Keys(int action_index) const {
    return commands_.keys[static_cast<size_t>(action_index)];
  }

 private:
  int ButtonItem(int toolbar, const std::string& action) const;

  const ActionTable& table_;
  const ToolbarModel& model_;
  const CommandSettings& commands_;
  Hooks hooks_;
  std::vector<bool> pending_;
  int toolbar_ = 0;
  int category_ = -1;
  std::vector<int> category_actions_;
  int command_ = -1;
  int key_row_ = -1;
  std::string entered_;
  bool assign_enabled_ = false;
  bool remove_enabled_ = false;
};

}  // namespace jx::ide
