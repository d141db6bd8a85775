// The dockable form around a debug window: it carries the window wherever the user docks it (a
// page of the Debug form, a tab host, a panel, floating), keeps a page of the Debug form as a
// place of its own in the stored layout, and has the window refresh itself when it comes into
// view while the target is halted.
#pragma once

#include "ide/debugger/qt/jxw_dbg_dock_window.h"
#include "ide/docking/jxw_dock_form.h"

class QTabWidget;

namespace jx::ide {

class DebugWindowDock final : public DockForm {
 public:
  // The number the stored layout gives the Debug form's pages as a place.
  static constexpr int kPagesTag = 500;

  // WINDOW, captioned CAPTION, is kept under NAME (its key in the stored layout) and has PAGES
  // (the Debug form's page control, shown by SHOW_HOME) for its own place.
  DebugWindowDock(DebugDockWindow* window, const QString& name, const QString& caption, QTabWidget* pages,
                  std::function<void()> show_home, DockingLib* lib, QWidget* parent);

  DebugDockWindow* Window() const { return window_; }
  // Whether the window stands in the Debug form's pages.
  bool InPages() const;
  // Docks the window into the Debug form's pages as the last page (taken out of its place).
  void DockIntoPages(bool visible);

  bool ShowInPageControl() override;
  int CustomSiteTag() const override;
  bool LoadCustomDock(int top, int left, int height, int width, int tag, bool visible) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetPageShown(bool shown);

  DebugDockWindow* window_;
  QTabWidget* pages_;
  std::function<void()> show_home_;
};

}  // namespace jx::ide
