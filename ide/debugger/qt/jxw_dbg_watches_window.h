// The "Watches" window: a table of watch expressions evaluated at every halt, with the watch
// dialog to add and edit them.
#pragma once

#include <QMenu>
#include <QTableWidget>
#include <QToolButton>
#include <functional>

#include "ide/debugger/jxw_dbg_watches.h"
#include "ide/debugger/qt/jxw_dbg_dock_window.h"
#include "ide/debugger/qt/jxw_dbg_watch_dialog.h"

namespace jx::ide {

class WatchesWindow final : public DebugDockWindow {
 public:
  WatchesWindow(DebugSession& session, QWidget* parent = nullptr);

  void Refresh() override;
  bool DebugStart() override;
  bool DebugStop() override;
  bool LoadSettings(IniFile& ini) override;
  bool SaveSettings(IniFile& ini) override;

  void EvaluateAll();
  void AddWatch();
  void EditWatch();
  void AddWatchExpression(const std::string& text);
  void DeleteActiveWatch();
  void DeleteAllWatches();
  void EnableButtons(bool on);

  const WatchList& Watches() const { return list_; }
  QTableWidget* Table() const { return table_; }
  QToolButton* AddButton() const { return add_; }
  QToolButton* DeleteButton() const { return sub_; }
  // Runs the dialog (modal by default; tests answer it): true for OK.
  std::function<bool(WatchDialog&)> run_dialog;

 private:
  void ShowList();
  void CellChanged(int row, int column);
  void PrepareDialog(WatchDialog& dialog, bool edit);
  void ContextMenu(const QPoint& pos);

  WatchList list_;
  QTableWidget* table_;
  QToolButton* add_;
  QToolButton* sub_;
  QMenu* menu_;
  QAction* edit_action_;
  QAction* delete_action_;
  QAction* copy_expression_;
  QAction* copy_value_;
  bool filling_ = false;
};

}  // namespace jx::ide
