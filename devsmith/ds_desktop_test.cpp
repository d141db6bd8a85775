// Devsmith's windows on a virtual X server with a window manager (openbox), set up as the
// program sets them up, over a copy of the staged database: every way text enters the numeric
// fields of the Device Selection Tool (the context menu's Paste, a middle-click paste of the X
// selection, a drop, an input method) goes through the field's rule, and every modal dialog the
// main window opens shows no button to minimise or maximise it. Screenshots of the whole screen
// go under the build folder. The program runs itself again on a server of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "common/ui_qt/jx_qt_windows.h"
#include "devsmith/ds_device_list_widget.h"
#include "devsmith/ds_main_window.h"
#include "devsmith/ds_numeric_edit_widget.h"
#include "devsmith/ds_qt_ui.h"
#include "devsmith/ds_selection_window.h"
#include "devsmith/ds_test_fixture.h"

namespace jx::devsmith {
namespace {

constexpr const char* kUnderWindowManager = "JX_UNDER_WINDOW_MANAGER";

void SaveScreen(const std::string& name) {
  const std::string dir = std::string(JX_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  QApplication::processEvents();
  EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(dir + "/" + name + ".png")));
}

// The first line of what xprop prints of PROPERTY of WINDOW.
QString XProperty(WId window, const char* property) {
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(window), property});
  if (!xprop.waitForFinished(20000)) return {};
  return QString::fromLatin1(xprop.readAllStandardOutput()).section('\n', 0, 0).trimmed();
}

// Runs ACTION on the modal window that shows next (other than NOT_THIS), once it is up.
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

class DesktopTest : public test::DevsmithFixture {
 protected:
  void SetUp() override {
    if (std::getenv(kUnderWindowManager) == nullptr)
      JX_MISSING_TOOL() << "Xvfb, openbox or xprop is not installed: no screen with a window manager";
    DevsmithFixture::SetUp();
    // As the program builds its windows.
    forms_qt_ = std::make_unique<QtForms>(qt_ctx_);
    window_ = std::make_unique<MainWindow>(qt_ctx_, *forms_qt_, std::vector<std::string>{});
    forms_qt_->Create(window_.get());
    jx::KeepModalDialogsWith(*window_);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 10000));
    Settle();
  }
  void TearDown() override {
    window_.reset();
    forms_qt_.reset();
  }
  static void Settle(int ms = 400) {
    QTest::qWait(ms);
    QApplication::processEvents();
  }

  QtDevsmithUi qt_ui_;
  DevsmithContext qt_ctx_{db_, qt_ui_, [this] { return now_; }};
  std::unique_ptr<QtForms> forms_qt_;
  std::unique_ptr<MainWindow> window_;
};

// Each way text enters the Minimum ROM field takes the field's rule: only the digits of "12a3"
// (and of the other texts) go in, the field shows what the rule keeps, and the next digit typed
// carries on from it (a text the rule never took was reset by it).
TEST_F(DesktopTest, EveryWayTextEntersTheNumericFieldTakesItsRule) {
  SelectionWindow& tool = *forms_qt_->SelectionTool();
  tool.setModal(false);
  tool.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool, 10000));
  auto* rom = tool.findChild<NumericEdit*>("SROM");
  ASSERT_NE(rom, nullptr);
  tool.activateWindow();
  rom->setFocus();
  Settle();
  const QPoint inside(rom->width() / 2, rom->height() / 2);
  QClipboard* clipboard = QApplication::clipboard();
  ASSERT_TRUE(clipboard->supportsSelection());

  const struct {
    const char* road;
    std::function<void()> enter;  // puts "12a3" into the emptied field as the road does
  } roads[] = {
      {"context menu Paste",
       [&] {
         clipboard->setText("12a3");
         QContextMenuEvent menu(QContextMenuEvent::Mouse, inside, rom->mapToGlobal(inside));
         QApplication::sendEvent(rom, &menu);
         Settle(200);
         auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
         ASSERT_NE(popup, nullptr);
         QStringList entries;
         QAction* paste = nullptr;
         for (QAction* a : popup->actions()) {
           const QString text = a->text().section('\t', 0, 0).remove('&');
           entries << text;
           if (text == "Paste") paste = a;
         }
         EXPECT_FALSE(entries.contains("Undo")) << entries.join(", ").toStdString();
         EXPECT_FALSE(entries.contains("Redo")) << entries.join(", ").toStdString();
         ASSERT_NE(paste, nullptr) << entries.join(", ").toStdString();
         popup->close();
         paste->trigger();
       }},
      {"middle-click paste of the selection",
       [&] {
         clipboard->setText("12a3", QClipboard::Selection);
         Settle(100);
         QTest::mouseClick(rom, Qt::MiddleButton, {}, inside);
       }},
      {"a text dropped from another program",
       [&] {
         QMimeData data;
         data.setText("12a3");
         QDragEnterEvent enter(inside, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
         QApplication::sendEvent(rom, &enter);
         EXPECT_TRUE(enter.isAccepted());
         EXPECT_EQ(enter.dropAction(), Qt::CopyAction) << "whoever dragged it keeps it";
         QDropEvent drop(QPointF(inside), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
         QApplication::sendEvent(rom, &drop);
         EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
       }},
      {"an input method's text",
       [&] {
         QInputMethodEvent compose("12a", {});
         QApplication::sendEvent(rom, &compose);
         QInputMethodEvent commit;
         commit.setCommitString("12a3");
         QApplication::sendEvent(rom, &commit);
       }},
      {"Ctrl+V",
       [&] {
         clipboard->setText("12a3");
         QTest::keyClick(rom, Qt::Key_V, Qt::ControlModifier);
       }},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    rom->SetValue(0);
    rom->setCursorPosition(0);
    r.enter();
    Settle(100);
    EXPECT_EQ(rom->text().toStdString(), "123");
    EXPECT_EQ(rom->text().toStdString(), rom->Model().Text());
    EXPECT_EQ(rom->Value(), 123);
    // The next digit typed at the end carries on from what the field shows.
    rom->setCursorPosition(static_cast<int>(rom->text().size()));
    QTest::keyClick(rom, Qt::Key_4);
    EXPECT_EQ(rom->text().toStdString(), "1234");
    // Undo brings back nothing the rule did not take.
    QTest::keyClick(rom, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rom->text().toStdString(), "1234");
  }
  SaveScreen("devsmith_desktop_numeric_field");
  tool.hide();
}

// Every modal dialog the main window opens (Edit Device, ICD Information, Memory Device, the
// Device Selection Tool, the Delete question and Copy's name prompt) shows without a button to
// minimise or maximise it: minimised, a modal dialog left the editor blocked with nothing on the
// screen to click.
TEST_F(DesktopTest, ModalDialogsCannotBeMinimised) {
  const struct {
    const char* title;
    int mode;  // the list mode whose first entry the button works on
    const char* button;
  } dialogs[] = {
      {"Edit Device", 0, "Edit"},        {"ICD Information ", 1, "Edit"}, {"Memory Device", 2, "Edit"},
      {"Device Selection Tool", 0, "Select"}, {"", 0, "Delete"},             {"Make New Device", 0, "Copy"},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(std::string(d.button) + " " + d.title);
    window_->ModeButton(d.mode)->click();
    QApplication::processEvents();
    ASSERT_GT(window_->ListBox()->count(), 0);
    window_->ListBox()->setCurrentRow(0);
    QString title, allowed, types;
    bool minimised = true;
    OnNextModal(window_.get(), [&](QWidget* dialog) {
      Settle(600);
      title = dialog->windowTitle();
      allowed = XProperty(dialog->winId(), "_NET_WM_ALLOWED_ACTIONS");
      types = XProperty(dialog->winId(), "_NET_WM_WINDOW_TYPE");
      SaveScreen("devsmith_desktop_modal_" + std::to_string(&d - dialogs));
      // Asked to minimise it (as a button would), the window manager leaves it on the screen.
      QProcess::execute("xdotool", {"windowminimize", QString::number(dialog->winId())});
      Settle(400);
      minimised = !dialog->isVisible() || dialog->isMinimized() || window_->isMinimized();
      // The answer nobody gives: nothing is changed.
      if (auto* box = qobject_cast<QDialog*>(dialog)) box->reject();
      else dialog->close();
    });
    window_->Button(d.button)->click();
    Settle(200);
    if (*d.title) EXPECT_EQ(title.toStdString(), d.title);
    ASSERT_TRUE(allowed.contains("_NET_WM_ACTION_MOVE")) << allowed.toStdString();
    EXPECT_FALSE(allowed.contains("_NET_WM_ACTION_MINIMIZE")) << allowed.toStdString() << "\n" << types.toStdString();
    EXPECT_FALSE(allowed.contains("_NET_WM_ACTION_MAXIMIZE")) << allowed.toStdString();
    EXPECT_FALSE(minimised);
  }
  EXPECT_EQ(Bytes(), original_);
}

}  // namespace
}  // namespace jx::devsmith

// Runs the tests on a virtual X server of their own with a window manager; without one they say
// what is missing.
int main(int argc, char** argv) {
  if (std::getenv(jx::devsmith::kUnderWindowManager) == nullptr && jx::test::XServerAvailable(true)) {
    std::vector<std::string> command = jx::test::XServerCommand("1280x1024x24", true);
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    command.push_back(n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]));
    for (int i = 1; i < argc; ++i) command.push_back(argv[i]);
    setenv(jx::devsmith::kUnderWindowManager, "1", 1);
    unsetenv("QT_QPA_PLATFORM");
    // What the X libraries keep for the process's life is not this program's leak.
    const std::string suppressions = "suppressions=" + jx::test::SourcePath("ide/app/jxw_lsan.supp");
    setenv("LSAN_OPTIONS", suppressions.c_str(), 1);
    return jx::RunProcess(command).exit_code;
  }
  if (std::getenv(jx::devsmith::kUnderWindowManager) == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
