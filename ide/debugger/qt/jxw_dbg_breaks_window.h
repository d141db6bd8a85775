// The "Breaks" window: the session's breakpoints as a list ("Break Points:" with Add and Delete),
// a double-click showing a breakpoint's line; it keeps the list in the project file.
#pragma once

#include <QListWidget>
#include <QToolButton>
#include <functional>

#include "ide/debugger/qt/jxw_dbg_dock_window.h"

namespace jx::ide {

class BreaksWindow final : public DebugDockWindow {
 public:
  // ACTIVE_FILE_POS gives the active editor's file and caret line (false: no file).
  BreaksWindow(DebugSession& session, std::function<bool(std::string&, int&)> active_file_pos,
               QWidget* parent = nullptr);

  QListWidget* List() const { return list_; }
  QToolButton* AddButton() const { return add_; }
  QToolButton* DeleteButton() const { return delete_; }

  // Add and Delete act only while halted and idle.
  void EnableButtons(bool enable);
  // The list again from the session's breakpoints.
  void Fill();

  bool DebugStart() override;
  bool LoadSettings(IniFile& ini) override;
  bool SaveSettings(IniFile& ini) override;

 private:
  std::function<bool(std::string&, int&)> active_file_pos_;
  QListWidget* list_;
  QToolButton* add_;
  QToolButton* delete_;
};

}  // namespace jx::ide
