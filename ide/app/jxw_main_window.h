// The IDE's main window: menus, the compiler-select toolbar, the notebook of open files, the
// Output pane and the status bar, bound to the main window's logic.
#pragma once

#include <QMainWindow>
#include <map>
#include <memory>

#include "common/compdriver/jx_compiler_library.h"
#include "common/compdriver_qt/jx_compile_window_qt.h"
#include "common/dirs/jx_dirs.h"
#include "ide/app/jxw_dialogs.h"
#include "ide/app/jxw_notebook_widget.h"
#include "ide/app/jxw_output_pane.h"
#include "ide/editor/jxe_keywords.h"
#include "ide/editor/jxe_options.h"
#include "ide/shell/jxw_command_states.h"
#include "ide/shell/jxw_help.h"
#include "ide/shell/jxw_main_controller.h"
#include "ide/shell/jxw_trace.h"
#include "ide/shell/jxw_ui_service.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;

namespace jx::ide {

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

  MainController& Controller() { return *controller_; }
  NotebookWidget* Notebook() const { return notebook_; }
  OutputPane* Output() const { return output_; }
  QtCompileWindow* CompileStatusWindow() const { return compile_window_.get(); }
  AboutDialog* About() const { return about_; }
  QComboBox* CompilerSelect() const { return compiler_select_; }
  QString StatusText(int panel) const;
  bool StatusErrorStyle() const { return status_error_; }
  QAction* Action(Command command) const;
  QAction* NamedAction(const QString& name) const;
  // Opens the support e-mail dialog (returned for tests; it deletes itself when closed).
  SupportDialog* ShowSupportMail();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolActions(QMenu* file, QMenu* edit, QMenu* view, QMenu* tools);
  void BuildStatusBar();
  QAction* AddAction(QMenu* menu, const QString& name, const QString& text, const QKeySequence& key,
                     std::function<void()> handler);
  void FillRecentMenu(QMenu* menu, const std::vector<std::string>& paths, bool projects);
  void ShowAboutBox();

  WindowServices services_;
  std::unique_ptr<CompilerLibrary> library_;
  std::unique_ptr<QtCompileWindow> compile_window_;
  std::unique_ptr<HelpService> help_;
  NotebookWidget* notebook_;
  OutputPane* output_;
  QComboBox* compiler_select_ = nullptr;
  QLabel* panels_[4] = {};
  QMenu* recent_files_menu_ = nullptr;
  QMenu* recent_projects_menu_ = nullptr;
  std::map<Command, QAction*> commands_;
  std::map<QString, QAction*> actions_;
  AboutDialog* about_ = nullptr;
  EditorOptions editor_options_;
  std::unique_ptr<Keywords> keywords_;
  std::unique_ptr<MainController> controller_;
  EscapeLatch escape_;
  bool status_error_ = false;
  bool filling_compilers_ = false;
};

}  // namespace jx::ide
