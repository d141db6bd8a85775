/*
 * Shows the two project dialogs and hands their results back to the project commands. In the
 * include list each button changes the model first, and the list widget is then refilled from it;
 * the row picked in the widget flows back into the model, so both agree on the selection. The
 * manual project dialog works on the caller's form by reference but stores the main file and
 * device only on Create. The run functions at the end return true just for an accepted dialog.
 */
#include "ide/app/jxw_project_dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <utility>

#include "common/paths/jx_paths.h"
#include "common/ui_qt/jx_qt_text.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace {

// Push buttons in a QDialog are auto-default, so Enter in a line edit would press one of them,
// perhaps a browse button. With that off, Enter presses a button only where one is made the
// default, as Create is.
QPushButton* Button(const char* caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setAutoDefault(false);
  return b;
}

// The working folder; empty when it cannot be told (removed while the program runs).
std::string WorkingFolder() {
  // With an error_code the call returns an empty path on failure; the form without it would throw.
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}

// "/src/main.c" gives "/src"; a bare "main.c" has no parent path and gives the working folder.
std::string FolderOfFile(const std::string& file) {
  std::string folder = std::filesystem::path(file).parent_path().string();
  return folder.empty() ? WorkingFolder() : folder;
}

}  // namespace

IncludeFilesDialog::IncludeFilesDialog(std::vector<std::string> entries, const std::string& check_caption, bool checked,
                                       UiService& ui, QWidget* parent)
    : QDialog(parent), model_(std::move(entries)), ui_(ui) {
  setWindowTitle("Include Files");
  setObjectName("fjxwinc");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Include File Search Order:", this));
  auto* middle = new QHBoxLayout;
  list_ = new QListWidget(this);
  list_->setMinimumSize(380, 200);
  middle->addWidget(list_);
  auto* side = new QVBoxLayout;
  QPushButton* up = Button("Move Up", this);
  QPushButton* down = Button("Move Dn", this);
  QPushButton* del = Button("Delete", this);
  side->addWidget(up);
  side->addWidget(down);
  side->addWidget(del);
  side->addStretch();
  middle->addLayout(side);
  layout->addLayout(middle);
  auto* add_row = new QHBoxLayout;
  QPushButton* add = Button("Add", this);
  new_name_ = new QLineEdit(this);
  new_name_->setObjectName("newname");
  QPushButton* browse = Button("...", this);
  browse->setMaximumWidth(32);
  add_row->addWidget(add);
  add_row->addWidget(new_name_);
  add_row->addWidget(browse);
  layout->addLayout(add_row);
  auto* bottom = new QHBoxLayout;
  box_ = new QCheckBox(Latin1(check_caption), this);
  box_->setObjectName("cbox");
  box_->setChecked(checked);
  bottom->addWidget(box_);
  bottom->addStretch();
  QPushButton* save = Button("Save", this);
  bottom->addWidget(save);
  layout->addLayout(bottom);
  connect(up, &QPushButton::clicked, this, [this] { MoveUp(); });
  connect(down, &QPushButton::clicked, this, [this] { MoveDown(); });
  connect(del, &QPushButton::clicked, this, [this] { Delete(); });
  connect(add, &QPushButton::clicked, this, [this] { Add(); });
  connect(browse, &QPushButton::clicked, this, [this] { ChooseFolder(); });
  connect(save, &QPushButton::clicked, this, [this] { accept(); });
  // Move and Delete act on the model's selection, so each change of row must reach it. The row is
  // -1 when no row is current.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { model_.Select(row); });
  ShowList();
}

bool IncludeFilesDialog::Checked() const { return box_->isChecked(); }

void IncludeFilesDialog::ShowList() {
  // Clearing and refilling the widget moves its current row. Unblocked, those signals would reach
  // model_.Select and overwrite the selection before the last line here reads it back.
  const QSignalBlocker block(list_);
  list_->clear();
  for (const std::string& e : model_.Entries()) list_->addItem(Latin1(e));
  list_->setCurrentRow(model_.Selected());
}

void IncludeFilesDialog::MoveUp() {
  model_.MoveUp();
  ShowList();
}

void IncludeFilesDialog::MoveDown() {
  model_.MoveDown();
  ShowList();
}

void IncludeFilesDialog::Delete() {
  model_.Delete();
  ShowList();
}

void IncludeFilesDialog::Add() {
  std::string why;
  // On refusal the model gives the reason, and the typed text stays in the field to be corrected.
  if (!model_.Add(new_name_->text().toLatin1().toStdString(), &why)) {
    ShowError(ui_, why, "Include Files");
    return;
  }
  ShowList();
}

void IncludeFilesDialog::ChooseFolder() {
  std::string start = new_name_->text().toLatin1().toStdString();
  // A cancelled choice leaves the field alone, and a chosen folder only fills it: the list changes
  // when Add is pressed.
  if (auto folder = ui_.ChooseFolder("Select a Folder", start)) new_name_->setText(Latin1(WithTrailingSlash(*folder)));
}

// The form is kept by reference, so it must outlive the dialog.
ManualProjectDialog::ManualProjectDialog(ManualProjectForm& form, UiService& ui, QWidget* parent)
    : QDialog(parent), form_(form), ui_(ui) {
  setWindowTitle("Manual Project Create");
  setObjectName("fjxwmnew");
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel("Main File:", this), 0, 0);
  main_file_ = new QLineEdit(Latin1(form.main_file), this);
  main_file_->setObjectName("mainfile");
  main_file_->setMinimumWidth(360);
  layout->addWidget(main_file_, 0, 1);
  QPushButton* browse = Button("...", this);
  browse->setMaximumWidth(32);
  layout->addWidget(browse, 0, 2);
  layout->addWidget(new QLabel("Target Device:", this), 1, 0);
  target_ = new DeviceComboBox(this);
  target_->setObjectName("target");
  for (const std::string& d : form.devices) target_->addItem(Latin1(d));
  // form.device is an index into form.devices; -1 selects nothing when there are no devices to
  // choose from.
  target_->setCurrentIndex(form.devices.empty() ? -1 : form.device);
  layout->addWidget(target_, 1, 1, Qt::AlignLeft);
  QPushButton* review = Button("Review/Edit Include File Dirs", this);
  layout->addWidget(review, 2, 1, Qt::AlignLeft);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* create = Button("Create", this);
  create->setDefault(true);
  QPushButton* cancel = Button("Cancel", this);
  buttons->addWidget(create);
  buttons->addWidget(cancel);
  layout->addLayout(buttons, 3, 0, 1, 3);
  connect(browse, &QPushButton::clicked, this, [this] { ChooseMainFile(); });
  connect(review, &QPushButton::clicked, this, [this] {
    // The callback is optional, and calling an empty std::function would throw.
    if (form_.review_includes) form_.review_includes();
  });
  connect(create, &QPushButton::clicked, this, [this] { Create(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// The form is filled before accept() ends exec(), so the caller finds it complete. With no devices
// the combo box has no current item and form.device becomes -1.
void ManualProjectDialog::Create() {
  form_.main_file = main_file_->text().toLatin1().toStdString();
  form_.device = target_->currentIndex();
  accept();
}

void ManualProjectDialog::ChooseMainFile() {
  std::string current = main_file_->text().toLatin1().toStdString();
  auto chosen = ui_.OpenFile({"Main File", "C Files|*.c|All Files|*.*", 1,
                              current.empty() ? WorkingFolder() : FolderOfFile(current), ""});
  if (chosen) main_file_->setText(Latin1(chosen->file));
}

bool QtProjectDialogs::EditIncludeList(std::vector<std::string>& entries, const std::string& check_caption,
                                       bool& checked) {
  // The dialog edits its own copy of the entries, so a cancel leaves both the caller's list and
  // its check mark as they were.
  IncludeFilesDialog dialog(entries, check_caption, checked, ui_, owner_);
  if (dialog.exec() != QDialog::Accepted) return false;
  entries = dialog.Entries();
  checked = dialog.Checked();
  return true;
}

bool QtProjectDialogs::ManualProject(ManualProjectForm& form) {
  ManualProjectDialog dialog(form, ui_, owner_);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace jx::ide
