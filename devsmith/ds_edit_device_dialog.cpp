/*
 * Puts the controls of the Edit Device window over an EditDeviceForm, which holds the values and
 * decides what is accepted. The constructor builds and connects the controls; Open then loads a
 * record and Fill copies it from the form to the screen. In the other direction, signal handlers
 * pass each user edit to the form at once. Because filling a control raises the same signals as
 * typing, filling_ is set while the program writes, and the handlers that could mistake this for
 * input return early. Saving ends open edits, lets the form write the record and closes the dialog
 * only on success.
 */
#include "devsmith/ds_edit_device_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "devsmith/ds_grid_widget.h"
#include "devicedb/jx_devfields.h"
#include "devsmith/ds_qt_text.h"

namespace jx::devsmith {

namespace {

// Row height is fixed at 18 pixels, so the user cannot drag rows taller. The parent owns the
// returned table.
QTableWidget* MakeTable(int rows, int columns, QWidget* parent) {
  auto* t = new QTableWidget(rows, columns, parent);
  t->verticalHeader()->setDefaultSectionSize(18);
  t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  return t;
}

}  // namespace

// List and bank items are created before their itemChanged signals are connected, so setting their
// initial state does not reach the form.
EditDeviceDialog::EditDeviceDialog(DevsmithContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx), form_(ctx) {
  setWindowTitle("Edit Device");
  setObjectName("edit_device");

  name_ = new QLabel(this);
  name_->setObjectName("device_name");
  name_->setAlignment(Qt::AlignCenter);
  QFont big = name_->font();
  big.setPointSize(big.pointSize() + 8);
  big.setBold(true);
  name_->setFont(big);

  // The opcode group; the sixth button lies outside the visible part of the group.
  auto* opcode = new QGroupBox("Opcode", this);
  opcode->setObjectName("OPCODE");
  auto* opcode_layout = new QGridLayout(opcode);
  const char* names[] = {"opjxb", "opjxm", "oppic17", "opjxh", "opsqt", "RadioButton6", "opjxdsp"};
  int visible = 0;
  // The loop index stays the family code, while visible counts the grid places. Button 6 follows
  // the hidden button 5 and so gets place 5, which is row 1, column 2, leaving no gap.
  for (int i = 0; i < EditDeviceForm::kOpcodeButtons; ++i) {
    opcode_[i] = new QRadioButton(opcode);
    opcode_[i]->setObjectName(names[i]);
    // The clicked signal comes from the user and not from setChecked, so Fill can mark a button
    // without running this. The form must switch first, as the number of fuse rows and the choice
    // of RAM map or bank row follow from it.
    connect(opcode_[i], &QRadioButton::clicked, this, [this, i] {
      form_.CheckOpcode(i);
      FillFuses();
      Layout();
    });
    if (i == 5) {
      opcode_[i]->hide();
      continue;
    }
    opcode_layout->addWidget(opcode_[i], visible / 3, visible % 3);
    ++visible;
  }

  grid_ = new InspectorGridWidget(form_.Grid(), ctx_.ui, this);
  grid_->setObjectName("Grid1");
  grid_->SetColumnWidths(155, 115);
  grid_->setFixedWidth(274 + 20);
  connect(grid_, &InspectorGridWidget::ValueChanged, this, [this] { Recolour(); });

  fuses_ = MakeTable(EditDeviceForm::kMaxFuseRows, 4, this);
  fuses_->setObjectName("OvcTable1");
  fuses_->setHorizontalHeaderLabels({"#FUSES id", "Mask", "Value", "CW"});
  fuses_->setColumnWidth(0, 120);
  fuses_->setColumnWidth(1, 50);
  fuses_->setColumnWidth(2, 50);
  fuses_->setColumnWidth(3, 40);
  fuses_->setFixedWidth(120 + 50 + 50 + 40 + 60);
  connect(fuses_, &QTableWidget::itemChanged, this, &EditDeviceDialog::OnFuseChanged);

  ram_ = MakeTable(32, 16, this);
  ram_->setObjectName("OvcTable2");
  QStringList rows, columns;
  // A row label plus a column label gives the cell's address: the last row is 31 * 16 = 496, shown
  // as 1F0, and its last column F makes 1FF.
  for (int r = 0; r < 32; ++r) rows << QString("%1").arg(r * 16, 3, 16, QChar('0')).toUpper();
  for (int c = 0; c < 16; ++c) columns << QString::number(c, 16).toUpper();
  ram_->setVerticalHeaderLabels(rows);
  ram_->setHorizontalHeaderLabels(columns);
  ram_->horizontalHeader()->setDefaultSectionSize(24);
  ram_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  ram_->setMinimumWidth(16 * 24 + 60);
  connect(ram_, &QTableWidget::itemChanged, this, &EditDeviceDialog::OnRamChanged);
  ram_label_ = new QLabel("1 indicates memory may be used by C", this);

  banks_ = MakeTable(1, 16, this);
  banks_->setObjectName("OvcTable3");
  banks_->setHorizontalHeaderLabels(columns);
  banks_->verticalHeader()->hide();
  banks_->horizontalHeader()->setDefaultSectionSize(24);
  banks_->setFixedHeight(48);
  // These items are made once and kept; Fill only changes their check state and relies on all 16
  // being there.
  for (int b = 0; b < 16; ++b) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    banks_->setItem(0, b, item);
  }
  connect(banks_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!filling_) form_.SetBank(item->column(), item->checkState() == Qt::Checked);
  });
  banks_label_ = new QLabel("Check indicates 256 byte RAM bank exists", this);

  auto* ports = new QGroupBox("Ports", this);
  auto* ports_layout = new QGridLayout(ports);
  for (int p = 0; p < EditDeviceForm::kPorts; ++p) {
    const char letter = EditDeviceForm::PortLetter(p);
    ports_[p] = new QLineEdit(ports);
    ports_[p]->setObjectName(QString("port_") + QChar(letter).toLower());
    // No input mask, which would drop the digits past the eighth without a word: anything but
    // eight binary digits is refused with a message.
    ports_[p]->setFixedWidth(80);
    // Two ports share a layout row, each as a label and a field: port index 5 goes to row 2, with
    // its label in column 2 and its field in column 3.
    ports_layout->addWidget(new QLabel(QString(QChar(letter)), ports), p / 2, (p % 2) * 2);
    ports_layout->addWidget(ports_[p], p / 2, (p % 2) * 2 + 1);
    connect(ports_[p], &QLineEdit::editingFinished, this, [this, p] {
      if (filling_) return;
      std::string error;
      if (!form_.SetPortText(p, Text(ports_[p]->text()), &error)) {
        // The form's text is put back before the message opens, since the box can take the focus
        // and so end the editing a second time.
        ports_[p]->setText(L1(form_.PortText(p)));
        Refuse(error);
      }
    });
  }

  // Port rows are 0 to 4; the empty row 5 takes the spare height and keeps the fields together at
  // the top.
  ports_layout->setRowStretch(EditDeviceForm::kPorts / 2, 1);

  errata_ = new QListWidget(this);
  errata_->setObjectName("errata");
  // All 32 errata get a row, so the row number is the erratum number. Those not offered are hidden
  // later, never removed, which would shift the numbers.
  for (int k = 0; k < EditDeviceForm::kErrata; ++k) {
    auto* item = new QListWidgetItem(kErrataNames[k], errata_);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(Qt::Unchecked);
  }
  connect(errata_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!filling_) form_.SetErratum(errata_->row(item), item->checkState() == Qt::Checked);
  });

  interrupts_ = new QListWidget(this);
  interrupts_->setObjectName("intchecks");
  // The items have no text yet, because the labels come from the loaded record.
  for (int k = 0; k < EditDeviceForm::kInterruptItems; ++k) {
    auto* item = new QListWidgetItem(interrupts_);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(Qt::Unchecked);
  }
  connect(interrupts_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!filling_) form_.SetInterruptChecked(interrupts_->row(item), item->checkState() == Qt::Checked);
  });

  obsolete_ = new QCheckBox("Obsolete", this);
  obsolete_->setObjectName("IS_OBSOLETE");
  // Unlike clicked, toggled also fires when Fill calls setChecked, hence the test of filling_.
  connect(obsolete_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) form_.SetObsolete(on);
  });
  changed_ = new QLabel(this);
  changed_->setObjectName("lchanged");
  created_ = new QLabel(this);
  created_->setObjectName("lcreated");
  save_ = new QPushButton("Save", this);
  save_->setObjectName("BitBtn1");
  quit_ = new QPushButton("Quit", this);
  quit_->setObjectName("BitBtn2");
  // Buttons in a QDialog are auto-default, so Enter in a port field would press one of them. With
  // this off, Enter just ends the edit.
  save_->setAutoDefault(false);
  quit_->setAutoDefault(false);
  connect(save_, &QPushButton::clicked, this, &EditDeviceDialog::ClickSave);
  connect(quit_, &QPushButton::clicked, this, &EditDeviceDialog::ClickQuit);

  auto* left = new QVBoxLayout;
  left->addWidget(opcode);
  left->addWidget(grid_, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(ram_label_);
  right->addWidget(ram_, 1);
  right->addWidget(banks_label_);
  right->addWidget(banks_);
  auto* lists = new QHBoxLayout;
  auto* errata_box = new QVBoxLayout;
  errata_box->addWidget(new QLabel("Errata", this));
  errata_box->addWidget(errata_);
  auto* int_box = new QVBoxLayout;
  int_box->addWidget(new QLabel("Interrupts", this));
  int_box->addWidget(interrupts_);
  lists->addWidget(ports);
  lists->addLayout(errata_box, 1);
  lists->addLayout(int_box, 1);
  right->addLayout(lists);
  // Only the right column stretches; the grid and the fuse table have fixed widths, so a wider
  // window gives its extra space to the RAM map and the lists.
  auto* columns_layout = new QHBoxLayout;
  columns_layout->addLayout(left);
  columns_layout->addWidget(fuses_);
  columns_layout->addLayout(right, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(obsolete_);
  bottom->addWidget(changed_);
  bottom->addWidget(created_);
  bottom->addStretch(1);
  bottom->addWidget(save_);
  bottom->addWidget(quit_);
  auto* all = new QVBoxLayout(this);
  all->addWidget(name_);
  all->addLayout(columns_layout, 1);
  all->addLayout(bottom);
  resize(1280, 760);
}

void EditDeviceDialog::Refuse(const std::string& error) { ctx_.ui.Show(error, BoxIcon::kWarning); }

// The saved name is cleared first, so a failed load cannot leave the name of an earlier save. On
// failure the controls are left as they were.
bool EditDeviceDialog::Open(const std::string& name) {
  saved_name_.clear();
  if (!form_.Load(name)) return false;
  Fill();
  return true;
}

// ClickSave is what accepts the dialog, so saved_name_ is set whenever exec returns Accepted. It
// can differ from the name passed in, as the form reports the name it wrote.
std::string EditDeviceDialog::Exec(const std::string& name) {
  if (!Open(name)) return name;
  return exec() == QDialog::Accepted ? saved_name_ : name;
}

void EditDeviceDialog::Fill() {
  filling_ = true;
  name_->setText(L1(form_.DeviceName()));
  for (int i = 0; i < EditDeviceForm::kOpcodeButtons; ++i) {
    // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is lifted
    // while each button is set. Otherwise the mark of the previous record could stay when no
    // button matches.
    opcode_[i]->setAutoExclusive(false);
    opcode_[i]->setText(L1(form_.OpcodeCaption(i)));
    opcode_[i]->setChecked(form_.CheckedOpcode() == i);
    opcode_[i]->setAutoExclusive(true);
  }
  grid_->Rebuild();
  obsolete_->setChecked(form_.Obsolete());
  for (int p = 0; p < EditDeviceForm::kPorts; ++p) ports_[p]->setText(L1(form_.PortText(p)));
  for (int k = 0; k < EditDeviceForm::kInterruptItems; ++k) {
    QListWidgetItem* item = interrupts_->item(k);
    item->setText(L1(form_.InterruptText(k)));
    item->setCheckState(form_.InterruptChecked(k) ? Qt::Checked : Qt::Unchecked);
  }
  for (int k = 0; k < EditDeviceForm::kErrata; ++k) {
    errata_->item(k)->setCheckState(form_.Erratum(k) ? Qt::Checked : Qt::Unchecked);
    errata_->setRowHidden(k, !form_.ErratumShown(k));
  }
  // Address 421 (1A5) goes to row 26, column 5. setItem deletes the item it replaces, and the
  // colour goes with it, so Recolour has to run afterwards.
  for (int a = 0; a < 512; ++a) {
    auto* item = new QTableWidgetItem(L1(form_.RamCellText(a)));
    item->setTextAlignment(Qt::AlignCenter);
    ram_->setItem(a / 16, a % 16, item);
  }
  for (int b = 0; b < 16; ++b) banks_->item(0, b)->setCheckState(form_.Bank(b) ? Qt::Checked : Qt::Unchecked);
  changed_->setText(L1(form_.LastChangedText()));
  created_->setText("");
  // filling_ is a plain flag, not a counter. FillFuses and Recolour set and clear it themselves,
  // so calling them inside the guarded part would end the guard early.
  filling_ = false;
  FillFuses();
  Layout();
  Recolour();
}

// Rebuilds every cell from the form. Going from 130 rows to 50 makes the table drop the items past
// the new end; going back creates them again.
void EditDeviceDialog::FillFuses() {
  filling_ = true;
  fuses_->setRowCount(form_.FuseRowCount());
  for (int r = 0; r < form_.FuseRowCount(); ++r)
    for (int c = 0; c < 4; ++c) fuses_->setItem(r, c, new QTableWidgetItem(L1(form_.FuseCellText(r, c))));
  filling_ = false;
}

void EditDeviceDialog::Layout() {
  // Only one of the RAM map and the bank row is shown, by the checked opcode button.
  const bool pic18 = form_.Pic18Layout();
  ram_->setVisible(!pic18);
  ram_label_->setVisible(!pic18);
  banks_->setVisible(pic18);
  banks_label_->setVisible(pic18);
}

// Setting a background raises itemChanged too, and without the guard OnRamChanged would take each
// coloured cell for typed input. This runs on every grid value change, because the colours follow
// a grid value.
void EditDeviceDialog::Recolour() {
  filling_ = true;
  for (int a = 0; a < 512; ++a) {
    QTableWidgetItem* item = ram_->item(a / 16, a % 16);
    // The cells have no items until the first Fill, and a grid change could arrive before that.
    if (!item) continue;
    switch (form_.RamCellColour(a)) {
      case RamColour::kRed: item->setBackground(QColor(Qt::red)); break;
      case RamColour::kYellow: item->setBackground(QColor(Qt::yellow)); break;
      // An empty brush removes the colour left from an earlier position of the scratch area.
      case RamColour::kPlain: item->setBackground(QBrush()); break;
    }
  }
  filling_ = false;
}

// Whether the text was accepted or refused, the cell is rewritten with what the form now holds.
// The guard keeps that setText from calling this handler again, and the message comes last, when
// the cell is already right.
void EditDeviceDialog::OnFuseChanged(QTableWidgetItem* item) {
  if (filling_) return;
  std::string error;
  const bool ok = form_.SetFuseCellText(item->row(), item->column(), Text(item->text()), &error);
  filling_ = true;
  item->setText(L1(form_.FuseCellText(item->row(), item->column())));
  filling_ = false;
  if (!ok) Refuse(error);
}

void EditDeviceDialog::OnRamChanged(QTableWidgetItem* item) {
  if (filling_) return;
  // Reverses the layout used in Fill: row 2, column 3 is address 35, or 023 in hexadecimal.
  const int address = item->row() * 16 + item->column();
  std::string error;
  const bool ok = form_.SetRamCellText(address, Text(item->text()), &error);
  filling_ = true;
  item->setText(L1(form_.RamCellText(address)));
  filling_ = false;
  if (!ok) Refuse(error);
}

void EditDeviceDialog::ClickSave() {
  // Any cell edit ends first, as the focus moves to Quit.
  quit_->setFocus();
  // The form saves its own values, not the text on screen, so an edit still open in the grid must
  // reach it first. If it cannot be committed, or Save fails, the dialog stays open with the
  // user's changes.
  if (!grid_->CommitEdits()) return;
  std::string name;
  if (!form_.Save(&name)) return;
  saved_name_ = name;
  accept();
}

// Moving the focus ends an open edit, which may still bring up its refusal message. Accepted edits
// reach only the form, so quitting leaves the database as it was.
void EditDeviceDialog::ClickQuit() {
  quit_->setFocus();
  reject();
}

void EditDeviceDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Gives Quit the focus each time the window is shown, so that no field is being edited at the
  // start.
  quit_->setFocus();
}

EditDeviceDialog::~EditDeviceDialog() {
  // The child widgets are deleted by the base class, after form_ and the other members are gone,
  // so the connections are cut here while everything still exists. findChildren searches all
  // levels and so also finds the port fields inside their group box.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->disconnect(this);
}

}  // namespace jx::devsmith
