// The main window's commands as Qt actions, made from the IDE's action table: one QAction per
// command with its caption, keys, image and hint, the menus of the menu bar, and the enabled
// states the table's rules give. Every part of the IDE reaches a command by its name and gives
// it its handler with Bind; a command without a handler stays disabled.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ide/shell/jxw_actions.h"

class QAction;
class QKeySequence;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace jx::ide {

class ActionRegistry final : public QObject {
 public:
  // Makes every command of the table as an action of WINDOW (so its keys work anywhere in it).
  explicit ActionRegistry(QMainWindow* window);

  const ActionTable& Table() const { return table_; }
  // The action of a command; nullptr for a name the table does not have.
  QAction* Get(std::string_view name) const;
  QAction* Get(Command command) const { return Get(CommandActionName(command)); }

  // Fills the menu bar: the table's menus in order, with their sub-menus and separators.
  void BuildMenus(QMenuBar* bar);
  // A top-level menu by its caption without '&' ("File"); nullptr before BuildMenus.
  QMenu* Menu(const QString& caption) const;
  // The menu of a command, its sub-menu when it stands in one.
  QMenu* MenuOf(std::string_view name) const;
  QMenu* RecentFilesMenu() const { return recent_files_; }
  QMenu* RecentProjectsMenu() const { return recent_projects_; }

  // Gives command NAME its handler (replacing an earlier one); it then follows its rule.
  void Bind(std::string_view name, std::function<void()> handler);
  bool Bound(std::string_view name) const { return states_.Bound(name); }
  // The state of a command whose owner sets it (rule kSet).
  void SetEnabled(std::string_view name, bool enabled);
  // Enables every command as the rules give for STATE.
  void Apply(const IdeState& state);
  const IdeState& LastState() const { return state_; }

  // Keys of a command, primary first; a key already held by another command is taken from it
  // first, so one key never reaches two commands.
  void SetKeys(std::string_view name, const std::vector<QKeySequence>& keys);
  // The command that holds KEY (empty when none).
  std::string KeyOwner(const QKeySequence& key) const;
  // Every command's keys from the table.
  void ApplyDefaultKeys();
  // The menu text of a command whose name the user chooses (the Tools menu's programmers and
  // tools) in place of the table's caption; it stays through every later change of keys.
  void SetCaption(std::string_view name, const QString& caption);

 private:
  void ShowKeyInMenu(QAction* action, const ActionInfo& info);

  const ActionTable& table_;
  std::vector<QAction*> actions_;  // by the table's action index
  std::map<std::string, QAction*, std::less<>> by_name_;
  std::map<std::string, QString, std::less<>> captions_;  // chosen menu texts by command name
  std::map<QString, QMenu*> menus_;
  std::map<std::string, QMenu*, std::less<>> menu_of_;
  QMenu* recent_files_ = nullptr;
  QMenu* recent_projects_ = nullptr;
  std::vector<std::function<void()>> handlers_;
  ActionStates states_;
  IdeState state_;
};

}  // namespace jx::ide
