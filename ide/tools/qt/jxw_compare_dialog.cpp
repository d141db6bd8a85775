/*
 * Builds the file compare window and keeps its widgets and a CompareDialogModel in step. A handler
 * first calls TakeChecks to copy the widgets into the model, then changes the model, then calls
 * ShowModel to copy the model back. That order matters because the check boxes have no handlers of
 * their own: ShowModel alone would put back their old states and lose what the user ticked.
 * Compare reads the widgets a last time, runs the model and closes the dialog with its result.
 */
#include "ide/tools/qt/jxw_compare_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <iterator>

#include "common/ui_qt/jx_qt_text.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::jxw {

CompareDialog::CompareDialog(ide::UiService& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
  setObjectName("fjxwfcd");
  setWindowTitle("Compare Files");
  auto* layout = new QVBoxLayout(this);

  auto* files = new QGridLayout;
  file1_ = new QLineEdit(this);
  file1_->setObjectName("file1");
  file2_ = new QLineEdit(this);
  file2_->setObjectName("file2");
  file1_->setMinimumWidth(360);
  auto* pick1 = new QPushButton("...", this);
  pick1->setObjectName("Button1");
  auto* pick2 = new QPushButton("...", this);
  pick2->setObjectName("Button2");
  for (QPushButton* b : {pick1, pick2}) b->setFixedWidth(32);
  files->addWidget(new QLabel("File #1:", this), 0, 0);
  files->addWidget(file1_, 0, 1);
  files->addWidget(pick1, 0, 2);
  files->addWidget(new QLabel("File #2:", this), 1, 0);
  files->addWidget(file2_, 1, 1);
  files->addWidget(pick2, 1, 2);
  layout->addLayout(files);

  auto* row = new QHBoxLayout;
  auto* type = new QGroupBox("File Type", this);
  type->setObjectName("filetypebox");
  auto* type_layout = new QVBoxLayout(type);
  // Having the same group box as parent is what makes these two exclude each other; no
  // QButtonGroup is needed.
  source_ = new QRadioButton("Source or Text", type);
  listing_ = new QRadioButton("Listing", type);
  type_layout->addWidget(source_);
  type_layout->addWidget(listing_);
  row->addWidget(type);

  ignore_box_ = new QGroupBox("Ignore", this);
  ignore_box_->setObjectName("ignorebox");
  auto* ignore_layout = new QVBoxLayout(ignore_box_);
  rom_ = new QCheckBox("ROM addresses", ignore_box_);
  rom_->setObjectName("romcheck");
  ram_ = new QCheckBox("RAM addresses", ignore_box_);
  ram_->setObjectName("ramcheck");
  movlb_ = new QCheckBox("MOVLB opcode", ignore_box_);
  movlb_->setObjectName("IgnoreMOVLB");
  movlw_ = new QCheckBox("MOVLW", ignore_box_);
  movlw_->setObjectName("IgnoreMOVLW");
  for (QCheckBox* c : {rom_, ram_, movlb_, movlw_}) ignore_layout->addWidget(c);
  row->addWidget(ignore_box_);

  auto* options = new QGroupBox("Options", this);
  options->setObjectName("GroupBox1");
  auto* options_layout = new QVBoxLayout(options);
  ignore_case_ = new QCheckBox("Ignore case", options);
  ignore_case_->setObjectName("IgnoreCase");
  options_layout->addWidget(ignore_case_);
  options_layout->addStretch();
  row->addWidget(options);
  layout->addLayout(row);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* compare = new QPushButton("Compare", this);
  compare->setObjectName("BitBtn1");
  compare->setDefault(true);
  buttons->addWidget(compare);
  layout->addLayout(buttons);

  // textEdited comes only from typing, not from setText, so Pick has to tell the model about a
  // chosen name itself.
  connect(file1_, &QLineEdit::textEdited, this, [this](const QString& t) {
    TakeChecks();
    model_.SetFile1(Latin1Bytes(t));
    ShowModel();
  });
  connect(file2_, &QLineEdit::textEdited, this, [this](const QString& t) {
    TakeChecks();
    model_.SetFile2(Latin1Bytes(t));
    ShowModel();
  });
  connect(pick1, &QPushButton::clicked, this, [this] { Pick(file1_); });
  connect(pick2, &QPushButton::clicked, this, [this] { Pick(file2_); });
  // Both buttons share one handler. Qt has already switched them when clicked arrives, so looking
  // at listing_ alone tells which type was chosen.
  for (QRadioButton* r : {source_, listing_}) {
    connect(r, &QRadioButton::clicked, this, [this] {
      TakeChecks();
      model_.SetFileType(listing_->isChecked() ? CompareDialogModel::kListing : CompareDialogModel::kSourceOrText);
      ShowModel();
    });
  }
  connect(compare, &QPushButton::clicked, this, [this] { CompareClicked(); });
  // The keyboard goes from one file name to the other before the "..." buttons.
  QWidget* order[] = {file1_, file2_, source_, listing_, rom_, ram_, movlb_, movlw_, ignore_case_, compare, pick1, pick2};
  // Each call links one neighbouring pair, so the loop stops one short of the end.
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  ShowModel();
}

// Serves both "..." buttons; EDIT tells which of the two names is being chosen. Cancelling the
// file window leaves the field and the model as they were.
void CompareDialog::Pick(QLineEdit* edit) {
  auto chosen = ui_.OpenFile({"Open", "All files|*.*", 1, "", Latin1Bytes(edit->text())});
  if (!chosen) return;
  // The field must hold the new name before TakeChecks runs, since TakeChecks copies both fields
  // into the model and would otherwise bring back the old name.
  edit->setText(Latin1(chosen->file));
  TakeChecks();
  if (edit == file1_) model_.SetFile1(chosen->file);
  else model_.SetFile2(chosen->file);
  ShowModel();
}

// Does nothing while ShowModel is filling the widgets, so a half-updated window cannot overwrite
// the model.
void CompareDialog::TakeChecks() {
  if (showing_) return;
  model_.file1 = Latin1Bytes(file1_->text());
  model_.file2 = Latin1Bytes(file2_->text());
  model_.rom = rom_->isChecked();
  model_.ram = ram_->isChecked();
  model_.movlb = movlb_->isChecked();
  model_.movlw = movlw_->isChecked();
  model_.ignore_case = ignore_case_->isChecked();
}

// Leaves the two file name fields alone: they are written by the user or by Pick, so typing is not
// disturbed by a refresh.
void CompareDialog::ShowModel() {
  showing_ = true;
  // Qt ignores unchecking the checked button of an exclusive pair. Going from source to listing,
  // the first call therefore has no effect, and checking listing_ on the next line clears source_.
  source_->setChecked(model_.file_type == CompareDialogModel::kSourceOrText);
  listing_->setChecked(model_.file_type == CompareDialogModel::kListing);
  ignore_box_->setVisible(model_.ignore_visible);
  rom_->setChecked(model_.rom);
  ram_->setChecked(model_.ram);
  movlb_->setChecked(model_.movlb);
  movlw_->setChecked(model_.movlw);
  ignore_case_->setChecked(model_.ignore_case);
  showing_ = false;
}

void CompareDialog::CompareClicked() {
  TakeChecks();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Override cursors form a stack, so the wait cursor is taken off while the message box is open
  // and put back afterwards. Each set keeps its matching restore, however many errors are
  // reported.
  int result = model_.Compare([this](const std::string& e) {
    QApplication::restoreOverrideCursor();
    ide::ShowError(ui_, e);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  });
  QApplication::restoreOverrideCursor();
  // The dialog closes whatever the result is; the caller of exec() receives the number that
  // Compare returned.
  done(result);
}

}  // namespace jx::jxw
