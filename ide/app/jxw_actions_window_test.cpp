// The main window's commands, toolbars, keys and docking offscreen: every command's state in
// each state of the IDE, keys changed in Customize and kept, toolbars kept, damaged settings,
// the drop rules on real dock widgets, and a layout with docked, tabbed and floating windows
// kept from one run to the next.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>
#include <set>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/docking/jxw_dock_hosts.h"
#include "ide/docking/jxw_row_tabs.h"
#include "ide/app/jxw_main_window.h"
#include "ide/app/jxw_search_binding.h"
#include "ide/debugger/qt/jxw_dbg_window_dock.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

// A dockable window as the debugger's windows are.
class TestForm final : public DockForm {
 public:
  TestForm(const QString& caption, DockingLib* lib, QWidget* parent) : DockForm(caption, lib, parent) {
    setObjectName(caption);
    setWidget(new QLabel(caption, this));
    resize(220, 160);
  }
};

// A debug window as the Debug form carries it: no target behind it in these tests.
class ProbeWindow final : public DebugDockWindow {
 public:
  ProbeWindow(DebugSession& session, const QString& caption) : DebugDockWindow(session, caption) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(caption, this));
  }
};

class ActionsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempDir("idecmds") + "/";
    work_ = root_ + "work/";
    fs::create_directories(work_);
    fs::create_directories(root_ + "config");
    IniFile ini(root_ + "config/jxw.ini");
    ini.WriteBool("jxwform", "userini", true);
    ini.WriteInteger("fileformats", "stayupne", 0);
    ini.WriteBool("fileformats", "forcecoff", false);
    ini.WriteInteger("jxwform", "size", kWindowNormal);
    ini.WriteInteger("jxwform", "width", 1000);
    ini.WriteInteger("jxwform", "height", 700);
    dirs_ = std::make_unique<InstallDirs>(std::string(JX_STAGE_DIR) + "/jxw", root_ + "config");
    trace_ = std::make_unique<TraceLog>(root_ + "state");
    Start();
  }

  void TearDown() override { Stop(); }

  // Makes the window (again), with tool windows to dock when asked: "Side" starts in the right
  // panel, the others nowhere. With PROBES the Debug form has two more windows, "Probe A" and
  // "Probe B".
  void Start(bool tool_windows = false, bool probes = false) {
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    if (tool_windows) {
      DockingLib* lib = &window_->Docking();
      side_ = new TestForm("Side", lib, window_.get());
      window_->KeepDockForm({side_, "Side", DockPanel::kRight});
      for (const char* name : {"RAM", "ROM", "Watches", "Breaks"}) {
        forms_[name] = new TestForm(name, lib, window_.get());
        forms_[name]->hide();
        window_->KeepDockForm({forms_[name], name, DockPanel::kLeft});
      }
    }
    if (probes) {
      DebugForm* debug = window_->Debugger();
      for (const char* name : {"A", "B"})
        debug->AddWindow(-1, new ProbeWindow(debug->Session(), QString("Probe ") + name),
                         QString("TestProbe") + name, QString("Probe ") + name);
    }
    window_->ShowFirst({});
    QApplication::processEvents();
  }

  void Stop() {
    if (window_) window_->close();
    window_.reset();
    forms_.clear();
    side_ = nullptr;
  }

  void Restart(bool tool_windows = false, bool probes = false) {
    Stop();
    Start(tool_windows, probes);
  }

  QAction* A(const char* name) const { return window_->Actions().Get(name); }

  void Settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  std::string Write(const std::string& name, const std::string& text) {
    EXPECT_TRUE(WriteFileAtomic(work_ + name, text));
    return work_ + name;
  }

  std::string Shot(const std::string& name) {
    fs::create_directories(std::string(JX_BINARY_DIR) + "/screenshots");
    return std::string(JX_BINARY_DIR) + "/screenshots/" + name;
  }

  std::string root_, work_;
  ScriptedUi ui_;
  fakes::RecordingOpener opener_;
  std::unique_ptr<InstallDirs> dirs_;
  std::unique_ptr<TraceLog> trace_;
  std::unique_ptr<MainWindow> window_;
  DockForm* side_ = nullptr;
  std::map<std::string, DockForm*> forms_;
};

// The enabled commands among a set, in each state.
std::set<std::string> EnabledOf(MainWindow& w, const std::vector<const char*>& names) {
  std::set<std::string> out;
  for (const char* n : names)
    if (w.Actions().Get(n)->isEnabled()) out.insert(n);
  return out;
}

TEST_F(ActionsWindowTest, EveryCommandIsEnabledAsItsStateSays) {
  const std::vector<const char*> probe = {
      "ActionFileNew", "ActionFileSave",     "ActionEditUndo",  "ActionEditCopy", "ActionEditPaste",
      "ActionEditSelectAll", "ActionEditIndentSelection", "ActionEditFind", "ActionCompile", "ActionViewList",
      "ActionDbgEnable",     "ActionDbgRun",       "Action109",       "erroraction",   "ActionToolbarsEdit",
      "toolbarsaction",      "ActionFilePrint"};
  QApplication::clipboard()->setText("clip");
  auto check_generic = [this](const char* state) {
    for (const ActionInfo& a : ActionTable::Get().Actions()) {
      QAction* q = window_->Actions().Get(a.name);
      ASSERT_NE(q, nullptr) << a.name;
      if (!window_->Actions().Bound(a.name)) { EXPECT_FALSE(q->isEnabled()) << a.name << " in " << state; }
    }
  };
  // No file.
  window_->RefreshActionStates();
  check_generic("no file");
  EXPECT_EQ(EnabledOf(*window_, probe),
            (std::set<std::string>{"ActionFileNew", "ActionFileSave", "ActionCompile", "ActionViewList", "Action109",
                                   "erroraction", "ActionToolbarsEdit", "toolbarsaction", "ActionFilePrint"}));

  // A file.
  std::string src = Write("first.c", *ReadFileBytes(std::string(JX_STAGE_DIR) + "/Examples/first.c"));
  MainController& c = window_->Controller();
  ASSERT_EQ(c.DoOpenFile(src, 'R'), 0);
  window_->RefreshActionStates();
  check_generic("file");
  EXPECT_EQ(EnabledOf(*window_, probe),
            (std::set<std::string>{"ActionFileNew", "ActionFileSave", "ActionEditUndo", "ActionEditPaste",
                                   "ActionEditSelectAll", "ActionEditFind", "ActionCompile", "ActionViewList",
                                   "Action109", "erroraction", "ActionToolbarsEdit", "toolbarsaction",
                                   "ActionFilePrint"}));

  // A compiled project with a selection; while it compiles, help, toolbars and the Output pane
  // only.
  std::set<std::string> during;
  QTimer::singleShot(0, window_.get(), [&] {
    during = EnabledOf(*window_, probe);
    check_generic("compiling");
  });
  QComboBox* box = window_->CompilerSelect();
  box->setCurrentIndex(box->findText("Microchip PIC18"));
  // Built for the debugger, as the answer Yes to Enable Debugger's question would build it.
  c.SetForceDebuggerBuild(true);
  EXPECT_TRUE(window_->CompileCommand());
  EXPECT_EQ(during, (std::set<std::string>{"Action109", "erroraction", "ActionToolbarsEdit"}));
  window_->Notebook()->setCurrentIndex(0);
  QMetaObject::invokeMethod(window_->Notebook()->currentWidget(), "selectAll");
  window_->RefreshActionStates();
  check_generic("project");
  EXPECT_EQ(EnabledOf(*window_, probe),
            (std::set<std::string>{"ActionFileNew", "ActionFileSave", "ActionEditUndo", "ActionEditCopy",
                                   "ActionEditPaste", "ActionEditSelectAll", "ActionEditIndentSelection",
                                   "ActionEditFind", "ActionCompile", "ActionViewList", "Action109", "ActionDbgEnable",
                                   "erroraction", "ActionToolbarsEdit", "toolbarsaction", "ActionFilePrint"}));
  // The list file exists and the debugger form has bound Enable Debugger.
  EXPECT_TRUE(A("ActionDbgEnable")->isEnabled());

  // Enable Debugger is the Debug form's: the project was built for the debugger, so the library
  // loads at once and, with no unit behind it, says so. The window counts as debugging until
  // Disable has unloaded it.
  ui_.asked.clear();
  A("ActionDbgEnable")->trigger();
  ASSERT_FALSE(ui_.asked.empty());
  DebugSession& session = window_->Debugger()->Session();
  EXPECT_TRUE(session.IsDebuggerLoaded());
  EXPECT_TRUE(A("AddBreakPoint")->isVisible());
  EXPECT_FALSE(A("ActionDbgEnable")->isEnabled());
  window_->RefreshActionStates();
  EXPECT_TRUE(window_->CurrentIdeState().debugging);
  // No unit answered, so the session never read the program's debug file: a breakpoint cannot
  // be set by a source line, and the editor's pop-up offers none.
  EXPECT_FALSE(window_->CurrentIdeState().debug_program);
  EXPECT_FALSE(A("AddBreakPoint")->isEnabled());
  EXPECT_FALSE(A("RemoveBreakPoint")->isEnabled());
  {
    QMenu* popup = window_->Search()->PreparePopup(window_->Notebook()->currentWidget(), QPoint(5, 5));
    QAction* add = popup->findChild<QAction*>("PopupAddBreakPoint");
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->isEnabled());
  }
  check_generic("debugging");
  A("ActionDbgDisable")->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !session.IsDebuggerLoaded(); }, 10000));
  window_->RefreshActionStates();
  EXPECT_FALSE(window_->CurrentIdeState().debugging);
  EXPECT_TRUE(A("ActionDbgEnable")->isEnabled());
  EXPECT_FALSE(A("AddBreakPoint")->isVisible());
}

TEST_F(ActionsWindowTest, KeysComeFromTheTableAndNoKeyReachesTwoCommands) {
  auto keys = [this](const char* name) { return A(name)->shortcuts(); };
  EXPECT_EQ(keys("ActionFilePrint"), QList<QKeySequence>{QKeySequence("Ctrl+P")});
  EXPECT_TRUE(keys("ActionEditPrevWindow").isEmpty());
  EXPECT_EQ(keys("ActionEditNextWindow"), QList<QKeySequence>{QKeySequence("Ctrl+N")});
  EXPECT_TRUE(keys("ActionFileNew").isEmpty());
  EXPECT_EQ(keys("ActionFileClose"), (QList<QKeySequence>{QKeySequence("Ctrl+F4"), QKeySequence("Shift+F11")}));
  EXPECT_EQ(keys("Action110"), QList<QKeySequence>{QKeySequence("F1")});
  EXPECT_EQ(keys("Action109"), QList<QKeySequence>{QKeySequence("F12")});
  EXPECT_EQ(A("ActionEditCopy")->text(), "&Copy\tCtrl+Ins");
  // Key texts as the settings file keeps them, also those other programs write.
  EXPECT_EQ(ParseKeyText("ctrl+shift+f5"), "Ctrl+Shift+F5");
  EXPECT_EQ(ParseKeyText("Ctrl+PgDn"), "Ctrl+PgDown");
  EXPECT_EQ(ParseKeyText("Shift+Insert"), "Shift+Ins");
  EXPECT_EQ(ParseKeyText("Ctrl+]"), "Ctrl+]");
  EXPECT_FALSE(ParseKeyText("Ctrl+Nothing"));
  EXPECT_FALSE(ParseKeyText("Ctrl+A, Ctrl+B"));
  EXPECT_FALSE(ParseKeyText(""));
  std::map<QString, std::string> owner;
  for (const ActionInfo& a : ActionTable::Get().Actions())
    for (const QKeySequence& k : A(a.name.c_str())->shortcuts()) {
      EXPECT_TRUE(owner.emplace(k.toString(), a.name).second) << k.toString().toStdString() << " " << a.name;
    }
  // Menus in their order; toolbar-only and pop-up commands stand in no menu.
  QStringList menus;
  for (QAction* m : window_->menuBar()->actions()) menus << m->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Project", "&Edit", "&Options", "&Compile", "&View", "&Tools", "&Debug",
                                "&Help"}));
  EXPECT_FALSE(window_->Actions().Menu("Edit")->actions().contains(A("ActionEditIndentSelection")));
  EXPECT_TRUE(window_->actions().contains(A("ActionEditIndentSelection")));
}

TEST_F(ActionsWindowTest, CustomizeChangesAKeyAndRefusesAHeldOneAndTheKeysAreKept) {
  CustomizeDialog* dialog = window_->ShowCustomize();
  Settle();
  dialog->Tabs()->setCurrentIndex(1);
  dialog->Category()->setCurrentIndex(dialog->Category()->findText("Compile"));
  ASSERT_EQ(dialog->CommandList()->count(), 1);
  dialog->CommandList()->setCurrentRow(0);
  EXPECT_EQ(dialog->CurrentKeys()->item(0)->text(), "F9");
  dialog->HotKey()->setKeySequence(QKeySequence("Ctrl+F9"));
  ASSERT_TRUE(dialog->AssignButton()->isEnabled());
  dialog->AssignButton()->click();
  ASSERT_EQ(dialog->CurrentKeys()->count(), 2);
  EXPECT_EQ(dialog->CurrentKeys()->item(1)->text(), "Ctrl+F9");
  EXPECT_EQ(A("ActionCompile")->shortcuts(), (QList<QKeySequence>{QKeySequence("F9"), QKeySequence("Ctrl+F9")}));

  // A key pressed in the key editor can be assigned at once, before the editor's own pause that
  // ends a key sequence.
  dialog->CommandList()->setCurrentRow(0);
  dialog->HotKey()->setFocus();
  QTest::keyClick(dialog->HotKey(), Qt::Key_F9, Qt::ShiftModifier);
  ASSERT_TRUE(dialog->AssignButton()->isEnabled());
  dialog->AssignButton()->click();
  EXPECT_EQ(A("ActionCompile")->shortcuts(),
            (QList<QKeySequence>{QKeySequence("F9"), QKeySequence("Ctrl+F9"), QKeySequence("Shift+F9")}));
  dialog->CurrentKeys()->setCurrentRow(2);
  dialog->RemoveButton()->click();

  // The Edit menu's Undo is given Ctrl+F9 too: refused with a message.
  dialog->Category()->setCurrentIndex(dialog->Category()->findText("Edit"));
  dialog->CommandList()->setCurrentRow(0);
  ASSERT_EQ(dialog->CommandList()->currentItem()->text(), "Undo");
  dialog->HotKey()->setKeySequence(QKeySequence("Ctrl+F9"));
  ui_.asked.clear();
  dialog->AssignButton()->click();
  ASSERT_EQ(ui_.asked.size(), 1u);
  EXPECT_NE(ui_.asked[0].text.find("\"Compile Compile\""), std::string::npos);
  EXPECT_EQ(A("ActionEditUndo")->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Z")});
  // And Undo loses its own key.
  dialog->CurrentKeys()->setCurrentRow(0);
  ASSERT_TRUE(dialog->RemoveButton()->isEnabled());
  dialog->RemoveButton()->click();
  EXPECT_EQ(dialog->CurrentKeys()->item(0)->text(), "(none)");
  dialog->Tabs()->setCurrentIndex(1);
  EXPECT_TRUE(dialog->grab().save(QString::fromStdString(Shot("jxw_customize_keyboard.png"))));
  dialog->OkButton()->click();

  Restart();
  EXPECT_EQ(A("ActionCompile")->shortcuts(), (QList<QKeySequence>{QKeySequence("F9"), QKeySequence("Ctrl+F9")}));
  EXPECT_TRUE(A("ActionEditUndo")->shortcuts().isEmpty());
  IniFile ini(root_ + "config/jxw.ini");
  EXPECT_EQ(ini.ReadString("Shortcuts", "Compile Compile", ""), "F9\\tCtrl+F9");
}

TEST_F(ActionsWindowTest, ToolbarsFollowTheTableAndCustomizeAndAreKept) {
  ToolbarManager& bars = window_->Toolbars();
  for (const char* shown : {"General", "Project", "Edit", "Compile", "View", "Debug", "Help", "Compiler-Select"})
    EXPECT_TRUE(bars.IsToolbarVisible(shown)) << shown;
  EXPECT_FALSE(bars.IsToolbarVisible("Tools"));
  QToolBar* general = bars.Toolbar("General");
  ASSERT_NE(general, nullptr);
  QStringList buttons;
  for (QAction* a : general->actions()) buttons << (a->isSeparator() ? "-" : a->iconText());
  EXPECT_EQ(buttons, (QStringList{"New", "Open", "-", "Save", "Save All", "-", "Close", "Close All", "-", "Print"}));
  EXPECT_TRUE(A("ActionToolbarsGeneral")->isChecked());
  EXPECT_FALSE(A("ActionToolbarsTools")->isChecked());

  // Every toolbar and every button shown, through the dialog.
  CustomizeDialog* dialog = window_->ShowCustomize();
  Settle();
  EXPECT_TRUE(dialog->grab().save(QString::fromStdString(Shot("jxw_customize_toolbars.png"))));
  for (int t = 0; t < dialog->ToolbarList()->count(); ++t) {
    dialog->ToolbarList()->item(t)->setCheckState(Qt::Checked);
    dialog->ToolbarList()->setCurrentRow(t);
    for (int i = 0; i < dialog->ToolbarCommands()->count(); ++i)
      dialog->ToolbarCommands()->item(i)->setCheckState(Qt::Checked);
  }
  dialog->OkButton()->click();
  Settle();
  EXPECT_TRUE(bars.IsToolbarVisible("Tools"));
  EXPECT_TRUE(bars.Toolbar("General")->actions().contains(A("ActionFileExit")));
  window_->resize(1400, 800);
  Settle();
  EXPECT_TRUE(window_->grab().save(QString::fromStdString(Shot("jxw_every_toolbar.png"))));

  // One button and one toolbar hidden again from the View menu and the dialog; kept at close.
  A("ActionToolbarsHelp")->trigger();
  EXPECT_FALSE(bars.IsToolbarVisible("Help"));
  dialog = window_->ShowCustomize();
  Settle();
  dialog->ToolbarList()->setCurrentRow(0);
  for (int i = 0; i < dialog->ToolbarCommands()->count(); ++i)
    if (dialog->ToolbarCommands()->item(i)->text() == "Open") dialog->ToolbarCommands()->item(i)->setCheckState(Qt::Unchecked);
  dialog->OkButton()->click();
  EXPECT_FALSE(bars.Toolbar("General")->actions().contains(A("ActionFileOpen")));
  IniFile ini(root_ + "config/jxw.ini");
  EXPECT_EQ(ini.ReadString("Toolbar", "File Open", ""), "0");

  Restart();
  ToolbarManager& again = window_->Toolbars();
  EXPECT_FALSE(again.IsToolbarVisible("Help"));
  EXPECT_TRUE(again.IsToolbarVisible("Tools"));
  EXPECT_FALSE(again.Toolbar("General")->actions().contains(A("ActionFileOpen")));
  EXPECT_TRUE(again.Toolbar("General")->actions().contains(A("ActionFileExit")));
}

TEST_F(ActionsWindowTest, DamagedEntriesFallBackAndTheRestIsKept) {
  Stop();
  IniFile ini(root_ + "config/jxw.ini");
  ini.BeginUpdate();
  ini.WriteString("Shortcuts", "File Open", "Ctrl+Nonsense+Q");
  ini.WriteString("Shortcuts", "Compile Compile", "F9\\tCtrl+K");
  ini.WriteString("Toolbar", "File Save", "maybe");
  ini.WriteString("Toolbar", "Edit Copy", "0");
  ini.WriteString("Toolbar Position", "Edit left", "far away");
  ini.WriteString("Toolbar Position", "Edit docked", "1");
  ini.WriteString("OutputForm", "Docked", "1");
  ini.WriteString("OutputForm", "Dock Host", "TPanel");
  ini.WriteString("OutputForm", "Dock Host Tag", "9");
  ini.WriteString("Dock Sites", "Left Data", "not hex at all");
  ASSERT_TRUE(ini.EndUpdate());
  Start();
  EXPECT_EQ(A("ActionFileOpen")->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+O")});
  EXPECT_EQ(A("ActionCompile")->shortcuts(), (QList<QKeySequence>{QKeySequence("F9"), QKeySequence("Ctrl+K")}));
  ToolbarManager& bars = window_->Toolbars();
  EXPECT_TRUE(bars.Toolbar("General")->actions().contains(A("ActionFileSave")));
  EXPECT_FALSE(bars.Toolbar("Edit")->actions().contains(A("ActionEditCopy")));
  EXPECT_TRUE(bars.IsToolbarVisible("Edit"));
  // A panel number that is no panel leaves the Output pane where it was.
  window_->ShowOutputPane();
  EXPECT_TRUE(window_->OutputPaneShown());
  for (const auto& a : ui_.asked) ADD_FAILURE() << a.text;
}

TEST_F(ActionsWindowTest, DropRulesMakeHostsAndPanelsFollowTheirWindows) {
  Restart(true);
  DockingLib& lib = window_->Docking();
  DockForm* ram = forms_["RAM"];
  DockForm* rom = forms_["ROM"];
  DockForm* watches = forms_["Watches"];
  lib.FloatAt(ram, QRect(100, 100, 220, 160), true);
  lib.FloatAt(rom, QRect(400, 100, 220, 160), true);
  Settle();

  // A drop in the middle of a floating window: a tab host where it was, with both as tabs.
  const int before = lib.TabHostCounter().Value();
  lib.DropOnForm(ram, rom, QPoint(110, 90));
  Settle();
  TabDockHost* host = lib.TabHostOf(ram);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host, lib.TabHostOf(rom));
  EXPECT_EQ(host->PageTag(), before + 1);
  EXPECT_TRUE(host->isFloating());
  EXPECT_EQ(host->windowTitle(), "RAM, ROM");
  EXPECT_EQ(host->Pages()->count(), 2);
  ram->close();
  Settle();
  EXPECT_EQ(host->windowTitle(), "ROM");
  ram->show();
  host->UpdateCaption();

  // One of two dragged out of the floating host: the host goes, the other floats where it stood.
  const QPoint rom_at = rom->mapToGlobal(QPoint(0, 0));
  QPointer<TabDockHost> guard(host);
  lib.Undock(ram, nullptr);
  lib.FloatAt(ram, QRect(600, 300, 200, 150));
  Settle();
  EXPECT_TRUE(guard.isNull());
  EXPECT_TRUE(rom->isFloating());
  EXPECT_EQ(rom->mapToGlobal(QPoint(0, 0)), rom_at);

  // A drop on the right fifth of a floating window: side by side, the dropped one on the right.
  lib.FloatAt(watches, QRect(300, 350, 200, 150), true);
  lib.DropOnForm(rom, watches, QPoint(rom->width() - 5, rom->height() / 2));
  Settle();
  ConjoinDockHost* side = lib.ConjoinHostOf(rom);
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->Clients(), (std::vector<QDockWidget*>{rom, watches}));
  auto* splitter = qobject_cast<QSplitter*>(side->widget());
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(splitter->orientation(), Qt::Horizontal);
  EXPECT_EQ(side->windowTitle(), "ROM, Watches");

  // The panels: Side stands in the right one; a window dropped on its lower fifth
  // docks beside it in the panel; closing one of two leaves the panel open, the last closes it.
  ASSERT_EQ(lib.PanelOf(side_), DockPanel::kRight);
  side_->show();
  DockForm* breaks = forms_["Breaks"];
  lib.DropOnForm(side_, breaks, QPoint(side_->width() / 2, side_->height() - 3));
  Settle();
  EXPECT_EQ(lib.PanelOf(breaks), DockPanel::kRight);
  breaks->show();
  side_->show();
  breaks->close();
  Settle();
  EXPECT_TRUE(lib.PanelOpen(DockPanel::kRight));
  side_->close();
  Settle();
  EXPECT_FALSE(lib.PanelOpen(DockPanel::kRight));
  lib.ShowDockableForm(side_);
  EXPECT_TRUE(lib.PanelOpen(DockPanel::kRight));
  EXPECT_TRUE(lib.IsFormShowing(side_));

  // A floating window dropped on the caption bar of the Output pane's host docks in the bottom
  // panel beside it.
  DockForm* floating_watches = forms_["Watches"];
  lib.Undock(floating_watches, nullptr);
  lib.FloatAt(floating_watches, QRect(200, 200, 200, 150), true);
  Settle();
  const QWidget* centre = window_->centralWidget();
  QWidget* bottom_bar = lib.TabHostOf(window_->Output())->titleBarWidget();
  const QPoint near_bottom = bottom_bar->mapToGlobal(bottom_bar->rect().center());
  EXPECT_EQ(lib.TargetAt(near_bottom, floating_watches).kind, DockingLib::DropTarget::kPanel);
  lib.DropAt(floating_watches, near_bottom);
  Settle();
  EXPECT_FALSE(floating_watches->isFloating());
  EXPECT_EQ(lib.PanelOf(floating_watches), DockPanel::kBottom);
  // The toolbar area takes no window, even at the left edge where the left panel would.
  QToolBar* general = window_->Toolbars().Toolbar("General");
  ASSERT_NE(general, nullptr);
  for (QPoint at : {general->rect().center(), QPoint(2, general->height() / 2)})
    EXPECT_EQ(lib.TargetAt(general->mapToGlobal(at), floating_watches).kind, DockingLib::DropTarget::kNothing);
  // And dragged off again into the open, it floats at a size that fits the screen.
  // The outline the drag shows is where it floats.
  const QPoint open_at = centre->mapToGlobal(QPoint(centre->width() / 2, 40));
  const QRect outline = lib.FloatRect(floating_watches, open_at, QPoint(10, 6));
  EXPECT_LT(outline.width(), window_->width());
  lib.DropAt(floating_watches, open_at);
  Settle();
  EXPECT_TRUE(floating_watches->isFloating());
  // Under a window manager the place it reports may come a moment later.
  (void)QTest::qWaitFor([&] { return floating_watches->geometry() == outline; }, 2000);
  // Under a window manager the place it reports may come a moment later.
  (void)QTest::qWaitFor([&] { return floating_watches->geometry() == outline; }, 2000);
  EXPECT_EQ(floating_watches->geometry(), outline);
  EXPECT_FALSE(lib.PanelOf(floating_watches));

  // A tab host dropped in the middle of a window in a panel: all its windows go into a new tab
  // host in that panel.
  lib.Undock(rom, nullptr);
  lib.FloatAt(rom, QRect(100, 400, 200, 150));
  Settle();
  lib.DropOnForm(rom, ram, QPoint(rom->width() / 2, rom->height() / 2));
  Settle();
  TabDockHost* floating = lib.TabHostOf(rom);
  ASSERT_NE(floating, nullptr);
  lib.DropOnForm(side_, floating, QPoint(side_->width() / 2, side_->height() / 2));
  Settle();
  TabDockHost* docked = lib.TabHostOf(side_);
  ASSERT_NE(docked, nullptr);
  EXPECT_EQ(lib.PanelOf(docked), DockPanel::kRight);
  EXPECT_EQ(docked->Clients(), (std::vector<QDockWidget*>{side_, rom, ram}));
  EXPECT_EQ(lib.TabHostOf(rom), docked);
}

// The tabs a tab host shows, by caption.
QStringList ShownTabs(TabDockHost* host) {
  QStringList out;
  for (int i = 0; i < host->Pages()->count(); ++i)
    if (host->Pages()->isTabVisible(i)) out << host->Pages()->tabText(i);
  return out;
}

TEST_F(ActionsWindowTest, ATabHostShowsATabForEveryWindowItHolds) {
  Restart(true);
  DockingLib& lib = window_->Docking();
  OutputPane* output = window_->Output();
  TabDockHost* bottom = lib.TabHostOf(output);
  ASSERT_NE(bottom, nullptr);
  ASSERT_EQ(lib.PanelOf(bottom), DockPanel::kBottom);
  DockForm* watches = forms_["Watches"];
  DockForm* breaks = forms_["Breaks"];
  lib.FloatAt(watches, QRect(300, 300, 220, 160), true);
  lib.FloatAt(breaks, QRect(500, 300, 220, 160), true);
  Settle();

  // Windows dropped on the host each become a tab; the one behind keeps its tab, however the
  // tab widget hides the pages behind the active one.
  ASSERT_TRUE(lib.DropOnTabHost(bottom, watches));
  ASSERT_TRUE(lib.DropOnTabHost(bottom, breaks));
  Settle();
  EXPECT_EQ(ShownTabs(bottom), (QStringList{"Output", "Watches", "Breaks"}));
  EXPECT_EQ(bottom->windowTitle(), "Output, Watches, Breaks");
  EXPECT_EQ(bottom->Pages()->currentWidget(), breaks);
  EXPECT_TRUE(lib.WindowShown(output));
  EXPECT_FALSE(lib.IsFormShowing(output)) << "behind another tab";

  // View > Output Messages brings the pane's tab to the front; the others stay.
  window_->ShowOutputPane();
  Settle();
  EXPECT_EQ(bottom->Pages()->currentWidget(), output);
  EXPECT_TRUE(window_->OutputPaneShown());
  EXPECT_EQ(ShownTabs(bottom), (QStringList{"Output", "Watches", "Breaks"}));

  // A window closed by the user loses its tab; the host goes only with its last shown window.
  watches->close();
  Settle();
  EXPECT_EQ(ShownTabs(bottom), (QStringList{"Output", "Breaks"}));
  EXPECT_EQ(bottom->windowTitle(), "Output, Breaks");
  EXPECT_FALSE(bottom->isHidden());
  lib.ShowDockableForm(watches);
  Settle();
  EXPECT_EQ(ShownTabs(bottom), (QStringList{"Output", "Watches", "Breaks"}));
  EXPECT_EQ(bottom->Pages()->currentWidget(), watches);

  // The stored layout keeps every tab shown, also those behind the active one.
  const int output_tag = bottom->PageTag();
  Restart(true);
  TabDockHost* again = window_->Docking().TabHostOf(window_->Output());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->PageTag(), output_tag);
  EXPECT_EQ(ShownTabs(again), (QStringList{"Output", "Watches", "Breaks"}));
  EXPECT_TRUE(again->grab().save(QString::fromStdString(Shot("jxw_tab_host_three_tabs.png"))));
}

TEST_F(ActionsWindowTest, ALayoutWithDockedTabbedAndFloatingWindowsIsKept) {
  Restart(true);
  DockingLib& lib = window_->Docking();
  lib.FloatAt(forms_["RAM"], QRect(120, 140, 230, 170), true);
  lib.FloatAt(forms_["ROM"], QRect(420, 140, 230, 170), true);
  Settle();
  lib.DropOnForm(forms_["RAM"], forms_["ROM"], QPoint(115, 85));
  lib.FloatAt(forms_["Breaks"], QRect(300, 380, 260, 150), true);
  side_->show();
  lib.DropOnForm(side_, forms_["Watches"], QPoint(side_->width() / 2, side_->height() - 3));
  forms_["Watches"]->show();
  Settle();
  const int tab_number = lib.TabHostOf(forms_["RAM"])->PageTag();
  const QRect breaks_at = forms_["Breaks"]->frameGeometry();
  ASSERT_EQ(lib.PanelOf(forms_["Watches"]), DockPanel::kRight);
  TabDockHost* output_host = lib.TabHostOf(window_->Output());
  ASSERT_NE(output_host, nullptr);
  ASSERT_EQ(lib.PanelOf(output_host), DockPanel::kBottom);
  EXPECT_TRUE(window_->grab().save(QString::fromStdString(Shot("jxw_dock_layout.png"))));

  Restart(true);
  DockingLib& again = window_->Docking();
  TabDockHost* tabs = again.TabHostOf(forms_["RAM"]);
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs, again.TabHostOf(forms_["ROM"]));
  EXPECT_EQ(tabs->PageTag(), tab_number);
  EXPECT_TRUE(tabs->isFloating());
  EXPECT_FALSE(tabs->isHidden());
  EXPECT_EQ(tabs->windowTitle(), "RAM, ROM");
  EXPECT_TRUE(forms_["Breaks"]->isFloating());
  EXPECT_EQ(forms_["Breaks"]->frameGeometry(), breaks_at);
  EXPECT_EQ(again.PanelOf(forms_["Watches"]), DockPanel::kRight);
  EXPECT_EQ(again.PanelOf(side_), DockPanel::kRight);
  TabDockHost* output_again = again.TabHostOf(window_->Output());
  ASSERT_NE(output_again, nullptr);
  EXPECT_EQ(again.PanelOf(output_again), DockPanel::kBottom);
  EXPECT_TRUE(window_->OutputPaneShown());
  // New hosts are numbered above the restored ones.
  EXPECT_GT(again.CreateTabHost()->PageTag(), tab_number);
  IniFile ini(root_ + "config/jxw.ini");
  EXPECT_EQ(ini.ReadString("RAM", "Dock Host", ""), "TPageControl");
  EXPECT_EQ(ini.ReadString("RAM", "Dock Tab Host Tag", ""), "-1");
  EXPECT_EQ(ini.ReadString("Breaks", "Dock Host", ""), "0");
  EXPECT_EQ(ini.ReadString("Watches", "Dock Host", ""), "TPanel");
  EXPECT_EQ(ini.ReadString("Watches", "Dock Host Tag", ""), "2");
  EXPECT_EQ(ini.ReadString("OutputForm", "Dock Tab Host Tag", ""), "1");
  EXPECT_FALSE(ini.ReadString("Dock Sites", "Left Data", "").empty());
}

TEST_F(ActionsWindowTest, DebuggerHelpOpensAPageForTheFormAndEachOfItsWindows) {
  opener_.opened.clear();
  A("ActionDbgHelp")->trigger();
  ASSERT_EQ(opener_.opened.size(), 1u);
  const std::string page = opener_.opened[0];
  const std::string folder = page.substr(0, page.rfind('/') + 1);
  EXPECT_EQ(page, std::string(JX_STAGE_DIR) + "/dorn/tavc/Debugger.html");
  const std::string form_page = test::ReadText(page);
  EXPECT_NE(form_page.find("<h1>The debugger and the Debug form</h1>"), std::string::npos);
  // Each window of the Debug form ("TDebugFormRAM") has its page ("Debug_RAM.html"), which the
  // form's page links to and which names the window.
  std::vector<DebugWindowDock*> docks = window_->Debugger()->WindowDocks();
  ASSERT_EQ(docks.size(), 12u);
  for (DebugWindowDock* dock : docks) {
    const std::string name = dock->objectName().toStdString().substr(std::string("TDebugForm").size());
    const std::string file = "Debug_" + name + ".html";
    EXPECT_NE(form_page.find("href=\"" + file + "\""), std::string::npos) << file;
    const std::string text = test::ReadText(folder + file);
    EXPECT_NE(text.find("<h1>Debug window: "), std::string::npos) << file;
    EXPECT_NE(text.find(dock->windowTitle().toStdString()), std::string::npos) << file;
  }
  // The contents page leads to the debugger's page.
  EXPECT_NE(test::ReadText(folder + "contents.html").find("href=\"Debugger.html\""), std::string::npos);
}

TEST_F(ActionsWindowTest, TheDebugFormShowsEveryPagesTabInRowsHoweverNarrow) {
  DebugForm* debug = window_->Debugger();
  debug->ShowAllWindows();
  Settle();
  auto* bar = dynamic_cast<RowTabBar*>(debug->Pages()->tabBar());
  ASSERT_NE(bar, nullptr);
  for (int width : {260, 420, 900}) {
    window_->Docking().FloatAt(debug, QRect(100, 100, width, 400), true);
    Settle();
    debug->Pages()->setCurrentIndex(0);
    Settle();
    const std::vector<QRect> tabs = bar->RowLayout(bar->width());
    int shown = 0;
    for (int i = 0; i < bar->count(); ++i) {
      const QRect r = tabs[static_cast<size_t>(i)];
      ASSERT_FALSE(r.isEmpty()) << i;
      ++shown;
      // Each tab stands whole inside the bar, on no other tab, and a click on it finds it.
      EXPECT_TRUE(bar->rect().contains(r)) << width << " " << bar->tabText(i).toStdString();
      for (int j = 0; j < i; ++j) EXPECT_FALSE(r.intersects(tabs[static_cast<size_t>(j)])) << i << " " << j;
      EXPECT_EQ(TabIndexAt(bar, r.center()), i);
    }
    EXPECT_EQ(shown, static_cast<int>(debug->WindowDocks().size()));
    // The active tab's row stands next to the pages.
    EXPECT_EQ(tabs[0].bottom(), bar->rect().bottom()) << width;
  }
  // A click on a tab of an upper row makes it active and moves its row down.
  const int last = bar->count() - 1;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->RowLayout(bar->width())[static_cast<size_t>(last)].center());
  EXPECT_EQ(debug->Pages()->currentIndex(), last);
  window_->Docking().FloatAt(debug, QRect(100, 100, 260, 400), true);
  Settle();
  EXPECT_GT(bar->RowCount(bar->width()), 1);
  EXPECT_EQ(bar->RowLayout(bar->width())[static_cast<size_t>(last)].bottom(), bar->rect().bottom());
  EXPECT_TRUE(debug->grab().save(QString::fromStdString(Shot("jxw_debug_form_narrow.png"))));
}

TEST_F(ActionsWindowTest, TheDebugFormAndItsWindowsDockFloatAndComeBackAfterARestart) {
  Restart(true, true);
  DockingLib& lib = window_->Docking();
  DebugForm* debug = window_->Debugger();
  QTabWidget* pages = debug->Pages();
  // At first the form stands hidden in the right panel with every window as one of its pages.
  EXPECT_EQ(lib.PanelOf(debug), DockPanel::kRight);
  EXPECT_TRUE(debug->isHidden());
  const int windows = static_cast<int>(debug->WindowDocks().size());
  ASSERT_EQ(pages->count(), windows);
  EXPECT_EQ(pages->tabText(0), "Configure");
  EXPECT_EQ(pages->tabText(1), "RAM");
  debug->ShowAllWindows();
  Settle();
  EXPECT_TRUE(lib.IsFormShowing(debug));
  DebugWindowDock* a = debug->WindowDock("TestProbeA");
  DebugWindowDock* b = debug->WindowDock("TestProbeB");
  ASSERT_TRUE(a && b);
  const int a_index = pages->indexOf(a);
  for (int i = 0; i < windows; ++i) EXPECT_TRUE(pages->isTabVisible(i)) << i;

  // Dragged out, a window floats; dropped anywhere on the form, even on a side, it is a page
  // again and in front. Another kind of window dropped at its middle docks with the form as with
  // any other: both become tabs of a tab host in the form's panel, each with its tab shown.
  lib.FloatAt(a, QRect(100, 100, 220, 160), true);
  Settle();
  EXPECT_TRUE(a->isFloating());
  EXPECT_EQ(pages->count(), windows - 1);
  lib.DropOnForm(debug, a, QPoint(2, 2));
  Settle();
  EXPECT_FALSE(a->isFloating());
  EXPECT_EQ(pages->currentWidget(), a);
  DockForm* watches = forms_["Watches"];
  lib.FloatAt(watches, QRect(300, 300, 220, 160), true);
  Settle();
  lib.DropOnForm(debug, watches, QPoint(debug->width() / 2, debug->height() / 2));
  Settle();
  EXPECT_EQ(pages->indexOf(watches), -1);
  {
    TabDockHost* with_form = lib.TabHostOf(watches);
    ASSERT_NE(with_form, nullptr);
    EXPECT_EQ(lib.TabHostOf(debug), with_form);
    EXPECT_EQ(lib.PanelOf(with_form), DockPanel::kRight);
    EXPECT_EQ(with_form->VisibleClientCount(), 2);
    EXPECT_EQ(with_form->windowTitle(), "Debug, Watches");
  }
  lib.FloatAt(watches, QRect(300, 300, 220, 160), true);
  Settle();
  EXPECT_TRUE(watches->isFloating());
  // The form, left alone in its host, floats as a window of its own again for what follows.
  lib.FloatAt(debug, QRect(250, 120, 420, 300), true);
  Settle();

  // Probe B joins Watches in a tab host; brought into view there, its tab is the active one.
  lib.DropOnForm(watches, b, QPoint(110, 80));
  Settle();
  TabDockHost* host = lib.TabHostOf(b);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(pages->indexOf(b), -1);
  host->ShowClient(watches);
  lib.ShowDockableForm(b);
  EXPECT_EQ(host->Pages()->currentWidget(), b);
  // Probe A, a page behind Configure, comes to the front when brought into view.
  pages->setCurrentIndex(0);
  EXPECT_FALSE(lib.IsFormShowing(a));
  lib.ShowDockableForm(a);
  EXPECT_EQ(pages->currentWidget(), a);
  EXPECT_TRUE(lib.IsFormShowing(a));

  // The form itself floats.
  lib.FloatAt(debug, QRect(250, 120, 420, 300), true);
  Settle();
  ASSERT_TRUE(debug->isFloating());
  const QRect debug_at = debug->frameGeometry();
  EXPECT_TRUE(debug->grab().save(QString::fromStdString(Shot("jxw_debug_form_floating.png"))));

  Restart(true, true);
  DockingLib& again = window_->Docking();
  debug = window_->Debugger();
  pages = debug->Pages();
  a = debug->WindowDock("TestProbeA");
  b = debug->WindowDock("TestProbeB");
  EXPECT_TRUE(debug->isFloating());
  EXPECT_EQ(debug->frameGeometry(), debug_at);
  EXPECT_EQ(pages->indexOf(a), a_index);
  TabDockHost* host_again = again.TabHostOf(b);
  ASSERT_NE(host_again, nullptr);
  EXPECT_EQ(host_again, again.TabHostOf(forms_["Watches"]));
  {
    IniFile ini(root_ + "config/jxw.ini");
    EXPECT_EQ(ini.ReadString("TestProbeA", "Dock Host", ""), "custom");
    EXPECT_EQ(ini.ReadString("TestProbeA", "Dock Host Tag", ""), "500");
    EXPECT_EQ(ini.ReadString("TestProbeB", "Dock Host", ""), "TPageControl");
    EXPECT_EQ(ini.ReadString("fjxwdebug", "Docked", ""), "0");
  }

  // Which windows show is kept from one debugging to the next: a closed one stays closed.
  debug->ShowAllWindows();
  a->close();
  Settle();
  EXPECT_FALSE(pages->isTabVisible(pages->indexOf(a)));
  debug->HideForm();
  EXPECT_TRUE(debug->isHidden());
  EXPECT_TRUE(b->isHidden());
  debug->ShowForm();
  Settle();
  EXPECT_FALSE(pages->isTabVisible(pages->indexOf(a)));
  EXPECT_TRUE(pages->isTabVisible(pages->indexOf(debug->WindowDock("TDebugFormConfigure"))));
  EXPECT_FALSE(b->isHidden());
  {
    IniFile ini(root_ + "config/jxw.ini");
    EXPECT_FALSE(ini.ReadBool("DebugVisibility", "TestProbeA", true));
    EXPECT_TRUE(ini.ReadBool("DebugVisibility", "TestProbeB", false));
  }

  // Docked in the left panel, the form is there after the next start; Reset Debug Windows brings
  // every window back into its pages.
  again.DockIntoPanel(debug, DockPanel::kLeft, DockSide::kNone, nullptr, true);
  Settle();
  Restart(true, true);
  debug = window_->Debugger();
  EXPECT_EQ(window_->Docking().PanelOf(debug), DockPanel::kLeft);
  debug->ResetWindows();
  Settle();
  EXPECT_EQ(debug->Pages()->count(), windows);
  EXPECT_EQ(window_->Docking().TabHostOf(debug->WindowDock("TestProbeB")), nullptr);
}

}  // namespace
}  // namespace jx::ide
