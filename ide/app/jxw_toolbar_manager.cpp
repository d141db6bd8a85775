/*
 * Connects stored settings with the main window's toolbars and the actions' shortcuts. Shortcuts
 * are read into commands_ and passed on to the action registry. BuildToolbars creates the bars,
 * fills them, then docks or floats them; it has to run before the other toolbar methods have bars
 * to work on. One index stands for the same toolbar in bars_, separators_ and the model's list, so
 * the three must stay in the same order. The model holds what should be shown, while the widgets
 * hold the actual places that are saved.
 */
#include "ide/app/jxw_toolbar_manager.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMouseEvent>
#include <QToolBar>
#include <algorithm>

#include "common/ui_qt/jx_qt_text.h"
#include "ide/app/jxw_action_registry.h"

namespace jx::ide {

namespace {

// Key names other programs write for keys the toolkit names differently.
QString Canonical(QString text) {
  static const std::pair<const char*, const char*> kAliases[] = {
      {"PgDn", "PgDown"}, {"PageDown", "PgDown"}, {"PageUp", "PgUp"}, {"BkSp", "Backspace"},
      {"Insert", "Ins"},  {"Delete", "Del"},      {"Escape", "Esc"}};
  // Whole parts are compared, ignoring case, so "Ctrl+PageDown" becomes "Ctrl+PgDown". Empty parts
  // are kept, which lets "Ctrl++" come back from the join unchanged.
  QStringList parts = text.split('+');
  // "Ctrl++" ends with an empty part for the plus key.
  for (QString& part : parts) {
    for (const auto& [from, to] : kAliases)
      if (part.compare(QLatin1String(from), Qt::CaseInsensitive) == 0) part = QLatin1String(to);
  }
  return parts.join('+');
}

}  // namespace

// Accepts exactly one key combination and returns it in the toolkit's portable spelling, so
// different spellings of a key end up equal. Empty text, more than 40 characters, an unknown key
// or a sequence such as "Ctrl+K, Ctrl+C" gives no value.
std::optional<std::string> ParseKeyText(std::string_view text) {
  if (text.empty() || text.size() > 40) return std::nullopt;
  const QKeySequence seq = QKeySequence::fromString(Canonical(Latin1(text)), QKeySequence::PortableText);
  // The count is tested first, since seq[0] may only be read when there is a key.
  if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown || seq[0].key() == 0) return std::nullopt;
  return seq.toString(QKeySequence::PortableText).toStdString();
}

ToolbarManager::ToolbarManager(QMainWindow* window, ActionRegistry& actions, QToolBar* compiler_toolbar)
    : QObject(window), window_(window), actions_(actions), compiler_toolbar_(compiler_toolbar) {
  // The defaults are only recorded here; SetCommandKeys is what hands keys to the actions.
  commands_ = DefaultCommandSettings(actions_.Table(), ParseKeyText);
}

// --- keys ----------------------------------------------------------------------------------------

void ToolbarManager::SetCommandKeys(int index, const std::vector<std::string>& keys) {
  const ActionInfo& info = actions_.Table().Actions().at(static_cast<size_t>(index));
  commands_.keys[static_cast<size_t>(index)] = keys;
  std::vector<QKeySequence> seqs;
  // Aliases are not translated here, so the texts should already be in the form ParseKeyText
  // returns.
  for (const std::string& k : keys) seqs.push_back(QKeySequence::fromString(Latin1(k), QKeySequence::PortableText));
  actions_.SetKeys(info.name, seqs);
}

void ToolbarManager::LoadShortcuts(const IniFile& ini) {
  commands_ = LoadCommandSettings(ini, actions_.Table(), ParseKeyText);
  for (const ActionInfo& info : actions_.Table().Actions()) {
    const size_t i = static_cast<size_t>(info.index);
    // The list passed is the one SetCommandKeys assigns to, so commands_ stays as it is and only
    // the action is updated.
    SetCommandKeys(info.index, commands_.keys[i]);
    // The table's own toolbar bit is cleared first, so the loaded setting alone decides it and the
    // other tag bits survive.
    uint tag = info.tag & ~kTagOnToolbar;
    if (commands_.on_toolbar[i]) tag |= kTagOnToolbar;
    actions_.Get(info.name)->setProperty("tag", tag);
  }
}

bool ToolbarManager::SaveShortcuts(IniFile& ini, std::string* error) const {
  return SaveCommandSettings(ini, actions_.Table(), commands_, error);
}

// --- toolbars ------------------------------------------------------------------------------------

QToolBar* ToolbarManager::Toolbar(const std::string& name) const {
  // Gives null for an unknown name and also while bars_ is still empty.
  const int i = model_.ToolbarIndex(name);
  return i < 0 || i >= static_cast<int>(bars_.size()) ? nullptr : bars_[static_cast<size_t>(i)];
}

// Puts the entries that are currently shown on toolbar t, in the order of its definition. The
// compiler toolbar is left out because its content is not managed here.
void ToolbarManager::Fill(int t) {
  QToolBar* bar = bars_[static_cast<size_t>(t)];
  if (bar == compiler_toolbar_) return;
  const ToolbarDef& def = model_.Toolbars()[static_cast<size_t>(t)];
  const std::vector<bool> shown = EntriesShown(def.entries, model_.ButtonsShown(t));
  QList<QAction*> want;
  for (size_t e = 0; e < def.entries.size(); ++e) {
    if (!shown[e]) continue;
    want << (def.entries[e].separator ? separators_[static_cast<size_t>(t)][e] : actions_.Get(def.entries[e].action));
  }
  // Separators are reused rather than created anew, so an unchanged toolbar compares equal and is
  // not rebuilt. Clearing takes the actions off the bar without deleting them.
  if (bar->actions() == want) return;
  bar->clear();
  bar->addActions(want);
}

void ToolbarManager::AdjustToolbars() {
  for (size_t t = 0; t < bars_.size(); ++t) {
    Fill(static_cast<int>(t));
    QToolBar* bar = bars_[t];
    const std::string& name = model_.Toolbars()[t].name;
    bool show = model_.Shown(name);
    // A toolbar with nothing to show is hidden.
    if (bar != compiler_toolbar_ && bar->actions().isEmpty()) show = false;
    // isHidden tells the bar's own state even while the main window is not shown, which isVisible
    // would not. Equal values here mean that the state has to change.
    if (bar->isHidden() == show) bar->setVisible(show);
    // The outcome is written back, so a toolbar hidden for being empty counts as hidden in the
    // model too.
    model_.SetShown(name, show);
  }
}

// Docks the given toolbars anew, each inner list being one row from left to right. Bars that are
// not listed, such as floating ones, are not touched.
void ToolbarManager::PlaceRows(const std::vector<std::vector<int>>& rows) {
  std::vector<bool> hidden(bars_.size());
  for (const std::vector<int>& row : rows)
    for (int t : row) {
      // Removing a toolbar from the window hides it, so its state is noted first and restored
      // after it is added again.
      hidden[static_cast<size_t>(t)] = bars_[static_cast<size_t>(t)]->isHidden();
      window_->removeToolBar(bars_[static_cast<size_t>(t)]);
    }
  bool first = true;
  for (const std::vector<int>& row : rows) {
    if (!first) window_->addToolBarBreak(Qt::TopToolBarArea);
    first = false;
    for (int t : row) {
      QToolBar* bar = bars_[static_cast<size_t>(t)];
      window_->addToolBar(Qt::TopToolBarArea, bar);
      bar->setVisible(!hidden[static_cast<size_t>(t)]);
    }
  }
}

void ToolbarManager::FloatToolbar(QToolBar* bar, const QRect& rect) {
  // The toolkit floats a toolbar only when it is dragged off its area: the drag is made as the
  // user would make it, from the toolbar's handle to below the main window.
  if (!window_->isVisible() || bar->isHidden()) return;
  const QPoint handle(3, bar->height() / 2);
  const QPoint from = bar->mapToGlobal(handle);
  const QPoint to = window_->mapToGlobal(QPoint(window_->width() / 2, window_->height() + 200));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(handle), QPointF(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(bar, &press);
  for (int i = 1; i <= 4; ++i) {
    // The moves end at a quarter, half, three quarters and the whole of the way. Local positions
    // are worked out afresh for each event, because the bar may have moved in the meantime.
    const QPoint g = from + (to - from) * i / 4;
    QMouseEvent move(QEvent::MouseMove, QPointF(bar->mapFromGlobal(g)), QPointF(g), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(bar->mapFromGlobal(to)), QPointF(to), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &release);
  // The stored rectangle is applied only if the drag did float the bar; otherwise it stays docked.
  if (bar->isFloating()) bar->setGeometry(rect);
}

ToolbarPlace ToolbarManager::PlaceOf(QToolBar* bar) const {
  ToolbarPlace p;
  p.docked = !bar->isFloating();
  if (p.docked) {
    // In the toolbar area's own coordinates: its first row is at 0.
    int top = bar->y();
    // The topmost visible docked bar is the zero line: if it stands at 24 and this bar at 50, the
    // stored top is 26. Floating bars keep screen coordinates instead.
    for (QToolBar* other : bars_)
      if (!other->isFloating() && !other->isHidden()) top = std::min(top, other->y());
    p.left = bar->x();
    p.top = bar->y() - top;
  } else {
    p.left = bar->x();
    p.top = bar->y();
  }
  p.width = bar->width();
  p.height = bar->height();
  return p;
}

void ToolbarManager::BuildToolbars(const IniFile& ini) {
  model_.Build(actions_.Table(),
               [this](const ActionInfo& a) { return !actions_.Get(a.name)->icon().isNull(); });
  bars_.clear();
  separators_.clear();
  for (const ToolbarDef& def : model_.Toolbars()) {
    // This one toolbar comes from the constructor; the others are created here as children of the
    // main window.
    QToolBar* bar = def.name == "Compiler-Select" ? compiler_toolbar_ : nullptr;
    if (!bar) {
      bar = new QToolBar(Latin1(def.name), window_);
      bar->setObjectName(Latin1(def.name));
      bar->setIconSize(QSize(16, 16));
      bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
      bar->hide();
      window_->addToolBar(Qt::TopToolBarArea, bar);
    }
    bar->setAllowedAreas(Qt::TopToolBarArea);
    bar->setFloatable(true);
    bar->setMovable(true);
    bars_.push_back(bar);
    std::vector<QAction*> seps;
    for (const ToolbarEntry& e : def.entries) {
      // Ordinary entries get a null, which keeps this list parallel to def.entries for the lookup
      // in Fill.
      QAction* sep = nullptr;
      if (e.separator) {
        sep = new QAction(bar);
        sep->setSeparator(true);
      }
      seps.push_back(sep);
    }
    separators_.push_back(seps);
  }
  model_.LoadVisibility(ini);
  // Filling and hiding come before any layout, since size hints and row widths depend on them.
  AdjustToolbars();
  if (!ini.SectionExists(kToolbarPositionSection)) {
    DefaultLayout();
    return;
  }
  // Toolbars without a stored place stand where building put them: rows in creation order.
  std::vector<std::pair<int, ToolbarPlace>> docked;
  std::vector<std::pair<int, ToolbarPlace>> floating;
  int x = 0, y = 0;
  const int area = window_->width();
  for (size_t t = 0; t < bars_.size(); ++t) {
    QToolBar* bar = bars_[t];
    ToolbarPlace built;
    built.width = bar->sizeHint().width();
    built.height = bar->sizeHint().height();
    // A row ends 50 pixels short of the window width: with 800, a bar of 150 at x = 600 reaches
    // 750 and wraps, one of 140 does not. The test on x keeps a very wide bar from leaving an
    // empty row before it.
    if (x > 0 && x + built.width >= area - 50) {
      x = 0;
      y += built.height;
    }
    built.left = x;
    built.top = y;
    x += built.width;
    // Room is counted above for every bar, whether or not it has a stored place. Only a bar stored
    // as floating leaves the docked list.
    std::optional<ToolbarPlace> stored = ReadToolbarPlace(ini, model_.Toolbars()[t].name);
    if (stored && !stored->docked) floating.push_back({static_cast<int>(t), *stored});
    else docked.push_back({static_cast<int>(t), stored ? *stored : built});
  }
  // Docking comes first because floating is done by dragging a bar out of its docked place.
  // FloatToolbar does nothing while the main window or the bar is hidden, so such a bar stays
  // docked.
  PlaceRows(ToolbarRows(docked));
  for (const auto& [t, place] : floating)
    FloatToolbar(bars_[static_cast<size_t>(t)], QRect(place.left, place.top, place.width, place.height));
}

void ToolbarManager::DefaultLayout() {
  std::vector<std::string> names;
  std::vector<std::pair<int, int>> sizes;
  for (size_t t = 0; t < bars_.size(); ++t) {
    names.push_back(model_.Toolbars()[t].name);
    // Hidden toolbars take no room.
    QSize s = bars_[t]->isHidden() ? QSize(0, bars_[t]->sizeHint().height()) : bars_[t]->sizeHint();
    sizes.push_back({s.width(), s.height()});
  }
  // A window narrower than 800 is laid out as if it were 800 wide.
  std::vector<ToolbarPlace> places = DefaultToolbarLayout(names, sizes, std::max(window_->width(), 800));
  std::vector<std::pair<int, ToolbarPlace>> indexed;
  for (size_t t = 0; t < places.size(); ++t) indexed.push_back({static_cast<int>(t), places[t]});
  PlaceRows(ToolbarRows(indexed));
}

// Splits docked rows that have become too wide, keeping the order of the bars. With a width of 800
// and three bars of 300, the third would reach 900 and starts a new row. Existing rows are never
// joined.
void ToolbarManager::Reflow() {
  std::vector<std::pair<int, ToolbarPlace>> docked;
  for (size_t t = 0; t < bars_.size(); ++t)
    if (!bars_[t]->isFloating()) docked.push_back({static_cast<int>(t), PlaceOf(bars_[t])});
  const int area = window_->width();
  bool overflow = false;
  std::vector<std::vector<int>> rows;
  for (const std::vector<int>& row : ToolbarRows(docked)) {
    rows.emplace_back();
    int x = 0;
    for (int t : row) {
      QToolBar* bar = bars_[static_cast<size_t>(t)];
      // A hidden bar takes no width and never starts a row, but stays in the list so that it keeps
      // its position.
      const int w = bar->isHidden() ? 0 : bar->sizeHint().width();
      if (x > 0 && w > 0 && x + w > area) {
        rows.emplace_back();
        x = 0;
        overflow = true;
      }
      rows.back().push_back(t);
      x += w;
    }
  }
  // Nothing is docked again when every row fits.
  if (overflow) PlaceRows(rows);
}

bool ToolbarManager::SaveToolbars(IniFile& ini, std::string* error) const {
  // The method is const, so a copy of the model takes over what the bars really show before it is
  // saved.
  ToolbarModel model = model_;
  for (size_t t = 0; t < bars_.size(); ++t) model.SetShown(model.Toolbars()[t].name, !bars_[t]->isHidden());
  bool ok = model.SaveVisibility(ini, error);
  for (size_t t = 0; t < bars_.size(); ++t)
    ok = WriteToolbarPlace(ini, model.Toolbars()[t].name, PlaceOf(bars_[t]), error) && ok;
  return ok;
}

bool ToolbarManager::IsToolbarVisible(const std::string& name) const {
  if (QToolBar* bar = Toolbar(name)) return !bar->isHidden();
  return model_.Find(name) && model_.Shown(name);
}

// The name may be a toolbar or a single item on one; an unknown name does nothing. Showing a
// toolbar can overfill its row and calls Reflow, while hiding only frees room. For an item, the
// toolbar that holds it is filled again.
void ToolbarManager::SetToolbarVisible(bool show, const std::string& name) {
  if (!model_.Find(name)) return;
  model_.SetShown(name, show);
  if (QToolBar* bar = Toolbar(name)) {
    bar->setVisible(show);
    if (show) Reflow();
    return;
  }
  const int item = *model_.Find(name);
  Fill(model_.Items()[static_cast<size_t>(item)].toolbar);
}

void ToolbarManager::LockToolbarSize(const std::string& name, bool lock) {
  if (QToolBar* bar = Toolbar(name)) {
    // Locking stops repainting and does not itself fix the size; unlocking resumes it and fits the
    // bar to its content.
    bar->setUpdatesEnabled(!lock);
    if (!lock) bar->adjustSize();
  }
}

// Works on the button widgets and leaves the actions alone. Only group 0 has an effect. Enabling
// respects the action's own state, so a button whose action is disabled stays disabled.
void ToolbarManager::SetToolbarGroupEnabled(int group, bool enabled) {
  if (group != 0 || bars_.empty()) return;
  for (QToolBar* bar : bars_)
    for (QAction* a : bar->actions())
      if (QWidget* w = bar->widgetForAction(a)) w->setEnabled(enabled && a->isEnabled());
}

}  // namespace jx::ide
