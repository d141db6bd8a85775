// The base of every debug window: the contract through which the Debug form starts, stops,
// refreshes and saves it, and the refresh it asks for itself when it comes into view while the
// target is halted (posted, so it runs after the page change has finished).
#pragma once

#include <QWidget>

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

 protected:
  DebugSession& session_;
  int refreshes_ = 0;
};

}  // namespace jx::ide
