// The project dialogs: "Include Files" (an include-folder list in search order) and "Manual
// Project Create" (a main file and a part for a new project), and the project commands'
// dialogs made of them.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "ide/app/jxw_device_dialogs.h"
#include "ide/shell/jxw_project_commands.h"
#include "ide/shell/jxw_project_template.h"
#include "ide/shell/jxw_ui_service.h"

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace jx::ide {

class IncludeFilesDialog final : public QDialog {
 public:
  IncludeFilesDialog(std::vector<std::string> entries, const std::string& check_caption, bool checked, UiService& ui,
                     QWidget* parent);

  std::vector<std::string> Entries() const { return model_.Entries(); }
  bool Checked() const;

  // The buttons.
  void MoveUp();
  void MoveDown();
  void Delete();
  void Add();
  void ChooseFolder();

  QListWidget* List() const { return list_; }
  QLineEdit* NewName() const { return new_name_; }
  QCheckBox* Box() const { return box_; }

 private:
  void ShowList();

  IncludeListModel model_;
  UiService& ui_;
  QListWidget* list_;
  QLineEdit* new_name_;
  QCheckBox* box_;
};

class ManualProjectDialog final : public QDialog {
 public:
  ManualProjectDialog(ManualProjectForm& form, UiService& ui, QWidget* parent);

  // "Create": the form takes the dialog's choice.
  void Create();
  // "...": a C file for "Main File:".
  void ChooseMainFile();

  QLineEdit* MainFile() const { return main_file_; }
  DeviceComboBox* Target() const { return target_; }

 private:
  ManualProjectForm& form_;
  UiService& ui_;
  QLineEdit* main_file_;
  DeviceComboBox* target_;
};

// The project commands' dialogs with a display.
class QtProjectDialogs final : public ProjectDialogs {
 public:
  QtProjectDialogs(UiService& ui, QWidget* owner) : ui_(ui), owner_(owner) {}
  bool EditIncludeList(std::vector<std::string>& entries, const std::string& check_caption, bool& checked) override;
  bool ManualProject(ManualProjectForm& form) override;

 private:
  UiService& ui_;
  QWidget* owner_;
};

}  // namespace jx::ide
