/*
 * Turns a panel of tick boxes, pin bands and minimum sizes into a SelectionFilter and shows the
 * parts that pass it in a table. Any change of a control leads to Changed, which runs Search while
 * the window is visible; showing the window runs it too. Search reads all controls afresh through
 * Filter, scans the database file and rebuilds the table from rows_. Table row and rows_ index
 * stay equal, which is how a double-click finds the record to edit.
 */
#include "devsmith/ds_selection_window.h"

#include <algorithm>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "devsmith/ds_numeric_edit_widget.h"
#include "devsmith/ds_qt_text.h"

namespace jx::devsmith {

namespace {

// One tick box as data. The name becomes the Qt object name, and Filter finds the box by it, so a
// name changed here must be changed there too.
struct BoxSpec {
  const char* name;
  const char* caption;
  bool ticked;
  bool enabled;
};
constexpr BoxSpec kFamilies[] = {{"sjxb", "JXB 12 Bit", true, true},
                                 {"sjxm", "JXM 14 Bit", true, true},
                                 {"sjxh", "JXH PIC18", true, true},
                                 {"sjxdsp", "JXDSP dsPIC", false, false},
                                 {"ssqt", "SQT", false, true}};
constexpr BoxSpec kFeatures[] = {{"SUART", "UART", false, true},     {"SEEPROM", "EEPROM", false, true},
                                 {"SADC", "A/D", false, true},       {"SSPI", "H/W SPI", false, true},
                                 {"SFLASH", "Flash", false, true},   {"sicd", "ICD Debug", false, true}};
constexpr BoxSpec kSkips[] = {{"snoabc", "Skip Revisions", true, true}, {"sobsolete", "Skip Obsolete", true, true}};
// The position is the button's id and is cast straight to IoBand, so the order must follow that
// enum: "8-14" is 2, as is k8To14.
constexpr const char* kBands[] = {"Any", "1-7", "8-14", "15-23", "24-34", "35 and up"};

}  // namespace

SelectionWindow::SelectionWindow(DevsmithContext& ctx, DevsmithForms& forms, QWidget* parent)
    : QDialog(parent), ctx_(ctx), forms_(forms) {
  setWindowTitle("Device Selection Tool");
  setObjectName("fdxsel");
  auto make_box = [&](const BoxSpec& s, QWidget* owner) {
    auto* box = new QCheckBox(s.caption, owner);
    box->setObjectName(s.name);
    // The starting state is set before the signal is connected, so building the window does not
    // call Changed.
    box->setChecked(s.ticked);
    box->setEnabled(s.enabled);
    connect(box, &QCheckBox::toggled, this, &SelectionWindow::Changed);
    boxes_.push_back(box);
    return box;
  };
  auto* families = new QGroupBox("Families", this);
  auto* fl = new QVBoxLayout(families);
  for (const BoxSpec& s : kFamilies) fl->addWidget(make_box(s, families));
  auto* io = new QGroupBox("I/O Pins", this);
  io->setObjectName("SIO");
  auto* il = new QVBoxLayout(io);
  bands_ = new QButtonGroup(this);
  for (int i = 0; i < 6; ++i) {
    auto* b = new QRadioButton(kBands[i], io);
    bands_->addButton(b, i);
    il->addWidget(b);
  }
  bands_->button(0)->setChecked(true);
  // idClicked reports clicks by the user only; a band set from code does not start a search.
  connect(bands_, &QButtonGroup::idClicked, this, &SelectionWindow::Changed);
  auto* features = new QGroupBox("Features", this);
  auto* ftl = new QGridLayout(features);
  int n = 0;
  for (const BoxSpec& s : kFeatures) {
    // Two boxes to a row: the third, n = 2, goes to row 1, column 0.
    ftl->addWidget(make_box(s, features), n / 2, n % 2);
    ++n;
  }
  min_ram_ = new NumericEdit(this);
  min_ram_->setObjectName("SRAM");
  min_rom_ = new NumericEdit(this);
  min_rom_->setObjectName("SROM");
  for (NumericEdit* e : {min_ram_, min_rom_}) {
    e->SetDecimals(0);
    e->SetValue(0);
    connect(e, &NumericEdit::ValueEdited, this, &SelectionWindow::Changed);
  }
  auto* sizes = new QGridLayout;
  sizes->addWidget(new QLabel("Minimum RAM:", this), 0, 0);
  sizes->addWidget(min_ram_, 0, 1);
  sizes->addWidget(new QLabel("Minimum ROM", this), 1, 0);
  sizes->addWidget(min_rom_, 1, 1);
  // The pointer difference is the index in kSkips, so the two boxes land in rows 2 and 3, below
  // the two size fields, each across both columns.
  for (const BoxSpec& s : kSkips) sizes->addWidget(make_box(s, this), 2 + (&s - kSkips), 0, 1, 2);

  table_ = new QTableWidget(0, 6, this);
  table_->setObjectName("Table");
  table_->setHorizontalHeaderLabels({"Device", "Family", "I/O", "ROM", "RAM", "Features"});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(20);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setColumnWidth(0, 110);
  table_->setColumnWidth(1, 50);
  table_->setColumnWidth(2, 40);
  table_->setColumnWidth(3, 60);
  table_->setColumnWidth(4, 50);
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    // The row number indexes rows_ directly, which holds as long as the table is not sorted apart
    // from it.
    if (row >= 0 && row < static_cast<int>(rows_.size())) forms_.EditDevice(rows_[row].record);
  });
  count_ = new QLabel(this);
  count_->setObjectName("selected");
  close_ = new QPushButton("Close", this);
  // A push button in a dialog is an auto-default button otherwise, and Enter in a size field could
  // then close the window.
  close_->setAutoDefault(false);
  connect(close_, &QPushButton::clicked, this, &QDialog::close);

  auto* filters = new QHBoxLayout;
  filters->addWidget(families);
  filters->addWidget(io);
  filters->addWidget(features);
  filters->addLayout(sizes);
  filters->addStretch(1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(count_);
  bottom->addStretch(1);
  bottom->addWidget(close_);
  auto* all = new QVBoxLayout(this);
  all->addLayout(filters);
  all->addWidget(table_, 1);
  all->addLayout(bottom);
  resize(900, 600);
}

QCheckBox* SelectionWindow::Box(const char* object_name) const {
  for (QCheckBox* b : boxes_)
    if (b->objectName() == object_name) return b;
  // Filter uses the result without a test, so every name it asks for must stand in one of the
  // tables above.
  return nullptr;
}

QRadioButton* SelectionWindow::Band(int band) const { return qobject_cast<QRadioButton*>(bands_->button(band)); }

SelectionFilter SelectionWindow::Filter() const {
  SelectionFilter f;
  auto on = [&](const char* name) { return Box(name)->isChecked(); };
  f.jxb = on("sjxb");
  f.jxm = on("sjxm");
  f.jxh = on("sjxh");
  // This box starts clear and disabled, so the user cannot bring dsPIC parts into the list.
  f.jxdsp = on("sjxdsp");
  f.sqt = on("ssqt");
  // checkedId is -1 when no button is checked; the max turns that into 0, the "Any" band.
  f.io = static_cast<IoBand>(std::max(0, bands_->checkedId()));
  f.uart = on("SUART");
  f.eeprom = on("SEEPROM");
  f.adc = on("SADC");
  f.spi = on("SSPI");
  f.flash = on("SFLASH");
  f.icd = on("sicd");
  // A minimum past any size a part can have lists no part (it was cast out of range).
  auto size = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 4294967295.0)); };
  // A negative entry becomes 0 and 5000000000 becomes 4294967295; a fraction is cut off.
  f.min_ram = size(min_ram_->Value());
  f.min_rom = size(min_rom_->Value());
  f.skip_revisions = on("snoabc");
  f.skip_obsolete = on("sobsolete");
  return f;
}

void SelectionWindow::Changed() {
  // A change made while the window is hidden needs no search, since showEvent runs one with the
  // controls as they then stand.
  if (isVisible()) Search();
}

void SelectionWindow::Search() {
  try {
    rows_ = RunSelection(ctx_.db.GetDeviceFileName(), Filter());
  } catch (const DeviceDbError&) {
    rows_.clear();  // a database that cannot be read lists nothing
  }
  // Fewer rows than before drops the surplus ones with their items; setItem below replaces the
  // rest, and the table owns and deletes its items.
  table_->setRowCount(static_cast<int>(rows_.size()));
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    const SelectionRow& row = rows_[r];
    const std::string cells[6] = {row.device, row.family, row.io, row.rom, row.ram, row.features};
    for (int c = 0; c < 6; ++c) {
      auto* item = new QTableWidgetItem(L1(cells[c]));
      // Columns 2 to 4 hold the pin, ROM and RAM numbers, lined up on the right.
      if (c >= 2 && c <= 4) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(r, c, item);
    }
  }
  count_->setText(L1(SelectedText(rows_.size())));
}

void SelectionWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Each showing searches again, so edits made to the database since the last one appear.
  Search();
}

// Escape, the Close button and the title bar's close all arrive here, as QDialog turns a close of
// a visible dialog into reject. With selector_only_ set, that also ends the application's event
// loop.
void SelectionWindow::reject() {
  QDialog::reject();
  if (selector_only_) QApplication::quit();
}

}  // namespace jx::devsmith
