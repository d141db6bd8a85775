#include "ide/docking/jxw_dock_hosts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QMainWindow>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <functional>
#include <limits>

#include "ide/docking/jxw_dock_form.h"
#include "ide/docking/jxw_docking_lib.h"

namespace jx::ide {

namespace {

std::vector<DockClientCaption> Captions(const std::vector<QDockWidget*>& clients,
                                        const std::function<bool(QDockWidget*)>& shown) {
  std::vector<DockClientCaption> out;
  for (QDockWidget* w : clients) out.push_back({w->windowTitle().toStdString(), shown(w), w});
  return out;
}

void CollectClients(QSplitter* splitter, std::vector<QDockWidget*>& out) {
  for (int i = 0; i < splitter->count(); ++i) {
    QWidget* w = splitter->widget(i);
    if (auto* nested = qobject_cast<QSplitter*>(w)) CollectClients(nested, out);
    else if (auto* dock = qobject_cast<QDockWidget*>(w)) out.push_back(dock);
  }
}

// A splitter left with one window gives it to its parent splitter; an empty one goes.
void Tidy(QSplitter* root) {
  for (int i = 0; i < root->count(); ++i) {
    auto* nested = qobject_cast<QSplitter*>(root->widget(i));
    if (!nested) continue;
    Tidy(nested);
    if (nested->count() == 0) {
      nested->hide();
      nested->deleteLater();
      nested->setParent(nullptr);
      --i;
    } else if (nested->count() == 1) {
      QWidget* only = nested->widget(0);
      root->insertWidget(i, only);
      nested->hide();
      nested->setParent(nullptr);
      nested->deleteLater();
    }
  }
}

// A window of a side-by-side host with the place it stands at; a window closed by the user
// keeps its last place, which the others have since taken, so only shown ones decide the cuts.
struct PlacedClient {
  QDockWidget* w;
  QRect place;
  bool shown;
};

int Low(const QRect& r, bool across) { return across ? r.left() : r.top(); }
int High(const QRect& r, bool across) { return across ? r.right() : r.bottom(); }

// The runs of ITEMS side by side (ACROSS: left to right, else top to bottom): cut wherever no
// shown window reaches over the gap. Fewer than two runs when no such cut exists.
std::vector<std::vector<PlacedClient>> CutIntoRuns(const std::vector<PlacedClient>& items, bool across) {
  std::vector<PlacedClient> solid;
  for (const PlacedClient& c : items)
    if (c.shown) solid.push_back(c);
  if (solid.empty()) solid = items;
  std::stable_sort(solid.begin(), solid.end(),
                   [across](const PlacedClient& a, const PlacedClient& b) { return Low(a.place, across) < Low(b.place, across); });
  std::vector<std::vector<PlacedClient>> runs;
  std::vector<std::pair<int, int>> spans;
  for (const PlacedClient& c : solid) {
    // A pixel of overlap is no window reaching over: splitters place their handles in between.
    if (runs.empty() || Low(c.place, across) >= spans.back().second) {
      runs.push_back({});
      spans.push_back({Low(c.place, across), High(c.place, across)});
    }
    runs.back().push_back(c);
    spans.back().second = std::max(spans.back().second, High(c.place, across));
  }
  if (runs.size() < 2) return {};
  // Each window that decided nothing joins the run its middle lies in, else the nearest.
  for (const PlacedClient& c : items) {
    if (std::find_if(solid.begin(), solid.end(), [&c](const PlacedClient& s) { return s.w == c.w; }) != solid.end()) continue;
    const int middle = (Low(c.place, across) + High(c.place, across)) / 2;
    size_t best = 0;
    int best_distance = std::numeric_limits<int>::max();
    for (size_t i = 0; i < spans.size(); ++i) {
      const int distance = middle < spans[i].first ? spans[i].first - middle : middle > spans[i].second ? middle - spans[i].second : 0;
      if (distance < best_distance) {
        best = i;
        best_distance = distance;
      }
    }
    runs[best].push_back(c);
  }
  return runs;
}

// Fills SPLITTER with ITEMS as their places stand: runs left to right or top to bottom, each run
// of several windows a splitter of its own in the other direction.
void FillByPlaces(QSplitter* splitter, const std::vector<PlacedClient>& items) {
  if (items.size() == 1) {
    splitter->addWidget(items.front().w);
    return;
  }
  for (bool across : {true, false}) {
    std::vector<std::vector<PlacedClient>> runs = CutIntoRuns(items, across);
    if (runs.empty()) continue;
    splitter->setOrientation(across ? Qt::Horizontal : Qt::Vertical);
    QList<int> sizes;
    for (const std::vector<PlacedClient>& run : runs) {
      int low = std::numeric_limits<int>::max(), high = std::numeric_limits<int>::min();
      for (const PlacedClient& c : run) {
        low = std::min(low, Low(c.place, across));
        high = std::max(high, High(c.place, across));
      }
      sizes << std::max(1, high - low + 1);
      if (run.size() == 1) {
        splitter->addWidget(run.front().w);
      } else {
        auto* nested = new QSplitter(splitter);
        nested->setChildrenCollapsible(false);
        splitter->addWidget(nested);
        FillByPlaces(nested, run);
      }
    }
    splitter->setSizes(sizes);
    return;
  }
  // Places that overlap (a file from elsewhere): one row, by their left edges.
  std::vector<PlacedClient> row = items;
  std::stable_sort(row.begin(), row.end(), [](const PlacedClient& a, const PlacedClient& b) { return a.place.left() < b.place.left(); });
  splitter->setOrientation(Qt::Horizontal);
  for (const PlacedClient& c : row) splitter->addWidget(c.w);
}

}  // namespace

// --- tab host --------------------------------------------------------------------------------

TabDockHost::TabDockHost(DockingLib* lib, QWidget* parent) : QDockWidget("TabDockHost", parent), lib_(lib) {
  setObjectName("TabDockHost");
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  pages_->setTabPosition(QTabWidget::South);
  pages_->setDocumentMode(true);
  pages_->tabBar()->installEventFilter(this);
  setWidget(pages_);
  caption_ = new DockCaptionBar(this, lib);
  setTitleBarWidget(caption_);
  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) { TabChanged(index); });
}

std::vector<QDockWidget*> TabDockHost::Clients() const {
  std::vector<QDockWidget*> out;
  for (int i = 0; i < pages_->count(); ++i)
    if (auto* w = qobject_cast<QDockWidget*>(pages_->widget(i))) out.push_back(w);
  return out;
}

int TabDockHost::VisibleClientCount() const {
  int n = 0;
  for (QDockWidget* w : Clients()) n += ClientShown(w) ? 1 : 0;
  return n;
}

bool TabDockHost::HasClient(const QDockWidget* w) const { return pages_->indexOf(const_cast<QDockWidget*>(w)) >= 0; }

bool TabDockHost::ClientShown(const QDockWidget* w) const {
  const int index = pages_->indexOf(const_cast<QDockWidget*>(w));
  return index >= 0 && pages_->isTabVisible(index);
}

void TabDockHost::SetClientShown(QDockWidget* w, bool shown) {
  const int index = pages_->indexOf(w);
  if (index < 0) return;
  pages_->setTabVisible(index, shown);
  if (shown && pages_->currentIndex() == index) w->show();
}

void TabDockHost::AddClient(QDockWidget* w, bool visible) {
  const int index = pages_->addTab(w, w->windowTitle());
  pages_->setTabVisible(index, visible);
  // A window in a tab host is no place to drop on; it shows no caption of its own.
  if (auto* form = dynamic_cast<DockForm*>(w)) form->SetCaptionShown(false);
  if (visible) {
    w->show();
    pages_->setCurrentIndex(index);
  }
  connect(w, &QWidget::windowTitleChanged, this, [this, w](const QString& title) {
    int i = pages_->indexOf(w);
    if (i >= 0) pages_->setTabText(i, title);
    UpdateCaption();
  });
}

bool TabDockHost::RemoveClient(QDockWidget* w) {
  const int index = pages_->indexOf(w);
  if (index < 0) return false;
  // The page behind the active one is hidden by the tab widget, not by the user: its tab says
  // whether it is shown.
  const bool visible = pages_->isTabVisible(index);
  disconnect(w, &QWidget::windowTitleChanged, this, nullptr);
  pages_->removeTab(index);
  w->hide();
  w->setParent(lib_->MainWindow());
  if (auto* form = dynamic_cast<DockForm*>(w)) form->SetCaptionShown(true);
  return visible;
}

bool TabDockHost::CanDock(QDockWidget* client) const {
  auto* form = dynamic_cast<DockForm*>(client);
  if (!form || HasClient(client)) return false;
  if (auto* active = dynamic_cast<DockForm*>(pages_->currentWidget()); active && active->RefuseDock(client))
    return false;
  return true;
}

void TabDockHost::UpdateCaption(const QWidget* except) {
  const QString text = QString::fromStdString(
      JoinHostCaption(Captions(Clients(), [this](QDockWidget* w) { return ClientShown(w); }), except));
  if (text != windowTitle()) {
    setWindowTitle(text);
    caption_->update();
  }
}

void TabDockHost::ShowClient(QDockWidget* w) {
  const int index = pages_->indexOf(w);
  if (index < 0) return;
  pages_->setTabVisible(index, true);
  w->show();
  pages_->setCurrentIndex(index);
  UpdateCaption();
}

void TabDockHost::TabChanged(int index) {
  auto* form = dynamic_cast<DockForm*>(pages_->widget(index));
  if (form && form->on_dock_form_show) form->on_dock_form_show(pages_);
}

bool TabDockHost::eventFilter(QObject* watched, QEvent* event) {
  // A tab dragged off the tab bar takes its window out of the host, as dragging its caption
  // would.
  if (watched == pages_->tabBar()) {
    auto* bar = pages_->tabBar();
    if (event->type() == QEvent::MouseButtonPress) {
      auto* me = static_cast<QMouseEvent*>(event);
      tab_pressed_ = me->button() == Qt::LeftButton ? bar->tabAt(me->position().toPoint()) : -1;
      tab_press_ = me->globalPosition().toPoint();
    } else if (event->type() == QEvent::MouseMove && tab_pressed_ >= 0) {
      auto* me = static_cast<QMouseEvent*>(event);
      const QPoint local = me->position().toPoint();
      if (!bar->rect().adjusted(0, -8, 0, 8).contains(local) &&
          (me->globalPosition().toPoint() - tab_press_).manhattanLength() >= QApplication::startDragDistance()) {
        auto* w = qobject_cast<QDockWidget*>(pages_->widget(tab_pressed_));
        tab_pressed_ = -1;
        if (w) {
          lib_->BeginDrag(w, tab_press_);
          lib_->DragTo(me->globalPosition().toPoint());
          bar->grabMouse();
        }
        return true;
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      tab_pressed_ = -1;
      if (lib_->Dragging()) {
        bar->releaseMouse();
        lib_->EndDrag(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
      }
    }
    if (event->type() == QEvent::MouseMove && lib_->Dragging()) {
      lib_->DragTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      return true;
    }
  }
  return QDockWidget::eventFilter(watched, event);
}

void TabDockHost::closeEvent(QCloseEvent* event) {
  event->accept();
  std::optional<DockPanel> panel = lib_->PanelOf(this);
  if (panel) {
    lib_->ShowDockPanel(*panel, false, nullptr);
    if (Clients().empty()) {
      lib_->TakeOut(this);
      deleteLater();
    }
    return;
  }
  // Floating with one window left: the window floats where it stands and the host goes.
  lib_->CloseFloatingHost(this, Clients(), [this](QDockWidget* w) { return RemoveClient(w); });
}

// --- side-by-side host ----------------------------------------------------------------------

ConjoinDockHost::ConjoinDockHost(DockingLib* lib, QWidget* parent) : QDockWidget("ConjoinDockHost", parent), lib_(lib) {
  setObjectName("ConjoinDockHost");
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);
  // Side-by-side hosts float; they are not dropped into panels.
  setAllowedAreas(Qt::NoDockWidgetArea);
  root_ = new QSplitter(Qt::Horizontal, this);
  root_->setObjectName("ConjoinSplitter");
  root_->setChildrenCollapsible(false);
  setWidget(root_);
  caption_ = new DockCaptionBar(this, lib);
  setTitleBarWidget(caption_);
}

std::vector<QDockWidget*> ConjoinDockHost::Clients() const {
  std::vector<QDockWidget*> out;
  CollectClients(root_, out);
  return out;
}

int ConjoinDockHost::VisibleClientCount() const {
  int n = 0;
  for (QDockWidget* w : Clients()) n += w->isHidden() ? 0 : 1;
  return n;
}

bool ConjoinDockHost::HasClient(const QDockWidget* w) const {
  for (QDockWidget* c : Clients())
    if (c == w) return true;
  return false;
}

void ConjoinDockHost::AddClient(QDockWidget* w, bool visible, int side, QDockWidget* beside) {
  const bool hidden = !visible;
  const bool vertical = side == 1 || side == 2;
  const bool before = side == 1 || side == 3;
  const Qt::Orientation orientation = vertical ? Qt::Vertical : Qt::Horizontal;
  QSplitter* parent = root_;
  int index = root_->count();
  if (beside) {
    if (auto* s = qobject_cast<QSplitter*>(beside->parentWidget())) {
      parent = s;
      index = s->indexOf(beside);
    }
  } else if (root_->count() > 0 && root_->orientation() != orientation && (side >= 1 && side <= 4)) {
    // Across the whole host in the other direction: the windows so far become one side.
    auto* rest = new QSplitter(root_->orientation());
    rest->setChildrenCollapsible(false);
    while (root_->count() > 0) rest->addWidget(root_->widget(0));
    root_->setOrientation(orientation);
    root_->addWidget(rest);
    index = before ? 0 : 1;
  } else if (root_->count() <= 1 && side >= 1 && side <= 4) {
    root_->setOrientation(orientation);
  }
  if (beside && side >= 1 && side <= 4) {
    if (parent->orientation() != orientation && parent->count() > 1) {
      // Beside one window in the other direction: that window and W share a new splitter.
      auto* pair = new QSplitter(orientation);
      pair->setChildrenCollapsible(false);
      parent->insertWidget(index, pair);
      pair->addWidget(beside);
      parent = pair;
      index = 0;
    } else {
      parent->setOrientation(orientation);
    }
    if (!before) ++index;
  } else if (beside) {
    ++index;
  } else if (before && side >= 1 && side <= 4) {
    index = 0;
  }
  parent->insertWidget(index, w);
  if (auto* form = dynamic_cast<DockForm*>(w)) form->SetCaptionShown(true);
  if (!hidden) w->show();
}

QRect ConjoinDockHost::PlaceOf(const QDockWidget* w) const { return QRect(w->mapTo(root_, QPoint(0, 0)), w->size()); }

void ConjoinDockHost::PlaceClient(QDockWidget* w, bool visible, const QRect& place) {
  auto known = std::find_if(places_.begin(), places_.end(), [w](const auto& p) { return p.first == w; });
  if (known != places_.end()) known->second = place;
  else places_.emplace_back(w, place);
  if (!HasClient(w)) AddClient(w, visible, 0, nullptr);
  else w->setVisible(visible);
  Rearrange();
}

void ConjoinDockHost::Rearrange() {
  std::vector<PlacedClient> items;
  for (QDockWidget* w : Clients()) {
    auto known = std::find_if(places_.begin(), places_.end(), [w](const auto& p) { return p.first == w; });
    items.push_back({w, known != places_.end() ? known->second : PlaceOf(w), !w->isHidden()});
  }
  if (items.size() < 2) return;
  // The windows move from the old splitters into new ones, which then take the old ones' place.
  auto* fresh = new QSplitter(Qt::Horizontal);
  fresh->setObjectName("ConjoinSplitter");
  fresh->setChildrenCollapsible(false);
  FillByPlaces(fresh, items);
  for (const PlacedClient& c : items) c.w->setVisible(c.shown);
  QSplitter* old = root_;
  root_ = fresh;
  setWidget(fresh);
  old->hide();
  old->deleteLater();
}

bool ConjoinDockHost::RemoveClient(QDockWidget* w) {
  places_.erase(std::remove_if(places_.begin(), places_.end(), [w](const auto& p) { return p.first == w; }), places_.end());
  if (!HasClient(w)) return false;
  const bool visible = !w->isHidden();
  w->hide();
  w->setParent(lib_->MainWindow());
  Tidy(root_);
  return visible;
}

QDockWidget* ConjoinDockHost::ClientAt(QPoint point) const {
  for (QDockWidget* w : Clients()) {
    if (w->isHidden()) continue;
    QRect r(w->mapTo(this, QPoint(0, 0)), w->size());
    if (r.contains(point)) return w;
  }
  return nullptr;
}

void ConjoinDockHost::UpdateCaption(const QWidget* except) {
  const QString text = QString::fromStdString(
      JoinHostCaption(Captions(Clients(), [](QDockWidget* w) { return !w->isHidden(); }), except));
  if (text != windowTitle()) {
    setWindowTitle(text);
    caption_->update();
  }
}

void ConjoinDockHost::closeEvent(QCloseEvent* event) {
  event->accept();
  lib_->CloseFloatingHost(this, Clients(), [this](QDockWidget* w) { return RemoveClient(w); });
}

}  // namespace jx::ide
