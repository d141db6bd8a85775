// The tools' dialogs offscreen: each is bound to its logic, runs its tool and leaves a
// screenshot under the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/tools/qt/jxw_compare_dialog.h"
#include "ide/tools/qt/jxw_dasm_dialog.h"
#include "ide/tools/qt/jxw_format_dialog.h"

namespace jx::jxw {
namespace {

// Resizes the widget to its size hint before rendering it, so the picture shows the layout as it
// stands at the call. A failed save is only an EXPECT, so the calling test goes on; a second call
// with the same name overwrites the first picture.
void SaveScreenshot(QWidget& w, const std::string& name) {
  const std::string dir = std::string(JX_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  w.adjustSize();
  EXPECT_TRUE(w.grab().save(QString::fromStdString(dir + "/" + name + ".png")));
}

TEST(CompareDialogWidget, FileNamesDriveTheOptionsAndCompareWritesTheResult) {
  const std::string dir = jx::test::MakeTempDir("compare-dialog-qt");
  // Address and target both differ by 0100 between the two listings (0004 and 0104, 0020 and
  // 0120), so the GOTO lines can match only when those numbers are left out of the comparison.
  std::ofstream(dir + "/a.lst") << "TAV list\n0004:  GOTO   0020\n";
  std::ofstream(dir + "/b.lst") << "TAV list\n0104:  GOTO   0120\n";
  ide::ScriptedUi ui;
  CompareDialog d(ui, nullptr);
  d.show();
  EXPECT_EQ(d.windowTitle(), "Compare Files");
  EXPECT_TRUE(d.IgnoreBox()->isHidden());
  EXPECT_TRUE(d.IgnoreCase()->isChecked());
  // Real key events make the line edit emit textEdited as well as textChanged; setText would emit
  // only the latter. Once the name ends in .lst, Listing is checked and the ignore options appear.
  QTest::keyClicks(d.File1(), QString::fromStdString(dir + "/a.lst"));
  EXPECT_TRUE(d.Listing()->isChecked());
  EXPECT_FALSE(d.IgnoreBox()->isHidden());
  EXPECT_TRUE(d.Rom()->isChecked() && d.Ram()->isChecked() && d.Movlb()->isChecked());
  EXPECT_FALSE(d.Movlw()->isChecked());
  // Queued before the click, because click() runs the button's handler before it returns and the
  // file request takes its answer from here.
  ui.open_answers.push_back(ide::FileDialogAnswer{dir + "/b.lst", 1});
  d.findChild<QPushButton*>("Button2")->click();
  EXPECT_EQ(d.File2()->text().toStdString(), dir + "/b.lst");
  SaveScreenshot(d, "jxw_compare_files");
  d.CompareClicked();
  EXPECT_EQ(d.result(), kCompareRan);
  EXPECT_EQ(d.OutputName(), dir + "/compare.$$$");
  EXPECT_EQ(SplitLines(jx::test::ReadText(d.OutputName())).size(), 3u) << "the GOTO lines compare equal";
  EXPECT_TRUE(ui.asked.empty());
}

TEST(CompareDialogWidget, MissingFileSaysSoAndCancels) {
  ide::ScriptedUi ui;
  CompareDialog d(ui, nullptr);
  d.File1()->setText("/nonexistent/a.c");
  d.CompareClicked();
  EXPECT_EQ(d.result(), kCompareCancelled);
  // Fatal on purpose: asked[0] below must not be read from an empty list.
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text, "File not found");
}

TEST(FormatDialogWidget, OptionsAndTheBracesRule) {
  FormatOptions used;
  int runs = 0;
  // Made with new because the window deletes itself after use; on the stack it would be destroyed
  // twice. The QPointer turns null at that moment, which the last check relies on.
  auto* d = new FormatDialog(
      [&](const FormatOptions& o) {
        used = o;
        ++runs;
      },
      nullptr);
  QPointer<FormatDialog> alive(d);
  d->show();
  EXPECT_EQ(d->windowTitle(), "Format Source Code");
  EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(d->isModal());
  EXPECT_FALSE(d->Check("space_brace")->isEnabled());
  // setChecked works on a disabled box too, so the tick is stored but not counted. Enabling the
  // box through format_brace brings it into effect, which is why SpaceBraces is true in the
  // options handed over below.
  d->Check("space_brace")->setChecked(true);
  EXPECT_FALSE(d->Options().SpaceBraces) << "Braces counts only while enabled";
  d->Check("format_brace")->setChecked(true);
  EXPECT_TRUE(d->Check("space_brace")->isEnabled());
  d->Check("format_kw")->setChecked(false);
  d->Check("space_and")->setChecked(true);
  SaveScreenshot(*d, "jxw_format_source");
  d->findChild<QPushButton*>("BitBtn1")->click();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(used.KeywordsUpper);
  EXPECT_TRUE(used.TrailBrace && used.SpaceBraces && used.SpaceAndOr && used.BlankLines && used.SpaceOut);
  EXPECT_FALSE(used.SpaceIn || used.SplitLong);
  QApplication::processEvents();
  // processEvents alone does not carry out a deleteLater posted outside a running event loop;
  // asking for DeferredDelete events by type does.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull()) << "the window is made for each use";
}

TEST(DasmDialogWidget, WideCoresFixTheirChoicesAndDasmWritesTheListing) {
  const std::string dir = jx::test::MakeTempDir("dasm-dialog-qt");
  // An Intel HEX record: 02 data bytes at address 0000, type 00, data 05 28, checksum D1 (02+05+28
  // = 2F, negated). Low byte first, the word is 2805, the GOTO 0005 expected in the listing.
  std::ofstream(dir + "/p.hex") << ":020000000528D1\n:00000001FF\n";
  ide::ScriptedUi ui;
  int helps = 0;
  DasmDialog d(ui, [&helps] { ++helps; }, dir, nullptr);
  d.show();
  EXPECT_EQ(d.windowTitle(), "Disassembly Parameters");
  EXPECT_EQ(d.Output()->text().toStdString(), dir + "/asmoutput.c");
  EXPECT_TRUE(d.Radio("labelc")->isChecked());
  EXPECT_TRUE(d.Radio("numberc")->isChecked());
  for (const char* none : {"opcode12", "opcode14", "opcode16", "opcode24", "filehex", "filebin"})
    EXPECT_FALSE(d.Radio(none)->isChecked()) << none;
  d.Radio("opcode14")->click();
  d.Radio("labeladdr")->click();
  d.Radio("filehex")->click();
  d.Input()->setText(QString::fromStdString(dir + "/p.hex"));
  SaveScreenshot(d, "jxw_disassembly_parameters");
  d.DasmClicked();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(jx::test::ReadText(dir + "/asmoutput.c"), "0000: 2805  GOTO   0005\r\n");
  d.Radio("opcode16")->click();
  EXPECT_TRUE(d.Radio("filehex")->isChecked() && d.Radio("labeladdr")->isChecked() && d.Radio("numberc")->isChecked());
  EXPECT_FALSE(d.Radio("filebin")->isEnabled() || d.Radio("labelc")->isEnabled() || d.Radio("labelmc")->isEnabled() ||
               d.Radio("numbersimple")->isEnabled() || d.Radio("numberasm")->isEnabled());
  // Picking a narrower core does not lift what opcode16 disabled, so steps that need those buttons
  // must come before the opcode16 click.
  d.Radio("opcode12")->click();
  EXPECT_FALSE(d.Radio("filebin")->isEnabled()) << "they stay disabled";
  // BitBtn1 is the help button here, while in FormatDialog the same object name runs the callback.
  d.findChild<QPushButton*>("BitBtn1")->click();
  EXPECT_EQ(helps, 1);
}

TEST(DasmDialogWidget, AnUnreadableInputKeepsTheDialogOpen) {
  const std::string dir = jx::test::MakeTempDir("dasm-dialog-bad");
  ide::ScriptedUi ui;
  DasmDialog d(ui, nullptr, dir, nullptr);
  // A value that neither accept() nor reject() sets (1 and 0), so finding it unchanged proves the
  // dialog was not closed. A fresh dialog's result is already 0, the same as a rejected one.
  d.setResult(-1);
  d.Input()->setText(QString::fromStdString(dir + "/none.hex"));
  d.Radio("filehex")->click();
  d.DasmClicked();
  EXPECT_EQ(d.result(), -1);
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text, dir + "/none.hex: the file does not exist or is not a regular file");
  EXPECT_FALSE(std::filesystem::exists(dir + "/asmoutput.c"));
}

}  // namespace
}  // namespace jx::jxw
