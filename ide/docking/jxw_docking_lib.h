// The docking of the IDE's tool windows on Qt's dock widgets: three panels along the main
// window's left, bottom and right edges (its dock areas), host windows made on the fly (tabbed,
// or side by side), the drop rules that decide where a dragged window goes, the panels that
// open and collapse, and the layout kept in the settings file.
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/ini/jx_ini.h"
#include "ide/shell/jxw_dock_layout.h"

class QDockWidget;
class QMainWindow;
class QRubberBand;
class QSplitter;
class QTabWidget;

namespace jx::ide {

class DockForm;
class TabDockHost;
class ConjoinDockHost;

// Where W stands on the screen, from the place of the window holding it: a window manager
// reports where it put a window a moment later, and the toolkit's mapping to the screen
// follows only that report.
QRect ScreenRectOf(const QWidget* w);

class DockingLib final : public QObject {
 public:
  explicit DockingLib(QMainWindow* main_window);
  ~DockingLib() override;

  QMainWindow* MainWindow() const { return main_; }

  // --- panels ----------------------------------------------------------------------------
  // The panel a window is docked in (not inside a host); nothing when it is not.
  std::optional<DockPanel> PanelOf(const QDockWidget* w) const;
  // The windows docked in a panel (tab hosts count as one), visible ones only when asked.
  std::vector<QDockWidget*> PanelClients(DockPanel panel, bool visible_only) const;
  // Opens or collapses a panel; FORM (may be null) is shown after opening. Collapsing is
  // refused while the panel shows more than one window.
  void ShowDockPanel(DockPanel panel, bool show, QDockWidget* form);
  bool PanelOpen(DockPanel panel) const;
  // The recorded size of each panel (0: none yet).
  int RecordedSize(DockPanel panel) const { return sizes_[static_cast<int>(panel)]; }
  void SetRecordedSize(DockPanel panel, int size) { sizes_[static_cast<int>(panel)] = size; }

  // --- windows ----------------------------------------------------------------------------
  // Brings a dockable window into view wherever it is docked.
  void ShowDockableForm(DockForm* form);
  // Whether a dockable window can be seen now.
  bool IsFormShowing(const DockForm* form) const;
  // Whether the user has W shown: a window on a tab of a tab host counts while its tab is
  // shown, also behind the active tab (the tab widget hides every page but that one).
  bool WindowShown(const QDockWidget* w) const;
  // The host window a form stands in; null when it stands in none.
  TabDockHost* TabHostOf(const QWidget* w) const;
  ConjoinDockHost* ConjoinHostOf(const QWidget* w) const;

  // --- placing windows (what a drop does) --------------------------------------------------
  // A window dropped on the dockable form TARGET at POINT (TARGET's coordinates).
  void DropOnForm(DockForm* target, QDockWidget* client, QPoint point);
  // CLIENT docked with TARGET on SIDE: a tab host holding both at the centre, beside it at the
  // edges (in TARGET's panel, or in a side-by-side host when TARGET floats). CLIENT_SHOWN: the
  // caller took CLIENT out of its place already, and whether it was shown.
  void DockWithForm(DockForm* target, QDockWidget* client, DockSide side, std::optional<bool> client_shown = {});
  // A window dropped on a tab host: it becomes a tab (false when the host refuses it).
  // CLIENT_SHOWN as for DockWithForm.
  bool DropOnTabHost(TabDockHost* host, QDockWidget* client, std::optional<bool> client_shown = {});
  // A window dropped on a side-by-side host, beside the window at POINT (host coordinates).
  bool DropOnConjoinHost(ConjoinDockHost* host, QDockWidget* client, QPoint point,
                         std::optional<bool> client_shown = {});
  // A window dropped on a panel.
  bool DropOnPanel(DockPanel panel, QDockWidget* client);
  // Takes W out of the place it stands in (a host, a panel, floating) without the rules of
  // leaving it; W is left hidden in the main window's keeping. Returns whether it was shown.
  bool Detach(QDockWidget* w);
  // Docks W (taken out of its place first) into a panel on a side of BESIDE, or after the
  // windows there.
  void DockIntoPanel(QDockWidget* w, DockPanel panel, DockSide side = DockSide::kNone, QDockWidget* beside = nullptr,
                     std::optional<bool> visible = std::nullopt);
  // Floats W (taken out of its place first) at a rectangle of the screen.
  void FloatAt(QDockWidget* w, const QRect& rect, std::optional<bool> visible = std::nullopt);
  // Makes a tab host in the main window's keeping with the next number.
  TabDockHost* CreateTabHost();
  ConjoinDockHost* CreateConjoinHost();
  // The open host of each kind with that number (the first made), null when none.
  TabDockHost* FindTabHost(int tag) const;
  ConjoinDockHost* FindConjoinHost(int tag) const;
  HostCounter& TabHostCounter() { return tab_counter_; }
  HostCounter& ConjoinHostCounter() { return conjoin_counter_; }

  // --- dragging ----------------------------------------------------------------------------
  struct DropTarget {
    enum Kind { kNothing, kForm, kTabHost, kConjoinHost, kPanel } kind = kNothing;
    QDockWidget* widget = nullptr;
    DockPanel panel = DockPanel::kLeft;
    QPoint local;   // the drop point in the target's coordinates
    QRect preview;  // the outline the user sees, on the screen
  };
  // Where a window dragged to GLOBAL would go.
  DropTarget TargetAt(QPoint global, QDockWidget* dragged) const;
  // A drag of W by its caption: started with the press point, followed, ended by a drop.
  void BeginDrag(QDockWidget* w, QPoint global_press);
  void DragTo(QPoint global);
  void EndDrag(QPoint global);
  bool Dragging() const { return drag_ != nullptr; }
  // Where W floats when dropped at GLOBAL, held at GRAB_OFFSET, on no place to dock: the outline
  // a drag shows there.
  QRect FloatRect(const QDockWidget* w, QPoint global, QPoint grab_offset) const;
  // Drops W at GLOBAL as a drag released there would.
  void DropAt(QDockWidget* w, QPoint global, QPoint grab_offset = QPoint(10, 6));

  // --- what a window leaving its place does -------------------------------------------------
  // W is about to leave its tab host, side-by-side host or panel for NEW_PLACE (null: floating).
  void Undock(QDockWidget* w, QWidget* new_place);
  // A dockable form's close: captions, hosts and panels follow; the form is hidden, never freed.
  void FormClosed(QDockWidget* form);

  // --- the layout in the settings file ------------------------------------------------------
  // Around a restore of the whole layout: floating windows are shown only at its end, and not
  // before the main window is shown. Shown, hidden and shown again while the panels' arrangement
  // was reloaded, one could stay unmapped under a window manager while the toolkit took it for
  // shown.
  void BeginRestore();
  void EndRestore();
  void SaveFormDock(IniFile& ini, DockForm* form, const std::string& section);
  bool LoadFormDock(const IniFile& ini, DockForm* form, const std::string& section);
  void SaveDockSites(IniFile& ini, const std::string& section);
  void LoadDockSites(const IniFile& ini, const std::string& section);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TabDockHost;
  friend class ConjoinDockHost;
  Qt::DockWidgetArea AreaOf(DockPanel panel) const;
  // Whether W stands anywhere yet (a host, a panel, floating).
  bool HasPlace(const QDockWidget* w) const;
  // Forgets a host that is going away.
  void TakeOut(QDockWidget* host);
  // A closed floating HOST with one window left lets that window float where it stood; a host
  // with one window or none goes. REMOVE takes a window out of the host (true: it was shown).
  void CloseFloatingHost(QDockWidget* host, const std::vector<QDockWidget*>& clients,
                         const std::function<bool(QDockWidget*)>& remove);
  void PostClose(QDockWidget* host);
  int PanelExtent(DockPanel panel) const;
  void SetVerticalCaption(QDockWidget* w, bool vertical);
  // Shows or hides W; during a restore a floating window waits for its end.
  void SetShown(QDockWidget* w, bool shown);
  // Puts W, just floated and shown at AT, back there when the window manager's first report
  // (within a second) has it elsewhere.
  void HoldPlace(QDockWidget* w, const QRect& at);
  // Shows W; a floating window shown anew keeps its place.
  void ShowAgain(QDockWidget* w);
  // Shows the floating windows a restore left for its end.
  void ShowPending();

  QMainWindow* main_;
  int sizes_[3] = {0, 0, 0};
  bool collapsed_[3] = {true, true, true};
  HostCounter tab_counter_, conjoin_counter_;
  std::vector<QPointer<QDockWidget>> hosts_;
  QPointer<QDockWidget> drag_;
  QPoint drag_offset_;
  QRubberBand* band_ = nullptr;
  struct HeldPlace {
    QPointer<QDockWidget> window;
    QRect at;
    QDeadlineTimer deadline;
  };
  std::vector<HeldPlace> held_;
  bool restoring_ = false;
  std::vector<QPointer<QDockWidget>> pending_;  // floating windows to show when a restore ends
};

}  // namespace jx::ide
