// The "Device Programmer/Debugger Options" dialog: the names and command lines of the two
// device programmers (Tools > Program Chip, Program Chip2) and of the three tools (Tool1-3),
// with the macros their commands may hold.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "ide/shell/jxw_tools.h"
#include "ide/shell/jxw_ui_service.h"

class QLineEdit;

namespace jx::ide {

class ToolOptionsDialog final : public QDialog {
 public:
  // PROGRAMMER_PROGRAM: the installation's programmer, named by the default of "Program Chip".
  ToolOptionsDialog(std::function<std::string()> settings_file, std::string programmer_program, UiService& ui, QWidget* parent);

  // Reads the five tools from the settings file into the fields.
  void LoadTools();
  // "OK": stores the ten keys; a command the settings file cannot keep is reported and the
  // dialog stays open.
  void Ok();

  // The fields of tool KIND (0-4).
  QLineEdit* NameField(int kind) const { return names_[kind]; }
  QLineEdit* CommandField(int kind) const { return commands_[kind]; }

 private:
  std::function<std::string()> settings_file_;  // the settings file now (the user may switch it)
  std::string programmer_program_;
  UiService& ui_;
  QLineEdit* names_[5] = {};
  QLineEdit* commands_[5] = {};
};

}  // namespace jx::ide
