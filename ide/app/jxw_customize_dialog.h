// The "Customize Window" dialog: which toolbars and buttons are shown (applied on OK), and
// every command's keys (changed at once, kept on OK).
#pragma once

#include <QDialog>
#include <QKeySequence>
#include <functional>
#include <memory>

#include "ide/shell/jxw_customize.h"
#include "ide/shell/jxw_ui_service.h"

class QComboBox;
class QKeySequenceEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace jx::ide {

class ActionRegistry;
class ToolbarManager;

class CustomizeDialog final : public QDialog {
 public:
  // SAVE writes the shortcuts and toolbars to the settings file.
  CustomizeDialog(ActionRegistry& actions, ToolbarManager& toolbars, UiService& ui, std::function<void()> save,
                  QWidget* parent);

  CustomizeLogic& Logic() { return *logic_; }
  QTabWidget* Tabs() const { return tabs_; }
  QListWidget* ToolbarList() const { return toolbar_list_; }
  QListWidget* ToolbarCommands() const { return toolbar_commands_; }
  QPlainTextEdit* Description() const { return description_; }
  QPushButton* ResetButton() const { return reset_; }
  QPushButton* OkButton() const { return ok_; }
  QComboBox* Category() const { return category_; }
  QListWidget* CommandList() const { return commands_; }
  QListWidget* CurrentKeys() const { return current_keys_; }
  QKeySequenceEdit* HotKey() const { return hotkey_; }
  QPushButton* AssignButton() const { return assign_; }
  QPushButton* RemoveButton() const { return remove_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // A key combination pressed in the key editor.
  void KeyPressed(const QKeySequence& seq);
  void FillToolbars();
  void FillToolbarCommands();
  void FillCommands();
  void FillKeys();
  void Accept();

  ActionRegistry& actions_;
  ToolbarManager& toolbars_;
  UiService& ui_;
  std::function<void()> save_;
  std::unique_ptr<CustomizeLogic> logic_;
  bool filling_ = false;
  QKeySequence reported_;  // the key combination last taken from the key editor
  QTabWidget* tabs_;
  QListWidget* toolbar_list_;
  QListWidget* toolbar_commands_;
  QPlainTextEdit* description_;
  QPushButton* reset_;
  QPushButton* ok_;
  QComboBox* category_;
  QListWidget* commands_;
  QListWidget* current_keys_;
  QKeySequenceEdit* hotkey_;
  QPushButton* assign_;
  QPushButton* remove_;
};

}  // namespace jx::ide
