// The main window's toolbars, their pop-up menu and the Customize Window dialog, and the dock
// layout it restores when it opens and stores when it closes.
#include <QAction>
#include <QMenu>
#include <filesystem>
#include <memory>
#include <string>

#include "common/ini/jx_ini.h"
#include "ide/docking/jxw_dock_hosts.h"
#include "ide/app/jxw_main_window.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace {

// The View > Toolbars commands and the toolbar each one shows.
constexpr std::pair<const char*, const char*> kToolbarCommands[] = {
    {"ActionToolbarsGeneral", "General"},   {"ActionToolbarsProject", "Project"},
    {"ActionToolbarsEdit", "Edit"},         {"ActionToolbarsCompilerSelect", "Compiler-Select"},
    {"ActionToolbarsCompile", "Compile"},   {"ActionToolbarsView", "View"},
    {"ActionToolbarsTools", "Tools"},       {"ActionToolbarsDebug", "Debug"},
    {"ActionToolbarsHelp", "Help"}};

}  // namespace

void MainWindow::BindToolbarCommands() {
  for (const auto& [command, toolbar] : kToolbarCommands) {
    const std::string name = toolbar;
    const char* action = command;
    actions_->Bind(action, [this, name, action] {
      toolbars_->SetToolbarVisible(actions_->Get(action)->isChecked(), name);
    });
  }
  actions_->Bind("toolbarsaction", [this] { ShowCustomize(); });
}

void MainWindow::UpdateToolbarChecks() {
  if (!toolbars_->Built()) return;
  for (const auto& [command, toolbar] : kToolbarCommands) {
    QAction* a = actions_->Get(command);
    const bool shown = toolbars_->IsToolbarVisible(toolbar);
    if (a->isChecked() != shown) a->setChecked(shown);
  }
}

QMenu* MainWindow::createPopupMenu() {
  // The toolbar area's pop-up: the Toolbars entries and Customize.
  auto* menu = new QMenu(this);
  UpdateToolbarChecks();
  for (const auto& [command, toolbar] : kToolbarCommands) menu->addAction(actions_->Get(command));
  menu->addSeparator();
  menu->addAction(actions_->Get("toolbarsaction"));
  return menu;
}

CustomizeDialog* MainWindow::ShowCustomize() {
  if (!customize_)
    customize_ = new CustomizeDialog(*actions_, *toolbars_, services_.ui, [this] { SaveToolbarSettings(true); }, this);
  customize_->open();
  return customize_;
}

void MainWindow::SaveToolbarSettings(bool shortcuts) {
  const std::string file = services_.dirs.GetIniFileName();
  IniFile ini(file);
  ini.BeginUpdate();
  if (shortcuts) toolbars_->SaveShortcuts(ini);
  if (toolbars_->Built()) toolbars_->SaveToolbars(ini);
  // At close the dock layout goes with them, as it stood when the close began.
  if (!shortcuts) {
    if (!closing_layout_) closing_layout_ = TakeDockLayout();
    for (const std::string& section : closing_layout_->ReadSections())
      for (const std::string& key : closing_layout_->ReadSection(section))
        ini.WriteString(section, key, closing_layout_->ReadString(section, key, ""));
    closing_layout_.reset();
  }
  std::string error;
  if (!ini.EndUpdate(&error) && shortcuts)
    ShowSaveError(services_.ui, "Toolbars and Shortcuts", "The toolbars and shortcuts", "the settings file " + file, error);
}

void MainWindow::LoadDockLayout(const IniFile& ini) {
  docking_->BeginRestore();
  if (!docking_->LoadFormDock(ini, output_, "OutputForm")) {
    // The Output pane's first place: a tab host along the bottom.
    TabDockHost* host = docking_->CreateTabHost();
    docking_->DockIntoPanel(host, DockPanel::kBottom, DockSide::kNone, nullptr, true);
    host->AddClient(output_, true);
    host->UpdateCaption();
  }
  if (debug_form_) {
    if (!docking_->LoadFormDock(ini, debug_form_, "fjxwdebug")) docking_->DockIntoPanel(debug_form_, DockPanel::kRight);
    debug_form_->LoadDockLayout(ini);
  }
  for (const KeptDockForm& kept : kept_forms_)
    if (!docking_->LoadFormDock(ini, kept.form, kept.section)) docking_->DockIntoPanel(kept.form, kept.first_panel);
  docking_->LoadDockSites(ini, "Dock Sites");
  docking_->EndRestore();
}

std::unique_ptr<IniFile> MainWindow::TakeDockLayout() {
  // Kept in memory only: a settings object of no file, whose writes are never flushed.
  auto layout = std::make_unique<IniFile>(std::filesystem::path());
  layout->BeginUpdate();
  SaveDockLayout(*layout);
  return layout;
}

void MainWindow::SaveDockLayout(IniFile& ini) {
  docking_->SaveFormDock(ini, output_, "OutputForm");
  if (debug_form_) {
    docking_->SaveFormDock(ini, debug_form_, "fjxwdebug");
    debug_form_->SaveDockLayout(ini);
  }
  for (const KeptDockForm& kept : kept_forms_) docking_->SaveFormDock(ini, kept.form, kept.section);
  docking_->SaveDockSites(ini, "Dock Sites");
}

}  // namespace jx::ide
