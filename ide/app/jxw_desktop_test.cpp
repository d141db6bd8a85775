// The main window on a virtual X server with a window manager, where the window manager decides
// what the user sees: the window starts maximised, a message box from a dialog that stays on top
// stands in front of it, and windows dragged by their captions dock as tabs and onto the Debug
// form. Each case saves a screenshot of the whole screen under the build folder. The program
// runs itself again on a server of its own (scripts/with-xvfb.sh --wm).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/compdriver_qt/jx_compile_window_qt.h"
#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "common/ui_qt/jx_qt_windows.h"
#include "ide/app/jxw_main_window.h"
#include "ide/app/jxw_qt_ui.h"
#include "ide/app/jxw_search_binding.h"
#include "ide/app/jxw_tools_dialog.h"
#include "ide/debugger/qt/jxw_dbg_form.h"
#include "ide/docking/jxw_dock_hosts.h"
#include "ide/editor/jxe_source_editor.h"
#include "ide/print/jxp_print_dialog.h"
#include "ide/shell/jxw_settings.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUnderWindowManager = "JX_UNDER_WINDOW_MANAGER";
// Set to a file's path, the program is a drag source of that file instead (see DragSourceMain).
constexpr const char* kDragSource = "JX_DRAG_SOURCE_FILE";

std::string Shot(const std::string& name) {
  fs::create_directories(std::string(JX_BINARY_DIR) + "/screenshots");
  return std::string(JX_BINARY_DIR) + "/screenshots/" + name + ".png";
}

// The whole screen as the user sees it.
void SaveScreen(const std::string& name) {
  QApplication::processEvents();
  EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(Shot(name))));
}

// The share of WIDGET's own pixels that the screen shows where the widget stands: near 1 when
// nothing covers it.
double ShareShown(QWidget* widget) {
  const QImage own = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QPoint at = widget->mapToGlobal(QPoint(0, 0));
  const QImage screen = QGuiApplication::primaryScreen()
                            ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
  if (screen.size() != own.size() || own.isNull()) return 0;
  long same = 0;
  for (int y = 0; y < own.height(); ++y)
    for (int x = 0; x < own.width(); ++x) same += own.pixel(x, y) == screen.pixel(x, y) ? 1 : 0;
  return static_cast<double>(same) / (static_cast<double>(own.width()) * own.height());
}

// What a shell command prints (standard output), run with W set to the window WINDOW.
QString RunWithWindow(WId window, const QString& command) {
  QProcess shell;
  shell.start("sh", {"-c", "W=" + QString::number(window) + "; " + command});
  if (!shell.waitForFinished(20000)) return {};
  return QString::fromLatin1(shell.readAllStandardOutput()).trimmed();
}

// The line of a property of WINDOW as xprop prints it (empty when the window has none).
QString XProperty(WId window, const char* property) {
  return RunWithWindow(window, QString("xprop -id $W ") + property).section('\n', 0, 0);
}

// What the X server and the window manager hold of WIDGET's window beside what the toolkit
// holds: the words a failed check of its place on the screen prints.
std::string ScreenState(QWidget* widget, QWidget* main_window) {
  const QRect own(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  QString text = QString("share shown %1; the toolkit's place %2,%3 %4x%5; ")
                     .arg(ShareShown(widget), 0, 'f', 3)
                     .arg(own.x())
                     .arg(own.y())
                     .arg(own.width())
                     .arg(own.height());
  text += RunWithWindow(widget->winId(),
                        "xwininfo -id $W | grep -E 'Absolute|Width|Height|Map State' | tr -s ' \n' ' '");
  text += QString("; main window 0x%1; ").arg(main_window->winId(), 0, 16);
  text += RunWithWindow(widget->winId(),
                        "{ echo window 0x$(printf %x $W); xprop -root _NET_CLIENT_LIST_STACKING _NET_ACTIVE_WINDOW; "
                        "xprop -id $W WM_TRANSIENT_FOR WM_STATE _NET_WM_STATE; } | tr -s '\\n\\t' '  '");
  // The program's other windows over that place.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == widget || w == main_window || !w->isVisible() || !w->frameGeometry().intersects(own)) continue;
    text += QString("; over it: %1 \"%2\" 0x%3").arg(w->metaObject()->className(), w->windowTitle()).arg(w->winId(), 0, 16);
  }
  return text.toStdString();
}

// The buttons the window manager shows in WINDOW's title bar: the small square windows of its
// frame right of the caption that are mapped (the window's icon stands left of the caption).
int TitleBarButtons(WId window) {
  return RunWithWindow(
             window,
             "F=$(xwininfo -children -id $W | sed -n 's/.*Parent window id: \\(0x[0-9a-f]*\\).*/\\1/p'); "
             "FW=$(xwininfo -id $F | sed -n 's/^ *Width: //p'); "
             "xwininfo -id $F -tree | sed -n 's/^ *\\(0x[0-9a-f]*\\) (has no name): ()  "
             "\\([0-9]*\\)x\\([0-9]*\\)+\\([0-9-]*\\)+.*/\\1 \\2 \\3 \\4/p' | "
             "while read id w h x; do "
             "  if [ \"$w\" = \"$h\" ] && [ \"$w\" -le 24 ] && [ $((x * 2)) -gt \"$FW\" ] && "
             "     xwininfo -id $id | grep -q IsViewable; then echo $id; fi; "
             "done | wc -l")
      .toInt();
}

// Runs ACTION on the modal box or dialog that shows next, once the window manager has shown it.
void OnNextModal(QWidget* not_this, std::function<void(QWidget*)> action) {
  QTimer::singleShot(50, [not_this, action] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == not_this || !modal->isVisible()) {
      OnNextModal(not_this, action);
      return;
    }
    action(modal);
  });
}

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv(kUnderWindowManager) == nullptr) {
      JX_MISSING_TOOL() << "Xvfb, openbox or xprop is not installed: no screen with a window manager";
    }
    root_ = test::MakeTempDir("idedesk") + "/";
    work_ = root_ + "work/";
    fs::create_directories(work_);
    fs::create_directories(root_ + "config");
    // The user's own settings, without a window place: the window opens as a new user's does.
    IniFile ini(root_ + "config/jxw.ini");
    ini.WriteBool("jxwform", "userini", true);
    ini.WriteInteger("fileformats", "stayupne", 0);
    dirs_ = std::make_unique<InstallDirs>(std::string(JX_STAGE_DIR) + "/jxw", root_ + "config");
    trace_ = std::make_unique<TraceLog>(root_ + "state");
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    ui_.SetOwner(window_.get());
    window_->ShowFirst({});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 10000));
  }

  void TearDown() override {
    if (window_) window_->close();
    window_.reset();
  }

  // Waits until the window manager has done what it does with a window.
  void Settle(int ms = 400) {
    QTest::qWait(ms);
    QApplication::processEvents();
  }

  // Drags W's caption bar (from 12 pixels into it) to the global point TO, as a user does.
  void DragCaption(DockCaptionBar* bar, QPoint to) {
    const QPoint press(12, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, press);
    const QPoint start = bar->mapToGlobal(press);
    for (int step = 1; step <= 8; ++step) {
      const QPoint at = start + (to - start) * step / 8;
      QTest::mouseMove(bar, bar->mapFromGlobal(at));
      QApplication::processEvents();
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->mapFromGlobal(to));
    Settle();
  }

  // The Debug form in its panel and the Output pane, both shown.
  void ShowDebugFormAndOutputPane() {
    window_->Docking().ShowDockableForm(window_->Debugger());
    window_->ShowOutputPane();
    Settle();
  }

  // Makes the main window anew over the same settings, as a second run of the program does.
  void Restart() {
    window_.reset();
    window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
    ui_.SetOwner(window_.get());
    window_->ShowFirst({});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 10000));
    Settle(800);
  }

  // Closes the main window the way a user does: Alt+F4, which the window manager turns into its
  // request to close the window.
  void CloseByWindowManager() {
    window_->activateWindow();
    window_->raise();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get(), 5000));
    QProcess keys;
    keys.start("xdotool", {"key", "alt+F4"});
    ASSERT_TRUE(keys.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.state() == QProcess::NotRunning; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->isVisible(); }, 10000)) << "the window did not close";
    Settle();
  }

  // Starts again from the settings of a new user.
  void RestartAsNewUser() {
    window_->close();
    window_.reset();
    fs::remove(root_ + "config/jxw.ini");
    IniFile ini(root_ + "config/jxw.ini");
    ini.WriteBool("jxwform", "userini", true);
    ini.WriteInteger("fileformats", "stayupne", 0);
    Restart();
  }

  // A click of the mouse's left button at the global point AT, through the X server, so the
  // window manager sees it as it sees a user's.
  void ClickOnScreen(QPoint at) {
    QProcess click;
    click.start("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    ASSERT_TRUE(click.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return click.state() == QProcess::NotRunning; }, 10000));
    Settle(600);
  }

  std::string root_, work_;
  QtUiService ui_;
  fakes::RecordingOpener opener_;
  std::unique_ptr<InstallDirs> dirs_;
  std::unique_ptr<TraceLog> trace_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(DesktopTest, TheWindowStartsMaximised) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->isMaximized() && window_->width() >= screen.width() - 4; }, 5000))
      << window_->width() << "x" << window_->height() << " on a screen of " << screen.width() << "x"
      << screen.height();
  Settle();
  EXPECT_TRUE(window_->isMaximized());
  EXPECT_GE(window_->frameGeometry().width(), screen.width() - 4);
  EXPECT_GE(window_->frameGeometry().height(), screen.height() - 4);
  // The editor area has room: more than half the screen's height.
  EXPECT_GT(window_->Notebook()->height(), screen.height() / 2);
  SaveScreen("jxw_desktop_maximised");
}

TEST_F(DesktopTest, ABoxFromTheFindInFilesDialogStandsInFrontOfIt) {
  // A file open, its project never compiled: Find All over the project can only say so.
  const std::string file = work_ + "never.c";
  ASSERT_TRUE(WriteFileAtomic(file, "void main() { int counter; }\n"));
  ASSERT_EQ(window_->Controller().DoOpenFile(file, 'R'), 0);
  Settle();
  QWidget* dialog = nullptr;
  double box_shown = 0;
  QString box_text;
  QWidget* box_parent = nullptr;
  OnNextModal(nullptr, [&](QWidget* find) {
    dialog = find;
    OnNextModal(find, [&](QWidget* box) {
      Settle(600);
      box_text = qobject_cast<QMessageBox*>(box) ? qobject_cast<QMessageBox*>(box)->text() : QString();
      box_parent = box->parentWidget();
      box_shown = ShareShown(box);
      SaveScreen("jxw_desktop_box_over_find_dialog");
      // Enter answers the box: the key goes to it, not to the dialog behind.
      QTest::keyClick(box, Qt::Key_Return);
      QTimer::singleShot(300, find, [find] { find->close(); });
    });
    window_->Search()->Commands().FindAllButton();
  });
  window_->Search()->Commands().FindInFilesDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(box_text, "Project must be compiled first.");
  EXPECT_EQ(box_parent, dialog);
  EXPECT_GT(box_shown, 0.95) << "the box is covered by the dialog that stays on top";
}

TEST_F(DesktopTest, WindowsDroppedByTheirCaptionsDockAsTabsAndOnTheDebugForm) {
  DockingLib& lib = window_->Docking();
  DebugForm* debug = window_->Debugger();
  OutputPane* output = window_->Output();
  ShowDebugFormAndOutputPane();
  TabDockHost* bottom = lib.TabHostOf(output);
  ASSERT_NE(bottom, nullptr);
  ASSERT_EQ(lib.PanelOf(debug), DockPanel::kRight);
  ASSERT_TRUE(debug->isVisible());

  // The Debug form's caption dropped on the middle of the Output pane: both are tabs there.
  DragCaption(debug->CaptionBar(), output->mapToGlobal(output->rect().center()));
  TabDockHost* host = lib.TabHostOf(debug);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host, lib.TabHostOf(output));
  QStringList shown;
  for (int i = 0; i < host->Pages()->count(); ++i)
    if (host->Pages()->isTabVisible(i)) shown << host->Pages()->tabText(i);
  EXPECT_EQ(shown, (QStringList{"Output", "Debug"}));
  // View > Output Messages brings the pane to the front and keeps Debug's tab.
  window_->ShowOutputPane();
  Settle();
  EXPECT_TRUE(window_->OutputPaneShown());
  EXPECT_TRUE(host->Pages()->isTabVisible(host->Pages()->indexOf(debug)));
  SaveScreen("jxw_desktop_output_and_debug_as_tabs");

  // The Debug form taken out again to the right panel, then the Output pane's host dropped on
  // the Debug form's middle: they share a tab host beside the editor.
  lib.DockIntoPanel(debug, DockPanel::kRight);
  lib.ShowDockableForm(debug);
  Settle();
  ASSERT_EQ(lib.PanelOf(debug), DockPanel::kRight);
  TabDockHost* output_host = lib.TabHostOf(output);
  ASSERT_NE(output_host, nullptr);
  DragCaption(output_host->CaptionBar(), debug->mapToGlobal(debug->rect().center()));
  TabDockHost* together = lib.TabHostOf(debug);
  ASSERT_NE(together, nullptr);
  EXPECT_EQ(together, lib.TabHostOf(output));
  EXPECT_EQ(lib.PanelOf(together), DockPanel::kRight);
  EXPECT_EQ(together->VisibleClientCount(), 2);
  SaveScreen("jxw_desktop_output_dropped_on_debug_form");
}

// With the Debug form a tab of a tab host, a debug window dropped on the form's pages or on its
// tab strip becomes one of its pages again, as where the form stands alone; the host keeps its
// two tabs.
TEST_F(DesktopTest, ADebugWindowDroppedOnTheTabbedDebugFormBecomesItsPage) {
  DockingLib& lib = window_->Docking();
  DebugForm* debug = window_->Debugger();
  OutputPane* output = window_->Output();
  ShowDebugFormAndOutputPane();
  DragCaption(debug->CaptionBar(), output->mapToGlobal(output->rect().center()));
  TabDockHost* host = lib.TabHostOf(debug);
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(host, lib.TabHostOf(output));
  host->ShowClient(debug);
  // Two of the form's windows taken out to float, as a drag off its pages leaves them.
  ASSERT_GE(debug->WindowDocks().size(), 2u);
  DebugWindowDock* first = debug->WindowDocks()[0];
  DebugWindowDock* second = debug->WindowDocks()[1];
  lib.FloatAt(first, QRect(700, 150, 320, 220), true);
  lib.FloatAt(second, QRect(300, 150, 320, 220), true);
  Settle(600);
  ASSERT_FALSE(first->InPages());
  ASSERT_TRUE(first->isFloating() && first->isVisible());

  QTabWidget* pages = debug->Pages();
  DragCaption(first->CaptionBar(), pages->mapToGlobal(pages->rect().center()));
  EXPECT_TRUE(first->InPages());
  QTabBar* strip = pages->tabBar();
  DragCaption(second->CaptionBar(), strip->mapToGlobal(QPoint(strip->width() / 2, strip->height() / 2)));
  EXPECT_TRUE(second->InPages());
  EXPECT_EQ(lib.TabHostOf(debug), host);
  EXPECT_EQ(host->Clients().size(), 2u);
  EXPECT_EQ(pages->currentWidget(), second);
  SaveScreen("jxw_desktop_debug_window_dropped_on_tabbed_debug_form");

  // The same beside the Output pane in a side-by-side host.
  lib.Undock(debug, nullptr);
  lib.FloatAt(debug, QRect(500, 200, 420, 360));
  Settle(600);
  lib.DockWithForm(debug, output, DockSide::kLeft);
  Settle(600);
  ConjoinDockHost* beside = lib.ConjoinHostOf(debug);
  ASSERT_NE(beside, nullptr);
  lib.FloatAt(first, QRect(100, 150, 320, 220), true);
  Settle(600);
  ASSERT_FALSE(first->InPages());
  DragCaption(first->CaptionBar(), pages->mapToGlobal(pages->rect().center()));
  EXPECT_TRUE(first->InPages());
  EXPECT_EQ(lib.ConjoinHostOf(debug), beside);
  EXPECT_EQ(beside->Clients().size(), 2u);
  SaveScreen("jxw_desktop_debug_window_dropped_on_side_by_side_debug_form");
}

// Each place a window can stand survives a close by the window manager and a new start: the
// panels, a tab host, a side-by-side host and a floating window, shown as they were.
TEST_F(DesktopTest, EveryPlaceOfTheWindowsSurvivesACloseAndANewStart) {
  if (!test::ToolOnPath("xdotool")) JX_MISSING_TOOL() << "xdotool is not installed";
  struct Case {
    const char* name;
    std::function<void(DockingLib&, DockForm* output, DockForm* debug)> arrange;
  };
  const Case cases[] = {
      {"bottom_tab_host_and_left_panel",
       [](DockingLib& lib, DockForm*, DockForm* debug) {
         lib.DockIntoPanel(debug, DockPanel::kLeft, DockSide::kNone, nullptr, true);
         lib.ShowDockPanel(DockPanel::kLeft, true, debug);
       }},
      {"right_panel_and_floating",
       [](DockingLib& lib, DockForm* output, DockForm* debug) {
         lib.ShowDockableForm(debug);
         lib.Undock(output, nullptr);
         lib.FloatAt(output, QRect(300, 250, 520, 240));
       }},
      {"side_by_side",
       [](DockingLib& lib, DockForm* output, DockForm* debug) {
         lib.ShowDockableForm(debug);
         lib.Undock(debug, nullptr);
         lib.FloatAt(debug, QRect(760, 300, 360, 300));
         lib.DockWithForm(debug, output, DockSide::kLeft);
       }},
  };
  // Where a window stands, as the layout store records it, and whether it shows.
  auto place = [](MainWindow& w, QDockWidget* form) {
    DockingLib& lib = w.Docking();
    std::string where = "custom";
    if (TabDockHost* t = lib.TabHostOf(form)) {
      std::optional<DockPanel> p = lib.PanelOf(t);
      where = "tabs in " + (p ? std::string(PanelName(*p)) : std::string("floating host"));
    } else if (ConjoinDockHost* c = lib.ConjoinHostOf(form)) {
      where = c->isFloating() ? "side by side, floating" : "side by side";
    } else if (std::optional<DockPanel> p = lib.PanelOf(form)) {
      where = "panel " + std::string(PanelName(*p));
    } else if (form->isFloating()) {
      where = "floating";
    }
    return where + (lib.IsFormShowing(static_cast<DockForm*>(form)) ? ", shown" : ", hidden");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the settings of a new user.
    RestartAsNewUser();
    ASSERT_EQ(place(*window_, window_->Output()), "tabs in Bottom, shown");
    c.arrange(window_->Docking(), window_->Output(), window_->Debugger());
    Settle(800);
    const std::string output = place(*window_, window_->Output());
    const std::string debug = place(*window_, window_->Debugger());
    const int bottom = window_->Docking().PanelOpen(DockPanel::kBottom) ? window_->Output()->height() : 0;
    SaveScreen(std::string("jxw_desktop_before_restart_") + c.name);
    // A page with changes: the close asks about them, and the user answers No.
    const std::string file = work_ + "changed.c";
    ASSERT_TRUE(WriteFileAtomic(file, "void main() {}\n"));
    ASSERT_EQ(window_->Controller().DoOpenFile(file, 'R'), 0);
    dynamic_cast<SourceEditor*>(window_->Notebook()->currentWidget())->SetBytes("void main() { }\n");
    std::string asked;
    OnNextModal(window_.get(), [&](QWidget* box) {
      Settle(300);
      if (auto* b = qobject_cast<QMessageBox*>(box)) asked = b->text().toStdString();
      QTest::keyClick(box, Qt::Key_N, Qt::AltModifier);
    });
    CloseByWindowManager();
    EXPECT_EQ(asked, "Save changes to " + file);
    Restart();
    SaveScreen(std::string("jxw_desktop_after_restart_") + c.name);
    EXPECT_EQ(place(*window_, window_->Output()), output);
    EXPECT_EQ(place(*window_, window_->Debugger()), debug);
    EXPECT_EQ(window_->OutputPaneShown(), output.ends_with(", shown"));
    // The bottom panel is open again, not squeezed to nothing (its exact height follows the
    // moment the window manager maximises the window).
    if (bottom > 0) EXPECT_GT(window_->Output()->height(), 40);
  }
}

// How a side-by-side host stands its windows: left to right joined by " | ", top to bottom by
// " / ", a group in the other direction in brackets.
std::string Arrangement(const QSplitter* splitter) {
  std::string out;
  for (int i = 0; i < splitter->count(); ++i) {
    if (i > 0) out += splitter->orientation() == Qt::Horizontal ? " | " : " / ";
    const QWidget* w = splitter->widget(i);
    if (auto* nested = qobject_cast<const QSplitter*>(w)) out += "(" + Arrangement(nested) + ")";
    else out += w->windowTitle().toStdString();
  }
  return out;
}

// Debug windows dropped on a side of each other come back after a close and a new start in the
// order and the direction they were dropped in: Stack dropped on the left fifth of a floating
// Breaks stands left of it, Break Log dropped on the bottom fifth of Monitor below it (they came
// back in the order of the debug windows, always left to right).
TEST_F(DesktopTest, SideBySideDebugWindowsComeBackInTheirOrderAndDirection) {
  if (!test::ToolOnPath("xdotool")) JX_MISSING_TOOL() << "xdotool is not installed";
  auto window_named = [this](const char* title) -> DebugWindowDock* {
    for (DebugWindowDock* d : window_->Debugger()->WindowDocks())
      if (d->windowTitle() == title) return d;
    return nullptr;
  };
  struct Drop {
    const char* target;
    const char* dropped;
    QPointF at;  // the drop point, as a share of the target's width and height
    const char* arrangement;
  } drops[] = {{"Breaks", "Stack", {0.1, 0.5}, "Stack | Breaks"},
               {"Monitor", "Break Log", {0.5, 0.9}, "Monitor / Break Log"},
               {"Watches", "RAM", {0.9, 0.5}, "Watches | RAM"}};
  const QRect places[] = {{60, 120, 380, 300}, {480, 120, 380, 300}, {900, 120, 340, 300}};
  std::map<std::string, std::string> before;
  for (size_t i = 0; i < std::size(drops); ++i) {
    DebugWindowDock* target = window_named(drops[i].target);
    DebugWindowDock* dropped = window_named(drops[i].dropped);
    ASSERT_TRUE(target && dropped) << drops[i].target << ", " << drops[i].dropped;
    window_->Docking().FloatAt(target, places[i], true);
    window_->Docking().FloatAt(dropped, places[i].translated(0, 480), true);
    Settle(600);
    QWidget* area = target->widget();
    DragCaption(dropped->CaptionBar(),
                area->mapToGlobal(QPoint(static_cast<int>(area->width() * drops[i].at.x()),
                                         static_cast<int>(area->height() * drops[i].at.y()))));
    ConjoinDockHost* host = window_->Docking().ConjoinHostOf(target);
    ASSERT_NE(host, nullptr) << drops[i].target;
    ASSERT_EQ(window_->Docking().ConjoinHostOf(dropped), host);
    EXPECT_EQ(Arrangement(static_cast<QSplitter*>(host->widget())), drops[i].arrangement);
    before[drops[i].target] = host->windowTitle().toStdString();
  }
  SaveScreen("jxw_desktop_side_by_side_debug_windows_before_restart");
  CloseByWindowManager();
  Restart();
  SaveScreen("jxw_desktop_side_by_side_debug_windows_after_restart");
  for (const Drop& d : drops) {
    ConjoinDockHost* host = window_->Docking().ConjoinHostOf(window_named(d.target));
    ASSERT_NE(host, nullptr) << d.target;
    EXPECT_EQ(window_->Docking().ConjoinHostOf(window_named(d.dropped)), host);
    EXPECT_EQ(Arrangement(static_cast<QSplitter*>(host->widget())), d.arrangement);
    EXPECT_EQ(host->windowTitle().toStdString(), before[d.target]);
    EXPECT_TRUE(host->isVisible());
  }
  EXPECT_EQ(before["Breaks"], "Stack, Breaks");
}

// The window comes back as it was closed, whatever the Debug form needs: maximised, with the
// Debug form in the right panel or as a tab of the bottom host, and a normal window at its place
// and size, also one smaller than the Debug form's pages would like. A second close and start
// keep it so.
TEST_F(DesktopTest, TheWindowComesBackAsItWasClosedWithTheDebugFormShown) {
  if (!test::ToolOnPath("xdotool")) JX_MISSING_TOOL() << "xdotool is not installed";
  struct Case {
    const char* name;
    bool tabbed;
    std::optional<QRect> normal;
  };
  const Case cases[] = {{"maximised_right_panel", false, {}},
                        {"maximised_bottom_tabs", true, {}},
                        {"normal_right_panel", false, QRect(140, 110, 980, 720)},
                        {"normal_small_bottom_tabs", true, QRect(60, 70, 640, 400)}};
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestartAsNewUser();
    DockingLib& lib = window_->Docking();
    ShowDebugFormAndOutputPane();
    if (c.tabbed) ASSERT_TRUE(lib.DropOnTabHost(lib.TabHostOf(window_->Output()), window_->Debugger()));
    Settle();
    ASSERT_TRUE(lib.IsFormShowing(window_->Debugger()));
    QRect normal;
    if (c.normal) {
      window_->showNormal();
      Settle(600);
      window_->setGeometry(*c.normal);
      Settle(800);
      // The place as the window took it (no smaller than its docked windows let it be).
      normal = window_->geometry();
      EXPECT_EQ(normal.topLeft(), c.normal->topLeft()) << "the window manager did not take the place";
    }
    SaveScreen(std::string("jxw_desktop_closed_with_debug_form_") + c.name);
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      CloseByWindowManager();
      Restart();
      SaveScreen(std::string("jxw_desktop_back_with_debug_form_") + c.name + "_" + std::to_string(run));
      EXPECT_TRUE(window_->Docking().IsFormShowing(window_->Debugger()));
      if (!c.normal) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return window_->isMaximized(); }, 3000));
        EXPECT_GE(window_->frameGeometry().width(), screen.width() - 4);
        EXPECT_GE(window_->frameGeometry().height(), screen.height() - 4);
        EXPECT_GE(window_->frameGeometry().top(), screen.top());
        EXPECT_EQ(IniFile(root_ + "config/jxw.ini").ReadInteger("jxwform", "size", -1), kWindowMaximised);
      } else {
        EXPECT_FALSE(window_->isMaximized());
        EXPECT_EQ(window_->geometry(), normal);
        EXPECT_GE(window_->frameGeometry().top(), screen.top()) << "the title bar is off the screen";
      }
    }
  }
}

// A floating host restored at the start stays in front of the main window, as one floated by
// hand does: a click in the editor leaves it shown.
TEST_F(DesktopTest, RestoredFloatingWindowsStayInFrontOfTheMainWindow) {
  if (!test::ToolOnPath("xdotool")) JX_MISSING_TOOL() << "xdotool is not installed";
  struct Case {
    const char* name;
    std::function<void(DockingLib&, DockForm* output, DockForm* debug)> arrange;
    std::function<QDockWidget*(DockingLib&, DockForm* output)> floating;
  };
  const Case cases[] = {
      {"floating_output_host",
       [](DockingLib& lib, DockForm* output, DockForm*) {
         TabDockHost* host = lib.TabHostOf(output);
         lib.Undock(host, nullptr);
         lib.FloatAt(host, QRect(620, 420, 520, 260));
       },
       [](DockingLib& lib, DockForm* output) -> QDockWidget* { return lib.TabHostOf(output); }},
      {"side_by_side_host",
       [](DockingLib& lib, DockForm* output, DockForm* debug) {
         TabDockHost* host = lib.TabHostOf(output);
         lib.Undock(host, nullptr);
         lib.FloatAt(host, QRect(560, 380, 600, 300));
         lib.ShowDockableForm(debug);
         lib.Undock(debug, nullptr);
         lib.FloatAt(debug, QRect(200, 300, 360, 300));
         lib.DockWithForm(output, debug, DockSide::kLeft);
       },
       [](DockingLib& lib, DockForm* output) -> QDockWidget* { return lib.ConjoinHostOf(output); }},
      {"floating_output",
       [](DockingLib& lib, DockForm* output, DockForm*) {
         lib.Undock(output, nullptr);
         lib.FloatAt(output, QRect(600, 400, 520, 260));
       },
       [](DockingLib&, DockForm* output) -> QDockWidget* { return output; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestartAsNewUser();
    window_->ShowOutputPane();
    c.arrange(window_->Docking(), window_->Output(), window_->Debugger());
    Settle(800);
    QDockWidget* before = c.floating(window_->Docking(), window_->Output());
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(before->isFloating() && before->isVisible());
    CloseByWindowManager();
    Restart();
    QDockWidget* floating = c.floating(window_->Docking(), window_->Output());
    ASSERT_NE(floating, nullptr);
    ASSERT_TRUE(floating->isFloating() && floating->isVisible());
    // A window manager on a loaded machine may take seconds to map and stack the windows.
    if (!QTest::qWaitFor([&] { return ShareShown(floating) > 0.95; }, 10000)) {
      SaveScreen(std::string("jxw_desktop_restored_floating_hidden_") + c.name);
      ADD_FAILURE() << "hidden at the start: " << ScreenState(floating, window_.get());
    }
    const std::string file = work_ + "shown.c";
    ASSERT_TRUE(WriteFileAtomic(file, "void main() {}\n"));
    ASSERT_EQ(window_->Controller().DoOpenFile(file, 'R'), 0);
    Settle();
    // A click in the editor, away from the floating window.
    QWidget* editor = window_->Notebook()->currentWidget();
    ASSERT_NE(editor, nullptr);
    QPoint at = editor->mapToGlobal(QPoint(40, 40));
    ASSERT_FALSE(ScreenRectOf(floating).contains(at));
    ClickOnScreen(at);
    EXPECT_TRUE(window_->isActiveWindow());
    SaveScreen(std::string("jxw_desktop_restored_floating_after_click_") + c.name);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShareShown(floating) > 0.95; }, 10000))
        << "the main window covers the floating window: " << ScreenState(floating, window_.get());
    EXPECT_TRUE(window_->OutputPaneShown());
  }
}

// Options > Debugger/Programer names the Tools menu's commands; the names stay when a command
// gets other keys, and come back after a close by the window manager and a new start.
TEST_F(DesktopTest, TheToolsMenuKeepsItsNamesAcrossACloseAndANewStart) {
  if (!test::ToolOnPath("xdotool")) JX_MISSING_TOOL() << "xdotool is not installed";
  auto tools_menu = [this] {
    QStringList names;
    for (QAction* a : window_->Actions().Menu("Tools")->actions())
      if (a->isVisible() && !a->isSeparator() && !a->menu()) names << a->text().section('\t', 0, 0);
    return names;
  };
  // A new user's settings name the unit's programmer.
  QStringList fresh = tools_menu();
  EXPECT_TRUE(fresh.contains("ICD")) << fresh.join(", ").toStdString();
  EXPECT_FALSE(fresh.contains("&Program Chip")) << fresh.join(", ").toStdString();
  bool asked = false;
  OnNextModal(window_.get(), [&](QWidget* w) {
    auto* d = dynamic_cast<ToolOptionsDialog*>(w);
    if (!d) return;
    asked = true;
    d->NameField(1)->setText("Echo");
    d->CommandField(1)->setText("/bin/echo %P");
    d->Ok();
  });
  window_->NamedAction("Action69")->trigger();
  ASSERT_TRUE(asked);
  QStringList named = tools_menu();
  EXPECT_TRUE(named.contains("ICD")) << named.join(", ").toStdString();
  EXPECT_TRUE(named.contains("Echo")) << named.join(", ").toStdString();
  // Other keys for the tool, as Customize gives them: its name stays.
  window_->Toolbars().SetCommandKeys(window_->Actions().Table().Find("tool1action")->index, {"Ctrl+Alt+T"});
  EXPECT_EQ(window_->NamedAction("tool1action")->text().section('\t', 0, 0), "Echo");
  window_->SaveToolbarSettings(true);
  CloseByWindowManager();
  Restart();
  QStringList again = tools_menu();
  EXPECT_TRUE(again.contains("ICD")) << again.join(", ").toStdString();
  EXPECT_TRUE(again.contains("Echo")) << again.join(", ").toStdString();
  EXPECT_FALSE(again.contains("&Tool1")) << again.join(", ").toStdString();
  EXPECT_EQ(window_->NamedAction("tool1action")->shortcut(), QKeySequence("Ctrl+Alt+T"));
  SaveScreen("jxw_desktop_tools_menu_after_restart");
}

// The window manager of this test's screen: the openbox the X server script started beside this
// program (0 when there is none).
pid_t WindowManagerPid() {
  const std::string parent = std::to_string(getppid());
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
    const std::string stat = test::ReadText(e.path().string() + "/stat");
    // "pid (comm) state ppid ..."
    const size_t open = stat.find(" ("), close = stat.rfind(") ");
    if (open == std::string::npos || close == std::string::npos) continue;
    if (stat.substr(open + 2, close - open - 2) != "openbox") continue;
    const std::string rest = stat.substr(close + 2);
    if (rest.substr(2, rest.find(' ', 2) - 2) == parent) return static_cast<pid_t>(std::stol(stat.substr(0, open)));
  }
  return 0;
}

// Tools > Tool1 minimises the IDE while the tool starts and maximises it again, however long the
// window manager takes over the minimise: run after run, with pages open and without, the window
// manager held back (stopped) for a while from the moment the tool is chosen, the window ends
// maximised on the screen. (It stayed minimised, the screen black, whenever the window manager
// had not done the minimise when the maximise went out.)
TEST_F(DesktopTest, TheWindowComesBackMaximisedAfterEveryToolRun) {
  const pid_t manager = WindowManagerPid();
  ASSERT_GT(manager, 0) << "no window manager beside this program";
  {
    IniFile ini(root_ + "config/jxw.ini");
    ini.WriteString("debugger1", "name", "Quick");
    ini.WriteString("debugger1", "command", "/bin/true %H");
  }
  window_->UpdateToolActions();
  const std::string file = work_ + "quick.c";
  ASSERT_TRUE(WriteFileAtomic(file, "void main() {}\n"));
  QAction* tool = window_->NamedAction("tool1action");
  ASSERT_TRUE(tool->isVisible());
  // How long the window manager is held back: none, shorter than the IDE's own steps, longer,
  // and longer than the IDE waits for the minimise (the late minimise is then undone).
  const int held_ms[] = {0, 40, 150, 400, 900, 1800, 4200};
  int left_minimised = 0;
  for (int held : held_ms) {
    for (bool with_page : {true, false}) {
      SCOPED_TRACE(std::to_string(held) + " ms" + (with_page ? ", a page open" : ", no page"));
      if (with_page && window_->Controller().Pages().Count() == 0) ASSERT_EQ(window_->Controller().DoOpenFile(file, 'R'), 0);
      if (!with_page) window_->Controller().FileCloseAll();
      ASSERT_EQ(window_->Controller().Pages().Count(), with_page ? 1 : 0);
      ASSERT_EQ(::kill(manager, SIGSTOP), 0);
      QTimer::singleShot(held, [manager] { ::kill(manager, SIGCONT); });
      tool->trigger();
      // The window manager goes on in any case before the window is looked at.
      QTest::qWait(held + 50);
      ::kill(manager, SIGCONT);
      // What the window manager shows a second later, and still a second after that.
      bool shown = true;
      for (int look = 0; look < 2; ++look) {
        Settle(1000);
        const QString state = RunWithWindow(window_->winId(), "xprop -id $W WM_STATE _NET_WM_STATE");
        if (state.contains("Iconic") || state.contains("_NET_WM_STATE_HIDDEN") || !state.contains("Normal") ||
            !state.contains("_NET_WM_STATE_MAXIMIZED_VERT")) {
          shown = false;
          ADD_FAILURE() << state.toStdString();
          break;
        }
      }
      if (!shown) {
        ++left_minimised;
        SaveScreen("jxw_desktop_left_minimised_after_tool");
        window_->showMaximized();
        Settle(1000);
      }
      EXPECT_TRUE(window_->isVisible() && !window_->isMinimized());
    }
  }
  EXPECT_EQ(left_minimised, 0) << "of " << 2 * std::size(held_ms) << " runs";
  SaveScreen("jxw_desktop_after_tool_runs");
}

// A file dragged from another program onto the notebook opens as a page and is taken as a copy:
// the other program, which offered a move first (as a file manager does), is told "copy" and so
// keeps the file (a move told it to delete it). The other program is this test program again,
// started as a drag source (see DragSourceMain).
TEST_F(DesktopTest, AFileDroppedFromAnotherProgramIsTakenAsACopy) {
  if (!test::ToolOnPath("xdotool")) JX_MISSING_TOOL() << "xdotool is not installed";
  const std::string file = work_ + "dropped.c";
  ASSERT_TRUE(WriteFileAtomic(file, "void main() {}\n"));
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(n, 0);
  QProcess source;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kDragSource, QString::fromStdString(file));
  source.setProcessEnvironment(env);
  source.start(QString::fromLocal8Bit(self, static_cast<int>(n)), {});
  ASSERT_TRUE(source.waitForStarted(10000));
  // It says where its window stands once the window manager shows it.
  QString ready;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        ready += QString::fromLatin1(source.readAllStandardOutput());
        return ready.contains('\n');
      },
      20000));
  const QStringList at = ready.section('\n', 0, 0).split(' ');
  ASSERT_EQ(at.size(), 3) << ready.toStdString();
  const QPoint from(at[1].toInt(), at[2].toInt());
  const QPoint to = window_->Notebook()->mapToGlobal(window_->Notebook()->rect().center());
  auto xdotool = [](const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 10000));
  };
  xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
  Settle(300);
  xdotool({"mousedown", "1"});
  Settle(300);
  for (int step = 1; step <= 10; ++step) {
    const QPoint p = from + (to - from) * step / 10;
    xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
    Settle(100);
  }
  Settle(300);
  xdotool({"mouseup", "1"});
  QString told = ready.section('\n', 1);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        told += QString::fromLatin1(source.readAllStandardOutput());
        return told.contains('\n');
      },
      20000));
  EXPECT_EQ(told.trimmed().toStdString(), "action " + std::to_string(static_cast<int>(Qt::CopyAction)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->Controller().Pages().FindFilePage(file) >= 0; }, 10000))
      << "the dropped file opens as a page";
  SaveScreen("jxw_desktop_file_dropped");
  source.terminate();
  EXPECT_TRUE(source.waitForFinished(10000));
  EXPECT_TRUE(fs::exists(file));
}

// The Comments dialog is a fixed dialog: under the window manager its title bar shows neither a
// minimise nor a maximise button (only the close button the window manager always keeps), it
// cannot be minimised (a minimised modal dialog left the IDE blocked with nothing on the screen)
// nor maximised nor resized, and it stands over the main window (transient for it).
TEST_F(DesktopTest, TheCommentsDialogIsAFixedDialog) {
  QString allowed, motif, transient, state_after;
  int buttons = -1;
  QSize before, after;
  QRect frame;
  bool shown_after_minimise = false;
  OnNextModal(window_.get(), [&](QWidget* dialog) {
    Settle(600);
    SaveScreen("jxw_desktop_comments_dialog");
    allowed = XProperty(dialog->winId(), "_NET_WM_ALLOWED_ACTIONS");
    motif = XProperty(dialog->winId(), "_MOTIF_WM_HINTS").section('=', 1).trimmed();
    transient = XProperty(dialog->winId(), "WM_TRANSIENT_FOR");
    buttons = TitleBarButtons(dialog->winId());
    before = dialog->size();
    frame = dialog->frameGeometry();
    dialog->resize(before + QSize(200, 150));
    Settle(300);
    after = dialog->size();
    // Asked to minimise it (as its button would), the window manager leaves it on the screen.
    RunWithWindow(dialog->winId(), "xdotool windowminimize $W");
    Settle(400);
    state_after = XProperty(dialog->winId(), "WM_STATE");
    shown_after_minimise = dialog->isVisible() && !dialog->isMinimized() && !window_->isMinimized();
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  std::vector<std::string> lines;
  ui_.ShowComments(lines);
  EXPECT_EQ(buttons, 1) << "the title bar's buttons right of the caption";
  ASSERT_TRUE(allowed.contains("_NET_WM_ACTION_MOVE")) << allowed.toStdString();
  EXPECT_FALSE(allowed.contains("_NET_WM_ACTION_MINIMIZE")) << allowed.toStdString();
  EXPECT_FALSE(allowed.contains("_NET_WM_ACTION_MAXIMIZE")) << allowed.toStdString();
  EXPECT_FALSE(allowed.contains("_NET_WM_ACTION_RESIZE")) << allowed.toStdString();
  EXPECT_TRUE(shown_after_minimise);
  EXPECT_FALSE(state_after.isEmpty());
  EXPECT_FALSE(RunWithWindow(window_->winId(), "xprop -id $W WM_STATE").contains("Iconic"));
  EXPECT_TRUE(transient.endsWith(QString::number(window_->winId(), 16))) << transient.toStdString();
  EXPECT_EQ(after, before);
  // The hints' flags, functions and decorations: the functions given, without minimise (8),
  // maximise (16) or all (1); no minimise or maximise button among the decorations.
  const QStringList hints = motif.split(',');
  ASSERT_GE(hints.size(), 3) << motif.toStdString();
  bool ok = false;
  const uint flags = hints[0].trimmed().toUInt(&ok, 16);
  const uint functions = hints[1].trimmed().toUInt(&ok, 16);
  const uint decorations = hints[2].trimmed().toUInt(&ok, 16);
  EXPECT_TRUE(flags & 1) << motif.toStdString();
  EXPECT_EQ(functions & (1 | 8 | 16), 0u) << motif.toStdString();
  EXPECT_EQ(decorations & (32 | 64), 0u) << motif.toStdString();
  // Centred on the screen.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 4);
  EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 4);
}

// A file of one line of megabytes in the IDE on a screen, its editor with the keys (its caret
// blinking): End, Home, Ctrl+End, Ctrl+Home and a typed key each take a bounded processor time
// (End on such a line once kept the IDE busy for over a minute), and the IDE left alone with it
// does next to nothing.
TEST_F(DesktopTest, ALineOfMegabytesLeavesTheIdeResponsiveAndIdle) {
  static const char kPiece[] = "int v = (a[3] + f(b, \"s(\")) * c; /* note */ while (x) { y--; } ";
  std::string line;
  while (line.size() < (4u << 20)) line += kPiece;
  line.back() = ')';
  const std::string file = work_ + "long.c";
  ASSERT_TRUE(WriteFileAtomic(file, line));
  window_->Controller().DoOpenFile(file, 'R');
  auto* editor = dynamic_cast<SourceEditor*>(window_->Notebook()->currentWidget());
  ASSERT_NE(editor, nullptr);
  window_->activateWindow();
  editor->setFocus();
  Settle(600);
  auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{"End", Qt::Key_End, Qt::NoModifier},          {"x", Qt::Key_X, Qt::NoModifier},
              {"Home", Qt::Key_Home, Qt::NoModifier},        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier},
              {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier}};
  for (const Key& k : keys) {
    const double before = cpu();
    QTest::keyClick(editor, k.key, k.modifiers);
    editor->repaint();
    QApplication::processEvents();
    EXPECT_LT(cpu() - before, 4.0) << k.name;
  }
  EXPECT_EQ(editor->LineBytes(1).size(), line.size() + 1);
  // Left alone (the caret blinking on the long line), the IDE takes a small share of a processor.
  const double before = cpu();
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < 4000) QTest::qWait(50);
  const double share = (cpu() - before) / (static_cast<double>(idle.elapsed()) / 1000.0);
  EXPECT_LT(share, 0.15);
  RecordProperty("idle_share_percent", static_cast<int>(share * 100));
  SaveScreen("jxw_desktop_long_line");
  // The page closes without the question about its changes.
  editor->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
}

// A box or dialog shown without a window to stand over (the UI service of a part that knows no
// window) is kept with the main window: transient for it, so it cannot be lost behind it; a
// fixed dialog that keeps its close button shows only that.
TEST_F(DesktopTest, ModalWindowsWithoutAParentStayWithTheMainWindow) {
  QtUiService lone;  // no owner: its boxes have no parent
  QString transient;
  OnNextModal(window_.get(), [&](QWidget* box) {
    Settle(400);
    EXPECT_EQ(box->parentWidget(), nullptr);
    transient = XProperty(box->winId(), "WM_TRANSIENT_FOR");
    QTest::keyClick(box, Qt::Key_Escape);
  });
  lone.Ask({"A question", "Test", BoxStyle::kOkCancel, BoxIcon::kQuestion});
  EXPECT_TRUE(transient.endsWith(QString::number(window_->winId(), 16))) << transient.toStdString();

  QDialog fixed;
  jx::MakeFixedDialog(fixed, jx::TitleButtons::kClose);
  fixed.setWindowTitle("Fixed");
  fixed.setFixedSize(300, 120);
  int buttons = -1;
  QString allowed;
  OnNextModal(window_.get(), [&](QWidget* dialog) {
    Settle(400);
    transient = XProperty(dialog->winId(), "WM_TRANSIENT_FOR");
    buttons = TitleBarButtons(dialog->winId());
    allowed = XProperty(dialog->winId(), "_NET_WM_ALLOWED_ACTIONS");
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  fixed.exec();
  EXPECT_EQ(buttons, 1);
  EXPECT_TRUE(allowed.contains("_NET_WM_ACTION_CLOSE")) << allowed.toStdString();
  EXPECT_FALSE(allowed.contains("_NET_WM_ACTION_MINIMIZE")) << allowed.toStdString();
  EXPECT_TRUE(transient.endsWith(QString::number(window_->winId(), 16))) << transient.toStdString();

  // Options > File Formats, a fixed dialog frame too.
  buttons = -1;
  OnNextModal(window_.get(), [&](QWidget* dialog) {
    Settle(400);
    EXPECT_EQ(dialog->windowTitle(), "File Formats");
    buttons = TitleBarButtons(dialog->winId());
    allowed = XProperty(dialog->winId(), "_NET_WM_ALLOWED_ACTIONS");
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  window_->RefreshActionStates();
  window_->NamedAction("fileformatsaction")->trigger();
  EXPECT_EQ(buttons, 1);
  EXPECT_FALSE(allowed.contains("_NET_WM_ACTION_MINIMIZE")) << allowed.toStdString();
}

// Another program to drag a file from, as a file manager does: a small window that, pressed,
// drags FILE offering a move first and a copy, then prints what the drop target told it
// ("action N", the drop action's number) and stays until it is ended. Before that it prints "ready X Y", the middle
// of its window on the screen, once the window shows.
int DragSourceMain(int argc, char** argv, const QString& file) {
  QApplication app(argc, argv);
  class Source : public QWidget {
   public:
    explicit Source(QString f) : file_(std::move(f)) {}

   protected:
    void mousePressEvent(QMouseEvent*) override {
      auto* drag = new QDrag(this);
      auto* data = new QMimeData;
      data->setUrls({QUrl::fromLocalFile(file_)});
      drag->setMimeData(data);
      const Qt::DropAction done = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
      std::printf("action %d\n", static_cast<int>(done));
      std::fflush(stdout);
      // The drop target fetches the files' names from here after the drop; the program stays
      // until the test ends it.
    }

   private:
    QString file_;
  } source(file);
  source.setWindowTitle("Drag source");
  source.setGeometry(1000, 700, 200, 160);
  source.show();
  if (!QTest::qWaitForWindowExposed(&source, 10000)) return 1;
  QTest::qWait(500);
  const QPoint middle = source.mapToGlobal(source.rect().center());
  std::printf("ready %d %d\n", middle.x(), middle.y());
  std::fflush(stdout);
  QTimer::singleShot(60000, qApp, &QApplication::quit);
  return app.exec();
}

// The modal dialogs of the IDE, and the compile status window while it is shown without waiting
// as well as while it holds, cannot be minimised: no minimise or maximise button, and the window
// manager, asked to minimise one, leaves it and the main window on the screen (a minimised
// Snapshot dialog hid the IDE with it and left a black screen). A box of the compiler's driver
// and a file dialog of the tools are modal windows too.
TEST_F(DesktopTest, ModalDialogsCannotBeMinimised) {
  const std::string file = work_ + "blink.c";
  std::ofstream(file) << "void main() {\n}\n";
  ASSERT_EQ(window_->Controller().DoOpenFile(file, 'R'), 0);
  Settle();
  struct Seen {
    QString title, allowed;
    bool minimised = true;
  };
  // What the window manager makes of WINDOW, asked to minimise it afterwards.
  auto look = [&](QWidget* w, const std::string& shot) {
    Seen seen;
    Settle(600);
    seen.title = w->windowTitle();
    seen.allowed = XProperty(w->winId(), "_NET_WM_ALLOWED_ACTIONS");
    SaveScreen(shot);
    RunWithWindow(w->winId(), "xdotool windowminimize $W");
    Settle(400);
    seen.minimised = !w->isVisible() || w->isMinimized() || window_->isMinimized() ||
                     RunWithWindow(window_->winId(), "xprop -id $W WM_STATE").contains("Iconic");
    return seen;
  };
  const struct {
    const char* title;
    std::function<void()> open;
  } dialogs[] = {
      {"Print File", [&] { window_->NamedAction("ActionFilePrint")->trigger(); }},
      {"Snapshot", [&] { window_->Debugger()->SnapshotCommand(); }},
      {"A question", [&] { ui_.Ask({"A question", "A question", BoxStyle::kYesNo, BoxIcon::kQuestion}); }},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.title);
    Seen seen;
    OnNextModal(window_.get(), [&](QWidget* dialog) {
      seen = look(dialog, std::string("jxw_desktop_modal_") + d.title);
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    d.open();
    Settle();
    EXPECT_TRUE(seen.title.startsWith(d.title)) << seen.title.toStdString();
    ASSERT_TRUE(seen.allowed.contains("_NET_WM_ACTION_MOVE")) << seen.allowed.toStdString();
    EXPECT_FALSE(seen.allowed.contains("_NET_WM_ACTION_MINIMIZE")) << seen.allowed.toStdString();
    EXPECT_FALSE(seen.allowed.contains("_NET_WM_ACTION_MAXIMIZE")) << seen.allowed.toStdString();
    EXPECT_FALSE(seen.minimised);
  }
  // The compile status window: shown while the compile runs, then held.
  QtCompileWindow status(root_ + "config/jxw.ini", window_.get());
  status.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&status, 10000));
  const Seen running = look(&status, "jxw_desktop_compile_window");
  EXPECT_FALSE(running.allowed.contains("_NET_WM_ACTION_MINIMIZE")) << running.allowed.toStdString();
  EXPECT_FALSE(running.minimised);
  status.Hide();
  Seen held;
  OnNextModal(window_.get(), [&](QWidget* dialog) {
    held = look(dialog, "jxw_desktop_compile_window_held");
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  status.ShowModal(0);
  EXPECT_EQ(held.title.toStdString(), "C Compiler");
  EXPECT_FALSE(held.allowed.contains("_NET_WM_ACTION_MINIMIZE")) << held.allowed.toStdString();
  EXPECT_FALSE(held.minimised);
}

// The print preview (File > Print, Preview) starts maximised and the window manager lets the user
// restore and maximise it: it is a window of its own over the print dialog, not a dialog stripped
// of its maximise button (it showed 900 by 700 with no way to maximise it).
TEST_F(DesktopTest, ThePrintPreviewStartsMaximised) {
  const std::string file = work_ + "blink.c";
  std::ofstream(file) << "void main() {\n}\n";
  ASSERT_EQ(window_->Controller().DoOpenFile(file, 'R'), 0);
  Settle();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  bool maximised = false, shown = false;
  QRect frame;
  QString title, state, allowed;
  OnNextModal(window_.get(), [&](QWidget* print) {
    auto* dialog = dynamic_cast<PrintFileDialog*>(print);
    if (!dialog) {
      ADD_FAILURE() << "no print dialog: " << print->windowTitle().toStdString();
      QTest::keyClick(print, Qt::Key_Escape);
      return;
    }
    OnNextModal(print, [&, print](QWidget* preview) {
      shown = true;
      const bool in_time = QTest::qWaitFor(
          [&] { return preview->isMaximized() && preview->frameGeometry().width() >= screen.width() - 4; }, 5000);
      EXPECT_TRUE(in_time);
      Settle(600);
      maximised = preview->isMaximized();
      frame = preview->frameGeometry();
      title = preview->windowTitle();
      state = XProperty(preview->winId(), "_NET_WM_STATE");
      allowed = XProperty(preview->winId(), "_NET_WM_ALLOWED_ACTIONS");
      SaveScreen("jxw_desktop_print_preview");
      QTest::keyClick(preview, Qt::Key_Escape);
      QTimer::singleShot(300, print, [print] { QTest::keyClick(print, Qt::Key_Escape); });
    });
    dialog->PreviewButton()->click();
  });
  window_->NamedAction("ActionFilePrint")->trigger();
  Settle();
  ASSERT_TRUE(shown);
  EXPECT_EQ(title.toStdString(), "Print Preview");
  EXPECT_TRUE(maximised);
  EXPECT_GE(frame.width(), screen.width() - 4) << frame.width() << " on " << screen.width();
  EXPECT_GE(frame.height(), screen.height() - 4) << frame.height() << " on " << screen.height();
  EXPECT_TRUE(state.contains("_NET_WM_STATE_MAXIMIZED_VERT") && state.contains("_NET_WM_STATE_MAXIMIZED_HORZ"))
      << state.toStdString();
  EXPECT_TRUE(allowed.contains("_NET_WM_ACTION_MAXIMIZE_HORZ")) << allowed.toStdString();
}

// Dialogs shown over the main window without holding it (Help > Technical Support, Edit > Format
// File) have no minimise or maximise button either: the window manager keeps them with the
// window they stand over, and one minimised took the IDE off the screen with it, leaving the
// screen black with nothing to click.
TEST_F(DesktopTest, DialogsOverTheWindowCannotTakeItOffTheScreen) {
  const std::string file = work_ + "blink.c";
  std::ofstream(file) << "void main() {\n}\n";
  ASSERT_EQ(window_->Controller().DoOpenFile(file, 'R'), 0);
  Settle();
  const struct {
    const char* title;
    std::function<QDialog*()> open;
  } dialogs[] = {
      {"Technical Support Information", [&] { return static_cast<QDialog*>(window_->ShowSupportMail()); }},
      {"Format Source Code", [&] { return window_->ShowFormatSource(); }},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.title);
    QPointer<QDialog> dialog = d.open();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data(), 10000));
    Settle(600);
    EXPECT_TRUE(dialog->windowTitle().startsWith(d.title)) << dialog->windowTitle().toStdString();
    EXPECT_FALSE(dialog->isModal());
    const QString allowed = XProperty(dialog->winId(), "_NET_WM_ALLOWED_ACTIONS");
    ASSERT_TRUE(allowed.contains("_NET_WM_ACTION_MOVE")) << allowed.toStdString();
    EXPECT_FALSE(allowed.contains("_NET_WM_ACTION_MINIMIZE")) << allowed.toStdString();
    EXPECT_FALSE(allowed.contains("_NET_WM_ACTION_MAXIMIZE")) << allowed.toStdString();
    SaveScreen(std::string("jxw_desktop_over_") + d.title);
    // Asked to minimise the dialog (as its button would), the window manager leaves the dialog
    // and the main window on the screen.
    RunWithWindow(dialog->winId(), "xdotool windowminimize $W");
    Settle(600);
    EXPECT_FALSE(window_->isMinimized());
    EXPECT_FALSE(RunWithWindow(window_->winId(), "xprop -id $W WM_STATE").contains("Iconic"));
    EXPECT_TRUE(dialog && dialog->isVisible() && !dialog->isMinimized());
    if (dialog) dialog->close();
    Settle();
  }
}

// Resting the mouse on a toolbar button or on a menu entry leaves the status bar's panels (caret
// position, file, project) as they are: a command's hint shows as its tool tip only. (The hint
// took the whole status bar while the mouse stayed there.)
TEST_F(DesktopTest, HintsNeverCoverTheStatusBarsPanels) {
  const std::string file = work_ + "blink.c";
  std::ofstream(file) << "void main() {\n}\n";
  ASSERT_EQ(window_->Controller().DoOpenFile(file, 'R'), 0);
  Settle();
  QStatusBar* bar = window_->statusBar();
  QLabel* file_panel = window_->StatusPanel(2);
  ASSERT_TRUE(file_panel);
  ASSERT_EQ(file_panel->text().toStdString(), file);
  auto panels_shown = [&] { return bar->currentMessage().isEmpty() && file_panel->isVisible(); };
  EXPECT_TRUE(panels_shown());
  // The mouse moved through the X server onto the Open button, as a user moves it.
  QAction* open = window_->NamedAction("ActionFileOpen");
  ASSERT_TRUE(open);
  QWidget* button = nullptr;
  for (QToolBar* toolbar : window_->findChildren<QToolBar*>())
    if (QWidget* w = toolbar->widgetForAction(open); w && w->isVisible()) button = w;
  ASSERT_TRUE(button) << "no visible toolbar button for Open";
  const QPoint centre = button->mapToGlobal(button->rect().center());
  RunWithWindow(window_->winId(), QString("xdotool mousemove %1 %2; sleep 0.3; xdotool mousemove %3 %4")
                                      .arg(centre.x() + 3).arg(centre.y())
                                      .arg(centre.x()).arg(centre.y()));
  Settle(800);
  SaveScreen("jxw_desktop_hint_of_a_button");
  EXPECT_TRUE(panels_shown()) << "status bar shows \"" << bar->currentMessage().toStdString() << "\"";
  // A menu entry under the mouse: the File menu opened by its key, its second entry hovered.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get(), 5000));
  RunWithWindow(window_->winId(), "xdotool key alt+f");
  Settle(600);
  QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_TRUE(menu) << "the File menu did not open";
  QAction* entry = nullptr;
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && a->isVisible() && !a->statusTip().isEmpty()) {
      entry = a;
      break;
    }
  ASSERT_TRUE(entry);
  const QPoint on = menu->mapToGlobal(menu->actionGeometry(entry).center());
  RunWithWindow(window_->winId(), QString("xdotool mousemove %1 %2; sleep 0.3; xdotool mousemove %3 %4")
                                      .arg(on.x() + 3).arg(on.y())
                                      .arg(on.x()).arg(on.y()));
  Settle(800);
  SaveScreen("jxw_desktop_hint_of_a_menu_entry");
  EXPECT_TRUE(panels_shown()) << "status bar shows \"" << bar->currentMessage().toStdString() << "\"";
  menu->close();
  Settle();
}

}  // namespace
}  // namespace jx::ide

// Runs the tests on a virtual X server of their own with a window manager; without one they say
// what is missing.
int main(int argc, char** argv) {
  if (const char* file = std::getenv(jx::ide::kDragSource)) return jx::ide::DragSourceMain(argc, argv, QString::fromLocal8Bit(file));
  if (std::getenv(jx::ide::kUnderWindowManager) == nullptr && jx::test::XServerAvailable(true)) {
    std::vector<std::string> command = jx::test::XServerCommand("1280x1024x24", true);
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    command.push_back(n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]));
    for (int i = 1; i < argc; ++i) command.push_back(argv[i]);
    setenv(jx::ide::kUnderWindowManager, "1", 1);
    unsetenv("QT_QPA_PLATFORM");
    // What the X libraries keep for the process's life is not this program's leak.
    const std::string suppressions = "suppressions=" + jx::test::SourcePath("ide/app/jxw_lsan.supp");
    setenv("LSAN_OPTIONS", suppressions.c_str(), 1);
    return jx::RunProcess(command).exit_code;
  }
  if (std::getenv(jx::ide::kUnderWindowManager) == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
