/*
 * Shows five name and command pairs for editing and moves them between the settings file and the
 * fields. The kind number ties a pair of fields to the same slot of ToolOptions, so the
 * constructor creates all five pairs before it calls LoadTools. Loading and saving each ask
 * settings_file_ for the path anew, and the text passes as Latin-1 both ways.
 */
#include "ide/app/jxw_tools_dialog.h"

#include <utility>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ini/jx_ini.h"
#include "common/ui_qt/jx_qt_text.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

ToolOptionsDialog::ToolOptionsDialog(std::function<std::string()> settings_file, std::string programmer_program, UiService& ui,
                                     QWidget* parent)
    : QDialog(parent), settings_file_(std::move(settings_file)), programmer_program_(std::move(programmer_program)), ui_(ui) {
  setWindowTitle("Device Programmer/Debugger Options");
  setObjectName("fjxwprgm");
  auto* layout = new QVBoxLayout(this);
  auto group = [this, layout](const char* title, std::initializer_list<int> kinds, const char* hint1, const char* hint2) {
    auto* box = new QGroupBox(title, this);
    auto* grid = new QGridLayout(box);
    int row = 0;
    for (int kind : kinds) {
      names_[kind] = new QLineEdit(box);
      commands_[kind] = new QLineEdit(box);
      // Kinds 0 to 4 become "name", "name1", "name2", "name3" and "name0"; the command fields
      // follow the same pattern.
      names_[kind]->setObjectName(kind == 0 ? "name" : kind == 4 ? "name0" : QString("name%1").arg(kind));
      commands_[kind]->setObjectName(kind == 0 ? "command" : kind == 4 ? "command0" : QString("command%1").arg(kind));
      names_[kind]->setMinimumWidth(130);
      commands_[kind]->setMinimumWidth(380);
      grid->addWidget(new QLabel("Name:", box), row, 0);
      grid->addWidget(names_[kind], row, 1);
      grid->addWidget(new QLabel("Command Line:", box), row, 2);
      grid->addWidget(commands_[kind], row, 3);
      ++row;
    }
    auto* hints = new QHBoxLayout;
    hints->addWidget(new QLabel(hint1, box));
    hints->addWidget(new QLabel(hint2, box));
    hints->addStretch();
    // After the loop row is the number of kinds, so the hints stand below the last tool: row 2 for
    // the programmers, row 3 for the debuggers.
    grid->addLayout(hints, row, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    layout->addWidget(box);
  };
  // Kind 4 stands above kind 0. Together the two lists must name each kind from 0 to 4 once: one
  // left out would leave null fields for LoadTools and Ok to dereference.
  group("Device Programmer ", {4, 0}, "%H - Hex file name  ", "%D - Base part number");
  group("Debuggers", {1, 2, 3}, "%P - Project file name", "%C - Debug file name");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
  LoadTools();
}

void ToolOptionsDialog::LoadTools() {
  ToolOptions tools;
  tools.Load(IniFile(settings_file_()), programmer_program_);
  for (int kind = 0; kind < 5; ++kind) {
    names_[kind]->setText(Latin1(tools.tools[kind].name));
    commands_[kind]->setText(Latin1(tools.tools[kind].command));
  }
}

void ToolOptionsDialog::Ok() {
  ToolOptions tools;
  for (int kind = 0; kind < 5; ++kind)
    tools.tools[kind] = {names_[kind]->text().toLatin1().toStdString(), commands_[kind]->text().toLatin1().toStdString()};
  // Asked once, so that the error names the same file the save tried.
  const std::string file = settings_file_();
  IniFile ini(file);
  std::string error;
  if (!tools.Save(ini, &error)) {
    ShowSaveError(ui_, "Tools", "The tools", "the settings file " + file, error);
    // Leaving before accept() keeps the typed text in the fields for another try.
    return;
  }
  accept();
}

}  // namespace jx::ide
