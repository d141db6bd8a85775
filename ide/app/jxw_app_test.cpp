// The IDE's pages and small dialogs, offscreen: the hex page's dump, message boxes answered by their buttons, the shared Comments
// dialog, the About box over the staged compilers and the support e-mail.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <map>
#include <fstream>

#include "common/compdriver/jx_compiler_library.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/app/jxw_action_icons.h"
#include "ide/app/jxw_app_test_support.h"
#include "ide/app/jxw_desktop.h"
#include "ide/app/jxw_dialogs.h"
#include "ide/app/jxw_hex_page.h"
#include "ide/app/jxw_qt_ui.h"
#include "ide/shell/jxw_actions.h"
#include "ide/shell/jxw_message_box.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

// Shrinks or grows the widget to its size hint before grabbing it, so the picture shows the whole
// layout. A failed save marks the test as failed but lets it run on, which matters inside a modal
// callback that still has to close its dialog.
void SaveScreenshot(QWidget& w, const std::string& name) {
  w.adjustSize();
  EXPECT_TRUE(w.grab().save(QString::fromStdString(ScreenshotPath(name))));
}

TEST(HexPage, DumpsSixteenBytesALine) {
  // The explicit length 5 is needed because the literal holds a zero byte, at which a plain C
  // string would end. With the 16 letters added there are 21 bytes: the first row takes 16 of them
  // and the second the last 5, padded so that its text column still lines up. The bytes 00, 7F and
  // FF appear as dots.
  std::string bytes("AB\0\x7f\xff", 5);
  bytes += std::string(16, 'z');
  EXPECT_EQ(HexPage::Dump(bytes),
            "00000000  41 42 00 7F FF 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A  AB...zzzzzzzzzzz\n"
            "00000010  7A 7A 7A 7A 7A                                   zzzzz\n");
}

TEST(QtUi, MessageBoxesAnswerWithTheirButtons) {
  QtUiService ui;
  // The answer has to be registered before the box opens, because the call that shows the box does
  // not return until the box is closed.
  OnNextModal([](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Proceed?");
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_EQ(JxwMessageBox(ui, "Proceed?", "Debugger", kMbYes | kMbNo), kMrYes);
  // Escape is sent as a key press rather than a button click, and must come back as Cancel when
  // the box offers Yes, No and Cancel.
  OnNextModal([](QWidget* w) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &escape);
  });
  EXPECT_EQ(JxwMessageBox(ui, "Proceed?", "Debugger", kMbYes | kMbNo | kMbCancel), kMrCancel);
  OnNextModal([](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttons().size(), 1);
    box->button(QMessageBox::Ok)->click();
  });
  // Flags of 0 name no button at all, and the box must then have a single OK.
  EXPECT_EQ(JxwMessageBox(ui, "Note", "Debugger", 0), kMrOk);
  // A warning that offers Cancel and Retry (the data-sheet finder's "Not Found").
  for (const bool retry : {true, false}) {
    // Each pass closes the same box another way: the first clicks Retry, the second presses
    // Escape, which must count as Cancel.
    OnNextModal([retry](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->buttons().size(), 2);
      ASSERT_NE(box->button(QMessageBox::Retry), nullptr);
      ASSERT_NE(box->button(QMessageBox::Cancel), nullptr);
      if (retry) {
        box->button(QMessageBox::Retry)->click();
      } else {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &escape);
      }
    });
    EXPECT_EQ(ui.Ask({"Not Found: x.pdf", "Warning", BoxStyle::kRetryCancel, BoxIcon::kWarning}),
              retry ? BoxAnswer::kRetry : BoxAnswer::kCancel);
  }
  // Names and patterns alternate between the bars. Each pair becomes "name (patterns)", the
  // semicolons between patterns turn into spaces, and pairs are joined by two semicolons, as Qt's
  // file dialogs expect.
  EXPECT_EQ(QtUiService::QtFilter("Source Code|*.c;*.h|All files|*.*").toStdString(),
            "Source Code (*.c *.h);;All files (*.*)");
}

TEST(QtUi, ABoxOpenedFromADialogIsThatDialogsChild) {
  QWidget main_window;
  main_window.show();
  QtUiService ui(&main_window);
  // A modal dialog that stays on top (the Find in Files dialog): its box must stand in front of
  // it, so it belongs to it, not to the main window below.
  QDialog dialog(&main_window, Qt::Dialog | Qt::WindowStaysOnTopHint);
  dialog.setModal(true);
  QWidget* parent_seen = nullptr;
  // Two modal loops are nested here. The outer callback runs inside dialog.exec() and registers
  // the inner one before ShowError blocks. The inner one notes the box's parent, closes the box
  // and then accepts the dialog, which lets exec() return. The captures by reference hold because
  // both loops end before this function does.
  OnNextModal([&](QWidget*) {
    // The dialog first, then the box it opens.
    OnNextModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return;
      parent_seen = box->parentWidget();
      box->button(QMessageBox::Ok)->click();
      dialog.accept();
    });
    ShowError(ui, "Project must be compiled first.");
  });
  dialog.exec();
  EXPECT_EQ(parent_seen, &dialog);
  // With no dialog open the main window owns it.
  OnNextModal([&](QWidget* w) {
    parent_seen = w->parentWidget();
    qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
  });
  ShowError(ui, "String not found.");
  EXPECT_EQ(parent_seen, &main_window);
}

// The desktop's opener as a script in a folder put first on PATH.
class DesktopOpenerTest : public ::testing::Test {
 protected:
  // The old PATH is kept for TearDown and also stays behind the new folder, so the stub script is
  // found first while the scripts can still reach dirname and sleep.
  void SetUp() override {
    bin_ = test::MakeTempDir("xdgopen");
    path_ = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin_) + ":" + path_);
  }
  // The environment belongs to the whole process, so later tests would otherwise keep finding the
  // stub.
  void TearDown() override { qputenv("PATH", path_); }
  // Replaces any script installed before, since opening the file truncates it. The temporary
  // stream closes at the end of its statement, so the script is completely written before it is
  // made executable and run.
  void InstallOpener(const std::string& body) {
    const std::string file = bin_ + "/xdg-open";
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  std::string bin_;
  QByteArray path_;
};

TEST_F(DesktopOpenerTest, APageNoProgramTakesIsReported) {
  DesktopOpener opener;
  const std::string page = bin_ + "/while.html";
  std::ofstream(page) << "<p>while</p>\n";
  struct Case {
    const char* opener;
    bool shown;
  } cases[] = {
      {"echo \"$1\" > \"$(dirname \"$0\")/asked\"; exit 0", true},
      // What xdg-open does with no browser installed: it says so and ends with an error.
      {"echo 'xdg-open: no method available for opening' >&2; exit 3", false},
      // A browser that keeps the opener waiting has the page.
      {"sleep 20", true},
  };
  for (const Case& k : cases) {
    InstallOpener(k.opener);
    QElapsedTimer took;
    took.start();
    // The expected result follows the script: exit code 0 means shown, exit code 3 means not
    // shown, and a script still running when the wait is over counts as shown.
    EXPECT_EQ(opener.OpenPage(page, "loops"), k.shown) << k.opener;
    // Allows the opener's own answer time plus two seconds of slack, so that OpenPage is held to
    // its limit instead of waiting for a slow script to end.
    EXPECT_LT(took.elapsed(), DesktopOpener::kAnswerTime.count() + 2000) << k.opener;
  }
  // Only the first script writes this file, so it still holds that call's argument after the loop.
  // The topic "loops" arrives as the fragment of a file URL, and the newline comes from echo.
  EXPECT_EQ(test::ReadText(bin_ + "/asked"), "file://" + page + "#loops\n");
  // F1 through the help service: the user is told the page could not be shown, and why.
  InstallOpener("exit 3");
  std::filesystem::create_directories(bin_ + "/dorn/tavc");
  std::ofstream(bin_ + "/dorn/tavc/while.html") << "<p>while</p>\n";
  ScriptedUi ui;
  HelpService help(bin_ + "/dorn/", ui, opener);
  help.ShowHelpTopic("while");
  // Stops the test here if nothing was asked, as the next check indexes the first entry.
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text, "Can not show the help page " + bin_ + "/dorn/tavc/while.html" +
                                  ": the desktop has no program set up to open web pages.");
}

// The images the action table and the tool commands name.
std::vector<std::string> TableImages() {
  // Starts with two names that do not come from the table. A name must not appear twice in the
  // list, because the icon test would then compare a drawing with its own earlier copy and report
  // them as alike.
  std::vector<std::string> out{"mplab", "icepic"};
  for (const ActionInfo& a : ActionTable::Get().Actions())
    if (a.HasImage()) out.push_back(a.row->image);
  return out;
}

TEST(ActionIcons, EveryCommandHasAPictureOfItsOwn) {
  const std::vector<std::string> images = TableImages();
  std::map<std::string, std::string> drawn_by;  // the pixels of a drawing, by image
  // A contact sheet of 40-pixel cells, ten to a row, with the row count rounded up: 23 images give
  // (23 + 9) / 10 = 3 rows, so 120 pixels of height.
  QImage sheet(10 * 40, static_cast<int>((images.size() + 9) / 10) * 40, QImage::Format_ARGB32);
  sheet.fill(QColor(0xf0, 0xf0, 0xf0));
  QPainter painter(&sheet);
  int n = 0;
  for (const std::string& image : images) {
    const QIcon icon = DrawnActionIcon(image.c_str());
    ASSERT_FALSE(icon.isNull()) << image;
    for (int size : {16, 32}) {
      // One fixed pixel format makes the alpha test and the later byte comparison mean the same
      // for each icon.
      const QImage pixels = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(pixels.width(), size) << image;
      // Counts the pixels that are more than about half opaque. More than an eighth of the square
      // must be inked: over 32 pixels at size 16 and over 128 at size 32.
      int inked = 0;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) inked += qAlpha(pixels.pixel(x, y)) > 128 ? 1 : 0;
      // A picture, not a speck: a good part of the square is drawn, and it stays inside it.
      EXPECT_GT(inked, size * size / 8) << image << " at " << size;
      // Drawings are compared at the large size only. Each is checked against those before it and
      // then stored, so each pair is compared once.
      if (size == 32) {
        const std::string bytes(reinterpret_cast<const char*>(pixels.constBits()), static_cast<size_t>(pixels.sizeInBytes()));
        for (const auto& [other, other_bytes] : drawn_by) EXPECT_NE(bytes, other_bytes) << image << " looks like " << other;
        drawn_by[image] = bytes;
        // The 4-pixel offset centres a 32-pixel icon in its cell. Image 12 goes to column 2, row
        // 1, at (84, 44).
        painter.drawPixmap((n % 10) * 40 + 4, (n / 10) * 40 + 4, icon.pixmap(32, 32));
      }
    }
    ++n;
  }
  // Painting has to be finished before the sheet is saved.
  painter.end();
  EXPECT_TRUE(sheet.save(QString::fromStdString(ScreenshotPath("jxw_action_icons"))));
  EXPECT_TRUE(ActionIcon(nullptr).isNull());
}

TEST(ActionIcons, TheDesktopsThemeComesFirst) {
  // A theme of one picture, edit-cut, in magenta.
  const std::string root = test::MakeTempDir("icontheme");
  std::filesystem::create_directories(root + "/jxtest/16x16/actions");
  std::ofstream(root + "/jxtest/index.theme")
      << "[Icon Theme]\nName=jxtest\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\nType=Fixed\n";
  QImage magenta(16, 16, QImage::Format_ARGB32);
  magenta.fill(QColor(255, 0, 255));
  ASSERT_TRUE(magenta.save(QString::fromStdString(root + "/jxtest/16x16/actions/edit-cut.png")));
  // The theme settings are global to the application, so they are saved here and put back at the
  // end for the tests that follow.
  const QStringList old_paths = QIcon::themeSearchPaths();
  const QString old_theme = QIcon::themeName();
  QIcon::setThemeSearchPaths({QString::fromStdString(root)});
  QIcon::setThemeName("jxtest");
  // The action image "cut" is looked up under the theme's name edit-cut. Magenta in the middle of
  // the icon shows that the theme's file was used.
  const QImage cut = ActionIcon("cut").pixmap(16, 16).toImage();
  EXPECT_EQ(cut.pixelColor(8, 8), QColor(255, 0, 255));
  // A picture the theme does not have is the suite's drawing.
  const QImage brace = ActionIcon("brace").pixmap(16, 16).toImage();
  EXPECT_EQ(brace, DrawnActionIcon("brace").pixmap(16, 16).toImage());
  QIcon::setThemeSearchPaths(old_paths);
  QIcon::setThemeName(old_theme);
}

TEST(QtUi, CommentsDialogKeepsItsTextUntilCleared) {
  QtUiService ui;
  OnNextModal([](QWidget* w) {
    auto* d = dynamic_cast<CommentsDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Comments");
    d->Text()->setPlainText("first line\nsecond line");
    SaveScreenshot(*d, "jxw_comments");
    d->accept();
  });
  std::vector<std::string> lines;
  // Accepting splits the text at its newline into two entries.
  EXPECT_EQ(ui.ShowComments(lines), BoxAnswer::kOk);
  EXPECT_EQ(lines, (std::vector<std::string>{"first line", "second line"}));
  OnNextModal([](QWidget* w) {
    auto* d = dynamic_cast<CommentsDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Text()->toPlainText(), "first line\nsecond line");
    // The button is found by its label, so renaming it would leave the text uncleared and fail the
    // last check.
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == "Clear") b->click();
    d->reject();
  });
  EXPECT_EQ(ui.ShowComments(lines), BoxAnswer::kCancel);
  // Clearing takes effect even though the dialog was then cancelled, and empty text comes back as
  // one empty line, not as an empty list.
  EXPECT_EQ(lines, (std::vector<std::string>{""}));
}

TEST(Dialogs, AboutListsTheStagedCompilers) {
  CompilerLibrary library(std::string(JX_STAGE_DIR) + "/dll/", [](const std::string&) {});
  // The contents are built through two lookups, one telling whether a compiler's library file
  // exists and one giving its version, so both go to the staged folder here.
  AboutContents contents = BuildAbout(
      [&](const std::string& n) { return std::filesystem::exists(library.LibraryPath(n)); },
      [&](const std::string& n) { return library.GetCompilerVersion(n); });
  AboutDialog about(contents, nullptr);
  EXPECT_EQ(about.Title(), "JXWH Compiler");
  QStringList lines = about.CompilerLines();
  // Must hold before the lines are indexed. The middle line is covered by this count alone.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("JXB ") && lines[0].contains(" Version ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[2].startsWith("JXH ") && lines[2].contains(" Version ")) << lines[2].toStdString();
  EXPECT_FALSE(lines[2].contains("DLL Error"));
  EXPECT_GE(about.minimumHeight(), 274 + 60);
  SaveScreenshot(about, "jxw_about");
}

TEST(Dialogs, SupportMailStartsTheMailProgram) {
  fakes::RecordingOpener opener;
  // The dialog is made with new because it deletes itself once the mail has been started; on the
  // stack it would be destroyed twice.
  auto* dialog = new SupportDialog([](bool t) { return SupportMailUrl("support@tav.example", "3.230", t); },
                                   [&](const std::string& url) { return opener.OpenUrl(url); }, nullptr);
  dialog->show();
  SaveScreenshot(*dialog, "jxw_support");
  dialog->Tracking()->setChecked(true);
  // Taken before StartMail, since the plain pointer says nothing about whether the dialog still
  // exists.
  QPointer<SupportDialog> alive(dialog);
  dialog->StartMail();
  ASSERT_EQ(opener.opened.size(), 1u);
  // Spaces and the characters {?} in the subject must be percent-encoded, while the address stays
  // as it is.
  EXPECT_EQ(opener.opened[0], "mailto:support@tav.example?subject=JXW%20Support%20for%203.230%7B%3F%7D");
  // No event loop runs in this test, so the pending deletion is carried out by hand before the
  // pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

}  // namespace
}  // namespace jx::ide
