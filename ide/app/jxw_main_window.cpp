#include "ide/app/jxw_main_window.h"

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
#include <QStatusBar>
#include <QToolBar>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "ide/app/jxw_hex_page.h"
#include "ide/editor/jxe_properties_dialog.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/shell/jxw_file_kinds.h"
#include "ide/shell/jxw_message_box.h"
#include "ide/shell/jxw_tools.h"

namespace jx::ide {

namespace {

QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

MainWindow::MainWindow(WindowServices services, QWidget* parent) : QMainWindow(parent), services_(services) {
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
    return new SourceEditor(form, editor_options_, *keywords_, parent);
  };
  notebook_->make_viewer = [](QWidget* parent) -> PageWidget* { return new HexPage(parent); };
  setCentralWidget(notebook_);
  output_ = new OutputPane(this);
  addDockWidget(Qt::BottomDockWidgetArea, output_);

  controller_ = std::make_unique<MainController>(
      *this, *notebook_, ShellServices{services_.dirs, services_.ui, *help_, services_.trace, *library_, *compile_window_});

  notebook_->on_page_changed = [this] { controller_->OnPageChanged(); };
  notebook_->on_caret_moved = [this](PageView* page) { controller_->OnCaretMoved(page); };
  notebook_->on_files_dropped = [this](const std::vector<std::string>& files) { controller_->OnFilesDropped(files); };
  output_->on_jump = [this](int line) { controller_->JumpToErrorLine(line); };
  output_->on_help = [this](int line) { controller_->HelpOnMessage(line); };

  BuildMenus();
  BuildStatusBar();
  controller_->Create();

  // The idle handler runs whenever the event queue is empty.
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    controller_->UpdateIdleStates(clip && clip->hasText());
  });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) controller_->OnActivated();
  });
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  // The pages go before the logic that points to them.
  controller_.reset();
}

QAction* MainWindow::AddAction(QMenu* menu, const QString& name, const QString& text, const QKeySequence& key,
                               std::function<void()> handler) {
  auto* action = new QAction(text, this);
  action->setObjectName(name);
  if (!key.isEmpty()) action->setShortcut(key);
  connect(action, &QAction::triggered, this, [handler] { handler(); });
  menu->addAction(action);
  actions_[name] = action;
  return action;
}

void MainWindow::BuildMenus() {
  MainController& c = *controller_;
  QMenu* file = menuBar()->addMenu("&File");
  AddAction(file, "ActionFileNew", "&New...", QKeySequence::New, [&c] { c.FileNew(); });
  AddAction(file, "ActionFileOpen", "&Open...", QKeySequence::Open, [&c] { c.FileOpen(); });
  AddAction(file, "ActionFileClose", "&Close", QKeySequence(Qt::SHIFT | Qt::Key_F11), [&c] { c.FileClose(); });
  AddAction(file, "ActionFileSave", "&Save", QKeySequence::Save, [&c] { c.FileSave(); });
  AddAction(file, "ActionFileSaveAs", "Save &As...", {}, [&c] { c.FileSaveAs(); });
  AddAction(file, "ActionFileSaveAll", "Save A&ll", {}, [&c] { c.FileSaveAll(); });
  AddAction(file, "ActionFileCloseAll", "Close All", {}, [&c] { c.FileCloseAll(); });
  file->addSeparator();
  recent_files_menu_ = file->addMenu("&Reopen");
  file->addSeparator();
  AddAction(file, "ActionExit", "E&xit", {}, [this] { close(); });

  QMenu* edit = menuBar()->addMenu("&Edit");
  commands_[Command::kEditUndo] = AddAction(edit, "ActionEditUndo", "&Undo", QKeySequence::Undo, [this] {
    if (auto* p = notebook_->Page(notebook_->currentIndex()); p && p->IsEditor())
      QMetaObject::invokeMethod(p->Widget(), "undo");
  });
  edit->addSeparator();
  commands_[Command::kEditCut] = AddAction(edit, "ActionEditCut", "Cu&t", QKeySequence::Cut, [this] {
    if (auto* p = notebook_->Page(notebook_->currentIndex())) QMetaObject::invokeMethod(p->Widget(), "cut");
  });
  commands_[Command::kEditCopy] = AddAction(edit, "ActionEditCopy", "&Copy", QKeySequence::Copy, [this] {
    if (auto* p = notebook_->Page(notebook_->currentIndex())) QMetaObject::invokeMethod(p->Widget(), "copy");
  });
  commands_[Command::kEditPaste] = AddAction(edit, "ActionEditPaste", "&Paste", QKeySequence::Paste, [this] {
    if (auto* p = notebook_->Page(notebook_->currentIndex())) QMetaObject::invokeMethod(p->Widget(), "paste");
  });
  commands_[Command::kEditSelectAll] = AddAction(edit, "ActionEditSelectAll", "Select &All", QKeySequence::SelectAll, [this] {
    if (auto* p = notebook_->Page(notebook_->currentIndex())) QMetaObject::invokeMethod(p->Widget(), "selectAll");
  });
  edit->addSeparator();
  AddAction(edit, "ActionEditMatchBrace", "Match Brace", {}, [this] {
    if (auto* e = dynamic_cast<SourceEditor*>(notebook_->currentWidget())) e->MatchBrace(false);
  });
  AddAction(edit, "ActionEditMatchBraceExt", "Match Brace Extended", {}, [this] {
    if (auto* e = dynamic_cast<SourceEditor*>(notebook_->currentWidget())) e->MatchBrace(true);
  });
  AddAction(edit, "ActionEditIndentSelection", "Indent Selection", {}, [this] {
    if (auto* e = dynamic_cast<SourceEditor*>(notebook_->currentWidget()); e && !e->isReadOnly()) e->IndentSelection();
  });
  edit->addSeparator();
  AddAction(edit, "ActionEditCopyFromFile", "Copy from file...", {}, [&c] { c.CopyFromFile(); });
  AddAction(edit, "ActionEditPasteToFile", "Paste to file...", {}, [&c] { c.PasteToFile(); });

  QMenu* project = menuBar()->addMenu("&Project");
  AddAction(project, "Open2", "&Open...", {}, [&c] { c.ProjectOpen(); });
  recent_projects_menu_ = project->addMenu("&Reopen");
  AddAction(project, "ActionProjectOpenAll", "Open All Files", {}, [&c] { c.OpenAllFiles(); });
  AddAction(project, "ActionProjectClose", "Close Project", {}, [&c] { c.CloseProject(); });
  AddAction(project, "ActionMakeFileProject", "Make file project", {}, [&c] { c.MakeFileProject(); });

  QMenu* compile = menuBar()->addMenu("&Compile");
  commands_[Command::kCompile] = AddAction(compile, "ActionCompile", "&Compile", QKeySequence(Qt::Key_F9), [&c] { c.Compile(); });

  QMenu* options = menuBar()->addMenu("&Options");
  auto checkable = [](QAction* a) {
    a->setCheckable(true);
    return a;
  };
  commands_[Command::kOrderOpenFiles] =
      checkable(AddAction(options, "ActionOrderOpenFiles", "Order Open Files", {}, [&c] { c.ToggleOrderFiles(); }));
  commands_[Command::kRecallOpenFiles] =
      checkable(AddAction(options, "recallopenfilesaction", "Recall Open Files", {}, [&c] { c.ToggleRecallFiles(); }));
  commands_[Command::kSpecificToUser] =
      checkable(AddAction(options, "iniuser", "Specific to User", {}, [&c] { c.ToggleSpecificToUser(); }));
  options->addSeparator();
  AddAction(options, "ActionEditorProperties", "Editor Properties...", {}, [this] { EditEditorProperties(); });

  // The device programmer of the settings file ("Program Chip"), started with the project's HEX
  // file; hidden while it has no name.
  QMenu* tools = menuBar()->addMenu("&Tools");
  const ToolDefinition programmer =
      ReadTool(IniFile(services_.dirs.GetIniFileName()), 4, services_.dirs.GetProgrammerDir() + "vilmo");
  QAction* program_chip = AddAction(tools, "ActionToolsProgramChip", Latin1(programmer.name), {}, [this, &c] {
    const Project& project = c.CurrentProject();
    LaunchTool(4, services_.dirs.GetIniFileName(), services_.dirs.GetProgrammerDir() + "vilmo",
               project.Empty() ? std::string() : project.Base(), services_.ui);
  });
  program_chip->setToolTip(Latin1(programmer.name));
  program_chip->setVisible(!programmer.name.empty());

  QMenu* view = menuBar()->addMenu("&View");
  commands_[Command::kOutputMessages] = checkable(AddAction(view, "erroraction", "Output Messages", {}, [this] {
    if (OutputPaneShown()) HideOutputPane();
    else ShowOutputPane();
  }));

  QMenu* help = menuBar()->addMenu("&Help");
  BuildToolActions(file, edit, view, tools);

  AddAction(help, "ActionHelpContents", "&Contents", QKeySequence::HelpContents, [this] { help_->ShowHelpContents(); });
  AddAction(help, "ActionHelpIndex", "&Index", {}, [this] { help_->ShowHelpIndex(); });
  AddAction(help, "LastError1", "&Last Error", {}, [&c] { c.LastError(); });
  help->addSeparator();
  AddAction(help, "ActionSupportMail", "Technical &Support e-mail...", {}, [this] { ShowSupportMail(); });
  AddAction(help, "ActionAbout", "&About", {}, [this] { ShowAboutBox(); });

  QToolBar* compilers = addToolBar("Compiler Select");
  compilers->setObjectName("CompilerSelect");
  compiler_select_ = new QComboBox(compilers);
  compiler_select_->setObjectName("compilertype");
  compiler_select_->setMinimumContentsLength(18);
  compilers->addWidget(compiler_select_);
  compilers->addAction(commands_[Command::kCompile]);
  connect(compiler_select_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!filling_compilers_) controller_->CompilerChanged(index);
  });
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
      [this](const std::string& n) { return std::filesystem::exists(library_->LibraryPath(n)); },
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
    if (std::filesystem::exists(library_->LibraryPath(row.short_name))) {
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
  for (int i = 0; i < notebook_->count(); ++i)
    if (auto* e = dynamic_cast<SourceEditor*>(notebook_->widget(i))) e->ApplyEditorOptions(options);
}

void MainWindow::EditEditorProperties() {
  EditorPropertiesDialog dialog(*keywords_, services_.ui, this);
  dialog.LoadOptions(editor_options_);
  if (dialog.exec() != QDialog::Accepted) return;
  EditorOptions options = dialog.Options();
  IniFile ini(services_.dirs.GetIniFileName());
  std::string error;
  if (!SaveEditorOptions(options, ini, &error)) ShowError(services_.ui, "The editor options could not be saved: " + error);
  ApplyEditorOptions(options);
}

void MainWindow::ShowFirst(const StartupArguments& args) {
  {
    IniFile ini(services_.dirs.GetIniFileName());
    MigrateColourKeys(ini);
    editor_options_ = LoadEditorOptions(ini);
  }
  WindowPlacement p = controller_->FirstShow(args);
  setGeometry(p.left, p.top, p.width, p.height);
  if (p.state == kWindowMaximised) showMaximized();
  else if (p.state == kWindowMinimised) showMinimized();
  else show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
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
  compile_window_->hide();
  event->accept();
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
  if (panel >= 0 && panel < 4) panels_[panel]->setText(Latin1(text));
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

QAction* MainWindow::Action(Command command) const {
  auto it = commands_.find(command);
  return it == commands_.end() ? nullptr : it->second;
}

QAction* MainWindow::NamedAction(const QString& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::SetCommandEnabled(Command command, bool enabled) {
  if (QAction* a = Action(command)) a->setEnabled(enabled);
}

void MainWindow::SetCommandChecked(Command command, bool checked) {
  if (QAction* a = Action(command)) a->setChecked(checked);
}

void MainWindow::SetCommandVisible(Command command, bool visible) {
  if (QAction* a = Action(command)) a->setVisible(visible);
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

void MainWindow::ShowRecentFiles(const std::vector<std::string>& paths) { FillRecentMenu(recent_files_menu_, paths, false); }

void MainWindow::ShowRecentProjects(const std::vector<std::string>& paths) {
  FillRecentMenu(recent_projects_menu_, paths, true);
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
}

void MainWindow::ShowOutputPane() {
  output_->show();
  output_->SelectTab(0);
}

void MainWindow::HideOutputPane() { output_->hide(); }

bool MainWindow::OutputPaneShown() const { return output_->isVisible(); }

void MainWindow::ProcessPendingEvents() { QCoreApplication::processEvents(); }

}  // namespace jx::ide
