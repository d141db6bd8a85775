/*
 * Wraps a debug window in a dock form that can also stand as a page of the Debug form. Hiding or
 * closing a page makes only its tab invisible, so the form keeps its index and InPages stays true.
 * CustomSiteTag reports such a page to the stored layout by its tag, and LoadCustomDock, which
 * accepts no other tag, puts it back.
 */
#include "ide/debugger/qt/jxw_dbg_window_dock.h"

#include <utility>

#include <QCloseEvent>
#include <QTabWidget>

#include "ide/docking/jxw_docking_lib.h"

namespace jx::ide {

DebugWindowDock::DebugWindowDock(DebugDockWindow* window, const QString& name, const QString& caption,
                                 QTabWidget* pages, std::function<void()> show_home, DockingLib* lib, QWidget* parent)
    : DockForm(caption, lib, parent), window_(window), pages_(pages), show_home_(std::move(show_home)) {
  setObjectName(name);
  setWidget(window);
  window->SetDock(this);
  // Brought into view (shown, or its tab made the active one) while halted, it refreshes.
  on_dock_form_show = [window](QObject*) { window->RequestRefresh(); };
}

bool DebugWindowDock::InPages() const { return pages_->indexOf(const_cast<DebugWindowDock*>(this)) >= 0; }

void DebugWindowDock::SetPageShown(bool shown) {
  const int index = pages_->indexOf(this);
  if (index >= 0) pages_->setTabVisible(index, shown);
}

void DebugWindowDock::DockIntoPages(bool visible) {
  if (!InPages()) {
    if (docking_lib) {
      // The form leaves its present docking place first, since addTab then gives it a new parent.
      docking_lib->Undock(this, pages_);
      docking_lib->Detach(this);
    }
    pages_->addTab(this, windowTitle());
  }
  SetPageShown(visible);
  // A page behind another one stays hidden here; the tab widget shows it when its tab is chosen.
  setVisible(visible && pages_->currentWidget() == this);
}

bool DebugWindowDock::ShowInPageControl() {
  if (!InPages()) return false;
  if (show_home_) show_home_();
  SetPageShown(true);
  pages_->setCurrentWidget(this);
  show();
  return true;
}

int DebugWindowDock::CustomSiteTag() const { return InPages() ? kPagesTag : 0; }

bool DebugWindowDock::LoadCustomDock(int, int, int, int, int tag, bool visible) {
  if (tag != kPagesTag) return false;
  DockIntoPages(visible);
  return true;
}

void DebugWindowDock::closeEvent(QCloseEvent* event) {
  DockForm::closeEvent(event);
  // A page's widget is shown again whenever its tab becomes the active one: the tab goes too.
  if (event->isAccepted()) SetPageShown(false);
}

}  // namespace jx::ide
