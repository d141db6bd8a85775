#include "ide/app/jxw_main_window.h"

#include <algorithm>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/ui_qt/jx_qt_text.h"
#include "common/ui_qt/jx_qt_windows.h"
#include "ide/app/jxw_hex_page.h"
#include "ide/app/jxw_print_binding.h"
#include "ide/app/jxw_search_binding.h"
#include "ide/editor/jxe_properties_dialog.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/shell/jxw_file_kinds.h"
#include "ide/shell/jxw_message_box.h"
#include "ide/shell/jxw_tools.h"
#include "ide/tools/wizard/qt/jxw_wizard_window.h"

namespace jx::ide {

namespace {

// The width a label needs for its whole text, with its margins.
int StatusTextWidth(const QLabel& label) {
  return label.fontMetrics().horizontalAdvance(label.text()) + 2 * label.margin() + label.contentsMargins().left() +
         label.contentsMargins().right() + 8;
}

// The window's place before it is shown. A maximised window keeps no normal place (the settings
// hold none for it, or one of an earlier run): it starts at most of the screen, so that no
// docked window's minimum size (the Debug form's pages) can make it grow between the request
// to maximise it and its mapping, and a later restore shows it whole on the screen.
QRect StartGeometry(const WindowPlacement& p) {
  QRect normal(p.left, p.top, p.width, p.height);
  if (p.state != kWindowMaximised) return normal;
  QScreen* screen = QGuiApplication::screenAt(normal.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return normal;
  const QRect area = screen->availableGeometry();
  QRect start(QPoint(), area.size() * 9 / 10);
  start.moveCenter(area.center());
  return start;
}

}  // namespace

MainWindow::MainWindow(WindowServices services, QWidget* parent)
    : QMainWindow(parent), services_(services), launcher_(services.ui) {
  setWindowTitle("JXW C Compiler IDE");
  setObjectName("jxwmain");
  library_ = std::make_unique<CompilerLibrary>(services_.dirs.GetDllDir(),
                                               [this](const std::string& e) { ShowError(services_.ui, e); });
  compile_window_ = std::make_unique<QtCompileWindow>(services_.dirs.GetIniFileName());
  help_ = std::make_unique<HelpService>(services_.dirs.GetCompilerDir(), services_.ui, services_.opener);

  std::string compiler_dir = services_.dirs.GetCompilerDir();
  auto tokens = FindCaseInsensitive(compiler_dir, "tokens.txt");
  keywords_ = std::make_unique<Keywords>(tokens ? tokens->string() : compiler_dir + "tokens.txt");
  notebook_ = new NotebookWidget(this);
  notebook_->make_editor = [this](EditorForm form, QWidget* parent) -> PageWidget* {
    auto* editor = new SourceEditor(form, editor_options_, *keywords_, parent);
    if (debug_form_) {
      debug_form_->AttachEditor(editor);
      // Once the file is in the page, the debugger marks its lines.
      QMetaObject::invokeMethod(debug_form_, [form = debug_form_] { form->FileOpened(); }, Qt::QueuedConnection);
    }
    // The key tables' user commands (WordStar's Ctrl+K R and Ctrl+K W).
    editor->on_user_command = [this](int command) {
      if (command == 256) controller_->CopyFromFile();
      else if (command == 257) controller_->PasteToFile();
    };
    return editor;
  };
  notebook_->make_viewer = [this](QWidget* parent) -> PageWidget* {
    auto* viewer = new HexPage(parent);
    viewer->ApplyViewerColors(editor_options_);
    return viewer;
  };
  setCentralWidget(notebook_);
  docking_ = new DockingLib(this);
  output_ = new OutputPane(docking_, this);
  output_->setObjectName("OutputForm");
  output_->hide();

  controller_ = std::make_unique<MainController>(
      *this, *notebook_, ShellServices{services_.dirs, services_.ui, *help_, services_.trace, *library_, *compile_window_,
                                         source_tools_});

  notebook_->on_page_changed = [this] { controller_->OnPageChanged(); };
  notebook_->on_caret_moved = [this](PageView* page) { controller_->OnCaretMoved(page); };
  notebook_->on_files_dropped = [this](const std::vector<std::string>& files) { controller_->OnFilesDropped(files); };
  output_->on_jump = [this](int line) { controller_->JumpToErrorLine(line); };
  output_->on_help = [this](int line) { controller_->HelpOnMessage(line); };
  search_ = std::make_unique<SearchBinding>(*this, services_.ui, *help_,
                                            [this] { return services_.dirs.GetIniFileName(); });
  print_ = std::make_unique<PrintBinding>(*this, services_.ui, [this] { return services_.dirs.GetIniFileName(); });

  actions_ = new ActionRegistry(this);
  // Tools started from the Tools menu are waited for while they run, and their failures shown.
  tool_poll_ = new QTimer(this);
  tool_poll_->setInterval(250);
  connect(tool_poll_, &QTimer::timeout, this, [this] {
    if (!controller_->PollTools()) tool_poll_->stop();
  });

  dialogs_ = std::make_unique<DialogBinding>(*controller_, services_.ui, services_.dirs, this,
                                             [this] { UpdateToolActions(); });
  BuildMenus();
  debug_form_ = new DebugForm(this, docking_, *controller_, services_.ui, services_.dirs, services_.trace.IsTraceMode(kTraceCommLog));
  BindDebugForm();
  // A list view opened while debugging gets the execution and breakpoint marks.
  controller_->on_list_view_opened = [this](int) {
    if (debug_form_) debug_form_->FileOpened();
  };
  BuildStatusBar();
  search_->WatchStatusPanel(panels_[0]);
  controller_->Create();
  UpdateToolActions();

  // The idle handler runs whenever the event queue is empty.
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    controller_->UpdateIdleStates(clip && clip->hasText());
    RefreshActionStates();
    UpdateToolbarChecks();
    launcher_.Reap();
  });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) ApplicationActivated();
  });
  qApp->installEventFilter(this);
  // A dialog or box shown without a parent stays with this window, in front of it.
  jx::KeepModalDialogsWith(*this);
}

void MainWindow::ApplicationActivated() {
  controller_->OnActivated();
  if (debug_form_) debug_form_->Activated();
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  // The debugger goes first: it unloads its libraries and lets go of the logic.
  delete debug_form_;
  debug_form_ = nullptr;
  // The pages go before the logic that points to them; the search commands and the dialogs'
  // commands before both.
  search_.reset();
  dialogs_.reset();
  print_.reset();
  controller_.reset();
}

void MainWindow::BuildMenus() {
  actions_->BuildMenus(menuBar());
  BindCommands();
  BindToolsAndHelp();
  BindViewsAndTools();
  search_->Bind(*actions_);
  dialogs_->Bind(*actions_);
  dialogs_->SetProjectWizards(
      jxw::MakePicProjectWizard(services_.ui, services_.dirs, this, [this] { help_->ShowHelpTopic("ProjectWizard"); }),
      SxProjectWizard());
  print_->Bind(*actions_);

  QToolBar* compilers = addToolBar("Compiler Select");
  compilers->setObjectName("CompilerSelect");
  compiler_select_ = new QComboBox(compilers);
  compiler_select_->setObjectName("compilertype");
  compiler_select_->setMinimumContentsLength(18);
  compilers->addWidget(compiler_select_);
  connect(compiler_select_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!filling_compilers_) controller_->CompilerChanged(index);
  });
  toolbars_ = new ToolbarManager(this, *actions_, compilers);
  BindToolbarCommands();
}

void MainWindow::BindCommands() {
  MainController& c = *controller_;
  ActionRegistry& a = *actions_;
  a.Bind("ActionFileNew", [&c] { c.FileNew(); });
  a.Bind("ActionFileOpen", [&c] { c.FileOpen(); });
  a.Bind("ActionFileSave", [&c] { c.FileSave(); });
  a.Bind("ActionFileSaveAs", [&c] { c.FileSaveAs(); });
  a.Bind("ActionFileSaveAll", [&c] { c.FileSaveAll(); });
  a.Bind("ActionFileClose", [&c] { c.FileClose(); });
  a.Bind("ActionFileCloseAll", [&c] { c.FileCloseAll(); });
  a.Bind("ActionFileExit", [this] { close(); });

  auto page_call = [this](const char* method) {
    return [this, method] {
      if (auto* p = notebook_->Page(notebook_->currentIndex())) QMetaObject::invokeMethod(p->Widget(), method);
    };
  };
  a.Bind("ActionEditUndo", [this] {
    if (auto* p = notebook_->Page(notebook_->currentIndex()); p && p->IsEditor())
      QMetaObject::invokeMethod(p->Widget(), "undo");
  });
  a.Bind("ActionEditCut", page_call("cut"));
  a.Bind("ActionEditCopy", page_call("copy"));
  a.Bind("ActionEditPaste", page_call("paste"));
  a.Bind("ActionEditSelectAll", page_call("selectAll"));
  a.Bind("ActionEditMatchBrace", [this] {
    if (auto* e = dynamic_cast<SourceEditor*>(notebook_->currentWidget())) e->MatchBrace(false);
  });
  a.Bind("ActionEditMatchBraceExt", [this] {
    if (auto* e = dynamic_cast<SourceEditor*>(notebook_->currentWidget())) e->MatchBrace(true);
  });
  a.Bind("ActionEditIndentSelection", [this] {
    if (auto* e = dynamic_cast<SourceEditor*>(notebook_->currentWidget()); e && !e->isReadOnly()) e->IndentSelection();
  });
  a.Bind("ActionEditCopyFromFile", [&c] { c.CopyFromFile(); });
  a.Bind("ActionEditPasteToFile", [&c] { c.PasteToFile(); });

  a.Bind("Open2", [&c] { c.ProjectOpen(); });
  a.Bind("ActionProjectOpenAll", [&c] { c.OpenAllFiles(); });
  a.Bind("ActionProjectClose", [&c] { c.CloseProject(); });
  a.Bind("ActionMakeFileProject", [&c] { c.MakeFileProject(); });

  a.Bind("ActionCompile", [this] { CompileCommand(); });

  a.Bind("ActionOrderOpenFiles", [&c] { c.ToggleOrderFiles(); });
  a.Bind("recallopenfilesaction", [&c] { c.ToggleRecallFiles(); });
  a.Bind("iniuser", [&c] { c.ToggleSpecificToUser(); });
  a.Bind("EditorProperties", [this] { EditEditorProperties(); });

  a.Bind("erroraction", [this] {
    // The check mark has toggled already: it says what the pane becomes.
    if (actions_->Get("erroraction")->isChecked()) ShowOutputPane();
    else HideOutputPane();
  });
}

void MainWindow::BindDebugForm() {
  // The Debug menu's commands are the debugger form's: the table's actions (which hold the
  // keys) trigger the form's and follow their enabled and visible states.
  for (const char* name : {"ActionDbgEnable", "ActionDbgDisable", "ActionDbgReset", "ActionDbgRun", "ActionDbgHalt",
                           "ActionDbgStep", "ActionDbgStepOver", "ActionDbgRunTo", "ActionDebugShowAll",
                           "ActionDebugHideAll", "ActionDebugResetWindows", "ActionDebugConfigure", "AddBreakPoint",
                           "RemoveBreakPoint",
                           "ActionDbgSnapshot", "ActionDebugWatches", "ActionDebugPeripherals", "ActionDebugEval",
                           "ActionDebugMonitor", "ActionDebugLog", "ActionDebugTasks", "ActionDebugRAM",
                           "ActionDebugROM", "ActionDebugDataEE", "ActionDebugBreaks", "ActionDebugStack"}) {
    QAction* own = debug_form_->Action(name);
    QAction* shown = actions_->Get(name);
    if (!own || !shown) continue;
    own->setShortcut(QKeySequence());
    actions_->Bind(name, [own] { own->trigger(); });
    const std::string command = name;
    auto follow = [this, own, shown, command] {
      actions_->SetEnabled(command, own->isEnabled());
      shown->setVisible(own->isVisible());
    };
    connect(own, &QAction::changed, this, follow);
    follow();
  }
  // The form's pop-up menu offers the Debug Windows menu's entries.
  debug_form_->SetWindowsMenu(actions_->MenuOf("ActionDebugShowAll"));
}

void MainWindow::StartTool(int kind) {
  const OutsideToolPlaces places = dialogs_->ToolPlaces();
  if (controller_->StartTool(kind, &places) > 0) tool_poll_->start();
}

void MainWindow::BuildStatusBar() {
  const int widths[4] = {75, 75, 450, 50};
  for (int i = 0; i < 4; ++i) {
    panels_[i] = new QLabel(this);
    panels_[i]->setFixedWidth(widths[i]);
    statusBar()->addWidget(panels_[i]);
  }
  panels_[0]->setAlignment(Qt::AlignCenter);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (panels_[2]) panels_[2]->setFixedWidth(std::max(0, StatusPanel2Width(statusBar()->width())));
}

void MainWindow::CreateAboutBox() {
  AboutContents contents = BuildAbout(
      [this](const std::string& n) {
        std::error_code ec;
        return std::filesystem::exists(library_->LibraryPath(n), ec);
      },
      [this](const std::string& n) { return library_->GetCompilerVersion(n); });
  about_ = new AboutDialog(contents, this);
}

void MainWindow::ShowAboutBox() {
  if (!about_) CreateAboutBox();
  about_->exec();
}

SupportDialog* MainWindow::ShowSupportMail() {
  std::string version;
  for (const CompilerRow& row : CompilerTable()) {
    std::error_code ec;
    if (std::filesystem::exists(library_->LibraryPath(row.short_name), ec)) {
      version = library_->GetCompilerVersion(row.short_name);
      break;
    }
  }
  std::string address = IniFile(services_.dirs.GetIniFileName()).ReadString("support", "address", kDefaultSupportAddress);
  auto* dialog = new SupportDialog(
      [address, version](bool tracking) { return SupportMailUrl(address, version, tracking); },
      [this](const std::string& url) {
        if (services_.opener.OpenUrl(url)) return true;
        ShowError(services_.ui, "Can not start the e-mail software for " + url);
        return false;
      },
      this);
  dialog->show();
  return dialog;
}

void MainWindow::ApplyEditorOptions(const EditorOptions& options) {
  editor_options_ = options;
  for (int i = 0; i < notebook_->count(); ++i) {
    if (auto* e = dynamic_cast<SourceEditor*>(notebook_->widget(i))) e->ApplyEditorOptions(options);
    else if (auto* v = dynamic_cast<HexPage*>(notebook_->widget(i))) v->ApplyViewerColors(options);
  }
}

void MainWindow::EditEditorProperties() {
  EditorPropertiesDialog dialog(*keywords_, services_.ui, this);
  dialog.LoadOptions(editor_options_);
  if (dialog.exec() != QDialog::Accepted) return;
  EditorOptions options = dialog.Options();
  const std::string file = services_.dirs.GetIniFileName();
  IniFile ini(file);
  std::string error;
  if (!SaveEditorOptions(options, ini, &error))
    ShowSaveError(services_.ui, "Editor Options", "The editor options", "the settings file " + file, error);
  ApplyEditorOptions(options);
}

void MainWindow::ShowFirst(const StartupArguments& args) {
  {
    IniFile ini(services_.dirs.GetIniFileName());
    MigrateColourKeys(ini);
    editor_options_ = LoadEditorOptions(ini);
    toolbars_->LoadShortcuts(ini);
  }
  if (args.print_lines) print_->SetLinesPerPage(*args.print_lines);
  WindowPlacement p = controller_->FirstShow(args);
  // The window takes its normal place, toolbars and docked windows before it is shown: a window
  // manager asked to maximise a window that then changes its size before it is mapped (toolbars
  // widening it, docked windows growing its minimum size as they are first laid out) keeps it
  // at that size instead.
  setGeometry(StartGeometry(p));
  IniFile ini(services_.dirs.GetIniFileName());
  toolbars_->BuildToolbars(ini);
  LoadDockLayout(ini);
  if (p.state == kWindowMaximised) showMaximized();
  else if (p.state == kWindowMinimised) showMinimized();
  else show();
  RefreshActionStates();
  UpdateToolbarChecks();
  // Floating windows shown before the window manager took the main window would stand behind it.
  QTimer::singleShot(0, this, [this] {
    for (QDockWidget* w : findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isFloating() && !w->isHidden()) w->raise();
    for (QToolBar* bar : toolbars_->Toolbars())
      if (bar->isFloating() && !bar->isHidden()) bar->raise();
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The layout is taken while every window still stands where the user left it; the close that
  // the debugger's stop put off keeps the one taken before the stop hid the debugger's windows.
  if (!close_put_off_ || !closing_layout_) closing_layout_ = TakeDockLayout();
  close_put_off_ = false;
  if (debug_form_ && !debug_form_->MainWindowMayClose()) {
    // The debugger's stop unloads its library safely, then closes the window.
    close_put_off_ = true;
    event->ignore();
    return;
  }
  if (!controller_->CloseQuery()) {
    // The compiler is still running in this thread's call: closing now would pull the
    // library from under it.
    event->ignore();
    return;
  }
  WindowPlacement p;
  QRect g = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  p.top = g.top();
  p.left = g.left();
  p.height = g.height();
  p.width = g.width();
  p.state = isMaximized() ? kWindowMaximised : isMinimized() ? kWindowMinimised : kWindowNormal;
  if (!controller_->Close(p)) {
    event->ignore();
    return;
  }
  search_->Commands().AbandonSearch();
  search_->Commands().SaveHistory();
  SaveToolbarSettings(false);
  compile_window_->hide();
  event->accept();
}

bool MainWindow::event(QEvent* event) {
  // The status bar keeps its panels (caret position, file, project): a command's hint shows only
  // as its tool tip, never over the panels while the mouse rests on a menu entry or a button.
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  bool key_event = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
  if (key_event && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched->isWidgetType()) {
    // Every window of the program sees the key here first, once for the widget it goes to; it
    // is passed on untouched.
    QWidget* target = QApplication::focusWidget();
    if ((!target || watched == target) &&
        escape_.OnEscape(event->type() == QEvent::KeyPress, isActiveWindow(), OutputPaneShown()))
      HideOutputPane();
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::SetStatusText(int panel, const std::string& text) {
  if (panel < 0 || panel >= 4) return;
  panels_[panel]->setText(Latin1(text));
  // The project name panel grows to show the whole name (its design width is a minimum).
  if (panel == 3) panels_[3]->setFixedWidth(std::max(50, StatusTextWidth(*panels_[3])));
}

void MainWindow::SetStatusErrorStyle(bool error_style) {
  status_error_ = error_style;
  QFont f = statusBar()->font();
  if (error_style) {
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    panels_[2]->setStyleSheet("QLabel { background: red; color: white; padding-left: 30px; }");
  } else {
    panels_[2]->setStyleSheet({});
  }
  panels_[2]->setFont(f);
}

QString MainWindow::StatusText(int panel) const { return panel >= 0 && panel < 4 ? panels_[panel]->text() : QString(); }

QAction* MainWindow::Action(Command command) const { return actions_->Get(command); }

QAction* MainWindow::NamedAction(const QString& name) const { return actions_->Get(name.toStdString()); }

void MainWindow::SetCommandEnabled(Command command, bool enabled) {
  actions_->SetEnabled(CommandActionName(command), enabled);
}

void MainWindow::SetCommandChecked(Command command, bool checked) {
  if (QAction* a = Action(command)) a->setChecked(checked);
}

void MainWindow::SetCommandVisible(Command command, bool visible) {
  QAction* a = Action(command);
  if (!a) return;
  // Format File stays in the Edit menu (disabled); only its pop-up entry comes and goes.
  if (command == Command::kFormatFile) a->setProperty("popupVisible", visible);
  else a->setVisible(visible);
}

IdeState MainWindow::CurrentIdeState() const {
  IdeState s;
  auto& pages = controller_->Pages();
  s.page_count = pages.Count();
  PageView* page = pages.ActiveView();
  const uint8_t flags = pages.ActivePageFlags();
  s.active_editor = page && page->IsEditor();
  s.active_read_only = (flags & kPageReadOnly) != 0;
  s.active_hex = (flags & kPageHex) != 0;
  s.selection = page && page->HasSelection();
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  s.clipboard_text = clip && clip->hasText();
  s.compiling = compiling_ || controller_->Compiling();
  s.debugging = debug_form_ && debug_form_->Session().IsDebuggerLoaded();
  // Breakpoints are set by the lines of the program's source files, known once its debug file
  // is read.
  s.debug_program = s.debugging && !debug_form_->Session().SourceFiles().empty();
  return s;
}

void MainWindow::RefreshActionStates() { actions_->Apply(CurrentIdeState()); }

bool MainWindow::CompileCommand() {
  if (compiling_) return false;
  compiling_ = true;
  RefreshActionStates();
  controller_->Compile();
  compiling_ = false;
  RefreshActionStates();
  return !controller_->LastCompileFailed();
}

void MainWindow::FillRecentMenu(QMenu* menu, const std::vector<std::string>& paths, bool projects) {
  menu->clear();
  for (size_t i = 0; i < paths.size(); ++i) {
    int index = static_cast<int>(i);
    QAction* a = menu->addAction(Latin1(RecentCaption(index, paths[i])));
    connect(a, &QAction::triggered, this, [this, index, projects] {
      if (projects) controller_->OpenRecentProject(index);
      else controller_->OpenRecentFile(index);
    });
  }
  menu->setEnabled(!paths.empty());
}

void MainWindow::ShowRecentFiles(const std::vector<std::string>& paths) {
  FillRecentMenu(actions_->RecentFilesMenu(), paths, false);
}

void MainWindow::ShowRecentProjects(const std::vector<std::string>& paths) {
  FillRecentMenu(actions_->RecentProjectsMenu(), paths, true);
}

void MainWindow::ShowCompilerList(const std::vector<std::string>& descriptions, int selected) {
  filling_compilers_ = true;
  compiler_select_->clear();
  for (const std::string& d : descriptions) compiler_select_->addItem(Latin1(d));
  compiler_select_->setCurrentIndex(selected);
  filling_compilers_ = false;
}

void MainWindow::ShowErrorList(const std::vector<std::string>& lines, int selected) {
  output_->SetErrorLines(lines, selected);
  // A compile's messages take the place of the last search's hits in a pane that shows (an
  // emptied list, when another project is chosen, leaves the tab alone).
  if (!lines.empty() && OutputPaneShown()) output_->SelectTab(0);
}

void MainWindow::ShowOutputPane() {
  docking_->ShowDockableForm(output_);
  output_->SelectTab(0);
}

void MainWindow::HideOutputPane() {
  if (!output_->isHidden()) output_->close();
}

bool MainWindow::OutputPaneShown() const { return docking_->IsFormShowing(output_); }

void MainWindow::ProcessPendingEvents() { QCoreApplication::processEvents(); }

}  // namespace jx::ide
