/*
 * Builds the debugger's dockable form and joins the user, the main window's editors and one debug
 * session. Actions, gutter clicks and mouse moves go down to the session; the session calls back
 * with states, registers and questions, which set the panes, the actions and the tool buttons. An
 * adapter turns the session's page numbers into source editors. The debug windows sit in docks
 * that are registered in session slots and start as pages here; the settings file keeps their
 * layout and visibility. Construction order matters, since the session can call back while the
 * form is half built, and the windows must go before the session.
 */
#include "ide/debugger/qt/jxw_dbg_form.h"

#include <algorithm>
#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/paths/jx_paths.h"
#include "common/verification_qt/jx_verification_display.h"
#include "common/verification_qt/jx_warning_dialog.h"
#include "ide/debugger/jxw_dbg_ready.h"
#include "ide/debugger/jxw_dbg_stack.h"
#include "ide/debugger/qt/jxw_dbg_breaks_window.h"
#include "ide/debugger/qt/jxw_dbg_eedata_window.h"
#include "ide/debugger/qt/jxw_dbg_ram_window.h"
#include "ide/debugger/qt/jxw_dbg_rom_window.h"
#include "ide/debugger/qt/jxw_dbg_stack_window.h"
#include "ide/debugger/qt/jxw_dbg_text.h"
#include "ide/docking/jxw_docking_lib.h"
#include "ide/docking/jxw_row_tabs.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace {

// Any colour but these three gives an empty sheet, which also clears the colour of the state
// before; `white` then has no effect. For example, kRed with white set gives a red background with
// white text.
QString PaneStyle(PaneColour fill, bool white) {
  const char* colour = nullptr;
  switch (fill) {
    case PaneColour::kRed: colour = "red"; break;
    case PaneColour::kAqua: colour = "aqua"; break;
    case PaneColour::kYellow: colour = "yellow"; break;
    default: break;
  }
  if (!colour) return {};
  return QString("QLabel { background: %1; color: %2; padding-left: 4px; }").arg(colour, white ? "white" : "black");
}

}  // namespace

// --- the main window's editors ---------------------------------------------------------------

SourceEditor* MainEditorHost::Editor(int page) const {
  // The cast gives null for a page that shows something other than a source editor. The methods
  // below test for it, so a call for such a page does nothing.
  return dynamic_cast<SourceEditor*>(controller_.Pages().View(page));
}

// An empty name is answered with -1 here, without asking the controller.
int MainEditorHost::FindFilePage(const std::string& file) {
  return file.empty() ? -1 : controller_.FindFilePage(file);
}
int MainEditorHost::OpenFileByType(const std::string& file) { return controller_.OpenFileByType(file, false); }
int MainEditorHost::ActivePage() { return controller_.Pages().ActiveIndex(); }
void MainEditorHost::SetActivePage(int page) { controller_.Pages().SetActive(page); }
bool MainEditorHost::GetActiveFilePos(std::string& file, int& line) { return controller_.GetActiveFilePos(file, line); }
// Returns page numbers, not positions among the editors: with an editor, another view and an
// editor open, the result is 0 and 2. The numbers hold only until pages are closed or moved.
std::vector<int> MainEditorHost::EditorPages() {
  std::vector<int> pages;
  for (int i = 0; i < controller_.Pages().Count(); ++i)
    if (Editor(i)) pages.push_back(i);
  return pages;
}
std::string MainEditorHost::PageFile(int page) { return controller_.Pages().GetPageFileName(page); }
void MainEditorHost::SetDebug(int page, bool on) {
  if (SourceEditor* e = Editor(page)) e->SetDebug(on);
}
void MainEditorHost::SetExecutionLine(int page, int line) {
  if (SourceEditor* e = Editor(page)) e->SetExecutionLine(line);
}
void MainEditorHost::ShowLine(int page, int line, bool focus, bool select_line) {
  if (SourceEditor* e = Editor(page)) e->ShowLine(line, focus, select_line);
}
void MainEditorHost::ClearBreakpointMarks(int page) {
  if (SourceEditor* e = Editor(page)) e->ClearBreakpointMarks();
}
void MainEditorHost::SetBreakpointMark(int page, int line, bool on) {
  if (SourceEditor* e = Editor(page)) e->SetBreakpointMark(line, on);
}

// --- the form ------------------------------------------------------------------------------------------

DebugForm::DebugForm(QMainWindow* main, DockingLib* lib, MainController& controller, UiService& ui, InstallDirs& dirs,
                     bool debug_log)
    : DockForm("Debug", lib, main), main_(main), controller_(controller), ui_(ui), editors_(controller),
      ini_file_(dirs.GetIniFileName()) {
  setObjectName("TDbgForm");
  default_docking = true;
  DebugEnvironment env;
  env.ini_file = dirs.GetIniFileName();
  env.watch_library = dirs.GetWatchDir() + "libtavwatch.so";
  env.devices_file = dirs.GetDevicesFileName(true);
  env.programmer_dir = dirs.GetProgrammerDir();
  env.firmware_dir = dirs.GetCompilerDir();
  // The list is fetched when the session asks for it. The lambda keeps a reference to `dirs`, so
  // that object must outlive the session.
  env.debugger_files = [&dirs] {
    std::vector<std::string> files;
    dirs.GetDebuggerDllList(files);
    return files;
  };
  // Asked anew at each call, so a project opened later is seen; with no project the base is an
  // empty string.
  env.project_base = [&controller] {
    return controller.CurrentProject().Empty() ? std::string() : controller.CurrentProject().Base();
  };
  env.debug_file_format = [&controller] { return controller.Options().debug; };
  env.debug_log = debug_log;

  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tools_ = new QToolBar(body);
  tools_->setObjectName("DebugTools");
  // Its tabs wrap onto rows, so every page shows in a narrow side panel.
  pages_ = new RowTabWidget(body);
  pages_->setObjectName("PageControl1");
  auto* status = new QStatusBar(body);
  status_ = status;
  status->setSizeGripEnabled(false);
  pc_pane_ = new QLabel(body);
  w_pane_ = new QLabel(body);
  state_pane_ = new QLabel(body);
  pc_pane_->setMinimumWidth(70);
  w_pane_->setMinimumWidth(45);
  status->addWidget(pc_pane_);
  status->addWidget(w_pane_);
  // The stretch of 1 gives the state text all the width that the two register panes leave.
  status->addWidget(state_pane_, 1);
  layout->addWidget(tools_);
  layout->addWidget(pages_, 1);
  layout->addWidget(status);
  setWidget(body);
  // A right click on the status bar, the page control (its tab strip) or the tool bar opens the
  // form's pop-up menu.
  for (QWidget* place : {static_cast<QWidget*>(status), static_cast<QWidget*>(pages_), static_cast<QWidget*>(tools_)}) {
    // The signal carries a position in the clicked widget's own coordinates, so each connection
    // remembers its widget to map the point to the screen.
    place->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(place, &QWidget::customContextMenuRequested, this,
            [this, place](const QPoint& pos) { PopupMenuAt(place->mapToGlobal(pos)); });
  }

  // The session does not exist yet at this point. The lambdas read session_ only when triggered,
  // so the actions can be made first, and they must be: the session may call the form back as soon
  // as it is constructed.
  MakeAction("ActionDbgEnable", "&Enable Debugger", {}, [this] { EnableDebuggerCommand(); });
  MakeAction("ActionDbgDisable", "&Disable", {}, [this] { session_->StopDebugger(true, nullptr); });
  MakeAction("ActionDbgReset", "&Reset", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5), [this] { session_->ResetCommand(); });
  MakeAction("ActionDbgRun", "R&un", QKeySequence(Qt::Key_F5), [this] { session_->Run(); });
  MakeAction("ActionDbgHalt", "&Halt Program", QKeySequence(Qt::SHIFT | Qt::Key_F5), [this] { session_->Halt(); });
  MakeAction("ActionDbgStep", "&Single Step", QKeySequence(Qt::Key_F7), [this] { session_->Step(); });
  MakeAction("ActionDbgStepOver", "S&tep Over", QKeySequence(Qt::Key_F8), [this] { session_->StepOver(); });
  MakeAction("ActionDbgRunTo", "Ru&n to cursor", QKeySequence(Qt::Key_F4), [this] { session_->RunToCursor(); });
  MakeAction("ActionDebugShowAll", "Show &All", {}, [this] { ShowAllWindows(); });
  MakeAction("ActionDebugHideAll", "&Hide All", {}, [this] { HideAllWindows(); });
  MakeAction("ActionDebugResetWindows", "R&eset Debug Windows", {}, [this] { ResetWindows(); });
  MakeAction("ActionDbgSnapshot", "S&napshot", {}, [this] { SnapshotCommand(); });
  MakeAction("ActionDebugConfigure", "&Configure", {}, [this] {
    ShowFormPlace();
    ShowWindow(WindowDock("TDebugFormConfigure"));
  });
  MakeAction("AddBreakPoint", "Add Break Point", {}, [this] {
    std::string file;
    int line = 0;
    // With no active file position nothing is added.
    if (controller_.GetActiveFilePos(file, line)) session_->AddBreakpoint(file, line);
  });
  MakeAction("RemoveBreakPoint", "Remove Break Point", {}, [this] { RemoveBreakPointAtCaret(); });
  // These start greyed. ShowState later sets them from the session's state, apart from Disable,
  // which SetEnableActions handles.
  for (const char* name : {"ActionDbgReset", "ActionDbgRun", "ActionDbgHalt", "ActionDbgStep", "ActionDbgStepOver",
                           "ActionDbgRunTo", "ActionDbgDisable", "ActionDbgSnapshot"})
    actions_[name]->setEnabled(false);
  // The tool bar shows Run or Halt by the state; the menu always lists both. Each button is a
  // widget of its own so hiding it leaves the shared action (and its menu entry) alone.
  for (const char* name : {"ActionDbgReset", "ActionDbgRun", "ActionDbgHalt", "ActionDbgStep", "ActionDbgStepOver",
                           "ActionDbgRunTo"}) {
    auto* button = new QToolButton(tools_);
    button->setDefaultAction(actions_[name]);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    // addWidget returns the action that wraps the button, and that is what the map holds: showing
    // or hiding must go through it, and widgetForAction leads back to the button.
    tool_buttons_[name] = tools_->addWidget(button);
  }
  tool_buttons_["ActionDbgHalt"]->setVisible(false);
  // Run and Halt share one width, so the swap at every run does not resize the form.
  int run_halt_width = 0;
  // Both get the larger of the two size hints: with hints of 40 and 50 pixels, both buttons become
  // at least 50 wide.
  for (const char* name : {"ActionDbgRun", "ActionDbgHalt"})
    run_halt_width = std::max(run_halt_width, tools_->widgetForAction(tool_buttons_[name])->sizeHint().width());
  for (const char* name : {"ActionDbgRun", "ActionDbgHalt"})
    tools_->widgetForAction(tool_buttons_[name])->setMinimumWidth(run_halt_width);

  // The session receives the editors and this form as its two ways back to the user interface.
  // `env` is moved from and must not be used after this.
  session_ = std::make_unique<DebugSession>(std::move(env), ui_, editors_, *this);
  DebugSession& s = *session_;
  // The debug windows, each in a dockable form of its own, as pages of the form.
  configure_ = new ConfigureWindow(s, ui_, dirs.GetDebuggerProfilesDir());
  AddWindow(kSlotConfigure, configure_, "TDebugFormConfigure", "Configure");
  AddWindow(kSlotRam, new RamWindow(s), "TDebugFormRAM", "RAM");
  rom_ = new RomWindow(s);
  AddWindow(kSlotRom, rom_, "TDebugFormROM", "ROM");
  eedata_ = new EeDataWindow(s);
  AddWindow(kSlotDataEE, eedata_, "TDebugFormDataEE", "Data EE");
  breaks_ = new BreaksWindow(s, [this](std::string& file, int& line) { return controller_.GetActiveFilePos(file, line); });
  AddWindow(kSlotBreaks, breaks_, "TDebugFormBreaks", "Breaks");
  AddWindow(kSlotStack, new StackWindow(s), "TDebugFormStack", "Stack");
  // The filter lets a page be dragged out of the form by its tab; see eventFilter.
  pages_->tabBar()->installEventFilter(this);
  AddDebugWindows(dirs);
  // Refreshes the page that comes to the front. When the last page goes, the index is -1, the
  // widget is null and the cast skips the refresh.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
    if (auto* dock = dynamic_cast<DebugWindowDock*>(pages_->widget(index))) dock->Window()->RequestRefresh();
  });

  // The hint has no parent to delete it, so the destructor does.
  hint_ = new HintWindow(nullptr);
  // While a stop is pending the session gets a tick five times a second; the handler ends the
  // timer once nothing is pending. StartStopTimer sets it going.
  stop_timer_.setInterval(200);
  connect(&stop_timer_, &QTimer::timeout, this, [this] {
    session_->StopTick();
    if (!session_->StopPending()) stop_timer_.stop();
  });
  // Single shot, and restarted by each larger mouse move, so it fires only after 300 ms without
  // one.
  hint_timer_.setInterval(300);
  hint_timer_.setSingleShot(true);
  connect(&hint_timer_, &QTimer::timeout, this, [this] { HintTimerFired(); });

  show_verification = [this](const std::string& text) {
    VerificationDisplay display(main_);
    display.ShowResults(text);
  };
  // `show` is set from the dialog's box whether the user goes on or not, so the choice is kept
  // even on a refusal.
  ask_warning = [this](const std::string& text, const std::string& caption, bool& show) {
    WarningDialog dialog(main_);
    dialog.SetMessage(caption, text, true);
    const bool go_on = dialog.exec() == QDialog::Accepted;
    show = dialog.ShowWarnings();
    return go_on;
  };
  // The controller's callbacks hold this form, so the destructor has to clear them.
  controller_.on_compiled = [this] { session_->ReloadAfterCompile(); };
  controller_.debugger_loaded = [this] { return session_->IsDebuggerLoaded(); };
  // States sent during construction were dropped by ShowState, so the current one is shown now
  // that the windows and buttons exist.
  ShowState(s.State(), DisplayForState(s.State()), "");
  SetEnableActions(true, false);
  EnableWindowActions(false);
  hide();
}

// Runs once, from the constructor, after the session, the pages and the first windows are made.
// The menu table below looks docks up by name, so the windows it lists must have been added before
// the loop.
void DebugForm::AddDebugWindows(InstallDirs& dirs) {
  DebugSession& s = *session_;
  // Slots 6 to 11 of the session's windows: Watches, Peripherals, Eval, Monitor, Break Log, RTOS
  // Tasks.
  watches_ = new WatchesWindow(s);
  peripherals_ = new PeripheralsWindow(s, ui_, dirs.GetCompilerDir());
  eval_ = new EvalWindow(s);
  monitor_ = new MonitorWindow(s);
  break_log_ = new BreakLogWindow(s, ui_);
  tasks_ = new TasksWindow(s);
  AddWindow(kSlotWatches, watches_, "TDebugFormWatches", "Watches");
  AddWindow(kSlotPeripherals, peripherals_, "TDebugFormPeripherals", "Peripherals");
  AddWindow(kSlotEval, eval_, "TDebugFormEval", "Eval");
  AddWindow(kSlotMonitor, monitor_, "TDebugFormMonitor", "Monitor");
  AddWindow(kSlotBreakLog, break_log_, "TDebugFormLog", "Break Log");
  AddWindow(kSlotTasks, tasks_, "TDebugFormTasks", "RTOS Tasks");
  // The Debug Windows menu's entries: each brings its window into view wherever it is docked.
  const std::pair<const char*, const char*> shows[] = {
      {"ActionDebugRAM", "TDebugFormRAM"},         {"ActionDebugROM", "TDebugFormROM"},
      {"ActionDebugDataEE", "TDebugFormDataEE"},   {"ActionDebugBreaks", "TDebugFormBreaks"},
      {"ActionDebugStack", "TDebugFormStack"},     {"ActionDebugWatches", "TDebugFormWatches"},
      {"ActionDebugPeripherals", "TDebugFormPeripherals"}, {"ActionDebugEval", "TDebugFormEval"},
      {"ActionDebugMonitor", "TDebugFormMonitor"}, {"ActionDebugLog", "TDebugFormLog"},
      {"ActionDebugTasks", "TDebugFormTasks"}};
  for (const auto& [action, window] : shows) {
    // The result is used without a test: a name in the table has to match an AddWindow name
    // exactly.
    DebugWindowDock* dock = WindowDock(window);
    MakeAction(action, dock->windowTitle(), {}, [this, dock] {
      ShowFormPlace();
      ShowWindow(dock);
    });
  }
  snapshot_ = new SnapshotDialog(ui_, dirs.GetDebuggerProfilesDir(), main_);
  snapshot_->Model().confirm = [this](const std::string& question) { return Confirm(ui_, question, "Snapshot"); };
  // The snapshot's choices of the last run of the IDE, from the settings file.
  if (IniFile ini(ini_file_); ini.SectionExists("snapshot")) {
    // Loaded into a local first, so settings that cannot be read leave the dialog and its model at
    // their defaults, without a message.
    SnapshotSettings settings;
    std::string error;
    if (LoadSnapshotSettings(ini, settings, error)) {
      snapshot_->Model().settings = settings;
      snapshot_->Show(settings);
    }
  }
  // Held in a function object, so the way the dialog is run can be replaced; true means that a
  // snapshot is wanted now.
  run_snapshot_dialog = [](SnapshotDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
  // Clearing the log removes the lines that the "new lines only" mark referred to, so the mark
  // goes back to its starting value.
  break_log_->on_cleared = [this] { snapshot_->Model().LogSeen = -1; };
  // (The profile's writer reports a failed write.)
  configure_->save_snapshot_settings = [this](IniFile& profile) {
    SaveSnapshotSettings(profile, snapshot_->Model().settings);
  };
  // A profile written before it held snapshot settings leaves them as they are.
  configure_->load_snapshot_settings = [this](const std::string& file) {
    IniFile ini(file);
    if (!ini.SectionExists("snapshot")) return;
    // Works on a copy, so a failed load leaves the model's settings untouched. After a good one
    // the model, the dialog and the settings file are all brought into line.
    SnapshotSettings settings = snapshot_->Model().settings;
    std::string error;
    if (!LoadSnapshotSettings(ini, settings, error)) {
      ui_.Ask({error, "Snapshot", BoxStyle::kOk, BoxIcon::kError});
      return;
    }
    snapshot_->Model().settings = settings;
    snapshot_->Show(settings);
    KeepSnapshotSettings();
  };
  s.is_log_breakpoint = [this](int32_t pc) { return break_log_->IsLogBreakpoint(pc); };
  s.log_hit = [this] { break_log_->LogHit(); };
  // Called with the kind of halt: a snapshot follows a break only with `whenbreak` set and a step
  // only with `whenstep`. Other kinds take none.
  s.snapshot_after_halt = [this](int kind) {
    const SnapshotSettings& settings = snapshot_->Model().settings;
    if ((kind == DebugSession::kSnapshotAfterBreak && settings.whenbreak) ||
        (kind == DebugSession::kSnapshotAfterStep && settings.whenstep))
      TakeSnapshot();
  };
  // The Break Log follows the number of breakpoints, after whoever else listens.
  std::function<void()> before = s.on_breakpoints_changed;
  // The handler already installed is kept and called first; simply replacing it would cut off its
  // owner. It may be empty, hence the test.
  s.on_breakpoints_changed = [this, before] {
    if (before) before();
    break_log_->SetBreakpointCount(static_cast<int>(session_->Breakpoints().size()));
  };
}

// Only bundles callbacks; nothing is read until the snapshot calls them. They all hold this form
// and look at its windows at that moment, so the bundle must not outlive the form.
SnapshotSources DebugForm::SnapshotSourcesNow() {
  SnapshotSources src;
  src.watches = [this] {
    // Evaluated first, so the snapshot gets values of the present state and not those last
    // displayed.
    watches_->EvaluateAll();
    std::vector<std::pair<std::string, std::string>> rows;
    const WatchList& list = watches_->Watches();
    // Rows without an expression are left out.
    for (int i = 0; i < list.ElementCount(); ++i)
      if (!list.Element(i).Expression.empty()) rows.emplace_back(list.Element(i).Expression, list.Element(i).Value);
    return rows;
  };
  // The Breaks window's lines as it shows them.
  src.break_lines = [this] {
    std::vector<std::string> lines;
    for (int row = 0; row < breaks_->List()->count(); ++row)
      lines.push_back(DbgBytes(breaks_->List()->item(row)->text()));
    return lines;
  };
  src.eval = [this](std::string& expression, std::string& result) {
    // Evaluated again for the same reason as the watches; both texts are then read back from the
    // window's own fields.
    eval_->Evaluate();
    // One byte per character: text outside Latin-1 does not survive this.
    expression = eval_->ExpressionEdit()->text().toLatin1().toStdString();
    result = eval_->Result()->toPlainText().toLatin1().toStdString();
    return true;
  };
  // The ROM rows are the ROM window's, from the image it loaded at the start.
  src.rom_row = [this](int row) { return rom_->Rom().RowText(row); };
  // The Data EE window's copy, read first when it holds nothing read yet (a failed read is
  // reported by the window and the copy it keeps is written).
  src.eeprom = [this](std::vector<uint8_t>& bytes) {
    EeDataModel& ee = eedata_->EeData();
    // A device without EEPROM returns false and leaves `bytes` as it was.
    if (!ee.HasEE()) return false;
    ee.ReadAll(false);
    bytes = ee.Values();
    return true;
  };
  src.monitor_lines = [this] { return monitor_->Lines(); };
  src.log_lines = [this] { return break_log_->Model().results; };
  src.stack_lines = [this] { return ReadCallStack(*session_); };
  src.status_text = [this] { return state_pane_->text().toLatin1().toStdString(); };
  return src;
}

// Offers the dialog and then keeps its choices even when it was cancelled; the snapshot itself is
// taken only on acceptance. Saving comes first, so the choices are stored even if taking the
// snapshot fails.
void DebugForm::SnapshotCommand() {
  // The folder is that of the session's list file: "/work/demo/main.lst" gives "/work/demo". A
  // name without a folder gives an empty path.
  snapshot_->Model().folder = std::filesystem::path(session_->ListFileName()).parent_path().string();
  snapshot_->Show(snapshot_->Model().settings);
  // Listed anew each time the dialog opens, so profiles saved since then appear.
  snapshot_->ListSnapshotProfiles();
  const bool now = run_snapshot_dialog(*snapshot_);
  KeepSnapshotSettings();
  if (now) TakeSnapshot();
}

void DebugForm::KeepSnapshotSettings() {
  // The next run of the IDE starts with the choices this one made.
  IniFile ini(ini_file_);
  // A failed save is reported but stops nothing: the choices stay in force for this run.
  std::string error;
  if (!SaveSnapshotSettings(ini, snapshot_->Model().settings, &error))
    ui_.Ask({"The snapshot choices could not be saved in the settings file " + ini_file_ + ": " + error, "Settings",
             BoxStyle::kOk, BoxIcon::kError});
}

// Shared by the menu command and the automatic snapshots after a break or step. It takes the
// settings as they stand and shows no dialog; an error is reported in a message box.
void DebugForm::TakeSnapshot() {
  QAction* action = actions_["ActionDbgSnapshot"];
  // Greyed while the snapshot is taken, so the command cannot be started a second time from within
  // it.
  action->setEnabled(false);
  // A file name without a folder goes beside the project.
  snapshot_->Model().folder = std::filesystem::path(session_->ListFileName()).parent_path().string();
  std::string error;
  if (!snapshot_->Model().Take(*session_, SnapshotSourcesNow(), error))
    ui_.Ask({error, "Snapshot", BoxStyle::kOk, BoxIcon::kNone});
  // Puts the file name from the settings back in the dialog, in case taking the snapshot changed
  // it.
  snapshot_->FileName()->setText(QString::fromLatin1(snapshot_->Model().settings.filename.c_str()));
  // The state is read afresh, because it may have changed in the meantime; the action returns only
  // for a ready or busy session.
  action->setEnabled(session_->State() == dsReady || session_->State() == dsBusy);
}

DebugForm::~DebugForm() {
  // The controller is not owned here and can go on after the form, so it must not keep callbacks
  // into it.
  controller_.on_compiled = nullptr;
  controller_.debugger_loaded = nullptr;
  stop_timer_.stop();
  // The windows go first, while the session they refresh from is still there; taking pages
  // away changes the current page, which must no longer reach them.
  disconnect(pages_, nullptr, this, nullptr);
  // These handlers lead to windows that are about to be deleted; the session lives a little longer
  // and must not call them.
  session_->on_breakpoints_changed = nullptr;
  session_->Ram().on_values_changed = nullptr;
  session_->Ram().on_layout_changed = nullptr;
  // Deleting a dock fires its `destroyed` handler, which erases it from docks_. Looping over a
  // copy keeps that from disturbing the iteration.
  const std::vector<DebugWindowDock*> docks = docks_;
  docks_.clear();
  for (DebugWindowDock* dock : docks) dock->on_dock_form_show = nullptr;
  // Clears every slot, filled or not, so the session holds no pointer to a deleted window.
  for (int slot = 0; slot < kDebugWindowSlots; ++slot) session_->SetWindow(slot, nullptr);
  for (DebugWindowDock* dock : docks) delete dock;
  // Ended by hand while the form's panes, actions and editor adapter still exist, since the
  // session refers to them through its view and host.
  session_.reset();
  delete hint_;
}

// The action belongs to the main window and is added to it, so its shortcut works while this form
// is hidden. It is stored under its name, which must be unique: a second action of the same name
// would replace the first in the map.
QAction* DebugForm::MakeAction(const QString& name, const QString& text, const QKeySequence& key,
                               std::function<void()> fn) {
  auto* action = new QAction(text, main_);
  action->setObjectName(name);
  if (!key.isEmpty()) action->setShortcut(key);
  // With the form as context the connection ends when the form is destroyed, although the action
  // lives on in the main window.
  connect(action, &QAction::triggered, this, [fn] { fn(); });
  actions_[name] = action;
  main_->addAction(action);
  return action;
}

// Returns null for an unknown name. Indexing actions_ directly would instead insert a null entry.
QAction* DebugForm::Action(const QString& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

// Shows the entries of the Debug Windows menu at a screen position; until that menu has been set,
// a right click does nothing.
void DebugForm::PopupMenuAt(const QPoint& global) {
  if (!windows_menu_) return;
  auto* popup = new QMenu(this);
  popup->setObjectName("DebugFormPopup");
  // popup() returns at once, so the menu has to live on the heap and delete itself on closing. It
  // only borrows the actions, which stay with their owner.
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->addActions(windows_menu_->actions());
  popup->popup(global);
}

// Does nothing when a debugger is already loaded. The readiness check gets the project's base,
// empty with no project, and callbacks through which it can change the build settings, compile and
// read the debug format. Only a positive answer shows the breakpoint entries and starts the
// debugger.
void DebugForm::EnableDebuggerCommand() {
  if (session_->IsDebuggerLoaded()) return;
  const bool ready = CheckDebugReady(
      controller_.CurrentProject().Empty() ? std::string() : controller_.CurrentProject().Base(), ui_,
      {[this] { controller_.SetDebugFileFormat(4); }, [this](bool on) { controller_.SetForceDebuggerBuild(on); },
       [this] {
         // The result is read straight after the call, so this relies on Compile returning only
         // when the build has ended.
         controller_.Compile();
         return !controller_.LastCompileFailed();
       },
       [this] { return controller_.Options().debug; }});
  SetBreakpointMenuVisible(ready);
  if (ready) session_->EnableDebugger();
}

void DebugForm::RemoveBreakPointAtCaret() {
  std::string file;
  int line = 0;
  if (!controller_.GetActiveFilePos(file, line)) return;
  const auto& items = session_->Breakpoints();
  for (size_t i = 0; i < items.size(); ++i) {
    const bool list = EqualsNoCase(file, session_->ListFileName());
    if ((list ? items[i].ListLine : items[i].Line) == line) {
      // Stops at the first match: after a removal the indexes behind it may have shifted.
      session_->RemoveBreakpoint(static_cast<int>(i));
      return;
    }
  }
}

// Wires an editor to the form. The handlers hold this form, so they may run only while it exists.
void DebugForm::AttachEditor(SourceEditor* editor) {
  // The guard turns null when the editor is deleted, so a late call does nothing. The file name is
  // read at the click, so a renamed file is followed.
  QPointer<SourceEditor> guard(editor);
  editor->on_gutter_double_click = [this, guard](int line) {
    if (guard) session_->ToggleBreakpoint(guard->FileName(), line);
  };
  editor->on_mouse_moved = [this](QPoint point) { EditorMouseMoved(point); };
  editor->on_context_menu = [this](QMenu* menu) {
    // Tested at each opening of the menu, so the entries come and go with SetBreakpointMenuVisible
    // without attaching the editor again.
    if (!breakpoint_menu_) return;
    menu->addSeparator();
    menu->addAction(actions_["AddBreakPoint"]);
    menu->addAction(actions_["RemoveBreakPoint"]);
  };
}

// A newly opened editor shows neither the execution line nor breakpoint marks until the session
// sends them again.
void DebugForm::FileOpened() {
  if (!session_->IsDebuggerLoaded()) return;
  session_->ShowCurrentLine(false);
  session_->RefreshBreakMarks();
}

void DebugForm::Activated() {
  if (!session_->IsDebuggerLoaded()) return;
  // Checked before the marks are drawn, so they fit whatever debug file is then in use. FileOpened
  // tests again whether a debugger is still loaded.
  session_->CheckDebugFileChanged();
  FileOpened();
}

// Answers whether the main window may close now. With a debugger loaded it refuses, starts the
// stop and asks for another close when that is done; the second time nothing is loaded and the
// answer is true.
bool DebugForm::MainWindowMayClose() {
  if (!session_->IsDebuggerLoaded()) return true;
  // Queued, so the window closes from the event loop and not from inside the session's stop, which
  // would still be on the call stack.
  session_->StopDebugger(true, [this] { QMetaObject::invokeMethod(main_, "close", Qt::QueuedConnection); });
  return false;
}

void DebugForm::EditorMouseMoved(QPoint point) {
  // The positions are the mouse's pixels: a move of more than one pixel closes the hint and
  // waits for the mouse to rest again, over text or not.
  if (session_->IsDebuggerLoaded() && !session_->Options().MouseOverEval) return;
  // A negative x means that no position is known yet; the first move only records one.
  if (mouse_x_ < 0) {
    mouse_x_ = point.x();
    mouse_y_ = point.y();
  }
  // Compared with the previous event: from (100, 50) a move to (101, 51) changes nothing, while
  // one to (102, 50) closes the hint and starts the 300 ms again.
  if (std::abs(point.x() - mouse_x_) > 1 || std::abs(point.y() - mouse_y_) > 1) {
    hint_->CloseHint();
    hint_timer_.start();
  }
  mouse_x_ = point.x();
  mouse_y_ = point.y();
}

void DebugForm::HintTimerFired() {
  hint_timer_.stop();
  // Null when the page in front is not a source editor; there is no hint then.
  auto* editor = editors_.Editor(editors_.ActivePage());
  if (!editor) return;
  // Takes the cursor's place now, not that of the last move event, and converts it to the
  // viewport's coordinates. Where there is no text position, nothing is shown.
  const QPoint global = QCursor::pos();
  const std::optional<TextPos> pos = editor->TextPosAt(editor->viewport()->mapFromGlobal(global));
  if (pos) HintAt(editor, *pos, global);
}

// Turns a text position into a hint: takes the expression around it, adds the radix suffix, has
// the session evaluate it and shows "expression=value". It gives up silently at each step that
// yields nothing, as hints must not interrupt with messages.
void DebugForm::HintAt(SourceEditor* editor, TextPos pos, QPoint global) {
  std::string file;
  int caret = 0;
  // Only files that the session knows as sources get hints.
  if (!controller_.GetActiveFilePos(file, caret) || session_->SourceFileIndex(file) < 0) return;
  // Looks at the first 255 bytes of the line at most, so a pointer at column 300 of a longer line
  // gets no hint.
  const std::string text = editor->LineBytes(pos.line).substr(0, 255);
  if (static_cast<int>(text.size()) < pos.col) return;
  std::string expression = ExpressionAt(text, pos.col);
  if (expression.empty()) return;
  const int radix = session_->Options().MouseOverRadix;
  // Radix 1 turns "count" into "count,h" and radix 2 into "count,b"; any other value leaves it
  // alone. The suffix also appears in the hint's text.
  if (radix == 1) expression += ",h";
  else if (radix == 2) expression += ",b";
  std::string value;
  if (!session_->EvaluateForHint(expression, value) || value.empty()) return;
  hint_->AutoClose = session_->Options().HintAutoClose;
  hint_->ShowHint(DbgText(expression + "=" + value), global.x(), global.y());
}

// --- DebugFormView ---------------------------------------------------------------------------------------

void DebugForm::ShowState(TDebuggerState state, const StateDisplay& d, const std::string& text) {
  // The session shows its first state while the form is still being built; the form shows it
  // once it is complete.
  if (!configure_) return;
  // When the text is not to change, the pane keeps its colour as well.
  if (d.change_text) {
    state_pane_->setText(DbgText(text));
    state_pane_->setStyleSheet(PaneStyle(d.fill, d.white_text));
  }
  // The same flag drives both, so exactly one of Run and Halt stands in the tool bar.
  tool_buttons_["ActionDbgRun"]->setVisible(!d.halt_button);
  tool_buttons_["ActionDbgHalt"]->setVisible(d.halt_button);
  // Pairs each command with its bit in the state's action mask. With only kActHalt set, Halt is
  // usable and the other five are greyed.
  const std::pair<const char*, uint32_t> bound[] = {
      {"ActionDbgRun", kActRun},       {"ActionDbgHalt", kActHalt},         {"ActionDbgStep", kActStep},
      {"ActionDbgStepOver", kActStepOver}, {"ActionDbgRunTo", kActRunToCursor}, {"ActionDbgReset", kActReset}};
  for (const auto& [name, bit] : bound) {
    const bool on = (d.actions & bit) != 0;
    actions_[name]->setEnabled(on);
    // The tool bar gives a button the state of the entry that holds it whenever that entry
    // changes (shown again after a run, say): the entry follows the command, or Run would look
    // usable in Not Ready and do nothing.
    if (auto button = tool_buttons_.find(name); button != tool_buttons_.end()) button->second->setEnabled(on);
  }
  actions_["ActionDbgSnapshot"]->setEnabled(state == dsReady);
  // A new connection starts the snapshot's "new lines only" marks again.
  if (state == dsAttaching && snapshot_) {
    snapshot_->Model().MonitorSeen = 1;
    snapshot_->Model().LogSeen = -1;
  }
  configure_->EnableRunButtons(d.buttons);
  // The Breaks window is made after the Configure window, so a state that arrives between the two
  // must not reach for it.
  if (breaks_) breaks_->EnableButtons(state == dsReady);
  configure_->EnableProfileButtons(state == dsReady);
}

void DebugForm::ShowRegisters(const std::string& pc, const std::string& w) {
  pc_pane_->setText(DbgText(pc));
  w_pane_->setText(DbgText(w));
}

// Changes the words only; the colour stays that of the last state shown.
void DebugForm::SetStatusText(const std::string& text) { state_pane_->setText(DbgText(text)); }

// Qt stacks override cursors and each needs its own restore. The count therefore never passes 1:
// on, on, off pushes one cursor, removes it and leaves the normal one.
void DebugForm::SetWaitCursor(bool on) {
  if (on && wait_cursors_ == 0) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    wait_cursors_ = 1;
  } else if (!on && wait_cursors_ > 0) {
    QApplication::restoreOverrideCursor();
    wait_cursors_ = 0;
  }
}

// Brings the form into view without touching which debug windows show. Without a docking library
// it is simply shown.
void DebugForm::ShowFormPlace() {
  if (!docking_lib) {
    show();
    return;
  }
  // The form has a place if it shares a tab or split host, floats or sits in a dock area.
  // Otherwise it goes to the right panel first.
  const bool placed = docking_lib->TabHostOf(this) || docking_lib->ConjoinHostOf(this) || isFloating() ||
                      main_->dockWidgetArea(this) != Qt::NoDockWidgetArea;
  if (!placed) docking_lib->DockIntoPanel(this, DockPanel::kRight, DockSide::kNone, nullptr, true);
  docking_lib->ShowDockableForm(this);
  if (isFloating()) raise();
}

void DebugForm::ShowForm() {
  // Read before the form is shown, as it would be false afterwards.
  const bool was_hidden = !docking_lib || !docking_lib->IsFormShowing(this);
  ShowFormPlace();
  // The stored visibility is applied only when the form was hidden; on a visible form it would
  // undo what the user has opened or closed since.
  if (was_hidden) LoadWindowVisibility(IniFile(ini_file_));
}

void DebugForm::HideForm() {
  // A second call must stop here, or it would store all the windows as closed.
  if (isHidden()) return;
  IniFile ini(ini_file_);
  std::string error;
  // Saved before the windows are closed below, otherwise each would be recorded as hidden. A
  // failure is reported and the form still hides.
  if (!SaveWindowVisibility(ini, &error))
    ui_.Ask({"The debug windows' visibility could not be saved in the settings file " + ini_file_ + ": " + error,
             "Settings", BoxStyle::kOk, BoxIcon::kError});
  for (DebugWindowDock* dock : docks_) dock->close();
  hide();
  if (docking_lib) docking_lib->FormClosed(this);
}

// --- the debug windows ---------------------------------------------------------------------------

DebugWindowDock* DebugForm::AddWindow(int slot, DebugDockWindow* window, const QString& name, const QString& caption) {
  // The callback lets a dock that shows itself bring the form into view first.
  auto* dock = new DebugWindowDock(window, name, caption, pages_, [this] { ShowFormPlace(); }, docking_lib, main_);
  docks_.push_back(dock);
  dock->DockIntoPages(true);
  // A negative slot means a window that the session is not told about.
  if (slot >= 0) session_->SetWindow(slot, window);
  // Keeps docks_ free of dangling pointers when a dock is destroyed by someone else.
  connect(dock, &QObject::destroyed, this, [this, dock] { std::erase(docks_, dock); });
  return dock;
}

// Searches by object name and returns null when none matches; ShowWindow accepts that.
DebugWindowDock* DebugForm::WindowDock(const QString& name) const {
  for (DebugWindowDock* dock : docks_)
    if (dock->objectName() == name) return dock;
  return nullptr;
}

// For a page the visibility of its tab counts: a page behind another is hidden as a widget but
// still shown in this sense. A window docked elsewhere is judged by its own state.
bool DebugForm::WindowShown(const DebugWindowDock* dock) const {
  const int index = pages_->indexOf(const_cast<DebugWindowDock*>(dock));
  if (index >= 0) return pages_->isTabVisible(index);
  return !dock->isHidden();
}

void DebugForm::ShowWindow(DebugWindowDock* dock) {
  if (!dock) return;
  if (docking_lib) docking_lib->ShowDockableForm(dock);
  else dock->ShowInPageControl();
}

void DebugForm::ShowAllWindows() {
  ShowFormPlace();
  // Showing a window may bring its page to the front, so the page in front before is put back at
  // the end.
  QWidget* current = pages_->currentWidget();
  for (DebugWindowDock* dock : docks_) ShowWindow(dock);
  if (current) pages_->setCurrentWidget(current);
}

void DebugForm::HideAllWindows() {
  for (DebugWindowDock* dock : docks_) dock->close();
}

void DebugForm::ResetWindows() {
  // Every window back in the form's pages, shown.
  for (DebugWindowDock* dock : docks_) dock->DockIntoPages(true);
  ShowFormPlace();
}

// Takes back one of the form's own docks and puts it in front. False tells the caller that the
// dock does not belong here.
bool DebugForm::DefaultDock(QDockWidget* client) {
  auto* dock = dynamic_cast<DebugWindowDock*>(client);
  if (!dock || std::find(docks_.begin(), docks_.end(), dock) == docks_.end()) return false;
  dock->DockIntoPages(true);
  pages_->setCurrentWidget(dock);
  return true;
}

void DebugForm::LoadDockLayout(const IniFile& ini) {
  for (DebugWindowDock* dock : docks_) {
    const std::string section = dock->objectName().toStdString();
    // A window with no layout that can be restored goes to the form's pages.
    if (!docking_lib || !docking_lib->LoadFormDock(ini, dock, section)) dock->DockIntoPages(false);
  }
}

void DebugForm::SaveDockLayout(IniFile& ini) {
  if (!docking_lib) return;
  for (DebugWindowDock* dock : docks_) {
    const std::string section = dock->objectName().toStdString();
    // Written first, because for a page the "Visible" value below has to replace the one stored
    // here.
    docking_lib->SaveFormDock(ini, dock, section);
    // A page behind another one is hidden by its page control, not by the user.
    if (dock->InPages()) ini.WriteBool(section, "Visible", WindowShown(dock));
  }
}

void DebugForm::LoadWindowVisibility(const IniFile& ini) {
  const bool stored = ini.SectionExists("DebugVisibility");
  QWidget* current = pages_->currentWidget();
  for (DebugWindowDock* dock : docks_) {
    // With no stored section, as on a first run, all windows are shown. Once there is one, a
    // window missing from it counts as closed.
    if (!stored || ini.ReadBool("DebugVisibility", dock->objectName().toStdString(), false)) ShowWindow(dock);
    else dock->close();
  }
  // The page that was in front stays there when it shows; the first time, and when it is
  // closed now, the first page shown comes to the front.
  int index = stored && current ? pages_->indexOf(current) : -1;
  // If only the third of several tabs is visible, the search ends at index 2. With none visible
  // the index stays -1 and the current page is left alone.
  if (index < 0 || !pages_->isTabVisible(index)) {
    index = -1;
    for (int i = 0; i < pages_->count() && index < 0; ++i)
      if (pages_->isTabVisible(i)) index = i;
  }
  if (index >= 0) pages_->setCurrentIndex(index);
}

bool DebugForm::SaveWindowVisibility(IniFile& ini, std::string* error) {
  // The values are written as one batch; its end reports whether that succeeded, and this is the
  // result returned.
  ini.BeginUpdate();
  for (DebugWindowDock* dock : docks_)
    ini.WriteBool("DebugVisibility", dock->objectName().toStdString(), WindowShown(dock));
  return ini.EndUpdate(error);
}

void DebugForm::EnableWindowActions(bool on) {
  for (const char* name : {"ActionDebugShowAll", "ActionDebugHideAll", "ActionDebugResetWindows", "ActionDebugConfigure"})
    actions_[name]->setEnabled(on);
  // These actions are made later than the session, so a call that comes before them must find null
  // and pass over them.
  for (const char* name : {"ActionDebugRAM", "ActionDebugROM", "ActionDebugDataEE", "ActionDebugBreaks",
                           "ActionDebugStack", "ActionDebugWatches", "ActionDebugPeripherals", "ActionDebugEval",
                           "ActionDebugMonitor", "ActionDebugLog", "ActionDebugTasks"})
    if (QAction* a = Action(name)) a->setEnabled(on);
}

void DebugForm::SetEnableActions(bool enable_debugger, bool disable) {
  actions_["ActionDbgEnable"]->setEnabled(enable_debugger);
  actions_["ActionDbgDisable"]->setEnabled(disable);
}

// The flag serves the editors' context menus, which are built at each opening; the two actions are
// switched for the places that already list them.
void DebugForm::SetBreakpointMenuVisible(bool visible) {
  breakpoint_menu_ = visible;
  actions_["AddBreakPoint"]->setVisible(visible);
  actions_["RemoveBreakPoint"]->setVisible(visible);
}

void DebugForm::ShowVerification(const std::string& text) {
  if (show_verification) show_verification(text);
}

bool DebugForm::AskWarning(const std::string& text, const std::string& caption, bool& show_warnings) {
  // With no handler set the answer is to go on, and `show_warnings` keeps its value.
  return ask_warning ? ask_warning(text, caption, show_warnings) : true;
}

// Uses the Configure window without a test, so it may be called only once that window exists.
void DebugForm::ShowLibraries(const std::vector<std::string>& names, int selected) {
  configure_->ShowLibraries(names, selected);
}

void DebugForm::ShowOptionGrid() { configure_->ShowOptionGrid(); }

// Delivers waiting input and timers before it returns, so other commands can run inside this call;
// the caller must expect a changed session.
void DebugForm::ProcessEvents() { QCoreApplication::processEvents(); }

void DebugForm::StartStopTimer() { stop_timer_.start(); }

// Drags a page out of the form by its tab. A left press notes the tab, a move far enough off the
// bar begins the drag, further moves carry it and the release drops it. Events that belong to a
// drag are swallowed; the others go on, so ordinary clicks still change the page.
bool DebugForm::eventFilter(QObject* watched, QEvent* event) {
  QTabBar* bar = pages_->tabBar();
  if (watched != bar || !docking_lib) return DockForm::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    // -1 means that no drag can start from this press, as with the other buttons.
    tab_pressed_ = me->button() == Qt::LeftButton ? TabIndexAt(bar, me->position().toPoint()) : -1;
    tab_press_ = me->globalPosition().toPoint();
  } else if (event->type() == QEvent::MouseMove && docking_lib->Dragging()) {
    docking_lib->DragTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    return true;
  } else if (event->type() == QEvent::MouseMove && tab_pressed_ >= 0) {
    auto* me = static_cast<QMouseEvent*>(event);
    // Both tests must hold. On a bar 24 pixels high the pointer may stray from y = -8 to y = 31
    // without effect; beyond that it must also be Qt's drag distance away from the press.
    if (!bar->rect().adjusted(0, -8, 0, 8).contains(me->position().toPoint()) &&
        (me->globalPosition().toPoint() - tab_press_).manhattanLength() >= QApplication::startDragDistance()) {
      auto* dock = qobject_cast<QDockWidget*>(pages_->widget(tab_pressed_));
      // Cleared first, so one press starts at most one drag.
      tab_pressed_ = -1;
      if (dock) {
        // Begins at the point of the press and then jumps to the present one, so the dock keeps
        // its offset to the mouse.
        docking_lib->BeginDrag(dock, tab_press_);
        docking_lib->DragTo(me->globalPosition().toPoint());
        // Without the grab the moves and the release could go to another widget once the pointer
        // is off the bar, and the drag would not end.
        bar->grabMouse();
      }
      return true;
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    tab_pressed_ = -1;
    if (docking_lib->Dragging()) {
      // The grab is given back before the drop, so the mouse is free when the dock lands.
      bar->releaseMouse();
      docking_lib->EndDrag(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      return true;
    }
  }
  return DockForm::eventFilter(watched, event);
}

// With a debugger loaded, closing only starts the stop and the form stays open. Unlike
// MainWindowMayClose it passes no callback, so the form does not close by itself afterwards.
void DebugForm::closeEvent(QCloseEvent* event) {
  if (session_->IsDebuggerLoaded()) {
    event->ignore();
    session_->StopDebugger(true, nullptr);
    return;
  }
  DockForm::closeEvent(event);
}

}  // namespace jx::ide
