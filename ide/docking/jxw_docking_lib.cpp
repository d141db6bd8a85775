/*
 * Moves dockable windows between the main window's panels, tab hosts, side-by-side hosts and
 * floating places, and stores and restores those places in the settings file. A drag runs through
 * BeginDrag, DragTo and EndDrag; DropAt then asks TargetAt what lies under the cursor and calls
 * the matching drop method. Leaving a place takes two steps in a fixed order: Undock tidies up the
 * old host or panel while the window still stands in it, then Detach takes the window out and
 * tells whether it was shown, so the new place can show it alike. Panel sizes and collapsed flags,
 * indexed by the panel's number, are shared by showing, undocking, resizing and loading. Floating
 * windows also pass through held_, which defends their position, and pending_, which delays their
 * showing during a restore.
 */
#include "ide/docking/jxw_docking_lib.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QMainWindow>
#include <QRubberBand>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "ide/docking/jxw_dock_form.h"
#include "ide/docking/jxw_dock_hosts.h"

namespace jx::ide {

namespace {

// How near the edge of the docking region a window must be dropped to dock into that panel.
constexpr int kEdgeBand = 24;

QRect ToQRect(const DockRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// With the flag true a form or a tab host passes, with false a form alone; a side-by-side host
// passes in neither case. So a dragged tab host can go into a panel but not become a tab of
// another host.
bool Accepts(bool form_or_tab_host_only, QDockWidget* dragged) {
  const bool form = dynamic_cast<DockForm*>(dragged) != nullptr;
  const bool tab_host = dynamic_cast<TabDockHost*>(dragged) != nullptr;
  return form_or_tab_host_only ? form || tab_host : form;
}

// A rectangle of the screen that can be seen: one too far off every screen is moved back onto
// the nearest one (a layout written on a larger desktop).
QRect OnScreen(QRect r) {
  // The size is limited before the centre is taken, so a record with an empty size still gives a
  // window that can be found: 0 by 0 becomes 40 by 30.
  r.setWidth(std::clamp(r.width(), 40, 4000));
  r.setHeight(std::clamp(r.height(), 30, 4000));
  QScreen* screen = QGuiApplication::screenAt(r.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return r;
  // This area spans the whole virtual desktop the screen belongs to, so a window reaching over two
  // monitors is left alone.
  const QRect area = screen->availableVirtualGeometry();
  // The rectangle is shrunk by 20 at the sides and 10 at top and bottom, so a mere sliver on the
  // screen does not count. On an area from 0 to 1919, a window 300 wide at 1905 shrinks to start
  // at 1925, which is outside, and is moved to 1919 - 300 = 1619.
  if (area.intersects(r.adjusted(20, 10, -20, -10))) return r;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow; a window larger than the area lands at its left or top edge.
  r.moveTo(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() - r.width())),
           std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() - r.height())));
  return r;
}

}  // namespace

DockingLib::DockingLib(QMainWindow* main_window) : QObject(main_window), main_(main_window) {
  // Tabs are the tab hosts' business: the main window only places windows side by side.
  main_->setDockOptions(QMainWindow::AllowNestedDocks);
  // The outline has no parent, so it is a window of its own and can be drawn outside the main
  // window; the destructor must therefore delete it.
  band_ = new QRubberBand(QRubberBand::Rectangle);
  band_->setObjectName("dockOutline");
  // The outline lies under the cursor during a drag and must not take the mouse events that steer
  // it.
  band_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

DockingLib::~DockingLib() { delete band_; }

Qt::DockWidgetArea DockingLib::AreaOf(DockPanel panel) const {
  switch (panel) {
    case DockPanel::kLeft: return Qt::LeftDockWidgetArea;
    case DockPanel::kBottom: return Qt::BottomDockWidgetArea;
    case DockPanel::kRight: return Qt::RightDockWidgetArea;
  }
  return Qt::NoDockWidgetArea;
}

// Nothing is returned for null, for a window inside a host (its parent is not the main window) and
// for the top area. The floating test has to come before the area is asked for, because a floating
// window still has an area in the main window's layout: FloatAt gives it the right one.
std::optional<DockPanel> DockingLib::PanelOf(const QDockWidget* w) const {
  if (!w || w->parentWidget() != main_ || w->isFloating()) return std::nullopt;
  switch (main_->dockWidgetArea(const_cast<QDockWidget*>(w))) {
    case Qt::LeftDockWidgetArea: return DockPanel::kLeft;
    case Qt::BottomDockWidgetArea: return DockPanel::kBottom;
    case Qt::RightDockWidgetArea: return DockPanel::kRight;
    default: return std::nullopt;
  }
}

// Direct children only, so a host counts as one window and its clients are not listed. The order
// is that of the children, not of their positions on the screen.
std::vector<QDockWidget*> DockingLib::PanelClients(DockPanel panel, bool visible_only) const {
  std::vector<QDockWidget*> out;
  for (QDockWidget* w : main_->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
    if (PanelOf(w) != panel) continue;
    if (visible_only && w->isHidden()) continue;
    out.push_back(w);
  }
  return out;
}

// The width of a side panel or the height of the bottom one, taken from its largest shown window.
// It is 0 when nothing is shown, and callers that remember sizes skip that value so the last real
// size survives.
int DockingLib::PanelExtent(DockPanel panel) const {
  int extent = 0;
  for (QDockWidget* w : PanelClients(panel, true))
    extent = std::max(extent, panel == DockPanel::kBottom ? w->height() : w->width());
  return extent;
}

bool DockingLib::PanelOpen(DockPanel panel) const { return !PanelClients(panel, true).empty(); }

void DockingLib::SetVerticalCaption(QDockWidget* w, bool vertical) {
  // Works on a copy of the present features, so whether the window can be closed, moved or floated
  // stays as it was.
  QDockWidget::DockWidgetFeatures f = w->features();
  f.setFlag(QDockWidget::DockWidgetVerticalTitleBar, vertical);
  if (f != w->features()) w->setFeatures(f);
}

// Opens PANEL at its remembered size, showing FORM if given, or closes it. A request to close is
// ignored while two or more windows are shown there, so callers may ask for it whenever one window
// goes away.
void DockingLib::ShowDockPanel(DockPanel panel, bool show, QDockWidget* form) {
  const int p = static_cast<int>(panel);
  std::vector<QDockWidget*> visible = PanelClients(panel, true);
  if (!show && visible.size() > 1) return;
  if (show) {
    const QSize client = main_->size();
    const int size = PanelOpenSize(panel, sizes_[p], client.width(), client.height());
    // A size of 0 means none is remembered yet; the computed one is kept for the next opening.
    if (sizes_[p] == 0) sizes_[p] = size;
    collapsed_[p] = false;
    if (form) form->show();
    // Read again, because showing FORM may just have added it to the shown windows.
    visible = PanelClients(panel, true);
    if (!visible.empty()) {
      QList<QDockWidget*> docks(visible.begin(), visible.end());
      // The same size goes to each window: resizeDocks is given the direction across the panel, in
      // which they share one extent.
      QList<int> sizes(docks.size(), size);
      main_->resizeDocks(docks, sizes, panel == DockPanel::kBottom ? Qt::Vertical : Qt::Horizontal);
    }
    return;
  }
  // Measured before the windows are hidden, since PanelExtent counts shown ones alone.
  const int extent = PanelExtent(panel);
  if (extent > 0) sizes_[p] = extent;
  collapsed_[p] = true;
  for (QDockWidget* w : visible) w->hide();
}

// The entries of hosts_ turn null when a host is destroyed; the cast of a null pointer gives null,
// so dead entries are passed over.
TabDockHost* DockingLib::TabHostOf(const QWidget* w) const {
  for (const QPointer<QDockWidget>& h : hosts_)
    if (auto* tab = dynamic_cast<TabDockHost*>(h.data()); tab && tab->HasClient(static_cast<const QDockWidget*>(w)))
      return tab;
  return nullptr;
}

ConjoinDockHost* DockingLib::ConjoinHostOf(const QWidget* w) const {
  for (const QPointer<QDockWidget>& h : hosts_)
    if (auto* c = dynamic_cast<ConjoinDockHost*>(h.data()); c && c->HasClient(static_cast<const QDockWidget*>(w)))
      return c;
  return nullptr;
}

// Position and size on the screen, without the window frame, which is what setGeometry takes.
// Callers that move a window ask for this before Detach, because afterwards it no longer stands in
// its old place.
QRect ScreenRectOf(const QWidget* w) {
  const QWidget* top = w->window();
  return QRect(top->geometry().topLeft() + w->mapTo(top, QPoint(0, 0)), w->size());
}

// Shows W and, if it was hidden and floating, holds it at its old position, since the window
// manager may place a newly mapped window elsewhere. The geometry is read before show for that
// reason.
void DockingLib::ShowAgain(QDockWidget* w) {
  const bool mapped_anew = w->isHidden() && w->isFloating();
  const QRect at = w->geometry();
  w->show();
  if (mapped_anew) HoldPlace(w, at);
}

// Brings FORM into view wherever it stands, opening what holds it first: a tab host and its panel,
// a hidden side-by-side host, or a closed panel. The remaining cases, such as a form in a host or
// panel that is already open, reach the end, where the form itself is shown.
void DockingLib::ShowDockableForm(DockForm* form) {
  if (TabDockHost* host = TabHostOf(form)) {
    ShowAgain(host);
    // The host may stand in a closed panel; opening the panel through ShowDockPanel also gives it
    // back its size.
    if (std::optional<DockPanel> panel = PanelOf(host)) ShowDockPanel(*panel, true, host);
    host->ShowClient(form);
    host->UpdateCaption();
    return;
  }
  if (ConjoinDockHost* host = ConjoinHostOf(form)) {
    if (host->isHidden()) {
      ShowAgain(host);
      form->show();
      host->UpdateCaption();
      return;
    }
  } else if (std::optional<DockPanel> panel = PanelOf(form); panel && !PanelOpen(*panel)) {
    ShowDockPanel(*panel, true, form);
    return;
  }
  // A form that is a page of some tab widget is shown by activating its tab; otherwise it is shown
  // as a window, and raised if it floats so it does not stay behind others.
  if (!form->ShowInPageControl()) {
    ShowAgain(form);
    if (form->isFloating()) form->raise();
  }
}

// Whether the user has W open, even if it is behind another tab or its host is hidden.
// SaveFormDock stores this answer, so a form behind the active tab is not restored as closed.
bool DockingLib::WindowShown(const QDockWidget* w) const {
  if (TabDockHost* host = TabHostOf(w)) return host->ClientShown(w);
  return !w->isHidden();
}

// Stricter than WindowShown: a page behind the active tab gives false, because the tab widget
// hides it, and so does a form in a hidden host. These tests read the windows' own hidden flags,
// so they do not depend on the main window being on the screen.
bool DockingLib::IsFormShowing(const DockForm* form) const {
  if (TabDockHost* host = TabHostOf(form)) return !host->isHidden() && !form->isHidden();
  if (ConjoinDockHost* host = ConjoinHostOf(form)) return !host->isHidden() && !form->isHidden();
  if (PanelOf(form)) return !form->isHidden() && !collapsed_[static_cast<int>(*PanelOf(form))];
  if (form->isFloating()) return !form->isHidden();
  // A place of the form's own choosing: the form and everything it stands in are shown.
  return form->isVisible();
}

// --- placing windows ---------------------------------------------------------------------------

bool DockingLib::Detach(QDockWidget* w) {
  // RemoveClient reports whether the window was shown and leaves it hidden as a child of the main
  // window; the steps below bring a window without a host to the same state.
  if (TabDockHost* host = TabHostOf(w)) return host->RemoveClient(w);
  if (ConjoinDockHost* host = ConjoinHostOf(w)) return host->RemoveClient(w);
  // Read first, because removeDockWidget hides the window.
  const bool visible = !w->isHidden();
  // A window with another parent stands at a place of a form's own choosing, so it is not in the
  // main window's layout and is taken over by a change of parent.
  if (w->parentWidget() == main_) main_->removeDockWidget(w);
  else w->setParent(main_);
  w->hide();
  return visible;
}

// Puts W into PANEL on SIDE of BESIDE. Without VISIBLE the window keeps the state Detach reports.
// A caller that has already detached W must pass VISIBLE, since the second Detach would find it
// hidden and report false.
void DockingLib::DockIntoPanel(QDockWidget* w, DockPanel panel, DockSide side, QDockWidget* beside,
                               std::optional<bool> visible) {
  const bool show = visible.has_value() ? *visible : Detach(w);
  if (visible.has_value()) Detach(w);
  const Qt::DockWidgetArea area = AreaOf(panel);
  // Left and right put windows next to each other, top and bottom above each other. For other
  // sides the panel decides: a row in the bottom panel, a column in the side ones.
  const bool across = side == DockSide::kLeft || side == DockSide::kRight;
  const bool along = side == DockSide::kTop || side == DockSide::kBottom;
  const Qt::Orientation orientation = across ? Qt::Horizontal
                                      : along ? Qt::Vertical
                                      : panel == DockPanel::kBottom ? Qt::Horizontal
                                                                    : Qt::Vertical;
  SetVerticalCaption(w, panel == DockPanel::kBottom);
  if (!beside) {
    // Beside the window at the far end of that side of the panel.
    std::vector<QDockWidget*> there = PanelClients(panel, true);
    if (!there.empty() && (side == DockSide::kLeft || side == DockSide::kTop)) {
      // Finds the leftmost window for the left side and the topmost for the top side. The right
      // and bottom sides need no search, as addDockWidget below puts the window after those
      // already there.
      beside = *std::min_element(there.begin(), there.end(), [across](QDockWidget* a, QDockWidget* b) {
        return across ? a->x() < b->x() : a->y() < b->y();
      });
    }
  }
  // BESIDE counts only if it stands in this very panel; otherwise W is added to the panel's area
  // as a whole.
  if (beside && PanelOf(beside) == panel) {
    main_->splitDockWidget(beside, w, orientation);
    // Qt puts the new window after the other one: for the left and top sides they change places.
    if (side == DockSide::kLeft || side == DockSide::kTop) main_->splitDockWidget(w, beside, orientation);
  } else {
    main_->addDockWidget(area, w, orientation);
  }
  // A window that floated comes back into the main window only once it is in its layout.
  if (w->isFloating()) w->setFloating(false);
  w->setVisible(show);
  // The filter is what lets eventFilter record the panel's size when W is resized. Installing it
  // again on a window that has it does not make events arrive twice.
  w->installEventFilter(this);
}

// Floats W at RECT, in screen coordinates. VISIBLE follows the same rule as in DockIntoPanel: it
// must be given when W is already detached.
void DockingLib::FloatAt(QDockWidget* w, const QRect& rect, std::optional<bool> visible) {
  const bool show = visible.has_value() ? *visible : Detach(w);
  if (visible.has_value()) Detach(w);
  SetVerticalCaption(w, false);
  // The window joins the main window's layout before it floats. The right area is nominal here, as
  // PanelOf gives no panel for a floating window.
  main_->addDockWidget(Qt::RightDockWidgetArea, w);
  w->setFloating(true);
  const QRect at = OnScreen(rect);
  // Set after floating, since before that the rectangle would not be read as a place on the
  // screen.
  w->setGeometry(at);
  SetShown(w, show);
  // SetShown may have put the window off until the restore ends. In that case ShowPending holds
  // the place, so the time limit starts when the window really appears.
  if (!w->isHidden()) HoldPlace(w, at);
}

// Remembers for one second where W belongs; eventFilter puts it back if the window system moves it
// in that time. Entries of destroyed windows and an older one for W are dropped first, so a window
// has at most one.
void DockingLib::HoldPlace(QDockWidget* w, const QRect& at) {
  std::erase_if(held_, [w](const HeldPlace& h) { return !h.window || h.window == w; });
  held_.push_back({w, at, QDeadlineTimer(1000)});
  w->installEventFilter(this);
}

void DockingLib::SetShown(QDockWidget* w, bool shown) {
  // An earlier request is dropped first, so the last call counts: shown and then hidden during a
  // restore leaves nothing waiting.
  std::erase_if(pending_, [w](const QPointer<QDockWidget>& p) { return p == w; });
  // A floating window is queued during a restore instead of being shown; docked ones are shown at
  // once.
  if (restoring_ && shown && w->isFloating()) {
    w->hide();
    pending_.push_back(w);
    return;
  }
  w->setVisible(shown);
}

// From here until EndRestore, SetShown queues floating windows.
void DockingLib::BeginRestore() { restoring_ = true; }

void DockingLib::EndRestore() {
  // Cleared before anything else, because the handler of the main window's Show event shows the
  // waiting windows only when no restore is running.
  restoring_ = false;
  // A window manager keeps a floating window over the main window only when it knows the main
  // window by the time it maps the floating one: before the main window is shown they wait.
  if (!main_->isVisible()) {
    // The panels' arrangement shows the floating windows it holds as it reloads.
    for (QDockWidget* w : main_->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!w->isFloating() || w->isHidden()) continue;
      w->hide();
      // A window SetShown has already queued is not added twice.
      if (std::find(pending_.begin(), pending_.end(), w) == pending_.end()) pending_.push_back(w);
    }
    // The main window's Show event takes over from here: eventFilter then calls ShowPending.
    main_->installEventFilter(this);
    return;
  }
  ShowPending();
}

void DockingLib::ShowPending() {
  for (const QPointer<QDockWidget>& w : pending_) {
    // Since it was queued a window may have been destroyed, docked or shown by other means; such
    // entries are skipped.
    if (!w || !w->isFloating() || !w->isHidden()) continue;
    const QRect at = w->geometry();
    w->show();
    HoldPlace(w, at);
  }
  pending_.clear();
}

// Makes an empty, hidden host that stands in no area until the caller places it. The next number
// goes into its page tag and its object name, so number 3 gives "TabDockHost3"; saveState and
// restoreState tell windows apart by that name. The form tag stays 0 until LoadFormDock sets it.
TabDockHost* DockingLib::CreateTabHost() {
  auto* host = new TabDockHost(this, main_);
  const int number = tab_counter_.Next();
  host->SetPageTag(number);
  host->setObjectName(QString("TabDockHost%1").arg(number));
  host->hide();
  hosts_.push_back(host);
  return host;
}

ConjoinDockHost* DockingLib::CreateConjoinHost() {
  auto* host = new ConjoinDockHost(this, main_);
  const int number = conjoin_counter_.Next();
  host->SetTag(number);
  host->setObjectName(QString("ConjoinDockHost%1").arg(number));
  host->hide();
  hosts_.push_back(host);
  return host;
}

// Compares the form tag, not the page tag. A host made by a drag may have page tag 3, but it is
// not taken for the host stored under 3.
TabDockHost* DockingLib::FindTabHost(int tag) const {
  for (const QPointer<QDockWidget>& h : hosts_)
    if (auto* tab = dynamic_cast<TabDockHost*>(h.data()); tab && tab->FormTag() == tag) return tab;
  return nullptr;
}

// Side-by-side hosts have a single tag, so here a host made by a drag can match as well.
ConjoinDockHost* DockingLib::FindConjoinHost(int tag) const {
  for (const QPointer<QDockWidget>& h : hosts_)
    if (auto* c = dynamic_cast<ConjoinDockHost*>(h.data()); c && c->Tag() == tag) return c;
  return nullptr;
}

// Makes the docking code forget HOST and takes it out of the layout without deleting it; callers
// do that with deleteLater. From this point TabHostOf and ConjoinHostOf no longer find it.
void DockingLib::TakeOut(QDockWidget* host) {
  std::erase_if(hosts_, [host](const QPointer<QDockWidget>& h) { return h.isNull() || h.data() == host; });
  if (host->parentWidget() == main_) main_->removeDockWidget(host);
}

// Dissolves a host that has become needless. With two or more windows nothing happens here, with
// one that window floats where it stood, and with none the host just goes. Closed windows count
// too, because they still have their place in the host.
void DockingLib::CloseFloatingHost(QDockWidget* host, const std::vector<QDockWidget*>& clients,
                                   const std::function<bool(QDockWidget*)>& remove) {
  if (clients.size() > 1) return;
  if (clients.size() == 1) {
    QDockWidget* last = clients.front();
    // Taken while the window is still in the host; REMOVE changes its parent.
    const QRect at = ScreenRectOf(last);
    const bool visible = remove(last);
    FloatAt(last, at, visible);
  }
  TakeOut(host);
  host->deleteLater();
}

// Closes HOST on the next turn of the event loop. Undock calls this while the moving window is
// still inside, and the host's closeEvent counts its clients, so an immediate close would find one
// too many. The guard covers a host destroyed in the meantime.
void DockingLib::PostClose(QDockWidget* host) {
  QPointer<QDockWidget> guard(host);
  // After the move that started it has finished.
  QTimer::singleShot(0, this, [guard] {
    if (guard) guard->close();
  });
}

// Handles a drop of CLIENT on TARGET, with POINT in the target's coordinates. A form with
// default_docking is offered the window first, then the host it stands in; what neither takes is
// docked by the side it was dropped on, or floats where it was.
void DockingLib::DropOnForm(DockForm* target, QDockWidget* client, QPoint point) {
  if (client == target) return;
  std::optional<bool> client_shown;
  if (target->default_docking) {
    // The form takes the windows that are its own pages; they leave their place as for any
    // other drop.
    const QRect was = ScreenRectOf(client);
    TabDockHost* tab_host = TabHostOf(target);
    ConjoinDockHost* conjoin_host = ConjoinHostOf(target);
    Undock(client, target);
    // DefaultDock expects a window already taken out, so whether it showed is kept here and handed
    // on to the later steps, which must not detach it again.
    client_shown = Detach(client);
    if (target->DefaultDock(client)) return;
    // The form stands in a host: any other window goes to the host, as a drop there would.
    if (tab_host && DropOnTabHost(tab_host, client, client_shown)) return;
    if (conjoin_host && DropOnConjoinHost(conjoin_host, client, conjoin_host->mapFrom(target, point), client_shown))
      return;
    if (tab_host || conjoin_host) {
      FloatAt(client, was, *client_shown);
      return;
    }
    // Any other window goes with the form as it would with any dockable form: as a tab at the
    // centre, beside it at the edges. One that cannot dock with a form floats where it was.
    if (!dynamic_cast<DockForm*>(client) && !dynamic_cast<TabDockHost*>(client)) {
      FloatAt(client, was, *client_shown);
      return;
    }
  }
  if (!dynamic_cast<DockForm*>(client) && !dynamic_cast<TabDockHost*>(client)) return;
  // The side is measured on the form's content, without its caption bar. TargetAt does the same
  // for the outline, and the two must agree or the window would land elsewhere than shown.
  QWidget* area = target->widget() ? target->widget() : target;
  const QPoint in_area = area == target ? point : area->mapFrom(target, point);
  const DockSide side = DockSideAt(area->width(), area->height(), in_area.x(), in_area.y()).side;
  DockWithForm(target, client, side, client_shown);
}

// Joins CLIENT with TARGET. Outside a panel the centre makes a floating tab host and any other
// side a floating side-by-side host, both at the target's place. In a panel the centre makes a tab
// host there, while another side docks CLIENT into the panel without a host.
void DockingLib::DockWithForm(DockForm* target, QDockWidget* client, DockSide side, std::optional<bool> client_shown) {
  // CLIENT's own place is left first, unless the caller did that (and knows whether it showed).
  auto take_client = [&] { return client_shown ? *client_shown : Detach(client); };
  // Taken before TARGET is detached, as the new host is to cover the same spot.
  const QRect target_rect = ScreenRectOf(target);
  std::optional<DockPanel> panel = PanelOf(target);
  if (!panel) {
    if (side == DockSide::kCentre) {
      TabDockHost* host = CreateTabHost();
      Undock(client, host);
      Undock(target, host);
      const bool target_shown = Detach(target);
      const bool shown = take_client();
      FloatAt(host, target_rect, true);
      host->AddClient(target, target_shown);
      if (auto* tabs = dynamic_cast<TabDockHost*>(client)) {
        // Clients gives a list of its own, so taking windows out of the tabs does not disturb the
        // loop.
        for (QDockWidget* w : tabs->Clients()) {
          Undock(w, host);
          // RemoveClient runs before AddClient because it is its argument, so the window has left
          // the old tabs by the time it joins the new ones.
          host->AddClient(w, tabs->RemoveClient(w));
        }
      } else {
        host->AddClient(client, shown);
      }
      host->UpdateCaption();
    } else {
      ConjoinDockHost* host = CreateConjoinHost();
      Undock(client, host);
      Undock(target, host);
      const bool target_shown = Detach(target);
      const bool shown = take_client();
      FloatAt(host, target_rect, true);
      host->AddClient(target, target_shown, 0, nullptr);
      // The side goes over as a number, which AddClient reads as 1 top, 2 bottom, 3 left and 4
      // right.
      host->AddClient(client, shown, static_cast<int>(side), target);
      host->UpdateCaption();
    }
    return;
  }
  if (side == DockSide::kCentre) {
    TabDockHost* host = CreateTabHost();
    Undock(client, host);
    // The new host is docked beside TARGET while that is still in the panel; once TARGET is
    // detached there would be nothing to mark the spot.
    DockIntoPanel(host, *panel, DockSide::kRight, target, true);
    Undock(target, host);
    const bool target_shown = Detach(target);
    host->AddClient(target, target_shown);
    if (auto* tabs = dynamic_cast<TabDockHost*>(client)) {
      // One at a time, always the first that is left.
      while (!tabs->Clients().empty()) {
        QDockWidget* w = tabs->Clients().front();
        Undock(w, host);
        host->AddClient(w, tabs->RemoveClient(w));
      }
    } else {
      host->AddClient(client, take_client());
    }
    host->UpdateCaption();
    return;
  }
  // TARGET is not passed on as BESIDE, so DockIntoPanel goes by the panel's ends: a drop on the
  // left edge of the middle window of three lands at the far left.
  Undock(client, main_);
  if (client_shown) DockIntoPanel(client, *panel, side, nullptr, *client_shown);
  else DockIntoPanel(client, *panel, side, nullptr);
  // CLIENT is the one window shown, so the panel was closed or empty and is opened at its
  // remembered size.
  if (PanelClients(*panel, true).size() == 1) ShowDockPanel(*panel, true, nullptr);
}

// Adds CLIENT as the active tab. When the host refuses it, false is returned before anything has
// moved, so DropOnForm can still float the window. CLIENT_SHOWN is given when the caller has
// already detached it.
bool DockingLib::DropOnTabHost(TabDockHost* host, QDockWidget* client, std::optional<bool> client_shown) {
  if (!host->CanDock(client)) return false;
  if (!client_shown) {
    Undock(client, host);
    client_shown = Detach(client);
  }
  host->AddClient(client, *client_shown);
  host->Pages()->setCurrentWidget(client);
  host->UpdateCaption();
  return true;
}

// Puts CLIENT next to the window at POINT, in host coordinates. Tab hosts and windows already here
// are refused with nothing moved.
bool DockingLib::DropOnConjoinHost(ConjoinDockHost* host, QDockWidget* client, QPoint point,
                                   std::optional<bool> client_shown) {
  if (!dynamic_cast<DockForm*>(client) || host->HasClient(client)) return false;
  QDockWidget* beside = host->ClientAt(point);
  // Stays 0 when no window lies under the point, which AddClient takes as after the rest.
  int side = 0;
  if (beside) {
    const QPoint local = beside->mapFrom(host, point);
    side = static_cast<int>(DockSideAt(beside->width(), beside->height(), local.x(), local.y()).side);
    // This host has no tabs to stack windows in, so a drop on the centre of a window goes to its
    // right.
    if (side == static_cast<int>(DockSide::kCentre)) side = static_cast<int>(DockSide::kRight);
  }
  if (!client_shown) {
    Undock(client, host);
    client_shown = Detach(client);
  }
  host->AddClient(client, *client_shown, side, beside);
  host->UpdateCaption();
  return true;
}

// Takes a form or a tab host. With no side given it joins the row of the bottom panel or the
// column of a side panel.
bool DockingLib::DropOnPanel(DockPanel panel, QDockWidget* client) {
  if (!Accepts(true, client)) return false;
  Undock(client, main_);
  DockIntoPanel(client, panel, DockSide::kNone, nullptr);
  if (PanelClients(panel, true).size() == 1) ShowDockPanel(panel, true, nullptr);
  return true;
}

// Prepares the place W is about to leave and must run before Detach, while W can still be found
// there. It does not move W. NEW_PLACE is compared with the old host, so a window that stays in
// the same host does not close it.
void DockingLib::Undock(QDockWidget* w, QWidget* new_place) {
  if (TabDockHost* host = TabHostOf(w)) {
    const bool in_panel = PanelOf(host).has_value();
    // In a panel the host closes when W is the last shown tab, and may keep closed windows for
    // later. A floating host closes with two windows or fewer: once W has left, at most one
    // remains, and CloseFloatingHost lets that one float by itself.
    const bool last = in_panel ? host->VisibleClientCount() <= 1 : host->Clients().size() <= 2;
    if (last && new_place != host) PostClose(host);
    // W is still among the tabs, so its name has to be left out of the caption explicitly.
    host->UpdateCaption(w);
    return;
  }
  if (ConjoinDockHost* host = ConjoinHostOf(w)) {
    if (host->Clients().size() == 2 && new_place != host) PostClose(host);
    host->UpdateCaption(w);
    return;
  }
  if (std::optional<DockPanel> panel = PanelOf(w)) {
    std::vector<QDockWidget*> visible = PanelClients(*panel, true);
    // When W was the last shown window the panel's size is saved now, while W still gives
    // PanelExtent something to measure.
    std::erase(visible, w);
    if (visible.empty()) {
      const int extent = PanelExtent(*panel);
      if (extent > 0) sizes_[static_cast<int>(*panel)] = extent;
      collapsed_[static_cast<int>(*panel)] = true;
    }
  }
}

// Follows up the closing of a form, which keeps its place in its host or panel so it can be shown
// there again. What held it is hidden or closed when nothing else in it is shown.
void DockingLib::FormClosed(QDockWidget* form) {
  std::optional<DockPanel> panel;
  if (ConjoinDockHost* host = ConjoinHostOf(form)) {
    host->UpdateCaption(form);
    // The form may or may not be hidden yet, so it is subtracted only while it still counts: two
    // shown windows including the form leave one other.
    int others = host->VisibleClientCount() - (form->isHidden() ? 0 : 1);
    if (others <= 0) host->hide();
  } else if (TabDockHost* host = TabHostOf(form)) {
    // The tab is hidden rather than removed, which is how ShowClient can bring it back.
    host->SetClientShown(form, false);
    host->UpdateCaption();
    if (host->VisibleClientCount() == 0) {
      PostClose(host);
      panel = PanelOf(host);
    }
  } else {
    panel = PanelOf(form);
  }
  // Does nothing while two or more windows are still shown in the panel.
  if (panel) ShowDockPanel(*panel, false, nullptr);
}

// --- dragging ----------------------------------------------------------------------------------

DockingLib::DropTarget DockingLib::TargetAt(QPoint global, QDockWidget* dragged) const {
  // Decides where a window dropped at GLOBAL would go and which outline to draw. Floating windows
  // are asked first, then those in the panels, caption bar before content, and last the edges of
  // the docking region. DragTo and DropAt both use it, so the outline and the drop follow the same
  // rules.
  DropTarget best;
  const TabDockHost* own_host = TabHostOf(dragged);
  // Fills in BEST and returns true if W takes the drop; false lets the search go on to the next
  // window.
  auto consider = [&](QDockWidget* w) -> bool {
    if (w == dragged || w->isHidden()) return false;
    const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    if (!r.contains(global)) return false;
    const QPoint local = w->mapFromGlobal(global);
    // A form that takes windows as its own pages takes them wherever it stands: in a host, a
    // drop on it (its pages, its tab strip) goes to the form, not to the host around it.
    auto page_taker = [&](QWidget* candidate) -> bool {
      auto* form = dynamic_cast<DockForm*>(candidate);
      if (!form || !form->default_docking || form == dragged || !form->isVisible()) return false;
      const QRect fr(form->mapToGlobal(QPoint(0, 0)), form->size());
      if (!fr.contains(global)) return false;
      best = {DropTarget::kForm, form, DockPanel::kLeft, form->mapFromGlobal(global), fr};
      return true;
    };
    if (auto* tab = dynamic_cast<TabDockHost*>(w)) {
      // The active page is asked before the host's own rules, so a page that takes windows can
      // receive one even from another tab of the same host.
      if (page_taker(tab->Pages()->currentWidget())) return true;
      if (!Accepts(false, dragged) || tab == own_host || !tab->CanDock(dragged)) return false;
      best = {DropTarget::kTabHost, w, DockPanel::kLeft, local, r};
      return true;
    }
    if (auto* conjoin = dynamic_cast<ConjoinDockHost*>(w)) {
      QDockWidget* beside = conjoin->ClientAt(local);
      if (page_taker(beside)) return true;
      if (!Accepts(false, dragged) || conjoin->HasClient(dragged)) return false;
      // The outline covers the whole host unless the point is near an edge of one of its windows;
      // then it shows the part of that window the drop would use.
      QRect preview = r;
      if (beside) {
        const QPoint in = beside->mapFrom(conjoin, local);
        DockDrop drop = DockSideAt(beside->width(), beside->height(), in.x(), in.y());
        if (drop.side != DockSide::kNone && drop.side != DockSide::kCentre)
          preview = ToQRect(drop.preview).translated(beside->mapToGlobal(QPoint(0, 0)));
      }
      best = {DropTarget::kConjoinHost, w, DockPanel::kLeft, local, preview};
      return true;
    }
    if (auto* form = dynamic_cast<DockForm*>(w)) {
      // A default_docking form is offered any window, even a side-by-side host, because its
      // DefaultDock decides; other forms take forms and tab hosts.
      if (!form->default_docking && !Accepts(true, dragged)) return false;
      QWidget* area = form->widget() ? form->widget() : form;
      const QPoint in = area->mapFromGlobal(global);
      DockDrop drop = DockSideAt(area->width(), area->height(), in.x(), in.y());
      QRect preview = drop.side == DockSide::kNone ? r : ToQRect(drop.preview).translated(area->mapToGlobal(QPoint(0, 0)));
      best = {DropTarget::kForm, w, DockPanel::kLeft, local, preview};
      return true;
    }
    return false;
  };
  const QList<QDockWidget*> docks = main_->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly);
  // Floating windows stand above the main window.
  for (QDockWidget* w : docks)
    if (w->isFloating() && consider(w)) return best;
  const QRect main_rect(main_->mapToGlobal(QPoint(0, 0)), main_->size());
  // Outside the main window no panel can take the drop.
  if (!main_rect.contains(global)) return best;
  for (QDockWidget* w : docks) {
    if (w->isFloating() || !PanelOf(w) || w == dragged || w->isHidden()) continue;
    // The caption bar of a window in a panel belongs to the panel: a drop there docks into it.
    QWidget* bar = w->titleBarWidget();
    if (bar && bar->isVisible() && QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()).contains(global)) {
      if (!Accepts(true, dragged)) return best;
      const DockPanel panel = *PanelOf(w);
      const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
      return {DropTarget::kPanel, nullptr, panel, {}, r};
    }
    if (consider(w)) return best;
  }
  if (!Accepts(true, dragged)) return best;
  // The panels take a window dropped near their edge of the docking region.
  QRect region = main_->centralWidget() ? main_->centralWidget()->geometry() : main_->rect();
  // The central widget together with the docked windows makes up the docking region, so the edges
  // are found inside the menu, tool and status bars.
  for (QDockWidget* w : docks)
    if (!w->isFloating() && !w->isHidden() && PanelOf(w)) region = region.united(w->geometry());
  const QRect g(main_->mapToGlobal(region.topLeft()), region.size());
  const int quarter_w = main_->width() / 4, quarter_h = main_->height() / 4;
  if (!g.contains(global)) return best;
  // The order settles the corners: left and right are tested before the bottom, so a drop in the
  // lower left corner goes to the left panel. With the region starting at 100, x = 123 is still in
  // the band and 124 is not.
  if (global.x() - g.left() < kEdgeBand)
    return {DropTarget::kPanel, nullptr, DockPanel::kLeft, {}, QRect(g.left(), g.top(), quarter_w, g.height())};
  if (g.right() - global.x() < kEdgeBand)
    return {DropTarget::kPanel, nullptr, DockPanel::kRight, {}, QRect(g.right() - quarter_w, g.top(), quarter_w, g.height())};
  if (g.bottom() - global.y() < kEdgeBand)
    return {DropTarget::kPanel, nullptr, DockPanel::kBottom, {}, QRect(g.left(), g.bottom() - quarter_h, g.width(), quarter_h)};
  return best;
}

// Keeps where in the window it was grabbed, so FloatRect can leave that spot under the cursor, and
// shows the outline at once.
void DockingLib::BeginDrag(QDockWidget* w, QPoint global_press) {
  drag_ = w;
  drag_offset_ = global_press - w->mapToGlobal(QPoint(0, 0));
  DragTo(global_press);
}

void DockingLib::DragTo(QPoint global) {
  if (!drag_) return;
  DropTarget target = TargetAt(global, drag_);
  // With no target the outline is the very rectangle DropAt will float the window at.
  QRect outline = target.kind == DropTarget::kNothing ? FloatRect(drag_, global, drag_offset_) : target.preview;
  band_->setGeometry(outline);
  band_->show();
}

void DockingLib::EndDrag(QPoint global) {
  band_->hide();
  QPointer<QDockWidget> w = drag_;
  // Cleared before the drop, so a DragTo arriving while windows are being moved does nothing.
  drag_ = nullptr;
  if (w) DropAt(w, global, drag_offset_);
}

QRect DockingLib::FloatRect(const QDockWidget* w, QPoint global, QPoint grab_offset) const {
  QSize size = w->size();
  if (!w->isFloating()) {
    // A window leaving a panel floats at a size that fits the screen, not the panel's length.
    const QScreen* screen = QGuiApplication::screenAt(global);
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // At most half the screen each way and at least 160 by 100: a panel window of 300 by 900 on a
    // screen with 1920 by 1080 available floats at 300 by 540.
    size = size.boundedTo(QSize(area.width() / 2, area.height() / 2)).expandedTo(QSize(160, 100));
  }
  // The size may have shrunk, so the grab point is pulled back inside. A window 1500 wide grabbed
  // at 1200 and cut to 960 is held at 940, and the cursor stays on it.
  const QPoint offset(std::min(grab_offset.x(), size.width() - 20), std::min(grab_offset.y(), size.height() - 5));
  return QRect(global - offset, size);
}

void DockingLib::DropAt(QDockWidget* w, QPoint global, QPoint grab_offset) {
  DropTarget target = TargetAt(global, w);
  switch (target.kind) {
    case DropTarget::kForm:
      // The cast relies on TargetAt pairing each kind with a widget of the matching class; a new
      // kind must keep to that.
      DropOnForm(static_cast<DockForm*>(target.widget), w, target.local);
      return;
    case DropTarget::kTabHost:
      DropOnTabHost(static_cast<TabDockHost*>(target.widget), w);
      return;
    case DropTarget::kConjoinHost:
      DropOnConjoinHost(static_cast<ConjoinDockHost*>(target.widget), w, target.local);
      return;
    case DropTarget::kPanel:
      DropOnPanel(target.panel, w);
      return;
    case DropTarget::kNothing:
      break;
  }
  const QRect at = FloatRect(w, global, grab_offset);
  // A window that floats already is just moved: it keeps its size and is not taken out of the
  // layout.
  if (w->isFloating()) {
    w->move(at.topLeft());
    return;
  }
  Undock(w, nullptr);
  FloatAt(w, at);
}

// Watches the main window for its first showing and the docked and floating windows for moves and
// resizes. It records and corrects but passes the events on.
bool DockingLib::eventFilter(QObject* watched, QEvent* event) {
  if (watched == main_ && event->type() == QEvent::Show) {
    // Once the main window's own mapping has gone out.
    main_->removeEventFilter(this);
    // If a new restore has begun by then, the windows are left for EndRestore.
    QTimer::singleShot(0, this, [this] {
      if (!restoring_) ShowPending();
    });
  }
  // Spontaneous moves come from the window system; those caused by setGeometry in this program are
  // not, so they do not use up the held place.
  if (event->type() == QEvent::Move && event->spontaneous()) {
    // The window manager's first word on a window just floated: where it put it. Some put a
    // window mapped anew at a place of their own; it goes back where it was floated.
    auto held = std::find_if(held_.begin(), held_.end(), [watched](const HeldPlace& h) { return h.window == watched; });
    if (held != held_.end()) {
      // Copied and erased before setGeometry, which sends events of its own. As the entry serves
      // for one move, later ones by the user stand.
      const HeldPlace h = *held;
      held_.erase(held);
      if (!h.deadline.hasExpired() && h.window->isFloating() && h.window->pos() != h.at.topLeft())
        h.window->setGeometry(h.at);
    }
  }
  if (event->type() == QEvent::Resize) {
    // A panel's size follows the windows in it.
    if (auto* w = qobject_cast<QDockWidget*>(watched)) {
      // Hidden windows are skipped, since their size says nothing about the panel's.
      if (std::optional<DockPanel> panel = PanelOf(w); panel && !w->isHidden()) {
        const int extent = PanelExtent(*panel);
        if (extent > 0) sizes_[static_cast<int>(*panel)] = extent;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

// --- the layout in the settings file -------------------------------------------------------------

void DockingLib::SaveFormDock(IniFile& ini, DockForm* form, const std::string& section) {
  // Writes where FORM stands: in a side-by-side host, a tab host, a panel, a place of its own
  // choosing, or floating. LoadFormDock compares the same host names, so a change to one has to be
  // made in the other.
  FormDockRecord r;
  r.docked = !form->isFloating();
  QRect bounds = form->isFloating() ? form->frameGeometry() : form->geometry();
  QDockWidget* host = nullptr;
  if (ConjoinDockHost* c = ConjoinHostOf(form)) {
    r.host = "TConjoinDockHost";
    r.host_tag = c->Tag();
    // Where it stands among the host's windows, which the restore arranges them by.
    bounds = c->PlaceOf(form);
    host = c;
  } else if (TabDockHost* t = TabHostOf(form)) {
    r.host = "TPageControl";
    r.host_tag = t->PageTag();
    std::optional<DockPanel> panel = PanelOf(t);
    // The panel the tab host stands in, or -1 when it floats; the restore chooses between docking
    // and floating the host by this.
    r.tab_host_tag = panel ? static_cast<long>(*panel) : -1;
    host = t;
  } else if (std::optional<DockPanel> panel = PanelOf(form)) {
    r.host = "TPanel";
    r.host_tag = static_cast<long>(*panel);
    r.orientation = *panel == DockPanel::kBottom ? 1 : 2;
  } else if (r.docked) {
    r.host = "custom";
    r.host_tag = form->CustomSiteTag();
  } else {
    r.host = "0";
  }
  // The host's own place goes into the record of each form in it, so whichever form is loaded
  // first can build the host.
  if (host) {
    const QRect hb = host->isFloating() ? host->frameGeometry() : host->geometry();
    r.host_left = hb.left();
    r.host_top = hb.top();
    r.host_width = hb.width();
    r.host_height = hb.height();
    r.host_visible = !host->isHidden();
  }
  r.left = bounds.left();
  r.top = bounds.top();
  r.width = bounds.width();
  r.height = bounds.height();
  r.visible = WindowShown(form);
  SaveFormDockRecord(ini, section, r);
}

// Puts FORM back where its record says. False means the form got no place, because there was no
// record or it could not be used, and the caller has to choose one.
bool DockingLib::LoadFormDock(const IniFile& ini, DockForm* form, const std::string& section) {
  std::optional<FormDockRecord> loaded = LoadFormDockRecord(ini, section);
  if (!loaded) return false;
  const FormDockRecord& r = *loaded;
  const QRect bounds(r.left, r.top, r.width, r.height);
  if (!r.docked) {
    Undock(form, nullptr);
    FloatAt(form, bounds, r.visible);
    return true;
  }
  // Runs only when a host has just been made, so the first form loaded decides where it stands and
  // later ones join it.
  auto place_host = [&](QDockWidget* host) {
    const QRect host_bounds(r.host_left, r.host_top, r.host_width, r.host_height);
    if (std::optional<DockPanel> panel = PanelOfTag(r.tab_host_tag); panel && dynamic_cast<TabDockHost*>(host))
      DockIntoPanel(host, *panel, DockSide::kNone, nullptr, r.host_visible);
    else
      FloatAt(host, host_bounds, r.host_visible);
  };
  if (r.host == "TPanel") {
    if (std::optional<DockPanel> panel = PanelOfTag(r.host_tag)) {
      Undock(form, main_);
      DockIntoPanel(form, *panel, DockSide::kNone, nullptr, r.visible);
      form->resize(r.width, r.height);
      return true;
    }
    // Another panel number leaves the form where it is; a form that is nowhere yet gets the
    // caller's default place.
    if (!HasPlace(form)) return false;
    form->setVisible(r.visible);
    return true;
  }
  if (r.host == "TPageControl") {
    const int tag = static_cast<int>(r.host_tag);
    TabDockHost* host = FindTabHost(tag);
    if (!host) {
      host = CreateTabHost();
      host->SetFormTag(tag);
      // The stored number replaces the one CreateTabHost gave out. Both tags get it: the form tag
      // so the next form finds this host, the page tag so saving writes the same number again.
      host->SetPageTag(tag);
      host->setObjectName(QString("TabDockHost%1").arg(tag));
      place_host(host);
    }
    tab_counter_.Reserve(tag);
    // A form that is already a tab here keeps its position; just its shown state is set.
    if (!host->HasClient(form)) {
      Undock(form, host);
      Detach(form);
      host->AddClient(form, r.visible);
    } else {
      host->SetClientShown(form, r.visible);
    }
    SetShown(host, r.host_visible);
    host->UpdateCaption();
    return true;
  }
  if (r.host == "TConjoinDockHost") {
    const int tag = static_cast<int>(r.host_tag);
    ConjoinDockHost* host = FindConjoinHost(tag);
    if (!host) {
      host = CreateConjoinHost();
      host->SetTag(tag);
      host->setObjectName(QString("ConjoinDockHost%1").arg(tag));
      place_host(host);
    }
    conjoin_counter_.Reserve(tag);
    if (!host->HasClient(form)) {
      Undock(form, host);
      Detach(form);
    }
    host->PlaceClient(form, r.visible, bounds);
    // Applied after the form is in, and again with each form of the host, so a floating host is
    // queued by SetShown during a restore rather than shown half filled.
    SetShown(host, r.host_visible);
    host->UpdateCaption();
    return true;
  }
  if (r.host == "custom")
    return form->LoadCustomDock(r.top, r.left, r.height, r.width, static_cast<int>(r.host_tag), r.visible);
  // A place of no known kind (a file of another version): restores nothing.
  return HasPlace(form);
}

// A window in a host, floating, or in one of the main window's areas has a place. One standing
// elsewhere by its own choice does not count, as its parent is not the main window.
bool DockingLib::HasPlace(const QDockWidget* w) const {
  if (TabHostOf(w) || ConjoinHostOf(w)) return true;
  return w->parentWidget() == main_ && (w->isFloating() || main_->dockWidgetArea(const_cast<QDockWidget*>(w)) != Qt::NoDockWidgetArea);
}

void DockingLib::SaveDockSites(IniFile& ini, const std::string& section) {
  // The arrangement of all three panels is the main window's one saved state; each panel keeps
  // it, and the first one that loads restores it.
  const QByteArray state = main_->saveState();
  std::vector<uint8_t> data(state.begin(), state.end());
  for (DockPanel panel : {DockPanel::kLeft, DockPanel::kBottom, DockPanel::kRight}) {
    PanelRecord r;
    const int extent = PanelExtent(panel);
    // The measured extent goes into the dimension across the panel; the other one is taken from
    // the main window.
    r.width = panel == DockPanel::kBottom ? main_->width() : extent;
    r.height = panel == DockPanel::kBottom ? extent : main_->height();
    r.data = data;
    SavePanelRecord(ini, section, PanelName(panel), r);
  }
}

// Restores the panels' arrangement and sizes. restoreState finds windows by object name, so the
// forms and hosts should exist under their stored names before this is called.
void DockingLib::LoadDockSites(const IniFile& ini, const std::string& section) {
  bool restored = false;
  for (DockPanel panel : {DockPanel::kLeft, DockPanel::kBottom, DockPanel::kRight}) {
    PanelRecord r = LoadPanelRecord(ini, section, PanelName(panel));
    if (!restored && !r.data.empty()) {
      QByteArray state(reinterpret_cast<const char*>(r.data.data()), static_cast<qsizetype>(r.data.size()));
      // If the main window rejects this copy, RESTORED stays false and the next panel's copy is
      // tried.
      restored = main_->restoreState(state);
    }
    // A size of 0 is accepted: ShowDockPanel then works out one from the main window.
    sizes_[static_cast<int>(panel)] = panel == DockPanel::kBottom ? r.height : r.width;
  }
  for (DockPanel panel : {DockPanel::kLeft, DockPanel::kRight, DockPanel::kBottom}) {
    for (QDockWidget* w : PanelClients(panel, false)) SetVerticalCaption(w, panel == DockPanel::kBottom);
    // Called with the panel's present state, so an open panel gets its stored size and a closed
    // one is marked as collapsed.
    ShowDockPanel(panel, PanelOpen(panel), nullptr);
  }
}

}  // namespace jx::ide
