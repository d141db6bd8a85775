// The base of every dockable tool window of the IDE (the Output pane, the debugger's form and
// its windows), and the caption bar that docked and floating windows are dragged by.
#pragma once

#include <QDockWidget>
#include <QPoint>
#include <functional>

namespace jx::ide {

class DockingLib;

// The bar across the top of a window (down its left side in the bottom panel): the caption on
// a gradient, and a close button at its end. Dragging it moves the window to another place.
class DockCaptionBar final : public QWidget {
 public:
  DockCaptionBar(QDockWidget* dock, DockingLib* lib);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool Vertical() const;
  // The close button's square, in the bar's coordinates.
  QRect CloseRect() const;
  // The thickness of the bar.
  int Thickness() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QDockWidget* dock_;
  DockingLib* lib_;
  QPoint press_;
  bool pressed_ = false;
  bool dragging_ = false;
  bool close_pressed_ = false;
};

class DockForm : public QDockWidget {
 public:
  // Every dockable window is made through this constructor: it is dragged by its caption bar
  // and can take other windows dropped on it.
  DockForm(const QString& caption, DockingLib* lib, QWidget* parent);

  // When set, a window dropped on this form is docked into the form itself (DefaultDock) and
  // none of the host-building rules apply.
  bool default_docking = false;
  DockingLib* docking_lib = nullptr;
  // Fired when the form is shown (sender: the form) and when the tab holding it becomes the
  // active tab of a tab host (sender: the host's tab widget).
  std::function<void(QObject* sender)> on_dock_form_show;

  // Whether a tab host whose active tab holds this form refuses CLIENT.
  virtual bool RefuseDock(QDockWidget* client);
  // Shows the form when it is a page of a tab widget (a tab host's, or one of a form's own such
  // as the debugger form's): the form is shown and its tab made active; false for any other
  // place.
  virtual bool ShowInPageControl();
  // A place of the form's own choosing (docked, but in no panel and no host) is kept in the
  // layout as "custom" with this number of the site it stands in; the base gives 0.
  virtual int CustomSiteTag() const;
  // Restores a place the layout records as "custom", with the site number CustomSiteTag gave;
  // the base restores nothing.
  virtual bool LoadCustomDock(int top, int left, int height, int width, int tag, bool visible);
  // For default_docking forms: docks CLIENT, already taken out of its place and hidden, into
  // the form itself; false when it does not (the client then floats where it was).
  virtual bool DefaultDock(QDockWidget* client);

  // The caption bar the form shows when docked in a panel, in a side-by-side host or floating.
  DockCaptionBar* CaptionBar() const { return caption_; }
  // Shows or hides the caption bar (hidden inside a tab host, whose tabs show the caption).
  void SetCaptionShown(bool shown);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  DockCaptionBar* caption_;
  QWidget* no_caption_;
};

}  // namespace jx::ide
