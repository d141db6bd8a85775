// The "Debug" form: a dockable form of the main window with the state and registers in its status
// bar, the run tool bar and the debug windows in its page control, bound to the Debug session.
// A debug window dropped on the form becomes one of its pages; the pages are a place of their own
// in the stored layout.
// It also owns the Debug menu's actions, the editors' debugger hooks (gutter breakpoints,
// mouse-over evaluation, pop-up entries), the stop timer and the hint window.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <map>
#include <memory>

#include "common/dirs/jx_dirs.h"
#include "ide/debugger/jxw_dbg_session.h"
#include "ide/debugger/qt/jxw_dbg_breaklog_window.h"
#include "ide/debugger/qt/jxw_dbg_configure_window.h"
#include "ide/debugger/qt/jxw_dbg_eval_window.h"
#include "ide/debugger/qt/jxw_dbg_monitor_window.h"
#include "ide/debugger/qt/jxw_dbg_peripherals_window.h"
#include "ide/debugger/qt/jxw_dbg_snapshot_dialog.h"
#include "ide/debugger/qt/jxw_dbg_tasks_window.h"
#include "ide/debugger/qt/jxw_dbg_watches_window.h"
#include "ide/debugger/qt/jxw_dbg_hint_window.h"
#include "ide/debugger/qt/jxw_dbg_window_dock.h"
#include "ide/docking/jxw_dock_form.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/shell/jxw_main_controller.h"

class QMenu;
class QStatusBar;

namespace jx::ide {

class BreaksWindow;
class EeDataWindow;
class RomWindow;

// The editor pages of the main window as the debugger sees them.
class MainEditorHost final : public DebugEditorHost {
 public:
  explicit MainEditorHost(MainController& controller) : controller_(controller) {}
  int FindFilePage(const std::string& file) override;
  int OpenFileByType(const std::string& file) override;
  int ActivePage() override;
  void SetActivePage(int page) override;
  bool GetActiveFilePos(std::string& file, int& line) override;
  std::vector<int> EditorPages() override;
  std::string PageFile(int page) override;
  void SetDebug(int page, bool on) override;
  void SetExecutionLine(int page, int line) override;
  void ShowLine(int page, int line, bool focus, bool select_line) override;
  void ClearBreakpointMarks(int page) override;
  void SetBreakpointMark(int page, int line, bool on) override;
  SourceEditor* Editor(int page) const;

 private:
  MainController& controller_;
};

class DebugForm final : public DockForm, public DebugFormView {
 public:
  DebugForm(QMainWindow* main, DockingLib* lib, MainController& controller, UiService& ui, InstallDirs& dirs,
            bool debug_log);
  ~DebugForm() override;

  DebugSession& Session() { return *session_; }
  ConfigureWindow* Configure() const { return configure_; }
  WatchesWindow* Watches() const { return watches_; }
  PeripheralsWindow* Peripherals() const { return peripherals_; }
  EvalWindow* Eval() const { return eval_; }
  MonitorWindow* Monitor() const { return monitor_; }
  BreakLogWindow* BreakLog() const { return break_log_; }
  TasksWindow* Tasks() const { return tasks_; }
  RomWindow* Rom() const { return rom_; }
  EeDataWindow* DataEE() const { return eedata_; }
  SnapshotDialog* Snapshots() const { return snapshot_; }
  // The Snapshot command: the dialog, and its "Now" takes one.
  void SnapshotCommand();
  // Writes the snapshot's choices to the settings file.
  void KeepSnapshotSettings();
  void TakeSnapshot();
  // Runs the snapshot dialog (modal by default; tests answer it): true for "Now".
  std::function<bool(SnapshotDialog&)> run_snapshot_dialog;
  HintWindow* Hint() const { return hint_; }
  QTabWidget* Pages() const { return pages_; }

  // --- the debug windows -----------------------------------------------------------------------
  // Gives WINDOW a dockable form of its own, kept in the layout under NAME and captioned CAPTION,
  // as the last page; the session drives it in SLOT (none when negative).
  DebugWindowDock* AddWindow(int slot, DebugDockWindow* window, const QString& name, const QString& caption);
  const std::vector<DebugWindowDock*>& WindowDocks() const { return docks_; }
  DebugWindowDock* WindowDock(const QString& name) const;
  // Whether the window is shown where it stands (a page of the form: its tab is).
  bool WindowShown(const DebugWindowDock* dock) const;
  // Brings a window into view wherever it is docked.
  void ShowWindow(DebugWindowDock* dock);
  // "Show All", "Hide All" and "Reset Debug Windows".
  void ShowAllWindows();
  void HideAllWindows();
  void ResetWindows();
  // Each window's place in the dock layout (a window with none becomes a page of the form).
  void LoadDockLayout(const IniFile& ini);
  void SaveDockLayout(IniFile& ini);
  // Which windows show while debugging, in the settings file's "DebugVisibility" section.
  void LoadWindowVisibility(const IniFile& ini);
  // Written in one update of INI: false (ERROR says why) when the write failed.
  bool SaveWindowVisibility(IniFile& ini, std::string* error = nullptr);

  // DockForm: a debug window dropped on the form becomes one of its pages.
  bool DefaultDock(QDockWidget* client) override;
  QAction* Action(const QString& name) const;
  // The tool bar's button of the action NAME.
  QAction* ToolButton(const QString& name) const { return tool_buttons_.at(name); }
  QToolBar* Tools() const { return tools_; }
  QString StateText() const { return state_pane_->text(); }
  QString PcText() const { return pc_pane_->text(); }
  QString WText() const { return w_pane_->text(); }

  // The form's pop-up menu (on its status bar, page control and tool bar) lists the entries of
  // MENU: the main window's Debug Windows menu, so both are one set of commands.
  void SetWindowsMenu(QMenu* menu) { windows_menu_ = menu; }
  // Opens the pop-up menu at the screen position GLOBAL (nothing without the menu).
  void PopupMenuAt(const QPoint& global);
  // Gives a new editor page the debugger's hooks.
  void AttachEditor(SourceEditor* editor);
  // After a file was opened: its execution and breakpoint marks.
  void FileOpened();
  // The IDE became active again (its pages reloaded from disk): a program compiled again meanwhile
  // is reloaded or named (DebugSession::CheckDebugFileChanged), and the marks are set again.
  void Activated();
  // The main window asks to close: false while a debugger is loaded (the stop closes it later).
  bool MainWindowMayClose();

  // The mouse-over evaluation at POS of EDITOR, the hint placed at GLOBAL.
  void HintAt(SourceEditor* editor, TextPos pos, QPoint global);
  // A move of the mouse to POINT (pixels) over an editor's text area.
  void EditorMouseMoved(QPoint point);
  QTimer* HintTimer() { return &hint_timer_; }

  // Dialogs a test answers (the real ones are modal).
  std::function<void(const std::string&)> show_verification;
  std::function<bool(const std::string&, const std::string&, bool&)> ask_warning;

  // DebugFormView
  void ShowState(TDebuggerState state, const StateDisplay& display, const std::string& text) override;
  void ShowRegisters(const std::string& pc, const std::string& w) override;
  void SetStatusText(const std::string& text) override;
  void SetWaitCursor(bool on) override;
  void ShowForm() override;
  void HideForm() override;
  void EnableWindowActions(bool on) override;
  void SetEnableActions(bool enable_debugger, bool disable) override;
  void SetBreakpointMenuVisible(bool visible) override;
  void ShowVerification(const std::string& text) override;
  bool AskWarning(const std::string& text, const std::string& caption, bool& show_warnings) override;
  void ShowLibraries(const std::vector<std::string>& names, int selected) override;
  void ShowOptionGrid() override;
  void ProcessEvents() override;
  void StartStopTimer() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // A tab pulled off the page control's tab bar takes its window out, as dragging its caption
  // would.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* MakeAction(const QString& name, const QString& text, const QKeySequence& key, std::function<void()> fn);
  void EnableDebuggerCommand();
  void RemoveBreakPointAtCaret();
  void HintTimerFired();
  // Shows the form where it stands (in the right panel when it stands nowhere yet).
  void ShowFormPlace();
  void AddDebugWindows(InstallDirs& dirs);
  SnapshotSources SnapshotSourcesNow();

  QMainWindow* main_;
  MainController& controller_;
  UiService& ui_;
  MainEditorHost editors_;
  std::unique_ptr<DebugSession> session_;
  QStatusBar* status_ = nullptr;
  QMenu* windows_menu_ = nullptr;
  QLabel* pc_pane_ = nullptr;
  QLabel* w_pane_ = nullptr;
  QLabel* state_pane_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QToolBar* tools_ = nullptr;
  ConfigureWindow* configure_ = nullptr;
  BreaksWindow* breaks_ = nullptr;
  RomWindow* rom_ = nullptr;
  EeDataWindow* eedata_ = nullptr;
  std::vector<DebugWindowDock*> docks_;
  std::string ini_file_;
  WatchesWindow* watches_ = nullptr;
  PeripheralsWindow* peripherals_ = nullptr;
  EvalWindow* eval_ = nullptr;
  MonitorWindow* monitor_ = nullptr;
  BreakLogWindow* break_log_ = nullptr;
  TasksWindow* tasks_ = nullptr;
  SnapshotDialog* snapshot_ = nullptr;
  HintWindow* hint_ = nullptr;
  std::map<QString, QAction*> actions_;
  std::map<QString, QAction*> tool_buttons_;
  QTimer stop_timer_;
  QTimer hint_timer_;
  int mouse_x_ = -1, mouse_y_ = -1;
  int wait_cursors_ = 0;
  bool breakpoint_menu_ = false;
  int tab_pressed_ = -1;
  QPoint tab_press_;
};

}  // namespace jx::ide
