/*
 * Connects Qt controls to an IcdStyleForm, which holds the record and does the checking and
 * saving. The constructor builds empty controls; Open loads a record into the form and then fills
 * them. Typed hexadecimal and table text goes to the form's setters, and the control is then
 * rewritten from the form, so a refused text gives way to the old value. While filling_ is set the
 * handlers ignore changes, because those come from the code and not from the user. The name and
 * the forced fuses reach the form only when ClickOk runs.
 */
#include "devsmith/ds_icd_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "devsmith/ds_grid.h"
#include "devicedb/jx_devfields.h"
#include "devsmith/ds_qt_text.h"

namespace jx::devsmith {

namespace {

// Digits per field in the order of IcdStyleForm::Field, used here only for the widths of the
// edits: 6 digits give 16 + 9 * 6 = 70 pixels. The limit on typed text is in SpecOf.
constexpr int kDigits[5] = {6, 4, 8, 8, 4};

}  // namespace

IcdStyleDialog::IcdStyleDialog(DevsmithContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx), form_(ctx) {
  setWindowTitle("ICD Information ");
  setObjectName("fdxicd");
  name_ = new QLineEdit(this);
  name_->setObjectName("icd_name");
  // No length limit of the edit's own: a longer name is cut when saved, and the user is told.
  const char* field_names[5] = {"debug_start", "debug_size", "rrstart", "rromend", "waddress"};
  // The index doubles as the IcdStyleForm::Field value, so names, digits and enum must keep the
  // same order.
  for (int i = 0; i < 5; ++i) {
    fields_[i] = new QLineEdit(this);
    fields_[i]->setObjectName(field_names[i]);
    fields_[i]->setFixedWidth(16 + 9 * kDigits[i]);
    connect(fields_[i], &QLineEdit::editingFinished, this, [this, i] {
      if (filling_) return;
      std::string error;
      const auto field = static_cast<IcdStyleForm::Field>(i);
      if (!form_.SetFieldText(field, Text(fields_[i]->text()), &error)) ctx_.ui.Show(error, BoxIcon::kWarning);
      // Runs after success too, to show the stored form of the text: "7dc2" typed as ROM Start
      // becomes "00007DC2".
      fields_[i]->setText(L1(form_.FieldText(field)));
    });
  }
  for (auto& u : units_) u = new QLabel(this);
  units_[0]->setObjectName("lbw1");
  units_[1]->setObjectName("lbw2");
  size_label_ = new QLabel("Size:", this);
  size_label_->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so eventFilter catches the mouse press.
  size_label_->installEventFilter(this);

  auto* debugger = new QGroupBox("Debugger", this);
  auto* dl = new QGridLayout(debugger);
  dl->addWidget(new QLabel("Start Address:", debugger), 0, 0);
  dl->addWidget(fields_[0], 0, 1);
  dl->addWidget(units_[0], 0, 2);
  dl->addWidget(size_label_, 1, 0);
  dl->addWidget(fields_[1], 1, 1);
  dl->addWidget(units_[1], 1, 2);
  auto* load = new QPushButton("Load from HEX file", debugger);
  // Buttons in a QDialog are auto-default unless told otherwise; Enter in an edit could then press
  // this one.
  load->setAutoDefault(false);
  dl->addWidget(load, 2, 0, 1, 3);
  last_load_ = new QLabel(debugger);
  last_load_->setObjectName("DateLab");
  loaded_bytes_ = new QLabel(debugger);
  loaded_bytes_->setObjectName("byteslab");
  dl->addWidget(new QLabel("Last Load:", debugger), 3, 0);
  dl->addWidget(last_load_, 3, 1, 1, 2);
  dl->addWidget(loaded_bytes_, 4, 1, 1, 2);
  connect(load, &QPushButton::clicked, this, [this] {
    // The load window comes from start and size, so text still in the edits must be in the form
    // first.
    CommitFields();
    if (form_.LoadHex()) FillFields();
  });

  ram_ = new QTableWidget(IcdStyleForm::kRamRows, 1, this);
  ram_->setObjectName("rramtable");
  ram_->setHorizontalHeaderLabels({"RAM"});
  ram_->verticalHeader()->setDefaultSectionSize(18);
  ram_->setFixedWidth(110);
  connect(ram_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (filling_) return;
    std::string error;
    if (!form_.SetRamText(item->row(), Text(item->text()), &error)) ctx_.ui.Show(error, BoxIcon::kWarning);
    // setText makes the table emit itemChanged again; the flag stops this handler from calling
    // itself.
    filling_ = true;
    item->setText(L1(form_.RamText(item->row())));
    filling_ = false;
  });
  auto* reserved = new QGroupBox("Reserved", this);
  auto* rl = new QGridLayout(reserved);
  rl->addWidget(new QLabel("ROM Start:", reserved), 0, 0);
  rl->addWidget(fields_[2], 0, 1);
  rl->addWidget(new QLabel("ROM End:", reserved), 1, 0);
  rl->addWidget(fields_[3], 1, 1);
  rl->addWidget(new QLabel("RAM:", reserved), 2, 0, Qt::AlignTop);
  rl->addWidget(ram_, 2, 1);

  read_ = new QTableWidget(IcdStyleForm::kReadRows, 4, this);
  read_->setObjectName("dnrtable");
  read_->setHorizontalHeaderLabels({"Start", "Len", "How", ""});
  read_->verticalHeader()->setDefaultSectionSize(22);
  read_->setColumnWidth(0, 60);
  read_->setColumnWidth(1, 40);
  read_->setColumnWidth(2, 120);
  read_->setColumnWidth(3, 60);
  read_->setMinimumWidth(60 + 40 + 120 + 60 + 60);
  connect(read_, &QTableWidget::itemChanged, this, &IcdStyleDialog::OnReadChanged);
  auto* plus = new QPushButton("+", this);
  auto* minus = new QPushButton("-", this);
  plus->setAutoDefault(false);
  minus->setAutoDefault(false);
  connect(plus, &QPushButton::clicked, this, [this] {
    // With no current cell the row is -1, for which the form finds no entry and changes nothing.
    form_.InsertRow(read_->currentRow());
    FillRead();
  });
  connect(minus, &QPushButton::clicked, this, [this] {
    form_.DeleteRow(read_->currentRow());
    FillRead();
  });
  auto* algorithm = new QGroupBox("Read Algorithm", this);
  auto* al = new QGridLayout(algorithm);
  al->addWidget(read_, 0, 0, 1, 4);
  al->addWidget(new QLabel("W", algorithm), 1, 0);
  al->addWidget(fields_[4], 1, 1);
  al->addWidget(plus, 1, 2);
  al->addWidget(minus, 1, 3);

  chips_ = new QListWidget(this);
  chips_->setObjectName("chiplist");
  chips_->setSelectionMode(QAbstractItemView::NoSelection);
  forced_ = new QLineEdit(this);
  forced_->setObjectName("ffuses");
  changed_ = new QLabel(this);
  changed_->setObjectName("lchanged");
  ok_ = new QPushButton("OK", this);
  ok_->setAutoDefault(false);
  connect(ok_, &QPushButton::clicked, this, &IcdStyleDialog::ClickOk);

  auto* left = new QVBoxLayout;
  auto* name_row = new QHBoxLayout;
  name_row->addWidget(new QLabel("Name:", this));
  name_row->addWidget(name_, 1);
  left->addLayout(name_row);
  left->addWidget(debugger);
  left->addWidget(reserved, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel("Chips:", this));
  right->addWidget(chips_, 1);
  right->addWidget(new QLabel("Forced Fuses:", this));
  right->addWidget(forced_);
  right->addWidget(changed_);
  right->addWidget(ok_, 0, Qt::AlignRight);
  auto* all = new QHBoxLayout(this);
  all->addLayout(left);
  all->addWidget(algorithm, 1);
  all->addLayout(right);
  resize(1000, 640);
}

bool IcdStyleDialog::Open(const std::string& name) {
  // Cleared first, so that a failed load does not leave the name of an earlier save behind.
  saved_name_.clear();
  if (!form_.Load(name)) return false;
  Fill();
  return true;
}

std::string IcdStyleDialog::Exec(const std::string& name) {
  // The form wants the record name with its '@'. If the load fails, the caller gets its own name
  // back unchanged.
  if (!Open("@" + name)) return name;
  return exec() == QDialog::Accepted ? saved_name_ : form_.CancelName();
}

void IcdStyleDialog::Fill() {
  filling_ = true;
  name_->setText(L1(form_.name_text));
  forced_->setText(L1(form_.forced_fuses));
  chips_->clear();
  for (const std::string& c : form_.Chips()) chips_->addItem(L1(c));
  // FillFields and FillRead raise and lower the flag themselves, so they are called after this
  // part is done with it.
  filling_ = false;
  FillFields();
  FillRead();
}

void IcdStyleDialog::FillFields() {
  filling_ = true;
  for (int i = 0; i < 5; ++i) fields_[i]->setText(L1(form_.FieldText(static_cast<IcdStyleForm::Field>(i))));
  for (auto* u : units_) u->setText(L1(form_.UnitText()));
  last_load_->setText(L1(form_.LastLoadText()));
  loaded_bytes_->setText(L1(form_.LoadedBytesText()));
  changed_->setText(L1(form_.LastChangedText()));
  // The table owns its items: setItem deletes the one it replaces.
  for (int r = 0; r < IcdStyleForm::kRamRows; ++r) ram_->setItem(r, 0, new QTableWidgetItem(L1(form_.RamText(r))));
  filling_ = false;
}

void IcdStyleDialog::FillRead() {
  filling_ = true;
  const std::vector<std::string> hows = SplitList(kReadHowList);
  for (int r = 0; r < IcdStyleForm::kReadRows; ++r) {
    // Each alias above a row uses up an extra entry. With two aliases above it, the last row would
    // need entry 1 + 46 + 2 = 49 of 48, so it is shown empty and locked.
    const bool used = form_.ReadEntryOfRow(r) != 0;
    for (int c : {0, 1, 3}) {
      auto* item = new QTableWidgetItem(L1(form_.ReadCellText(r, c)));
      // Enabled without the editable flag: the cell can be seen but not typed into.
      if (!used || (c == 3 && !form_.AliasShown(r))) item->setFlags(Qt::ItemIsEnabled);
      // The alias column is drawn invisible on rows that have no alias.
      if (c == 3 && !form_.AliasShown(r)) item->setForeground(Qt::white);
      read_->setItem(r, c, item);
    }
    auto* how = qobject_cast<QComboBox*>(read_->cellWidget(r, 2));
    // The combo box is made once per row and kept, because FillRead also runs from inside its own
    // signal, where replacing it would destroy the sender.
    if (!how) {
      how = new QComboBox;
      for (const std::string& h : hows) how->addItem(L1(h));
      read_->setCellWidget(r, 2, how);
      connect(how, &QComboBox::currentIndexChanged, this, [this, r](int index) {
        if (filling_) return;
        form_.SetReadHow(r, index);
        // Choosing or leaving the alias setting shifts every row below, so the whole table is
        // filled again.
        FillRead();
      });
    }
    how->setCurrentIndex(form_.ReadHow(r));
    how->setEnabled(used);
  }
  filling_ = false;
}

// FillRead replaces the item passed in, which deletes it; read what is needed from it before that
// call and do not touch it afterwards.
void IcdStyleDialog::OnReadChanged(QTableWidgetItem* item) {
  if (filling_) return;
  std::string error;
  if (!form_.SetReadCellText(item->row(), item->column(), Text(item->text()), &error))
    ctx_.ui.Show(error, BoxIcon::kWarning);
  FillRead();
}

// Takes over texts whose editingFinished has not fired, as when a click leaves the focus in the
// edit. A refused text is reported and the form keeps its old value.
void IcdStyleDialog::CommitFields() {
  for (int i = 0; i < 5; ++i) {
    const auto field = static_cast<IcdStyleForm::Field>(i);
    if (Text(fields_[i]->text()) == form_.FieldText(field)) continue;
    std::string error;
    if (!form_.SetFieldText(field, Text(fields_[i]->text()), &error)) ctx_.ui.Show(error, BoxIcon::kWarning);
  }
}

bool IcdStyleDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == size_label_ && event->type() == QEvent::MouseButtonPress) {
    CommitFields();
    form_.ClickSizeLabel();
    FillFields();
    // The press is used up here and goes no further to the label.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void IcdStyleDialog::ClickOk() {
  // Taking the focus away ends an edit in progress, so its handler runs and shows the stored value
  // before anything is saved.
  ok_->setFocus();
  CommitFields();
  form_.name_text = Text(name_->text());
  form_.forced_fuses = Text(forced_->text());
  std::string name;
  // The dialog stays open with its contents when the save is refused, so the user can correct
  // them.
  if (!form_.Save(&name)) return;
  // Set before accept, because Exec returns it once the modal loop ends.
  saved_name_ = name;
  accept();
}

IcdStyleDialog::~IcdStyleDialog() {
  // The child edits are destroyed by the base class, after form_ is already gone, so the
  // connections must be cut in this body.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->disconnect(this);
}

}  // namespace jx::devsmith
