// The IDE's main window: menus, the compiler-select toolbar, the notebook of open files, the
// Output pane and the status bar, bound to the main window's logic.
#pragma once

#include <QDeadlineTimer>
#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/compdriver/jx_compiler_library.h"
#include "common/compdriver_qt/jx_compile_window_qt.h"
#include "common/dirs/jx_dirs.h"
#include "ide/app/jxw_action_registry.h"
#include "ide/app/jxw_customize_dialog.h"
#include "ide/app/jxw_dialog_binding.h"
#include "ide/app/jxw_dialogs.h"
#include "ide/app/jxw_toolbar_manager.h"
#include "ide/app/jxw_notebook_widget.h"
#include "ide/app/jxw_output_pane.h"
#include "ide/debugger/qt/jxw_dbg_form.h"
#include "ide/docking/jxw_docking_lib.h"
#include "ide/editor/jxe_keywords.h"
#include "ide/editor/jxe_options.h"
#include "ide/shell/jxw_command_states.h"
#include "ide/shell/jxw_help.h"
#include "ide/shell/jxw_launcher.h"
#include "ide/shell/jxw_main_controller.h"
#include "ide/shell/jxw_trace.h"
#include "ide/shell/jxw_ui_service.h"
#include "ide/tools/shelltools/jxw_suite_tools.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTimer;

namespace jx::ide {

class PrintBinding;
class SearchBinding;
// A dockable form whose place the main window keeps in the dock layout beside its own (the
// Output pane and the Debug form with its windows), under SECTION; a form with no stored place
// starts in FIRST_PANEL.
struct KeptDockForm {
  DockForm* form = nullptr;
  std::string section;
  DockPanel first_panel = DockPanel::kRight;
};

// What the window uses from outside: install folders, trace log, the UI service and the
// desktop opener (real ones in the program, answering ones in tests).
struct WindowServices {
  InstallDirs& dirs;
  TraceLog& trace;
  UiService& ui;
  HelpOpener& opener;
};

class MainWindow final : public QMainWindow, public MainView {
 public:
  explicit MainWindow(WindowServices services, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The first showing: reads the settings, opens the command-line or recalled files and shows
  // the window where it was.
  void ShowFirst(const StartupArguments& args);
  // The About box, created once at start.
  void CreateAboutBox();
  // The Editor Properties dialog: OK stores the options and applies them to every editor.
  void EditEditorProperties();
  const EditorOptions& EditorSettings() const { return editor_options_; }
  // Applies OPTIONS to every editor page (and to editors made later).
  void ApplyEditorOptions(const EditorOptions& options);

  // MainView
  void SetStatusText(int panel, const std::string& text) override;
  void SetStatusErrorStyle(bool error_style) override;
  void SetCommandEnabled(Command command, bool enabled) override;
  void SetCommandChecked(Command command, bool checked) override;
  void SetCommandVisible(Command command, bool visible) override;
  void ShowRecentFiles(const std::vector<std::string>& paths) override;
  void ShowRecentProjects(const std::vector<std::string>& paths) override;
  void ShowCompilerList(const std::vector<std::string>& descriptions, int selected) override;
  void ShowErrorList(const std::vector<std::string>& lines, int selected) override;
  void ShowOutputPane() override;
  void HideOutputPane() override;
  bool OutputPaneShown() const override;
  void ProcessPendingEvents() override;
  void SetBusyCursor(bool busy) override;

  // The tools: the File Compare dialog with its result page, the Format Source Code window
  // (returned for tests; it deletes itself when closed) and the disassembler dialog with its
  // output page.
  void FileCompare();
  QDialog* ShowFormatSource();
  void Disassembler();
  // Tools > Extract Cal Data, View > Data Sheet and the SX wizard of Project > New.
  void ExtractCalibrationData();
  void ShowDataSheet();
  ProjectWizard SxProjectWizard();

  MainController& Controller() { return *controller_; }
  NotebookWidget* Notebook() const { return notebook_; }
  OutputPane* Output() const { return output_; }
  QtCompileWindow* CompileStatusWindow() const { return compile_window_.get(); }
  AboutDialog* About() const { return about_; }
  // The search and navigation commands (Find, Replace, Find in Files, bookmarks, Go To Line).
  SearchBinding* Search() const { return search_.get(); }
  DebugForm* Debugger() const { return debug_form_; }
  // The program became the active application again: pages whose files changed on disk are
  // reloaded, and the debugger looks at the program it loaded.
  void ApplicationActivated();
  // The Options, project and device dialogs (File Formats, Global Defines, the tools, include
  // folders, Manual Project Create and the project wizards, Fuse and Interrupt Review).
  DialogBinding& Dialogs() const { return *dialogs_; }
  // Print, Printer Setup and Print All files.
  PrintBinding* Printing() const { return print_.get(); }
  QComboBox* CompilerSelect() const { return compiler_select_; }
  QString StatusText(int panel) const;
  QLabel* StatusPanel(int panel) const { return panel >= 0 && panel < 4 ? panels_[panel] : nullptr; }
  bool StatusErrorStyle() const { return status_error_; }
  QAction* Action(Command command) const;
  QAction* NamedAction(const QString& name) const;
  // Every command of the window, by name.
  ActionRegistry& Actions() const { return *actions_; }
  // The state the commands' rules see now.
  IdeState CurrentIdeState() const;
  // Enables the commands for the state now (the idle handler does it whenever events stop).
  void RefreshActionStates();
  // Keeps FORM's place in the dock layout from now on (restored by ShowFirst, saved at close).
  void KeepDockForm(KeptDockForm form) { kept_forms_.push_back(std::move(form)); }
  // Tools > Tool1 .. Tool3.
  void RunTool(int kind);
  // Shows the Tools commands of the device programmers and tools as the settings file names them.
  void UpdateToolActions();
  // Runs the Compile command with the other commands disabled while it runs; true when it found
  // no error.
  bool CompileCommand();
  // The docking of the tool windows (the Output pane, the debugger's windows).
  DockingLib& Docking() const { return *docking_; }
  ToolbarManager& Toolbars() const { return *toolbars_; }
  // The Customize Window dialog (made at the first use), shown without waiting.
  CustomizeDialog* ShowCustomize();
  // Restores and stores the dock layout ("OutputForm", "fjxwdebug", the debug windows, the
  // kept forms, "Dock Sites").
  void LoadDockLayout(const IniFile& ini);
  void SaveDockLayout(IniFile& ini);
  // The dock layout as SaveDockLayout writes it, held in memory.
  std::unique_ptr<IniFile> TakeDockLayout();
  // Writes the shortcuts and the toolbars to the settings file; at close (SHORTCUTS false) the
  // dock layout taken when the close began goes with them.
  void SaveToolbarSettings(bool shortcuts);
  // Opens the support e-mail dialog (returned for tests; it deletes itself when closed).
  SupportDialog* ShowSupportMail();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  QMenu* createPopupMenu() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildMenus();
  void BindCommands();
  void BindToolsAndHelp();
  void BindToolbarCommands();
  void UpdateToolbarChecks();
  void BindViewsAndTools();
  void BuildStatusBar();
  void FillRecentMenu(QMenu* menu, const std::vector<std::string>& paths, bool projects);
  // Starts tool KIND of the settings (the Tools menu's programmers and tools) and waits for it,
  // without blocking, until it ends.
  void StartTool(int kind);
  // The minimise before a tool run: asks for it, then waits (a few seconds at most) until the
  // window manager has taken the window off the screen; false when it did not in that time.
  bool MinimiseForTool();
  // The maximise after a tool run. When the minimise was not seen done, a minimise the window
  // manager carries out late is undone as it comes, for a few seconds.
  void RestoreAfterTool(bool minimise_seen);
  // Hands the Debug menu's commands to the debugger form.
  void BindDebugForm();
  void ShowAboutBox();

  WindowServices services_;
  std::unique_ptr<CompilerLibrary> library_;
  std::unique_ptr<QtCompileWindow> compile_window_;
  SuiteSourceTools source_tools_;
  std::unique_ptr<HelpService> help_;
  NotebookWidget* notebook_;
  OutputPane* output_;
  QComboBox* compiler_select_ = nullptr;
  QLabel* panels_[4] = {};
  ActionRegistry* actions_ = nullptr;
  DockingLib* docking_ = nullptr;
  ToolbarManager* toolbars_ = nullptr;
  CustomizeDialog* customize_ = nullptr;
  Launcher launcher_;
  std::vector<KeptDockForm> kept_forms_;
  bool compiling_ = false;
  QTimer* tool_poll_ = nullptr;
  // Until this time a minimise the window manager reports is the late one of a tool run's.
  QDeadlineTimer undo_late_minimise_;
  AboutDialog* about_ = nullptr;
  DebugForm* debug_form_ = nullptr;
  EditorOptions editor_options_;
  std::unique_ptr<Keywords> keywords_;
  std::unique_ptr<MainController> controller_;
  std::unique_ptr<SearchBinding> search_;
  std::unique_ptr<DialogBinding> dialogs_;
  std::unique_ptr<PrintBinding> print_;
  EscapeLatch escape_;
  // The dock layout as it stood when the close began, before the close itself (the debugger's
  // stop, closing the pages) hid any window; written when the window closes.
  std::unique_ptr<IniFile> closing_layout_;
  // The debugger's stop put the close off; it closes the window again once it is done.
  bool close_put_off_ = false;
  bool status_error_ = false;
  bool filling_compilers_ = false;
};

}  // namespace jx::ide
