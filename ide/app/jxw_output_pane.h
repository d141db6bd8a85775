// The dockable Output pane: the compiler's messages on the tab "Compiler" and the hits of the
// last search on the tab "Find".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ide/docking/jxw_dock_form.h"

class QListWidget;
class QTabBar;
class QStackedWidget;

namespace jx::ide {

class OutputPane final : public DockForm {
 public:
  OutputPane(DockingLib* docking, QWidget* parent);

  void SetErrorLines(const std::vector<std::string>& lines, int selected);
  // 0: compiler messages, 1: find results.
  void SelectTab(int tab);
  int SelectedTab() const;
  QListWidget* ErrorList() const { return errors_; }
  QListWidget* FindResults() const { return hits_; }

  // A message line was double-clicked (or "Find Source Line" chosen).
  std::function<void(int)> on_jump;
  // "Help on this message" was chosen for a line.
  std::function<void(int)> on_help;

 private:
  QTabBar* tabs_;
  QStackedWidget* stack_;
  QListWidget* errors_;
  QListWidget* hits_;
};

}  // namespace jx::ide
