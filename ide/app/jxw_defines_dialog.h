// The "Global Defines" dialog: nine identifier/value rows that every compile in the IDE gets
// while "Enabled" is checked. It is made when the IDE starts and edits the rows in place, so a
// close without "OK" stores nothing but the running IDE keeps using the edited rows.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "ide/shell/jxw_global_defines.h"
#include "ide/shell/jxw_ui_service.h"

class QCheckBox;
class QTableWidget;

namespace jx::ide {

class GlobalDefinesDialog final : public QDialog {
 public:
  // PROJECT_FOLDER: where the define-file dialogs start.
  GlobalDefinesDialog(GlobalDefines& defines, std::function<std::string()> settings_file, std::function<std::string()> project_folder,
                      UiService& ui, QWidget* parent);

  // The rows show the defines (after they were read or changed elsewhere).
  void ShowRows();
  // The buttons.
  void Ok();
  void Clear();
  void LoadFile();
  void SaveFile();

  QTableWidget* Grid() const { return grid_; }
  QCheckBox* Enabled() const { return enabled_; }

 private:
  GlobalDefines& defines_;
  std::function<std::string()> settings_file_;  // the settings file now (the user may switch it)
  std::function<std::string()> project_folder_;
  UiService& ui_;
  QTableWidget* grid_;
  QCheckBox* enabled_;
  bool filling_ = false;
};

}  // namespace jx::ide
