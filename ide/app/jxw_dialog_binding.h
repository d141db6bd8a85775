// The main window's dialogs of the Options, Project and View menus and their commands: File
// Formats, Global Defines and the programmer and debugger tools (made when the IDE starts and
// kept), the include-folder lists, Manual Project Create and the project wizards of the New
// menu (offered once they are there), and the Fuse and Interrupt Review.
#pragma once

#include <memory>
#include <string>

#include "common/dirs/jx_dirs.h"
#include "ide/app/jxw_action_registry.h"
#include "ide/app/jxw_defines_dialog.h"
#include "ide/app/jxw_device_dialogs.h"
#include "ide/app/jxw_file_formats_dialog.h"
#include "ide/app/jxw_project_dialogs.h"
#include "ide/app/jxw_tools_dialog.h"
#include "ide/shell/jxw_project_commands.h"
#include "ide/shell/jxw_tool_setup.h"
#include "ide/shell/jxw_ui_service.h"

class QWidget;

namespace jx::ide {

class MainController;

class DialogBinding {
 public:
  // UPDATE_TOOL_ACTIONS: shows the Tools commands as the tool settings name them.
  // TAB_SIZE: the editor's tab size, for printing.
  DialogBinding(MainController& controller, UiService& ui, InstallDirs& dirs, QWidget* window,
                std::function<void()> update_tool_actions);
  ~DialogBinding();

  // Gives the commands their handlers.
  void Bind(ActionRegistry& actions);
  // The PIC and SX project wizards of Project > New; each is offered (its command enabled) once
  // it is given.
  void SetProjectWizards(ProjectWizard pic, ProjectWizard sx);

  // Options > File Formats, Global Defines..., Debugger/Programer... (modal).
  void ShowFileFormats();
  void ShowGlobalDefines();
  void ShowToolOptions();

  // View > Valid Fuses, Valid Interrupts for the current project (modal).
  void ShowValidFuses();
  void ShowValidInterrupts();

  FileFormatsDialog* FileFormats() const { return file_formats_; }
  GlobalDefinesDialog* Defines() const { return defines_; }
  ToolOptionsDialog* Tools() const { return tools_; }
  ProjectCommands& Projects() { return *projects_; }
  // What starting a tool prepares for MPLAB and ICEPIC32.
  OutsideToolPlaces ToolPlaces() const;

 private:
  void ShowReview(ReviewKind kind);

  MainController& controller_;
  UiService& ui_;
  InstallDirs& dirs_;
  QWidget* window_;
  std::function<void()> update_tool_actions_;
  ActionRegistry* actions_ = nullptr;
  QtProjectDialogs project_dialogs_;
  std::unique_ptr<ProjectCommands> projects_;
  FileFormatsDialog* file_formats_ = nullptr;
  GlobalDefinesDialog* defines_ = nullptr;
  ToolOptionsDialog* tools_ = nullptr;
};

}  // namespace jx::ide
