#include "ide/debugger/qt/jxw_dbg_dock_window.h"

#include <QDockWidget>
#include <QMetaObject>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>

namespace jx::ide {

DebugDockWindow::DebugDockWindow(DebugSession& session, const QString& caption, QWidget* parent)
    : QWidget(parent), session_(session) {
  setWindowTitle(caption);
}

void DebugDockWindow::EnableControls(bool on) {
  for (QWidget* child : findChildren<QWidget*>()) child->setEnabled(on);
  setEnabled(on);
}

bool DebugDockWindow::DebugStart() {
  EnableControls(true);
  return true;
}

bool DebugDockWindow::DebugStop() {
  EnableControls(false);
  return true;
}

bool DebugDockWindow::ShownForRefresh() const {
  if (!isVisible()) return false;
  // Docked in a page control, only the window of the active page counts.
  const QWidget* page = dock_ ? static_cast<const QWidget*>(dock_) : this;
  if (auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget())) return stack->currentWidget() == page;
  return true;
}

void DebugDockWindow::RequestRefresh() {
  // Its page coming to the front and its form being shown ask once between them.
  if (!session_.IsHalted() || refresh_posted_) return;
  refresh_posted_ = true;
  QPointer<DebugDockWindow> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        self->refresh_posted_ = false;
        if (!self->session_.IsDebuggerLoaded() || !self->session_.IsHalted()) return;
        ++self->refreshes_;
        self->Refresh();
      },
      Qt::QueuedConnection);
}

}  // namespace jx::ide
