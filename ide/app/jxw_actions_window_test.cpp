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
#include <filesystem>
#include <set>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "ide/app/jxw_dock_hosts.h"
#include "ide/app/jxw_main_window.h"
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

// The debugger's form as it keeps its windows: a tab widget of its own takes every window
// dropped on it.
class PagesForm final : public DockForm {
 public:
  static constexpr int kPagesTag = 7;
  PagesForm(DockingLib* lib, QWidget* parent) : DockForm("Debug", lib, parent), pages(new QTabWidget(this)) {
    setWidget(pages);
    default_docking = true;
  }
  bool DefaultDock(QDockWidget* client) override {
    if (!dynamic_cast<DockForm*>(client)) return false;
    // The tab widget shows the page when its tab is the active one.
    pages->addTab(client, client->windowTitle());
    return true;
  }
  QTabWidget* pages;
};

// A debug window: its own place is a page of the debugger form; with it active, a tab host
// takes no Breaks window.
class PageForm final : public DockForm {
 public:
  PageForm(const QString& caption, PagesForm* home, DockingLib* lib, QWidget* parent)
      : DockForm(caption, lib, parent), home_(home) {
    setObjectName(caption);
    setWidget(new QLabel(caption, this));
  }
  int CustomSiteTag() const override { return home_->pages->isAncestorOf(this) ? PagesForm::kPagesTag : 0; }
  bool LoadCustomDock(int, int, int, int, int tag, bool visible) override {
    if (tag != PagesForm::kPagesTag) return false;
    docking_lib->Undock(this, home_);
    docking_lib->Detach(this);
    home_->DefaultDock(this);
    setVisible(visible);
    return true;
  }
  bool RefuseDock(QDockWidget* client) override { return client->objectName() == "Breaks"; }

 private:
  PagesForm* home_;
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

  // Makes the window (again), with the debugger's windows when asked; with PAGES the Debug
  // form keeps RAM and ROM in tabs of its own.
  void Start(bool debug_windows = false, bool pages = false) {
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    if (debug_windows) {
      DockingLib* lib = &window_->Docking();
      auto* home = pages ? new PagesForm(lib, window_.get()) : nullptr;
      debug_ = home ? static_cast<DockForm*>(home) : new TestForm("Debug", lib, window_.get());
      debug_->setObjectName("fjxwdebug");
      for (const char* name : {"RAM", "ROM", "Watches", "Breaks"}) {
        const bool page = home && std::string_view(name).starts_with("R");
        forms_[name] = page ? static_cast<DockForm*>(new PageForm(name, home, lib, window_.get()))
                            : new TestForm(name, lib, window_.get());
      }
      for (auto& [name, form] : forms_) form->hide();
      DebuggerHooks hooks;
      hooks.debug_form = debug_;
      hooks.load_dock_layout = [this](const IniFile& ini) {
        for (auto& [name, form] : forms_) window_->Docking().LoadFormDock(ini, form, name);
      };
      hooks.save_dock_layout = [this](IniFile& ini) {
        for (auto& [name, form] : forms_) window_->Docking().SaveFormDock(ini, form, name);
      };
      window_->SetDebugger(hooks);
    }
    window_->ShowFirst({});
    QApplication::processEvents();
  }

  void Stop() {
    if (window_) window_->close();
    window_.reset();
    forms_.clear();
    debug_ = nullptr;
  }

  void Restart(bool debug_windows = false, bool pages = false) {
    Stop();
    Start(debug_windows, pages);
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
  DockForm* debug_ = nullptr;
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
      if (!window_->Actions().Bound(a.name)) EXPECT_FALSE(q->isEnabled()) << a.name << " in " << state;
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

  // Debugging: the debugger binds Enable Debugger and tells when it is loaded.
  bool loaded = false;
  int enabled = 0;
  DebuggerHooks hooks;
  hooks.is_loaded = [&] { return loaded; };
  hooks.enable = [&] {
    ++enabled;
    loaded = true;
  };
  window_->SetDebugger(hooks);
  window_->RefreshActionStates();
  EXPECT_TRUE(A("ActionDbgEnable")->isEnabled());
  ui_.asked.clear();
  // The project was not built for the debugger: both questions answered Yes recompile it.
  ui_.box_answers = {BoxAnswer::kYes, BoxAnswer::kYes};
  A("ActionDbgEnable")->trigger();
  EXPECT_EQ(enabled, 1);
  EXPECT_TRUE(A("AddBreakPoint")->isVisible());
  A("ActionDbgEnable")->trigger();  // loaded already: nothing
  EXPECT_EQ(enabled, 1);
  window_->RefreshActionStates();
  EXPECT_TRUE(window_->CurrentIdeState().debugging);
  check_generic("debugging");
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

  // The panels: the Debug form stands in the right one; a window dropped on its lower fifth
  // docks beside it in the panel; closing one of two leaves the panel open, the last closes it.
  ASSERT_EQ(lib.PanelOf(debug_), DockPanel::kRight);
  debug_->show();
  DockForm* breaks = forms_["Breaks"];
  lib.DropOnForm(debug_, breaks, QPoint(debug_->width() / 2, debug_->height() - 3));
  Settle();
  EXPECT_EQ(lib.PanelOf(breaks), DockPanel::kRight);
  breaks->show();
  debug_->show();
  breaks->close();
  Settle();
  EXPECT_TRUE(lib.PanelOpen(DockPanel::kRight));
  debug_->close();
  Settle();
  EXPECT_FALSE(lib.PanelOpen(DockPanel::kRight));
  lib.ShowDockableForm(debug_);
  EXPECT_TRUE(lib.PanelOpen(DockPanel::kRight));
  EXPECT_TRUE(lib.IsFormShowing(debug_));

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
  lib.DropOnForm(debug_, floating, QPoint(debug_->width() / 2, debug_->height() / 2));
  Settle();
  TabDockHost* docked = lib.TabHostOf(debug_);
  ASSERT_NE(docked, nullptr);
  EXPECT_EQ(lib.PanelOf(docked), DockPanel::kRight);
  EXPECT_EQ(docked->Clients(), (std::vector<QDockWidget*>{debug_, rom, ram}));
  EXPECT_EQ(lib.TabHostOf(rom), docked);
}

TEST_F(ActionsWindowTest, ALayoutWithDockedTabbedAndFloatingWindowsIsKept) {
  Restart(true);
  DockingLib& lib = window_->Docking();
  lib.FloatAt(forms_["RAM"], QRect(120, 140, 230, 170), true);
  lib.FloatAt(forms_["ROM"], QRect(420, 140, 230, 170), true);
  Settle();
  lib.DropOnForm(forms_["RAM"], forms_["ROM"], QPoint(115, 85));
  lib.FloatAt(forms_["Breaks"], QRect(300, 380, 260, 150), true);
  debug_->show();
  lib.DropOnForm(debug_, forms_["Watches"], QPoint(debug_->width() / 2, debug_->height() - 3));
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
  EXPECT_EQ(again.PanelOf(debug_), DockPanel::kRight);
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

TEST_F(ActionsWindowTest, DebugWindowsDockInTheDebugFormsOwnTabsAndComeBackThere) {
  Restart(true, true);
  DockingLib& lib = window_->Docking();
  auto* debug = static_cast<PagesForm*>(debug_);
  DockForm* ram = forms_["RAM"];
  DockForm* rom = forms_["ROM"];
  debug->show();
  lib.FloatAt(ram, QRect(100, 100, 200, 150), true);
  Settle();
  // A drop anywhere on the Debug form, even on a side, puts the window in its tabs.
  lib.DropOnForm(debug, ram, QPoint(2, 2));
  lib.DropOnForm(debug, rom, QPoint(debug->width() / 2, debug->height() / 2));
  Settle();
  ASSERT_EQ(debug->pages->count(), 2);
  EXPECT_EQ(debug->pages->widget(0), ram);
  EXPECT_FALSE(ram->isFloating());

  // Brought into view where it stands: its tab becomes the active one.
  std::vector<QObject*> shown_by;
  rom->on_dock_form_show = [&shown_by](QObject* sender) { shown_by.push_back(sender); };
  EXPECT_FALSE(lib.IsFormShowing(rom));
  lib.ShowDockableForm(rom);
  EXPECT_EQ(debug->pages->currentWidget(), rom);
  EXPECT_TRUE(lib.IsFormShowing(rom));
  EXPECT_FALSE(lib.IsFormShowing(ram));
  EXPECT_EQ(shown_by, std::vector<QObject*>{rom});
  debug->close();
  Settle();
  EXPECT_FALSE(lib.IsFormShowing(rom));
  lib.ShowDockableForm(debug);
  Settle();

  // Kept as places of their own, numbered as the Debug form's tabs, and brought back there.
  Restart(true, true);
  debug = static_cast<PagesForm*>(debug_);
  ASSERT_EQ(debug->pages->count(), 2);
  EXPECT_EQ(debug->pages->widget(0), forms_["RAM"]);
  EXPECT_EQ(debug->pages->widget(1), forms_["ROM"]);
  {
    IniFile ini(root_ + "config/jxw.ini");
    EXPECT_EQ(ini.ReadString("RAM", "Dock Host", ""), "custom");
    EXPECT_EQ(ini.ReadString("RAM", "Dock Host Tag", ""), "7");
  }

  // Out of the Debug form into a tab host with Watches: while ROM is the active tab the host
  // takes no Breaks window; with Watches active it does, and the tab's change is told.
  DockingLib& again = window_->Docking();
  rom = forms_["ROM"];
  DockForm* watches = forms_["Watches"];
  again.FloatAt(watches, QRect(300, 300, 220, 160), true);
  Settle();
  again.DropOnForm(watches, rom, QPoint(110, 80));
  Settle();
  EXPECT_EQ(debug->pages->count(), 1);
  TabDockHost* host = again.TabHostOf(rom);
  ASSERT_NE(host, nullptr);
  host->ShowClient(rom);
  EXPECT_FALSE(again.DropOnTabHost(host, forms_["Breaks"]));
  shown_by.clear();
  rom->on_dock_form_show = [&shown_by](QObject* sender) { shown_by.push_back(sender); };
  host->ShowClient(watches);
  EXPECT_TRUE(again.DropOnTabHost(host, forms_["Breaks"]));
  host->ShowClient(rom);
  EXPECT_NE(std::find(shown_by.begin(), shown_by.end(), host->Pages()), shown_by.end());
}

}  // namespace
}  // namespace jx::ide
