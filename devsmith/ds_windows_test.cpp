// Devsmith's windows offscreen over a copy of the staged database: each is driven through its
// controls, saves exactly what was edited, and leaves a screenshot under the build folder.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <filesystem>

#include "devsmith/ds_device_list_widget.h"
#include "devsmith/ds_edit_device_dialog.h"
#include "devsmith/ds_grid_widget.h"
#include "devsmith/ds_icd_dialog.h"
#include "devsmith/ds_main_window.h"
#include "devsmith/ds_memory_dialog.h"
#include "devsmith/ds_numeric_edit_widget.h"
#include "devsmith/ds_selection_window.h"
#include "devsmith/ds_test_fixture.h"
#include "common/testsupport/jx_tools.h"
#include "common/testsupport/jx_writer_attacks.h"
#include "devicedb/jx_devdb_change.h"

namespace jx::devsmith {
namespace {

using test::DevsmithFixture;

void SaveScreenshot(QWidget& w, const std::string& name) {
  const std::string dir = std::string(JX_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  QApplication::processEvents();
  EXPECT_TRUE(w.grab().save(QString::fromStdString(dir + "/" + name + ".png"))) << name;
}

// Types TEXT into a line edit the way a user ends an entry (Return).
void TypeInto(QWidget* editor, const QString& text) {
  auto* edit = qobject_cast<QLineEdit*>(editor);
  ASSERT_TRUE(edit);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

// The device column of the selection tool's table, top to bottom.
std::vector<std::string> TableDevices(SelectionWindow& window) {
  std::vector<std::string> devices;
  for (int row = 0; row < window.Table()->rowCount(); ++row)
    devices.push_back(window.Table()->item(row, 0)->text().toStdString());
  return devices;
}

class WindowsTest : public DevsmithFixture {};

TEST_F(WindowsTest, MainWindowListsModesAndRunsItsButtons) {
  MainWindow window(ctx_, forms_, {});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), "Device Table Editor");
  DeviceListBox* list = window.ListBox();
  EXPECT_EQ(list->count(), 22);
  EXPECT_TRUE(window.ModeButton(0)->isChecked());
  list->setCurrentRow(3);
  SaveScreenshot(window, "devsmith_main_window");
  // Double-click and Edit open the entry.
  const std::string entry = list->item(3)->text().toStdString();
  const QPoint at = list->visualItemRect(list->item(3)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseClick(window.Button("Edit"), Qt::LeftButton);
  EXPECT_EQ(forms_.calls, (std::vector<std::string>{"device " + entry, "device " + entry}));
  QTest::mouseClick(window.Button("Select"), Qt::LeftButton);
  EXPECT_EQ(forms_.calls.back(), "selection");
  // Copy asks for the new name, stores the copy and opens it.
  ui_.text_answers.push_back(std::string("pic12f508x"));
  QTest::mouseClick(window.Button("Copy"), Qt::LeftButton);
  EXPECT_EQ(forms_.calls.back(), "device PIC12F508X");
  EXPECT_EQ(list->count(), 23);
  EXPECT_EQ(list->item(22)->text(), "PIC12F508X");
  TDeviceRecord copy;
  EXPECT_TRUE(db_.FindDevice("PIC12F508X", copy));
  original_ = Bytes();
  // The mode buttons refill the list.
  QTest::mouseClick(window.ModeButton(1), Qt::LeftButton);
  EXPECT_EQ(list->count(), 5);
  EXPECT_EQ(list->item(0)->text(), "ICDA 16F 8K");
  QTest::mouseClick(window.ModeButton(2), Qt::LeftButton);
  ASSERT_EQ(list->count(), 1);
  // Delete asks first, then takes the entry out.
  list->setCurrentRow(0);
  ui_.box_answers.push_back(BoxAnswer::kYes);
  QTest::mouseClick(window.Button("Delete"), Qt::LeftButton);
  EXPECT_EQ(ui_.asked.back().text, "Delete 24LC256?");
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(BlockOf(Bytes(), "@UNUSED"), BlockOf(original_, "24LC256"));
}

// Another program changes the database while the window is open (the staged devdb adds a part as
// a copy of PIC16F84A): the window lists it when the user comes back to it and before each
// command, so Copy to that name is refused while the list shows the part (it was not listed, even
// after the window's own save). A save that fails on a full disk names the database, not the
// private copy it writes (/proc/self/fd/...).
TEST_F(WindowsTest, APartAnotherProgramAddsIsListedAndAFullDiskNamesTheDatabase) {
  MainWindow window(ctx_, forms_, {});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  DeviceListBox* list = window.ListBox();
  ASSERT_EQ(list->count(), 22);
  const std::string devdb = std::string(JX_STAGE_DIR) + "/utils/devdb", text = dir_ + "/part.txt";
  // The other program adds NAME.
  auto add_elsewhere = [&](const std::string& name) {
    ASSERT_TRUE(jx::test::RunTool({devdb, "-f", path_, "export", "-o", text, "PIC16F84A"}, dir_ + "/devdb.log").ok);
    std::string part = jx::test::ReadText(text);
    part.replace(part.find("Device = PIC16F84A"), 18, "Device = " + name);
    ASSERT_TRUE(WriteFileAtomic(text, part));
    const jx::test::ToolRun run = jx::test::RunTool({devdb, "-f", path_, "import", text}, dir_ + "/devdb.log");
    ASSERT_TRUE(run.ok) << run.output;
  };
  auto listed = [&](const std::string& name) {
    return !list->findItems(QString::fromStdString(name), Qt::MatchExactly).isEmpty();
  };

  // Coming back to the window.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  ASSERT_NO_FATAL_FAILURE(add_elsewhere("PIC16F84B"));
  EXPECT_FALSE(listed("PIC16F84B"));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_TRUE(listed("PIC16F84B"));
  EXPECT_EQ(list->count(), 23);

  // A command: Copy to a name another program has just taken.
  ASSERT_NO_FATAL_FAILURE(add_elsewhere("PIC16F84C"));
  list->setCurrentRow(3);
  const std::string third = list->item(3)->text().toStdString();
  ui_.text_answers.push_back(std::string("pic16f84c"));
  QTest::mouseClick(window.Button("Copy"), Qt::LeftButton);
  EXPECT_NE(ui_.Messages().find("That device is already defined."), std::string::npos) << ui_.Messages();
  EXPECT_TRUE(listed("PIC16F84C"));
  // Edit opens the entry that was selected, wherever the new list puts it.
  ASSERT_NO_FATAL_FAILURE(add_elsewhere("PIC16F84D"));
  list->setCurrentRow(3);
  forms_.calls.clear();
  QTest::mouseClick(window.Button("Edit"), Qt::LeftButton);
  EXPECT_EQ(forms_.calls, std::vector<std::string>{"device " + third});
  EXPECT_TRUE(listed("PIC16F84D"));
  EXPECT_EQ(list->count(), 25);

  // The window's own save: what is listed is the database.
  ui_.text_answers.push_back(std::string("pic16f84e"));
  QTest::mouseClick(window.Button("Copy"), Qt::LeftButton);
  EXPECT_TRUE(listed("PIC16F84E"));
  std::vector<std::string> names;
  ctx_.db.ForEachDevice([&](const TDeviceRecord& r) { names.push_back(r.Name()); return true; }, kMicrocontrollerFamilies);
  std::vector<std::string> shown;
  for (int row = 0; row < list->count(); ++row) shown.push_back(list->item(row)->text().toStdString());
  std::sort(names.begin(), names.end());
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, names);

  // Copy and Delete on a full disk.
  const std::string before = Bytes();
  for (const char* command : {"Copy", "Delete"}) {
    SCOPED_TRACE(command);
    const jx::test::WriteOutcome outcome = jx::test::RunUnderFault(jx::test::WriteFault::kFullDisk, [&] {
      ui_.asked.clear();
      ui_.text_answers.push_back(std::string("pic16f84f"));
      ui_.box_answers.push_back(BoxAnswer::kYes);
      list->setCurrentRow(0);
      QTest::mouseClick(window.Button(command), Qt::LeftButton);
      return jx::test::WriteOutcome{true, false, ui_.Messages()};
    });
    EXPECT_NE(outcome.said.find("Cannot write " + path_ + ": File too large"), std::string::npos) << outcome.said;
    EXPECT_EQ(outcome.said.find("/proc/"), std::string::npos) << outcome.said;
  }
  EXPECT_EQ(Bytes(), before);
}

TEST_F(WindowsTest, EditDeviceSavesAGridFieldAndAFuseCell) {
  EditDeviceDialog dialog(ctx_);
  dialog.Form().SetIcdChoiceText("none|16F 8K|18F 32K|18F USB|18F 64K|18F 128K");
  ASSERT_TRUE(dialog.Open("PIC18F452"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "Edit Device");
  EXPECT_EQ(dialog.NameLabel()->text(), "PIC18F452");
  EXPECT_TRUE(dialog.OpcodeButton(3)->isChecked());
  EXPECT_FALSE(dialog.OpcodeButton(5)->isVisible());
  EXPECT_TRUE(dialog.BankTable()->isVisible());
  EXPECT_FALSE(dialog.RamTable()->isVisible());
  EXPECT_EQ(dialog.FuseTable()->rowCount(), 130);
  EXPECT_EQ(dialog.FuseTable()->horizontalHeaderItem(0)->text(), "#FUSES id");
  EXPECT_EQ(dialog.PortEdit(0)->text(), "01111111");
  EXPECT_EQ(qobject_cast<QComboBox*>(dialog.Grid()->Editor("ICD"))->currentText(), "18F 32K");
  SaveScreenshot(dialog, "devsmith_edit_device");

  TypeInto(dialog.Grid()->Editor("DIP Pins"), "44");
  // A number past what the field can hold is taken as the end of its range at once: the cell
  // shows what will be saved, and a message says so.
  TypeInto(dialog.Grid()->Editor("C Scratch RAM"), "300");
  EXPECT_NE(ui_.Messages().find("C Scratch RAM must be 0 to FF (hexadecimal): 300 is taken as FF."), std::string::npos)
      << ui_.Messages();
  EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.Grid()->Editor("C Scratch RAM"))->text(), "FF");
  // Text that is no number is refused and the value shown again.
  TypeInto(dialog.Grid()->Editor("DIP Pins"), "forty");
  EXPECT_NE(ui_.Messages().find("\"forty\" is not a number"), std::string::npos) << ui_.Messages();
  EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.Grid()->Editor("DIP Pins"))->text(), "44");
  // The first fuse's mask: one digit typed into its cell.
  QTableWidgetItem* value = dialog.FuseTable()->item(0, 2);
  const uint16_t old_value = dialog.Form().Fuse(0).value;
  const uint16_t new_value = static_cast<uint16_t>(old_value ^ (dialog.Form().Fuse(0).mask & (0u - dialog.Form().Fuse(0).mask)));
  value->setText(QString("%1").arg(new_value, 4, 16, QChar('0')).toUpper());
  QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << ui_.Messages();
  EXPECT_EQ(dialog.SavedName(), "PIC18F452");
  const std::set<int> changed = ChangedOffsets("PIC18F452", original_);
  for (int off : changed)
    EXPECT_TRUE(off == 915 || off == 531 || off == 617 || off == 618 || (off >= 967 && off < 975)) << "byte " << off;
  EXPECT_TRUE(changed.count(915));
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("PIC18F452", rec));
  EXPECT_EQ(rec.U8(devrec::kDipPins), 44);
  EXPECT_EQ(rec.U8(531), 0xFF);
  EXPECT_EQ(GetFuseValue(rec, 1), new_value);
}

// A number typed past the field's range and Save pressed at once: the cell shows the end of the
// range, a message says so, and that is what is saved.
TEST_F(WindowsTest, EditDeviceSavesTheClampedNumberItShows) {
  EditDeviceDialog dialog(ctx_);
  ASSERT_TRUE(dialog.Open("PIC16F877A"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* stack = qobject_cast<QLineEdit*>(dialog.Grid()->Editor("Stack"));
  ASSERT_TRUE(stack);
  stack->setFocus();
  stack->selectAll();
  QTest::keyClicks(stack, "150");
  QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
  EXPECT_EQ(stack->text(), "128");
  EXPECT_NE(ui_.Messages().find("Stack must be 0 to 128: 150 is taken as 128."), std::string::npos) << ui_.Messages();
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << ui_.Messages();
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("PIC16F877A", rec));
  EXPECT_EQ(rec.U8(830), 128);
}

// A name in fuse slot 81 of a PIC18 record: refused, naming the slot, while it has no mask (the
// record could not keep it); with a mask it gives the record its second block, and the records
// after it move one block on.
TEST_F(WindowsTest, EditDeviceGrowsAPic18RecordForASlot81NameItCanKeep) {
  TDeviceRecord before;
  ASSERT_TRUE(db_.FindDevice("PIC18F452", before));
  ASSERT_FALSE(before.HasSecondBlock());
  const int block = BlockOf(original_, "PIC18F452");
  ASSERT_GE(block, 0);
  std::string next;  // the record in the block after it
  {
    const size_t at = static_cast<size_t>(block + 1) * 1024 + 512;
    ASSERT_LT(at, original_.size());
    next = original_.substr(at + 1, static_cast<uint8_t>(original_[at]));
  }
  EditDeviceDialog dialog(ctx_);
  ASSERT_TRUE(dialog.Open("PIC18F452"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTableWidget* fuses = dialog.FuseTable();
  ASSERT_EQ(fuses->rowCount(), 130);
  fuses->item(80, 0)->setText("EXTRA");
  QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(ui_.Messages().find("fuse slot 81 (\"EXTRA\") has no mask"), std::string::npos) << ui_.Messages();
  EXPECT_EQ(Bytes(), original_);
  SaveScreenshot(dialog, "devsmith_edit_device_slot_81");

  // Every slot up to 80 named (readers stop at the first without a name), slot 81 with a mask.
  for (int row = 0; row < 80; ++row) {
    if (!dialog.Form().Fuse(row).name.empty()) continue;
    fuses->item(row, 0)->setText(QString("F%1").arg(row + 1));
    fuses->item(row, 1)->setText("0001");
  }
  fuses->item(80, 1)->setText("0002");
  QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << ui_.Messages();
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("PIC18F452", rec));
  EXPECT_TRUE(rec.HasSecondBlock());
  EXPECT_EQ(db_.GetNameTableEntry(GetFuseNameIndex(rec, 81)), "EXTRA");
  EXPECT_EQ(GetFuseMask(rec, 81), 2);
  EXPECT_EQ(BlockOf(Bytes(), "PIC18F452"), block);
  EXPECT_EQ(BlockOf(Bytes(), next), block + 2);
}

// What the form shows of a part never changed since the database was made: no date, the
// errata that have a meaning (a placeholder bit only when the record has it set), every grid
// caption whole; and an edit of one field keeps the data sheet's name.
TEST_F(WindowsTest, EditDeviceShowsOnlyWhatMeansSomething) {
  // The placeholder erratum 20 set in the record: offered, so it can be cleared.
  {
    DeviceDbChange change(db_);
    TDeviceRecord rec;
    ASSERT_TRUE(db_.FindDevice("PIC16F877A", rec));
    ASSERT_EQ(rec.F64(devrec::kLastChanged), 0.0);
    rec.SetBit(devrec::kErrata, 20, true);
    db_.RewriteDeviceRecord(rec);
    change.Commit();
  }
  EditDeviceDialog dialog(ctx_);
  ASSERT_TRUE(dialog.Open("PIC16F877A"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.findChild<QLabel*>("lchanged")->text(), "");
  auto* errata = dialog.findChild<QListWidget*>("errata");
  ASSERT_NE(errata, nullptr);
  std::vector<std::string> offered;
  for (int row = 0; row < errata->count(); ++row)
    if (!errata->isRowHidden(row)) offered.push_back(errata->item(row)->text().toStdString());
  EXPECT_EQ(offered, (std::vector<std::string>{"BRGH can not be 1", "Don't RMW on TRISC", "Don't use I2C",
                                               "Set CKP when disable SSP", "IBF error", "Don't use RETURN",
                                               "Ext T1 set TRISC0", "Skip 800-807", "Don't use LFSR",
                                               "Don't do BSR 15", "NOP after GIE=0", "FFFF after TBLRD",
                                               "FFFF after transfer", "e20"}));
  // Each caption fits the cell Qt lays out for it, inside the margins the item draws its text in.
  InspectorGridWidget* grid = dialog.Grid();
  const QFontMetrics metrics = grid->fontMetrics();
  const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
  for (QTreeWidgetItemIterator it(grid); *it; ++it) {
    if ((*it)->childCount() > 0) continue;  // a category row spans both columns
    const QRect cell = grid->visualRect(grid->indexFromItem(*it, 0));
    EXPECT_LE(metrics.horizontalAdvance((*it)->text(0)) + 2 * margin, cell.width()) << (*it)->text(0).toStdString();
  }
  SaveScreenshot(dialog, "devsmith_edit_device_14bit");
  TypeInto(grid->Editor("Stack"), "9");
  QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
  ASSERT_EQ(dialog.result(), QDialog::Accepted) << ui_.Messages();
  ASSERT_TRUE(dialog.Open("PIC16F877A"));
  EXPECT_EQ(qobject_cast<QLineEdit*>(grid->Editor("Data Sheet PDF"))->text(), "39582b.pdf");
  EXPECT_EQ(qobject_cast<QLineEdit*>(grid->Editor("Stack"))->text(), "9");
  EXPECT_NE(dialog.findChild<QLabel*>("lchanged")->text(), "");
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("PIC16F877A", rec));
  EXPECT_EQ(rec.Str(devrec::kDataSheet, devrec::kDataSheetMax), "39582b");
  EXPECT_TRUE(rec.Bit(devrec::kErrata, 20));
}

// The last-changed time a save stamps shows its minute as the clock read it: the seconds are
// cut, never rounded into the next minute, hour or day.
TEST_F(WindowsTest, EditDeviceShowsTheLastChangedMinuteCut) {
  const struct {
    double saved;
    const char* shown;
  } cases[] = {
      {DateTimeFromCivil(2024, 12, 14, 7, 59, 50), "14-Dec-24 07:59"},
      {DateTimeFromCivil(2024, 12, 31, 23, 59, 30), "31-Dec-24 23:59"},
      {DateTimeFromCivil(2024, 2, 29, 23, 59, 59), "29-Feb-24 23:59"},
      {DateTimeFromCivil(2024, 12, 14, 18, 0, 0), "14-Dec-24 18:00"},
      {DateTimeFromCivil(2024, 12, 14, 9, 5, 1), "14-Dec-24 09:05"},
  };
  EditDeviceDialog dialog(ctx_);
  int stack = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    now_ = c.saved;
    ASSERT_TRUE(dialog.Open("PIC16F877A"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A change, so the save stamps the record.
    TypeInto(dialog.Grid()->Editor("Stack"), QString::number(++stack));
    QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << ui_.Messages();
    ASSERT_TRUE(dialog.Open("PIC16F877A"));
    EXPECT_EQ(dialog.findChild<QLabel*>("lchanged")->text().toStdString(), c.shown);
    dialog.hide();
  }
}

TEST_F(WindowsTest, EditDeviceLayoutFollowsTheOpcodeButtonsAndQuitWritesNothing) {
  EditDeviceDialog dialog(ctx_);
  ASSERT_TRUE(dialog.Open("PIC16F877A"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(dialog.RamTable()->isVisible());
  EXPECT_EQ(dialog.FuseTable()->rowCount(), 50);
  // The scratch area is coloured in the RAM map.
  const int scratch = 0x77;
  EXPECT_EQ(dialog.RamTable()->item(scratch / 16, scratch % 16)->background().color(), QColor(Qt::red));
  EXPECT_EQ(dialog.RamTable()->item((scratch + 2) / 16, (scratch + 2) % 16)->background().color(), QColor(Qt::yellow));
  EXPECT_FALSE(dialog.Interrupts()->item(0)->text().isEmpty());
  QTest::mouseClick(dialog.OpcodeButton(3), Qt::LeftButton);
  EXPECT_FALSE(dialog.RamTable()->isVisible());
  EXPECT_TRUE(dialog.BankTable()->isVisible());
  EXPECT_EQ(dialog.FuseTable()->rowCount(), 130);
  dialog.Obsolete()->setChecked(true);
  QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(Bytes(), original_);
}

TEST_F(WindowsTest, IcdInformationSavesAnEditedField) {
  IcdStyleDialog dialog(ctx_);
  ASSERT_TRUE(dialog.Open("@ICDB 18F 32K"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "ICD Information ");
  EXPECT_EQ(dialog.NameEdit()->text(), "ICDB 18F 32K");
  EXPECT_GT(dialog.Chips()->count(), 0);
  EXPECT_EQ(dialog.findChild<QLabel*>("lbw1")->text(), "B");
  EXPECT_EQ(dialog.ForcedFuses()->text().toStdString(), dialog.Form().forced_fuses);
  SaveScreenshot(dialog, "devsmith_icd_information");
  TypeInto(dialog.FieldEdit(IcdStyleForm::Field::kW), "FE9");
  // Clicking "Size:" fills the executive up to the next 1 K boundary.
  QTest::mouseClick(dialog.SizeLabel(), Qt::LeftButton);
  EXPECT_EQ(dialog.FieldEdit(IcdStyleForm::Field::kSize)->text(), "0240");
  dialog.ClickOk();
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << ui_.Messages();
  EXPECT_EQ(dialog.SavedName(), "ICDB 18F 32K");
  const std::set<int> changed = ChangedOffsets("@ICDB 18F 32K", original_);
  for (int off : changed) EXPECT_TRUE(off == 606 || (off >= 878 && off < 886)) << "byte " << off;
  TIcdStyleRecord rec;
  ASSERT_TRUE(db_.FindIcdStyle(2, rec));
  EXPECT_EQ(rec.WRegister(), 0xFE9);
}

TEST_F(WindowsTest, MemoryDeviceSavesAnEditedField) {
  MemoryDeviceDialog dialog(ctx_);
  ASSERT_TRUE(dialog.Open("24LC256"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "Memory Device");
  SaveScreenshot(dialog, "devsmith_memory_device");
  TypeInto(dialog.Grid()->Editor("DIP Pins"), "14");
  dialog.ClickOk();
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << ui_.Messages();
  const std::set<int> changed = ChangedOffsets("24LC256", original_);
  for (int off : changed) EXPECT_TRUE(off == 915 || off == 826) << "byte " << off;
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("24LC256", rec));
  EXPECT_EQ(rec.U8(devrec::kDipPins), 14);
}

TEST_F(WindowsTest, SelectionToolFiltersAndOpensARow) {
  SelectionWindow window(ctx_, forms_);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), "Device Selection Tool");
  EXPECT_EQ(window.Count()->text(), "18 Selected");
  EXPECT_FALSE(window.Box("sjxdsp")->isEnabled());
  SaveScreenshot(window, "devsmith_selection_tool");
  // The expected rows were read by hand from the device data (devicedb/data): the parts with a
  // UART, those of them whose port masks give 35 or more I/O pins, and of those the ones with
  // at least 32768 program words; the data sheets agree. Each part is listed once, under the
  // name of a record the database has (the data holds only the A revisions of these four).
  window.Box("SUART")->setChecked(true);
  EXPECT_EQ(TableDevices(window),
            (std::vector<std::string>{"PIC16F628A", "PIC16F876A", "PIC16F877A", "PIC16F887", "PIC16F917",
                                      "PIC18F2550", "PIC18F452", "PIC18F4520", "PIC18F4550", "PIC18F4620",
                                      "PIC18F8722"}));
  QTest::mouseClick(window.Band(5), Qt::LeftButton);
  EXPECT_EQ(TableDevices(window),
            (std::vector<std::string>{"PIC16F887", "PIC16F917", "PIC18F4520", "PIC18F4620", "PIC18F8722"}));
  // "Minimum ROM" typed into its numeric field.
  window.MinRom()->setFocus();
  window.MinRom()->selectAll();
  QTest::keyClicks(window.MinRom(), "32768");
  EXPECT_EQ(window.MinRom()->text(), "32768");
  ASSERT_EQ(TableDevices(window), (std::vector<std::string>{"PIC18F4620", "PIC18F8722"}));
  emit window.Table()->cellDoubleClicked(0, 0);
  EXPECT_EQ(forms_.calls.back(), "device PIC18F4620");
}

TEST_F(WindowsTest, NumericEditKeepsItsFormatUnderKeys) {
  NumericEdit edit;
  edit.show();
  edit.setFocus();
  edit.setCursorPosition(0);
  QTest::keyClicks(&edit, "5.2");
  EXPECT_EQ(edit.text(), "5.20");
  EXPECT_EQ(edit.Value(), 5.2);
  edit.setCursorPosition(0);
  QTest::keyClicks(&edit, "--");
  EXPECT_EQ(edit.text(), "5.20");
  edit.Model().SetRange(0, 3);
  bool invalid = false;
  QObject::connect(&edit, &NumericEdit::InvalidEntry, [&] { invalid = true; });
  QLineEdit other;
  other.show();
  edit.activateWindow();
  edit.setFocus();
  other.setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(invalid);
}

}  // namespace
}  // namespace jx::devsmith

namespace jx::devsmith {
namespace {

// Every number field of a grid typed past its range is taken as the end of the range, the cell
// shows it and a message says so, and every text field typed longer than it takes is refused
// with a message and keeps its text (the edit's own limit cut it without a word). Program
// (words) 99999999999 is stored as 16777215 with its message.
void ExpectGridLimitsSaid(InspectorGridWidget& widget, const InspectorGrid& grid, ScriptedDevsmithUi& ui) {
  int numbers = 0, texts = 0;
  for (const GridItem& item : grid.Items()) {
    SCOPED_TRACE(item.caption);
    auto* edit = qobject_cast<QLineEdit*>(widget.Editor(item.caption));
    if (item.kind == GridItemKind::kInteger) {
      ASSERT_TRUE(edit);
      const std::string typed = item.hex ? "FFFFFFFFFF" : "99999999999";
      ui.asked.clear();
      TypeInto(edit, QString::fromStdString(typed));
      const std::string max = item.hex ? QString::number(item.max, 16).toUpper().toStdString() : std::to_string(item.max);
      ASSERT_EQ(ui.asked.size(), 1u);
      EXPECT_EQ(ui.asked[0].text, item.caption + " must be " + grid.RangeText(grid.Find(item.caption)) + ": " + typed +
                                      " is taken as " + max + ".");
      EXPECT_EQ(edit->text().toStdString(), max);
      ++numbers;
    } else if (item.kind == GridItemKind::kText) {
      ASSERT_TRUE(edit);
      const QString before = edit->text();
      ui.asked.clear();
      TypeInto(edit, QString(item.max_length + 5, 'x'));
      ASSERT_EQ(ui.asked.size(), 1u);
      EXPECT_EQ(ui.asked[0].text,
                item.caption + " takes at most " + std::to_string(item.max_length) + " characters.");
      EXPECT_EQ(edit->text(), before);
      ++texts;
    }
  }
  EXPECT_GE(numbers, 4);
  EXPECT_EQ(texts, 2);
}

TEST_F(WindowsTest, EveryGridFieldPastItsLimitIsSaid) {
  for (const char* part : {"PIC16F877A", "PIC18F452"}) {
    SCOPED_TRACE(part);
    EditDeviceDialog dialog(ctx_);
    ASSERT_TRUE(dialog.Open(part));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ExpectGridLimitsSaid(*dialog.Grid(), dialog.Form().Grid(), ui_);
    // What the cells show is what is saved.
    dialog.ClickSave();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << ui_.Messages();
    TDeviceRecord rec;
    ASSERT_TRUE(db_.FindDevice(part, rec));
    EXPECT_EQ(rec.ProgramWords(), 16777215u);
    EXPECT_EQ(rec.U8(devrec::kDipPins), 99);
  }
  MemoryDeviceDialog memory(ctx_);
  ASSERT_TRUE(memory.Open("24LC256"));
  memory.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&memory));
  ExpectGridLimitsSaid(*memory.Grid(), memory.Form().Grid(), ui_);
  memory.ClickOk();
  EXPECT_EQ(memory.result(), QDialog::Accepted) << ui_.Messages();
  TDeviceRecord rec;
  ASSERT_TRUE(db_.FindDevice("24LC256", rec));
  EXPECT_EQ(rec.ProgramWords(), 16777215u);
}

// The table cells and fields with a fixed number of digits or characters: a longer entry is
// refused with a message naming what the field takes, and keeps its value (the ICD fields' and
// the ports' own limits cut a pasted text without a word).
TEST_F(WindowsTest, EveryTableCellAndFieldPastItsLimitIsRefusedWithAMessage) {
  EditDeviceDialog device(ctx_);
  ASSERT_TRUE(device.Open("PIC16F877A"));
  device.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&device));
  const struct {
    QTableWidget* table;
    int row, column;
    const char* typed;
    const char* says;
  } cells[] = {
      {device.FuseTable(), 0, 0, "SIXTEEN_CHARS_XX", "Fuse slot 1: a #FUSES id has at most 15 characters."},
      {device.FuseTable(), 0, 1, "1FFFF", "Fuse slot 1: \"1FFFF\" is not a hexadecimal number of up to 4 digits."},
      {device.FuseTable(), 0, 2, "1FFFF", "Fuse slot 1: \"1FFFF\" is not a hexadecimal number of up to 4 digits."},
      {device.FuseTable(), 0, 3, "12345678901", "Fuse slot 1: the configuration word \"12345678901\" is not a number."},
      {device.RamTable(), 0, 0, "1FF", "RAM 000: \"1FF\" is not a hexadecimal number of up to 2 digits."},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(c.typed);
    const QString before = c.table->item(c.row, c.column)->text();
    ui_.asked.clear();
    c.table->item(c.row, c.column)->setText(c.typed);
    ASSERT_EQ(ui_.asked.size(), 1u);
    EXPECT_EQ(ui_.asked[0].text, c.says);
    EXPECT_EQ(c.table->item(c.row, c.column)->text(), before);
  }
  ui_.asked.clear();
  TypeInto(device.PortEdit(0), "111111111");
  ASSERT_EQ(ui_.asked.size(), 1u);
  EXPECT_EQ(ui_.asked[0].text, "Port A takes eight digits 0 or 1 (bit 7 first).");
  EXPECT_EQ(device.PortEdit(0)->text().size(), 8);

  IcdStyleDialog icd(ctx_);
  ASSERT_TRUE(icd.Open("@ICDB 18F 32K"));
  icd.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&icd));
  const struct {
    IcdStyleForm::Field field;
    const char* typed;
    const char* says;
  } fields[] = {
      {IcdStyleForm::Field::kStart, "1234567", "Start Address takes a hexadecimal number of up to 6 digits."},
      {IcdStyleForm::Field::kSize, "12345", "Size takes a hexadecimal number of up to 4 digits."},
      {IcdStyleForm::Field::kRomStart, "123456789", "ROM Start takes a hexadecimal number of up to 8 digits."},
      {IcdStyleForm::Field::kRomEnd, "123456789", "ROM End takes a hexadecimal number of up to 8 digits."},
      {IcdStyleForm::Field::kW, "12345", "W takes a hexadecimal number of up to 4 digits."},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.typed);
    QLineEdit* edit = icd.FieldEdit(f.field);
    const QString before = edit->text();
    ui_.asked.clear();
    TypeInto(edit, f.typed);
    ASSERT_EQ(ui_.asked.size(), 1u);
    EXPECT_EQ(ui_.asked[0].text, f.says);
    EXPECT_EQ(edit->text(), before);
  }
  const struct {
    QTableWidget* table;
    int column;
    const char* typed;
    const char* says;
  } icd_cells[] = {
      {icd.RamTable(), 0, "12345", "RAM takes a hexadecimal address of up to 4 digits (FFFF: none)."},
      {icd.ReadTable(), 0, "12345", "Start takes a hexadecimal address of up to 4 digits."},
      {icd.ReadTable(), 1, "123", "Len takes a hexadecimal count of up to 2 digits."},
  };
  for (const auto& c : icd_cells) {
    SCOPED_TRACE(c.typed);
    const QString before = c.table->item(0, c.column)->text();
    ui_.asked.clear();
    c.table->item(0, c.column)->setText(c.typed);
    ASSERT_EQ(ui_.asked.size(), 1u);
    EXPECT_EQ(ui_.asked[0].text, c.says);
    EXPECT_EQ(c.table->item(0, c.column)->text(), before);
  }
}

// A name longer than a record name holds is cut to its 15 characters, and a message says so (a
// 5,000-character name was cut without a word): a copied part or memory device, a copied style
// (14 after its '@'), a style renamed in its form; forced fuses past the 20 the record holds are
// named as left out.
TEST_F(WindowsTest, ANameCutToItsFieldIsSaid) {
  const std::string long_name(5000, 'Q');
  MainList list(ctx_, forms_, {});
  list.Start();
  int pic = -1;
  for (size_t i = 0; i < list.Entries().size(); ++i)
    if (list.Entries()[i] == "PIC16F877A") pic = static_cast<int>(i);
  ASSERT_GE(pic, 0);
  ui_.text_answers.push_back(long_name);
  list.Copy(pic);
  EXPECT_NE(ui_.Messages().find("A device name has at most 15 characters: the 5000 typed are taken as QQQQQQQQQQQQQQQ."),
            std::string::npos)
      << ui_.Messages();
  TDeviceRecord rec;
  EXPECT_TRUE(db_.FindDevice("QQQQQQQQQQQQQQQ", rec));
  list.SetMode(MainList::kIcdStyles);
  ui_.asked.clear();
  ui_.text_answers.push_back("Z" + long_name);
  list.Copy(0);
  EXPECT_NE(ui_.Messages().find("A debugger style's name has at most 14 characters: the 5004 typed are taken as "
                                "ICDZQQQQQQQQQQ."),
            std::string::npos)
      << ui_.Messages();

  IcdStyleDialog icd(ctx_);
  ASSERT_TRUE(icd.Open("@ICDB 18F 32K"));
  icd.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&icd));
  icd.NameEdit()->setText(QString::fromStdString("ICDB " + long_name));
  EXPECT_EQ(icd.NameEdit()->text().size(), 5005);
  std::string forced;
  for (int i = 0; i < 21; ++i) forced += (i ? ", " : "") + std::string(i % 2 ? "DEBUG" : "NODEBUG");
  icd.ForcedFuses()->setText(QString::fromStdString(forced + ", WDT"));
  ui_.asked.clear();
  icd.ClickOk();
  EXPECT_EQ(icd.result(), QDialog::Accepted) << ui_.Messages();
  EXPECT_NE(ui_.Messages().find("A debugger style's name has at most 14 characters: the 5005 typed are taken as "
                                "ICDB QQQQQQQQQ."),
            std::string::npos)
      << ui_.Messages();
  EXPECT_NE(ui_.Messages().find("Forced Fuses holds at most 20 names: NODEBUG, WDT is left out."), std::string::npos)
      << ui_.Messages();
  EXPECT_EQ(icd.SavedName(), "ICDB QQQQQQQQQ");
}

// The fuse-name table full: the refusal says once that nothing was saved.
TEST_F(WindowsTest, AFullFuseNameTableIsSaidOnce) {
  for (int i = 0; db_.NameTableHasRoomFor({"FILLER_" + std::to_string(i)}); ++i) {
    ASSERT_LT(i, 100000);
    db_.AddNameTableEntry("FILLER_" + std::to_string(i));
  }
  EditDeviceDialog dialog(ctx_);
  ASSERT_TRUE(dialog.Open("PIC16F877A"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  int row = 0;
  while (row < dialog.FuseTable()->rowCount() && !dialog.FuseTable()->item(row, 0)->text().isEmpty()) ++row;
  ASSERT_LT(row, dialog.FuseTable()->rowCount());
  dialog.FuseTable()->item(row, 0)->setText("BRANDNEW");
  dialog.FuseTable()->item(row, 1)->setText("0001");
  const std::string before = Bytes();
  ui_.asked.clear();
  dialog.ClickSave();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(ui_.asked.size(), 1u) << ui_.Messages();
  EXPECT_EQ(ui_.asked[0].text, "Nothing was saved: The fuse-name table has no room for the new fuse names");
  EXPECT_EQ(Bytes(), before);
}

// A minimum size past anything a part can have lists no part (the value was cast out of range).
TEST_F(WindowsTest, ASelectionMinimumPastEveryPartListsNone) {
  SelectionWindow window(ctx_, forms_);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_GT(window.Table()->rowCount(), 0);
  auto* rom = window.findChild<NumericEdit*>("SROM");
  ASSERT_NE(rom, nullptr);
  rom->setFocus();
  QTest::keyClicks(rom, "99999999999");
  EXPECT_EQ(window.Table()->rowCount(), 0);
}

}  // namespace
}  // namespace jx::devsmith
