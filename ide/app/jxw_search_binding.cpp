/*
 * Ties the search commands to the main window. Actions, pop-up entries, double clicks and mouse
 * events are turned into calls on commands_, which reports back through this object: hits are
 * added to the Find tab, and the progress label, Stop button and pump timer follow a running
 * search. Enabled states are refreshed whenever the event loop is about to wait, and the pop-up is
 * brought up to date each time it opens. Pages are hooked as the notebook's factories make them,
 * so the constructor must run before the first page is created.
 */
#include "ide/app/jxw_search_binding.h"

#include <algorithm>
#include <utility>

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "common/ui_qt/jx_qt_text.h"
#include "ide/app/jxw_action_registry.h"
#include "ide/app/jxw_main_window.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/search/jxs_dialogs.h"
#include "ide/search/jxs_editor_page.h"

namespace jx::ide {

namespace {

using Sci = QsciScintillaBase;

// The pop-up entries that stand for a command of the window: caption, command.
struct WindowEntry {
  const char* caption;
  const char* action;
};
// The order here is the order in the menu. The action name also serves as the key in
// popup_entries_, so a command may be listed once only.
constexpr WindowEntry kWindowEntries[] = {
    {"Find next } or )", "ActionEditMatchBrace"}, {"Data Sheet", "ActionViewDataSheet"},
    {"Make file project", "ActionMakeFileProject"}, {"Close", "ActionFileClose"},
    {"Add Break Point", "AddBreakPoint"},         {"Remove Break Point", "RemoveBreakPoint"},
    {"Compile", "ActionCompile"},                 {"Cut", "ActionEditCut"},
    {"Copy", "ActionEditCopy"},                   {"Paste", "ActionEditPaste"},
    {"Format File", "ActionFormatFile"},
};

// Entries shown only while the debugger shows them in the window.
bool FollowsVisibility(const QString& action) {
  // The other entries do not look at whether their command is visible; a disabled command still
  // shows, greyed.
  return action == "AddBreakPoint" || action == "RemoveBreakPoint" || action == "ActionFormatFile";
}

}  // namespace

SearchBinding::SearchBinding(MainWindow& window, UiService& ui, HelpService& help, std::function<std::string()> settings_file)
    : QObject(&window), window_(window), dialogs_(std::make_unique<QtSearchUi>(&window)) {
  commands_ = std::make_unique<SearchCommands>(SearchServices{
      window.Controller(), ui, *dialogs_, help, *this, [this](int index) { return PageAt(index); },
      std::move(settings_file)});
  commands_->LoadHistory();
  // commands_ must exist by now, because the actions and pop-up entries capture a reference to it.
  // The actions must in turn exist before the Find tab's list takes them below.
  CreateActions();
  BuildPopup();

  // Every page gets the pop-up menu; so does the notebook without pages.
  NotebookWidget* notebook = window.Notebook();
  // The factory in place is copied and called from the new one, so whatever it does still happens.
  // Capturing the notebook's member itself would make the wrapper call itself without end.
  auto make_editor = notebook->make_editor;
  notebook->make_editor = [this, make_editor](EditorForm form, QWidget* parent) {
    PageWidget* page = make_editor(form, parent);
    HookPage(page);
    return page;
  };
  auto make_viewer = notebook->make_viewer;
  notebook->make_viewer = [this, make_viewer](QWidget* parent) {
    PageWidget* page = make_viewer(parent);
    HookPage(page);
    return page;
  };
  notebook->installEventFilter(this);

  // The Find tab: a double click opens the hit; its pop-up walks the hits or stops a search.
  hits_ = window.Output()->FindResults();
  connect(hits_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { commands_->JumpToHit(hits_->row(item)); });
  // With this policy Qt builds the list's context menu from the actions added to it, so no code
  // here opens one.
  hits_->setContextMenuPolicy(Qt::ActionsContextMenu);
  for (const char* name : {"ActionNextFindResult", "ActionPrevFindResult", "ActionStopSearch"}) hits_->addAction(Action(name));

  // A running search: its progress and a Stop button in the status bar.
  status_ = new QLabel(&window);
  status_->setObjectName("SearchStatus");
  stop_ = new QPushButton("Stop", &window);
  stop_->setObjectName("StopSearch");
  stop_->setToolTip("Stop the search");
  window.statusBar()->addPermanentWidget(status_);
  window.statusBar()->addPermanentWidget(stop_);
  status_->hide();
  stop_->hide();
  connect(stop_, &QPushButton::clicked, this, [this] { commands_->StopSearch(); });
  pump_ = new QTimer(this);
  // The timer ticks in the window's own thread, so each PumpSearch call holds up the user
  // interface until it returns. ShowSearching starts and stops it.
  pump_->setInterval(40);
  connect(pump_, &QTimer::timeout, this, [this] { commands_->PumpSearch(); });

  // The signal comes after each batch of events, just before the loop sleeps, so no command has to
  // announce its changes. It fires often, which is why UpdateStates must stay quick.
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] { UpdateStates(); });
}

// A search still running is stopped by its commands as they go.
SearchBinding::~SearchBinding() = default;

// The window owns the action, but being its parent does not make the shortcut work: an action must
// also be added to a widget, as CreateActions does for the two with keys.
QAction* SearchBinding::Add(const QString& name, const QString& caption, const QKeySequence& key,
                            std::function<void()> run) {
  auto* action = new QAction(caption, &window_);
  action->setObjectName(name);
  if (!key.isEmpty()) action->setShortcut(key);
  connect(action, &QAction::triggered, this, [run] { run(); });
  actions_[name] = action;
  return action;
}

// A registry action of the same name wins over the one made here. The result is null when neither
// has the name; UpdateStates uses it unchecked, so its three names must stay defined.
QAction* SearchBinding::Action(const QString& name) const {
  if (registry_)
    if (QAction* a = registry_->Get(name.toStdString())) return a;
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

void SearchBinding::CreateActions() {
  SearchCommands& c = *commands_;
  Add("ActionNextFindResult", "Next Find Result", QKeySequence(Qt::Key_F4), [&c] { c.NextHit(); });
  Add("ActionPrevFindResult", "Previous Find Result", QKeySequence(Qt::Key_F5), [&c] { c.PreviousHit(); });
  Add("ActionStopSearch", "Stop Search", {}, [&c] { c.StopSearch(); });
  // The walk through the hits answers its keys anywhere in the window.
  window_.addAction(Action("ActionNextFindResult"));
  window_.addAction(Action("ActionPrevFindResult"));
}

void SearchBinding::Bind(ActionRegistry& registry) {
  // Only the address is kept, so the registry must outlive this object's use of it. From here on
  // Action() asks the registry first.
  registry_ = &registry;
  SearchCommands& c = *commands_;
  registry.Bind("ActionEditFind", [&c] { c.Find(); });
  registry.Bind("ActionEditReplace", [&c] { c.Replace(); });
  registry.Bind("ActionEditFindNext", [&c] { c.FindNext(); });
  registry.Bind("ActionEditGotoLine", [&c] { c.GotoLine(); });
  registry.Bind("ActionEditNextWindow", [&c] { c.NextWindow(); });
  registry.Bind("ActionEditPrevWindow", [&c] { c.PreviousWindow(); });
  registry.Bind("Action110", [&c] { c.KeywordAtCursor(); });
  // The search reads the files from disk, so the pages' changes are saved first.
  registry.Bind("ActionProjectFindInFiles", [this, &c] {
    window_.Controller().FileSaveAll();
    c.FindInFilesDialog();
  });
  for (int n = 0; n < kBookmarkCount; ++n) {
    // Bookmark 0 toggles with "Action11" and the others count on from 37, so bookmark 3 toggles
    // with "Action40" and is reached with "Action50". A toggle for bookmark 10 would be
    // "Action47", already the jump to bookmark 0, so the scheme holds ten bookmarks at most.
    std::string toggle = n == 0 ? std::string("Action11") : "Action" + std::to_string(37 + n);
    registry.Bind(toggle, [&c, n] { c.ToggleBookmark(n); });
    registry.Bind("Action" + std::to_string(47 + n), [&c, n] { c.GotoBookmark(n); });
  }
}

void SearchBinding::BuildPopup() {
  popup_ = new QMenu(&window_);
  popup_->setObjectName("EditorPopup");
  SearchCommands& c = *commands_;
  // These entries start without text, since their captions depend on the word or file at hand and
  // are set by PreparePopup.
  auto own = [this](const char* key, std::function<void()> run) {
    QAction* a = popup_->addAction(QString());
    a->setObjectName(key);
    connect(a, &QAction::triggered, this, [run] { run(); });
    popup_entries_[key] = a;
  };
  own("PopupFindNext", [&c] { c.PopupFindNext(); });
  own("PopupFindInProject", [&c] { c.PopupFindInProject(); });
  own("PopupHelp", [&c] { c.PopupHelp(); });
  own("PopupOpenInclude", [&c] { c.PopupOpenInclude(); });
  popup_->addSeparator();
  for (const WindowEntry& e : kWindowEntries) {
    QString action = e.action;
    // Each of these four begins a group. QMenu folds neighbouring separators by default, so a
    // group whose entries are all hidden leaves no double line.
    if (action == "AddBreakPoint" || action == "ActionCompile" || action == "ActionEditCut" || action == "ActionFormatFile")
      popup_->addSeparator();
    QAction* a = popup_->addAction(e.caption);
    a->setObjectName(QString("Popup") + e.action);
    // The command is looked up at the click rather than now, so one that is registered after the
    // menu was built is found too.
    connect(a, &QAction::triggered, this, [this, action] {
      if (QAction* target = window_.NamedAction(action)) target->trigger();
    });
    popup_entries_[action] = a;
  }
}

// One menu is reused for every page. The caret is moved and the window's states are refreshed
// first, since the entries below are set from what those steps leave.
QMenu* SearchBinding::PreparePopup(QWidget* page, QPoint pos) {
  // A right click in an editor without a selection first puts the caret there.
  if (auto* editor = dynamic_cast<SourceEditor*>(page); editor && !editor->hasSelectedText()) {
    // A negative coordinate would turn into a huge number in the unsigned argument, so -3 is taken
    // as 0.
    long position = editor->SendScintilla(Sci::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(std::max(0, pos.x())),
                                          static_cast<long>(std::max(0, pos.y())));
    editor->SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(position));
  }
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  // The clipboard may offer no data object at all, hence the null test before hasText().
  window_.Controller().UpdateIdleStates(clip && clip->hasText());
  PopupMenuState state = commands_->PreparePopup();

  auto show = [](QAction* a, bool visible, const std::string& caption) {
    a->setVisible(visible);
    if (visible) a->setText(Latin1(caption));
  };
  bool word = state.pages && !state.word.empty();
  show(popup_entries_["PopupFindNext"], word, state.find_next_caption);
  show(popup_entries_["PopupFindInProject"], word, state.find_in_project_caption);
  show(popup_entries_["PopupHelp"], word, state.help_caption);
  show(popup_entries_["PopupOpenInclude"], state.pages && !state.include_file.empty(), state.open_caption);
  for (const WindowEntry& e : kWindowEntries) {
    QAction* entry = popup_entries_[e.action];
    QAction* target = window_.NamedAction(e.action);
    // Three conditions narrow this down: the command exists, the debugger and format entries are
    // themselves visible, and there is a page. Without pages "Copy" is hidden although its command
    // exists, while "Format File" still shows if its own action does.
    bool visible = target != nullptr;
    if (FollowsVisibility(e.action)) visible = visible && target->isVisible();
    // Without pages only "Format File" stays.
    if (QString(e.action) != "ActionFormatFile") visible = visible && state.pages;
    entry->setVisible(visible);
    entry->setEnabled(target && target->isEnabled());
  }
  return popup_;
}

void SearchBinding::HookPage(PageWidget* page) {
  // A scroll area gets its mouse and context menu events through its viewport, so the filter goes
  // there. A page of another kind is left unhooked.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(page->Widget())) area->viewport()->installEventFilter(this);
}

SearchPage* SearchBinding::PageAt(int index) const {
  PageWidget* page = window_.Notebook()->Page(index);
  if (!page) return nullptr;
  return EditorSearchPage::Of(dynamic_cast<SourceEditor*>(page->Widget()));
}

void SearchBinding::WatchStatusPanel(QLabel* panel) {
  status_panel_ = panel;
  panel->installEventFilter(this);
}

bool SearchBinding::eventFilter(QObject* watched, QEvent* event) {
  if (watched == status_panel_ && event->type() == QEvent::MouseButtonPress) {
    // Only the left 75 pixels of the panel count: a press at 74 asks for a line, one at 75 does
    // not. Returning false lets the label handle the press as well.
    if (static_cast<QMouseEvent*>(event)->position().x() < 75) commands_->StatusGotoLine();
    return false;
  }
  if (event->type() == QEvent::ContextMenu) {
    auto* e = static_cast<QContextMenuEvent*>(event);
    // The filter sits on the viewport, so its parent is the page's editor. The notebook itself
    // stands for no page, and then no caret is moved.
    QWidget* page = watched == window_.Notebook() ? nullptr : static_cast<QWidget*>(watched)->parentWidget();
    QMenu* menu = PreparePopup(page, e->pos());
    // A menu of separators only (no pages, no Format File) is not worth showing.
    bool any = false;
    for (QAction* a : menu->actions()) any = any || (a->isVisible() && !a->isSeparator());
    // popup() returns at once, unlike exec(), so the filter does not wait for the choice.
    if (any) menu->popup(e->globalPos());
    // Taking the event keeps the editor from showing its own context menu on top.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

bool SearchBinding::KeyTakenElsewhere(const QKeySequence& key, const QAction* mine) const {
  // The search covers the window's children at any depth. A disabled action does not count as
  // taking the key.
  for (QAction* a : window_.findChildren<QAction*>())
    if (a != mine && a->isEnabled() && a->shortcuts().contains(key)) return true;
  return false;
}

void SearchBinding::UpdateStates() {
  // The window's table enables its own commands; these are the Find tab's.
  Action("ActionStopSearch")->setEnabled(commands_->Searching());
  // F4 and F5 walk the hits unless another command (the debugger's) answers them now.
  bool hits = commands_->Results().HitCount() > 0;
  for (const char* name : {"ActionNextFindResult", "ActionPrevFindResult"}) {
    QAction* a = Action(name);
    // Two enabled actions with one shortcut are ambiguous to Qt, and neither would run. Each key
    // is judged by itself: if another command holds F5, F4 still walks forward.
    a->setEnabled(hits && !KeyTakenElsewhere(a->shortcut(), a));
  }
}

// --- the Find tab -------------------------------------------------------------------------------

// The hits' commands follow the list at once, not only when the window next waits.
void SearchBinding::ClearHits() {
  hits_->clear();
  UpdateStates();
}

// Rows are appended in the order they arrive, and a row number is used as the hit's index by
// SelectHit and JumpToHit, so sorting the list would open the wrong hits.
void SearchBinding::AddHits(const std::vector<std::string>& lines) {
  QStringList items;
  items.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& l : lines) items << Latin1(l);
  hits_->addItems(items);
  UpdateStates();
}

void SearchBinding::SelectHit(int index) { hits_->setCurrentRow(index); }

void SearchBinding::ShowFindTab() {
  // Wherever the pane stands (closed, behind another tab of its host, in a collapsed panel),
  // it comes into view with its Find tab in front.
  window_.Docking().ShowDockableForm(window_.Output());
  window_.Output()->SelectTab(1);
}

void SearchBinding::ShowSearching(bool running, const std::string& status) {
  status_->setText(Latin1(status));
  // Label and button are set independently, so a closing message can stay in view after the Stop
  // button has gone.
  status_->setVisible(!status.empty());
  stop_->setVisible(running);
  // Starting a timer that already runs begins its 40 ms anew. Once the search ends the timer
  // stops, so an idle window is not woken.
  if (running) pump_->start();
  else pump_->stop();
}

}  // namespace jx::ide
