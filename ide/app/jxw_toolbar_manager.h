// The main window's toolbars built from its menus, and every command's keys, bound to the
// toolbar model: building, showing and hiding toolbars and buttons, where they stand, and what
// the settings file keeps of them.
#pragma once

#include <QObject>
#include <map>
#include <string>
#include <vector>

#include "common/ini/jx_ini.h"
#include "ide/shell/jxw_toolbars.h"

class QAction;
class QKeySequence;
class QMainWindow;
class QToolBar;

namespace jx::ide {

class ActionRegistry;

// The toolkit's reading of a key text ("Ctrl+Shift+F5"), in the form the settings file keeps.
std::optional<std::string> ParseKeyText(std::string_view text);

class ToolbarManager final : public QObject {
 public:
  // COMPILER_TOOLBAR is the compiler list's toolbar, which serves as "Compiler-Select".
  ToolbarManager(QMainWindow* window, ActionRegistry& actions, QToolBar* compiler_toolbar);

  // --- keys ------------------------------------------------------------------------------------
  // Reads every command's keys and on-toolbar flag from the settings file and gives the
  // commands their keys.
  void LoadShortcuts(const IniFile& ini);
  bool SaveShortcuts(IniFile& ini, std::string* error = nullptr) const;
  const CommandSettings& Commands() const { return commands_; }
  // The command holding KEY other than EXCEPT (-1: none).
  int KeyHolder(const std::string& key, int except = -1) const { return jx::ide::KeyHolder(commands_, key, except); }
  // Sets a command's keys (primary first) and gives them to its action.
  void SetCommandKeys(int action_index, const std::vector<std::string>& keys);

  // --- toolbars --------------------------------------------------------------------------------
  // Builds a toolbar per menu, restores what the settings file keeps of them (or lays them out
  // as they are at first).
  void BuildToolbars(const IniFile& ini);
  bool Built() const { return !bars_.empty(); }
  bool SaveToolbars(IniFile& ini, std::string* error = nullptr) const;
  ToolbarModel& Model() { return model_; }
  QToolBar* Toolbar(const std::string& name) const;
  const std::vector<QToolBar*>& Toolbars() const { return bars_; }

  bool IsToolbarVisible(const std::string& name) const;
  void SetToolbarVisible(bool show, const std::string& name);
  // Holds a toolbar's size while many of its commands change.
  void LockToolbarSize(const std::string& name, bool lock);
  // Enables or disables every button of group GROUP. The buttons are built without a group
  // number, so only group 0 would reach them, and the IDE switches groups 1 to 7 only.
  void SetToolbarGroupEnabled(int group, bool enabled);
  // Shows every toolbar and button as the model has them; hides a toolbar with no button shown.
  void AdjustToolbars();
  // The arrangement toolbars get with nothing stored.
  void DefaultLayout();
  // Rows that no longer fit the window (more toolbars shown) wrap, in their order.
  void Reflow();

 private:
  void Fill(int toolbar);
  void PlaceRows(const std::vector<std::vector<int>>& rows);
  void FloatToolbar(QToolBar* bar, const QRect& rect);
  ToolbarPlace PlaceOf(QToolBar* bar) const;

  QMainWindow* window_;
  ActionRegistry& actions_;
  QToolBar* compiler_toolbar_;
  ToolbarModel model_;
  CommandSettings commands_;
  std::vector<QToolBar*> bars_;                    // by model toolbar index
  std::vector<std::vector<QAction*>> separators_;  // by toolbar, by entry (null for buttons)
};

}  // namespace jx::ide
