/*
 * Puts the firmware choice on screen while FirmwareSelection holds the state and decides what each
 * click means. A radio button or Browse click goes to selection_ first, and Refresh then redraws
 * the controls from it; the combo box and the typed file name are written into selection_ without
 * a redraw. A timer brings the file's description up to date, and Ok closes the dialog once
 * selection_ agrees.
 */
#include "vilmo/qt/vl_firmware_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "vilmo/qt/vl_small_windows.h"

namespace jx::vilmo {

FirmwareWindow::FirmwareWindow(FirmwareSelection& selection, QWidget* parent) : QDialog(parent), selection_(selection) {
  setWindowTitle("Update Firmware");
  auto* layout = new QVBoxLayout(this);
  auto* type = new QGroupBox("Firmware Type", this);
  auto* type_layout = new QVBoxLayout(type);
  tav_ = new QRadioButton("TAV Firmware", type);
  auto* tav_row = new QHBoxLayout;
  tav_row->addWidget(tav_);
  tav_row->addWidget(new QLabel("Other Versions", type));
  combo_ = new QComboBox(type);
  combo_->setMinimumWidth(280);
  tav_row->addWidget(combo_);
  type_layout->addLayout(tav_row);
  mplab_ = new QRadioButton("Microchip MPLAB firmware (only ICD-K and ICD1)", type);
  type_layout->addWidget(mplab_);
  type_layout->addWidget(new QLabel("Microchip firmware requires that MPLAB 5.xx is installed", type));
  other_ = new QRadioButton("Other (Advanced)", type);
  type_layout->addWidget(other_);
  layout->addWidget(type);
  latest_ = new QGroupBox("Latest Compatible Versions", this);
  latest_->setToolTip("A listing of the latest TAV firmware versions");
  latest_->setLayout(new QVBoxLayout);
  latest_buttons_ = new QButtonGroup(this);
  layout->addWidget(latest_);
  other_panel_ = new QWidget(this);
  auto* other_layout = new QVBoxLayout(other_panel_);
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(new QLabel("Firmware File", other_panel_));
  edit_ = new QLineEdit(other_panel_);
  file_row->addWidget(edit_);
  auto* browse = new QPushButton("Browse...", other_panel_);
  file_row->addWidget(browse);
  other_layout->addLayout(file_row);
  auto* description_row = new QHBoxLayout;
  description_row->addWidget(new QLabel("Description: ", other_panel_));
  description_ = new QLabel(other_panel_);
  description_row->addWidget(description_, 1);
  other_layout->addLayout(description_row);
  layout->addWidget(other_panel_);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("Ok", this);
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  // The selection changes first and the redraw follows, because one click can alter the enabled
  // and checked state of the other controls too.
  connect(tav_, &QRadioButton::clicked, this, [this] { selection_.ClickTav(), Refresh(); });
  connect(mplab_, &QRadioButton::clicked, this, [this] { selection_.ClickMplab(), Refresh(); });
  connect(other_, &QRadioButton::clicked, this, [this] { selection_.ClickOther(), Refresh(); });
  connect(latest_buttons_, &QButtonGroup::idClicked, this, [this](int id) { selection_.ClickLatest(id), Refresh(); });
  // Refresh refills the combo box, which emits this same signal; refreshing_ keeps those changes
  // out of the selection.
  connect(combo_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!refreshing_) selection_.combo_index = i;
  });
  // textEdited fires for the user's typing but not for setText, so the setText in Refresh does not
  // come back here as a new file.
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) { selection_.SetOtherFile(FromQt(text)); });
  connect(browse, &QPushButton::clicked, this, [this] { selection_.Browse(), Refresh(); });
  // A refused Ok leaves the dialog open with the choice as it stands.
  connect(ok, &QPushButton::clicked, this, [this] {
    if (selection_.OkClicked()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Typing does not redraw the description. This timer looks every three seconds and does the work
  // when refresh_needed is set, so the text can lag behind the file name by that long.
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (!isVisible() || !selection_.refresh_needed) return;
    selection_.RefreshDescription();
    description_->setText(Latin1(selection_.other_description));
  });
  timer_.start(3000);
  // Refresh needs every control above to exist, and it comes before the sizing so that the size
  // hint counts the captions it fills in.
  Refresh();
  GiveDesignedSize(this);
}

void FirmwareWindow::Refresh() {
  refreshing_ = true;
  tav_->setEnabled(selection_.tav_enabled);
  mplab_->setEnabled(selection_.mplab_enabled);
  other_->setEnabled(selection_.other_enabled);
  // Qt will not uncheck the checked button of an auto-exclusive set. With that off, the three
  // flags of the selection are shown exactly as they are, even when none is set.
  tav_->setAutoExclusive(false);
  mplab_->setAutoExclusive(false);
  other_->setAutoExclusive(false);
  tav_->setChecked(selection_.tav_checked);
  mplab_->setChecked(selection_.mplab_checked);
  other_->setChecked(selection_.other_checked);
  // With combo_index at 2, clear() would report -1 and the first addItem 0; without refreshing_
  // the selection would take these over and setCurrentIndex would then restore 0 instead of 2.
  combo_->clear();
  for (const std::string& d : selection_.descriptions) combo_->addItem(Latin1(d));
  combo_->setCurrentIndex(selection_.combo_index);
  combo_->setEnabled(selection_.combo_enabled);
  // The list of latest versions may differ from the last call, so its buttons are built anew.
  // buttons() returns a list of its own, which removeButton does not change under the loop.
  for (QAbstractButton* b : latest_buttons_->buttons()) {
    latest_buttons_->removeButton(b);
    delete b;
  }
  for (size_t i = 0; i < selection_.latest.size(); ++i) {
    const size_t file = selection_.latest[i];
    // An entry of latest is an index into descriptions; one past the end gets an empty caption.
    auto* button = new QRadioButton(file < selection_.descriptions.size() ? Latin1(selection_.descriptions[file]) : "",
                                    latest_);
    latest_->layout()->addWidget(button);
    // The id is the position in latest, not the file index: with latest = {4, 7} the second button
    // shows descriptions[7] but hands 1 to ClickLatest, and latest_choice counts the same way.
    latest_buttons_->addButton(button, static_cast<int>(i));
    button->setChecked(selection_.latest_choice == static_cast<int>(i));
  }
  latest_->setVisible(selection_.latest_visible);
  other_panel_->setEnabled(selection_.other_panel_enabled);
  // Setting equal text would still move the cursor to the end, so the field is left alone unless
  // the text differs.
  if (edit_->text() != Latin1(selection_.other_file)) edit_->setText(Latin1(selection_.other_file));
  description_->setText(Latin1(selection_.other_description));
  refreshing_ = false;
}

}  // namespace jx::vilmo
