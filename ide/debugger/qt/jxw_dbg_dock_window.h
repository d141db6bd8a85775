// The base of every debug window: the contract through which the Debug form starts, stops,
// refreshes and saves it, and the refresh it asks for itself when it comes into view while the
// target is halted (posted, so it runs after the page change has finished). The Debug form puts
// each window in a dockable form of its own (DebugWindowDock), which docks where the user drops it.
#pragma once

#include <QWidget>

class QDockWidget;

#include "ide/debugger/jxw_dbg_session.h"

namespace jx::ide {

class DebugDockWindow : public QWidget, public DebugWindow {
 public:
  DebugDockWindow(DebugSession& session, const QString& caption, QWidget* parent = nullptr);

  // Enables the window and every control in it.
  bool DebugStart() override;
  // Disables them.
  bool DebugStop() override;
  bool ShownForRefresh() const override;
  // When the target is halted, a refresh runs once the events in hand are done.
  void RequestRefresh();
  void EnableControls(bool on);
  int RefreshCount() const { return refreshes_; }
  // The dockable form that carries the window (null until the Debug form gives it one).
  QDockWidget* Dock() const { return dock_; }
  void SetDock(QDockWidget* dock) { dock_ = dock; }

 protected:
  DebugSession& session_;
  int refreshes_ = 0;

 private:
  QDockWidget* dock_ = nullptr;
  bool refresh_posted_ = false;
};

}  // namespace jx::ide
