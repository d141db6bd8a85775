// Devsmith's main window ("Device Table Editor") over a MainList, and the program's forms: the
// Edit Device, Selection Tool, ICD Information and Memory Device windows, created in that order
// after the main window and shown modally when a command opens them.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "devsmith/ds_context.h"
#include "devsmith/ds_main_list.h"

class QButtonGroup;
class QPushButton;
class QRadioButton;

namespace jx::devsmith {

class DeviceListBox;
class EditDeviceDialog;
class IcdStyleDialog;
class MemoryDeviceDialog;
class SelectionWindow;

// The forms as the program shows them.
class QtForms : public DevsmithForms {
 public:
  explicit QtForms(DevsmithContext& ctx) : ctx_(ctx) {}
  ~QtForms() override;
  // Creates the windows, in the order the program creates its forms.
  void Create(QWidget* owner);

  std::string EditDevice(const std::string& name) override;
  std::string EditIcdStyle(const std::string& name) override;
  std::string EditMemoryDevice(const std::string& name) override;
  void ShowSelectionTool() override;

  EditDeviceDialog* EditDeviceWindow() const { return edit_; }
  SelectionWindow* SelectionTool() const { return selection_; }
  IcdStyleDialog* IcdWindow() const { return icd_; }
  MemoryDeviceDialog* MemoryWindow() const { return memory_; }

 private:
  DevsmithContext& ctx_;
  EditDeviceDialog* edit_ = nullptr;
  SelectionWindow* selection_ = nullptr;
  IcdStyleDialog* icd_ = nullptr;
  MemoryDeviceDialog* memory_ = nullptr;
};

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // Creating the main window fills the list and builds the "ICD" choice list.
  MainWindow(DevsmithContext& ctx, DevsmithForms& forms, std::vector<std::string> args, QWidget* parent = nullptr);

  MainList& List() { return list_; }
  // Shows the list's entries again.
  void ShowEntries();

  DeviceListBox* ListBox() const { return listbox_; }
  QRadioButton* ModeButton(int mode) const;
  QPushButton* Button(const char* caption) const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void Run(void (MainList::*command)(int));

  MainList list_;
  QButtonGroup* modes_;
  DeviceListBox* listbox_;
  std::vector<QPushButton*> buttons_;
};

}  // namespace jx::devsmith
