/*
 * Turns the rows of the action table into QActions and keeps their handlers, enabled states, keys
 * and menu texts in step with it. The constructor makes the actions disabled, BuildMenus then
 * places them in menus, and Bind or Apply works out whether each may be used from the rules and
 * the last state. Handlers and actions share the table's action index, while lookups by name go
 * through maps. Key changes pass through SetKeys, which uses KeyOwner to find a rival holder and
 * ShowKeyInMenu to rebuild the texts affected.
 */
#include "ide/app/jxw_action_registry.h"

#include <utility>

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "common/ui_qt/jx_qt_text.h"
#include "ide/app/jxw_action_icons.h"

namespace jx::ide {

ActionRegistry::ActionRegistry(QMainWindow* window)
    : QObject(window), table_(ActionTable::Get()), states_(table_) {
  // Sized once before any action exists, because the triggered slots and Bind index straight into
  // it.
  handlers_.resize(table_.Actions().size());
  for (const ActionInfo& info : table_.Actions()) {
    auto* action = new QAction(Latin1(info.caption), window);
    action->setObjectName(Latin1(info.name));
    action->setCheckable(info.row->flags & kCheckable);
    action->setIcon(ActionIcon(info.row->image));
    action->setIconText(Latin1(info.plain_caption));
    action->setToolTip(Latin1(info.plain_caption));
    action->setStatusTip(QString::fromLatin1(info.row->hint));
    action->setProperty("tag", static_cast<uint>(info.tag));
    action->setProperty("category", Latin1(info.category));
    action->setEnabled(false);
    if (info.row->flags & kHiddenAtStart) action->setVisible(false);
    // Menu commands get their keys through the menu bar; the others must be the window's own.
    if (info.row->flags & (kToolbarOnly | kPopupOnly)) window->addAction(action);
    const size_t i = static_cast<size_t>(info.index);
    // The slot captures the index and not the handler, so Bind can replace a handler without
    // reconnecting; an empty one is passed over.
    connect(action, &QAction::triggered, this, [this, i] {
      if (handlers_[i]) handlers_[i]();
    });
    // Other methods look actions up by info.index, so the table must list its actions in index
    // order from 0.
    actions_.push_back(action);
    by_name_[info.name] = action;
  }
  // Must follow the loop: KeyOwner walks the whole table and needs an action at every index.
  ApplyDefaultKeys();
}

QAction* ActionRegistry::Get(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

void ActionRegistry::BuildMenus(QMenuBar* bar) {
  // Stack of the menus being filled; the last one receives the next row, and an empty stack means
  // rows are passed over.
  std::vector<QMenu*> open;
  std::string top;
  for (const ActionRow& row : ActionRows()) {
    switch (row.kind) {
      case RowKind::kMenu: {
        top = StripAmpersand(row.caption);
        open.clear();
        // The stack stays empty here, so the rows up to the next top-level menu create nothing in
        // the menu bar.
        if (top == "Popup") break;
        QMenu* menu = bar->addMenu(QString::fromLatin1(row.caption));
        menu->setObjectName("menu" + QString::fromStdString(top));
        menus_[QString::fromStdString(top)] = menu;
        open.push_back(menu);
        break;
      }
      case RowKind::kSubmenu:
        if (!open.empty()) {
          QMenu* sub = open.back()->addMenu(QString::fromLatin1(row.caption));
          sub->setObjectName("menu" + QString::fromStdString(top) + QString::fromStdString(StripAmpersand(row.caption)));
          open.push_back(sub);
        }
        break;
      case RowKind::kEnd:
        // The top-level menu stays on the stack, so a closing row outside a sub-menu has no
        // effect; the next kMenu row clears it.
        if (open.size() > 1) open.pop_back();
        break;
      case RowKind::kSeparator:
        if (!open.empty()) open.back()->addSeparator();
        break;
      case RowKind::kRecentFiles:
        if (!open.empty()) recent_files_ = open.back();
        break;
      case RowKind::kRecentProjects:
        if (!open.empty()) recent_projects_ = open.back();
        break;
      case RowKind::kAction: {
        QAction* action = Get(row.name);
        if (!action || open.empty()) break;
        // Recorded for toolbar-only and pop-up commands too, so MenuOf finds a menu even though
        // the action is not added to it.
        menu_of_[row.name] = open.back();
        if (!(row.flags & (kToolbarOnly | kPopupOnly))) open.back()->addAction(action);
        break;
      }
    }
  }
}

QMenu* ActionRegistry::Menu(const QString& caption) const {
  auto it = menus_.find(caption);
  return it == menus_.end() ? nullptr : it->second;
}

QMenu* ActionRegistry::MenuOf(std::string_view name) const {
  auto it = menu_of_.find(name);
  return it == menu_of_.end() ? nullptr : it->second;
}

void ActionRegistry::Bind(std::string_view name, std::function<void()> handler) {
  const ActionInfo* info = table_.Find(name);
  if (!info) return;
  handlers_[static_cast<size_t>(info->index)] = std::move(handler);
  // Tests the stored handler because the parameter has been moved from; binding an empty function
  // marks the command unbound.
  states_.SetBound(name, static_cast<bool>(handlers_[static_cast<size_t>(info->index)]));
  actions_[static_cast<size_t>(info->index)]->setEnabled(states_.Enabled(*info, state_));
}

void ActionRegistry::SetEnabled(std::string_view name, bool enabled) {
  const ActionInfo* info = table_.Find(name);
  if (!info) return;
  states_.SetEnabled(name, enabled);
  // The action takes what the rules give for the last state, not the ENABLED argument directly.
  actions_[static_cast<size_t>(info->index)]->setEnabled(states_.Enabled(*info, state_));
}

void ActionRegistry::Apply(const IdeState& state) {
  // Kept so that later Bind and SetEnabled calls judge a command by the same state.
  state_ = state;
  for (const ActionInfo& info : table_.Actions()) {
    QAction* action = actions_[static_cast<size_t>(info.index)];
    bool enabled = states_.Enabled(info, state);
    if (action->isEnabled() != enabled) action->setEnabled(enabled);
  }
}

void ActionRegistry::ShowKeyInMenu(QAction* action, const ActionInfo& info) {
  // A command whose menu shows another of its keys than the primary one keeps that text while
  // its keys are the table's.
  auto chosen = captions_.find(info.name);
  QString caption = chosen != captions_.end() ? chosen->second : Latin1(info.caption);
  if (info.row->menu_key) {
    QList<QKeySequence> defaults;
    for (const std::string& k : info.keys) defaults << QKeySequence::fromString(Latin1(k), QKeySequence::PortableText);
    // The lists must match in order as well as content. Copy with its table keys reads
    // "&Copy\tCtrl+Ins"; once a key is added, lost or moved, the suffix goes and Qt shows the
    // primary shortcut itself.
    if (action->shortcuts() == defaults) caption += '\t' + QString::fromLatin1(info.row->menu_key);
  }
  action->setText(caption);
}

void ActionRegistry::SetCaption(std::string_view name, const QString& caption) {
  const ActionInfo* info = table_.Find(name);
  if (!info) return;
  captions_[info->name] = caption;
  ShowKeyInMenu(actions_[static_cast<size_t>(info->index)], *info);
}

std::string ActionRegistry::KeyOwner(const QKeySequence& key) const {
  if (key.isEmpty()) return {};
  for (const ActionInfo& info : table_.Actions())
    if (actions_[static_cast<size_t>(info.index)]->shortcuts().contains(key)) return info.name;
  return {};
}

void ActionRegistry::SetKeys(std::string_view name, const std::vector<QKeySequence>& keys) {
  const ActionInfo* info = table_.Find(name);
  if (!info) return;
  QList<QKeySequence> list;
  for (const QKeySequence& key : keys) {
    // A repeated key keeps its first place, so the primary key stays first.
    if (key.isEmpty() || list.contains(key)) continue;
    std::string owner = KeyOwner(key);
    // With F9 and Ctrl+F9 on Compile, giving Ctrl+F9 to Undo leaves Compile with F9 alone; a key
    // this command already holds is simply kept.
    if (!owner.empty() && owner != name) {
      QAction* other = Get(owner);
      QList<QKeySequence> rest = other->shortcuts();
      rest.removeAll(key);
      other->setShortcuts(rest);
      ShowKeyInMenu(other, *table_.Find(owner));
    }
    list << key;
  }
  QAction* action = actions_[static_cast<size_t>(info->index)];
  action->setShortcuts(list);
  ShowKeyInMenu(action, *info);
}

void ActionRegistry::ApplyDefaultKeys() {
  // Clearing everything first keeps keys from an earlier assignment from counting as held and
  // blocking a default below.
  for (QAction* action : actions_) action->setShortcuts({});
  // In action-list order, a key that an earlier command holds stays with it (Print keeps
  // Ctrl+P, which the table also gives Previous Window).
  for (const ActionInfo& info : table_.Actions()) {
    std::vector<QKeySequence> keys;
    for (const std::string& k : info.keys) {
      QKeySequence key = QKeySequence::fromString(Latin1(k), QKeySequence::PortableText);
      // An empty key has no owner and so gets through here, but SetKeys drops it.
      if (KeyOwner(key).empty()) keys.push_back(key);
    }
    // Called even when no key is left, since this also rebuilds the menu text.
    SetKeys(info.name, keys);
  }
}

}  // namespace jx::ide
