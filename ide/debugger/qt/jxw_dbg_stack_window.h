// The "Stack" window: the call stack of the halted target, one line an item; a double-click
// shows the source of the line's function.
#pragma once

#include <QListWidget>

#include "ide/debugger/qt/jxw_dbg_dock_window.h"

namespace jx::ide {

class StackWindow final : public DebugDockWindow {
 public:
  explicit StackWindow(DebugSession& session, QWidget* parent = nullptr);

  QListWidget* List() const { return list_; }
  void Refresh() override;
  // The double-click on item ROW.
  void ShowSourceOf(int row);

 private:
  QListWidget* list_;
};

}  // namespace jx::ide
