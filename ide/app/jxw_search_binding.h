// The main window's search and navigation commands on Qt: their actions and menu entries, the
// editor's pop-up menu, the status bar's Goto Line prompt, the Output pane's Find tab with the
// jump from a hit, F4/F5 and the running search's progress and Stop button.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ide/search/jxs_search_commands.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;

namespace jx::ide {

class ActionRegistry;
class MainWindow;
class PageWidget;
class QtSearchUi;

class SearchBinding final : public QObject, public FindResultsView {
 public:
  SearchBinding(MainWindow& window, UiService& ui, HelpService& help, std::function<std::string()> settings_file);
  ~SearchBinding() override;

  SearchCommands& Commands() { return *commands_; }
  QtSearchUi& Dialogs() { return *dialogs_; }
  // A command of the window's table or one of the Find tab's own (F4, F5, Stop Search).
  QAction* Action(const QString& name) const;

  // Gives the window's search and navigation commands their handlers.
  void Bind(ActionRegistry& registry);
  // A click on status panel 0 asks for a line to go to.
  void WatchStatusPanel(QLabel* panel);
  // The pop-up menu for a right click at POS (in PAGE's viewport; PAGE null: the empty
  // notebook), with its entries shown and hidden as they will be; tests look at it.
  QMenu* PreparePopup(QWidget* page, QPoint pos);
  QMenu* Popup() const { return popup_; }
  QLabel* SearchStatus() const { return status_; }
  QPushButton* StopButton() const { return stop_; }
  // Enables the commands for the window's state (the idle handler's rules).
  void UpdateStates();

  // FindResultsView
  void ClearHits() override;
  void AddHits(const std::vector<std::string>& lines) override;
  void SelectHit(int index) override;
  void ShowFindTab() override;
  void ShowSearching(bool running, const std::string& status) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void BuildPopup();
  void HookPage(PageWidget* page);
  SearchPage* PageAt(int index) const;
  QAction* Add(const QString& name, const QString& caption, const QKeySequence& key, std::function<void()> run);
  // True when an enabled command of the window other than MINE answers KEY.
  bool KeyTakenElsewhere(const QKeySequence& key, const QAction* mine) const;

  MainWindow& window_;
  std::unique_ptr<QtSearchUi> dialogs_;
  std::unique_ptr<SearchCommands> commands_;
  std::map<QString, QAction*> actions_;
  ActionRegistry* registry_ = nullptr;
  QMenu* popup_ = nullptr;
  std::map<QString, QAction*> popup_entries_;
  QLabel* status_panel_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* stop_ = nullptr;
  QTimer* pump_ = nullptr;
  QListWidget* hits_ = nullptr;
};

}  // namespace jx::ide
