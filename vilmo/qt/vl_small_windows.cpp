/*
 * Holds the programmer's small dialogs and the helpers they share for text, size and timing. Each
 * constructor builds its controls, connects them and ends with GiveDesignedSize, which needs the
 * finished layout. The status and progress windows are modeless and are fed from outside, while
 * the others are run by their caller, who reads the answer afterwards. Program text is Latin-1
 * bytes and passes through Latin1 and FromQt at the border to Qt.
 */
#include "vilmo/qt/vl_small_windows.h"

#include <algorithm>

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLayout>
#include <QTimer>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "common/ui_qt/jx_qt_windows.h"

namespace jx::vilmo {

// Each byte becomes the character of the same number, so byte 0xE9 becomes U+00E9 and FromQt turns
// it back. The explicit length carries zero bytes through.
QString Latin1(const std::string& text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// Characters above U+00FF have no Latin-1 byte and do not survive the conversion.
std::string FromQt(const QString& text) { return text.toLatin1().toStdString(); }

// Call it last in a constructor: the size hint is right once the style is applied and the layout
// holds its controls.
void GiveDesignedSize(QWidget* window, QSize designed) {
  window->ensurePolished();
  if (QLayout* layout = window->layout()) layout->activate();
  // A layout that fixes the size has set it now.
  if (window->minimumSize() == window->maximumSize()) return;
  // expandedTo takes the larger value in each direction: a hint of 300 by 100 with a designed 320
  // by 90 gives 320 by 100. A designed height of 0 leaves the height to the layout.
  window->resize(window->sizeHint().expandedTo(window->minimumSizeHint()).expandedTo(designed));
}

// Runs the work on the next turn of the event loop. The window is the timer's context, so the work
// is dropped if the window is destroyed first, and also if it is hidden by then.
void AfterShown(QWidget* window, std::function<void()> work) {
  QTimer::singleShot(0, window, [window, work = std::move(work)] {
    if (window->isVisible()) work();
  });
}

namespace {

QPlainTextEdit* ReadOnlyText(const QString& text, QWidget* parent) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setReadOnly(true);
  memo->setPlainText(text);
  return memo;
}

}  // namespace

StatusWindow::StatusWindow(QWidget* parent) : QDialog(parent) {
  // No border icons.
  jx::MakeFixedDialog(*this, jx::TitleButtons::kCaptionOnly);
  // Modeless, so show() returns at once and the caller's work goes on under the message.
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  label_ = new QLabel(this);
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  layout->addWidget(label_);
  GiveDesignedSize(this, QSize(320, 90));
}

void StatusWindow::ShowText(const std::string& caption, const std::string& text) {
  setWindowTitle(Latin1(caption));
  label_->setText(Latin1(text));
  show();
  raise();
}

ProgressWindow::ProgressWindow(std::function<void()> cancel, QWidget* parent) : QDialog(parent) {
  // No border icons; it stays on top.
  jx::MakeFixedDialog(*this, jx::TitleButtons::kCaptionOnly);
  // setWindowFlag adds this flag and keeps those already set.
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowTitle("Download");
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Percentage Done:", this));
  percent_ = new QLabel(this);
  row->addWidget(percent_);
  row->addStretch();
  layout->addLayout(row);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  layout->addWidget(bar_);
  cancel_button_ = new QPushButton("Cancel", this);
  layout->addWidget(cancel_button_, 0, Qt::AlignHCenter);
  connect(cancel_button_, &QPushButton::clicked, this, [cancel] { cancel(); });
  GiveDesignedSize(this, QSize(340, 120));
}

// Brings the window to the given view, its visibility included. show() and hide() are called on a
// change alone, so frequent updates do not disturb a window already in the right state.
void ProgressWindow::Follow(const ProgressView& view) {
  active_ = view.active;
  setWindowTitle(Latin1(view.caption));
  if (cancel_button_->isEnabled() != view.cancel_enabled) cancel_button_->setEnabled(view.cancel_enabled);
  percent_->setText(view.percent_shown ? QString::number(view.percent) + "%" : QString());
  // QProgressBar ignores a value outside its range, so an uncapped 103 would leave the bar where
  // it was. The cap fills the bar at 100, while the text still says 103%.
  bar_->setValue(view.percent_shown ? std::min(view.percent, 100) : 0);
  if (view.visible && !isVisible()) show();
  if (!view.visible && isVisible()) hide();
}

// While active_ is set the window cannot be closed by hand; the Cancel button is the way to stop.
// Follow uses hide(), which does not pass through here.
void ProgressWindow::closeEvent(QCloseEvent* event) {
  if (active_) event->ignore();
  else QDialog::closeEvent(event);
}

BurnCodeDialog::BurnCodeDialog(const std::string& message, const std::string& value, bool decimal_check, VilmoUi& ui,
                               QWidget* parent)
    : QDialog(parent) {
  // It closes with Ok alone: no close icon.
  jx::MakeFixedDialog(*this, jx::TitleButtons::kCaptionOnly);
  setWindowTitle("Download to Taget Prompt");
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(Latin1(message), this);
  label->setWordWrap(true);
  layout->addWidget(label);
  edit_ = new QLineEdit(Latin1(value), this);
  layout->addWidget(edit_);
  ok_ = new QPushButton("Ok", this);
  ok_->setDefault(true);
  layout->addWidget(ok_, 0, Qt::AlignHCenter);
  // The handler keeps a reference to ui, which must therefore outlive the dialog.
  connect(ok_, &QPushButton::clicked, this, [this, decimal_check, &ui] {
    const QString text = edit_->text();
    bool number = false;
    text.toLongLong(&number);
    // With the check on, the text must be a base 10 number that fits 64 bits: "12" and "-5" pass,
    // while "0x1F", an empty field or a number of 30 digits brings the message and keeps the
    // dialog open. With it off, any text is accepted.
    if (decimal_check && (text.isEmpty() || !number)) {
      ui.Ask(MessageRequest{"Please enter a decimal number", "Invalid number", BoxStyle::kOk, BoxIcon::kWarning});
      return;
    }
    accept();
  });
  GiveDesignedSize(this, QSize(360, 0));
}

IcdSelectionDialog::IcdSelectionDialog(VilmoUi& ui, QWidget* parent) : QDialog(parent) {
  setWindowTitle("ICD Selection");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ReadOnlyText(
      "****WARNING!****\n\nUpdating to the wrong firmware will make the ICD stop working and it will then require "
      "service.\n\nThe ICD cannot determine the revision of this unit. The ICD-K20 has an ICD-K label and a 20MHZ "
      "sticker; the ICD-V40 has an ICD-V label and a 40MHZ sticker.\n\nIf you are not sure which unit you have, "
      "contact TAV.",
      this));
  auto* group = new QGroupBox("ICD Types", this);
  auto* group_layout = new QVBoxLayout(group);
  // The order must match kCodes, because SelectedCode pairs the two by position: the button
  // "ICD-V" is items_[3] and gives kCodes[3].
  const char* names[] = {"Microchip MPLAB ICD1", "ICD-K", "ICD-K20", "ICD-V", "ICD-V40", "ICD-K40"};
  for (int i = 0; i < 6; ++i) {
    items_[i] = new QRadioButton(names[i], group);
    group_layout->addWidget(items_[i]);
  }
  layout->addWidget(group);
  auto* buttons = new QHBoxLayout;
  continue_ = new QPushButton("Continue", this);
  auto* cancel = new QPushButton("Cancel", this);
  // Cancel is the default button, so Enter does not confirm a type unless Continue has the focus.
  cancel->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(continue_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // No type is checked at the start, so Continue insists on a choice before it accepts.
  connect(continue_, &QPushButton::clicked, this, [this, &ui] {
    if (!SelectedCode()) {
      ui.Ask(MessageRequest{"Either select an ICD type or click Cancel", "ICD", BoxStyle::kOk, BoxIcon::kNone});
      return;
    }
    accept();
  });
  GiveDesignedSize(this, QSize(420, 420));
}

// Empty while no button is checked, which the Continue handler relies on.
std::optional<int> IcdSelectionDialog::SelectedCode() const {
  for (int i = 0; i < 6; ++i)
    if (items_[i]->isChecked()) return kCodes[i];
  return std::nullopt;
}

ArchiveSelectDialog::ArchiveSelectDialog(const std::vector<std::string>& descriptions, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Firmware Selection");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Firmware Type", this));
  combo_ = new QComboBox(this);
  for (const std::string& d : descriptions) combo_->addItem(Latin1(d));
  if (combo_->count()) combo_->setCurrentIndex(0);
  layout->addWidget(combo_);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("Ok", this);
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  GiveDesignedSize(this, QSize(420, 110));
}

SplitNoticeDialog::SplitNoticeDialog(SplitFirmwareNotice& notice, bool show_again, QWidget* parent)
    : QDialog(parent), notice_(notice) {
  setWindowTitle("Firmware Message");
  auto* layout = new QVBoxLayout(this);
  // Turns each CR LF pair into the single line feed that Qt uses for a line break.
  layout->addWidget(ReadOnlyText(Latin1(SplitFirmwareNotice::kText).replace("\r\n", "\n"), this));
  box_ = new QCheckBox("Show this message on start up", this);
  box_->setChecked(show_again);
  layout->addWidget(box_);
  auto* go_on = new QPushButton("Continue", this);
  layout->addWidget(go_on, 0, Qt::AlignHCenter);
  connect(go_on, &QPushButton::clicked, this, &QDialog::accept);
  // Unticking the box tells the notice at once and stops the timer; ticking it again does not
  // start the timer anew.
  connect(box_, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) {
      notice_.Unchecked();
      timer_.stop();
    }
  });
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { notice_.TimerElapsed(); });
  timer_.start(SplitFirmwareNotice::kTimerMs);
  GiveDesignedSize(this, QSize(440, 260));
}

// accept() and reject() both end here, so the notice can refuse Continue, Escape and the close
// button alike. Returning without the base call keeps the dialog open.
void SplitNoticeDialog::done(int result) {
  if (!notice_.CanClose()) {
    timer_.stop();
    return;
  }
  QDialog::done(result);
}

PictureDialog::PictureDialog(PictureConfig& config, VilmoUi& ui, QWidget* parent) : QDialog(parent), config_(config) {
  setWindowTitle("Configure");
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel("Background Image", this), 0, 0);
  path_ = new QLineEdit(this);
  layout->addWidget(path_, 0, 1);
  auto* browse = new QPushButton("Browse...", this);
  layout->addWidget(browse, 0, 2);
  auto* group = new QGroupBox("Targets Supported Message", this);
  auto* g = new QGridLayout(group);
  visible_ = new QCheckBox("Visible", group);
  g->addWidget(visible_, 0, 0);
  g->addWidget(new QLabel("X", group), 1, 0);
  x_ = new QSpinBox(group);
  // A spin box pulls a value into its range: a stored 2500 would show as 2000, and FromControls
  // would then write 2000 back.
  x_->setRange(0, 2000);
  g->addWidget(x_, 1, 1);
  g->addWidget(new QLabel("Y", group), 2, 0);
  y_ = new QSpinBox(group);
  y_->setRange(0, 2000);
  g->addWidget(y_, 2, 1);
  g->addWidget(new QLabel("Text", group), 3, 0);
  text_ = new QLineEdit(group);
  g->addWidget(text_, 3, 1);
  g->addWidget(new QLabel("%t - list of targets supported", group), 4, 1);
  layout->addWidget(group, 1, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  auto* apply = new QPushButton("Apply", this);
  auto* ok = new QPushButton("Ok", this);
  auto* cancel = new QPushButton("Cancel", this);
  buttons->addWidget(apply);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons, 2, 0, 1, 3);
  connect(visible_, &QCheckBox::toggled, this, [this](bool on) {
    text_->setEnabled(on);
    x_->setEnabled(on);
    y_->setEnabled(on);
  });
  connect(browse, &QPushButton::clicked, this, [this, &ui] {
    FileDialogRequest request;
    request.title = "Background Image";
    request.filter = "Pictures|*.bmp;*.png;*.jpg|All Files|*.*";
    // A dismissed file dialog gives no answer and leaves the path as it was.
    if (auto answer = ui.OpenFile(request)) path_->setText(Latin1(answer->file));
  });
  // Apply hands over the values and leaves the dialog open; Ok does the same but closes when the
  // configuration accepts them.
  connect(apply, &QPushButton::clicked, this, [this] {
    FromControls();
    config_.Apply();
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    FromControls();
    if (config_.Ok()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &PictureDialog::reject);
  // Begin() comes before ToControls(), which fills the controls from config_.values.
  config_.Begin();
  ToControls();
  GiveDesignedSize(this);
}

void PictureDialog::ToControls() {
  path_->setText(Latin1(config_.values.picture));
  visible_->setChecked(config_.values.visible);
  x_->setValue(config_.values.x);
  y_->setValue(config_.values.y);
  text_->setText(Latin1(config_.values.text));
  // Set here as well as in the toggled handler: the box starts unchecked, so setChecked(false)
  // emits nothing and the fields would stay enabled.
  text_->setEnabled(config_.values.visible);
  x_->setEnabled(config_.values.visible);
  y_->setEnabled(config_.values.visible);
}

void PictureDialog::FromControls() {
  // The values are given by position, so their order must follow the fields of config_.values.
  config_.values = {FromQt(path_->text()), visible_->isChecked(), x_->value(), y_->value(), FromQt(text_->text())};
}

// Cancel, Escape and the close button all come through here, so the configuration hears of each of
// them; Ok leaves by accept() and does not.
void PictureDialog::reject() {
  config_.Cancel();
  QDialog::reject();
}

}  // namespace jx::vilmo
